/*
 * Checks TMailServerConfig through its defaults, validation, setters, comparison and INI storage.
 * Sample() supplies one filled configuration, which is saved and then compared with what loads
 * back. Validation runs as a table in which a fresh default object is changed just enough to reach
 * one message. The tests that save or load create a TPrivateCredentialStore first, because
 * passwords travel through the credential store while the INI file keeps an empty value for them.
 */
#include "MailServerConfig.h"
#include "Pop3TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kSection = QStringLiteral("ERROR_MAIL");

// The SMTP password has a blank at each end, which its setter would keep, and both passwords hold
// non-ASCII characters, so a round trip has to carry blanks and Unicode alike.
TMailServerConfig Sample() {
    return TMailServerConfig(QStringLiteral("smtp.example.jp"), 587, 1, QStringLiteral("taro"),
                             QString::fromUtf8(" ｓｍｔｐ秘密 "), 2, true, QStringLiteral("pop.example.jp"),
                             110, QStringLiteral("taro"), QString::fromUtf8("pop秘密"), 500);
}

TEST(TMailServerConfigTest, DefaultsAndCheckOrder) {
    TMailServerConfig c;
    EXPECT_EQ(c.SmtpServerPort(), 25);
    EXPECT_EQ(c.SmtpSSLMethod(), 3);
    EXPECT_EQ(c.PopServerPort(), 110);
    EXPECT_EQ(c.PopBeforeSmtpTime(), 300);
    struct Case {
        std::function<void(TMailServerConfig&)> change;
        const char* message;
    };
    // Each row leaves one thing wrong and the rest acceptable. Port 65536 is one past the highest
    // TCP port, 65535, and is refused, while port 0 in the last row passes.
    const Case cases[] = {
        {[](TMailServerConfig&) {}, "SMTPサーバーが設定されていません。"},
        {[](TMailServerConfig& c) { c.SetSmtpServer("s"), c.SetSmtpServerPort(65536); },
         "SMTPサーバーのポート番号に間違いがあります。"},
        {[](TMailServerConfig& c) { c.SetSmtpServer("s"), c.SetSmtpAuthType(1); },
         "SMTP認証のユーザーIDが設定されていません。"},
        {[](TMailServerConfig& c) { c.SetSmtpServer("s"), c.SetSmtpAuthType(1), c.SetSmtpUserID("u"); },
         "SMTP認証のパスワードが設定されていません。"},
        {[](TMailServerConfig& c) { c.SetSmtpServer("s"), c.SetUsePopBeforeSmtp(true); },
         "POPサーバーが設定されていません。"},
        {[](TMailServerConfig& c) {
             c.SetSmtpServer("s"), c.SetUsePopBeforeSmtp(true), c.SetPopServer("p"), c.SetPopServerPort(-1);
         },
         "POPサーバーのポート番号に間違いがあります。"},
        {[](TMailServerConfig& c) {
             c.SetSmtpServer("s"), c.SetUsePopBeforeSmtp(true), c.SetPopServer("p"),
                 c.SetPopBeforeSmtpTime(-1);
         },
         "認証後の待ち時間に間違いがあります。"},
        // Off: an empty POP server and a negative wait do not count; port 0 passes.
        {[](TMailServerConfig& c) {
             c.SetSmtpServer("s"), c.SetSmtpServerPort(0), c.SetPopBeforeSmtpTime(-1);
         },
         ""},
    };
    for (const Case& k : cases) {
        TMailServerConfig t;
        k.change(t);
        // An empty expected text stands for success, so one table serves both outcomes: the first
        // row wants false and the missing-server message, the last wants true and no message.
        EXPECT_EQ(t.Check(), QString::fromUtf8(k.message).isEmpty()) << k.message;
        EXPECT_EQ(t.GetErrorMessage(), QString::fromUtf8(k.message));
    }
}

TEST(TMailServerConfigTest, SettersTrimOnlyWhereTheyShould) {
    TMailServerConfig c;
    // Blanks, tabs and line ends go from both ends of the server name, and the POP password is
    // trimmed too. The SMTP password must stay exactly as typed.
    c.SetSmtpServer(" \tsmtp\r\n");
    c.SetPopUserPassword("  pw  ");
    c.SetSmtpPassword("  pw  ");
    // Both 7 and -1 end as 3, the default, whereas 0 is a valid method and is kept.
    c.SetSmtpSSLMethod(7);
    EXPECT_EQ(c.SmtpServer(), QStringLiteral("smtp"));
    EXPECT_EQ(c.PopUserPassword(), QStringLiteral("pw"));
    EXPECT_EQ(c.SmtpPassword(), QStringLiteral("  pw  "));
    EXPECT_EQ(c.SmtpSSLMethod(), 3);
    c.SetSmtpSSLMethod(-1);
    EXPECT_EQ(c.SmtpSSLMethod(), 3);
    c.SetSmtpSSLMethod(0);
    EXPECT_EQ(c.SmtpSSLMethod(), 0);
}

