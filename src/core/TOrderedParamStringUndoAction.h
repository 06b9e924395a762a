#pragma once
// Undo and redo of the edits of the parameter grid. Each action keeps copies of the parameters it
// needs and a reference to the grid's list, which outlives the history.
#include "TOrderedParamString.h"
#include "TOrderedParamStringList.h"
#include "UndoActionList.h"

#include <vector>

// A parameter appended as the new last row.
class TOrderedParamStringUndoActionInsert : public IUndoAction {
public:
    TOrderedParamStringUndoActionInsert(const TOrderedParamString& param, TOrderedParamStringList& list);
    void Undo() override;
    void Redo() override;

private:
    TOrderedParamString FParam;
    TOrderedParamStringList& FList;
};

class TOrderedParamStringUndoActionUpdate : public IUndoAction {
public:
    TOrderedParamStringUndoActionUpdate(const TOrderedParamString& before, const TOrderedParamString& after,
                                        TOrderedParamStringList& list, int row);
    void Undo() override;
    void Redo() override;

private:
    TOrderedParamString FBefore;
    TOrderedParamString FAfter;
    TOrderedParamStringList& FList;
    int FRow;
};

class TOrderedParamStringUndoActionDelete : public IUndoAction {
public:
    TOrderedParamStringUndoActionDelete(const TOrderedParamString& param, TOrderedParamStringList& list,
                                        int row);
    void Undo() override;
    void Redo() override;

private:
    TOrderedParamString FParam;
    TOrderedParamStringList& FList;
    int FRow;
};

// The row is where the parameter was before it moved up.
class TOrderedParamStringUndoActionMoveTop : public IUndoAction {
public:
    TOrderedParamStringUndoActionMoveTop(TOrderedParamStringList& list, int row);
    void Undo() override;
    void Redo() override;

private:
    TOrderedParamStringList& FList;
    int FRow;
};

// The row is where the parameter was before it moved down.
class TOrderedParamStringUndoActionMoveDown : public IUndoAction {
public:
    TOrderedParamStringUndoActionMoveDown(TOrderedParamStringList& list, int row);
    void Undo() override;
    void Redo() override;

private:
    TOrderedParamStringList& FList;
    int FRow;
};

// A change of the whole list (sorted rows, parameters edited on a sample mail).
class TOrderedParamStringUndoActionSwap : public IUndoAction {
public:
    TOrderedParamStringUndoActionSwap(TOrderedParamStringList& list,
                                      const std::vector<TOrderedParamString>& before,
                                      const std::vector<TOrderedParamString>& after);
    void Undo() override;
    void Redo() override;

private:
    TOrderedParamStringList& FList;
    std::vector<TOrderedParamString> FBefore;
    std::vector<TOrderedParamString> FAfter;
};
