/*
 * Tests when a schedule rule comes due, how it describes itself and how it survives being copied,
 * saved and read back. Rules are built either from typed values or from saved "Name=value" lines,
 * and a table of tick pairs asks each whether one of its moments lies between the last tick and
 * now. The moments are TDateTime values, whole days plus a fraction of a day. Only the reading
 * test replaces the timer's clock, and it must put the clock back before it ends.
 */
#include "TBasicTask.h"
#include "TimerClock.h"

#include <gtest/gtest.h>

namespace {

// The date gives the whole days and the time the fraction, so their sum is one moment: 6:00 adds
// 0.25 and noon 0.5 to the day's number.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return TDateTime(TDateTime::EncodeDate(y, mo, d).Value() + TDateTime::EncodeTime(h, mi, s, ms).Value());
}

TDateTime Time(int h, int mi, int s = 0) {
    return TDateTime::EncodeTime(h, mi, s, 0);
}

// The rule is shared, so several rows can ask the same one; the answer depends only on the two
// ticks of the row.
struct DueCase {
    const char* what;
    std::shared_ptr<TBasicTask> rule;
    TDateTime lastTick, now;
    bool due;
};

TEST(TBasicTaskTest, DueTable) {
    const TDateTime today = TDateTime::EncodeDate(2026, 12, 17);
    auto hour30 = std::make_shared<THourTask>(30, today);
    // The start date lies well before the ticks, so a missed run of the day before still counts.
    // The rule after it starts today and must ignore yesterday's 9:00.
    auto day9 = std::make_shared<TDayTask>(Time(9, 0), TDateTime::EncodeDate(2026, 12, 1));
    auto day9FromToday = std::make_shared<TDayTask>(Time(9, 0), today);
    // Weekdays count from 1 for Sunday: 20 December 2026 is a Sunday, and {2, 4} means Monday and
    // Wednesday.
    auto sunday0 = std::make_shared<TWeekTask>(Time(0, 0), std::set<int>{1});
    auto monWed = std::make_shared<TWeekTask>(Time(9, 30), std::set<int>{2, 4});
    auto lastDayFeb = std::make_shared<TMonthTask>(Time(12, 0), std::set<int>{2}, TMonthTask::LastDay);
    auto day31 =
        std::make_shared<TMonthTask>(Time(12, 0), std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 31);
    auto noMonths = std::make_shared<TMonthTask>(Time(12, 0), std::set<int>{}, 1);
    auto day29 = std::make_shared<TMonthTask>(Time(12, 0), std::set<int>{2}, 29);

    // The window includes the last tick and excludes now. With 10:30 due, the ticks 10:29:55 and
    // 10:30:00 give nothing, then 10:30:00 and 10:30:10 give the run, so a moment hit exactly by a
    // tick runs once, not twice or never.
    const QList<DueCase> cases{
        {"hourly: the tick after hh:30", hour30, At(2026, 12, 17, 10, 29, 55), At(2026, 12, 17, 10, 30, 5),
         true},
        {"hourly: the tick before", hour30, At(2026, 12, 17, 10, 29, 45), At(2026, 12, 17, 10, 29, 55),
         false},
        {"hourly: the tick after that", hour30, At(2026, 12, 17, 10, 30, 5), At(2026, 12, 17, 10, 30, 15),
         false},
        {"hourly: between", hour30, At(2026, 12, 17, 10, 20), At(2026, 12, 17, 10, 25), false},
        {"hourly: slept through three", hour30, At(2026, 12, 17, 8, 10), At(2026, 12, 17, 11, 45), true},
        {"hourly: now in the due millisecond", hour30, At(2026, 12, 17, 10, 29, 55), At(2026, 12, 17, 10, 30),
         false},
        {"hourly: the next tick", hour30, At(2026, 12, 17, 10, 30), At(2026, 12, 17, 10, 30, 10), true},
        {"hourly: starts tomorrow", std::make_shared<THourTask>(30, TDateTime(today.Value() + 1)),
         At(2026, 12, 17, 10, 29, 55), At(2026, 12, 17, 10, 30, 5), false},
        {"daily: across 9:00", day9, At(2026, 12, 17, 8, 59, 55), At(2026, 12, 17, 9, 0, 5), true},
        {"daily: after 9:00", day9, At(2026, 12, 17, 9, 0, 5), At(2026, 12, 17, 9, 0, 15), false},
        {"daily: slept through yesterday's", day9, At(2026, 12, 16, 8, 0), At(2026, 12, 17, 7, 0), true},
        {"daily: yesterday before the start date", day9FromToday, At(2026, 12, 16, 8, 0),
         At(2026, 12, 17, 7, 0), false},
        {"daily: months asleep run once", day9, At(2026, 12, 1, 8, 0), At(2027, 3, 1, 8, 0), true},
        {"weekly: Saturday night into Sunday", sunday0, At(2026, 12, 19, 23, 59, 55),
         At(2026, 12, 20, 0, 0, 5), true},
        {"weekly: Monday 9:30", monWed, At(2026, 12, 21, 9, 29, 55), At(2026, 12, 21, 9, 30, 5), true},
        {"weekly: Tuesday 9:30", monWed, At(2026, 12, 22, 9, 29, 55), At(2026, 12, 22, 9, 30, 5), false},
        {"weekly: no weekdays", std::make_shared<TWeekTask>(Time(0, 0), std::set<int>{}), At(2026, 12, 1),
         At(2026, 12, 31), false},
        {"monthly: last day of February 2027 is the 28th", lastDayFeb, At(2027, 2, 28, 11, 59, 55),
         At(2027, 2, 28, 12, 0, 5), true},
        {"monthly: not the 28th in a leap year", lastDayFeb, At(2028, 2, 28, 11, 59, 55),
         At(2028, 2, 28, 12, 0, 5), false},
        {"monthly: the 29th in a leap year", lastDayFeb, At(2028, 2, 29, 11, 59, 55),
         At(2028, 2, 29, 12, 0, 5), true},
        {"monthly: day 29 not in 2027", day29, At(2027, 2, 1), At(2027, 3, 1), false},
        {"monthly: day 31 in January", day31, At(2027, 1, 31, 11, 59, 55), At(2027, 1, 31, 12, 0, 5), true},
        {"monthly: day 31 skips April", day31, At(2027, 4, 1), At(2027, 5, 1), false},
        {"monthly: no months", noMonths, At(2026, 1, 1), At(2027, 1, 1), false},
    };
    for (const DueCase& c : cases)
        EXPECT_EQ(c.rule->IsDue(c.lastTick, c.now), c.due) << c.what;

    // Day 31 of every month fires seven times a year.
    int fired = 0;
    // Each window ends at the very value the next one starts from, as both come from the same sum.
    // Rounding in 1/24 can therefore neither skip a moment nor count it twice.
    for (TDateTime t = At(2027, 1, 1); t.Value() < At(2028, 1, 1).Value();
         t = TDateTime(t.Value() + 1.0 / 24))
        fired += day31->IsDue(t, TDateTime(t.Value() + 1.0 / 24)) ? 1 : 0;
    EXPECT_EQ(fired, 7);
}

