/*
 * Takes edits of the parameter list back and repeats them through the list interface, with each
 * Undo making the call that reverses its Redo. The constructors only store their arguments and
 * leave the list alone, so the edit itself is not made here. Stored rows are plain numbers that
 * never follow later changes: an action fits only a list in the state its own edit left (Undo) or
 * found (Redo), so undo has to run newest first and redo oldest first.
 */
#include "TOrderedParamStringUndoAction.h"

TOrderedParamStringUndoActionInsert::TOrderedParamStringUndoActionInsert(const TOrderedParamString& param,
                                                                         TOrderedParamStringList& list)
    : FParam(param), FList(list) {}

// No row is stored, so the list's current row must be the appended parameter when this runs.
void TOrderedParamStringUndoActionInsert::Undo() {
    FList.DeleteCurrent();
}

void TOrderedParamStringUndoActionInsert::Redo() {
    FList.Add(FParam);
}

TOrderedParamStringUndoActionUpdate::TOrderedParamStringUndoActionUpdate(const TOrderedParamString& before,
                                                                         const TOrderedParamString& after,
                                                                         TOrderedParamStringList& list,
                                                                         int row)
    : FBefore(before), FAfter(after), FList(list), FRow(row) {}

void TOrderedParamStringUndoActionUpdate::Undo() {
    FList.Update(FRow, FBefore);
}

void TOrderedParamStringUndoActionUpdate::Redo() {
    FList.Update(FRow, FAfter);
}

TOrderedParamStringUndoActionDelete::TOrderedParamStringUndoActionDelete(const TOrderedParamString& param,
                                                                         TOrderedParamStringList& list,
                                                                         int row)
    : FParam(param), FList(list), FRow(row) {}

// Uses the row the parameter had before the deletion, which is also the row Redo deletes again.
void TOrderedParamStringUndoActionDelete::Undo() {
    FList.Insert(FRow, FParam);
}

void TOrderedParamStringUndoActionDelete::Redo() {
    FList.Delete(FRow);
}

TOrderedParamStringUndoActionMoveTop::TOrderedParamStringUndoActionMoveTop(TOrderedParamStringList& list,
                                                                           int row)
    : FList(list), FRow(row) {}

// After a move up from row 3 the parameter is in row 2, so row 2 is moved down.
void TOrderedParamStringUndoActionMoveTop::Undo() {
    FList.MoveDown(FRow - 1);
}

void TOrderedParamStringUndoActionMoveTop::Redo() {
    FList.MoveUp(FRow);
}

TOrderedParamStringUndoActionMoveDown::TOrderedParamStringUndoActionMoveDown(TOrderedParamStringList& list,
                                                                             int row)
    : FList(list), FRow(row) {}

// After a move down from row 3 the parameter is in row 4, so row 4 is moved up.
void TOrderedParamStringUndoActionMoveDown::Undo() {
    FList.MoveUp(FRow + 1);
}

void TOrderedParamStringUndoActionMoveDown::Redo() {
    FList.MoveDown(FRow);
}

TOrderedParamStringUndoActionSwap::TOrderedParamStringUndoActionSwap(
    TOrderedParamStringList& list, const std::vector<TOrderedParamString>& before,
    const std::vector<TOrderedParamString>& after)
    : FList(list), FBefore(before), FAfter(after) {}

// Replaces the whole list, so no row has to match.
void TOrderedParamStringUndoActionSwap::Undo() {
    FList.SetList(FBefore);
}

void TOrderedParamStringUndoActionSwap::Redo() {
    FList.SetList(FAfter);
}
