/*
 * Checks the program's settings object, a single instance that reads its ini file when first asked
 * for and saves when freed. The tests put a file in place, get the instance, change fields or the
 * recent list, free it, and then read the file from disk. Plain fields reach the file through Save
 * or FreeInstance, while changes to the recent list are written at once. The exit save needs an
 * existing file, so the order of creating, deleting and freeing decides the outcome.
 */
#include "Tappini.h"
#include "IniFile.h"
#include "Tcharnkfconv.h"
#include "UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AppIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        old = qgetenv("XDG_CONFIG_HOME");
        // The settings folder is derived from this variable, so it must be set before the first
        // GetInstance. The old value is kept because the environment belongs to the whole process.
        qputenv("XDG_CONFIG_HOME", tmp.path().toUtf8());
        file = tmp.filePath("Orbanis/Keltra/Keltra.ini");
    }
    void TearDown() override {
        // Frees first, while the variable still leads to the test's folder, as freeing may save.
        // It also makes the next test start with a new instance; tests that already freed theirs
        // come through here as well.
        TAppIni::FreeInstance();
        qputenv("XDG_CONFIG_HOME", old);
    }
    // Call it before GetInstance, since the values are read when the instance is created. It makes
    // the folder itself because the program has not run yet.
    void Write(const QStringList& lines) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        TMemIniFile ini(file);
        ini.SetStrings(lines);
        ini.UpdateFile();
    }
    // Opens the file anew each time, so it shows what is on disk and not what the instance holds
    // in memory.
    QString Read(const QString& section, const QString& key) {
        return TMemIniFile(file).ReadString(section, key);
    }

    QByteArray old;
    QTemporaryDir tmp;
    QString file;
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope{&ui};
};

TEST_F(AppIniTest, FreshUserGetsAFolderButNoFileUntilSomethingIsStored) {
    TAppIni& ini = TAppIni::GetInstance();
    EXPECT_EQ(ini.GetFileName(), file);
    EXPECT_TRUE(QFileInfo(QFileInfo(file).absolutePath()).isDir());
    EXPECT_EQ(ini.WindowHeight, 437);
    EXPECT_EQ(ini.WindowWidth, 464);
    EXPECT_FALSE(ini.InTaskTray);
    ini.WindowHeight = 600;
    TAppIni::FreeInstance();
    // The changed height is lost here: freeing saves only into a file that already exists.
    EXPECT_FALSE(QFile::exists(file));

    // Unlike a changed field, a new recent file is written at once, and this creates the file.
    TAppIni::GetInstance().AddRecentFile("/p/a.KLX");
    EXPECT_TRUE(QFile::exists(file));
    TAppIni::GetInstance().WindowHeight = 600;
    TAppIni::FreeInstance(); // the file exists now, so the exit save writes
    EXPECT_EQ(Read("INFO", "WindowHeight"), "600");
    EXPECT_EQ(TMemIniFile(file).ReadSection("INFO"),
              QStringList({"LastParamFile", "WindowHeight", "WindowWidth", "FWindowMonitors",
                           "RestoreWindowSize", "RestoreParamFile", "InTaskTray", "UseNkf32DLL"}));
    EXPECT_TRUE(ui.Records().isEmpty());
}

TEST_F(AppIniTest, SaveWritesInfoInOrderAndKeepsOtherSections) {
    Write({"[Setting File]", "File0=/p/x.KLX", "[INFO]", "WindowWidth=800", "RestoreParamFile=1", "[Other]",
           "k=v"});
    TAppIni& ini = TAppIni::GetInstance();
    EXPECT_EQ(ini.WindowWidth, 800);
    EXPECT_TRUE(ini.RestoreParamFile);
    EXPECT_EQ(ini.WindowHeight, 437);
    ini.LastParamFile = "/p/日本語 'a'.KLX";
    ini.FWindowMonitors = 2;
    ini.RestoreWindowSize = true;
    ini.Save();
    // The file began with two INFO keys; a save writes the full set of eight.
    EXPECT_EQ(TMemIniFile(file).ReadSection("INFO").size(), 8);
    EXPECT_EQ(Read("Other", "k"), "v");
    EXPECT_EQ(Read("Setting File", "File0"), "/p/x.KLX");
    TAppIni::FreeInstance();
    // A new instance has to read the file, so the values below have made the whole trip with
    // quotes, blanks and Japanese letters intact.
    TAppIni& again = TAppIni::GetInstance();
    EXPECT_EQ(again.LastParamFile, "/p/日本語 'a'.KLX");
    EXPECT_EQ(again.FWindowMonitors, 2);
    EXPECT_TRUE(again.RestoreWindowSize);
}

