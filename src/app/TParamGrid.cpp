/*
 * Wraps a TGridParamList with a selected row and a change notice. Callers use grid rows counted
 * from 1, and each edit passes row - 1 to the list, sets FRow and then calls Changed, in that
 * order, because the handler may read the new row at once.
 */
#include "TParamGrid.h"

#include <algorithm>

TParamGrid::TParamGrid() {
    FList.SetAutoFieldOrder(false);
    FList.SetAutoParamOrder(true);
}

void TParamGrid::Changed(bool listChanged) {
    if (FOnChange)
        FOnChange(listChanged);
}

void TParamGrid::Add(const TOrderedParamString& param) {
    FList.Add(param);
    FRow = GetCount();
    Changed(true);
}

TOrderedParamString TParamGrid::AsNewLastColumn(const TOrderedParamString& param) const {
    // The editors leave the column open (-1), which would put it first, and a copy keeping its
    // original's column would make the undo (which closes the gap of a removed column) shift every
    // column after it.
    TOrderedParamString last = param;
    // With three parameters, at columns 0 to 2, the new one gets 3.
    last.SetFieldOrder(GetCount());
    return last;
}

void TParamGrid::Insert(int row, const TOrderedParamString& param) {
    FList.Insert(row - 1, param);
    FRow = row;
    Changed(true);
}

void TParamGrid::Update(int row, const TOrderedParamString& param) {
    FList.Update(row - 1, param);
    Changed(true);
}

void TParamGrid::Delete(int row) {
    if (row < 1 || row > GetCount())
        return;
    FList.Delete(row - 1);
    // The count is already the reduced one. Deleting row 3 of 3 leaves a row count of 3, so row 2
    // is selected; deleting row 2 of 3 keeps row 2.
    FRow = row < GetRowCount() ? row : GetRowCount() - 1;
    Changed(true);
}

void TParamGrid::MoveUp(int row) {
    if (row < 2 || GetCount() < 2)
        return;
    FList.MoveUp(row - 1);
    FRow = row - 1;
    Changed(true);
}

void TParamGrid::MoveDown(int row) {
    FList.MoveDown(row - 1);
    FRow = row + 1;
    Changed(true);
}

void TParamGrid::DeleteCurrent() {
    // On an empty list this asks for row 1, which Delete ignores.
    Delete(GetRowCount() - 1);
}

void TParamGrid::SetList(const std::vector<TOrderedParamString>& list) {
    FList.SetList(list);
    // A shorter list pulls the selection up: row 5 becomes row 2 when two parameters remain.
    FRow = std::min(FRow, GetRowCount() - 1);
    Changed(true);
}

void TParamGrid::Clear() {
    FList.Clear();
    FRow = 1;
    Changed(true);
}

void TParamGrid::AppendList(const std::vector<TOrderedParamString>& list, bool selectLast) {
    FList.InsertList(list, -1);
    if (selectLast)
        FRow = GetRowCount() - 1;
    Changed(true);
}

void TParamGrid::SetRow(int row) {
    // The current row is left out too, so selecting it again sends no notice.
    if (row < 1 || row >= GetRowCount() || row == FRow)
        return;
    FRow = row;
    Changed(false);
}

int TParamGrid::GetRowCount() const {
    return std::max(GetCount() + 1, 2);
}

QStringList TParamGrid::GetFieldNames() const {
    QStringList names;
    for (const TOrderedParamString& p : FList.Items())
        names.append(p.GetFieldName());
    return names;
}

QStringList TParamGrid::GetColumnFieldNames() const {
    // Sorts a copy, so the grid's own order is untouched; parameters that compare equal stay in
    // list order.
    std::vector<TOrderedParamString> byColumn = FList.GetList();
    std::stable_sort(byColumn.begin(), byColumn.end());
    QStringList names;
    for (const TOrderedParamString& p : byColumn)
        names.append(p.GetFieldName());
    return names;
}

void TParamGrid::SetAutoFieldOrder(bool value) {
    FList.SetAutoFieldOrder(value);
}

void TParamGrid::SetAutoParamOrder(bool value) {
    FList.SetAutoParamOrder(value);
}
