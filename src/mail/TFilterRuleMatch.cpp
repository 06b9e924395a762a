/*
 * Decides whether a mail passes a tree of filter rules. MatchFilterRules tries the top rules in
 * order, and IsMatch combines a rule's own test with those of its children. The own test picks
 * header or body text and hands it to MatchText, where the comparison is made. An invalid
 * expression throws out of the whole run instead of counting as no match.
 */
#include "TFilterRuleItem.h"

#include "EMailAddress.h"
#include "Exceptions.h"
#include "FilterRuleKinds.h"
#include "TMail.h"

#include <QHash>
#include <QRegularExpression>

using namespace FilterRuleKinds;

namespace {

// Compiled expressions are kept per thread: rules are tested on every mail of a run.
QRegularExpression CompiledExpression(const QString& pattern) {
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.constFind(pattern);
    if (it != cache.constEnd())
        return *it;
    QRegularExpression re(pattern);
    // Thrown before the insert, so a bad pattern is never cached and raises again on its next use.
    if (!re.isValid())
        throw ERegularExpressionError(
            QStringLiteral("正規表現「%1」が正しくありません。\r\n%2").arg(pattern, re.errorString()));
    if (cache.size() >= 256)
        cache.clear();
    cache.insert(pattern, re);
    return re;
}

} // namespace

bool TFilterRuleItem::MatchText(const QString& value, const QString& text, int findType, bool foldCase,
                                bool lineHead, bool regularExpression) {
    // An expression ignores findType, foldCase and lineHead.
    if (regularExpression) {
        // An empty match does not count: look on for one that is not empty.
        auto it = CompiledExpression(text).globalMatch(value);
        while (it.hasNext())
            if (it.next().capturedLength() > 0)
                return true;
        return false;
    }
    // One-based position of the first hit, 0 for none: "b" in "abc" gives 2. An empty text stays
    // at 0, so it fails findType 0 and passes findType 1.
    qsizetype p = 0;
    if (!text.isEmpty())
        p = (foldCase ? value.toUpper().indexOf(text.toUpper()) : value.indexOf(text)) + 1;
    if (lineHead && findType == 0)
        return p == 1;
    // Text found further in still passes; only a hit at the very start fails.
    if (lineHead && findType == 1)
        return p != 1;
    if (findType == 0)
        return p > 0;
    if (findType == 1)
        return p == 0;
    return true;
}

bool TFilterRuleItem::MatchAddress(const TMail& mail, const QString& header) const {
    const auto list = mail.GetAddressList(header);
    // One passing address is enough, so with findType 1 a single address lacking the text passes.
    // An empty list fails.
    for (const TIdEMailAddressItem& item : *list)
        if (MatchText(item.Text(), FText, FFindType, FFoldCase, FLineHead, FRegularExpression))
            return true;
    return false;
}

bool TFilterRuleItem::MatchValue(const TMail& mail, const QString& header) const {
    return MatchText(mail.GetHeaderValue(header), FText, FFindType, FFoldCase, FLineHead, FRegularExpression);
}

bool TFilterRuleItem::MatchOwnTest(const TMail& mail) const {
    // The header map's keys end in a colon, hence the one added here.
    if (FHeaderIndex == -1)
        return MatchValue(mail, FHeaderName + QLatin1Char(':'));
    if (FHeaderIndex < 0 || FHeaderIndex >= kHeaderCount)
        return false;
    for (const HeaderTest& t : kKinds[size_t(FHeaderIndex)].tests) {
        bool passed = false;
        switch (t.test) {
        case Test::None:
            return false;
        case Test::Address:
            passed = MatchAddress(mail, QString::fromLatin1(t.header));
            break;
        case Test::Value:
            passed = MatchValue(mail, QString::fromLatin1(t.header));
            break;
        case Test::Body:
            passed =
                MatchText(mail.GetBodyText(), FText, FFindType, FFoldCase, FLineHead, FRegularExpression);
            break;
        }
        if (passed)
            return true;
    }
    return false;
}

// Children are alternatives that narrow their parent: A with children B and C means A and (B or
// C).
bool TFilterRuleItem::IsMatch(const TMail& mail) const {
    if (!MatchOwnTest(mail))
        return false;
    if (FItems.empty())
        return true;
    for (const TFilterRuleItem& child : FItems)
        if (child.IsMatch(mail))
            return true;
    return false;
}

bool MatchFilterRules(const std::vector<TFilterRuleItem>& rules, const TMail& mail) {
    // No rules at all let every mail through.
    if (rules.empty())
        return true;
    for (const TFilterRuleItem& rule : rules)
        if (rule.IsMatch(mail))
            return true;
    return false;
}
