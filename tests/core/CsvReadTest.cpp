/*
 * Checks CSV reading from the low-level helpers up to the header-aware parser and the row sorter.
 * Files to read are first written with SaveToFile into a temporary folder, so those tests cover
 * writing and reading together. A file that can't be read shows differently at each level: the
 * static loader throws, TCsv returns false with a message, and the parser hands back an object
 * whose IsOk is false.
 */
#include "CSV.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Csv;

TEST(CsvExtrasTest, ColumnIndexesAndNames) {
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"A", 0},    {"Z", 25}, {"AA", 26}, {"ZZ", 701}, {"AAA", 702}, {"XFD", 16383},
                 {"XFE", -1}, {"a", -1}, {"", -1},   {"A1", -1},  {"AAAA", -1}};
    // Letters count as base-26 digits from A=1, less one at the end: "XFD" is 24*676 + 6*26 + 4 -
    // 1 = 16383, the last column allowed. Lower case, digits and the empty name give -1.
    for (const auto& c : cases)
        EXPECT_EQ(TCsvUtility::GetColIndex(c.name), c.index) << c.name;
    EXPECT_EQ(TCsvUtility::GetColNames(3, "[", "]"), (QStringList{"[A]", "[B]", "[C]"}));
    EXPECT_EQ(TCsvUtility::GetAllColNames().size(), TCsvUtility::MAX_COL_COUNT);
    EXPECT_EQ(TCsvUtility::GetAllColNames().back(), "XFD");
    // Clearing must not leave later callers with an empty list.
    TCsvUtility::ClearAllColNames();
    EXPECT_EQ(TCsvUtility::GetAllColNames().front(), "A");
}

TEST(CsvExtrasTest, TextAndSaveToFile) {
    // A row of one empty cell is written as a pair of quotes, which keeps it distinct from a blank
    // line.
    EXPECT_EQ(TCsvUtility::CsvToText({{"a", "b c"}, {""}}), "a,\"b c\"\r\n\"\"\r\n");

    QTemporaryDir dir;
    const QString path = dir.filePath("s.csv");
    ASSERT_TRUE(TCsvUtility::SaveToFile(path, {{"名前"}, {"x"}}, "\n", true));
    // With false the rows are added to the existing file and the row of names is not repeated.
    ASSERT_TRUE(TCsvUtility::SaveToFile(path, {{"名前"}, {"y"}}, "\n", false));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x96\xBC\x91\x4F\r\nx\r\ny\r\n"));
    EXPECT_EQ(TCsvUtility::LoadFromFile(path), (TRows{{"名前"}, {"x"}, {"y"}}));
    EXPECT_THROW(TCsvUtility::LoadFromFile(dir.filePath("missing.csv")), EInOutError);
}

TEST(CsvExtrasTest, Reader) {
    TCsv csv;
    // The second argument of the load below skips the first line. A vertical tab ends a row just
    // as CRLF does, so "b" starts a row of its own, and short rows are padded to three cells. The
    // \x01 is dropped, CRLF inside quotes becomes \n, and a quote in the middle of an unquoted
    // cell stays.
    const QString text = QStringLiteral("skip me\r\n"
                                        "id,name,memo\r\n"
                                        "1,\"Yamada, Taro\",\"two\r\nlines\"\r\n"
                                        "2,\"say \"\"hi\"\"\",a\vb\r\n"
                                        "3\x01,x\"y\r\n");
    ASSERT_TRUE(csv.LoadFromString(text, 1));
    EXPECT_EQ(csv.GetRows(), (TRows{{"id", "name", "memo"},
                                    {"1", "Yamada, Taro", "two\nlines"},
                                    {"2", "say \"hi\"", "a"},
                                    {"b", "", ""},
                                    {"3", "x\"y", ""}}));
    EXPECT_EQ(csv.GetCell(1, 1), "Yamada, Taro");
    EXPECT_EQ(csv.GetCell(9, 0), "");
    EXPECT_EQ(csv.GetColCount(), 3);

    EXPECT_FALSE(csv.LoadFromString("a", -1));
    EXPECT_EQ(csv.GetErrorMessage(), "見出し行の行番号が不正です。");
    EXPECT_FALSE(csv.LoadFromFile("/no/such/file.csv"));
    EXPECT_TRUE(csv.GetErrorMessage().contains("/no/such/file.csv"));
    // Rows of the earlier successful load must not survive a failed one.
    EXPECT_EQ(csv.GetRowCount(), 0);
}

TEST(CsvExtrasTest, ParserAndSorter) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.csv");
    ASSERT_TRUE(
        TCsvUtility::SaveToFile(path, {{"id", "name", "id"}, {"2", "b", "x"}, {"1", "a"}}, "\n", true));
    const auto data = TCSVParser::LoadFromFile(path);
    ASSERT_TRUE(data->IsOk());
    EXPECT_EQ(data->GetRowCount(), 2);
    EXPECT_EQ(data->GetRow(0).GetCell("id"), "2"); // the first column of a name wins
    EXPECT_EQ(data->GetRow(1).GetCell("name"), "a");
    EXPECT_EQ(data->GetRow(1).GetCell(2), "");
    EXPECT_EQ(data->GetRow(0).GetCell("none"), "");
    EXPECT_TRUE(data->IsHeaderContains({"id", "name"}));
    EXPECT_FALSE(data->IsHeaderContains({"id", "memo"}));
    EXPECT_EQ(data->Rows().size(), 2u);
    EXPECT_FALSE(TCSVParser::LoadFromFile(dir.filePath("none.csv"))->IsOk());

    TRows rows{{"title"}, {"b", "2"}, {"a", "9"}, {"b", "1"}};
    // Each key is a column and a direction, where 1 reverses the order: column 0 ascending, then
    // column 1 descending, so "b,2" comes before "b,1".
    const std::vector<TSortInfo> keys{{0, 0}, {1, 1}};
    EXPECT_EQ(TSorter::Compare(keys, rows[1], rows[2]), 1);
    EXPECT_EQ(TSorter::Compare(keys, rows[1], rows[1]), 0);
    TSorter::Sort(keys, rows, true);
    EXPECT_EQ(rows, (TRows{{"title"}, {"a", "9"}, {"b", "2"}, {"b", "1"}}));
    EXPECT_EQ(TSorter::SaveToString(keys), "0,0,1,1");
    EXPECT_EQ(TSorter::LoadFromString("0,0,1,1"), keys);
}
