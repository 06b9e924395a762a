/*
 * Checks which mail dates a load condition lets through, how conditions compare, and how they are
 * stored in an INI section. Windows such as today or the last hours depend on the current time, so
 * the fixture swaps in a fixed clock for each test. Window tests build conditions with the
 * different constructors and ask IsMatch. Storage tests write a condition and read it back, or
 * read hand-written sections to see the defaults.
 */
#include "TLoadMailCondition.h"
#include "Exceptions.h"
#include "IniFile.h"

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Every test runs at 2024-05-01 15:00:00.
class LoadConditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetClock returns the clock it replaces. The clock belongs to the class and not to one
        // condition, so TearDown has to put the old one back or the fixed time would leak into
        // later tests.
        previous_ = TLoadMailCondition::SetClock([] { return At(2024, 5, 1, 15); });
    }
    void TearDown() override { TLoadMailCondition::SetClock(previous_); }

private:
    TLoadMailCondition::TClock previous_;
};

// The rules differ only in their text, so two lists made here can differ only by texts, their
// order or their number.
std::vector<TFilterRuleItem> Rules(std::initializer_list<const char*> texts) {
    std::vector<TFilterRuleItem> rules;
    for (const char* t : texts)
        rules.emplace_back(2, QString(), QString::fromUtf8(t), 0, false, false, false);
    return rules;
}

TEST_F(LoadConditionTest, WindowsOfEveryKind) {
    const TLoadMailCondition today;
    // Days count from midnight, hours and minutes from the exact time. At 15:00, one day reaches
    // back to yesterday 00:00, one hour to 14:00 and 30 minutes to 14:30.
    const TLoadMailCondition days(1, TLoadMailCondition::ldvDays, {});
    const TLoadMailCondition hours(1, TLoadMailCondition::ldvHours, {});
    const TLoadMailCondition minutes(30, TLoadMailCondition::ldvMinutes, {});
    // The later date is given first on purpose: the constructor puts the two in order, as the
    // checks of LoadDateFrom and LoadDateTo below show.
    const TLoadMailCondition range(At(2024, 5, 3), At(2024, 5, 2), {});
    // The time of day is dropped for this kind, so 13:14 still covers the whole day from 00:00 to
    // 23:59:59.999.
    const TLoadMailCondition oneDay(At(2024, 5, 1, 13, 14), TLoadMailCondition::ldtOneDay, {});
    const TLoadMailCondition since(At(2024, 5, 1, 10), TLoadMailCondition::ldtSince, {});
    const TLoadMailCondition until(At(2024, 5, 1), TLoadMailCondition::ldtUntil, {});
    const TLoadMailCondition cont(At(2024, 5, 1, 10), TLoadMailCondition::ldtContinue, {});
    // The table refers to the conditions above and does not copy them. Most cases come in pairs
    // around a limit, one on it and one a millisecond beyond, so an inclusive end cannot turn
    // exclusive unnoticed.
    const struct {
        const char* name;
        const TLoadMailCondition& condition;
        TDateTime date;
        bool loaded;
    } cases[] = {
        {"today from midnight", today, At(2024, 5, 1), true},
        {"today not yesterday", today, At(2024, 4, 30, 23, 59, 59, 999), false},
        {"today open upper end", today, At(9999, 12, 31, 23, 59, 59, 999), true},
        {"1 day from yesterday 00:00", days, At(2024, 4, 30), true},
        {"1 day not before", days, At(2024, 4, 29, 23, 59, 59, 999), false},
        {"1 hour from 14:00", hours, At(2024, 5, 1, 14), true},
        {"1 hour not before", hours, At(2024, 5, 1, 13, 59, 59, 999), false},
        {"30 minutes from 14:30", minutes, At(2024, 5, 1, 14, 30), true},
        {"30 minutes not before", minutes, At(2024, 5, 1, 14, 29, 59, 999), false},
        {"range lower end", range, At(2024, 5, 2), true},
        {"range upper end", range, At(2024, 5, 3), true},
        {"range past the end", range, At(2024, 5, 3, 0, 0, 0, 1), false},
        {"one day first ms", oneDay, At(2024, 5, 1), true},
        {"one day last ms", oneDay, At(2024, 5, 1, 23, 59, 59, 999), true},
        {"one day next day", oneDay, At(2024, 5, 2), false},
        {"one day day before", oneDay, At(2024, 4, 30, 23, 59, 59, 999), false},
        {"since includes its date", since, At(2024, 5, 1, 10), true},
        {"since not before", since, At(2024, 5, 1, 9, 59, 59, 999), false},
        {"until includes its date", until, At(2024, 5, 1), true},
        {"until is not rounded to the day's end", until, At(2024, 5, 1, 9), false},
        {"until from the zero date", until, TDateTime(0.0), true},
        {"continue excludes its date", cont, At(2024, 5, 1, 10), false},
        {"continue next ms", cont, At(2024, 5, 1, 10, 0, 0, 1), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.condition.IsMatch(c.date), c.loaded) << c.name;

    EXPECT_EQ(range.LoadDateFrom, At(2024, 5, 2));
    EXPECT_EQ(range.LoadDateTo, At(2024, 5, 3));
    // Open ends are ordinary dates, not a special state: the zero date below and MaxDate above.
    EXPECT_EQ(until.GetFromDate(), TDateTime(0.0));
    EXPECT_EQ(cont.GetToDate(), TLoadMailCondition::MaxDate());
}

TEST_F(LoadConditionTest, InvalidKindsAndUnits) {
    // Kind 2 is the range, which needs two dates, so the constructor with one date refuses it. The
    // exception is caught by hand because its text is checked too.
    try {
        TLoadMailCondition(At(2024, 5, 1), 2, {});
        FAIL();
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), "LoadDateTypeが間違いです。");
    }
    // The constructor accepts the unknown unit 3. It fails only when IsMatch has to work out the
    // start of the window, while the end does not depend on the unit and can still be read.
    const TLoadMailCondition bad(1, 3, {});
    try {
        bad.IsMatch(At(2024, 5, 1));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "条件が「最近」のときの引数が無効です");
    }
    EXPECT_EQ(bad.GetToDate(), TLoadMailCondition::MaxDate());
    for (const auto& [in, out] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, -1}, {-1, -1}, {-5, -1}})
        EXPECT_EQ(TLoadMailCondition::CheckValueType(in), out);
}

