/*
 * Reads mail address text into name and address pairs, writes such pairs back as text, and checks
 * a single address for use in a mail envelope. SetEMailAddresses cuts a list into pieces and
 * builds one item from each, while SetText divides a single mailbox into name_ and address_. Text
 * and EMailAddresses go the other way and quote names where needed. Parsing is lenient and reports
 * no errors. EnvelopeAddress is separate and strict: it uses no item and answers with an empty
 * string for what it refuses.
 */
#include "EMailAddress.h"

#include <QUrl>

namespace {

// Covers space and all control characters, so line breaks and tabs from a folded header go too.
// The ideographic space U+3000 does not count.
inline bool IsWhite(QChar c) {
    return c.unicode() <= 32;
}

QString Trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsWhite(s[b]))
        ++b;
    while (e > b && IsWhite(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// Removes surrounding double quotes and undoes backslash escapes inside them.
QString Unquote(const QString& s) {
    if (s.size() < 2 || s.front() != u'"' || s.back() != u'"')
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 1; i + 1 < s.size(); ++i) {
        // The bound keeps the closing quote out of reach: a backslash right before it has nothing
        // to escape and stays as text.
        if (s[i] == u'\\' && i + 2 < s.size())
            ++i;
        out += s[i];
    }
    return out;
}

// The text of a parenthesised comment starting at `open`; `end` receives the index after it.
QString ReadComment(QStringView s, qsizetype open, qsizetype* end) {
    QString out;
    int depth = 0;
    qsizetype i = open;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        // An escaped parenthesis is plain text and must not change the depth.
        if (c == u'\\' && i + 1 < s.size()) {
            out += s[++i];
            continue;
        }
        // The outermost pair is dropped and inner pairs are kept: "(a (b) c)" gives "a (b) c".
        // Without a closing parenthesis the comment runs to the end of the text.
        if (c == u'(') {
            if (depth++ > 0)
                out += c;
        } else if (c == u')') {
            if (--depth == 0) {
                ++i;
                break;
            }
            out += c;
        } else {
            out += c;
        }
    }
    *end = i;
    return out;
}

// True for control characters and for those with a meaning in address syntax, so "J. Smith" is
// quoted because of its dot. Spaces and Japanese text need no quotes.
bool NeedsQuoting(const QString& name) {
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 127)
            return true;
        switch (u) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case ':':
        case ';':
        case '@':
        case '\\':
        case ',':
        case '.':
        case '"':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

QString TIdEMailAddressItem::User() const {
    // The last "@" divides the address, because a quoted local part may hold one itself. Without
    // any "@" the whole text is the user and Domain is empty.
    const qsizetype at = address_.lastIndexOf(u'@');
    return at < 0 ? address_ : address_.left(at);
}

QString TIdEMailAddressItem::Domain() const {
    const qsizetype at = address_.lastIndexOf(u'@');
    return at < 0 ? QString() : address_.mid(at + 1);
}

QString TIdEMailAddressItem::Text() const {
    if (name_.isEmpty() || name_.compare(address_, Qt::CaseInsensitive) == 0)
        return address_;
    QString name = name_;
    if (NeedsQuoting(name)) {
        // Backslashes go first; the other order would double the ones just added before quotes.
        // The name a"b becomes "a\"b".
        name.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        name = u'"' + name + u'"';
    }
    return name + QStringLiteral(" <") + address_ + u'>';
}

void TIdEMailAddressItem::SetText(const QString& text) {
    name_.clear();
    address_.clear();
    const QStringView s(text);
    // One pass: split the mailbox into the phrase before "<", the angle address and comments.
    QString phrase, angle, bare, comment;
    bool inAngle = false, sawAngle = false;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        // A quoted run is copied with its quotes and escapes, so "<" or "(" inside it has no
        // effect here and Unquote can undo it later. An unclosed quote takes the rest of the text.
        if (c == u'"' && !inAngle) {
            const qsizetype start = i++;
            while (i < s.size() && s[i] != u'"') {
                if (s[i] == u'\\' && i + 1 < s.size())
                    ++i;
                ++i;
            }
            if (i < s.size())
                ++i;
            (sawAngle ? bare : phrase) += s.mid(start, i - start);
            continue;
        }
        if (c == u'(' && !inAngle) {
            qsizetype end = i;
            const QString inner = ReadComment(s, i, &end);
            // The first comment with any text wins; later ones are skipped.
            if (comment.isEmpty())
                comment = Trimmed(inner);
            i = end;
            continue;
        }
        if (c == u'<' && !inAngle && !sawAngle) {
            inAngle = sawAngle = true;
            ++i;
            continue;
        }
        if (c == u'>' && inAngle) {
            inAngle = false;
            ++i;
            continue;
        }
        if (inAngle)
            angle += c;
        else if (!sawAngle)
            phrase += c;
        ++i;
    }
    if (sawAngle) {
        address_ = Trimmed(angle);
        name_ = Unquote(Trimmed(phrase));
        if (name_.isEmpty())
            name_ = comment;
        return;
    }
    // No angle brackets: the word holding "@" is the address; the rest, or the comment, is the name.
    const QString rest = Trimmed(phrase);
    qsizetype atWord = -1;
    qsizetype from = 0;
    while (from < rest.size()) {
        while (from < rest.size() && IsWhite(rest[from]))
            ++from;
        qsizetype to = from;
        while (to < rest.size() && !IsWhite(rest[to]))
            ++to;
        if (to > from && rest.mid(from, to - from).contains(u'@')) {
            atWord = from;
            address_ = rest.mid(from, to - from);
            while (address_.startsWith(u'<'))
                address_.remove(0, 1);
            while (address_.endsWith(u'>'))
                address_.chop(1);
            // Words on both sides of the address form the name; the outer Trimmed removes the
            // joining space when one side is empty.
            const QString others =
                Trimmed(QStringView(rest).left(from)) + u' ' + Trimmed(QStringView(rest).mid(to));
            name_ = Unquote(Trimmed(others));
            break;
        }
        from = to;
    }
    // With no "@" all the text counts as the address, as for a local user such as "postmaster".
    if (atWord < 0)
        address_ = rest;
    if (name_.isEmpty())
        name_ = comment;
}

