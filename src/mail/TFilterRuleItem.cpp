#include "TFilterRuleItem.h"

#include "EMailAddress.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "StringList.h"
#include "TMail.h"

#include <QHash>
#include <QRegularExpression>

#include <array>
#include <map>

namespace {

enum class Test { None, Address, Value, Body };

struct HeaderTest {
    Test test;
    const char* header;
};

struct HeaderKind {
    const char* label;
    std::array<HeaderTest, 3> tests;
};

constexpr HeaderTest A(const char* h) {
    return {Test::Address, h};
}
constexpr HeaderTest V(const char* h) {
    return {Test::Value, h};
}
constexpr HeaderTest kNone{Test::None, nullptr};

const std::array<HeaderKind, TFilterRuleItem::kHeaderCount> kKinds = {{
    {"From:", {A("From:"), kNone, kNone}},
    {"To:", {A("To:"), kNone, kNone}},
    {"Subject:", {V("Subject:"), kNone, kNone}},
    {"Reply-To:", {A("Reply-To:"), kNone, kNone}},
    {"From, Sender, X-Sender:", {A("From:"), A("Sender:"), A("X-Sender:")}},
    {"To, Cc, Bcc:", {A("To:"), A("Cc:"), A("Bcc:")}},
    {"[body]:", {HeaderTest{Test::Body, nullptr}, kNone, kNone}},
    {"Date:", {V("Date:"), kNone, kNone}},
    {"Cc:", {A("Cc:"), kNone, kNone}},
    {"Bcc:", {A("Bcc:"), kNone, kNone}},
    {"Sender:", {A("Sender:"), kNone, kNone}},
    {"X-Sender:", {V("X-Sender:"), kNone, kNone}},
    {"Content-Type:", {V("Content-Type:"), kNone, kNone}},
    {"Message-Id:", {V("Message-Id:"), kNone, kNone}},
    {"References:", {V("References:"), kNone, kNone}},
    {"In-Reply-To:", {A("In-Reply-To:"), kNone, kNone}},
    {"Message-Id, References, In-Reply-To:", {V("Message-Id:"), V("References:"), A("In-Reply-To:")}},
    {"Disposition-Notification-To:", {A("Disposition-Notification-To:"), kNone, kNone}},
    {"Resent-From:", {A("Resent-From:"), kNone, kNone}},
    {"Resent-To:", {A("Resent-To:"), kNone, kNone}},
    {"Resent-Reply-To:", {A("Resent-Reply-To:"), kNone, kNone}},
    {"Resent-Cc:", {A("Resent-Cc:"), kNone, kNone}},
    {"Resent-Bcc:", {A("Resent-Bcc:"), kNone, kNone}},
    {"Resent-Date:", {V("Resent-Date:"), kNone, kNone}},
}};

// Rule texts nest by quoting; a file that nests deeper than any editor makes is not a rule.
constexpr int kMaxDepth = 64;

const QString kFilterRuleCount = QStringLiteral("FILTER_RULE_COUNT");
const QString kFilterRule = QStringLiteral("FILTER_RULE");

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
    throw EConvertError(QStringLiteral("'%1' は有効なブール値ではありません").arg(text));
}

int StrToIntDef(const QString& text, int def) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : def;
}

// Compiled expressions are kept per thread: rules are tested on every mail of a run.
QRegularExpression CompiledExpression(const QString& pattern) {
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.constFind(pattern);
    if (it != cache.constEnd())
        return *it;
    QRegularExpression re(pattern);
    if (!re.isValid())
        throw Exception(
            QStringLiteral("正規表現「%1」が正しくありません。\r\n%2").arg(pattern, re.errorString()));
    if (cache.size() >= 256)
        cache.clear();
    cache.insert(pattern, re);
    return re;
}

} // namespace

TFilterRuleItem::TFilterRuleItem(int headerIndex, const QString& headerName, const QString& text,
                                 int findType, bool foldCase, bool lineHead, bool regularExpression)
    : FText(text), FFindType(findType), FFoldCase(foldCase), FLineHead(lineHead),
      FRegularExpression(regularExpression) {
    if (headerIndex == -1)
        SetHeaderName(headerName);
    else
        SetHeaderIndex(headerIndex);
}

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
    FHeaderName = name.endsWith(QLatin1Char(':')) ? name.chopped(1) : name;
    FHeaderIndex = -1;
}

QString TFilterRuleItem::GetHeaderLabel() const {
    if (FHeaderIndex == -1)
        return FHeaderName.isEmpty() ? QString() : FHeaderName + QLatin1Char(':');
    if (FHeaderIndex < 0 || FHeaderIndex >= kHeaderCount)
        return QString();
    return QString::fromLatin1(kKinds[size_t(FHeaderIndex)].label);
}

QString TFilterRuleItem::GetDisplayText() const {
    return GetHeaderLabel() + QLatin1Char(' ') + FText;
}

bool TFilterRuleItem::MatchText(const QString& value, const QString& text, int findType, bool foldCase,
                                bool lineHead, bool regularExpression) {
    if (regularExpression) {
        // An empty match does not count: look on for one that is not empty.
        auto it = CompiledExpression(text).globalMatch(value);
        while (it.hasNext())
            if (it.next().capturedLength() > 0)
                return true;
        return false;
    }
    qsizetype p = 0;
    if (!text.isEmpty())
        p = (foldCase ? value.toUpper().indexOf(text.toUpper()) : value.indexOf(text)) + 1;
    if (lineHead && findType == 0)
        return p == 1;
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
    for (const TIdEMailAddressItem& item : *list)
        if (MatchText(item.Text(), FText, FFindType, FFoldCase, FLineHead, FRegularExpression))
            return true;
    return false;
}

bool TFilterRuleItem::MatchValue(const TMail& mail, const QString& header) const {
    return MatchText(mail.GetHeaderValue(header), FText, FFindType, FFoldCase, FLineHead, FRegularExpression);
}

bool TFilterRuleItem::MatchOwnTest(const TMail& mail) const {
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
    add("items", children.isEmpty() ? QString() : Platform::CommaText(children));
    return Platform::CommaText(entries);
}

bool TFilterRuleItem::FromText(const QString& text) {
    return FromText(text, 0);
}

bool TFilterRuleItem::FromText(const QString& text, int depth) {
    if (depth > kMaxDepth)
        return false;
    const QStringList list = Platform::SplitCommaText(text);
    auto readChild = [this, depth](const QString& childText) {
        TFilterRuleItem child;
        if (child.FromText(childText, depth + 1))
            FItems.push_back(std::move(child));
    };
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
    if (list.size() < 6)
        return false;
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

bool MatchFilterRules(const std::vector<TFilterRuleItem>& rules, const TMail& mail) {
    if (rules.empty())
        return true;
    for (const TFilterRuleItem& rule : rules)
        if (rule.IsMatch(mail))
            return true;
    return false;
}

void SaveFilterRules(TMemIniFile& ini, const QString& section, const std::vector<TFilterRuleItem>& rules) {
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
        if (ok && i >= 0 && i < count && digits == QString::number(i))
            present.emplace(i, ini.ReadString(section, key));
    }
    std::vector<TFilterRuleItem> rules;
    for (const auto& [i, text] : present) {
        TFilterRuleItem rule;
        if (rule.FromText(text))
            rules.push_back(std::move(rule));
    }
    return rules;
}
