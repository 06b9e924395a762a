#pragma once
// The editable parameter list the undo actions change. The parameter grid implements it; rows are
// the grid's rows, the first parameter being row 1.
#include <vector>

class TOrderedParamString;

class TOrderedParamStringList {
public:
    virtual ~TOrderedParamStringList() = default;
    virtual void Add(const TOrderedParamString& param) = 0;
    virtual void Insert(int row, const TOrderedParamString& param) = 0;
    virtual void Update(int row, const TOrderedParamString& param) = 0;
    virtual void Delete(int row) = 0;
    virtual void MoveUp(int row) = 0;
    virtual void MoveDown(int row) = 0;
    virtual void DeleteCurrent() = 0;
    virtual void SetList(const std::vector<TOrderedParamString>& list) = 0;
};
