/*
 * Holds a converted table with its data rows packed into large memory blocks instead of one string
 * object per cell. AddRows measures a row, takes space from Allocate and writes the cell count,
 * the cell ends and the text; FRows keeps a pointer to each row, and TRowView reads the cells
 * back. Packed bytes are never moved, so Sort merely reorders pointers, and the blocks must live
 * as long as FRows. The grid view puts column names in row 0 and the header in row 1, ahead of the
 * data.
 */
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

// Where a cell's text starts: after the one before it, at an even offset for UTF-16.
std::uint32_t CellStart(std::uint32_t previousEnd, bool wide) {
    // A previous end of 3 gives 4 for UTF-16 and 3 for Latin-1. Writer and reader both use this,
    // so the gap byte need not be recorded.
    return wide ? (previousEnd + 1) & ~1u : previousEnd;
}

} // namespace

// Owns nothing and expects the layout AddRows writes: the count, that many cell ends, then the
// text.
TCSVConvertResult::TRowView::TRowView(const std::byte* data) {
    const auto* numbers = reinterpret_cast<const std::uint32_t*>(data);
    FCount = numbers[0];
    FEnds = numbers + 1;
    FText = reinterpret_cast<const std::byte*>(FEnds + FCount);
}

// The column is not checked, so callers compare it with size() first. The view returned points
// into the row's block and is no copy.
QAnyStringView TCSVConvertResult::TRowView::operator[](size_t column) const {
    const bool wide = FEnds[column] & kWide;
    const std::uint32_t end = FEnds[column] & ~kWide;
    const std::uint32_t start = CellStart(column == 0 ? 0 : FEnds[column - 1] & ~kWide, wide);
    if (wide)
        return QStringView(reinterpret_cast<const char16_t*>(FText + start), qsizetype(end - start) / 2);
    return QLatin1StringView(reinterpret_cast<const char*>(FText + start), qsizetype(end - start));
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

// The names are replaced before the handlers run, so they see the new columns. A handler must not
// add or remove handlers from its callback, as the loop is walking that same set.
void TCSVConvertResult::SetColumnCount(int count) {
    FColumnNames = MakeColumnNames(count);
    for (TCSVConvertResultEventHandler* handler : FEventHandlers)
        handler->OnColumnsChanged(*this);
}

std::vector<QString> TCSVConvertResult::MakeColumnNames(int count) {
    std::vector<QString> names;
    // A negative count cast to size_t would ask for an enormous reserve; zero or less gives an
    // empty list.
    if (count > 0)
        names.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        names.push_back(TGridParamString::GetColName(i));
    return names;
}

void TCSVConvertResult::SetHeader(const std::vector<QString>& header) {
    FHeader = header;
}

// Sizes must be multiples of 4, as AddRows makes them, or the next row's numbers would be
// misaligned. A row above 16384 bytes gets its own block and leaves the shared one open for later
// rows.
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

// Two passes per row: the first finds each cell's width and the total size, the second writes.
// Both must place cells alike, or the text would overrun its space. If a row throws, those before
// it stay added.
void TCSVConvertResult::AddRows(const TRows& rows) {
    std::vector<bool> wide;
    for (const TRow& row : rows) {
        wide.assign(row.size(), false);
        std::uint64_t end = 0;
        for (size_t c = 0; c < row.size(); ++c) {
            const QString& cell = row[c];
            wide[c] = std::any_of(cell.cbegin(), cell.cend(), [](QChar ch) { return ch.unicode() > 0xFF; });
            end = CellStart(std::uint32_t(end), wide[c]) + std::uint64_t(cell.size()) * (wide[c] ? 2 : 1);
            // The cell ends are 31 bits wide; a row that long could not be held anyway.
            if (end >= TRowView::kWide)
                throw std::bad_alloc();
        }
        if (row.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        // For the cells "abc" and "あ", the header takes 12 bytes and the text 6 (3, a gap of 1,
        // then 2), and the sum of 18 is padded to 20.
        const size_t header = sizeof(std::uint32_t) * (1 + row.size());
        // Padded so that the next row's numbers stay aligned.
        const size_t bytes = (header + size_t(end) + 3) & ~size_t(3);
        std::byte* data = Allocate(bytes);

        const std::uint32_t count = std::uint32_t(row.size());
        std::memcpy(data, &count, sizeof count);
        std::byte* ends = data + sizeof count;
        std::byte* text = data + header;
        std::uint32_t at = 0;
        for (size_t c = 0; c < row.size(); ++c) {
            const QString& cell = row[c];
            at = CellStart(at, wide[c]);
            if (wide[c]) {
                std::memcpy(text + at, cell.utf16(), size_t(cell.size()) * sizeof(char16_t));
                at += std::uint32_t(cell.size()) * 2;
            } else {
                // Each character here is at most U+00FF, so cutting it to one byte loses nothing.
                char* latin = reinterpret_cast<char*>(text + at);
                for (qsizetype i = 0; i < cell.size(); ++i)
                    latin[i] = char(cell.at(i).unicode());
                at += std::uint32_t(cell.size());
            }
            const std::uint32_t mark = at | (wide[c] ? TRowView::kWide : 0u);
            std::memcpy(ends, &mark, sizeof mark);
            ends += sizeof mark;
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

// Any position outside the table gives an empty text, also a column past the end of a short row.
QString TCSVConvertResult::GetCellText(int column, int gridRow) const {
    if (column < 0 || gridRow < 0)
        return QString();
    const size_t c = size_t(column);
    if (gridRow == 0)
        return c < FColumnNames.size() ? FColumnNames[c] : QString();
    if (gridRow == 1)
        return c < FHeader.size() ? FHeader[c] : QString();
    // Grid row 2 is data row 0.
    const size_t r = size_t(gridRow) - 2;
    if (r >= FRows.size())
        return QString();
    const TRowView row(FRows[r]);
    return c < row.size() ? row[c].toString() : QString();
}

// Rows that compare equal keep their present order.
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
    // A header that fails to write stops the save before any data row. A thread count of 0 or less
    // means the shared default.
    return writer.Save(isNewFile, [&](Csv::TCsvSaveFile& file) {
        // Row by row rather than through one array of header and rows: the table may be large.
        return file.Write(Csv::TRows{FHeader}, true, writeColumnNames) &&
               file.Write(
                   GetRowCount(), [this](int i) { return GetRow(i); },
                   FThreadCount > 0 ? FThreadCount : ConversionThreadCount());
    });
}
