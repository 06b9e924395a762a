/*
 * Fills a temporary folder and checks which files TFileSearcher hands out and in what order. A
 * caller sets the folder and options, then calls FindNext until it returns false, reading
 * GetFileName after each success.
 */
#include "FileSearcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FileSearcherTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    void touch(const QString& rel) {
        QDir().mkpath(QFileInfo(tmp.filePath(rel)).absolutePath());
        QFile f(tmp.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Once the search has ended it stays ended: another FindNext is false and the name is empty.
    QStringList drain(TFileSearcher& s) {
        QStringList out;
        while (s.FindNext())
            out << QDir(tmp.path()).relativeFilePath(s.GetFileName());
        EXPECT_FALSE(s.FindNext());
        EXPECT_EQ(s.GetFileName(), "");
        return out;
    }
};

TEST_F(FileSearcherTest, OwnFilesSortedThenSubFoldersDepthFirst) {
    for (const char* f : {"b.eml", "A.EML", "c.txt", "noext", "sub/z.eml", "sub/deeper/y.eml", "sub/x.eml",
                          ".hidden/h.eml", ".dot.eml"})
        touch(f);
    QDir().mkpath(tmp.filePath("empty"));
    // This link leads back to the top folder, so a search that followed it would list files again
    // or never end.
    ASSERT_TRUE(QFile::link(tmp.path(), tmp.filePath("sub/loop")));

    TFileSearcher s;
    s.SetFolder(tmp.path()); // no trailing delimiter
    EXPECT_EQ(drain(s), QStringList({"A.EML", "b.eml", "c.txt", "noext"}));

    s.SetSearchSubFolders(true);
    s.SetExtensions({"eml", "EML", ""});
    // The empty extension does not match noext, hidden entries are left out, and the files of sub
    // come before those of sub/deeper.
    EXPECT_EQ(drain(s), QStringList({"A.EML", "b.eml", "sub/x.eml", "sub/z.eml", "sub/deeper/y.eml"}));
}

TEST_F(FileSearcherTest, PathsAreFolderPlusNameAndSettingsRestart) {
    touch("one.mbox");
    touch("two.mbox");
    TFileSearcher s;
    s.SetFolder(tmp.path() + "/");
    ASSERT_TRUE(s.FindNext());
    EXPECT_EQ(s.GetFileName(), tmp.path() + "/one.mbox");
    // Without the restart the next call would give two.mbox.
    s.SetExtensions({"*"}); // restart: from the first file again
    ASSERT_TRUE(s.FindNext());
    EXPECT_EQ(s.GetFileName(), tmp.path() + "/one.mbox");
}

TEST_F(FileSearcherTest, EmptyOrMissingFolderFindsNothing) {
    TFileSearcher s;
    s.SetFolder(tmp.path());
    s.SetSearchSubFolders(true);
    EXPECT_FALSE(s.FindNext());
    s.SetFolder(tmp.filePath("missing"));
    EXPECT_FALSE(s.FindNext());
    touch("a.txt");
    s.SetFolder(tmp.path());
    s.SetExtensions({"eml"});
    EXPECT_FALSE(s.FindNext());
}

} // namespace
