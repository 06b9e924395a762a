/*
 * Checks how a mail account with its filter rules, folders and stored UIDLs is loaded, copied,
 * compared, validated and saved. The tests start from one filled account and change single fields,
 * so a different result can be traced to that change. Those that load or save hold a
 * TPrivateCredentialStore first, because the account password passes through the credential store.
 */
#include "TMailReveiveConfig.h"
#include "IniFile.h"
#include "Pop3TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The other arguments are fixed, so rules made here differ by their text alone; the order test
// relies on that.
TFilterRuleItem Rule(const char* text) {
    return TFilterRuleItem(2, QString(), QString::fromUtf8(text), 0, false, false, false);
}

TMailReveiveConfig Account() {
    return TMailReveiveConfig(true, "pop.example.jp", "taro", "pw", 995, true, true, "/in");
}

TEST(MailReveiveConfigTest, AMissingSectionReadsAsReceivingOff) {
    TPrivateCredentialStore store;
    TMemIniFile ini;
    ini.WriteString("pop3", "Host", "h"); // found whatever the letter case
    TMailReveiveConfig c = Account();
    c.Uidl->Add("a@b", "1");
    EXPECT_TRUE(c.LoadFromIni(ini, "POP3"));
    EXPECT_EQ(c.Pop3Config.Name, ""); // no Name key: the file's empty name, not "POP3"
    EXPECT_EQ(c.Pop3Config.Host, "h");
    EXPECT_TRUE(c.Uidl->GetUidl().Items().empty());

    // A failed load still overwrites the object: the host, folders and rules go back to defaults,
    // and the name becomes the section asked for.
    EXPECT_FALSE(c.LoadFromIni(TMemIniFile(), "POP3"));
    EXPECT_FALSE(c.Pop3Config.Enabled);
    EXPECT_EQ(c.Pop3Config.Name, "POP3");
    EXPECT_EQ(c.Pop3Config.Port, 110);
    EXPECT_TRUE(c.SAVE_DIR.isEmpty() && c.MAIL_BACKUP_DIR.isEmpty() && c.FilterRules.empty());
}

TEST(MailReveiveConfigTest, CopiesOwnTheirStoreAndCompareRulesInOrder) {
    TMailReveiveConfig a = Account();
    a.FilterRules = {Rule("x"), Rule("y")};
    a.Uidl->Add("taro@pop.example.jp", "u1");
    a = a; // self-assignment changes nothing
    EXPECT_EQ(a.Uidl->GetUidl("taro@pop.example.jp")->size(), 1);

    TMailReveiveConfig b(a);
    EXPECT_TRUE(a == b);
    // Different pointers with equal contents mean a deep copy, so adding to b leaves a with one
    // UIDL and makes the two unequal.
    EXPECT_NE(a.Uidl.get(), b.Uidl.get());
    b.Uidl->Add("taro@pop.example.jp", "u2");
    EXPECT_EQ(a.Uidl->GetUidl("taro@pop.example.jp")->size(), 1);
    EXPECT_FALSE(a == b);

    TMailReveiveConfig c(a);
    std::swap(c.FilterRules[0], c.FilterRules[1]);
    EXPECT_FALSE(a == c);
}

TEST(MailReveiveConfigTest, ValidateNamesTheFirstProblem) {
    TMailReveiveConfig c = Account();
    c.Pop3Config.Enabled = false; // not looked at
    EXPECT_EQ(c.Validate(), "");
    c.SAVE_DIR.clear();
    EXPECT_EQ(c.Validate(), QStringLiteral("メールの保存場所が設定されていません。"));
    // SAVE_DIR is still empty, so two problems exist now; the server message wins because the
    // account is checked first. 65536 is one above the highest port.
    c.Pop3Config.Port = 65536;
    EXPECT_EQ(c.Validate(), QStringLiteral("メールサーバーの設定に間違いがあります。"));
}

TEST(MailReveiveConfigTest, SectionKeysInOrderWithTheUidlsBesideIt) {
    TPrivateCredentialStore store;
    TMailReveiveConfig c = Account();
    c.FilterRules = {Rule("x")};
    c.MAIL_BACKUP_DIR = "/bak";
    // Stored as b, a but written as "a,b": the UIDLs leave the store sorted.
    c.Uidl->SetUidl("taro@pop.example.jp", QStringList{"b", "a"});
    TMemIniFile ini;
    c.SaveToIni(ini, "POP3");
    EXPECT_EQ(ini.ReadSection("POP3"),
              QStringList({"Name", "Host", "Username", "Password", "Port", "POP3S", "Enabled", "DeleteMail",
                           "FILTER_RULE_COUNT", "FILTER_RULE0", "SAVE_DIR", "MAIL_BACKUP_DIR"}));
    EXPECT_EQ(ini.ReadString("UIDL", "taro@pop.example.jp"), "a,b");
    TMailReveiveConfig back(false, "", "", "", 110, false, false, "");
    EXPECT_TRUE(back.LoadFromIni(ini, "POP3"));
    EXPECT_TRUE(back == c);
}

} // namespace
