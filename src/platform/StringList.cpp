/*
 * Turns string lists into one line of comma-separated text and back, and looks up and changes
 * "name=value" entries in such lists. CommaText quotes the items that SplitCommaText would
 * otherwise cut apart, so a change to the quoting or blank rules of one needs the same change in
 * the other. Value and SetValue both find their entry through IndexOfName, so they act on the same
 * one.
 */
#include "StringList.h"

namespace Platform {

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kDelimiter = u',';

inline bool IsBlank(QChar c) {
    // Tabs, line breaks and other control characters count as blank; wider spaces such as U+00A0
    // do not.
    return c.unicode() <= 32;
}

bool NeedsQuotes(const QString& item) {
    for (QChar c : item) {
        const char16_t u = c.unicode();
        // Blanks separate items as commas do when the text is split, so "a b" without quotes would
        // come back as two items.
        if ((u >= 1 && u <= 32) || c == kQuote || c == kDelimiter)
            return true;
    }
    return false;
}

} // namespace

QString TrimBlank(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

QString CommaText(const QStringList& items) {
    // Without quotes this list would give an empty text, the same as a list with no items.
    if (items.size() == 1 && items.front().isEmpty())
        return QStringLiteral("\"\"");
    QString result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += kDelimiter;
        const QString& item = items[i];
        if (!NeedsQuotes(item)) {
            result += item;
            continue;
        }
        result += kQuote;
        for (QChar c : item) {
            // A quote inside an item is doubled: a"b is written as "a""b".
            if (c == kQuote)
                result += kQuote;
            result += c;
        }
        result += kQuote;
    }
    return result;
}

// Both commas and blanks end an unquoted item: a b,"c,d" gives the three items a, b and c,d. Empty
// or blank text gives an empty list.
QStringList SplitCommaText(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    qsizetype p = 0;
    while (p < n && IsBlank(s[p]))
        ++p;
    while (p < n) {
        QString item;
        if (s[p] == kQuote) {
            // A quoted item runs to the first quote that is not doubled, or to the end of the text.
            ++p;
            while (p < n) {
                if (s[p] == kQuote) {
                    if (p + 1 < n && s[p + 1] == kQuote) {
                        item += kQuote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += s[p++];
            }
        } else {
            // The item is empty when a comma stands here, so "a,,b" gives three items. A quote
            // further inside is kept as a plain character.
            const qsizetype start = p;
            while (p < n && !IsBlank(s[p]) && s[p] != kDelimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items.append(item);
        while (p < n && IsBlank(s[p]))
            ++p;
        if (p < n && s[p] == kDelimiter) {
            // A comma that ends the text has an empty item after it: "a," gives "a" and "".
            if (p + 1 == n)
                items.append(QString());
            do
                ++p;
            while (p < n && IsBlank(s[p]));
        }
    }
    return items;
}

QString NameOf(const QString& entry) {
    const qsizetype eq = entry.indexOf(u'=');
    return eq < 0 ? QString() : entry.left(eq);
}

// Splits at the first equals sign, so "a=b=c" has the value "b=c".
QString ValueOf(const QString& entry) {
    const qsizetype eq = entry.indexOf(u'=');
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

// The first match wins and case is ignored; entries without an equals sign are passed over, even
// for an empty name.
int IndexOfName(const QStringList& list, const QString& name) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& entry = list[i];
        const qsizetype eq = entry.indexOf(u'=');
        if (eq >= 0 && QStringView(entry).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// A missing name and an empty value both give an empty string; IndexOfName tells them apart.
QString Value(const QStringList& list, const QString& name) {
    const int i = IndexOfName(list, name);
    return i < 0 ? QString() : ValueOf(list[i]);
}

// An empty value removes the entry. Otherwise the first match is replaced in place, taking the
// given spelling of the name: setting "host" to "b" turns "Host=a" into "host=b". Later duplicates
// stay.
void SetValue(QStringList& list, const QString& name, const QString& value) {
    const int i = IndexOfName(list, name);
    if (value.isEmpty()) {
        if (i >= 0)
            list.removeAt(i);
        return;
    }
    const QString entry = name + u'=' + value;
    if (i >= 0)
        list[i] = entry;
    else
        list.append(entry);
}

} // namespace Platform
