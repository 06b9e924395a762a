/*
 * Keeps two stacks of shared actions, newest at the back, and moves an action between them as it
 * is undone or redone. Only the undo side is trimmed to the bound, from its oldest end.
 */
#include "UndoActionList.h"

#include "Exceptions.h"

TUndoActionList::TUndoActionList() = default;

TUndoActionList::~TUndoActionList() {
    Clear();
}

void TUndoActionList::AddAction(IUndoActionPtr action) {
    // With a bound of 100, the 101st action pushes out the first; with 0 the new action itself is
    // dropped at once.
    FUndo.push_back(std::move(action));
    FRedo.clear();
    UpdateUndoSize();
}

IUndoActionPtr TUndoActionList::GetUndoAction() const {
    return FUndo.empty() ? nullptr : FUndo.back();
}

IUndoActionPtr TUndoActionList::GetRedoAction() const {
    return FRedo.empty() ? nullptr : FRedo.back();
}

void TUndoActionList::Undo() {
    if (FUndo.empty())
        return;
    IUndoActionPtr action = FUndo.back();
    FUndo.pop_back();
    FRedo.push_back(action);
    action->Undo();
}

void TUndoActionList::Redo() {
    if (FRedo.empty())
        return;
    IUndoActionPtr action = FRedo.back();
    FRedo.pop_back();
    FUndo.push_back(action);
    action->Redo();
}

void TUndoActionList::Clear() {
    FUndo.clear();
    FRedo.clear();
}

void TUndoActionList::SetMaxSize(int size) {
    // A negative bound would keep the loop in UpdateUndoSize popping an already empty deque.
    if (size < 0)
        throw EArgumentException(QStringLiteral("元に戻す履歴の上限には0以上の値を指定してください。"));
    FMaxSize = size;
    UpdateUndoSize();
}

int TUndoActionList::UpdateUndoSize() {
    while (static_cast<int>(FUndo.size()) > FMaxSize)
        FUndo.pop_front();
    return static_cast<int>(FUndo.size());
}
