#include "MailUtils.h"

#include "Base64.h"
#include "DateUtility.h"
#include "EMailAddress.h"
#include "Exceptions.h"
#include "Rfc822Date.h"
#include "StringList.h"
#include "UtilityCommon.h"

#include <QRegularExpression>
#include <QSet>

#include <array>

namespace {

// Characters of an address's local part, and of its domain after the first one.
constexpr std::array<bool, 128> MakeClass(const char* chars) {
    std::array<bool, 128> t{};
    for (const char* p = chars; *p; ++p)
        t[static_cast<unsigned char>(*p)] = true;
    return t;
}
constexpr auto kLocal =
    MakeClass("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_!#$%&*+-/=?^{|}~.");
constexpr auto kDomain = MakeClass("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.-");
constexpr auto kDomainFirst = MakeClass("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

inline bool In(const std::array<bool, 128>& set, QChar c) {
    return c.unicode() < 128 && set[c.unicode()];
}

// The leftmost match of the address pattern
//   ([local]+|"[local]+")@[0-9A-Za-z][0-9A-Za-z_.-]*
// found in one linear pass (a regular expression can take quadratic time on long runs of local-part
// characters). Answers the start and length, or -1.
qsizetype FindAddress(QStringView s, qsizetype* length) {
    const qsizetype n = s.size();
    qsizetype runStart = 0; // start of the current run of local-part characters
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c != u'@') {
            if (!In(kLocal, c))
                runStart = i + 1;
            continue;
        }
        if (i + 1 >= n || !In(kDomainFirst, s[i + 1])) {
            runStart = i + 1;
            continue;
        }
        qsizetype start = -1;
        if (runStart < i) {
            start = runStart; // bare local part
        } else if (i >= 3 && s[i - 1] == u'"') {
            qsizetype q = i - 2;
            while (q >= 0 && In(kLocal, s[q]))
                --q;
            if (q >= 0 && q < i - 2 && s[q] == u'"')
                start = q; // quoted local part
        }
        if (start < 0) {
            runStart = i + 1;
            continue;
        }
        qsizetype end = i + 2;
        while (end < n && In(kDomain, s[end]))
            ++end;
        *length = end - start;
        return start;
    }
    return -1;
}

// Takes the next blank-separated word off the front of `rest`.
QString NextWord(QString& rest) {
    rest = Platform::TrimBlank(rest);
    qsizetype sp = rest.indexOf(u' ');
    if (sp < 0)
        sp = rest.size();
    const QString word = rest.left(sp);
    rest = rest.mid(sp);
    return word;
}

constexpr const char* kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The first occurrence of each month name replaced by its number, in month order.
QString ReplaceMonths(QString s) {
    for (int m = 0; m < 12; ++m) {
        const qsizetype p = s.indexOf(QLatin1StringView(kMonthNames[m]), 0, Qt::CaseInsensitive);
        if (p >= 0)
            s.replace(p, 3, QString::number(m + 1));
    }
    return s;
}

bool IsMonthName(const QString& word) {
    for (const char* m : kMonthNames)
        if (word == QLatin1StringView(m))
            return true;
    return false;
}

// The address search of a text without addresses in angle brackets: the leftmost match.
QString FirstAddress(QStringView s) {
    qsizetype length = 0;
    const qsizetype start = FindAddress(s, &length);
    return start < 0 ? QString() : s.mid(start, length).toString();
}

// A name in double quotes loses them, and its escaped quotes and backslashes are read as such.
QString Unquote(const QString& name) {
    if (name.size() < 2 || !name.startsWith(u'"') || !name.endsWith(u'"'))
        return name;
    QString out;
    out.reserve(name.size() - 2);
    const qsizetype end = name.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        if (name[i] == u'\\' && i + 1 < end && (name[i + 1] == u'"' || name[i + 1] == u'\\'))
            ++i;
        out += name[i];
    }
    return out;
}

// A name written after the address in parentheses, "addr (Name)".
QString CommentName(QStringView after) {
    const QString text = Platform::TrimBlank(after);
    if (text.size() >= 2 && text.startsWith(u'(') && text.endsWith(u')'))
        return text.mid(1, text.size() - 2);
    return QString();
}

