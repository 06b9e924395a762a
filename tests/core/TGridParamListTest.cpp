/*
 * Checks the ordered parameter list, the undo history that replays edits on it, and the texts and
 * colours shown for a parameter. Names, search orders and column orders are compared separately,
 * because the list renumbers the two kinds of order under separate switches. The undo tests edit
 * through a grid double whose rows count from 1, while the list inside it counts from 0. There
 * each action is recorded before its edit is made, and the list is then compared after undo and
 * redo.
 */
#include "TGridParamList.h"
#include "Exceptions.h"
#include "ParamGridDouble.h"
#include "TOrderedParamStringUndoAction.h"
#include "Tgridparamstring.h"
#include "UndoActionList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Params = std::vector<TOrderedParamString>;

// The key is the name plus a colon, and both orders default to -1. Everything the tests do not
// vary is fixed here, so whole lists built from the same calls can be compared.
TOrderedParamString Param(const QString& name, int paramOrder = -1, int fieldOrder = -1,
                          int rowType = TOrderedParamString::rtSingleLine,
                          int posType = TOrderedParamString::ptBody) {
    return TOrderedParamString(paramOrder, name + QStringLiteral(":"), fieldOrder, name, rowType, posType,
                               false, false, false, 0, true, 0, false, 0, QString(), false, false, false, 2,
                               false, 0, QString());
}

std::vector<int> FieldOrders(const Params& params) {
    std::vector<int> v;
    for (const auto& p : params)
        v.push_back(p.GetFieldOrder());
    return v;
}

std::vector<int> ParamOrders(const Params& params) {
    std::vector<int> v;
    for (const auto& p : params)
        v.push_back(p.GetParamOrder());
    return v;
}

QStringList Names(const Params& params) {
    QStringList v;
    for (const auto& p : params)
        v.append(p.GetFieldName());
    return v;
}

// Search order and column order both equal the row index here, so a later difference shows exactly
// what an edit renumbered. SetList keeps the orders it is given.
TGridParamList Numbered(int count) {
    TGridParamList list;
    Params params;
    for (int i = 0; i < count; ++i)
        params.push_back(Param(QString(QChar(u'a' + i)), i, i));
    list.SetList(params);
    return list;
}

TEST(TGridParamListTest, StartsWithSearchOrderRenumberingOnly) {
    TGridParamList list;
    // Add numbers the search orders by row, turning 7 and 9 into 0 and 1, but leaves the column
    // orders as they came.
    list.Add(Param("a", 7, 7));
    list.Add(Param("b", 9, 3));
    EXPECT_EQ(ParamOrders(list.GetList()), (std::vector<int>{0, 1}));
    EXPECT_EQ(FieldOrders(list.GetList()), (std::vector<int>{7, 3}));
    list.SetAutoFieldOrder(true);
    EXPECT_EQ(FieldOrders(list.GetList()), (std::vector<int>{7, 3})); // only at the next edit
    // Update renumbers the whole list and not just the replaced row: b goes from column order 3 to
    // 1.
    list.Update(0, Param("c", 5, 5));
    EXPECT_EQ(FieldOrders(list.GetList()), (std::vector<int>{0, 1}));
    EXPECT_EQ(Names(list.GetList()), (QStringList{"c", "b"}));
}

TEST(TGridParamListTest, DeleteClosesTheColumnGap) {
    TGridParamList list = Numbered(5);
    list.SetAutoParamOrder(false);
    // The column orders above the deleted 2 drop by one although their own switch was never turned
    // on. Closing that gap belongs to Delete itself.
    list.Delete(2);
    EXPECT_EQ(FieldOrders(list.GetList()), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ParamOrders(list.GetList()), (std::vector<int>{0, 1, 3, 4})); // switch off: left alone
    EXPECT_EQ(Names(list.GetList()), (QStringList{"a", "b", "d", "e"}));

    // Column orders that were not in row order close the gap as well.
    TGridParamList mixed;
    mixed.SetList({Param("x", 0, 4), Param("y", 1, 0), Param("z", 2, 2)});
    // y held column order 0, so 4 becomes 3 and 2 becomes 1. The columns keep their relative
    // order, with x still to the right of z.
    mixed.Delete(1);
    EXPECT_EQ(FieldOrders(mixed.GetList()), (std::vector<int>{3, 1}));
    EXPECT_EQ(ParamOrders(mixed.GetList()), (std::vector<int>{0, 1}));
}