TEST(TMailServerConfigTest, Base64OfUtf8) {
    EXPECT_EQ(TMailServerConfig::Encrypt(QString()), QString());
    // The two characters take six bytes in UTF-8, which Base64 turns into eight characters without
    // padding.
    EXPECT_EQ(TMailServerConfig::Encrypt(QString::fromUtf8("秘密")), QStringLiteral("56eY5a+G"));
    EXPECT_EQ(TMailServerConfig::Decrypt(QStringLiteral("56eY5a+G"), 1), QString::fromUtf8("秘密"));
    // The second argument is the section's version: 0 returns the text as it stands, 1 decodes it.
    EXPECT_EQ(TMailServerConfig::Decrypt(QStringLiteral("56eY5a+G"), 0), QStringLiteral("56eY5a+G"));
    EXPECT_EQ(TMailServerConfig::Decrypt(QString(), 1), QString());
}

TEST(TMailServerConfigTest, EqualityIgnoresTheErrorMessage) {
    TMailServerConfig a, b;
    EXPECT_FALSE(a.Check());
    EXPECT_TRUE(a.Equals(b));
    TMailServerConfig c(a);
    EXPECT_EQ(c.GetErrorMessage(), QString()); // copies start without a message
    // Unlike the copy constructor, Assign carries the message over; it is not empty here because
    // Check failed on the missing server.
    c.Assign(a);
    EXPECT_EQ(c.GetErrorMessage(), a.GetErrorMessage());
    EXPECT_FALSE(Sample().Equals(a));
}

TEST(TMailServerConfigTest, PasswordsLeaveTheFileAndComeBackFromTheStore) {
    TPrivateCredentialStore store;
    QTemporaryDir dir;
    const QString path = dir.filePath("p.KLX");
    {
        // SaveToIni only fills the object in memory and UpdateFile puts it on disk, so the bytes
        // read below need both calls.
        TMemIniFile ini(path);
        Sample().SaveToIni(ini, kSection);
        ini.UpdateFile();
    }
    const QByteArray file = FileBytes(path);
    EXPECT_TRUE(file.contains("VERSION=1"));
    for (const QString& secret : {Sample().SmtpPassword(), Sample().PopUserPassword()}) {
        // Searching for the trimmed password finds it whether or not its outer blanks were
        // written.
        EXPECT_FALSE(file.contains(secret.trimmed().toUtf8()));
        EXPECT_FALSE(file.contains(TMailServerConfig::Encrypt(secret).toLatin1()));
    }
    TMemIniFile ini(path);
    // The default "x" tells a missing key from an empty one: the key must still be there, with
    // nothing after it.
    EXPECT_EQ(ini.ReadString(kSection, "SmtpPassword", "x"), QString());
    TMailServerConfig loaded;
    loaded.LoadFromIni(ini, kSection);
    EXPECT_TRUE(loaded.Equals(Sample()));
}

TEST(TMailServerConfigTest, OlderSectionsStillLoad) {
    TPrivateCredentialStore store;
    TMemIniFile plain;
    // Without a VERSION key the passwords are read as plain text. Inner blanks of the SMTP
    // password stay, the POP password loses its tab, and method -1 becomes 3.
    plain.SetStrings(
        {"[ERROR_MAIL]", "SmtpServer= s ", "SmtpPassword=p  w", "PopUserPassword=q\t", "SmtpSSLMethod=-1"});
    TMailServerConfig a;
    a.LoadFromIni(plain, kSection);
    EXPECT_EQ(a.SmtpServer(), QStringLiteral("s"));
    EXPECT_EQ(a.SmtpPassword(), QStringLiteral("p  w"));
    EXPECT_EQ(a.PopUserPassword(), QStringLiteral("q"));
    EXPECT_EQ(a.SmtpSSLMethod(), 3);

    TMemIniFile v1;
    // VERSION=1 marks the passwords as Base64; an empty one decodes to an empty text.
    v1.SetStrings({"[ERROR_MAIL]", "VERSION=1", "SmecFpratgaz=17xQ3a+S", "PopUserPassword="});
    TMailServerConfig b;
    b.LoadFromIni(v1, kSection);
    EXPECT_EQ(b.SmtpPassword(), QString::fromUtf8("秘密"));
    EXPECT_EQ(b.PopUserPassword(), QString());

    // The next save moves them into the store.
    b.SaveToIni(v1, kSection);
    EXPECT_EQ(v1.ReadString(kSection, "SmtpPassword"), QString());
    // The section now has an empty SmtpPassword, so the value c gets can only come from the store.
    TMailServerConfig c;
    c.LoadFromIni(v1, kSection);
    EXPECT_EQ(c.SmtpPassword(), QString::fromUtf8("秘密"));
}

} // namespace
