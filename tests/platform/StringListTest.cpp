/*
 * Pins down the comma text format in both directions and the name=value lookups on string lists.
 * Tables of cases fix what CommaText writes and what SplitCommaText reads, and a round trip ties
 * the two together. The reader accepts more than the writer produces, such as blanks between items
 * and an unclosed quote, so the two tables differ.
 */
#include "StringList.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// One table row, read as items to text by the writing test and as text to items by the reading
// test.
struct CommaCase {
    QStringList items;
    const char* text;
};

// A list with one empty item is written as a pair of quotes, since empty text already stands for
// the empty list. Two empty items need no quotes, because the comma shows them.
TEST(CommaTextTest, WritesQuotingOnlyWhereNeeded) {
    const CommaCase cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a", "b c", "d,e", "f\"g", "h\ti"}, "a,\"b c\",\"d,e\",\"f\"\"g\",\"h\ti\""},
        {{"0", "0", "3", "1"}, "0,0,3,1"},
        {{"日本語", "全角　空白"}, "日本語,全角　空白"},
        {{"", "x", ""}, ",x,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommaText(c.items), QString::fromUtf8(c.text)) << c.text;
}

TEST(CommaTextTest, ReadsSplittingAtCommasBlanksAndControls) {
    const CommaCase cases[] = {
        {{}, ""},
        {{}, "  \t "},
        {{""}, "\"\""},
        {{"a", "b"}, " a , b "},
        {{"a", "b", "c"}, "a b\tc"},
        {{"a", "", "b"}, "a,,b"},
        {{"a", ""}, "a,"},
        {{"a"}, "a, "}, // only a comma at the very end adds an empty item
        {{"", "a"}, ",a"},
        {{"b c", "d,e", "f\"g"}, "\"b c\",\"d,e\",\"f\"\"g\""},
        {{"unterminated, rest"}, "\"unterminated, rest"},
        {{"a", "b"}, "\"a\"b"},
        {{"x", "y"}, "x\r\ny"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}

TEST(CommaTextTest, RoundTripsAnyItems) {
    const QList<QStringList> lists = {
        {"", "a"},
        {" lead", "trail ", "\"", "\"\"", ",", "x=\"1,2\""},
        {"line1\r\nline2", "tab\there"},
    };
    for (const auto& l : lists)
        EXPECT_EQ(SplitCommaText(CommaText(l)), l) << CommaText(l).toStdString();
}

// Names end at the first equals sign, so "te=a=b" has the value "a=b", and an entry without one
// has no name to find. The size goes from 4 to 5 when "ft" is appended and back to 4 when the
// empty value removes "he"; "VR" replaces its entry in place.
TEST(NameValueTest, LooksUpIgnoringCaseAndRemovesOnEmptyValue) {
    QStringList list{"plain", "vr=1", "He=Subject", "te=a=b"};
    EXPECT_EQ(IndexOfName(list, "HE"), 2);
    EXPECT_EQ(IndexOfName(list, "plain"), -1);
    EXPECT_EQ(Value(list, "te"), "a=b");
    EXPECT_EQ(Value(list, "missing"), "");
    EXPECT_EQ(NameOf("te=a=b"), "te");
    EXPECT_EQ(ValueOf("plain"), "");
    SetValue(list, "VR", "2");
    EXPECT_EQ(list[1], "VR=2");
    SetValue(list, "ft", "0");
    EXPECT_EQ(list.back(), "ft=0");
    SetValue(list, "he", "");
    EXPECT_EQ(IndexOfName(list, "he"), -1);
    EXPECT_EQ(list.size(), 4);
}

} // namespace
