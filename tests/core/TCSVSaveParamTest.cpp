/*
 * Checks the CSV save options and the naming of spreadsheet columns. The first test takes one
 * options object from its defaults through SetFileEncoding, Assign and comparison, so its steps
 * depend on the state left by those before; the second is an independent table of cases.
 */
#include "TCSVSaveParam.h"
#include "CSV.h"

#include <gtest/gtest.h>

TEST(TCSVSaveParamTest, DefaultsEncodingAndEquality) {
    TCSVSaveParam p;
    EXPECT_TRUE(p.FileName.isEmpty());
    EXPECT_EQ(p.SaveType, 0);
    EXPECT_TRUE(p.MakeBackup);
    EXPECT_EQ(p.FileEncoding, 0);

    p.SetFileEncoding(1);
    EXPECT_EQ(p.FileEncoding, 1);
    // A rejected encoding is ignored, not clamped or reset, so the 1 set above survives both
    // calls.
    p.SetFileEncoding(2);
    EXPECT_EQ(p.FileEncoding, 1);
    p.SetFileEncoding(-1);
    EXPECT_EQ(p.FileEncoding, 1);

    EXPECT_EQ(TCSVSaveParam::EncodingToCodePage(0), 0);
    EXPECT_EQ(TCSVSaveParam::EncodingToCodePage(1), 65001);
    EXPECT_EQ(TCSVSaveParam::EncodingToCodePage(7), 0);

    TCSVSaveParam q;
    q.FileName = QStringLiteral("out.csv");
    q.SaveType = 1;
    q.MakeBackup = false;
    q.FileEncoding = 5; // a stray value does not travel through Assign
    p.Assign(q);
    EXPECT_EQ(p.FileName, QStringLiteral("out.csv"));
    EXPECT_EQ(p.SaveType, 1);
    EXPECT_FALSE(p.MakeBackup);
    EXPECT_EQ(p.FileEncoding, 1);
    EXPECT_FALSE(p.Equals(q));
    q.FileEncoding = 1;
    EXPECT_TRUE(p.Equals(q));
    EXPECT_TRUE(p == q);
    q.FileName = QStringLiteral("OUT.csv");
    EXPECT_TRUE(p != q);
}

TEST(TCsvUtilityTest, ColumnNames) {
    struct Case {
        int index;
        const char* name;
    } cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},     {51, "AZ"},  {52, "BA"},
                 {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}, {16384, ""}, {-1, ""}};
    // The letters count in base 26 without a zero digit: 701 is ZZ, so 702 needs a third letter.
    // Index 16384 is the first one past the limit and gives an empty name.
    for (const auto& c : cases) {
        EXPECT_EQ(Csv::TCsvUtility::GetColName(c.index), QString::fromLatin1(c.name)) << c.index;
        EXPECT_EQ(Csv::TCsvUtility::TColumnName::Get(c.index), QString::fromLatin1(c.name)) << c.index;
    }
    EXPECT_EQ(Csv::TCsvUtility::MAX_COL_COUNT, 16384);
}