TIdEMailAddressItem& TIdEMailAddressList::Add() {
    items_.append(TIdEMailAddressItem());
    return items_.back();
}

QString TIdEMailAddressList::EMailAddresses() const {
    QString out;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += items_[i].Text();
    }
    return out;
}

void TIdEMailAddressList::SetEMailAddresses(const QString& text) {
    items_.clear();
    const QStringView s(text);
    qsizetype start = 0;
    bool inQuote = false, inAngle = false, sawAngleOrAt = false;
    int commentDepth = 0;
    auto flush = [&](qsizetype end) {
        const QString part = Trimmed(s.mid(start, end - start));
        if (!part.isEmpty()) {
            TIdEMailAddressItem item(part);
            if (!item.Address().isEmpty() || !item.Name().isEmpty())
                items_.append(item);
        }
        start = end + 1;
        sawAngleOrAt = false;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (inQuote) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inQuote = false;
            continue;
        }
        if (commentDepth > 0) {
            if (c == u'\\')
                ++i;
            else if (c == u'(')
                ++commentDepth;
            else if (c == u')')
                --commentDepth;
            continue;
        }
        if (c == u'"') {
            inQuote = true;
        } else if (c == u'(') {
            commentDepth = 1;
        } else if (c == u'<') {
            inAngle = sawAngleOrAt = true;
        } else if (c == u'>') {
            inAngle = false;
        } else if (c == u'@') {
            sawAngleOrAt = true;
        } else if (!inAngle && (c == u',' || c == u';')) {
            flush(i);
        } else if (!inAngle && c == u':' && !sawAngleOrAt) {
            start = i + 1; // a group name: keep only its members
        }
    }
    // The last piece has no separator after it.
    flush(s.size());
}

namespace {

bool IsAtomChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    return u < 0x80 && QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

// Dots are taken anywhere in an unquoted local part: mobile carriers in Japan gave out addresses
// such as "taro..x.@example.ne.jp", and their servers take them.
bool IsLocalPart(QStringView local) {
    if (local.isEmpty() || local.size() > 64)
        return false;
    if (local.size() >= 2 && local.front() == u'"' && local.back() == u'"') {
        for (qsizetype i = 1; i + 1 < local.size(); ++i) {
            // Inside quotes a bare quote or a backslash with nothing left to escape is refused,
            // and so is anything outside printable ASCII.
            QChar c = local[i];
            if (c == u'\\' && i + 2 < local.size())
                c = local[++i];
            else if (c == u'"' || c == u'\\')
                return false;
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                return false;
        }
        return true;
    }
    for (QChar c : local)
        if (c != u'.' && !IsAtomChar(c))
            return false;
    return true;
}

bool IsHostName(QStringView domain) {
    if (domain.isEmpty() || domain.size() > 253)
        return false;
    // Splitting keeps empty labels, so "a..jp" and a trailing dot are refused.
    for (QStringView label : domain.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        // The ASCII test is needed because isLetterOrNumber also accepts letters of other scripts.
        for (QChar c : label)
            if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == u'-'))
                return false;
    }
    return true;
}

} // namespace

QString EnvelopeAddress(const QString& text) {
    const QString address = text.trimmed();
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0 || address.size() > 254)
        return {};
    const QStringView local = QStringView(address).left(at);
    const QString domain = address.mid(at + 1);
    if (!IsLocalPart(local))
        return {};
    if (domain.startsWith(u'[')) {
        // An address literal: the host's address in brackets.
        if (domain.size() < 3 || !domain.endsWith(u']'))
            return {};
        for (QChar c : QStringView(domain).sliced(1, domain.size() - 2))
            if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == u'.' || c == u':'))
                return {};
        return address;
    }
    bool ascii = true;
    for (QChar c : domain)
        ascii = ascii && c.unicode() < 0x80;
    // Only a domain with other than ASCII characters is converted to its ACE form. A failed
    // conversion gives an empty host, which IsHostName then refuses.
    const QString host = ascii ? domain : QString::fromLatin1(QUrl::toAce(domain));
    if (!IsHostName(host))
        return {};
    return local.toString() + u'@' + host;
}
