#pragma once
// Which mails a run loads: a date window (one of seven kinds, used when IsCheckDate is set) and the
// header filter rules.
#include "DateTime.h"
#include "TFilterRuleItem.h"

#include <QString>

#include <boost/operators.hpp>

#include <functional>
#include <optional>
#include <vector>

class TMemIniFile;

class TLoadMailCondition : boost::equality_comparable<TLoadMailCondition> {
public:
    enum LOAD_DATE_TYPE {
        ldtToday = 0,
        ldtRecent = 1,
        ldtRange = 2,
        ldtOneDay = 3,
        ldtSince = 4,
        ldtUntil = 5,
        ldtContinue = 6,
    };
    enum LOAD_DATE_VALUE_TYPE { ldvNone = -1, ldvDays = 0, ldvHours = 1, ldvMinutes = 2 };

    // "Today" and "now" of every window; replaceable so that runs (and tests) can fix the moment.
    using TClock = std::function<TDateTime()>;
    // Installs a clock (an empty one puts the system clock back) and answers the previous one.
    static TClock SetClock(TClock clock);
    static TDateTime Now();

    // 9999-12-31 23:59:59.999, the open upper end.
    static TDateTime MaxDate();

    // Kind 0 (today).
    explicit TLoadMailCondition(const std::vector<TFilterRuleItem>& filterRules = {});
    // Kind 1 (recent): value days, hours or minutes back; the unit is stored unchecked.
    TLoadMailCondition(int value, int valueType, const std::vector<TFilterRuleItem>& filterRules);
    // Kind 2 (range): the earlier date becomes the from-date.
    TLoadMailCondition(TDateTime date1, TDateTime date2, const std::vector<TFilterRuleItem>& filterRules);
    // Kinds 3 to 6 with one stored date; any other kind raises EArgumentException.
    TLoadMailCondition(TDateTime date, int loadDateType, const std::vector<TFilterRuleItem>& filterRules);

    // The window's bounds at this moment. Kind 1 with a unit outside 0..2 raises Exception.
    TDateTime GetFromDate() const;
    TDateTime GetToDate() const;
    // Whether the mail date lies inside the window (compared to the millisecond). Does not look at
    // IsCheckDate.
    bool IsMatch(TDateTime mailDate) const;

    static int CheckValueType(int valueType);

    bool operator==(const TLoadMailCondition& other) const;

    void SetFromDate(TDateTime date) { LoadDateFrom = date; }
    std::vector<TFilterRuleItem> GetFilterRules() const { return FFilterRules; }
    void SetFilterRules(const std::vector<TFilterRuleItem>& rules) { FFilterRules = rules; }

    // Every key, whatever the kind, then the filter rules.
    void Write(TMemIniFile& ini, const QString& section) const;
    // Reads the keys the stored kind uses. A date that is present but cannot be read raises
    // EConvertError when the date check is on, rather than silently standing for today. A given
    // checkDateOverride is the date check instead of IsCheckDate (a project's LoadDate overrules it).
    static TLoadMailCondition Read(const TMemIniFile& ini, const QString& section,
                                   std::optional<bool> checkDateOverride = std::nullopt);

    bool IsCheckDate = false;
    int LoadDateType = ldtToday;
    TDateTime LoadDateFrom;
    TDateTime LoadDateTo;
    int LoadDateValueType = ldvNone;
    int LoadDateValue = 0;

private:
    std::vector<TFilterRuleItem> FFilterRules;
};
