/*
 * Checks how filter rules decide on a mail, from the bare text comparison up to lists of nested
 * rules kept in an ini file. The tests build rules through one short helper and run most of them
 * against a single shared mail, so a change to that mail's headers or body shifts several
 * expectations at once. Matching is tested first without a mail, then by header index, then with
 * children and lists. The later tests cover names and labels, the text form with its older
 * positional variant, and loading, where unreadable entries are dropped instead of failing the
 * load.
 */
#include "TFilterRuleItem.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "TMail.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

namespace {

// Splitting at LF yields lines without terminators; the first empty one ends the headers, so text
// that begins with a line feed makes a mail without headers.
TMail MailOf(const QByteArray& text) {
    return TMail(text.split('\n'), TParseOption{}, 50220, QString());
}

// Built once, on first use, and shared by the tests as a const object. It has no Cc or Bcc header,
// and its Subject is partly an encoded word, so rules on the subject show whether the decoded
// value is compared.
const TMail& Mail() {
    static const TMail mail = MailOf("From: Taro <taro@example.jp>\n"
                                     "To: a@example.jp, spam@example.com\n"
                                     "Subject: Re: =?UTF-8?B?5rOo5paH?= invoice\n"
                                     "X-Spam-Flag: YES\n"
                                     "Sender: sender@example.org\n"
                                     "\n"
                                     "body line\n"
                                     "second line");
    return mail;
}

// The name comes last here but second in the constructor, so that rules on built-in headers can
// leave it out.
TFilterRuleItem Rule(int index, const QString& text, int findType = 0, bool foldCase = false,
                     bool lineHead = false, bool regex = false, const QString& name = QString()) {
    return TFilterRuleItem(index, name, text, findType, foldCase, lineHead, regex);
}

TEST(TFilterRuleItemTest, TextTest) {
    const struct {
        const char* value;
        const char* text;
        // With 0 the text must be found, with 1 it must not be; line head narrows "found" to the
        // start of the value, so "Fw: Re: x" passes type 1 for "Re:". Empty text counts as not
        // found, which fails type 0 and passes type 1.
        int findType;
        bool foldCase, lineHead, regex;
        bool passes;
    } cases[] = {
        {"abc", "ABC", 0, true, false, false, true},
        {"abc", "ABC", 0, false, false, false, false},
        {"Re: x", "Re:", 0, false, true, false, true},
        {"Fw: Re: x", "Re:", 0, false, true, false, false},
        {"Fw: Re: x", "Re:", 1, false, true, false, true},
        {"Re: x", "Re:", 1, false, true, false, false},
        {"abc", "", 0, false, false, false, false},
        {"abc", "", 1, false, false, false, true},
        {"abc", "x", 1, false, false, false, true},
        {"abc", "b", 1, false, false, false, false},
        {"abc", "x", 2, false, false, false, true},
        // Find type, fold case and line head play no part in an expression; an empty match does not count.
        {"order 123", "\\d+$", 1, false, true, true, true},
        {"abc", "x*", 0, false, false, true, false},
        {"ABC", "abc", 0, true, false, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFilterRuleItem::MatchText(c.value, c.text, c.findType, c.foldCase, c.lineHead, c.regex),
                  c.passes)
            << c.value << " / " << c.text << " / " << c.findType;
    // A malformed expression raises; it is not treated as a plain mismatch.
    EXPECT_THROW(TFilterRuleItem::MatchText("abc", "(", 0, false, false, true), ERegularExpressionError);
}

TEST(TFilterRuleItemTest, HeaderKindsOnAMail) {
    const TMail noHeaders = MailOf("\nonly a body");
    const struct {
        const char* label;
        TFilterRuleItem rule;
        bool onMail;
        // Expected result on the mail without headers. Type 1 differs by kind here: an address
        // rule needs at least one address that lacks the text, so it fails, while a value rule
        // sees nothing containing the text and passes.
        bool onBareMail;
    } cases[] = {
        {"address, display name included", Rule(0, "Taro <taro"), true, false},
        {"address find type 1: one address without the text", Rule(1, "spam", 1), true, false},
        {"address find type 1: a From without the text passes, no From fails", Rule(0, "spam", 1), true,
         false},
        {"value decoded", Rule(2, "注文 invoice"), true, false},
        {"value find type 1 passes a missing header", Rule(2, "invoice", 1), false, true},
        {"From, Sender, X-Sender: the next header is tried", Rule(4, "sender@"), true, false},
        {"To, Cc, Bcc", Rule(5, "nobody"), false, false},
        {"body text joined", Rule(6, "line\r\nsecond"), true, false},
        {"body with line head", Rule(6, "body", 0, false, true), true, false},
        {"header of the user's own", Rule(-1, "yes", 0, true, false, false, "X-Spam-Flag:"), true, false},
        {"unknown header of the user's own", Rule(-1, "", 1, false, false, false, "X-None"), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rule.IsMatch(Mail()), c.onMail) << c.label;
        EXPECT_EQ(c.rule.IsMatch(noHeaders), c.onBareMail) << c.label;
    }

    TFilterRuleItem outOfRange;
    // Type 1 would pass on a value lacking "x", so the failed match below comes from the index 24
    // itself. Reading from text keeps such an index.
    ASSERT_TRUE(outOfRange.FromText("vr=1,hi=24,te=x,ft=1,dc=0,lh=0,re=0"));
    EXPECT_EQ(outOfRange.GetHeaderIndex(), 24);
    EXPECT_FALSE(outOfRange.IsMatch(Mail()));
    EXPECT_EQ(outOfRange.GetHeaderLabel(), QString());
}

// A rule passes when its own test passes and, if it has children, at least one of them passes too.
// A list passes when one of its rules does, or when it is empty.
TEST(TFilterRuleItemTest, ChildrenNarrowAndListsWiden) {
    TFilterRuleItem rule = Rule(2, "invoice");
    rule.AddItem(Rule(0, "hanako"));
    EXPECT_FALSE(rule.IsMatch(Mail())) << "own test passes, the only child fails";
    rule.AddItem(Rule(1, "a@example.jp"));
    EXPECT_TRUE(rule.IsMatch(Mail())) << "own test and the second child pass";
    TFilterRuleItem failing = Rule(2, "receipt");
    failing.AddItem(Rule(0, "taro"));
    EXPECT_FALSE(failing.IsMatch(Mail())) << "a failing own test is not saved by a child";

    EXPECT_TRUE(MatchFilterRules({}, Mail()));
    EXPECT_FALSE(MatchFilterRules({failing}, Mail()));
    EXPECT_TRUE(MatchFilterRules({failing, rule}, Mail()));
}

TEST(TFilterRuleItemTest, HeaderNamesAndLabels) {
    TFilterRuleItem rule = Rule(-1, "x", 0, false, false, false, "X-Spam-Flag:");
    EXPECT_EQ(rule.GetHeaderName(), "X-Spam-Flag");
    EXPECT_EQ(rule.GetHeaderLabel(), "X-Spam-Flag:");
    EXPECT_EQ(rule.GetDisplayText(), "X-Spam-Flag: x");
    // Moving to a built-in index leaves no name of the user's own, and the label then lists the
    // headers that index covers.
    rule.SetHeaderIndex(16);
    EXPECT_EQ(rule.GetHeaderName(), QString());
    EXPECT_EQ(rule.GetHeaderLabel(), "Message-Id, References, In-Reply-To:");
    // Both values lie outside the accepted range and are ignored, so the index stays 16. FromText,
    // in contrast, takes 24 as it stands.
    rule.SetHeaderIndex(24);
    rule.SetHeaderIndex(-2);
    EXPECT_EQ(rule.GetHeaderIndex(), 16);
    EXPECT_EQ(Rule(-1, "x").GetHeaderLabel(), QString());
    EXPECT_EQ(Rule(6, "x").GetDisplayText(), "[body]: x");
}

TEST(TFilterRuleItemTest, TextFormRoundTripsAndOlderForms) {
    EXPECT_EQ(Rule(2, "abc").ToText(), "vr=1,hi=2,te=abc,ft=0,dc=0,lh=0,re=0");

    // Quotes and commas at two levels of nesting: each child's text sits inside its parent's, so
    // the quoting must survive being applied repeatedly.
    TFilterRuleItem root = Rule(-1, "a \"quoted\", text", 1, true, false, false, "X-Tag");
    TFilterRuleItem child = Rule(0, "b c", 0, false, true, true);
    child.AddItem(Rule(6, "\"deep\", d"));
    child.AddItem(Rule(2, ""));
    root.AddItem(child);
    root.AddItem(Rule(5, "e"));
    TFilterRuleItem read;
    ASSERT_TRUE(read.FromText(root.ToText()));
    EXPECT_EQ(read, root);
    // The same rule without children is unequal, so equality covers the children and the round
    // trip above proves they were read back.
    EXPECT_NE(read, Rule(-1, "a \"quoted\", text", 1, true, false, false, "X-Tag"));

    // Older form, by position: index, name, text, find type, fold case, line head, then children
    // as quoted text. -1 stands for true. Five fields are too few for a rule; an unreadable index
    // becomes -1, an unreadable find type 0, and a child that is no rule is left out.
    const struct {
        const char* text;
        bool isRule;
        TFilterRuleItem expected;
    } older[] = {
        {"2,,abc,1,-1,0", true, Rule(2, "abc", 1, true)},
        {"2,,abc,1,-1", false, {}},
        {"x,,abc,y,0,-1,\"0,,kid,0,0,0\",short", true,
         [] {
             TFilterRuleItem r = Rule(-1, "abc", 0, false, true);
             r.AddItem(Rule(0, "kid"));
             return r;
         }()},
        {"", false, {}},
    };
    for (const auto& c : older) {
        TFilterRuleItem rule;
        EXPECT_EQ(rule.FromText(c.text), c.isRule) << c.text;
        // After a false result the rule still equals a default-constructed one.
        EXPECT_EQ(rule, c.expected) << c.text;
    }
    TFilterRuleItem bad;
    // The keyed form is stricter than the older one: a flag that is not a number, or a missing one
    // as in the next check, raises.
    EXPECT_THROW(bad.FromText("vr=1,hi=2,te=x,ft=0,dc=maybe,lh=0,re=0"), EConvertError);
    EXPECT_THROW(TFilterRuleItem().FromText("vr=1,hi=2,te=x,ft=0,lh=0,re=0"), EConvertError);
}

TEST(TFilterRuleItemTest, IniListSkipsWhatCannotBeRead) {
    TMemIniFile ini;
    const std::vector<TFilterRuleItem> rules = {Rule(0, "a"), Rule(2, "b, \"c\""), Rule(-1, "d", 1)};
    SaveFilterRules(ini, "LoadCondition", rules);
    EXPECT_EQ(ini.ReadSection("LoadCondition"),
              QStringList({"FILTER_RULE_COUNT", "FILTER_RULE0", "FILTER_RULE1", "FILTER_RULE2"}));
    EXPECT_EQ(LoadFilterRules(ini, "LoadCondition"), rules);

    SaveFilterRules(ini, "LoadCondition", {Rule(6, "x")});
    // Saving a shorter list leaves the surplus keys in place; the count, now 1, is what keeps them
    // from being loaded.
    EXPECT_EQ(ini.ReadString("LoadCondition", "FILTER_RULE2"), rules[2].ToText()) << "older keys stay";
    EXPECT_EQ(LoadFilterRules(ini, "LoadCondition"), std::vector<TFilterRuleItem>{Rule(6, "x")});

    // A count of 3 covers keys 0 to 2. Key 1 is absent and skipped without ending the loop, and
    // key 3 lies past the count, so two rules load.
    ini.WriteInteger("POP3", "FILTER_RULE_COUNT", 3);
    ini.WriteString("POP3", "FILTER_RULE0", rules[0].ToText());
    ini.WriteString("POP3", "FILTER_RULE2", rules[2].ToText());
    ini.WriteString("POP3", "FILTER_RULE3", rules[1].ToText());
    EXPECT_EQ(LoadFilterRules(ini, "POP3"), (std::vector<TFilterRuleItem>{rules[0], rules[2]}));
    // Present but with too few fields to be a rule, so it is skipped just like the absent key.
    ini.WriteString("POP3", "FILTER_RULE1", "1,2,3");
    EXPECT_EQ(LoadFilterRules(ini, "POP3").size(), 2u);
    EXPECT_TRUE(LoadFilterRules(ini, "missing").empty());
}

} // namespace
