/*
 * Pins down how TUndoActionList keeps its undo and redo history, using actions that write their
 * number into a log, so that the calls and their order can be compared as one text.
 */
#include "UndoActionList.h"
#include "Exceptions.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

struct Recorder : IUndoAction {
    Recorder(std::string* log, int id, bool fail = false) : log(log), id(id), fail(fail) {}
    void Undo() override {
        *log += "u" + std::to_string(id);
        if (fail)
            throw std::runtime_error("undo failed");
    }
    void Redo() override { *log += "r" + std::to_string(id); }
    std::string* log;
    int id;
    bool fail;
};

class UndoActionListTest : public ::testing::Test {
protected:
    // Declared before the list, so it outlives the actions held there, which point to it.
    std::string log;
    TUndoActionList list;
    IUndoActionPtr add(int id, bool fail = false) {
        auto a = std::make_shared<Recorder>(&log, id, fail);
        list.AddAction(a);
        return a;
    }
};

TEST_F(UndoActionListTest, KeepsTheNewestHundred) {
    // Held here so that use_count can tell when the list lets go: 101 actions go in and 100 stay.
    auto first = add(0);
    for (int i = 1; i <= 100; ++i)
        add(i);
    EXPECT_EQ(list.GetUndoSize(), 100);
    EXPECT_EQ(first.use_count(), 1); // the oldest action was released
    list.SetMaxSize(3);
    EXPECT_EQ(list.GetUndoSize(), 3);
    list.Undo();
    list.Undo();
    list.Undo();
    list.Undo(); // nothing left: no effect
    EXPECT_EQ(log, "u100u99u98");
    EXPECT_THROW(list.SetMaxSize(-1), EArgumentException);
}

TEST_F(UndoActionListTest, UndoRedoMoveBetweenTheLists) {
    add(1);
    auto second = add(2);
    auto third = add(3);
    // Undo takes 3 and then 2; the redo puts 2 back, leaving 3 as the one that can be redone.
    list.Undo();
    list.Undo();
    list.Redo();
    EXPECT_EQ(log, "u3u2r2");
    EXPECT_EQ(list.GetRedoSize(), 1);
    EXPECT_EQ(list.GetUndoAction(), second);
    EXPECT_EQ(list.GetRedoAction(), third);
    add(4); // a new edit forgets what could be redone
    EXPECT_FALSE(list.CanRedo());
    EXPECT_EQ(list.GetRedoAction(), nullptr);
    list.Clear();
    EXPECT_FALSE(list.CanUndo());
    list.Redo();
    list.Undo();
    EXPECT_EQ(log, "u3u2r2");
}

TEST_F(UndoActionListTest, FailingActionHasAlreadyMoved) {
    add(1, true);
    // The action changes lists before it runs, so one that throws can still be redone.
    EXPECT_THROW(list.Undo(), std::runtime_error);
    EXPECT_EQ(list.GetUndoSize(), 0);
    EXPECT_EQ(list.GetRedoSize(), 1);
}

} // namespace