// The name of the first address of a text without addresses in angle brackets: the text before it
// (without the character right before it), else a comment after it.
QString FirstAddressName(QStringView s) {
    const QString address = FirstAddress(s);
    if (address.isEmpty())
        return QString();
    const qsizetype p = s.indexOf(address);
    QString before = Platform::TrimBlank(s.left(std::max<qsizetype>(p - 1, 0)));
    if (!before.isEmpty()) {
        if (before.endsWith(u'<'))
            before.chop(1);
        before = Unquote(Platform::TrimBlank(before));
        if (!before.isEmpty())
            return before;
    }
    return CommentName(s.mid(p + address.size()));
}

// Every address of a text without addresses in angle brackets, added once.
void AllAddresses(QStringView rest, QSet<QString>& seen, QStringList& list) {
    while (true) {
        qsizetype length = 0;
        const qsizetype start = FindAddress(rest, &length);
        if (start < 0)
            return;
        const QStringView address = rest.mid(start, length);
        const QString folded = address.toString().toCaseFolded();
        if (!seen.contains(folded)) {
            seen.insert(folded);
            list.append(address.toString());
        }
        // Go on after the first occurrence of the address, which may stand before the match.
        rest = rest.mid(rest.indexOf(address) + length);
    }
}

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

// The index after a quoted string or a comment that starts at `i`, escapes and nested comments
// included; one left open ends at the line break.
qsizetype SkipQuotedOrComment(QStringView s, qsizetype i) {
    const bool quote = s[i] == u'"';
    int depth = 0;
    for (; i < s.size() && !IsLineBreak(s[i]); ++i) {
        const QChar c = s[i];
        if (c == u'\\') {
            if (i + 1 < s.size() && !IsLineBreak(s[i + 1]))
                ++i;
        } else if (quote) {
            if (c == u'"' && depth++ > 0)
                return i + 1;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return i;
}

// An address in angle brackets: "<", outside quoted strings and comments, up to the next ">" on its
// line, holding a text the address search finds.
struct TBracketAddress {
    qsizetype open = -1;  // the "<"
    qsizetype close = -1; // the ">"
    qsizetype start = -1;
    qsizetype length = 0;
};

// The first address in angle brackets from `from` on; open is -1 when there is none.
TBracketAddress FindBracketAddress(QStringView s, qsizetype from) {
    TBracketAddress found;
    qsizetype i = from;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'"' || c == u'(') {
            i = SkipQuotedOrComment(s, i);
            continue;
        }
        if (c != u'<') {
            ++i;
            continue;
        }
        // The bracket runs to the next ">"; another "<" before it starts the bracket again.
        qsizetype j = i + 1;
        while (j < s.size() && s[j] != u'>' && s[j] != u'<' && !IsLineBreak(s[j]))
            ++j;
        if (j >= s.size() || s[j] != u'>') {
            i = j;
            continue;
        }
        qsizetype length = 0;
        const qsizetype start = FindAddress(s.sliced(i + 1, j - i - 1), &length);
        if (start >= 0) {
            found.open = i;
            found.close = j;
            found.start = i + 1 + start;
            found.length = length;
            return found;
        }
        i = j + 1;
    }
    return found;
}

// The entries of an address list, in order: split at line breaks and at commas outside quoted
// strings, comments and angle brackets. A piece without an address joins the next one, so a name
// written with a comma ("Doe, John <j@x>") stays one entry; empty pieces are dropped.
QList<QStringView> AddressEntries(QStringView s) {
    QList<QStringView> entries;
    qsizetype begin = 0; // of the entry being gathered
    qsizetype piece = 0; // of its last piece
    const auto cut = [&](qsizetype end) {
        const QStringView text = s.sliced(piece, end - piece);
        qsizetype length = 0;
        if (FindAddress(text, &length) >= 0) {
            entries.append(s.sliced(begin, end - begin));
            begin = end + 1;
        } else if (begin == piece && Platform::TrimBlank(text).isEmpty()) {
            begin = end + 1;
        }
        piece = end + 1;
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'"' || c == u'(') {
            i = SkipQuotedOrComment(s, i);
        } else if (c == u'<') {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != u'>' && s[j] != u'<' && !IsLineBreak(s[j]))
                ++j;
            i = j < s.size() && s[j] == u'>' ? j + 1 : j;
        } else if (c == u',' || IsLineBreak(c)) {
            cut(i);
            ++i;
        } else {
            ++i;
        }
    }
    cut(s.size());
    return entries;
}

} // namespace

