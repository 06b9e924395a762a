/*
 * Exercises replacing a file as a whole: the new content is either fully in place or the old file
 * stays as it was. WriteFileSafely does this in one call, while TSafeFileWriter is driven step by
 * step through Open and Write, with Commit left out to test giving up. After successes and
 * failures alike the folder is listed, so a leftover temporary file fails the test.
 */
#include "FileOps.h"
#include "SafeFile.h"
#include "TestSupport.h"

#include "../support/FullFileSystem.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Platform::TSafeFileWriter;
using Platform::WriteFileSafely;

namespace {

// Includes the set-id and sticky bits, and gives -1 when the path cannot be examined, a value no
// real mode has.
int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Hidden entries are listed as well, so a temporary file whose name starts with a dot is not
// overlooked. Sorting by name lets the result be compared with a fixed list.
QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(SafeFileTest, ReplacesWholeAndKeepsModeAndLinks) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    // The umask can be read only by setting it, so a value is set for a moment and the old one put
    // back.
    const mode_t mask = ::umask(022);
    ::umask(mask);

    ASSERT_TRUE(WriteFileSafely(path, "one"));
    EXPECT_EQ(ReadBytes(path), "one");
    // A new file gets the usual mode: with a umask of 022, 0666 & ~022 = 0644.
    EXPECT_EQ(ModeOf(path), 0666 & ~int(mask));

    // An existing file keeps its mode; an explicit mode is always applied.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(WriteFileSafely(path, "two"));
    EXPECT_EQ(ReadBytes(path), "two");
    EXPECT_EQ(ModeOf(path), 0640);
    ASSERT_TRUE(WriteFileSafely(path, "secret", nullptr, 0600));
    EXPECT_EQ(ModeOf(path), 0600);

    // Through a link the file it names is replaced and the link stays.
    ASSERT_TRUE(QFile::link(path, dir.filePath("link")));
    ASSERT_TRUE(WriteFileSafely(dir.filePath("link"), "three"));
    EXPECT_TRUE(QFileInfo(dir.filePath("link")).isSymLink());
    EXPECT_EQ(ReadBytes(path), "three");

    EXPECT_EQ(Entries(dir.path()), QStringList({"a.txt", "link"})); // no temporary file left
}

TEST(SafeFileTest, FailuresSayWhyAndLeaveNothingBehind) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(WriteFileSafely(dir.filePath("no/such/folder/a.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    EXPECT_FALSE(WriteFileSafely(dir.filePath("sub"), "x", &error)); // a folder is never replaced
    EXPECT_FALSE(error.isEmpty());

    // A write given up before Commit leaves the old file and no temporary one.
    WriteBytes(dir.filePath("keep.txt"), "old");
    {
        // The inner block ends the writer's life without a Commit, so its destructor has to
        // discard what was written.
        TSafeFileWriter file(dir.filePath("keep.txt"));
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("new content"));
    }
    EXPECT_EQ(ReadBytes(dir.filePath("keep.txt")), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList({"keep.txt", "sub"}));
}

TEST(SafeFileTest, FullDiskKeepsTheOldFileByteForByte) {
    TFullFileSystem fs;
    KELTRA_NEED_FULL_FILE_SYSTEM(fs);
    const QByteArray old = "old content\r\n";
    ASSERT_TRUE(fs.Put("data.ini", old));
    // The old file has to be stored before the space is used up.
    ASSERT_TRUE(fs.Fill());

    QString error;
    // The 10000 bytes need room that the filled file system does not have, so the write fails and
    // the reported text must be the one for ENOSPC.
    EXPECT_FALSE(WriteFileSafely(fs.Path("data.ini"), QByteArray(10000, 'n'), &error));
    EXPECT_EQ(error, Platform::SystemErrorText(ENOSPC));
    EXPECT_EQ(ReadBytes(fs.Path("data.ini")), old);
    EXPECT_EQ(Entries(fs.Path(".")), QStringList({".filler", "data.ini"}));
}