TEST_F(LoadConditionTest, EqualityLooksAtRuleOrderAndMilliseconds) {
    const TLoadMailCondition a(Rules({"x", "y"})), b(Rules({"y", "x"}));
    EXPECT_NE(a, b);
    EXPECT_EQ(a, TLoadMailCondition(Rules({"x", "y"})));
    const TLoadMailCondition s1(At(2024, 5, 1, 10), 4, {});
    TLoadMailCondition s2 = s1;
    EXPECT_EQ(s1, s2);
    // Dates are counted in days and a day has 86400000 milliseconds, so this adds 0.4 ms. The
    // stored number may differ, yet the dates still count as equal.
    s2.SetFromDate(TDateTime(s2.LoadDateFrom + 0.4 / 86400000.0)); // same millisecond
    EXPECT_EQ(s1, s2);
    s2.SetFromDate(At(2024, 5, 1, 10, 0, 0, 1));
    EXPECT_NE(s1, s2);
    s2 = s1;
    // The flag takes part in equality even when kind, dates and rules are the same.
    s2.IsCheckDate = true;
    EXPECT_NE(s1, s2);
}

TEST_F(LoadConditionTest, SectionRoundTrip) {
    TMemIniFile ini;
    TLoadMailCondition plain(Rules({"請求書"}));
    // Keys that this kind does not use are written too, with the zero date 1899/12/30 for both
    // dates and -1 for the unit.
    plain.Write(ini, "LoadCondition");
    EXPECT_EQ(ini.ReadString("LoadCondition", "IsCheckDate"), "0");
    EXPECT_EQ(ini.ReadString("LoadCondition", "LoadDateType"), "0");
    EXPECT_EQ(ini.ReadString("LoadCondition", "LoadDateValue"), "0");
    EXPECT_EQ(ini.ReadString("LoadCondition", "LoadDateValueType"), "-1");
    EXPECT_EQ(ini.ReadString("LoadCondition", "LoadDateFrom"), "1899/12/30");
    // The end date is stored under a key with a leading F, unlike the start date. Changing the
    // spelling would cut the reader off from sections already written.
    EXPECT_EQ(ini.ReadString("LoadCondition", "FLoadDateTo"), "1899/12/30");
    EXPECT_EQ(ini.ReadString("LoadCondition", "FILTER_RULE_COUNT"), "1");
    EXPECT_EQ(TLoadMailCondition::Read(ini, "LoadCondition"), plain);

    // One condition for each kind from 1 to 6. The range is again given in reverse, so what is
    // written is the ordered pair.
    std::vector<TLoadMailCondition> all = {
        TLoadMailCondition(5, 1, Rules({"a", "b"})),
        TLoadMailCondition(At(2024, 1, 2, 3, 4, 5), At(2023, 12, 31), {}),
        TLoadMailCondition(At(2024, 5, 1, 10, 20, 30), 3, {}),
        TLoadMailCondition(At(2024, 5, 1), 4, {}),
        TLoadMailCondition(At(2024, 5, 1, 23, 59, 59), 5, {}),
        TLoadMailCondition(At(2024, 5, 1, 10), 6, Rules({"c"})),
    };
    for (auto& c : all) {
        c.IsCheckDate = true;
        TMemIniFile section;
        c.Write(section, "LoadCondition");
        // The section is written as LoadCondition and read in lower case, since the name is
        // matched without regard to case.
        EXPECT_EQ(TLoadMailCondition::Read(section, "loadcondition"), c) << c.LoadDateType;
    }
}

