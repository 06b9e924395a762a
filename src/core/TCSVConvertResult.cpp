#include "TCSVConvertResult.h"

#include "CSV.h"
#include "Tgridparamstring.h"

#include <iterator>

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

void TCSVConvertResult::AddRows(const TRows& rows) {
    FRows.insert(FRows.end(), rows.begin(), rows.end());
}

void TCSVConvertResult::AddRows(TRows&& rows) {
    FRows.insert(FRows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    rows.clear();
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
    if (r >= FRows.size() || c >= FRows[r].size())
        return QString();
    return FRows[r][c];
}

void TCSVConvertResult::Sort(const std::vector<TCsvSorter::TSortInfo>& keys) {
    TCsvSorter::Sort(keys, FRows, false);
}

std::vector<std::vector<QString>> TCSVConvertResult::ToStringArray(const TRows& rows) {
    return rows;
}

bool TCSVConvertResult::SaveCsv(Csv::TCsvSaveFile& writer, bool isNewFile, bool writeColumnNames) const {
    if (!writer.Open(isNewFile))
        return false;
    // Row by row rather than through one array of header and rows: the table may be large.
    bool ok = writer.Write(Csv::TRows{FHeader}, true, writeColumnNames);
    for (size_t i = 0; ok && i < FRows.size(); ++i)
        ok = writer.Write(FRows[i]);
    // Closing completes the file; a save that cannot be completed has failed.
    const bool closed = writer.Close();
    return ok && closed;
}
