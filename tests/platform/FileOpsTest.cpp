#include "FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(FileOpsTest, RenameNeverReplaces) {
    QTemporaryDir dir;
    Write(dir.filePath("a"), "a");
    Write(dir.filePath("b"), "b");
    QString error;
    EXPECT_FALSE(Platform::RenameNoReplace(dir.filePath("a"), dir.filePath("b"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Read(dir.filePath("b")), "b");
    EXPECT_TRUE(Platform::RenameNoReplace(dir.filePath("a"), dir.filePath("c")));
    EXPECT_EQ(Read(dir.filePath("c")), "a");
}

// /dev/shm is a separate file system on Linux; a move there takes the copy-then-remove path.
TEST(FileOpsTest, MoveAcrossFileSystems) {
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/keltra-test-XXXXXX"));
    struct stat a {}, b {};
    if (!there.isValid() || ::stat(QFile::encodeName(here.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(there.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    QDir().mkpath(here.filePath("folder/sub"));
    Write(here.filePath("folder/sub/mail.eml"), "mail");
    ASSERT_TRUE(QFile::link("sub/mail.eml", here.filePath("folder/link")));
    EXPECT_TRUE(Platform::MoveNoReplace(here.filePath("folder"), there.filePath("folder")));
    EXPECT_FALSE(QFileInfo::exists(here.filePath("folder")));
    EXPECT_EQ(Read(there.filePath("folder/sub/mail.eml")), "mail");
    EXPECT_TRUE(QFileInfo(there.filePath("folder/link")).isSymLink());

    Write(here.filePath("x"), "new");
    Write(there.filePath("x"), "old");
    EXPECT_FALSE(Platform::MoveNoReplace(here.filePath("x"), there.filePath("x")));
    EXPECT_EQ(Read(there.filePath("x")), "old");
    EXPECT_EQ(Read(here.filePath("x")), "new");
}

} // namespace
