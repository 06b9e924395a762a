#pragma once
// The parameter grid as the main window has it, without the widget: grid row r shows list index
// r - 1 and the selected row follows the edits.
#include "TGridParamList.h"
#include "TOrderedParamStringList.h"

class ParamGridDouble : public TOrderedParamStringList {
public:
    ParamGridDouble() { list.SetAutoParamOrder(true); }

    void Add(const TOrderedParamString& param) override {
        list.Add(param);
        selectedRow = list.GetCount();
    }
    void Insert(int row, const TOrderedParamString& param) override {
        list.Insert(row - 1, param);
        selectedRow = row;
    }
    void Update(int row, const TOrderedParamString& param) override { list.Update(row - 1, param); }
    void Delete(int row) override {
        if (row < 1 || row > list.GetCount())
            return;
        list.Delete(row - 1);
        selectedRow = row > list.GetCount() ? list.GetCount() : row;
    }
    void MoveUp(int row) override {
        if (row < 2 || list.GetCount() < 2)
            return;
        list.MoveUp(row - 1);
        selectedRow = row - 1;
    }
    void MoveDown(int row) override {
        list.MoveDown(row - 1);
        selectedRow = row + 1;
    }
    // The grid's row count less one is its last parameter row.
    void DeleteCurrent() override { Delete(list.GetCount()); }
    void SetList(const std::vector<TOrderedParamString>& params) override { list.SetList(params); }

    TGridParamList list;
    int selectedRow = 0;
};
