#include "CSV.h"

#include "CoreTestSupport.h"
#include "Interrupt.h"
#include "UserInteraction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using Csv::TCells;
using Csv::TCsvSaveFile;
using Csv::TCsvUtility;
using Csv::TRows;

namespace {

// One save as the conversion window drives it: rows with the row of names first.
bool Save(const QString& path, uint16_t codePage, bool isNew, bool writeNames, const TRows& rows,
          const QString& linefeed = QStringLiteral("\r\n")) {
    TCsvSaveFile file(path, QStringLiteral("\n"), codePage);
    file.SetLinefeedCode(linefeed);
    if (!file.Open(isNew))
        return false;
    const bool written = file.Write(rows, true, writeNames);
    return file.Close() && written;
}

const QByteArray kBom("\xEF\xBB\xBF");

} // namespace

TEST(CsvUtilityTest, RowToText) {
    const QString LF = QStringLiteral("\n"), CRLF = QStringLiteral("\r\n");
    struct Case {
        TCells cells;
        QString linefeed;
        TCsvUtility::TCellQuotation mode;
        QString line;
    } cases[] = {
        {{"a b", "c\td", "e\nf", "日本語"}, LF, TCsvUtility::cqDefault, "\"a b\",\"c\td\",\"e\nf\",日本語"},
        {{"a\"b"}, LF, TCsvUtility::cqDefault, "\"a\"\"b\""},
        {{"x", "", "y"}, LF, TCsvUtility::cqDefault, "x,,y"},
        {{""}, LF, TCsvUtility::cqDefault, "\"\""},
        {{}, LF, TCsvUtility::cqDefault, ""},
        {{"a,b"}, LF, TCsvUtility::cqDefault, "\"a,b\""},
        {{"a\r\nb"}, LF, TCsvUtility::cqDefault, "\"a\nb\""},
        {{"a\r\nb\rc\nd"}, CRLF, TCsvUtility::cqDefault, "\"a\r\nb\r\nc\r\nd\""},
        {{QStringLiteral("a") + QChar(0) + "b"}, LF, TCsvUtility::cqDefault, "ab"},
        {{QString(QChar(0x7F)) + "x"}, LF, TCsvUtility::cqDefault, QString(QChar(0x7F)) + "x"},
        {{"a", "", "b\"c"}, LF, TCsvUtility::cqAll, "\"a\",\"\",\"b\"\"c\""},
        {{""}, LF, TCsvUtility::cqAll, "\"\""},
        {{"a", "", "b"}, LF, TCsvUtility::cqBlank, "\"a\",,\"b\""},
        {{""}, LF, TCsvUtility::cqBlank, ""},
        {{"a b", "c\"d"}, LF, TCsvUtility::cqNone, "a b,c\"d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCsvUtility::RowToText(c.cells, c.linefeed, c.mode), c.line) << c.line.toStdString();
}

TEST(CsvSaveFileTest, NewFilesInUtf8And932) {
    QTemporaryDir dir;
    const QString utf8 = dir.filePath("u.csv"), ansi = dir.filePath("a.csv");
    const TRows rows{{"名前", "メモ"}, {"山田", "一行目\r\n二行目"}, {""}};

    ASSERT_TRUE(Save(utf8, 65001, true, true, rows));
    EXPECT_EQ(ReadAll(utf8), kBom + QString("名前,メモ\r\n山田,\"一行目\r\n二行目\"\r\n\"\"\r\n").toUtf8());

    ASSERT_TRUE(Save(ansi, 0, true, false, rows, "\n"));
    EXPECT_EQ(ReadAll(ansi),
              QByteArray("\x8E\x52\x93\x63,\"\x88\xEA\x8D\x73\x96\xDA\n\x93\xF1\x8D\x73\x96\xDA\"\r\n"
                         "\"\"\r\n"));
}

TEST(CsvSaveFileTest, AppendWritesNoPreambleAndNamesOnlyIntoAnEmptyFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    const TRows rows{{"h1", "h2"}, {"1", "2"}};

    // Append to a missing file creates it as new.
    ASSERT_TRUE(Save(path, 65001, false, true, rows));
    EXPECT_EQ(ReadAll(path), kBom + "h1,h2\r\n1,2\r\n");

    // Append to a file with content: neither preamble nor names.
    ASSERT_TRUE(Save(path, 65001, false, true, rows));
    EXPECT_EQ(ReadAll(path), kBom + "h1,h2\r\n1,2\r\n1,2\r\n");

    // Append to an existing empty file: the names, and the preamble that tells the next append.
    WriteFile(path, QByteArray());
    ASSERT_TRUE(Save(path, 65001, false, true, rows));
    EXPECT_EQ(ReadAll(path), kBom + "h1,h2\r\n1,2\r\n");

    // Overwrite replaces the content and starts with the preamble again.
    ASSERT_TRUE(Save(path, 65001, true, false, rows));
    EXPECT_EQ(ReadAll(path), kBom + "1,2\r\n");

    EXPECT_TRUE(TCsvSaveFile::WriteFirstLine(true, false, false));
    EXPECT_TRUE(TCsvSaveFile::WriteFirstLine(false, false, false));
    EXPECT_TRUE(TCsvSaveFile::WriteFirstLine(true, true, true));
    EXPECT_FALSE(TCsvSaveFile::WriteFirstLine(true, true, false));
    EXPECT_FALSE(TCsvSaveFile::WriteFirstLine(false, true, true));
}

TEST(CsvSaveFileTest, AppendGoesOnInTheEncodingOfTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    const QByteArray utf8 = kBom + QString("名前\r\n").toUtf8();
    const QByteArray ansi("\x96\xBC\x91\x4F\r\n"); // 名前 in CP932
    struct Case {
        const char* name;
        QByteArray file;
        uint16_t codePage;
        QByteArray result;
        bool warned;
    } cases[] = {
        {"ansi asked, UTF-8 file", utf8, 0, utf8 + QString("山田\r\n").toUtf8(), true},
        {"UTF-8 asked, ANSI file", ansi, 65001, ansi + "\x8E\x52\x93\x63\r\n", true},
        {"UTF-8 asked, UTF-8 file", utf8, 65001, utf8 + QString("山田\r\n").toUtf8(), false},
        {"ansi asked, ANSI file", ansi, 0, ansi + "\x8E\x52\x93\x63\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingUserInteraction ui;
        TScopedUserInteraction scope{&ui};
        WriteFile(path, c.file);
        ASSERT_TRUE(Save(path, c.codePage, false, true, {{"名前"}, {"山田"}}));
        EXPECT_EQ(ReadAll(path), c.result);
        const auto records = ui.Records();
        ASSERT_EQ(records.size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(records[0].kind, "warning");
            EXPECT_TRUE(records[0].message.contains(path));
        }
    }
}

TEST(CsvSaveFileTest, Backup) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    TCsvSaveFile missing(path, "\n", 0);
    EXPECT_TRUE(missing.Backup());
    EXPECT_FALSE(QFile::exists(dir.filePath("out.bak")));

    WriteFile(path, "new");
    WriteFile(dir.filePath("out.bak"), "older backup");
    TCsvSaveFile file(path, "\n", 0);
    EXPECT_TRUE(file.Backup());
    EXPECT_EQ(ReadAll(dir.filePath("out.bak")), "new");
    EXPECT_EQ(ReadAll(path), "new");

    EXPECT_EQ(TCsvSaveFile::BackupFileName("/d/data"), "/d/data.bak");
    EXPECT_EQ(TCsvSaveFile::BackupFileName("/d.x/data.tar.csv"), "/d.x/data.tar.bak");

    // A CSV that is itself named ".bak" keeps its content: the copy goes beside it.
    const QString bak = dir.filePath("x.bak");
    WriteFile(bak, "keep me");
    TCsvSaveFile self(bak, "\n", 0);
    EXPECT_TRUE(self.Backup());
    EXPECT_EQ(ReadAll(bak), "keep me");
    EXPECT_EQ(ReadAll(bak + ".bak"), "keep me");
}

TEST(CsvSaveFileTest, OpenFailsOnABadPath) {
    QTemporaryDir dir;
    TCsvSaveFile file(dir.filePath("no/such/folder/out.csv"), "\n", 0);
    EXPECT_FALSE(file.Open(true));
    EXPECT_FALSE(file.Write(TCells{"a"}));
    TCsvSaveFile folder(dir.path(), "\n", 0);
    EXPECT_FALSE(folder.Open(false));
}

// A full disk, made with the process's file-size limit.
TEST(CsvSaveFileTest, FailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    const QByteArray old = "old,content\r\n";
    WriteFile(path, old);

    TRows rows{{"names"}};
    for (int i = 0; i < 20000; ++i)
        rows.push_back({QString::number(i), "ある程度の長さの値"});
    bool overwrite = false, append = false;
    QByteArray afterOverwrite, afterAppend;
    {
        const TFileSizeLimit full(64 * 1024);
        ASSERT_TRUE(full.IsSet());
        overwrite = Save(path, 65001, true, false, rows);
        afterOverwrite = ReadAll(path);
        append = Save(path, 65001, false, false, rows);
        afterAppend = ReadAll(path);
    }

    EXPECT_FALSE(overwrite);
    EXPECT_EQ(afterOverwrite, old);
    EXPECT_FALSE(append);
    EXPECT_EQ(afterAppend, old); // not even the rows that fitted, or the next run appends them again
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.csv"}); // no temporary file left
}

// A save stopped by a signal: the temporary file of an overwrite and the rows of an append are gone
// before the process ends by that signal, and the old file is as it was.
TEST(CsvSaveFileTest, AnInterruptedSaveLeavesTheOldFileAndNoTemporaryFile) {
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "overwrite");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
        old.close();
        const pid_t pid = ::fork();
        if (pid == 0) {
            Platform::RemoveTemporariesOnInterrupt();
            TCsvSaveFile file(path, QStringLiteral("\n"), 65001);
            file.Open(!append);
            for (int i = 0; i < 1000; ++i)
                file.Write(TCells{QStringLiteral("row"), QString::number(i)});
            ::kill(::getpid(), SIGINT);
            ::_exit(0); // not reached: the signal ends the process
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
        EXPECT_EQ(ReadAll(path), QByteArray("old\r\n"));
    }
}

// An append killed outright (SIGKILL, a power cut) can do nothing about its half-written rows; the
// next save to the file cuts them off before it copies or writes anything, so the backup is the old
// file and the rows follow the old ones whole, once. A file put in its place meanwhile is not cut.
TEST(CsvSaveFileTest, AnAppendKilledOutrightIsCutBackByTheNextSave) {
    enum { Append, Overwrite, Replaced };
    for (const int next : {Append, Overwrite, Replaced}) {
        SCOPED_TRACE(next);
        const bool appendAgain = next != Overwrite;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        const QByteArray old = kBom + "old\r\n";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        const pid_t pid = ::fork();
        if (pid == 0) {
            TCsvSaveFile csv(path, QStringLiteral("\n"), 65001);
            csv.Open(false);
            csv.Write(TCells{QStringLiteral("whole")});
            csv.Write(QByteArray("half a r"));
            ::kill(::getpid(), SIGKILL);
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_EQ(ReadAll(path), old + "whole\r\nhalf a r");
        const QByteArray other = kBom + "another file, longer than the old one\r\n";
        if (next == Replaced) {
            const QString edited = dir.filePath(QStringLiteral("edited.csv"));
            QFile file(edited);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(other);
            file.close();
            ASSERT_EQ(::rename(QFile::encodeName(edited).constData(), QFile::encodeName(path).constData()),
                      0);
        }
        const QByteArray before = next == Replaced ? other : old;

        TCsvSaveFile csv(path, QStringLiteral("\n"), 65001);
        ASSERT_TRUE(csv.Backup());
        EXPECT_EQ(ReadAll(TCsvSaveFile::BackupFileName(path)), before);
        ASSERT_TRUE(csv.Open(!appendAgain));
        ASSERT_TRUE(csv.Write(TCells{QStringLiteral("new")}));
        ASSERT_TRUE(csv.Close());
        EXPECT_EQ(ReadAll(path), appendAgain ? before + "new\r\n" : kBom + "new\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"out.bak", "out.csv"}));
    }
}
