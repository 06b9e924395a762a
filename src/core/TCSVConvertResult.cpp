#include "TCSVConvertResult.h"

#include "CSV.h"
#include "Tgridparamstring.h"
#include "WorkThreads.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Rows go into blocks of this size; a row larger than a quarter of it gets a block of its own, so
// little of a block is left unused.
constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kOwnBlock = kBlockSize / 4;

} // namespace

TCSVConvertResult::TRowView::TRowView(const std::byte* data) {
    const auto* numbers = reinterpret_cast<const std::uint32_t*>(data);
    FCount = numbers[0];
    FEnds = numbers + 1;
    FText = reinterpret_cast<const char16_t*>(FEnds + FCount);
}

QStringView TCSVConvertResult::TRowView::operator[](size_t column) const {
    const std::uint32_t start = column == 0 ? 0 : FEnds[column - 1];
    return QStringView(FText + start, qsizetype(FEnds[column] - start));
}

TCSVConvertResult::TCSVConvertResult() = default;

TCSVConvertResult::~TCSVConvertResult() = default;

void TCSVConvertResult::AddEventHandler(TCSVConvertResultEventHandler* handler) {
    if (handler)
        FEventHandlers.insert(handler);
}

void TCSVConvertResult::RemoveEventHandler(TCSVConvertResultEventHandler* handler) {
    FEventHandlers.erase(handler);
}

void TCSVConvertResult::SetColumnCount(int count) {
    FColumnNames = MakeColumnNames(count);
    for (TCSVConvertResultEventHandler* handler : FEventHandlers)
        handler->OnColumnsChanged(*this);
}

std::vector<QString> TCSVConvertResult::MakeColumnNames(int count) {
    std::vector<QString> names;
    if (count > 0)
        names.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        names.push_back(TGridParamString::GetColName(i));
    return names;
}

void TCSVConvertResult::SetHeader(const std::vector<QString>& header) {
    FHeader = header;
}

std::byte* TCSVConvertResult::Allocate(size_t bytes) {
    if (bytes > kOwnBlock) {
        FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
        return FBlocks.back().get();
    }
    if (bytes > FFreeSize) {
        FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize));
        FFree = FBlocks.back().get();
        FFreeSize = kBlockSize;
    }
    std::byte* row = FFree;
    FFree += bytes;
    FFreeSize -= bytes;
    return row;
}

void TCSVConvertResult::AddRows(const TRows& rows) {
    for (const TRow& row : rows) {
        size_t length = 0;
        for (const QString& cell : row)
            length += size_t(cell.size());
        // The cell ends are 32 bits wide; a row that long could not be held anyway.
        if (row.size() > std::numeric_limits<std::uint32_t>::max() ||
            length > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        const size_t header = sizeof(std::uint32_t) * (1 + row.size());
        // Padded so that the next row's numbers stay aligned.
        const size_t bytes = (header + length * sizeof(char16_t) + 3) & ~size_t(3);
        std::byte* data = Allocate(bytes);

        const std::uint32_t count = std::uint32_t(row.size());
        std::memcpy(data, &count, sizeof count);
        std::byte* ends = data + sizeof count;
        std::byte* text = data + header;
        std::uint32_t end = 0;
        for (const QString& cell : row) {
            std::memcpy(text + size_t(end) * sizeof(char16_t), cell.utf16(),
                        size_t(cell.size()) * sizeof(char16_t));
            end += std::uint32_t(cell.size());
            std::memcpy(ends, &end, sizeof end);
            ends += sizeof end;
        }
        FRows.push_back(data);
    }
}

TCSVConvertResult::TRow TCSVConvertResult::GetRow(int index) const {
    TRow cells;
    if (index < 0 || size_t(index) >= FRows.size())
        return cells;
    const TRowView row(FRows[size_t(index)]);
    cells.reserve(row.size());
    for (size_t c = 0; c < row.size(); ++c)
        cells.push_back(row[c].toString());
    return cells;
}

QString TCSVConvertResult::GetCellText(int column, int gridRow) const {
    if (column < 0 || gridRow < 0)
        return QString();
    const size_t c = size_t(column);
    if (gridRow == 0)
        return c < FColumnNames.size() ? FColumnNames[c] : QString();
    if (gridRow == 1)
        return c < FHeader.size() ? FHeader[c] : QString();
    const size_t r = size_t(gridRow) - 2;
    if (r >= FRows.size())
        return QString();
    const TRowView row(FRows[r]);
    return c < row.size() ? row[c].toString() : QString();
}

void TCSVConvertResult::Sort(const std::vector<TCsvSorter::TSortInfo>& keys) {
    if (keys.empty())
        return;
    std::stable_sort(FRows.begin(), FRows.end(), [&keys](const std::byte* a, const std::byte* b) {
        return TCsvSorter::CompareRows(keys, TRowView(a), TRowView(b));
    });
}

std::vector<std::vector<QString>> TCSVConvertResult::ToStringArray(const TRows& rows) {
    return rows;
}

bool TCSVConvertResult::SaveCsv(Csv::TCsvSaveFile& writer, bool isNewFile, bool writeColumnNames) const {
    if (!writer.Open(isNewFile))
        return false;
    // Row by row rather than through one array of header and rows: the table may be large.
    bool ok = writer.Write(Csv::TRows{FHeader}, true, writeColumnNames);
    if (ok)
        ok = writer.Write(
            GetRowCount(), [this](int i) { return GetRow(i); },
            FThreadCount > 0 ? FThreadCount : ConversionThreadCount());
    // Closing completes the file; a save that cannot be completed has failed.
    const bool closed = writer.Close();
    return ok && closed;
}
