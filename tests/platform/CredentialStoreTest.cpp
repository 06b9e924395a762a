/*
 * Exercises the file-backed form of the credential store: writing, reading, replacing and clearing
 * values by key, the mode of the file, and recovery from damaged content. The fixture points the
 * configuration folder at a fresh temporary directory before the first store call, so tests don't
 * see each other's entries.
 */
#include "CredentialStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable is read as empty and restored as empty, which the XDG rules treat as
        // unset.
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
        qputenv("KELTRA_CREDENTIAL_STORE", "file");
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", oldConfig_); }
    QTemporaryDir dir_;
    QByteArray oldConfig_;
};

using Platform::TCredentialStore;

TEST_F(CredentialStoreTest, WriteReadReplaceRemove) {
    const QString key = TCredentialStore::AccountKey("pop3", "taro", "mail.example.jp");
    EXPECT_EQ(key, QStringLiteral("pop3:taro@mail.example.jp"));
    EXPECT_EQ(TCredentialStore::Read(key), QString());
    // Quotes, an equals sign and non-ASCII text must survive the file format.
    TCredentialStore::Write(key, QString::fromUtf8("秘密 \"x\"=1"));
    TCredentialStore::Write("smtp:taro@mail.example.jp", "other");
    EXPECT_EQ(TCredentialStore::Read(key), QString::fromUtf8("秘密 \"x\"=1"));
    TCredentialStore::Write(key, "new");
    EXPECT_EQ(TCredentialStore::Read(key), QStringLiteral("new"));
    // Writing a null string clears the entry, and the one under the smtp key must remain.
    TCredentialStore::Write(key, QString());
    EXPECT_EQ(TCredentialStore::Read(key), QString());
    EXPECT_EQ(TCredentialStore::Read("smtp:taro@mail.example.jp"), QStringLiteral("other"));
}

TEST_F(CredentialStoreTest, FileIsOwnerOnlyEvenWhenItWasOpenBefore) {
    TCredentialStore::Write("k", "v");
    const QByteArray path = QFile::encodeName(TCredentialStore::FilePath());
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::chmod(path.constData(), 0644);
    // The file now has mode 0644, and rewriting it must narrow that to 0600 again.
    TCredentialStore::Write("k", "v2");
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CredentialStoreTest, DamagedFileReadsAsEmpty) {
    TCredentialStore::Write("k", "v");
    QFile f(TCredentialStore::FilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    EXPECT_EQ(TCredentialStore::Read("k"), QString());
    // Damaged content must not block later writes.
    TCredentialStore::Write("k", "v");
    EXPECT_EQ(TCredentialStore::Read("k"), QStringLiteral("v"));
}

} // namespace
