/*
 * Checks the platform layer: conversion between Unicode and code pages, the folders derived from
 * the environment and the account, and the object that puts questions to the user. The path tests
 * change environment variables of the whole process, so what one leaves behind is seen by the
 * tests after it. The interaction test swaps the global object for a recording one within a scope.
 */
#include "AnsiCodec.h"
#include "CodePageConv.h"
#include "CredentialStore.h"
#include "Paths.h"
#include "ProgramStart.h"
#include "RunLock.h"
#include "UserInteraction.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(AnsiCodecTest, Cp932IsTheWindowsTable) {
    // NEC row 13, IBM extension and the characters Windows maps differently from JIS.
    const QString text = QStringLiteral("①髙～－∥￢");
    // Two bytes for each of the six characters, in the order of the text.
    const QByteArray bytes("\x87\x40\xFB\xFC\x81\x60\x81\x7C\x81\x61\x81\xCA");
    bool lossless = false;
    EXPECT_EQ(Platform::UnicodeToAnsi(text, &lossless), bytes);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(Platform::AnsiToUnicode(bytes), text);
    Platform::UnicodeToAnsi(QStringLiteral("é"), &lossless);
    EXPECT_FALSE(lossless);
}

TEST(AnsiCodecTest, PrintableAsciiReadsTheSameWithAndWithoutTheConverters) {
    // Tab and the characters 0x20 to 0x7E; the loop stops before 0x7F, which is a control code.
    QByteArray ascii = "\t";
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += c;
    const QString text = QString::fromLatin1(ascii);
    // Printable ASCII alone takes the short road; followed by a Japanese letter, the converter's.
    const struct {
        unsigned codePage;
        // The letter あ in the bytes of that code page. The 5022x pages wrap it in escape
        // sequences, one to enter Japanese and one to return to ASCII; page 0 is given the same
        // bytes as 932.
        QByteArray japanese;
    } cases[] = {
        {0, "\x82\xA0"},
        {932, "\x82\xA0"},
        {20932, "\xA4\xA2"},
        {51932, "\xA4\xA2"},
        {65001, "\xE3\x81\x82"},
        {50220, "\x1B$B$\"\x1B(B"},
        {50221, "\x1B$B$\"\x1B(B"},
        {50222, "\x1B$B$\"\x1B(B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(Platform::CodePages::Decode(ascii, c.codePage), text);
        EXPECT_EQ(Platform::CodePages::Decode(ascii + c.japanese, c.codePage), text + QStringLiteral("あ"));
        // With the Japanese letter first, the 5022x pages also have to act on the closing escape,
        // or the ASCII after it would be read as Japanese.
        EXPECT_EQ(Platform::CodePages::Decode(c.japanese + ascii, c.codePage), QStringLiteral("あ") + text);
    }
}

TEST(AnsiCodecTest, Cp932KeepsEveryControlCode) {
    // Control codes on their own, between ASCII and inside Japanese text.
    QByteArray bytes;
    QString text;
    // Starts at 0, so the bytes are added one char at a time: a C string would end at the zero.
    for (int b = 0; b < 0x20; ++b) {
        bytes.append(char(b));
        text.append(QChar(b));
    }
    // The literal is split before the "a" because a hex escape takes every hex digit that follows,
    // and \x7Fa would be one number.
    bytes.append("\x7F\x82\xA0\x1A\x82\xA2\x1C\x7F"
                 "a\x1A");
    text.append(QChar(0x7F) + QStringLiteral("あ") + QChar(0x1A) + QStringLiteral("い") + QChar(0x1C) +
                QChar(0x7F) + QStringLiteral("a") + QChar(0x1A));
    // Starts as false, so the check below passes only if the call sets it.
    bool lossless = false;
    EXPECT_EQ(Platform::UnicodeToAnsi(text, &lossless), bytes);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(Platform::AnsiToUnicode(bytes), text);
    // A character the code page lacks is still reported in a text cut by control codes.
    Platform::UnicodeToAnsi(QStringLiteral("a\x1A") + QStringLiteral("é"), &lossless);
    EXPECT_FALSE(lossless);
}

// Two calls must give one directory, and its mode must be 0700; the mask 0777 drops the file type
// bits from st_mode.
TEST(PathsTest, PrivateTempDirIsOwnerOnly) {
    const QString dir = Platform::PrivateTempDir();
    EXPECT_EQ(dir, Platform::PrivateTempDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(Platform::ProgramDir()).isDir());
}

namespace {
// Remembers a variable when made and puts it back when destroyed. An unset variable is unset again
// and not left empty, which is why had is kept beside old. The name must come first, since the
// other two are initialised from it.
struct EnvGuard {
    const char* name;
    QByteArray old = qgetenv(name);
    bool had = qEnvironmentVariableIsSet(name);
    ~EnvGuard() { had ? qputenv(name, old) : qunsetenv(name); }
};
} // namespace

// Without a usable HOME (env -i) every path of the user is in the account's home, never under "/";
// a program's start makes HOME say so for Qt and the programs it starts.
TEST(PathsTest, WithoutHomeEveryPathFollowsTheAccountsHome) {
    EnvGuard home{"HOME"}, config{"XDG_CONFIG_HOME"};
    // Otherwise a value from the user's session would decide AppDataDir, and the home directory
    // would not show in it.
    qunsetenv("XDG_CONFIG_HOME");
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(Platform::AccountHomeDir(), QFile::decodeName(pw->pw_dir));
    QTemporaryDir account;
    // From here the account's home is a temporary directory, so the expected paths don't depend on
    // who runs the test.
    Platform::SetAccountHomeForTesting(account.path());
    // Neither an empty nor a relative value counts as a home.
    for (const char* value : {"", "relative/home"}) {
        SCOPED_TRACE(value);
        qputenv("HOME", value);
        EXPECT_EQ(Platform::HomeDir(), account.path());
        EXPECT_EQ(Platform::AppDataDir(), account.path() + "/.config");
        EXPECT_EQ(Platform::DocumentsDir(), account.path() + "/Documents");
        EXPECT_EQ(Platform::TCredentialStore::FilePath(),
                  account.path() + "/.config/Orbanis/Keltra/credentials");
        EXPECT_EQ(Platform::HomeRunDir(), account.path() + "/.cache/keltra-run");
        // Comes after the path checks because it writes HOME: called earlier, they would see a
        // proper value and prove nothing.
        Platform::SettleHome();
        EXPECT_EQ(qgetenv("HOME"), QFile::encodeName(account.path()));
    }
    qunsetenv("HOME");
    Platform::SettleHome();
    EXPECT_EQ(qgetenv("HOME"), QFile::encodeName(account.path()));
    // A HOME that is set is the user's word.
    qputenv("HOME", "/srv/elsewhere");
    // An absolute HOME is left as it is, though this test never creates the directory.
    Platform::SettleHome();
    EXPECT_EQ(qgetenv("HOME"), "/srv/elsewhere");
    EXPECT_EQ(Platform::AppDataDir(), "/srv/elsewhere/.config");
    Platform::SetAccountHomeForTesting(QString());
}

// An absolute XDG_CONFIG_HOME is used as it stands; a relative one is ignored, as the XDG rules
// ask, and .config below the home takes its place.
TEST(PathsTest, AppDataFollowsXdgConfigHome) {
    qputenv("XDG_CONFIG_HOME", "/tmp/keltra-xdg");
    EXPECT_EQ(Platform::AppDataDir(), "/tmp/keltra-xdg");
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(Platform::AppDataDir(), QDir::homePath() + "/.config");
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(UserInteractionTest, RecordingAnswersFromItsQueueAndScopesRestore) {
    // Declared outside the scope so its records can still be read after the scope has ended.
    TRecordingUserInteraction rec;
    {
        TScopedUserInteraction scope(&rec);
        // One answer for two questions. The warning doesn't use it up, so the first Ask gets No
        // against its default of Yes, and the second finds the queue empty and gets its default.
        rec.QueueAnswer(IUserInteraction::Answer::No);
        UserInteraction().ShowWarning("w");
        EXPECT_EQ(UserInteraction().Ask("q?", IUserInteraction::Buttons::YesNo, IUserInteraction::Answer::Yes),
                  IUserInteraction::Answer::No);
        EXPECT_EQ(UserInteraction().Ask("q2?", IUserInteraction::Buttons::YesNo, IUserInteraction::Answer::Yes),
                  IUserInteraction::Answer::Yes);
    }
    // One warning and two questions. An ASSERT, because the next line reads the first record.
    ASSERT_EQ(rec.Records().size(), 3);
    EXPECT_EQ(rec.Records()[0].kind, "warning");
    EXPECT_NE(&UserInteraction(), &rec);
    // The headless default answers with the default and never blocks.
    EXPECT_EQ(UserInteraction().Ask("q?", IUserInteraction::Buttons::YesNo, IUserInteraction::Answer::No),
              IUserInteraction::Answer::No);
}

} // namespace
