#pragma once
// Header filter rules: which mails pass by what one of their headers (or their body) holds. A rule
// with children passes when its own test and at least one child pass; a list passes when it is empty
// or when at least one rule passes.
#include <QString>

#include <boost/operators.hpp>

#include <vector>

class TMail;
class TMemIniFile;

class TFilterRuleItem : boost::equality_comparable<TFilterRuleItem> {
public:
    static constexpr int kHeaderCount = 24;

    // An empty rule: a header of the user's own without a name, no text, find type 0, flags clear.
    TFilterRuleItem() = default;
    TFilterRuleItem(int headerIndex, const QString& headerName, const QString& text, int findType,
                    bool foldCase, bool lineHead, bool regularExpression);

    bool operator==(const TFilterRuleItem& other) const;

    int GetHeaderIndex() const { return FHeaderIndex; }
    // -1..23 stores the index and clears the name; any other value changes nothing.
    void SetHeaderIndex(int index);
    const QString& GetHeaderName() const { return FHeaderName; }
    // Stores the name without one trailing ":" and makes the rule a header of the user's own (-1).
    void SetHeaderName(const QString& name);
    const QString& GetText() const { return FText; }
    void SetText(const QString& text) { FText = text; }
    int GetFindType() const { return FFindType; }
    void SetFindType(int findType) { FFindType = findType; }
    bool GetFoldCase() const { return FFoldCase; }
    void SetFoldCase(bool on) { FFoldCase = on; }
    bool GetLineHead() const { return FLineHead; }
    void SetLineHead(bool on) { FLineHead = on; }
    bool GetRegularExpression() const { return FRegularExpression; }
    void SetRegularExpression(bool on) { FRegularExpression = on; }
    const std::vector<TFilterRuleItem>& GetItems() const { return FItems; }
    void SetItems(const std::vector<TFilterRuleItem>& items) { FItems = items; }
    void AddItem(const TFilterRuleItem& item) { FItems.push_back(item); }

    // "From:", "To, Cc, Bcc:" ...; for a header of the user's own its name followed by ":" (empty
    // when the name is empty); empty for an index outside -1..23.
    QString GetHeaderLabel() const;
    // The label, a blank and the text.
    QString GetDisplayText() const;

    // Whether the mail passes this rule and its children. Raises ERegularExpressionError for an
    // expression that does not compile.
    bool IsMatch(const TMail& mail) const;
    static bool MatchText(const QString& value, const QString& text, int findType, bool foldCase,
                          bool lineHead, bool regularExpression);

    // The one-line form: vr=1,hi=..,he=..,te=..,ft=..,dc=..,lh=..,re=..,items=.. (empty values left out).
    QString ToText() const;
    // Fills this (empty) rule from a one-line form, the named one or the older positional one. False
    // when the text is not a rule. Raises EConvertError for a flag that is not a boolean.
    bool FromText(const QString& text);

private:
    bool MatchOwnTest(const TMail& mail) const;
    bool MatchAddress(const TMail& mail, const QString& header) const;
    bool MatchValue(const TMail& mail, const QString& header) const;
    bool FromText(const QString& text, int depth);

    int FHeaderIndex = -1;
    QString FHeaderName;
    QString FText;
    int FFindType = 0;
    bool FFoldCase = false;
    bool FLineHead = false;
    bool FRegularExpression = false;
    std::vector<TFilterRuleItem> FItems;
};

// Whatever decides by filter rules whether a mail is wanted (the receive settings of a project).
class TIsMatchFilterRule {
public:
    virtual ~TIsMatchFilterRule() = default;
    virtual bool IsMatch(const TMail& mail) const = 0;
};

bool MatchFilterRules(const std::vector<TFilterRuleItem>& rules, const TMail& mail);

// "FILTER_RULE_COUNT" and "FILTER_RULE<i>" keys of one INI section.
void SaveFilterRules(TMemIniFile& ini, const QString& section, const std::vector<TFilterRuleItem>& rules);
// Rules that cannot be read are skipped, so the list may be shorter than the count.
std::vector<TFilterRuleItem> LoadFilterRules(const TMemIniFile& ini, const QString& section);
