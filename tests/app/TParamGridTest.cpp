// The parameter grid's rows and selection, without the widget.
#include "TParamGrid.h"
#include "FormMainTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::vector<TOrderedParamString> Three() {
    return {MakeParam("a", "A", 0), MakeParam("b", "B", 1), MakeParam("c", "C", 2)};
}

QStringList Names(const TParamGrid& g) {
    return g.GetFieldNames();
}

TEST(TParamGridTest, EmptyGridKeepsOneEmptySelectedRow) {
    TParamGrid g;
    EXPECT_EQ(g.GetRowCount(), 2);
    EXPECT_EQ(g.GetRow(), 1);
    EXPECT_FALSE(g.HasCurrent());
    g.Add(MakeParam("a", "A", 0));
    EXPECT_EQ(g.GetRowCount(), 2);
    EXPECT_EQ(g.GetRow(), 1);
    g.Add(MakeParam("b", "B", 1));
    EXPECT_EQ(g.GetRowCount(), 3);
    EXPECT_EQ(g.GetRow(), 2);
    g.SetList({});
    EXPECT_EQ(g.GetRowCount(), 2);
    EXPECT_EQ(g.GetRow(), 1);
    EXPECT_FALSE(g.HasCurrent());
}

TEST(TParamGridTest, RowEditsSelectAsTheGridDoes) {
    TParamGrid g;
    g.AppendList(Three(), true);
    EXPECT_EQ(g.GetRow(), 3);

    g.SetRow(1);
    g.DeleteCurrent(); // the last parameter, not the selected one
    EXPECT_EQ(Names(g), QStringList({"A", "B"}));

    g.AppendList({MakeParam("c", "C", 2)}, true);
    g.Delete(3);
    EXPECT_EQ(g.GetRow(), 2); // the new last row
    g.Delete(0);
    g.Delete(3);
    EXPECT_EQ(g.GetCount(), 2); // outside the parameter rows: nothing

    g.MoveUp(1);
    EXPECT_EQ(Names(g), QStringList({"A", "B"}));
    g.MoveUp(2);
    EXPECT_EQ(Names(g), QStringList({"B", "A"}));
    EXPECT_EQ(g.GetRow(), 1);
    // The search order follows the rows; the column order stays with the parameter.
    EXPECT_EQ(g.Items()[0].GetParamOrder(), 0);
    EXPECT_EQ(g.Items()[0].GetFieldOrder(), 1);
    EXPECT_EQ(g.GetColumnFieldNames(), QStringList({"A", "B"}));

    int changes = 0;
    g.SetOnChange([&](bool) { ++changes; });
    g.SetRow(5); // beyond the rows: ignored
    g.SetRow(2);
    EXPECT_EQ(changes, 1);
}

} // namespace