TEST(TGridParamListTest, InsertMakesRoomAtTheNewOrders) {
    TGridParamList list = Numbered(3);
    // Insert keeps the orders of the new parameter and raises those at or above them: b goes from
    // 1 to 2 and c from 2 to 3. It does not number by row, which is why the 9 further down stays.
    list.Insert(1, Param("new", 1, 1));
    EXPECT_EQ(Names(list.GetList()), (QStringList{"a", "new", "b", "c"}));
    EXPECT_EQ(ParamOrders(list.GetList()), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(FieldOrders(list.GetList()), (std::vector<int>{0, 1, 2, 3}));

    list.Insert(4, Param("end", 9, 9)); // at the end, nothing to raise
    EXPECT_EQ(ParamOrders(list.GetList()), (std::vector<int>{0, 1, 2, 3, 9}));
    // Insert takes an index up to the count, as the append at 4 shows, while Update needs an
    // existing row. With five rows, 6 is therefore the first bad index for Insert and 5 the first
    // for Update.
    EXPECT_THROW(list.Insert(6, Param("x")), EArgumentException);
    EXPECT_THROW(list.Update(5, Param("x")), EArgumentException);
    EXPECT_THROW(list.Delete(-1), EArgumentException);
    EXPECT_EQ(list.GetCount(), 5);
}

TEST(TGridParamListTest, MovesSwapTwoAndRenumberOnlyThem) {
    TGridParamList list = Numbered(3);
    const Params before = list.GetList();
    // Moves beyond either end and moves of rows that do not exist do nothing. Unlike the edits by
    // index, they do not throw.
    list.MoveUp(0);
    list.MoveDown(2);
    list.MoveUp(3);
    list.MoveDown(-1);
    EXPECT_EQ(list.GetList(), before);

    // Column orders stay with their parameters while the switch is off.
    list.MoveDown(0);
    EXPECT_EQ(Names(list.GetList()), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(ParamOrders(list.GetList()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(FieldOrders(list.GetList()), (std::vector<int>{1, 0, 2}));

    // Only the two moved parameters are renumbered, not the rest of the list.
    TGridParamList odd;
    odd.SetList({Param("p", 10, 10), Param("q", 20, 20), Param("r", 30, 30)});
    odd.SetAutoFieldOrder(true);
    // q and r change places and take their new row indexes, 1 and 2, as both orders. p keeps 10
    // although it is the first row.
    odd.MoveUp(2);
    EXPECT_EQ(ParamOrders(odd.GetList()), (std::vector<int>{10, 1, 2}));
    EXPECT_EQ(FieldOrders(odd.GetList()), (std::vector<int>{10, 1, 2}));
    EXPECT_EQ(Names(odd.GetList()), (QStringList{"p", "r", "q"}));
}

TEST(TGridParamListTest, RenumberedCopyAndInsertList) {
    TGridParamList list;
    list.SetList({Param("a", 0, 3), Param("b", 1, 0), Param("c", 2, 1)});
    // The numbering by row is done on a copy; the list itself keeps 3, 0, 1.
    EXPECT_EQ(FieldOrders(list.GetListRenumbered()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(FieldOrders(list.GetList()), (std::vector<int>{3, 0, 1}));

    // A position of -1 appends. InsertList numbers the search orders by row afterwards, so 8 and 9
    // become 3 and 4, where Insert would have kept them.
    list.InsertList({Param("x", 8, 8), Param("y", 9, 9)}, -1);
    EXPECT_EQ(Names(list.GetList()), (QStringList{"a", "b", "c", "x", "y"}));
    EXPECT_EQ(ParamOrders(list.GetList()), (std::vector<int>{0, 1, 2, 3, 4}));
    list.InsertList({Param("z")}, 0);
    EXPECT_EQ(Names(list.GetList()), (QStringList{"z", "a", "b", "c", "x", "y"}));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

// Every edit is recorded and then made, as the main window does; undo and redo replay it through the
// grid.
class ParamUndoTest : public ::testing::Test {
protected:
    // The three rows are added through the history as well, which is then cleared so that no test
    // can undo past them.
    void SetUp() override {
        for (const char* n : {"a", "b", "c"})
            Record(std::make_shared<TOrderedParamStringUndoActionInsert>(Param(n), grid),
                   [&] { grid.Add(Param(n)); });
        history.Clear();
    }

    // The caller builds the action from the grid as it is before the edit, so the edit comes as a
    // callable that runs last. Were a delete made first, GetItem(1) would hand the action the
    // wrong parameter.
    template <class Edit> void Record(IUndoActionPtr action, Edit edit) {
        history.AddAction(std::move(action));
        edit();
    }

    // Undo gives the list before the edit back, redo the list after it, twice over.
    void ExpectReplays(const Params& before) {
        // The edit has already been made here, so the current list is the state redo has to reach.
        // The second round shows that an action can be replayed again, and the helper leaves list
        // and history as it found them.
        const Params after = grid.list.GetList();
        for (int i = 0; i < 2; ++i) {
            history.Undo();
            EXPECT_EQ(grid.list.GetList(), before);
            history.Redo();
            EXPECT_EQ(grid.list.GetList(), after);
        }
    }

    // The actions in the history are given this grid. Declared first, it is destroyed after them.
    ParamGridDouble grid;
    TUndoActionList history;
};

TEST_F(ParamUndoTest, AddUndoRemovesTheLastRowWhateverIsSelected) {
    const Params before = grid.list.GetList();
    Record(std::make_shared<TOrderedParamStringUndoActionInsert>(Param("d"), grid),
           [&] { grid.Add(Param("d")); });
    // The selection is moved off the new row, so an undo that deleted the selected row would
    // remove the wrong one and fail.
    grid.selectedRow = 1;
    ExpectReplays(before);
    EXPECT_EQ(Names(grid.list.GetList()), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(ParamUndoTest, UpdateWritesBothVersionsIntoTheRow) {
    const Params before = grid.list.GetList();
    const TOrderedParamString changed = Param("B2", 1, 5);
    // The old parameter comes from list index 1 and the action gets grid row 2; both mean b.
    Record(std::make_shared<TOrderedParamStringUndoActionUpdate>(grid.list.GetItem(1), changed, grid, 2),
           [&] { grid.Update(2, changed); });
    ExpectReplays(before);
    EXPECT_EQ(Names(grid.list.GetList()), (QStringList{"a", "B2", "c"}));
}

TEST_F(ParamUndoTest, DeleteUndoBringsTheNumberingBack) {
    // The rows from SetUp are made with column order -1. Numbered rows give the delete a gap to
    // close: c drops from 2 to 1, and undo has to raise it to 2 again while putting b back.
    grid.list.SetList(Numbered(3).GetList());
    const Params before = grid.list.GetList();
    Record(std::make_shared<TOrderedParamStringUndoActionDelete>(grid.list.GetItem(1), grid, 2),
           [&] { grid.Delete(2); });
    EXPECT_EQ(ParamOrders(grid.list.GetList()), (std::vector<int>{0, 1}));
    EXPECT_EQ(FieldOrders(grid.list.GetList()), (std::vector<int>{0, 1}));
    ExpectReplays(before);
}

TEST_F(ParamUndoTest, MovesAreUndoneByTheOppositeMove) {
    const Params start = grid.list.GetList();
    // MoveTop stands for a move by one row, not to the top: c passes b but stays below a.
    Record(std::make_shared<TOrderedParamStringUndoActionMoveTop>(grid, 3), [&] { grid.MoveUp(3); });
    EXPECT_EQ(Names(grid.list.GetList()), (QStringList{"a", "c", "b"}));
    ExpectReplays(start);

    const Params middle = grid.list.GetList();
    Record(std::make_shared<TOrderedParamStringUndoActionMoveDown>(grid, 1), [&] { grid.MoveDown(1); });
    EXPECT_EQ(Names(grid.list.GetList()), (QStringList{"c", "a", "b"}));
    ExpectReplays(middle);

    // The two moves unwind newest first: c a b goes back to a c b, and that to a b c.
    history.Undo();
    history.Undo();
    EXPECT_EQ(grid.list.GetList(), start);
}

TEST_F(ParamUndoTest, SwapExchangesWholeLists) {
    const Params before = grid.list.GetList();
    const Params after{Param("z", 0, 0)};
    // The action holds both complete lists, so the replay also has to restore a different row
    // count, three against one.
    Record(std::make_shared<TOrderedParamStringUndoActionSwap>(grid, before, after),
           [&] { grid.SetList(after); });
    ExpectReplays(before);
}

TEST_F(ParamUndoTest, HistoryKeepsTheNewestHundredAndANewEditDropsRedo) {
    // This is one add more than the history holds, so the action for n0 drops out when n100 is
    // recorded.
    for (int i = 0; i < 101; ++i) {
        const TOrderedParamString p = Param(QStringLiteral("n%1").arg(i));
        Record(std::make_shared<TOrderedParamStringUndoActionInsert>(p, grid), [&] { grid.Add(p); });
    }
    EXPECT_EQ(history.GetUndoSize(), 100);
    while (history.CanUndo())
        history.Undo();
    // The oldest add is forgotten: its row stays.
    EXPECT_EQ(Names(grid.list.GetList()), (QStringList{"a", "b", "c", "n0"}));
    EXPECT_EQ(history.GetRedoSize(), 100);

    // Redo brings n1 back as row 5. Moving it above n0 is a new edit, which discards the 99 steps
    // that could still be redone.
    history.Redo();
    Record(std::make_shared<TOrderedParamStringUndoActionMoveTop>(grid, 5), [&] { grid.MoveUp(5); });
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(Names(grid.list.GetList()), (QStringList{"a", "b", "c", "n1", "n0"}));
}

TEST(TGridParamStringTest, TextsMarksAndColours) {
    using namespace TGridParamString;
    const TColor window = MakeColor(255, 255, 255);
    struct Case {
        TOrderedParamString param;
        TColor color;
        const char *key, *rowMark, *posMark, *order;
    };
    // Search orders are shown one higher than stored, so 4 reads as 5. The passed window colour
    // comes back for ordinary body parameters, while header, blank and line number parameters have
    // colours of their own. With position ptNone the key and all marks stay empty, even for a
    // multi-line parameter that has a key.
    const Case cases[] = {
        {Param("本文", 4, 27), window, "本文:", "一", "Ｂ", "5"},
        {Param("複数", 0, 0, TOrderedParamString::rtMultiLine), window, "複数:", "複", "Ｂ", "1"},
        {Param("From", 1, 1, TOrderedParamString::rtSingleLine, TOrderedParamString::ptHeader), clAqua,
         "From:", "一", "Ｈ", "2"},
        {Param("空", 2, 2, TOrderedParamString::rtMultiLine, TOrderedParamString::ptNone), clGray, "", "", "",
         ""},
        {TOrderedParamString::CreateBlankParam("空欄"), clGray, "", "", "", ""},
        {TOrderedParamString::CreateLineNumberParam("行"), clLime, "", "", "Ｂ", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param.GetFieldName().toStdString());
        EXPECT_EQ(GetCellColor(c.param, window), c.color);
        EXPECT_EQ(GetKeyText(c.param), QString::fromUtf8(c.key));
        EXPECT_EQ(GetRowTypeMark(c.param), QString::fromUtf8(c.rowMark));
        EXPECT_EQ(GetPositionMark(c.param), QString::fromUtf8(c.posMark));
        EXPECT_EQ(GetSearchOrderText(c.param), QString::fromUtf8(c.order));
        EXPECT_EQ(GetFieldName(c.param), c.param.GetFieldName());
    }
    // Column orders count from 0: 26 is AA, so 27 is AB.
    EXPECT_EQ(GetColumnName(cases[0].param), QStringLiteral("AB"));
    EXPECT_EQ(GetColumnName(cases[4].param), QString()); // column order -1
    EXPECT_EQ(clAqua, 0xFFFF00u);                        // as 0x00BBGGRR
}

} // namespace
