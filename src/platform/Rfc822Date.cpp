/*
 * Turns the text of a Date header into a local date-time, and formats the local zone for writing
 * one. The parser first cuts the text into tokens without copying, then moves one index over them:
 * day name, date in one of three orders, time, zone. Small readers each judge a single token and
 * leave their outputs alone when they refuse it, so the parser can try one after another. The text
 * is accepted only when every token has been used and the values form a real date and time.
 */
#include "Rfc822Date.h"

#include <QTimeZone>
#include <array>

namespace Platform {

namespace {

constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char*, 7> kDays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<const char*, 7> kDayNames = {"monday", "tuesday",  "wednesday", "thursday",
                                                  "friday", "saturday", "sunday"};
constexpr std::array<const char*, 12> kMonthNames = {"january",   "february", "march",    "april",
                                                     "may",       "june",     "july",     "august",
                                                     "september", "october",  "november", "december"};

// A token of the date text; views into the caller's string, so reading allocates nothing per token.
using Token = QStringView;

// Tests the ASCII range itself because QChar::isDigit also accepts digits of other scripts, which
// ToInt would turn into wrong numbers.
bool IsAsciiDigits(Token t) {
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The token must already be known to hold ASCII digits only. Overflow is not checked: callers pass
// at most four digits.
int ToInt(Token t) {
    int v = 0;
    for (QChar c : t)
        v = v * 10 + (c.unicode() - u'0');
    return v;
}

bool IsAsciiAlpha(Token t) {
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        // Setting bit 0x20 folds capitals onto small letters ('A' 0x41 becomes 0x61). Neighbours
        // stay outside the range: '@' becomes 0x60 and '[' becomes 0x7B.
        const char16_t u = c.unicode() | 0x20;
        if (u < u'a' || u > u'z')
            return false;
    }
    return true;
}

bool EqualsLatin(Token t, const char* s) {
    return t.compare(QLatin1StringView(s), Qt::CaseInsensitive) == 0;
}

// Gives 1 to 12, or 0 for no month, so callers can use the result as a condition. An empty token
// gives 0 as well.
int MonthOf(Token t) {
    // A trailing dot ("Jan.") is common enough; dropped in a loop, as a token of dots can be long.
    while (t.endsWith(u'.'))
        t.chop(1);
    for (int i = 0; i < 12; ++i)
        if (EqualsLatin(t, kMonths[i]) || EqualsLatin(t, kMonthNames[i]))
            return i + 1;
    if (EqualsLatin(t, "sept"))
        return 9;
    return 0;
}

bool IsDayName(Token t) {
    if (t.endsWith(u'.'))
        t.chop(1);
    for (int i = 0; i < 7; ++i)
        if (EqualsLatin(t, kDays[i]) || EqualsLatin(t, kDayNames[i]))
            return true;
    return false;
}

// "H:MM" or "H:MM:SS", each part one or two digits; seconds may carry a fraction, which is dropped.
bool ReadTime(Token t, int* h, int* m, int* s) {
    // Parts left out stay 0, so "9:05" reads as 9, 5, 0. Only the digit count is limited here:
    // "99:99" passes and is turned down by the range check in TryParseRfc822Date.
    int parts[3] = {0, 0, 0};
    int n = 0;
    qsizetype i = 0;
    while (i < t.size() && n < 3) {
        qsizetype j = i;
        while (j < t.size() && t[j].isDigit() && t[j].unicode() < 128)
            ++j;
        if (j == i || j - i > 2)
            return false;
        parts[n++] = ToInt(t.mid(i, j - i));
        i = j;
        if (i < t.size()) {
            if (t[i] == u':' && n < 3) {
                ++i;
                continue;
            }
            // A fraction is allowed only after the third part: "9:05:30.25" jumps to the end of
            // the token, while "9:05.5" is refused.
            if (t[i] == u'.' && n == 3 && IsAsciiDigits(t.mid(i + 1)))
                i = t.size();
            else
                return false;
        }
    }
    if (n < 2 || i != t.size())
        return false;
    *h = parts[0];
    *m = parts[1];
    *s = parts[2];
    return true;
}

// Offset from UTC in minutes of a zone token; false when the token is no zone.
bool ReadZone(Token t, int* minutes) {
    if (t.isEmpty())
        return false;
    if (t[0] == u'+' || t[0] == u'-') {
        Token digits = t.mid(1);
        int hh = 0, mm = 0;
        if (digits.size() == 5 && digits[2] == u':' && IsAsciiDigits(digits.left(2)) &&
            IsAsciiDigits(digits.mid(3))) {
            hh = ToInt(digits.left(2));
            mm = ToInt(digits.mid(3));
        } else if (IsAsciiDigits(digits) && (digits.size() == 4 || digits.size() == 3)) {
            // The last two digits are the minutes, so three digits work too: "+930" gives 9 and
            // 30, that is 570 minutes, and "-0530" gives -330.
            hh = ToInt(digits.chopped(2));
            mm = ToInt(digits.right(2));
        } else if (IsAsciiDigits(digits) && digits.size() <= 2) {
            hh = ToInt(digits);
        } else {
            return false;
        }
        if (hh > 23 || mm > 59)
            return false;
        *minutes = (t[0] == u'-' ? -1 : 1) * (hh * 60 + mm);
        return true;
    }
    // Only pure letters can be a zone name. Without this test the fallback below would accept any
    // leftover token as UTC.
    if (!IsAsciiAlpha(t))
        return false;
    static const struct {
        const char* name;
        int minutes;
    } kZones[] = {{"ut", 0},        {"utc", 0},       {"gmt", 0},       {"z", 0},         {"est", -5 * 60},
                  {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60}, {"mst", -7 * 60}, {"mdt", -6 * 60},
                  {"pst", -8 * 60}, {"pdt", -7 * 60}, {"jst", 9 * 60}};
    for (const auto& z : kZones) {
        if (EqualsLatin(t, z.name)) {
            *minutes = z.minutes;
            return true;
        }
    }
    // Other names are unknown zones, which count as UTC.
    *minutes = 0;
    return true;
}

// The number of digits decides, not the value: "49" is 2049, "50" is 1950, and "110" is 2010, a
// year counted from 1900. Four digits are taken literally, so "0099" is the year 99.
int FullYear(Token t) {
    const int y = ToInt(t);
    if (t.size() <= 2)
        return y < 50 ? 2000 + y : 1900 + y;
    if (t.size() == 3)
        return 1900 + y;
    return y;
}

constexpr int kMaxTokens = 16;

} // namespace

bool TryParseRfc822Date(const QString& text, TDateTime* out) {
    // Split into tokens at blanks and commas, dropping comments; a date of more tokens than any dialect
    // uses is not a date.
    Token tokens[kMaxTokens];
    int count = 0;
    const QStringView s(text);
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        // Everything up to the space counts as blank, so tabs and the line breaks of a folded
        // header separate tokens too.
        if (c.unicode() <= 32 || c == u',') {
            ++i;
            continue;
        }
        if (c == u'(') {
            // Comments may nest, so the depth is counted and only the bracket that brings it back
            // to 0 ends the comment. An unclosed comment swallows the rest of the text.
            int depth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == u'(')
                    ++depth;
                else if (s[i] == u')' && --depth == 0) {
                    ++i;
                    break;
                }
            }
            continue;
        }
        qsizetype j = i;
        while (j < s.size() && s[j].unicode() > 32 && s[j] != u',' && s[j] != u'(')
            ++j;
        // Checked before the store, which keeps the fixed array from being overrun.
        if (count == kMaxTokens)
            return false;
        tokens[count++] = s.mid(i, j - i);
        i = j;
    }

    int t = 0;
    // The day name is skipped without being compared with the date, so a wrong weekday does not
    // reject the text.
    if (t < count && IsDayName(tokens[t]))
        ++t;

    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, zone = 0;
    bool haveZone = false, haveTime = false;
    Token yearToken;

    // "15-Jan-2010" in one token.
    if (t < count && tokens[t].count(u'-') == 2) {
        const Token whole = tokens[t];
        // For "15-Jan-2010" the hyphens are at 2 and 6, which gives "15", "Jan" and "2010". An
        // empty part, as in "15--2010", fails the checks below.
        const qsizetype a = whole.indexOf(u'-'), b = whole.lastIndexOf(u'-');
        const Token d = whole.left(a), mo = whole.mid(a + 1, b - a - 1), y = whole.mid(b + 1);
        if (!IsAsciiDigits(d) || d.size() > 2 || !(month = MonthOf(mo)) || !IsAsciiDigits(y) || y.size() > 4)
            return false;
        day = ToInt(d);
        yearToken = y;
        ++t;
    } else if (t + 2 < count && IsAsciiDigits(tokens[t]) && tokens[t].size() <= 2 && MonthOf(tokens[t + 1]) &&
               IsAsciiDigits(tokens[t + 2]) && tokens[t + 2].size() <= 4) {
        day = ToInt(tokens[t]);
        month = MonthOf(tokens[t + 1]);
        yearToken = tokens[t + 2];
        t += 3;
    } else if (t + 1 < count && MonthOf(tokens[t]) && IsAsciiDigits(tokens[t + 1]) &&
               tokens[t + 1].size() <= 2) {
        // asctime order: month, day, then time, zone and year in either order.
        month = MonthOf(tokens[t]);
        day = ToInt(tokens[t + 1]);
        t += 2;
        for (int k = 0; k < 3 && t < count; ++k) {
            // The three tests cannot claim the same token: a time needs a colon after its first
            // digits, a year is four bare digits, and a zone starts with a sign or is all letters.
            // Each kind is taken once, so "10:20:30 +0900 2010" and "2010 10:20:30" both work.
            if (!haveTime && ReadTime(tokens[t], &hour, &minute, &second)) {
                haveTime = true;
            } else if (yearToken.isEmpty() && IsAsciiDigits(tokens[t]) && tokens[t].size() == 4) {
                yearToken = tokens[t];
            } else if (!haveZone && ReadZone(tokens[t], &zone)) {
                haveZone = true;
            } else {
                // The token stays unread; unless the steps after the date can use it, the final
                // count check rejects the text.
                break;
            }
            ++t;
        }
        if (yearToken.isEmpty())
            return false;
    } else {
        return false;
    }
    year = FullYear(yearToken);

    // Both time and zone are optional here: without a time the date means midnight, without a zone
    // it means UTC. Nothing is read twice when the asctime branch has already found them.
    if (!haveTime && t < count && ReadTime(tokens[t], &hour, &minute, &second)) {
        haveTime = true;
        ++t;
    }
    if (!haveZone && t < count && ReadZone(tokens[t], &zone)) {
        haveZone = true;
        ++t;
    }
    // A second zone token ("+0900 JST" without parentheses) adds nothing; anything else is not a date.
    int ignored = 0;
    if (t < count && haveZone && IsAsciiAlpha(tokens[t]) && ReadZone(tokens[t], &ignored))
        ++t;
    if (t != count)
        return false;

    if (second == 60)
        second = 59; // a leap second
    // The readers limit digits, not values, so "24:00" or 30 February gets this far and is refused
    // here, before *out is written.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    const QDateTime utc(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
    // Local time is UTC plus the offset, so the offset is subtracted: 09:00 with "+0900" is 540
    // minutes, or 32400 seconds, less, which is 00:00 UTC.
    const TDateTime local = TDateTime::FromUnixTime(utc.toSecsSinceEpoch() - qint64(zone) * 60);
    *out = local;
    return true;
}

int LocalUtcOffsetMinutes(TDateTime local) {
    // Qt gives the offset in seconds; the division drops any part below a whole minute.
    return local.ToQDateTime().offsetFromUtc() / 60;
}

QString FormatUtcOffset(int minutes) {
    // The sign is split off first so that it survives an hour part of 0: -30 becomes "-0030", and
    // -330 becomes "-0530".
    const QChar sign = minutes < 0 ? u'-' : u'+';
    const int m = minutes < 0 ? -minutes : minutes;
    return QStringLiteral("%1%2%3").arg(sign).arg(m / 60, 2, 10, QChar(u'0')).arg(m % 60, 2, 10, QChar(u'0'));
}

QString LocalZoneAbbreviation(TDateTime local) {
    return local.ToQDateTime().timeZoneAbbreviation();
}

} // namespace Platform
