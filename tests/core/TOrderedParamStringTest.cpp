/*
 * Exercises the parameter value type: its construction, comparison, conditional getters and line
 * counters. Many settings are stored but shown only while others allow it, so the tests change the
 * position type, mail address mode or end string and read the same getter again. The order of the
 * setter calls therefore matters within a test, as each step builds on the state the previous one
 * left.
 */
#include "TOrderedParamString.h"

#include <gtest/gtest.h>

namespace {

using P = TOrderedParamString;

P Body(const QString& key, int rowType = P::rtSingleLine) {
    return P(0, key, 0, QStringLiteral("f"), rowType, P::ptBody, false, false, false, 0, true, 0, false, 0,
             QString(), false, false, false, 2, false, 0, QString());
}

} // namespace

TEST(TOrderedParamStringValue, DefaultsAndFactories) {
    const P d;
    EXPECT_EQ(d.GetParamOrder(), -1);
    EXPECT_EQ(d.GetFieldOrder(), -1);
    EXPECT_EQ(d.GetRowType(), P::rtSingleLine);
    EXPECT_EQ(d.GetPosType(), P::ptBody);
    EXPECT_TRUE(d.IsStartLine());
    EXPECT_EQ(d.GetStartLineNumber(), 2);
    EXPECT_EQ(d.GetLineNumber(), 0);
    EXPECT_FALSE(d.IsFound());

    const P blank = P::CreateBlankParam(QStringLiteral("空"));
    EXPECT_EQ(blank.GetRowType(), P::rtBlank);
    EXPECT_EQ(blank.GetPosType(), P::ptNone);
    EXPECT_EQ(blank.GetFieldName(), QStringLiteral("空"));
    EXPECT_EQ(blank.GetParamOrder(), -1);
    EXPECT_EQ(blank.GetFieldOrder(), -1);
    EXPECT_TRUE(blank.IsStartLine());
    EXPECT_EQ(blank.GetStartLineNumber(), 2);

    const P number = P::CreateLineNumberParam(QStringLiteral("No"));
    EXPECT_EQ(number.GetRowType(), P::rtLineNumber);
    EXPECT_EQ(number.GetPosType(), P::ptBody);

    // The full constructor raises a start line number below 2.
    const P low(0, "k", 0, "f", 1, 0, false, false, false, 0, false, 0, false, 0, "", false, false, false, 0,
                false, 0, "");
    EXPECT_EQ(low.GetStartLineNumber(), 2);
}

TEST(TOrderedParamStringValue, EqualityIgnoresOnlyTheSerialNumber) {
    P a = Body("Key:");
    P b = Body("Key:");
    // Each construction takes a new serial number, while a copy keeps that of its source.
    EXPECT_NE(a.GetSerialNumber(), b.GetSerialNumber());
    EXPECT_TRUE(a == b);
    P copy = a;
    EXPECT_EQ(copy.GetSerialNumber(), a.GetSerialNumber());

    b.SetFound(true);
    EXPECT_TRUE(a != b);
    // Assigning a again undoes the previous change, so each inequality below is caused by one
    // difference only.
    b = a;
    b.NextLineNumber();
    EXPECT_TRUE(a != b);
    b = a;
    b.SetParamKey("key:");
    EXPECT_TRUE(a != b);

    // Ordered by column order alone.
    P c = Body("x");
    // c has column order -3 against 0 in a, so it sorts first. d has another key but also order 0,
    // so neither is less than the other: equivalence under < is wider than ==.
    c.SetFieldOrder(-3);
    EXPECT_TRUE(c < a);
    EXPECT_FALSE(a < c);
    P d = Body("y");
    EXPECT_FALSE(a < d);
    EXPECT_FALSE(d < a);
}

TEST(TOrderedParamStringValue, GettersHideSettingsThatDoNotApply) {
    P p(0, "From:", 0, "f", P::rtSingleLine, P::ptHeader, false, false, false, 0, true, 0, true, 0, "--",
        true, false, false, 2, true, 0, "");
    // The end string "--" and its flags were passed in, but a header position hides them. The
    // values are kept, since they reappear once the position becomes ptBody below.
    EXPECT_TRUE(p.GetEndString().isEmpty());
    EXPECT_FALSE(p.IsEndStringRegExp());
    EXPECT_FALSE(p.GetContainParamString());
    EXPECT_TRUE(p.GetMailName());

    p.SetMailAddress(2);
    // 2 reads back as 0, while -1 is kept; a mode other than 0 then hides the mail name flag.
    EXPECT_EQ(p.GetMailAddress(), 0);
    p.SetMailAddress(-1);
    EXPECT_EQ(p.GetMailAddress(), -1);
    EXPECT_FALSE(p.GetMailName());
    p.SetMailName(false); // ignored while the address mode is set
    p.SetMailAddress(0);
    EXPECT_TRUE(p.GetMailName());

    p.SetPosType(P::ptBody);
    EXPECT_EQ(p.GetEndString(), QStringLiteral("--"));
    EXPECT_TRUE(p.IsEndStringRegExp());
    EXPECT_TRUE(p.GetContainParamString());
    EXPECT_FALSE(p.GetMailName()); // body parameters never reduce to a name

    p.SetMailAddress(1);
    p.SetPosType(P::ptNone);
    // The address mode depends on the position type too: with ptNone it reads 0 although 1 was
    // just set.
    EXPECT_EQ(p.GetMailAddress(), 0);

    // With no end string the regular expression flag reads false, even at ptBody where it read
    // true above.
    p.SetEndString("");
    p.SetPosType(P::ptBody);
    EXPECT_FALSE(p.IsEndStringRegExp());
}

TEST(TOrderedParamStringValue, SingleLineAndLineNumbers) {
    P multi = Body("k", P::rtMultiLine);
    EXPECT_FALSE(multi.IsSingleLine());
    multi.SetOneLine(true);
    EXPECT_TRUE(multi.IsSingleLine());
    multi.SetAutoFormat(10);
    // The one-line switch makes a multi-line parameter count as single, but an auto format of 10
    // overrides that switch.
    EXPECT_FALSE(multi.IsSingleLine());
    EXPECT_TRUE(Body("k").IsSingleLine());

    std::vector<P> params{P::CreateLineNumberParam("n"), Body("k")};
    // The counter is raised before it is returned, so from 0 the first call gives 1 and the second
    // 2.
    EXPECT_EQ(params[0].NextLineNumber(), 1);
    EXPECT_EQ(params[0].NextLineNumber(), 2);
    params[1].NextLineNumber();
    // The reset covers the whole list, including the parameter that is not of the line number
    // type.
    P::ResetLineNumbers(params);
    EXPECT_EQ(params[0].GetLineNumber(), 0);
    EXPECT_EQ(params[1].GetLineNumber(), 0);
}