TEST_F(AppIniTest, RecentListMovesDropsAndRemoves) {
    TAppIni& ini = TAppIni::GetInstance();
    // Each path goes to the front, so counting down from 9 leaves the list as 0 to 9 with 0 first.
    for (int i = 9; i >= 0; --i)
        ini.AddRecentFile(QString("/p/%1.KLX").arg(i));
    EXPECT_EQ(ini.GetRecentFiles().size(), 10);
    // A path already listed moves to the front instead of appearing twice, so the size stays 10.
    ini.AddRecentFile("/p/5.KLX");
    EXPECT_EQ(ini.GetRecentFiles(),
              QStringList({"/p/5.KLX", "/p/0.KLX", "/p/1.KLX", "/p/2.KLX", "/p/3.KLX", "/p/4.KLX", "/p/6.KLX",
                           "/p/7.KLX", "/p/8.KLX", "/p/9.KLX"}));
    ini.AddRecentFile("/p/NEW.KLX");
    EXPECT_EQ(ini.GetRecentFiles().size(), 10);
    EXPECT_EQ(ini.GetRecentFiles().first(), "/p/NEW.KLX");
    // The list was full at ten, so the new entry pushed out the last one, 9.
    EXPECT_FALSE(ini.GetRecentFiles().contains("/p/9.KLX"));
    ini.AddRecentFile("/p/new.KLX"); // another file: case matters
    EXPECT_EQ(ini.GetRecentFiles().mid(0, 2), QStringList({"/p/new.KLX", "/p/NEW.KLX"}));

    // Keys count from 0, so File2 is the third entry; after the additions above it holds /p/5.KLX.
    const QString third = Read("Setting File", "File2");
    ini.RemoveRecentFile(third);
    const QStringList keys = TMemIniFile(file).ReadSection("Setting File");
    // Removing deletes just that key: the later ones keep their numbers and File2 stays open.
    EXPECT_EQ(keys,
              QStringList({"File0", "File1", "File3", "File4", "File5", "File6", "File7", "File8", "File9"}));
    // Reading steps over the gap instead of stopping at it, so nine entries remain and not two.
    EXPECT_EQ(ini.GetRecentFiles().size(), 9);
    EXPECT_FALSE(ini.GetRecentFiles().contains(third));
    ini.RemoveRecentFile("/p/none.KLX");
    // A path that is not listed changes nothing.
    EXPECT_EQ(TMemIniFile(file).ReadSection("Setting File").size(), 9);
    ini.AddRecentFile("/p/z.KLX"); // the gap closes again
    EXPECT_EQ(TMemIniFile(file).ReadSection("Setting File").size(), 10);
}

TEST_F(AppIniTest, FileDeletedDuringTheRunStaysDeleted) {
    Write({"[INFO]", "WindowWidth=800"});
    TAppIni::GetInstance().WindowWidth = 900;
    QFile::remove(file);
    TAppIni::FreeInstance();
    // The check for the file is made when the instance is freed, not when it was loaded; otherwise
    // the changed width would bring the file back.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(AppIniTest, TraySwitchOfAMinimisedUnattendedStartIsKept) {
    Write({"[INFO]", "InTaskTray=0"});
    TAppIni::GetInstance().InTaskTray = true; // what "-a ... /minimize" does
    TAppIni::FreeInstance();
    EXPECT_EQ(Read("INFO", "InTaskTray"), "1");
}

TEST_F(AppIniTest, NkfSwitchReachesTheDecoder) {
    Write({"[INFO]", "UseNkf32DLL=1"});
    TAppIni& ini = TAppIni::GetInstance();
    EXPECT_TRUE(ini.GetUseNkf32DLL());
    // Creating the instance passes the loaded switch on to the converter, with no call from the
    // test.
    EXPECT_TRUE(TCharNkfConv::GetInstance().GetUseNkf()); // the nkf package is installed here
    ini.SetUseNkf32DLL(false);
    // The setter reaches the converter at once, but the file changes only with the Save below.
    EXPECT_FALSE(TCharNkfConv::GetInstance().GetUseNkf());
    ini.Save();
    EXPECT_EQ(Read("INFO", "UseNkf32DLL"), "0");
}

} // namespace

namespace {

// A damaged settings file past the reader's limits: told at start, naming the file; the program goes
// on with its defaults and an empty recent list (a menu asks for it at any time), and the file is
// left as it was.
TEST_F(AppIniTest, ASettingsFilePastTheReadersLimitsIsToldAndLeftAlone) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QByteArray damaged;
    // The loop includes its upper bound and so writes kMaxSections + 1 sections, just one more
    // than the reader accepts.
    for (qsizetype i = 0; i <= TMemIniFile::kMaxSections; ++i)
        damaged += "[s" + QByteArray::number(i) + "]\n";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();
    TAppIni& ini = TAppIni::GetInstance();
    EXPECT_EQ(ini.WindowHeight, 437);
    // One message in all, and it is asserted before entry 0 is read.
    ASSERT_EQ(ui.Records().size(), 1);
    EXPECT_TRUE(ui.Records()[0].message.contains(file)) << ui.Records()[0].message.toStdString();
    EXPECT_TRUE(ini.GetRecentFiles().isEmpty());
    // Opening a project adds it to the list: that is passed over, and the project still opens.
    EXPECT_NO_THROW(ini.AddRecentFile("/p/a.KLX"));
    EXPECT_NO_THROW(ini.RemoveRecentFile("/p/a.KLX"));
    TAppIni::FreeInstance();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing all bytes shows that neither the two list calls nor the save on freeing wrote to
    // the file.
    EXPECT_EQ(f.readAll(), damaged);
}

} // namespace
