/*
 * Moves parameters between an unplaced and a placed list. FParams stays fixed after SetList, and
 * the two index vectors divide its positions between them. Each move changes the vectors first and
 * then rebuilds the grids from them through Refresh, so a grid row r always stands for entry r - 1
 * of its vector.
 */
#include "TParamOrderEdit.h"

#include "UtilityVclUtils.h"

#include <algorithm>

TParamOrderEdit::TParamOrderEdit() {
    FSourceGrid.SetAutoFieldOrder(false);
    FSourceGrid.SetAutoParamOrder(false);
    FOrderedGrid.SetAutoFieldOrder(true);
    FOrderedGrid.SetAutoParamOrder(false);
}

void TParamOrderEdit::SetList(const std::vector<TOrderedParamString>& params) {
    FParams = params;
    Reset();
}

void TParamOrderEdit::Refresh(TParamGrid& grid, const std::vector<int>& indexes, int row) {
    std::vector<TOrderedParamString> shown;
    shown.reserve(indexes.size());
    for (int i : indexes)
        shown.push_back(FParams[size_t(i)]);
    // Clear puts the selection on row 1 and AppendList leaves it there, so the wanted row is
    // chosen afterwards.
    grid.Clear();
    grid.AppendList(shown, false);
    row = std::max(row, 1);
    // A row just past the end falls back by one. After row 3 of 3 is taken away the row count is
    // 3, so row 2 is selected.
    if (row < grid.GetRowCount())
        grid.SetRow(row);
    else if (row - 1 < grid.GetRowCount())
        grid.SetRow(row - 1);
    else
        grid.SetRow(1);
}

void TParamOrderEdit::Reset() {
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    FSetIndexes.clear();
    FUnsetIndexes.resize(FParams.size());
    for (size_t i = 0; i < FParams.size(); ++i)
        FUnsetIndexes[i] = int(i);
    Refresh(FSourceGrid, FUnsetIndexes, 1);
    Refresh(FOrderedGrid, FSetIndexes, 1);
}

void TParamOrderEdit::Add() {
    if (!FSourceGrid.HasCurrent())
        return;
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    const int row = FSourceGrid.GetRow();
    // Read before the erase, which shifts the later entries.
    const int index = FUnsetIndexes[size_t(row - 1)];
    FUnsetIndexes.erase(FUnsetIndexes.begin() + (row - 1));
    // An empty right grid still reports row 1, hence the separate case below. Row 2 is then
    // requested and Refresh settles on row 1, the new entry.
    const int p = std::max(FOrderedGrid.GetRow(), 0);
    if (FSetIndexes.empty())
        FSetIndexes.push_back(index);
    else
        FSetIndexes.insert(FSetIndexes.begin() + std::min<size_t>(size_t(p), FSetIndexes.size()), index);
    Refresh(FSourceGrid, FUnsetIndexes, row);
    Refresh(FOrderedGrid, FSetIndexes, p + 1);
}

void TParamOrderEdit::AddAll() {
    if (FUnsetIndexes.empty())
        return;
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    // The block goes in after the selected row. With two placed, row 1 selected and three to move,
    // it fills rows 2 to 4, and row 1 + 3 = 4 is selected.
    const int p = FSetIndexes.empty() ? 0 : std::min<int>(FOrderedGrid.GetRow(), int(FSetIndexes.size()));
    const int moved = int(FUnsetIndexes.size());
    FSetIndexes.insert(FSetIndexes.begin() + p, FUnsetIndexes.begin(), FUnsetIndexes.end());
    FUnsetIndexes.clear();
    Refresh(FSourceGrid, FUnsetIndexes, 1);
    Refresh(FOrderedGrid, FSetIndexes, p + moved);
}

void TParamOrderEdit::Remove() {
    if (!FOrderedGrid.HasCurrent())
        return;
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    const int r = FOrderedGrid.GetRow();
    const int index = FSetIndexes[size_t(r - 1)];
    FSetIndexes.erase(FSetIndexes.begin() + (r - 1));
    // Selects the row above; removing row 1 asks for 0, which Refresh raises to 1.
    Refresh(FOrderedGrid, FSetIndexes, r - 1);
    // An index already on the left is not added again, so no parameter is listed twice.
    if (std::find(FUnsetIndexes.begin(), FUnsetIndexes.end(), index) == FUnsetIndexes.end())
        FUnsetIndexes.push_back(index);
    Refresh(FSourceGrid, FUnsetIndexes, int(FUnsetIndexes.size()));
}

void TParamOrderEdit::RemoveAll() {
    if (FSetIndexes.empty())
        return;
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    // Appends in output order, so the left list does not return to the order handed in; Reset does
    // that.
    for (int index : FSetIndexes)
        if (std::find(FUnsetIndexes.begin(), FUnsetIndexes.end(), index) == FUnsetIndexes.end())
            FUnsetIndexes.push_back(index);
    FSetIndexes.clear();
    Refresh(FSourceGrid, FUnsetIndexes, int(FUnsetIndexes.size()));
    Refresh(FOrderedGrid, FSetIndexes, 1);
}

std::vector<TOrderedParamString> TParamOrderEdit::GetResult() const {
    std::vector<TOrderedParamString> result = FOrderedGrid.GetList();
    // The column orders were set by position on the right, so sorting by search order changes only
    // the sequence. If B is placed before A but A is searched first, A comes first here and still
    // has the second column.
    std::stable_sort(result.begin(), result.end(), [](const TOrderedParamString& a, const TOrderedParamString& b) {
        return a.GetParamOrder() < b.GetParamOrder();
    });
    return result;
}
