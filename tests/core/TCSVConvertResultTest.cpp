/*
 * Checks TCSVConvertResult, a table of text rows with lettered columns and a header: storing and
 * reading cells, telling listeners, sorting, and writing CSV. AllRows() reads the table back row
 * by row so that it can be compared with plain vectors. Where the right result is hard to write
 * out by hand, the same rows also go straight through TCsvSorter or Csv::TCsvSaveFile, and the
 * table has to agree with them.
 */
#include "TCSVConvertResult.h"
#include "CSV.h"
#include "CoreTestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Rows = TCSVConvertResult::TRows;

Rows AllRows(const TCSVConvertResult& table) {
    Rows rows;
    for (int i = 0; i < table.GetRowCount(); ++i)
        rows.push_back(table.GetRow(i));
    return rows;
}

// Records what the table tells it, and what the table looks like at that moment.
class RecordingHandler : public TCSVConvertResultEventHandler {
public:
    // Storing the count at the time of the call shows the order of events: a call made before the
    // change took effect would record the old number.
    void OnRowsChanged(TCSVConvertResult& table) override { rowsChanged.push_back(table.GetRowCount()); }
    void OnColumnsChanged(TCSVConvertResult& table) override {
        columnsChanged.push_back(table.GetColCount());
    }
    std::vector<int> rowsChanged;
    std::vector<int> columnsChanged;
};

TEST(TCSVConvertResultTest, ListenersHearColumnChangesOnceEach) {
    TCSVConvertResult table;
    RecordingHandler a, b;
    table.AddEventHandler(&a);
    // Registered twice on purpose; it must still be told only once per change.
    table.AddEventHandler(&a);
    table.AddEventHandler(&b);
    table.SetColumnCount(3);
    table.AddRows(Rows{{"1", "2", "3"}});
    table.SetColumnCount(0);
    EXPECT_EQ(a.columnsChanged, (std::vector<int>{3, 0}));
    EXPECT_EQ(b.columnsChanged, (std::vector<int>{3, 0}));
    EXPECT_TRUE(a.rowsChanged.empty()); // appending rows tells nobody
}

TEST(TCSVConvertResultTest, CellTextsOfLettersHeaderAndRows) {
    TCSVConvertResult table;
    EXPECT_EQ(table.GetCellText(0, 2), QString()); // empty table
    table.SetColumnCount(28);
    // Two names for 28 columns, so the header cells from the third on read as empty.
    table.SetHeader({"番号", "氏名"});
    table.AddRows(Rows{{"1", "山田"}, {"2"}});
    EXPECT_EQ(table.GetColCount(), 28);
    EXPECT_EQ(table.GetRowCount(), 2);

    struct Case {
        int column, gridRow;
        const char* text;
    };
    // Grid row 0 holds the letters, row 1 the header, and data row n sits at grid row n + 2. With
    // 28 columns, index 27 is "AB" and index 28 is already outside. Missing cells and positions
    // outside the table give an empty text.
    for (const Case& c : {Case{0, 0, "A"}, Case{25, 0, "Z"}, Case{27, 0, "AB"}, Case{28, 0, ""},
                          Case{1, 1, "氏名"}, Case{2, 1, ""}, Case{0, 2, "1"}, Case{1, 2, "山田"},
                          Case{1, 3, ""}, Case{0, 4, ""}, Case{-1, 2, ""}, Case{0, -1, ""}})
        EXPECT_EQ(table.GetCellText(c.column, c.gridRow), QString::fromUtf8(c.text))
            << c.column << "," << c.gridRow;
}

TEST(TCSVConvertResultTest, ColumnNamesStopAtTheSheetLimit) {
    // One and two letters give 26 + 26 * 26 = 702 names, so index 701 is "ZZ" and 702 starts the
    // three-letter ones. Past the limit of 16384 columns the entries still exist but are empty; a
    // negative count gives no entries.
    const std::vector<QString> names = TCSVConvertResult::MakeColumnNames(16386);
    ASSERT_EQ(names.size(), 16386u);
    EXPECT_EQ(names[701], QStringLiteral("ZZ"));
    EXPECT_EQ(names[702], QStringLiteral("AAA"));
    EXPECT_EQ(names[16383], QStringLiteral("XFD"));
    EXPECT_EQ(names[16384], QString());
    EXPECT_TRUE(TCSVConvertResult::MakeColumnNames(-1).empty());
}

