/*
 * Checks how window, grid and CSV settings pass between TParamFormConvert and the [FORM_CONVERT]
 * section of a project file. Project writes the given lines to a temporary file, which a test then
 * loads or saves over. Missing or unusable values are replaced by defaults on loading. The
 * recording user interaction reports a fixed screen size, so the default window position doesn't
 * depend on the machine.
 */
#include "Tparamformconvert.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "UserInteraction.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ParamFormConvertTest : public ::testing::Test {
protected:
    void SetUp() override { ui.SetPrimaryScreenSize(QSize(1920, 1080)); }
    QString Project(const QStringList& lines) {
        const QString path = dir.filePath("p.KLX");
        TMemIniFile ini(path);
        ini.SetStrings(lines);
        ini.UpdateFile();
        return path;
    }
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope{&ui};
    QTemporaryDir dir;
};

TEST_F(ParamFormConvertTest, MissingSectionGivesCentredHalfScreenAndDefaults) {
    TParamFormConvert p;
    // Set before loading so that the 0 expected below shows that Load resets the value and doesn't
    // keep the old one.
    p.SetCsvFileBackup(2);
    p.Load(Project({"[SYSTEM]", "VERSION=7"}));
    // Half of 1920 x 1080 is 960 x 540. Centred, that leaves (1920 - 960) / 2 = 480 at the left
    // and (1080 - 540) / 2 = 270 at the top.
    EXPECT_EQ(p.GetWindowWidth(), 960);
    EXPECT_EQ(p.GetWindowHeight(), 540);
    EXPECT_EQ(p.GetWindowLeft(), 480);
    EXPECT_EQ(p.GetWindowTop(), 270);
    EXPECT_EQ(p.GetColumnWidth(0), 50);
    EXPECT_EQ(p.GetColumnWidth(7), 100);
    EXPECT_FALSE(p.GetConvertFormSize());
    EXPECT_EQ(p.GetCsvFileBackup(), 0);
    EXPECT_TRUE(p.IsCsvFileWriteColumn());
    EXPECT_EQ(p.GetCsvLinefeed(), "\n");
}

TEST_F(ParamFormConvertTest, ReadsOnlyWhatItsSwitchesAllowAndMapsRanges) {
    TParamFormConvert p;
    p.Load(Project({"[FORM_CONVERT]", "ConvertFormSize=0", "WindowLeft=10", "ConvertFormColSize=1",
                    "GridCellCount=3", "GridWidth0=0", "GridWidth2=70", "CsvLinefeedCode=2",
                    "CsvFileExistConfirm=7", "CsvFileBackup=-1", "CsvFileWriteColumn=2"}));
    EXPECT_EQ(p.GetWindowLeft(), 480);   // not read while ConvertFormSize is off
    EXPECT_EQ(p.GetColumnWidth(0), 50);  // stored 0
    EXPECT_EQ(p.GetColumnWidth(1), 100); // missing key
    EXPECT_EQ(p.GetColumnWidth(2), 70);
    // The stored 2, 7 and -1 are outside the accepted ranges and read as 0.
    EXPECT_EQ(p.GetCsvLinefeedCode(), 0);
    EXPECT_EQ(p.GetCsvFileExistConfirm(), 0);
    EXPECT_EQ(p.GetCsvFileBackup(), 0);
    // A stored 2 turns this off, although a missing key turns it on.
    EXPECT_FALSE(p.IsCsvFileWriteColumn());
}

TEST_F(ParamFormConvertTest, SaveWritesItsKeysInOrderAndLeavesTheRest) {
    const QString path = Project({"[SYSTEM]", "VERSION=7", "[CSV]", "FILE=a.csv"});
    TParamFormConvert p;
    p.SetConvertFormSize(true);
    p.SetWindowLeft(1);
    p.SetWindowTop(2);
    p.SetWindowHeight(3);
    p.SetWindowWidth(4);
    p.SetConvertFormColSize(true);
    p.SetColumnWidths({0, 80});
    p.SetCsvLinefeedCode(1);
    p.SetCsvFileExistConfirm(2);
    p.Save(path);
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString("CSV", "FILE"), "a.csv");
    // The width 0 is saved as 100, even for the first column, whose default on loading is 50. That
    // is why it comes back as 100 below.
    EXPECT_EQ(ini.ReadSectionValues("FORM_CONVERT"),
              QStringList({"ConvertFormSize=1", "WindowLeft=1", "WindowTop=2", "WindowHeight=3",
                           "WindowWidth=4", "ConvertFormColSize=1", "GridCellCount=2", "GridWidth0=100",
                           "GridWidth1=80", "CsvLinefeedCode=1", "CsvFileExistConfirm=2", "CsvFileBackup=0",
                           "CsvFileWriteColumn=0"}));
    TParamFormConvert back;
    back.Load(path);
    EXPECT_EQ(back.GetWindowWidth(), 4);
    EXPECT_EQ(back.GetColumnWidth(0), 100);
    EXPECT_EQ(back.GetCsvLinefeed(), "\r\n");
}

TEST_F(ParamFormConvertTest, UnwritableProjectRaisesAndKeepsValues) {
    TParamFormConvert p;
    p.SetCsvFileBackup(1);
    // The folders no/such don't exist, so the file can't be created.
    EXPECT_THROW(p.Save(dir.filePath("no/such/p.KLX")), EIniFileException);
    EXPECT_EQ(p.GetCsvFileBackup(), 1);
}

} // namespace
