/*
 * Turns a stored kind of date condition into a window with two bounds, tests mail dates against it
 * and keeps it in an ini section. The bounds are not stored but worked out on each call from the
 * kind, the date fields and the current moment. That moment comes from one replaceable clock
 * shared by all conditions, so a fixed clock holds every window still. Read goes through the
 * constructor that fits the stored kind, so its checks and date ordering apply to file contents as
 * well.
 */
#include "TLoadMailCondition.h"

#include "Exceptions.h"
#include "IniFile.h"

#include <cmath>

namespace {

// A local static is built on first use, so the clock can be asked for even while other globals are
// being initialized.
TLoadMailCondition::TClock& ClockSlot() {
    static TLoadMailCondition::TClock clock;
    return clock;
}

// The platform compares date-times to the millisecond.
qint64 Millis(TDateTime d) {
    // A date-time counts days, so 0.5 becomes 43200000. Rounding keeps tiny floating-point
    // differences from making equal moments unequal.
    return std::llround(d.Value() * 86400000.0);
}

TDateTime StartOfDay(TDateTime d) {
    return d.DatePart();
}
TDateTime EndOfDay(TDateTime d) {
    return TDateTime(d.DatePart() + TDateTime::EncodeTime(23, 59, 59, 999));
}

const QString kIsCheckDate = QStringLiteral("IsCheckDate");
const QString kLoadDateType = QStringLiteral("LoadDateType");
const QString kLoadDateValue = QStringLiteral("LoadDateValue");
const QString kLoadDateValueType = QStringLiteral("LoadDateValueType");
const QString kLoadDateFrom = QStringLiteral("LoadDateFrom");
// Write and Read share this spelling; with another one, the end date in existing project files
// would be missed and read as today.
const QString kLoadDateTo = QStringLiteral("FLoadDateTo");

TDateTime ReadDate(const TMemIniFile& ini, const QString& section, const QString& key, TDateTime def,
                   bool strict) {
    const QString text = ini.ReadString(section, key);
    // A missing date takes the default even when strict; only text that is present but unreadable
    // raises.
    if (text.isEmpty())
        return def;
    TDateTime value;
    if (TryStrToDateTime(text, &value))
        return value;
    if (strict)
        throw EConvertError(QStringLiteral("読み込み条件の日付「%1」(%2) を読み取れません。").arg(text, key));
    return def;
}

} // namespace

TLoadMailCondition::TClock TLoadMailCondition::SetClock(TClock clock) {
    // The old clock is moved out before the slot is overwritten, so a caller can hand it back
    // later to restore it.
    TClock previous = std::move(ClockSlot());
    ClockSlot() = std::move(clock);
    return previous;
}

TDateTime TLoadMailCondition::Now() {
    return ClockSlot() ? ClockSlot()() : TDateTime::Now();
}

TDateTime TLoadMailCondition::MaxDate() {
    static const TDateTime max(TDateTime::EncodeDate(9999, 12, 31) + TDateTime::EncodeTime(23, 59, 59, 999));
    return max;
}

TLoadMailCondition::TLoadMailCondition(const std::vector<TFilterRuleItem>& filterRules)
    : FFilterRules(filterRules) {}

TLoadMailCondition::TLoadMailCondition(int value, int valueType,
                                       const std::vector<TFilterRuleItem>& filterRules)
    : LoadDateType(ldtRecent), LoadDateValueType(valueType), LoadDateValue(value), FFilterRules(filterRules) {
}

// Both fields repeat the same comparison so that they always take different arguments; for equal
// dates date1 is the from-date.
TLoadMailCondition::TLoadMailCondition(TDateTime date1, TDateTime date2,
                                       const std::vector<TFilterRuleItem>& filterRules)
    : LoadDateType(ldtRange), LoadDateFrom(Millis(date1) <= Millis(date2) ? date1 : date2),
      LoadDateTo(Millis(date1) <= Millis(date2) ? date2 : date1), FFilterRules(filterRules) {}

TLoadMailCondition::TLoadMailCondition(TDateTime date, int loadDateType,
                                       const std::vector<TFilterRuleItem>& filterRules)
    : LoadDateType(loadDateType), LoadDateFrom(date), FFilterRules(filterRules) {
    // Today and recent use no stored date and a range needs two, so kinds 0 to 2 are refused here
    // along with unknown ones.
    if (loadDateType < ldtOneDay || loadDateType > ldtContinue)
        throw EArgumentException(QStringLiteral("LoadDateTypeが間違いです。"));
}