TEST(TCSVConvertResultTest, AddRowsKeepsEveryCellAsGiven) {
    TCSVConvertResult table;
    table.AddRows(Rows{{"a"}});
    // An empty batch adds no row, so the expected rows below have nothing for it.
    table.AddRows(Rows{});
    // Rows without cells, empty cells first, last and alone, a NUL, a surrogate pair, uneven lengths;
    // cells of Latin-1 letters (kept a byte each) before and after others, at odd offsets.
    const Rows odd{{},
                   {""},
                   {"", "x", ""},
                   {QString(QChar(0)) + "nul", QStringLiteral("𠮷野家"), "髙橋"},
                   {"b", "c", "d", "e", "f"},
                   {"é", "山", "abc", "ÿ", QStringLiteral("𠮷"), "Ā", "", "x"}};
    table.AddRows(odd);
    // Cells larger than a block, and enough rows to fill many blocks.
    const QString big(40000, QChar(u'長'));
    Rows many{{big, "after"}, {"short", big + big}};
    for (int i = 0; i < 20000; ++i)
        many.push_back({QString::number(i), QStringLiteral("山田 太郎 %1").arg(i), "taro@example.jp"});
    table.AddRows(many);

    Rows expected{{"a"}};
    expected.insert(expected.end(), odd.begin(), odd.end());
    expected.insert(expected.end(), many.begin(), many.end());
    EXPECT_EQ(AllRows(table), expected);
    // Data rows start at grid row 2. Row 0 is "a", the odd rows take 1 to 6 and the large ones
    // begin at 7, so data row 4 is the fourth odd row.
    EXPECT_EQ(table.GetCellText(1, 2 + 4), QStringLiteral("𠮷野家"));
    EXPECT_EQ(table.GetCellText(0, 2 + 7), big);
    EXPECT_EQ(table.GetCellText(5, 2 + 5), QString()); // past the row's cells
    EXPECT_TRUE(table.GetRow(-1).empty());
    EXPECT_TRUE(table.GetRow(table.GetRowCount()).empty());
}

TEST(TCSVConvertResultTest, SortIsStableOverManyRowsAndIgnoresUnknownOrders) {
    // Many rows with few distinct keys: a stable sort keeps the serial numbers rising within a key.
    TCSVConvertResult table;
    // Seven keys over 200000 rows give more than 28000 equal rows per key, enough for an unstable
    // sort to show.
    const int count = 200000;
    Rows rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::number(i % 7), QString::number(i)});
    // The rows are moved into the table, so the local vector must not be used afterwards.
    table.AddRows(std::move(rows));

    table.Sort({{0, 2}}); // an order that is neither ascending nor descending does nothing
    // Grid row 3 is data row 1, which still has serial number 1, so nothing has moved.
    EXPECT_EQ(table.GetCellText(1, 3), QStringLiteral("1"));

    // Order 1 is descending: the keys run from 6 down to 0, while the serial numbers within a key
    // must still rise.
    table.Sort({{0, 1}});
    const Rows sorted = AllRows(table);
    ASSERT_EQ(sorted.size(), size_t(count));
    for (size_t i = 1; i < sorted.size(); ++i) {
        const int key = sorted[i][0].toInt(), prevKey = sorted[i - 1][0].toInt();
        ASSERT_LE(key, prevKey) << i;
        if (key == prevKey) {
            ASSERT_LT(sorted[i - 1][1].toInt(), sorted[i][1].toInt()) << i;
        }
    }
    EXPECT_EQ(sorted.front()[0], QStringLiteral("6"));
}

// Texts chosen so that code-unit order differs from code-point order (a surrogate pair against
// U+FF21), with empty cells and rows too short for some keys.
Rows RandomRows(int count) {
    // The pair for U+20BB7 begins with the unit D842, which is below FF21, although its code point
    // is above it. Comparing by units or by code points therefore gives different orders.
    const QString texts[] = {
        "",   "a", "A", "ab", "b", "山田", "山", QStringLiteral("𠮷"), QStringLiteral("Ａ"),
        "10", "9", "é", "ÿ",  "Ā", "ÿa",   "a山"};
    // The fixed seed gives the same rows in each run, so a failure can be repeated.
    QRandomGenerator random(20261217);
    Rows rows;
    for (int i = 0; i < count; ++i) {
        TCSVConvertResult::TRow row;
        // Rows get 0 to 4 cells, so the highest column index is 3 and empty rows occur too.
        const int cells = int(random.bounded(5));
        for (int c = 0; c < cells; ++c)
            row.push_back(texts[random.bounded(int(std::size(texts)))]);
        rows.push_back(row);
    }
    return rows;
}

