/*
 * Converts filter rules to and from one-line texts and keeps lists of them in an INI section.
 * ToText writes name=value entries and nests each child's text inside the "items" entry; FromText
 * undoes this recursively and also accepts the positional form. A rule names its header either by
 * an index into kKinds or, with index -1, by its own name. SaveFilterRules and LoadFilterRules
 * store one top-level rule per numbered key, its children travelling within its text.
 */
#include "TFilterRuleItem.h"

#include "Exceptions.h"
#include "FilterRuleKinds.h"
#include "IniFile.h"
#include "StringList.h"

#include <array>
#include <map>

namespace {

using namespace FilterRuleKinds;

// Rule texts nest by quoting; a file that nests deeper than any editor makes is not a rule.
constexpr int kMaxDepth = 64;

const QString kFilterRuleCount = QStringLiteral("FILTER_RULE_COUNT");
const QString kFilterRule = QStringLiteral("FILTER_RULE");

// StrToBool takes any non-zero number as true, so "-1" reads back as set.
QString BoolText(bool b) {
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

// Reads a boolean as the platform does: a number (0 false, any other true) or True/False.
bool StrToBool(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const double n = t.toDouble(&ok);
    if (ok)
        return n != 0;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Empty text is neither a number nor a word, so it raises too.
    throw EConvertError(QStringLiteral("'%1' は有効なブール値ではありません").arg(text));
}

int StrToIntDef(const QString& text, int def) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : def;
}

} // namespace

TFilterRuleItem::TFilterRuleItem(int headerIndex, const QString& headerName, const QString& text,
                                 int findType, bool foldCase, bool lineHead, bool regularExpression)
    : FText(text), FFindType(findType), FFoldCase(foldCase), FLineHead(lineHead),
      FRegularExpression(regularExpression) {
    // With an index other than -1 the given name is ignored; 24, for example, is refused by the
    // setter and leaves the defaults, -1 and no name.
    if (headerIndex == -1)
        SetHeaderName(headerName);
    else
        SetHeaderIndex(headerIndex);
}

// Comparing FItems comes back here for each child, so equality covers the whole tree, the order of
// children included.
bool TFilterRuleItem::operator==(const TFilterRuleItem& o) const {
    return FHeaderIndex == o.FHeaderIndex && FHeaderName == o.FHeaderName && FText == o.FText &&
           FFindType == o.FFindType && FFoldCase == o.FFoldCase && FLineHead == o.FLineHead &&
           FRegularExpression == o.FRegularExpression && FItems == o.FItems;
}

void TFilterRuleItem::SetHeaderIndex(int index) {
    if (index < -1 || index >= kHeaderCount)
        return;
    FHeaderIndex = index;
    FHeaderName.clear();
}

void TFilterRuleItem::SetHeaderName(const QString& name) {
    // "X-Test:" is stored as "X-Test"; GetHeaderLabel puts the colon back.
    FHeaderName = name.endsWith(QLatin1Char(':')) ? name.chopped(1) : name;
    FHeaderIndex = -1;
}

QString TFilterRuleItem::GetHeaderLabel() const {
    if (FHeaderIndex == -1)
        return FHeaderName.isEmpty() ? QString() : FHeaderName + QLatin1Char(':');
    // FromText stores the "hi" number without a range check, so this test keeps such an index from
    // reaching past kKinds.
    if (FHeaderIndex < 0 || FHeaderIndex >= kHeaderCount)
        return QString();
    return QString::fromLatin1(kKinds[size_t(FHeaderIndex)].label);
}

QString TFilterRuleItem::GetDisplayText() const {
    return GetHeaderLabel() + QLatin1Char(' ') + FText;
}

QString TFilterRuleItem::ToText() const {
    QStringList entries;
    auto add = [&entries](const char* name, const QString& value) {
        if (!value.isEmpty())
            entries.append(QLatin1String(name) + QLatin1Char('=') + value);
    };
    add("vr", QStringLiteral("1"));
    add("hi", QString::number(FHeaderIndex));
    add("he", FHeaderName);
    add("te", FText);
    add("ft", QString::number(FFindType));
    add("dc", BoolText(FFoldCase));
    add("lh", BoolText(FLineHead));
    add("re", BoolText(FRegularExpression));
    QStringList children;
    for (const TFilterRuleItem& child : FItems)
        children.append(child.ToText());
    // The joined children form a single value, which the outer CommaText quotes again, so their
    // commas do not split the parent's entries.
    add("items", children.isEmpty() ? QString() : Platform::CommaText(children));
    return Platform::CommaText(entries);
}

