// Saving on several threads writes the very bytes, and fails the very same way, as on one.
#include "CSV.h"
#include "TCSVConvertResult.h"

#include "CoreTestSupport.h"
#include "Exceptions.h"
#include "UserInteraction.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using Csv::TCells;
using Csv::TCsvSaveFile;
using Csv::TCsvUtility;

namespace {

// Enough rows for many blocks, with everything that changes how a row is written: Japanese text,
// half-width kana (which a JIS code page shifts in and out of), commas, quotes, line breaks of every
// kind, NULs, empty cells, a character CP932 lacks, and a few long rows.
std::vector<TCells> MakeRows(int count) {
    const QString samples[] = {
        QStringLiteral("山田太郎"),
        QStringLiteral("ｶﾀｶﾅ ﾃｽﾄ"),
        QStringLiteral("a,b"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("一行目\r\n二行目\r三行目\n四行目"),
        QString(),
        QStringLiteral(" "),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("x"),
        QStringLiteral("絵文字😀と한글"),
        QStringLiteral("～①Ⅱ㈱"),
        QStringLiteral("plain"),
    };
    const int kinds = int(std::size(samples));
    std::vector<TCells> rows;
    for (int i = 0; i < count; ++i) {
        TCells row{QString::number(i)};
        for (int c = 0; c < 5; ++c)
            row.push_back(samples[(i * 7 + c * 3) % kinds]);
        if (i % 997 == 0)
            row.push_back(QString(20000, QChar(u'長')));
        rows.push_back(row);
    }
    return rows;
}

struct TSaved {
    bool ok = false;
    QByteArray bytes;
    QString error;
    bool operator==(const TSaved&) const = default;
};

void PrintTo(const TSaved& saved, std::ostream* os) {
    *os << (saved.ok ? "ok" : "failed") << ", " << saved.bytes.size() << " bytes, "
        << saved.error.toStdString();
}

} // namespace

TEST(CsvSaveThreadsTest, EveryThreadCountWritesTheSameBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    TCSVConvertResult table;
    table.SetColumnCount(7);
    table.SetHeader({QStringLiteral("番号"), QStringLiteral("件名"), QStringLiteral("本文")});
    table.AddRows(MakeRows(3000));
    const QByteArray utf8File = "\xEF\xBB\xBF" + QStringLiteral("前から,ある\r\n").toUtf8();
    const QByteArray ansiFile = "\x91\x4F\x82\xA9\x82\xE7\r\n"; // 前から in CP932
    struct Start {
        const char* name;
        std::optional<QByteArray> file; // none: a new file
    } starts[] = {{"new", std::nullopt}, {"append to UTF-8", utf8File}, {"append to ANSI", ansiFile}};

    for (uint16_t codePage : {uint16_t(0), uint16_t(65001), uint16_t(50222), uint16_t(20932)}) {
        for (const QString& linefeed : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
            for (const auto quotation :
                 {TCsvUtility::cqDefault, TCsvUtility::cqAll, TCsvUtility::cqBlank, TCsvUtility::cqNone}) {
                for (const Start& start : starts) {
                    SCOPED_TRACE(testing::Message()
                                 << "code page " << codePage << ", linefeed " << linefeed.size()
                                 << ", quotation " << quotation << ", " << start.name);
                    TRecordingUserInteraction ui; // the warning of an append that changes the code page
                    const TScopedUserInteraction scope{&ui};
                    std::vector<TSaved> saved;
                    for (int threads : {1, 8}) {
                        if (start.file)
                            WriteFile(path, *start.file);
                        else
                            QFile::remove(path);
                        TCsvSaveFile writer(path, linefeed, codePage, quotation);
                        table.SetThreadCount(threads);
                        const bool ok = table.SaveCsv(writer, !start.file, true);
                        saved.push_back({ok, ReadAll(path), writer.GetErrorString()});
                    }
                    EXPECT_TRUE(saved[0].ok);
                    EXPECT_GT(saved[0].bytes.size(), 3000 * 20);
                    EXPECT_EQ(saved[0], saved[1]);
                }
            }
        }
    }
}

// A row that cannot be made fails the save at that row whatever the thread count: the reason is the
// first failing row's, and the file is as it was.
TEST(CsvSaveThreadsTest, TheFirstFailingRowEndsTheSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    const std::vector<TCells> rows = MakeRows(3000);
    for (int failing : {0, 1, 1700, 2999}) {
        SCOPED_TRACE(failing);
        std::vector<TSaved> saved;
        for (int threads : {1, 8}) {
            WriteFile(path, "start\r\n");
            TCsvSaveFile writer(path, QStringLiteral("\n"), 0);
            ASSERT_TRUE(writer.Open(false));
            TSaved result;
            result.ok = writer.Write(
                int(rows.size()),
                [&](int i) {
                    if (i == failing || i == failing + 500)
                        throw EInOutError(QStringLiteral("行%1を作れません。").arg(i));
                    return rows[size_t(i)];
                },
                threads);
            result.error = writer.GetErrorString();
            EXPECT_FALSE(writer.Close());
            EXPECT_EQ(ReadAll(path), "start\r\n");
            saved.push_back(result);
        }
        EXPECT_FALSE(saved[0].ok);
        EXPECT_EQ(saved[0].error, QStringLiteral("行%1を作れません。").arg(failing));
        EXPECT_EQ(saved[0], saved[1]);
    }
}

TEST(CsvSaveThreadsTest, AWriteErrorFailsTheSameWay) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    TCSVConvertResult table;
    table.SetColumnCount(7);
    table.AddRows(MakeRows(3000));