TEST(TCSVConvertResultTest, SortGivesTheOrderOfTheSorterOverTheRows) {
    const Rows rows = RandomRows(3000);
    // Besides ordinary keys the lists hold a column of -1, an order of 5, column 4, which no row
    // reaches, and no key at all. Whatever the sorter makes of these, the table must do the same.
    const std::vector<std::vector<TCsvSorter::TSortInfo>> keyLists = {
        {{0, 0}}, {{1, 1}}, {{3, 0}, {0, 1}}, {{2, 0}, {-1, 0}, {1, 5}, {0, 0}}, {{4, 0}}, {}};
    for (const auto& keys : keyLists) {
        TCSVConvertResult table;
        table.AddRows(rows);
        table.Sort(keys);
        Rows expected = rows;
        TCsvSorter::Sort(keys, expected, false);
        EXPECT_EQ(AllRows(table), expected) << TCsvSorter::SaveToString(keys).toStdString();
    }
}

TEST(TCSVConvertResultTest, SaveCsvWritesHeaderOnlyIntoANewFileAndKeepsTheTable) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    TCSVConvertResult table;
    table.SetColumnCount(2);
    table.SetHeader({"番号", "メモ"});
    table.AddRows(Rows{{"1", "a,b"}, {"2", "line\r\nbreak"}});

    // The second argument replaces line breaks inside cells, so CR LF in the memo becomes a single
    // LF, while rows still end in CR LF. Code page 65001 is UTF-8 and brings the byte order mark.
    Csv::TCsvSaveFile overwrite(path, QStringLiteral("\n"), 65001);
    ASSERT_TRUE(table.SaveCsv(overwrite, true, true));
    const QByteArray expected =
        "\xEF\xBB\xBF" + QStringLiteral("番号,メモ\r\n").toUtf8() + "1,\"a,b\"\r\n2,\"line\nbreak\"\r\n";
    EXPECT_EQ(ReadAll(path), expected);

    // Appending to a file with content writes neither the mark nor the header; the table is unchanged.
    Csv::TCsvSaveFile append(path, QStringLiteral("\n"), 65001);
    // The header switch is on here too; that the file already has content is what keeps the header
    // out.
    ASSERT_TRUE(table.SaveCsv(append, false, true));
    EXPECT_EQ(ReadAll(path), expected + "1,\"a,b\"\r\n2,\"line\nbreak\"\r\n");
    EXPECT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.GetCellText(1, 2), QStringLiteral("a,b"));

    // Without the header switch a new file holds only the rows.
    Csv::TCsvSaveFile noHeader(path, QStringLiteral("\r\n"), 0);
    // Code page 0 writes no byte order mark, and with CR LF as the replacement the break inside
    // the cell stays as it was.
    ASSERT_TRUE(table.SaveCsv(noHeader, true, false));
    EXPECT_EQ(ReadAll(path), "1,\"a,b\"\r\n2,\"line\r\nbreak\"\r\n");

    // The folder does not exist, and SaveCsv reports that by returning false.
    Csv::TCsvSaveFile nowhere(dir.filePath("missing/dir/out.csv"), QStringLiteral("\n"), 0);
    EXPECT_FALSE(table.SaveCsv(nowhere, true, true));
}

TEST(TCSVConvertResultTest, SaveCsvWritesWhatTheWriterMakesOfHeaderAndRows) {
    QTemporaryDir dir;
    Rows rows = RandomRows(500);
    // Adds cells with a comma, quotes, a line break, a NUL and a lone blank, which the random
    // texts do not contain.
    rows.push_back({"a,b", "\"quoted\"", "line\r\nbreak", QString(QChar(0)) + "nul", " "});
    TCSVConvertResult table;
    table.SetHeader({"番号", "氏名", "メモ"});
    table.AddRows(rows);
    for (uint16_t codePage : {uint16_t(0), uint16_t(65001)}) {
        Csv::TCsvSaveFile viaTable(dir.filePath("table.csv"), QStringLiteral("\n"), codePage);
        ASSERT_TRUE(table.SaveCsv(viaTable, true, true));
        // The direct writer has no header of its own here, so the header goes in as the first row.
        Rows all{table.GetHeader()};
        all.insert(all.end(), rows.begin(), rows.end());
        Csv::TCsvSaveFile direct(dir.filePath("direct.csv"), QStringLiteral("\n"), codePage);
        // The direct path opens, writes and closes in separate steps, whereas SaveCsv was given an
        // unopened file object and does this itself. The two files must match byte for byte.
        ASSERT_TRUE(direct.Open(true));
        ASSERT_TRUE(direct.Write(all, true, true));
        ASSERT_TRUE(direct.Close());
        EXPECT_EQ(ReadAll(dir.filePath("table.csv")), ReadAll(dir.filePath("direct.csv"))) << codePage;
    }
}

} // namespace