TDateTime TLoadMailCondition::GetFromDate() const {
    switch (LoadDateType) {
    case ldtRecent: {
        const TDateTime now = Now();
        switch (LoadDateValueType) {
        case ldvDays:
            // Days count from midnight: at 15:00 on 10 March, a value of 1 gives 9 March 00:00,
            // while 24 hours would give 9 March 15:00.
            return TDateTime(StartOfDay(now) - LoadDateValue);
        case ldvHours:
            return TDateTime(now - LoadDateValue / 24.0);
        case ldvMinutes:
            return TDateTime(now - LoadDateValue / 1440.0);
        default:
            throw Exception(QStringLiteral("条件が「最近」のときの引数が無効です"));
        }
    }
    case ldtRange:
    case ldtSince:
    case ldtContinue:
        return LoadDateFrom;
    case ldtOneDay:
        return StartOfDay(LoadDateFrom);
    case ldtUntil:
        // Zero is the lower bound, so a negative date-time does not match.
        return TDateTime(0.0);
    // Today and any unknown kind start at midnight.
    default:
        return StartOfDay(Now());
    }
}

TDateTime TLoadMailCondition::GetToDate() const {
    switch (LoadDateType) {
    case ldtRange:
        return LoadDateTo;
    case ldtOneDay:
        return EndOfDay(LoadDateFrom);
    case ldtUntil:
        return LoadDateFrom;
    // Today, recent, since and continue have no upper limit, so a mail dated in the future still
    // matches.
    default:
        return MaxDate();
    }
}

bool TLoadMailCondition::IsMatch(TDateTime mailDate) const {
    // A recent window moves with the clock between calls, so mails tested at different moments can
    // meet different bounds.
    const qint64 from = Millis(GetFromDate());
    const qint64 to = Millis(GetToDate());
    const qint64 d = Millis(mailDate);
    // The from-date of a continued run was already covered by the last run; including it would
    // load that mail twice.
    if (LoadDateType == ldtContinue)
        return from < d && d <= to;
    return from <= d && d <= to;
}

int TLoadMailCondition::CheckValueType(int valueType) {
    return valueType >= ldvDays && valueType <= ldvMinutes ? valueType : ldvNone;
}

// Dates are equal when they agree to the millisecond, as in IsMatch.
bool TLoadMailCondition::operator==(const TLoadMailCondition& o) const {
    return IsCheckDate == o.IsCheckDate && LoadDateType == o.LoadDateType &&
           LoadDateValueType == o.LoadDateValueType && LoadDateValue == o.LoadDateValue &&
           Millis(LoadDateFrom) == Millis(o.LoadDateFrom) && Millis(LoadDateTo) == Millis(o.LoadDateTo) &&
           FFilterRules == o.FFilterRules;
}

// Fields the kind does not use are written too, but Read skips them, so they come back as
// defaults.
void TLoadMailCondition::Write(TMemIniFile& ini, const QString& section) const {
    ini.WriteInteger(section, kIsCheckDate, IsCheckDate ? 1 : 0);
    ini.WriteInteger(section, kLoadDateType, LoadDateType);
    ini.WriteInteger(section, kLoadDateValue, LoadDateValue);
    ini.WriteInteger(section, kLoadDateValueType, LoadDateValueType);
    ini.WriteString(section, kLoadDateFrom, DateTimeToStr(LoadDateFrom));
    ini.WriteString(section, kLoadDateTo, DateTimeToStr(LoadDateTo));
    SaveFilterRules(ini, section, FFilterRules);
}

TLoadMailCondition TLoadMailCondition::Read(const TMemIniFile& ini, const QString& section,
                                            std::optional<bool> checkDateOverride) {
    const int kind = ini.ReadInteger(section, kLoadDateType, 0);
    // This value also decides whether an unreadable date raises or becomes today.
    const bool checkDate = checkDateOverride.value_or(ini.ReadInteger(section, kIsCheckDate, 0) != 0);
    const TDateTime today = StartOfDay(Now());
    TLoadMailCondition result;
    switch (kind) {
    case ldtRecent: {
        const auto rules = LoadFilterRules(ini, section);
        // A missing count means 1 and a missing unit means days; a bad unit passes here and raises
        // later in GetFromDate.
        result = TLoadMailCondition(ini.ReadInteger(section, kLoadDateValue, 1),
                                    ini.ReadInteger(section, kLoadDateValueType, 0), rules);
        break;
    }
    case ldtRange: {
        const auto rules = LoadFilterRules(ini, section);
        const TDateTime to = ReadDate(ini, section, kLoadDateTo, today, checkDate);
        const TDateTime from = ReadDate(ini, section, kLoadDateFrom, today, checkDate);
        // Dates stored in reverse are put in order by the constructor.
        result = TLoadMailCondition(from, to, rules);
        break;
    }
    case ldtOneDay:
    case ldtSince:
    case ldtUntil:
    case ldtContinue: {
        const auto rules = LoadFilterRules(ini, section);
        result = TLoadMailCondition(ReadDate(ini, section, kLoadDateFrom, today, checkDate), kind, rules);
        break;
    }
    // An unknown kind becomes today, and the next Write stores it as 0.
    default:
        result = TLoadMailCondition(LoadFilterRules(ini, section));
        break;
    }
    // Set last, because each branch replaces the whole object and the constructors leave the check
    // off.
    result.IsCheckDate = checkDate;
    return result;
}
