/*
 * Moves two files of the same name to the trash and checks the free name picked for the second,
 * x.2.eml, and the info file written beside it.
 */
#include "Trash.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(TrashTest, MovesUnderFreeNamesWithInfo) {
    QTemporaryDir dir;
    // Leads the trash into the temporary folder, so the user's own is not touched.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    QDir().mkpath(dir.filePath("a"));
    QDir().mkpath(dir.filePath("b"));
    WriteBytes(dir.filePath("a/x.eml"), "one");
    WriteBytes(dir.filePath("b/x.eml"), "two");
    EXPECT_TRUE(Platform::MoveToTrash(dir.filePath("a/x.eml")));
    EXPECT_TRUE(Platform::MoveToTrash(dir.filePath("b/x.eml")));
    EXPECT_FALSE(Platform::MoveToTrash(dir.filePath("b/x.eml"))); // gone already
    const QString trash = dir.filePath("data/Trash");
    EXPECT_EQ(Platform::TrashDir(), trash);
    EXPECT_EQ(ReadBytes(trash + "/files/x.eml"), "one");
    EXPECT_EQ(ReadBytes(trash + "/files/x.2.eml"), "two");
    const QByteArray info = ReadBytes(trash + "/info/x.2.eml.trashinfo");
    // Only the start is compared, since the deletion date depends on when the test runs.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QFile::encodeName(dir.filePath("b/x.eml")) +
                                "\nDeletionDate="))
        << info.constData();
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
