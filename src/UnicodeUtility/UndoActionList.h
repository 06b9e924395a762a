#pragma once
// A bounded undo and redo history of edit actions.
#include <deque>
#include <memory>

class IUndoAction {
public:
    virtual ~IUndoAction() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
};
using IUndoActionPtr = std::shared_ptr<IUndoAction>;

class TUndoActionList {
public:
    TUndoActionList();
    virtual ~TUndoActionList();

    // Records an action the caller has already carried out; forgets what could be redone.
    virtual void AddAction(IUndoActionPtr action);

    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    IUndoActionPtr GetUndoAction() const;
    IUndoActionPtr GetRedoAction() const;

    // The action changes lists before it runs, so an action that raises is not replayed twice.
    void Undo();
    void Redo();
    void Clear();

    int GetMaxSize() const { return FMaxSize; }
    // A negative bound is refused (EArgumentException).
    void SetMaxSize(int size);
    int GetUndoSize() const { return static_cast<int>(FUndo.size()); }
    int GetRedoSize() const { return static_cast<int>(FRedo.size()); }

    int UpdateUndoSize();

private:
    int FMaxSize = 100;
    std::deque<IUndoActionPtr> FUndo;
    std::deque<IUndoActionPtr> FRedo;
};
