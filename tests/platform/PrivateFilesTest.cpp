/*
 * Checks that Platform makes folders and files with owner-only modes under a umask that would let
 * others read them. The fixture sets umask 0022 before a test and puts the previous one back after
 * it, because the umask belongs to the whole process and would leak into later tests. Paths lie in
 * a temporary folder, and ModeOf reads the resulting bits back from the file system.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Keeps the nine permission bits. If stat fails, the failure is recorded with the path and the
// zeroed struct gives 0, which matches none of the modes expected here.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// A permissive umask, as on many desktops, must not make received mail readable by others.
class PrivateFilesTest : public ::testing::Test {
protected:
    void SetUp() override { old = ::umask(0022); }
    void TearDown() override { ::umask(old); }
    mode_t old = 0;
    QTemporaryDir dir;
};

TEST_F(PrivateFilesTest, FoldersMadeAreTheOwnersAlone) {
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(Platform::MakePrivateDir(deep));
    EXPECT_EQ(ModeOf(dir.filePath("a")), 0700u);
    EXPECT_EQ(ModeOf(deep), 0700u);
    EXPECT_TRUE(Platform::MakePrivateDir(deep + QLatin1Char('/'))); // made already: fine

    // A folder the user made keeps its mode.
    QDir().mkdir(dir.filePath("shared"));
    QFile::setPermissions(dir.filePath("shared"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther);
    ASSERT_TRUE(Platform::MakePrivateDir(dir.filePath("shared/new")));
    EXPECT_EQ(ModeOf(dir.filePath("shared")), 0705u);
    EXPECT_EQ(ModeOf(dir.filePath("shared/new")), 0700u);

    // A file in the way is no folder.
    QFile plain(dir.filePath("file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QString error;
    // A plain file stands where a parent folder is needed, so the call has to fail and give a
    // reason.
    EXPECT_FALSE(Platform::MakePrivateDir(dir.filePath("file/sub"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PrivateFilesTest, FilesAreCreatedForTheOwnerOnly) {
    QFile fresh(dir.filePath("new.eml"));
    ASSERT_TRUE(Platform::OpenPrivateFile(fresh, QIODevice::WriteOnly | QIODevice::NewOnly));
    fresh.close();
    EXPECT_EQ(ModeOf(fresh.fileName()), 0600u);

    // An ordinary open gives 0666 & ~0022 = 0644, so this file starts out readable by others and
    // the later 0600 shows that an existing file is tightened too.
    QFile old(dir.filePath("old.eml"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_EQ(ModeOf(old.fileName()), 0644u);
    ASSERT_TRUE(Platform::OpenPrivateFile(old, QIODevice::WriteOnly | QIODevice::Truncate));
    old.close();
    EXPECT_EQ(ModeOf(old.fileName()), 0600u);

    // NewOnly has to refuse a name that is in use, even by a file that is already private.
    QFile taken(fresh.fileName());
    EXPECT_FALSE(Platform::OpenPrivateFile(taken, QIODevice::WriteOnly | QIODevice::NewOnly));
}

} // namespace