TEST_F(LoadConditionTest, ReaderDefaults) {
    TMemIniFile ini;
    // Neither date is present, so both ends fall back to today at midnight, not to the clock's
    // 15:00.
    ini.SetStrings({"[LoadCondition]", "LoadDateType=2", "IsCheckDate=1"});
    const TLoadMailCondition range = TLoadMailCondition::Read(ini, "LoadCondition");
    EXPECT_EQ(range.LoadDateType, 2);
    EXPECT_TRUE(range.IsCheckDate);
    EXPECT_EQ(range.LoadDateFrom, At(2024, 5, 1));
    EXPECT_EQ(range.LoadDateTo, At(2024, 5, 1));

    // A missing count is read as 1 and a missing unit as 0, and without its key the date check is
    // off.
    ini.SetStrings({"[LoadCondition]", "LoadDateType=1"});
    const TLoadMailCondition recent = TLoadMailCondition::Read(ini, "LoadCondition");
    EXPECT_EQ(recent.LoadDateValue, 1);
    EXPECT_EQ(recent.LoadDateValueType, 0);
    EXPECT_FALSE(recent.IsCheckDate);

    // Keys the kind does not use are not read; an unknown kind is "today".
    ini.SetStrings(
        {"[LoadCondition]", "LoadDateType=9", "LoadDateValue=4", "LoadDateFrom=2024/05/01 10:00:00"});
    EXPECT_EQ(TLoadMailCondition::Read(ini, "LoadCondition"), TLoadMailCondition());
}

TEST_F(LoadConditionTest, UnreadableDateIsAnErrorWhenTheDateDecides) {
    TMemIniFile ini;
    // Kind 6 starts at this date. Falling back to a default would silently load other mails than
    // the user chose, so the error carries the unreadable text.
    ini.SetStrings({"[LoadCondition]", "LoadDateType=6", "IsCheckDate=1", "LoadDateFrom=yesterday-ish"});
    try {
        TLoadMailCondition::Read(ini, "LoadCondition");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("yesterday-ish"));
    }
    // With the date check off the date decides nothing and falls back to today.
    ini.SetStrings({"[LoadCondition]", "LoadDateType=6", "IsCheckDate=0", "LoadDateFrom=yesterday-ish"});
    EXPECT_EQ(TLoadMailCondition::Read(ini, "LoadCondition").LoadDateFrom, At(2024, 5, 1));
}

} // namespace