bool TFilterRuleItem::FromText(const QString& text) {
    return FromText(text, 0);
}

bool TFilterRuleItem::FromText(const QString& text, int depth) {
    // The outermost rule has depth 0, so children down to level 64 are read; one at level 65 is
    // dropped by readChild while its parent still loads.
    if (depth > kMaxDepth)
        return false;
    const QStringList list = Platform::SplitCommaText(text);
    auto readChild = [this, depth](const QString& childText) {
        TFilterRuleItem child;
        if (child.FromText(childText, depth + 1))
            FItems.push_back(std::move(child));
    };
    // The "vr" entry tells the forms apart: without a value of 1 the list is taken as positional.
    if (StrToIntDef(Platform::Value(list, QStringLiteral("vr")), 0) == 1) {
        FHeaderIndex = StrToIntDef(Platform::Value(list, QStringLiteral("hi")), -1);
        FHeaderName = Platform::Value(list, QStringLiteral("he"));
        FText = Platform::Value(list, QStringLiteral("te"));
        FFindType = StrToIntDef(Platform::Value(list, QStringLiteral("ft")), 0);
        FFoldCase = StrToBool(Platform::Value(list, QStringLiteral("dc")));
        FLineHead = StrToBool(Platform::Value(list, QStringLiteral("lh")));
        FRegularExpression = StrToBool(Platform::Value(list, QStringLiteral("re")));
        for (const QString& childText :
             Platform::SplitCommaText(Platform::Value(list, QStringLiteral("items"))))
            readChild(childText);
        return true;
    }
    // Positional order is index, name, text, find type, fold case and line head; whatever follows
    // these six is a child.
    if (list.size() < 6)
        return false;
    // SetHeaderIndex clears the name when it accepts the index, so the name has to be assigned
    // after it.
    SetHeaderIndex(StrToIntDef(list[0], -1));
    FHeaderName = list[1];
    FText = list[2];
    FFindType = StrToIntDef(list[3], 0);
    FFoldCase = StrToBool(list[4]);
    FLineHead = StrToBool(list[5]);
    FRegularExpression = false;
    for (qsizetype i = 6; i < list.size(); ++i)
        readChild(list[i]);
    return true;
}

void SaveFilterRules(TMemIniFile& ini, const QString& section, const std::vector<TFilterRuleItem>& rules) {
    // Keys left from a longer list are not removed here; the count makes loading pass over them,
    // as FILTER_RULE5 after saving two rules.
    ini.WriteInteger(section, kFilterRuleCount, int(rules.size()));
    for (size_t i = 0; i < rules.size(); ++i)
        ini.WriteString(section, kFilterRule + QString::number(i), rules[i].ToText());
}

std::vector<TFilterRuleItem> LoadFilterRules(const TMemIniFile& ini, const QString& section) {
    const int count = ini.ReadInteger(section, kFilterRuleCount, 0);
    // Only keys that exist can give a rule, so a huge count in a damaged file costs nothing.
    std::map<int, QString> present;
    for (const QString& key : ini.ReadSection(section)) {
        if (!key.startsWith(kFilterRule, Qt::CaseInsensitive))
            continue;
        const QString digits = key.mid(kFilterRule.size());
        bool ok = false;
        const int i = digits.toInt(&ok);
        // FILTER_RULE_COUNT shares the prefix but "_COUNT" is no number; comparing with the
        // number's own text also turns away spellings such as "01".
        if (ok && i >= 0 && i < count && digits == QString::number(i))
            present.emplace(i, ini.ReadString(section, key));
    }
    std::vector<TFilterRuleItem> rules;
    // The map is ordered by number, so rule 2 comes before rule 10 whatever the order of keys in
    // the section.
    for (const auto& [i, text] : present) {
        TFilterRuleItem rule;
        if (rule.FromText(text))
            rules.push_back(std::move(rule));
    }
    return rules;
}
