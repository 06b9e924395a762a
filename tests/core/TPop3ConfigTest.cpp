/*
 * Checks the POP3 account record: defaults, validity, equality, the key for its UIDLs, its way
 * through an ini file, and the client built from it. Saving splits the account: the password goes
 * to the credential store and the other fields to the ini section, and loading joins them again.
 * Tests that save or load therefore keep a TPrivateCredentialStore alive for their whole length.
 */
#include "TPop3Config.h"
#include "Pop3TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Host and user mix upper and lower case and the password has non-ASCII letters, so case folding
// or a lossy encoding would show up in the comparisons.
TPop3Config Account() {
    return TPop3Config(QStringLiteral("POP3"), QStringLiteral("Mail.Example.jp"), QStringLiteral("Taro"),
                       QString::fromUtf8("pässwörd秘密"), 995, true, true, true);
}

TEST(TPop3ConfigTest, InitValues) {
    TPop3Config c = Account();
    c.Init();
    EXPECT_EQ(c, TPop3Config(QString(), QString(), QString(), QString(), 110, false, true, false));
}

TEST(TPop3ConfigTest, IsValidNeedsHostUserAndPortInRange) {
    struct Case {
        QString host, user;
        int port;
        bool valid;
    };
    // The port is tried on both sides of each limit: 1 and 65535 pass, 0 and 65536 fail. Each
    // failing row breaks one condition only, so no other check can hide it.
    const Case cases[] = {{"h", "u", 1, true},   {"h", "u", 65535, true},  {"h", "u", 0, false},
                          {"h", "u", -1, false}, {"h", "u", 65536, false}, {"", "u", 110, false},
                          {"h", "", 110, false}};
    for (const Case& c : cases) {
        TPop3Config a;
        a.Host = c.host;
        a.Username = c.user;
        a.Port = c.port;
        EXPECT_EQ(a.IsValid(), c.valid)
            << c.host.toStdString() << " " << c.user.toStdString() << " " << c.port;
    }
}

TEST(TPop3ConfigTest, UidlKeyKeepsCaseAndEmptyUser) {
    // The key is user, "@" and host, with case unchanged. Folding the case would make a lookup
    // miss UIDLs stored under the old spelling.
    EXPECT_EQ(Account().GetUidlKey(), QStringLiteral("Taro@Mail.Example.jp"));
    TPop3Config c;
    c.Host = QStringLiteral("h");
    EXPECT_EQ(c.GetUidlKey(), QStringLiteral("@h"));
}

TEST(TPop3ConfigTest, EqualityComparesEveryFieldExactly) {
    TPop3Config a = Account(), b = Account();
    EXPECT_EQ(a, b);
    b.Host = b.Host.toLower();
    EXPECT_NE(a, b);
    b = a;
    b.DeleteMail = false;
    EXPECT_NE(a, b);
}

TEST(TPop3ConfigTest, PasswordGoesToTheStoreNotIntoTheFile) {
    TPrivateCredentialStore store;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.KLX"));
    {
        TMemIniFile ini(path);
        Account().SaveToIni(ini, QStringLiteral("POP3"));
        // The ini object works in memory; this call puts its contents on disk for the raw byte
        // checks below.
        ini.UpdateFile();
    }
    const QByteArray file = FileBytes(path);
    // The Password key stays in the file with an empty value; either line ending is accepted.
    EXPECT_TRUE(file.contains("Password=\r\n") || file.contains("Password=\n")) << file.constData();
    EXPECT_FALSE(file.contains(QString::fromUtf8("秘密").toUtf8()));
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFileInfo(Platform::TCredentialStore::FilePath()).permissions() & others);
    EXPECT_TRUE(store.StoreBytes().contains(QString::fromUtf8("秘密").toUtf8()));

    TMemIniFile ini(path);
    // The section was written as "POP3" and is found as "pop3". Since the file holds no password,
    // equality with the full account shows that it came back from the store.
    EXPECT_EQ(TPop3Config::LoadFromIni(ini, QStringLiteral("pop3")), Account());
}

TEST(TPop3ConfigTest, PlainPasswordOfAnOlderFileIsReadAndMovedAtTheNextSave) {
    TPrivateCredentialStore store;
    TMemIniFile ini;
    ini.SetStrings({"[POP3]", "Host=h", "Username=u", "Password=old secret", "Port=110"});
    TPop3Config c = TPop3Config::LoadFromIni(ini, QStringLiteral("POP3"));
    EXPECT_EQ(c.Password, QStringLiteral("old secret"));
    EXPECT_EQ(c.Name, QString()); // no Name key: empty
    EXPECT_TRUE(c.Enabled);
    c.SaveToIni(ini, QStringLiteral("POP3"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("POP3"), QStringLiteral("Password")), QString());
    // ReadString gives an empty string for a missing key as well, so the key's presence needs its
    // own check.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("POP3"), QStringLiteral("Password")));
    // The ini value is blank by now, so the old password can only come from the store.
    EXPECT_EQ(TPop3Config::LoadFromIni(ini, QStringLiteral("POP3")).Password, QStringLiteral("old secret"));
}

TEST(TPop3ConfigTest, CreatePop3SetsUpTheClientWithoutConnecting) {
    TPop3Config c = Account();
    // The caller owns the returned client, which holds the account's settings but leaves opening
    // the connection to the caller.
    std::unique_ptr<TPop3Client> client = c.CreatePop3();
    EXPECT_EQ(client->Host(), c.Host);
    EXPECT_EQ(client->Port(), 995);
    EXPECT_EQ(client->Username(), c.Username);
    EXPECT_TRUE(client->UseTls());
    EXPECT_EQ(client->ConnectTimeout(), 10000);
    EXPECT_FALSE(client->Connected());
}

} // namespace