    std::vector<TSaved> results;
    {
        const TFileSizeLimit full(64 * 1024);
        ASSERT_TRUE(full.IsSet());
        for (bool isNew : {true, false}) {
            for (int threads : {1, 8}) {
                WriteFile(path, "old\r\n");
                TCsvSaveFile writer(path, QStringLiteral("\n"), 0);
                table.SetThreadCount(threads);
                const bool ok = table.SaveCsv(writer, isNew, true);
                results.push_back({ok, ReadAll(path), writer.GetErrorString()});
            }
        }
    }

    for (const TSaved& result : results) {
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(result.bytes, "old\r\n");
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[2], results[3]);
}

// Characters the code page cannot hold become "?" as before, and the writer counts the cells that lost
// some and finds the first such row, the row of names counted, on one thread or many.
TEST(CsvSaveThreadsTest, CellsThatLoseCharactersAreCountedWithTheirFirstRow) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    TCSVConvertResult table;
    table.SetColumnCount(3);
    table.SetHeader({QStringLiteral("番号"), QStringLiteral("件名"), QStringLiteral("本文")});
    std::vector<TCells> rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({QString::number(i), QStringLiteral("件名"), QStringLiteral("本文")});
    rows[1500] = {QStringLiteral("1500"), QStringLiteral("한글"), QStringLiteral("絵文字😀")};
    rows[700] = {QStringLiteral("700"), QStringLiteral("𠮷田"), QStringLiteral("本文")};
    table.AddRows(rows);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        table.SetThreadCount(threads);
        TCsvSaveFile ansi(path, QStringLiteral("\n"), 0);
        ASSERT_TRUE(table.SaveCsv(ansi, true, true));
        EXPECT_EQ(ansi.GetLostCellCount(), 3);
        EXPECT_EQ(ansi.GetFirstLostRow(), 702);
        EXPECT_TRUE(ansi.LostCharactersWarning().contains(QStringLiteral("(3セル、最初は702行目)")))
            << ansi.LostCharactersWarning().toStdString();
        EXPECT_TRUE(ReadAll(path).contains("\r\n700,?\x93\x63,")); // ?田
        TCsvSaveFile utf8(path, QStringLiteral("\n"), 65001);
        ASSERT_TRUE(table.SaveCsv(utf8, true, true));
        EXPECT_EQ(utf8.GetLostCellCount(), 0);
        EXPECT_TRUE(utf8.LostCharactersWarning().isEmpty());
    }
    // Without the row of names the first data row is row 1.
    TCsvSaveFile noNames(path, QStringLiteral("\n"), 0);
    ASSERT_TRUE(table.SaveCsv(noNames, true, false));
    EXPECT_EQ(noNames.GetFirstLostRow(), 701);
}
