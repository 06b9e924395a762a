#pragma once
// The moves of the output-order editor, without widgets: the parameters whose column is not placed
// yet (left) and the placed ones in output order (right). Both grids show copies of the parameters
// handed in; the right grid numbers its column orders by position, neither touches the search order.
#include "TParamGrid.h"

#include <vector>

class TParamOrderEdit {
public:
    TParamOrderEdit();

    TParamGrid& Source() { return FSourceGrid; }
    TParamGrid& Ordered() { return FOrderedGrid; }
    void SetList(const std::vector<TOrderedParamString>& params);
    // Everything back on the left.
    void Reset();
    // The left grid's selected parameter goes just after the right grid's selected one.
    void Add();
    void AddAll();
    // The right grid's selected parameter goes to the end of the left list.
    void Remove();
    void RemoveAll();
    bool HasUnset() const { return !FUnsetIndexes.empty(); }
    // The placed parameters, their column orders their positions on the right, in the order handed in.
    std::vector<TOrderedParamString> GetResult() const;

private:
    void Refresh(TParamGrid& grid, const std::vector<int>& indexes, int row);

    TParamGrid FSourceGrid;
    TParamGrid FOrderedGrid;
    std::vector<TOrderedParamString> FParams;
    std::vector<int> FUnsetIndexes;
    std::vector<int> FSetIndexes;
};