TEST(TBasicTaskTest, DescriptionsAndCopies) {
    const TDateTime date = TDateTime::EncodeDate(2026, 12, 17);
    // The description leaves out seconds, takes minute 75 as 59, lists weekdays and months in
    // ascending order whatever order they were given in, and shows day 99 as the month's end.
    const QList<std::pair<std::shared_ptr<TBasicTask>, QString>> cases{
        {std::make_shared<THourTask>(75, date), "毎時 59分"},
        {std::make_shared<TDayTask>(Time(9, 5, 30), date), "毎日 9時5分"},
        {std::make_shared<TWeekTask>(Time(9, 30), std::set<int>{4, 2}), "月,水曜日 9時30分"},
        {std::make_shared<TMonthTask>(Time(23, 0), std::set<int>{10, 1, 4, 7}, 99),
         "1,4,7,10月 月末 23時0分"},
        {std::make_shared<TMonthTask>(Time(8, 0), std::set<int>{3}, 15), "3月 15日 8時0分"},
    };
    // Both ways of duplicating a rule must give an equal one: Clone, and SaveTo followed by Create
    // with the rule's own type name.
    for (const auto& [rule, text] : cases) {
        EXPECT_EQ(rule->GetDescription(), text);
        const auto copy = rule->Clone();
        EXPECT_TRUE(copy->Equals(rule.get())) << text.toStdString();
        QStringList saved;
        rule->SaveTo(saved);
        EXPECT_TRUE(TBasicTask::Create(rule->GetTypeName(), saved)->Equals(rule.get())) << text.toStdString();
    }
    // Rules of different kinds differ, two monthly rules with different values differ, and a null
    // pointer is answered with false.
    EXPECT_FALSE(cases[0].first->Equals(cases[1].first.get()));
    EXPECT_FALSE(cases[3].first->Equals(cases[4].first.get()));
    EXPECT_FALSE(cases[0].first->Equals(nullptr));
}

TEST(TBasicTaskTest, ReadingStopsAtTheFirstBadValue) {
    TimerClock::SetForTesting([] { return TDateTime::EncodeDate(2026, 12, 17); });
    const TWeekTask week(
        {"StartTimeHour=7", "StartTimeMin=30", "StartTimeSec=0", "StartTimeMSec=0", "DayOfWeek=2,x,4"});
    // The 2 before the bad entry is kept; the valid 4 after it is not read.
    EXPECT_EQ(week.GetDayOfWeek(), std::set<int>({2}));
    EXPECT_EQ(week.GetDescription(), "月曜日 7時30分");
    const TWeekTask empty({"StartTimeHour=7", "StartTimeMin=", "DayOfWeek=2"});
    EXPECT_EQ(empty.GetDescription(), "曜日 0時0分");
    const TMonthTask month({"StartTimeHour=7", "StartTimeMin=0", "StartTimeSec=0", "StartTimeMSec=0",
                            "Day=abc", "Month=\"3\", 1 ,3"});
    // The unreadable day becomes 1, yet the months are still read, without their quotes and blanks
    // and with the second 3 merged.
    EXPECT_EQ(month.GetDay(), 1);
    EXPECT_EQ(month.GetMonth(), std::set<int>({1, 3}));
    const THourTask hour(QStringList{});
    EXPECT_EQ(hour.GetMinute(), 0);
    EXPECT_EQ(hour.GetStartDate().Value(), TDateTime::EncodeDate(2026, 12, 17).Value());
    const TDayTask badTime({"StartTimeHour=25", "StartTimeMin=0", "StartTimeSec=0", "StartTimeMSec=0"});
    EXPECT_EQ(badTime.GetDescription(), "毎日 0時0分");
    // A minute out of range from a file names no moment: never due, never a crash.
    const THourTask wild({"Minute=75", "StartDateYear=2026", "StartDateMonth=1", "StartDateDay=1"});
    EXPECT_FALSE(wild.IsDue(At(2026, 12, 17, 10), At(2026, 12, 17, 12)));
    EXPECT_EQ(TBasicTask::Create("daytask", {}), nullptr);
    // Every check above is an EXPECT, so a failed one does not return before this line and leave
    // the fixed date to later tests.
    TimerClock::SetForTesting(nullptr);
}

} // namespace
