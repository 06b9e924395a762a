#pragma once
// The rows and the selection of the parameter grid, without the widget. Row 0 is the header, so
// parameter i (from 1) stands in row i; an empty list still has one (empty) parameter row. It is
// the editable list on which the main window's undo actions work.
#include "TGridParamList.h"
#include "TOrderedParamStringList.h"

#include <QStringList>

#include <functional>
#include <vector>

class TParamGrid : public TOrderedParamStringList {
public:
    // listChanged is false when only the selected row moved.
    using TChangeHandler = std::function<void(bool listChanged)>;

    TParamGrid();

    void SetOnChange(TChangeHandler handler) { FOnChange = std::move(handler); }

    // Appends and selects the new last row.
    void Add(const TOrderedParamString& param) override;
    // A parameter the user adds, as the list's new last CSV column.
    TOrderedParamString AsNewLastColumn(const TOrderedParamString& param) const;
    // Keeps the parameter's own orders and moves the others up; selects the row.
    void Insert(int row, const TOrderedParamString& param) override;
    void Update(int row, const TOrderedParamString& param) override;
    // Nothing outside the parameter rows; selects the same row, or the last when it was the last.
    void Delete(int row) override;
    void MoveUp(int row) override;
    // Only for a row with a parameter below it.
    void MoveDown(int row) override;
    // Removes the last parameter, whichever row is selected.
    void DeleteCurrent() override;
    // The selected row stays.
    void SetList(const std::vector<TOrderedParamString>& list) override;
    void Clear();
    void AppendList(const std::vector<TOrderedParamString>& list, bool selectLast);

    int GetRow() const { return FRow; }
    // Rows outside 1 to the last row are ignored.
    void SetRow(int row);
    // Number of parameters + 1, at least 2.
    int GetRowCount() const;
    int GetCount() const { return FList.GetCount(); }
    bool HasCurrent() const { return FRow >= 1 && FRow <= GetCount(); }
    // Only while HasCurrent.
    TOrderedParamString GetCurrent() const { return FList.GetItem(FRow - 1); }
    const std::vector<TOrderedParamString>& Items() const { return FList.Items(); }
    std::vector<TOrderedParamString> GetList() const { return FList.GetList(); }
    std::vector<TOrderedParamString> GetListRenumbered() const { return FList.GetListRenumbered(); }
    // Field names in list order.
    QStringList GetFieldNames() const;
    // Field names in the order of the CSV columns, as the header row of a run has them.
    QStringList GetColumnFieldNames() const;

    void SetAutoFieldOrder(bool value);
    void SetAutoParamOrder(bool value);

private:
    void Changed(bool listChanged);

    TGridParamList FList;
    int FRow = 1;
    TChangeHandler FOnChange;
};
