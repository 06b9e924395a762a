/*
 * Decides whether a row of the schedule is due, and converts rules to and from name=value entries.
 * Times are day counts whose fraction is the time of day; the helpers at the top split them into
 * dates and clock times for the rule classes below. The hourly and daily rules work out the latest
 * moment before now and compare it with the previous tick, while the weekly and monthly rules walk
 * day by day through ScanDays. A moment counts from the previous tick inclusive to now exclusive,
 * so ticks that follow on from each other report it once. Several moments missed in one gap give a
 * single true.
 */
#include "TBasicTask.h"

#include "StringList.h"
#include "TimerClock.h"

#include <QDate>

#include <cmath>
#include <stdexcept>

namespace {

constexpr qint64 kMsPerDay = 86400000;
// A scan over more days than this gives the same answer as a longer one: every day-of-month
// and month combination recurs within it.
constexpr qint64 kMaxScanDays = 3000;

// Rounds to whole milliseconds, since a fraction such as 1/1440 has no exact double and two ways
// of computing one moment can differ in the last bits.
qint64 Ms(TDateTime v) {
    return std::llround(v.Value() * double(kMsPerDay));
}

// Two moments in the same millisecond are equal.
int CompareMoment(TDateTime a, TDateTime b) {
    const qint64 x = Ms(a), y = Ms(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Floor, not truncation, so a value before day 0 still belongs to the day that began before it:
// -0.25 is day -1.
qint64 DayOf(TDateTime v) {
    return qint64(std::floor(v.Value()));
}

struct Hms {
    int hour, minute, second, msec;
};

// Works on the rounded milliseconds of the day: 0.25 gives 21600000, which is 6:00:00.000.
Hms DecodeTime(TDateTime v) {
    qint64 ms = Ms(v) % kMsPerDay;
    // The remainder of a negative count is negative in C++; adding a day brings it back to
    // 0..86399999.
    if (ms < 0)
        ms += kMsPerDay;
    return {int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000)};
}

// Day 0 is 30 December 1899, so day 2 is 1 January 1900.
QDate DecodeDate(qint64 day) {
    return QDate(1899, 12, 30).addDays(day);
}

TDateTime Today() {
    return TimerClock::Now().DatePart();
}

// 1 Sunday … 7 Saturday.
int DayOfWeek(qint64 day) {
    // Qt counts 1 Monday to 7 Sunday. The remainder turns Sunday's 7 into 0, so Sunday becomes 1,
    // Monday 2 and Saturday 7.
    return DecodeDate(day).dayOfWeek() % 7 + 1;
}

// Reading one row's entries: the first missing or bad value ends the reading.
struct BadValue {};

// Throws instead of returning a default, so the constructors that read a row stop at this entry
// and keep what their fields held before.
int IntValue(const QStringList& values, const QString& name) {
    bool ok = false;
    const int v = Platform::Value(values, name).toInt(&ok);
    if (!ok)
        throw BadValue{};
    return v;
}

// Builds the time only after all four parts are read, so a caller's field never receives half a
// time.
TDateTime TimeValue(const QStringList& values) {
    const int h = IntValue(values, QStringLiteral("StartTimeHour"));
    const int m = IntValue(values, QStringLiteral("StartTimeMin"));
    const int s = IntValue(values, QStringLiteral("StartTimeSec"));
    const int ms = IntValue(values, QStringLiteral("StartTimeMSec"));
    TDateTime t;
    if (!TDateTime::TryEncodeTime(h, m, s, ms, &t))
        throw BadValue{};
    return t;
}

// Throws as well when the three numbers are readable but TryEncodeDate refuses them as a date.
TDateTime DateValue(const QStringList& values) {
    const int y = IntValue(values, QStringLiteral("StartDateYear"));
    const int m = IntValue(values, QStringLiteral("StartDateMonth"));
    const int d = IntValue(values, QStringLiteral("StartDateDay"));
    TDateTime t;
    if (!TDateTime::TryEncodeDate(y, m, d, &t))
        throw BadValue{};
    return t;
}

// Inserts each item of a comma list in turn; a bad item ends the reading with the earlier ones kept.
void SetValue(const QStringList& values, const QString& name, std::set<int>& out) {
    for (const QString& item : Platform::SplitCommaText(Platform::Value(values, name))) {
        bool ok = false;
        const int v = item.toInt(&ok);
        if (!ok)
            throw BadValue{};
        // The set drops duplicates and sorts: 3,1,3 ends as 1 and 3.
        out.insert(v);
    }
}

// The set's ascending order makes equal sets give equal text; an empty set gives an empty string.
QString Joined(const std::set<int>& set) {
    QStringList items;
    for (int v : set)
        items << QString::number(v);
    return items.join(QLatin1Char(','));
}

// Uses the entry names that TimeValue reads; the two must change together.
void SaveTime(QStringList& list, TDateTime t) {
    const Hms h = DecodeTime(t);
    Platform::SetValue(list, QStringLiteral("StartTimeHour"), QString::number(h.hour));
    Platform::SetValue(list, QStringLiteral("StartTimeMin"), QString::number(h.minute));
    Platform::SetValue(list, QStringLiteral("StartTimeSec"), QString::number(h.second));
    Platform::SetValue(list, QStringLiteral("StartTimeMSec"), QString::number(h.msec));
}

void SaveDate(QStringList& list, TDateTime d) {
    const QDate date = DecodeDate(DayOf(d));
    Platform::SetValue(list, QStringLiteral("StartDateYear"), QString::number(date.year()));
    Platform::SetValue(list, QStringLiteral("StartDateMonth"), QString::number(date.month()));
    Platform::SetValue(list, QStringLiteral("StartDateDay"), QString::number(date.day()));
}

// Compares clock times to the millisecond and ignores the day part.
bool SameTime(TDateTime a, TDateTime b) {
    const Hms x = DecodeTime(a), y = DecodeTime(b);
    return x.hour == y.hour && x.minute == y.minute && x.second == y.second && x.msec == y.msec;
}

bool SameDate(TDateTime a, TDateTime b) {
    return DecodeDate(DayOf(a)) == DecodeDate(DayOf(b));
}

// Leaves out seconds and does not pad: 9:05:30 reads 9時5分.
QString HourMinute(TDateTime t) {
    const Hms h = DecodeTime(t);
    return QStringLiteral("%1時%2分").arg(h.hour).arg(h.minute);
}

// Leaves a fraction from 0 up to but not including 1: 45000.75 gives 0.75.
TDateTime TimeOfDay(TDateTime t) {
    return TDateTime(t.Value() - double(DayOf(t)));
}

// The weekly and monthly test: a day of the scan that matches, with its moment in [lastTick, now).
template <class Match> bool ScanDays(TDateTime lastTick, TDateTime now, TDateTime startTime, Match match) {
    const qint64 last = DayOf(now);
    // Starts on the previous tick's day, because a start time late that day may still lie after
    // the tick. After a very long gap the lower bound limits the walk.
    for (qint64 d = std::max(DayOf(lastTick), last - kMaxScanDays); d <= last; ++d) {
        if (!match(d))
            continue;
        const double c = double(d) + startTime.Value();
        // With a start time of 10:00, ticks at 9:59 and 10:00 give false and the next pair, 10:00
        // and 10:01, gives true. When the clock was set back and lastTick is not before now, no
        // moment fits.
        if (lastTick.Value() <= c && c < now.Value())
            return true;
    }
    return false;
}

} // namespace

// Compares only the kind of rule and accepts null, which equals nothing. The derived versions add
// their own fields.
bool TBasicTask::Equals(const TBasicTask* other) const {
    return other && other->GetTypeName() == GetTypeName();
}

// The names must match what GetTypeName returns, letter for letter. Bad values do not give null:
// the constructors swallow them and yield a rule with its remaining defaults.
std::unique_ptr<TBasicTask> TBasicTask::Create(const QString& typeName, const QStringList& values) {
    if (typeName == QStringLiteral("HourTask"))
        return std::make_unique<THourTask>(values);
    if (typeName == QStringLiteral("DayTask"))
        return std::make_unique<TDayTask>(values);
    if (typeName == QStringLiteral("WeekTask"))
        return std::make_unique<TWeekTask>(values);
    if (typeName == QStringLiteral("MonthTask"))
        return std::make_unique<TMonthTask>(values);
    return nullptr;
}

// --- hourly ---

THourTask::THourTask(int minute, TDateTime startDate)
    : minute_(std::clamp(minute, 0, 59)), startDate_(startDate.DatePart()) {}

// Today is set first as the fallback: a row without a readable date keeps it. An unreadable minute
// leaves 0 and also skips the date.
THourTask::THourTask(const QStringList& values) : startDate_(Today()) {
    try {
        minute_ = IntValue(values, QStringLiteral("Minute"));
        startDate_ = DateValue(values);
    } catch (const BadValue&) {
    }
}

bool THourTask::IsDue(TDateTime lastTick, TDateTime now) const {
    // A minute read from a file outside 0..59 names no moment: such a rule never runs.
    if (minute_ < 0 || minute_ > 59)
        return false;
    // The first possible moment is this minute of hour 0 on the start date; until now has passed
    // it, nothing is due.
    const TDateTime start(startDate_.Value() + minute_ / 1440.0);
    if (CompareMoment(now, start) <= 0)
        return false;
    const Hms h = DecodeTime(now);
    // Takes this hour's moment and steps back an hour if it is not yet past. For minute 30 at
    // 10:15 that is 9:30, and at 0:10 it is 23:30 of the day before, as the day count carries over
    // midnight.
    TDateTime t(double(DayOf(now)) + (h.hour * 60 + minute_) / 1440.0);
    if (CompareMoment(t, now) >= 0)
        t = TDateTime(t.Value() - 1.0 / 24);
    // With minute 30, ticks at 10:29:50 and 10:30:20 give 10:30, which is not before the earlier
    // tick, so the rule is due.
    return CompareMoment(lastTick, t) <= 0;
}

void THourTask::SaveTo(QStringList& list) const {
    Platform::SetValue(list, QStringLiteral("Minute"), QString::number(minute_));
    SaveDate(list, startDate_);
}

// The cast gives null for another class or a null argument, so o is tested before its fields are
// read.
bool THourTask::Equals(const TBasicTask* other) const {
    const auto* o = dynamic_cast<const THourTask*>(other);
    return TBasicTask::Equals(other) && o && o->minute_ == minute_ && SameDate(o->startDate_, startDate_);
}

QString THourTask::GetDescription() const {
    return QStringLiteral("毎時 %1分").arg(minute_);
}

std::unique_ptr<TBasicTask> THourTask::Clone() const {
    return std::make_unique<THourTask>(minute_, startDate_);
}

// --- daily ---

TDayTask::TDayTask(TDateTime startTime, TDateTime startDate)
    : startTime_(TimeOfDay(startTime)), startDate_(startDate.DatePart()) {}

// The time is read before the date, so a bad time leaves the start date at today even if the row
// holds a good one.
TDayTask::TDayTask(const QStringList& values) : startDate_(Today()) {
    try {
        startTime_ = TimeValue(values);
        startDate_ = DateValue(values);
    } catch (const BadValue&) {
    }
}

bool TDayTask::IsDue(TDateTime lastTick, TDateTime now) const {
    // d becomes the day of the latest start time already reached: today, or yesterday while
    // today's is still ahead.
    qint64 d = DayOf(now);
    if (TimeOfDay(now).Value() < startTime_.Value())
        --d;
    // Tests d, not today: with a 9:00 rule starting on day 45000, at 8:00 that day d is 44999 and
    // yesterday's moment is not counted.
    if (double(d) < startDate_.Value())
        return false;
    const TDateTime c(double(d) + startTime_.Value());
    return CompareMoment(lastTick, c) <= 0 && CompareMoment(now, c) > 0;
}

void TDayTask::SaveTo(QStringList& list) const {
    SaveTime(list, startTime_);
    SaveDate(list, startDate_);
}

bool TDayTask::Equals(const TBasicTask* other) const {
    const auto* o = dynamic_cast<const TDayTask*>(other);
    return TBasicTask::Equals(other) && o && SameTime(o->startTime_, startTime_) &&
           SameDate(o->startDate_, startDate_);
}

QString TDayTask::GetDescription() const {
    return QStringLiteral("毎日 ") + HourMinute(startTime_);
}

std::unique_ptr<TBasicTask> TDayTask::Clone() const {
    return std::make_unique<TDayTask>(startTime_, startDate_);
}

// --- weekly ---

TWeekTask::TWeekTask(TDateTime startTime, const std::set<int>& dayOfWeek)
    : startTime_(TimeOfDay(startTime)), dayOfWeek_(dayOfWeek) {}

// A bad time ends the reading before the weekdays, which leaves the set empty and the rule never
// due.
TWeekTask::TWeekTask(const QStringList& values) {
    try {
        startTime_ = TimeValue(values);
        SetValue(values, QStringLiteral("DayOfWeek"), dayOfWeek_);
    } catch (const BadValue&) {
    }
}

bool TWeekTask::IsDue(TDateTime lastTick, TDateTime now) const {
    // Without weekdays no day can match, so the walk over the days is spared.
    if (dayOfWeek_.empty())
        return false;
    return ScanDays(lastTick, now, startTime_,
                    [this](qint64 d) { return dayOfWeek_.count(DayOfWeek(d)) > 0; });
}

void TWeekTask::SaveTo(QStringList& list) const {
    SaveTime(list, startTime_);
    Platform::SetValue(list, QStringLiteral("DayOfWeek"), Joined(dayOfWeek_));
}

bool TWeekTask::Equals(const TBasicTask* other) const {
    const auto* o = dynamic_cast<const TWeekTask*>(other);
    return TBasicTask::Equals(other) && o && SameTime(o->startTime_, startTime_) &&
           o->dayOfWeek_ == dayOfWeek_;
}

QString TWeekTask::GetDescription() const {
    static const QString names[] = {QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"),
                                    QStringLiteral("水"), QStringLiteral("木"), QStringLiteral("金"),
                                    QStringLiteral("土")};
    QStringList days;
    // Numbers outside 1..7 can come from the file; they show as ? instead of indexing past the
    // names. Monday and Wednesday at 9:00 read 月,水曜日 9時0分.
    for (int d : dayOfWeek_)
        days << (d >= 1 && d <= 7 ? names[d - 1] : QStringLiteral("?"));
    return days.join(QLatin1Char(',')) + QStringLiteral("曜日 ") + HourMinute(startTime_);
}

std::unique_ptr<TBasicTask> TWeekTask::Clone() const {
    return std::make_unique<TWeekTask>(startTime_, dayOfWeek_);
}

// --- monthly ---

TMonthTask::TMonthTask(TDateTime startTime, const std::set<int>& month, int day)
    : startTime_(TimeOfDay(startTime)), month_(month), day_(day) {}

TMonthTask::TMonthTask(const QStringList& values) {
    try {
        startTime_ = TimeValue(values);
        bool ok = false;
        // Read without IntValue on purpose of the flow: a missing or unreadable day becomes 1 and
        // the months are still read, where a throw would skip them.
        const int day = Platform::Value(values, QStringLiteral("Day")).toInt(&ok);
        day_ = ok ? day : 1;
        SetValue(values, QStringLiteral("Month"), month_);
    } catch (const BadValue&) {
    }
}

bool TMonthTask::IsDue(TDateTime lastTick, TDateTime now) const {
    if (month_.empty())
        return false;
    return ScanDays(lastTick, now, startTime_, [this](qint64 d) {
        const QDate date = DecodeDate(d);
        // The month's end is worked out for each day's own month: 28 or 29 in February, 30 in
        // April. A plain 31 matches nothing in April, so that month is passed over.
        const int target = day_ == LastDay ? date.daysInMonth() : day_;
        return target == date.day() && month_.count(date.month()) > 0;
    });
}

void TMonthTask::SaveTo(QStringList& list) const {
    SaveTime(list, startTime_);
    // The month's end is written as its marker number, which the reading constructor takes back
    // unchanged.
    Platform::SetValue(list, QStringLiteral("Day"), QString::number(day_));
    Platform::SetValue(list, QStringLiteral("Month"), Joined(month_));
}

// A day of 31 and the month's end are different rules, even though they coincide in some months.
bool TMonthTask::Equals(const TBasicTask* other) const {
    const auto* o = dynamic_cast<const TMonthTask*>(other);
    return TBasicTask::Equals(other) && o && SameTime(o->startTime_, startTime_) && o->day_ == day_ &&
           o->month_ == month_;
}

QString TMonthTask::GetDescription() const {
    return Joined(month_) + QStringLiteral("月 ") +
           (day_ == LastDay ? QStringLiteral("月末 ") : QStringLiteral("%1日 ").arg(day_)) +
           HourMinute(startTime_);
}

// The month's end marker is copied as it is, so the copy keeps following each month's length.
std::unique_ptr<TBasicTask> TMonthTask::Clone() const {
    return std::make_unique<TMonthTask>(startTime_, month_, day_);
}