// A text that holds an address in angle brackets is read as an address list, whose entries give
// each its own address and name: mail that puts an address in its display name ("user@fake"
// <real@example.jp>) would otherwise give the display name as the sender. The leftmost-address search
// stays for texts without one.
QString TMailUtils::GetMailAddress(const QString& S) {
    if (FindBracketAddress(S, 0).open < 0)
        return FirstAddress(S);
    for (const QStringView entry : AddressEntries(S)) {
        const TBracketAddress bracket = FindBracketAddress(entry, 0);
        if (bracket.open >= 0)
            return entry.mid(bracket.start, bracket.length).toString();
        const QString address = FirstAddress(entry);
        if (!address.isEmpty())
            return address;
    }
    return QString();
}

void TMailUtils::GetMailAddressAll(const QString& S, QStringList& List) {
    QSet<QString> seen;
    for (const QString& item : List)
        seen.insert(item.toCaseFolded());
    if (FindBracketAddress(S, 0).open < 0) {
        AllAddresses(S, seen, List);
        return;
    }
    for (const QStringView entry : AddressEntries(S)) {
        TBracketAddress bracket = FindBracketAddress(entry, 0);
        if (bracket.open < 0) {
            AllAddresses(entry, seen, List);
            continue;
        }
        // Only what stands in angle brackets: the rest of the entry is its name.
        for (; bracket.open >= 0; bracket = FindBracketAddress(entry, bracket.close + 1)) {
            const QString address = entry.mid(bracket.start, bracket.length).toString();
            if (!seen.contains(address.toCaseFolded())) {
                seen.insert(address.toCaseFolded());
                List.append(address);
            }
        }
    }
}

QString TMailUtils::GetMailName(const QString& S) {
    if (FindBracketAddress(S, 0).open < 0)
        return FirstAddressName(S);
    for (const QStringView entry : AddressEntries(S)) {
        const TBracketAddress bracket = FindBracketAddress(entry, 0);
        if (bracket.open < 0) {
            if (!FirstAddress(entry).isEmpty())
                return FirstAddressName(entry);
            continue;
        }
        const QString name = Unquote(Platform::TrimBlank(entry.left(bracket.open)));
        return name.isEmpty() ? CommentName(entry.mid(bracket.close + 1)) : name;
    }
    return QString();
}

bool TMailUtils::IsMailAddress(const QString& S) {
    const qsizetype at = S.indexOf(u'@');
    if (at <= 0 || at == S.size() - 1)
        return false;
    const QStringView user = QStringView(S).left(at), domain = QStringView(S).mid(at + 1);
    if (Platform::TrimBlank(user).isEmpty() || Platform::TrimBlank(domain).isEmpty())
        return false;
    static constexpr auto kUser = MakeClass("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_!#$%&*+-/=?^{|}~.");
    static constexpr auto kHost = MakeClass("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_.-");
    for (QChar c : user)
        if (!In(kUser, c.toUpper()))
            return false;
    for (QChar c : domain)
        if (!In(kHost, c.toUpper()))
            return false;
    return true;
}

TDateTime TMailUtils::ConvertDateTime_RFC2822(const QString& S) {
    TDateTime parsed;
    if (Platform::TryParseRfc822Date(S, &parsed) && parsed.Value() != 0.0)
        return parsed;
    const auto notADate = [&] {
        return EConvertError(
            QStringLiteral("%1:\"%2\" は日付または時刻ではありません").arg(QStringLiteral("E0313"), S));
    };
    if (S.isEmpty())
        throw notADate();

    // Taken apart by hand: [day name,] day month year time zone, or month day year time zone.
    QString text = S;
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text = Platform::TrimBlank(QStringView(text).mid(comma + 1));
    QString rest = text;
    const QString first = NextWord(rest).toUpper();
    QString day, month, year;
    if (IsMonthName(first)) {
        month = ReplaceMonths(first);
        day = NextWord(rest);
        year = NextWord(rest);
    } else {
        day = first;
        rest = ReplaceMonths(rest);
        month = NextWord(rest);
        year = NextWord(rest);
    }
    rest = Platform::TrimBlank(rest);
    QString probe = rest;
    const QString time = NextWord(probe);

    // The zone offset in minutes, 0 when there is none or it does not read.
    int zone = 0;
    bool haveZone = false;
    qsizetype sign = rest.indexOf(u'-');
    if (sign < 0)
        sign = rest.indexOf(u'+');
    if (sign >= 0) {
        const QString digits = Platform::TrimBlank(QStringView(rest).mid(sign + 1, 4));
        bool okH = false, okM = false;
        const int hours = digits.left(std::max<qsizetype>(digits.size() - 2, 0)).toInt(&okH);
        const int minutes = digits.right(2).toInt(&okM);
        if (okH && okM && digits.size() >= 3 && hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60) {
            zone = (rest[sign] == u'-' ? -1 : 1) * (hours * 60 + minutes);
            haveZone = true;
        }
    }

    TDateTime written;
    try {
        written =
            ConvertDateTime(Platform::TrimBlank(QStringLiteral("%1/%2/%3 %4").arg(year, month, day, time)));
    } catch (const EConvertError&) {
        throw notADate();
    }
    if (!haveZone)
        return written;
    // Expressed in the machine's zone (which is +0900 in Japan).
    const int local = Platform::LocalUtcOffsetMinutes(written);
    return TDateTime(written.Value() + double(local - zone) / (24 * 60));
}

