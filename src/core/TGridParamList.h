#pragma once
// The ordered list of parameters behind the parameter grid. After an edit it can renumber the search
// order and the column order to the row positions.
#include "TOrderedParamString.h"

#include <vector>

class TGridParamList {
public:
    TGridParamList();

    // Only stored: nothing is renumbered until the next edit.
    void SetAutoParamOrder(bool value) { FAutoParamOrder = value; }
    void SetAutoFieldOrder(bool value) { FAutoFieldOrder = value; }
    bool GetAutoParamOrder() const { return FAutoParamOrder; }
    bool GetAutoFieldOrder() const { return FAutoFieldOrder; }

    int GetCount() const { return int(FItems.size()); }
    TOrderedParamString GetItem(int index) const;
    std::vector<TOrderedParamString> GetList() const { return FItems; }
    // The parameters themselves, for views that read them in place.
    const std::vector<TOrderedParamString>& Items() const { return FItems; }
    // A copy in which every column order is the row position, whatever the switch says.
    std::vector<TOrderedParamString> GetListRenumbered() const;

    void Renumber();
    void Add(const TOrderedParamString& param);
    void Update(int index, const TOrderedParamString& param);
    // The column orders above the removed one close the gap before the renumbering.
    void Delete(int index);
    // Makes room at the new parameter's own orders and keeps them; no renumbering.
    void Insert(int index, const TOrderedParamString& param);
    // A negative index appends.
    void InsertList(const std::vector<TOrderedParamString>& list, int index);
    // Only the two swapped parameters are renumbered.
    void MoveUp(int index);
    void MoveDown(int index);
    void Clear() { FItems.clear(); }
    void SetList(const std::vector<TOrderedParamString>& list) { FItems = list; }

private:
    void Swap(int upper);
    void CheckIndex(int index, int count) const;

    bool FAutoFieldOrder = false;
    bool FAutoParamOrder = true;
    std::vector<TOrderedParamString> FItems;
};
