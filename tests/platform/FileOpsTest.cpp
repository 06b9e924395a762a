/*
 * Checks that renaming and moving refuse an existing target, even across file systems, and that a
 * bounded read stops one byte past its limit without reserving memory for the whole limit. The
 * tests prepare files with Write and judge the outcome by reading the content back.
 */
#include "FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the calling test, and it needs a function that
    // returns void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    // The marker tells a missing file from an empty one.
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
    // This also shows that the refused rename left "a" in place; the error argument may be
    // omitted.
    EXPECT_TRUE(Platform::RenameNoReplace(dir.filePath("a"), dir.filePath("c")));
    EXPECT_EQ(Read(dir.filePath("c")), "a");
}

// /dev/shm is a separate file system on Linux; a move there takes the copy-then-remove path.
TEST(FileOpsTest, MoveAcrossFileSystems) {
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/keltra-test-XXXXXX"));
    struct stat a {
    }, b{};
    // Equal device numbers mean one file system, where a plain rename could do the move and the
    // copying would go untested.
    if (!there.isValid() || ::stat(QFile::encodeName(here.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(there.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    QDir().mkpath(here.filePath("folder/sub"));
    Write(here.filePath("folder/sub/mail.eml"), "mail");
    // The target is relative, so the link still points at the moved mail.
    ASSERT_TRUE(QFile::link("sub/mail.eml", here.filePath("folder/link")));
    EXPECT_TRUE(Platform::MoveNoReplace(here.filePath("folder"), there.filePath("folder")));
    EXPECT_FALSE(QFileInfo::exists(here.filePath("folder")));
    EXPECT_EQ(Read(there.filePath("folder/sub/mail.eml")), "mail");
    EXPECT_TRUE(QFileInfo(there.filePath("folder/link")).isSymLink());

    Write(here.filePath("x"), "new");
    Write(there.filePath("x"), "old");
    EXPECT_FALSE(Platform::MoveNoReplace(here.filePath("x"), there.filePath("x")));
    EXPECT_EQ(Read(there.filePath("x")), "old");
    // A refused move must leave the source, or its content would be lost.
    EXPECT_EQ(Read(here.filePath("x")), "new");
}

} // namespace

// Files, and a pipe that tells no size: every byte up to the limit, one more past it, and no buffer
// of the limit's size for a small file (an INI file was read into 64 MB every time).
TEST(FileOpsTest, ReadBoundedTakesUpToOneByteMoreThanTheLimit) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    const qint64 limit = qint64(3) << 20;
    for (const qint64 size : {qint64(0), qint64(10), limit, limit + 1, limit + 5000}) {
        Write(path, QByteArray(size, 'x'));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = Platform::ReadBounded(f, limit);
        // A result of limit + 1 bytes tells the caller that the input is too long, while exactly
        // limit bytes still fits.
        EXPECT_EQ(bytes.size(), std::min(size, limit + 1)) << size;
        // For the 10-byte file the buffer must stay below 2 * 10 + 4096 = 4116 bytes, far from 3
        // MiB.
        EXPECT_LT(bytes.capacity(), 2 * std::min(size, limit + 1) + 4096) << size;
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const QByteArray sent(60000, 'p'); // within the pipe's buffer
    // Nothing reads the pipe yet, so sending more than it can hold would block here forever.
    ASSERT_EQ(::write(fds[1], sent.constData(), size_t(sent.size())), sent.size());
    ::close(fds[1]);
    // The write end had to be closed first, because the reader sees the end of the data only once
    // no writer is left.
    QFile pipe;
    ASSERT_TRUE(pipe.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(Platform::ReadBounded(pipe, limit), sent);
}
