/*
 * Checks the in-memory sort of CSV rows and the comma text that stores its keys. A key pairs a
 * column index with a direction, 0 for ascending and 1 for descending, and Sort reorders the given
 * vector in place.
 */
#include "TCsvSorter.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<TCsvSorter::TRow>;
using Keys = std::vector<TCsvSorter::TSortInfo>;

Rows Single(std::initializer_list<const char*> cells) {
    Rows rows;
    for (const char* c : cells)
        rows.push_back({QString::fromUtf8(c)});
    return rows;
}

TEST(TCsvSorterTest, SortsByCodeUnitsStablyWithKeysInTurn) {
    Rows r = Single({"b", "a", "B"});
    TCsvSorter::Sort({{0, 1}}, r, false);
    EXPECT_EQ(r, Single({"b", "a", "B"}));
    TCsvSorter::Sort({{0, 0}}, r, false);
    EXPECT_EQ(r, Single({"B", "a", "b"}));
    Rows n = Single({"9", "10", "1"});
    TCsvSorter::Sort({{0, 0}}, n, false);
    EXPECT_EQ(n, Single({"1", "10", "9"})); // text, not numbers

    Rows t{{"x", "2", "id1"}, {"y", "1", "id2"}, {"x", "1", "id3"}, {"x", "2", "id4"}};
    // The second key decides only among the x rows, putting 2 before 1. id1 and id4 tie on both
    // keys and keep their input order.
    TCsvSorter::Sort({{0, 0}, {1, 1}}, t, false);
    const Rows expected{{"x", "2", "id1"}, {"x", "2", "id4"}, {"x", "1", "id3"}, {"y", "1", "id2"}};
    EXPECT_EQ(t, expected);
}

TEST(TCsvSorterTest, TitleRowShortRowsAndIgnoredKeys) {
    Rows r{{"名前"}, {"c"}, {}, {"a"}};
    TCsvSorter::Sort({{0, 0}}, r, true);
    const Rows expected{{"名前"}, {"a"}, {"c"}, {}};
    EXPECT_EQ(r, expected); // a row without the column goes last
    Rows same = Single({"b", "a"});
    // None of these keys can reorder anything: 2 is no direction, -1 is no column, and neither row
    // has a column 7.
    TCsvSorter::Sort({{0, 2}, {-1, 0}, {7, 0}}, same, false);
    EXPECT_EQ(same, Single({"b", "a"}));
    Rows onlyTitle{{"t"}};
    TCsvSorter::Sort({{0, 0}}, onlyTitle, true);
    EXPECT_EQ(onlyTitle.size(), 1u);
}

TEST(TCsvSorterTest, KeysAsCommaText) {
    EXPECT_EQ(TCsvSorter::SaveToString({{0, 0}, {3, 1}}), "0,0,3,1");
    EXPECT_EQ(TCsvSorter::SaveToString({}), "");
    // A last number without its partner is dropped, and unreadable text counts as 0.
    EXPECT_EQ(TCsvSorter::LoadFromString("2,1,5"), (Keys{{2, 1}}));
    EXPECT_EQ(TCsvSorter::LoadFromString("x,1"), (Keys{{0, 1}}));
    EXPECT_EQ(TCsvSorter::LoadFromString("3 1, 0 0"), (Keys{{3, 1}, {0, 0}}));
    EXPECT_TRUE(TCsvSorter::LoadFromString("").empty());
}

} // namespace