TDateTime TMailUtils::ConvertDateTime(const QString& S) {
    if (S.isEmpty())
        return TDateTime(0.0);
    return Utility::Common::TDateUtility::ConvertDateTime(S);
}

QString TMailUtils::DateToStrRFC2822(TDateTime DateTime) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime q = DateTime.ToQDateTime();
    const QDate d = q.date();
    QString text = QStringLiteral("%1, %2 %3 %4 %5")
                       .arg(QLatin1StringView(kDays[d.dayOfWeek() % 7]))
                       .arg(d.day())
                       .arg(QLatin1StringView(kMonths[d.month() - 1]))
                       .arg(q.toString(QStringLiteral("yyyy HH:mm:ss")))
                       .arg(Platform::FormatUtcOffset(Platform::LocalUtcOffsetMinutes(DateTime)));
    const QString zone = Platform::LocalZoneAbbreviation(DateTime);
    if (!zone.isEmpty())
        text += QStringLiteral(" (%1)").arg(zone);
    return text;
}

QString TMailUtils::GenerateMessageId(const QString& MailAddress, int SequenceNumber, TDateTime DateTime) {
    const TIdEMailAddressItem address(QString(), MailAddress);
    const QString stamp = DateTime.ToQDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    const QString sequence = QStringLiteral("%1").arg(quint32(SequenceNumber), 4, 16, QChar(u'0')).toUpper();
    const QString user = QString::fromLatin1(TBase64::Encode(address.User().toUtf8(), false));
    return QStringLiteral("<%1.%2.%3@%4>").arg(stamp, sequence, user, address.Domain());
}

QString TMailUtils::B64HeaderEncode(const QString& S, uint16_t CodePage) {
    using Utility::Common::TCodePage;
    using Utility::Common::TStringUtils;
    static const QRegularExpression plain(QStringLiteral("^[0-9a-zA-Z_\\-=?]*$"));
    if (S.isEmpty() || plain.match(S).hasMatch())
        return S;
    const QString charset = TCodePage::CodePageToCharset(CodePage).toUpper();
    const auto encode = [CodePage](const QString& text) {
        return TBase64::Encode(TStringUtils::UnicodeToAnsi(text, CodePage), false);
    };
    QStringList words;
    const auto close = [&](const QString& word) {
        const QString w = QStringLiteral("=?%1?B?%2?=").arg(charset, QString::fromLatin1(encode(word)));
        words.append(words.isEmpty() ? w : QStringLiteral(" ") + w);
    };
    // One character at a time (a surrogate pair is one): a word takes what still fits in one
    // 76-character Base64 line, and the character that does not fit starts the next word.
    QString word;
    for (qsizetype i = 0; i < S.size();) {
        const qsizetype n = S[i].isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate() ? 2 : 1;
        const QString c = S.mid(i, n);
        i += n;
        if (!word.isEmpty() && encode(word + c).size() > 76) {
            close(word);
            word.clear();
        }
        word += c;
    }
    close(word);
    QString out = words.join(QStringLiteral("\r\n"));
    while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\r' || out.back() == u'\n'))
        out.chop(1);
    return out;
}

QString TMailUtils::ConvertCharSet(const QString& Str, uint16_t CodePage) {
    return CodePage == 50220 ? ConvertJis(Str) : Str;
}

QString TMailUtils::ConvertJis(const QString& Str) {
    return Utility::Common::TStringUtils::MappingFixOut(Str, 50220);
}

QStringList TMailUtils::ToBodyStringArray(const QStringList& Strings) {
    QStringList out;
    out.reserve(Strings.size());
    for (const QString& line : Strings)
        out.append(Utility::Common::TStringUtils::MappingFixIn(line, 50220));
    return out;
}
