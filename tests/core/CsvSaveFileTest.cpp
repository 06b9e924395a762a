#include "CSV.h"

#include "CoreTestSupport.h"
#include "FileOps.h"
#include "Interrupt.h"
#include "TRunRecord.h"
#include "UserInteraction.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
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
        const THomeForTest home(dir.filePath(QStringLiteral("home")));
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
        // Nor does its record stay.
        EXPECT_TRUE(QDir(TRunRecord::Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

namespace {

// Rows of about a hundred bytes: enough of them reach the file before the save ends.
TRows ManyRows(int count) {
    TRows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::number(i), QStringLiteral("行の値 %1 ").arg(i) + QString(80, u'x')});
    return rows;
}

// A save in a child process that kills itself (SIGKILL) before row `at` of its writing pass.
void SaveKilled(const QString& path, bool isNew, const TRows& rows, int at) {
    // An append measures its rows first; a new file is written at once.
    const int writing = isNew || !QFile::exists(path) ? 1 : 2;
    const pid_t pid = ::fork();
    if (pid == 0) {
        TCsvSaveFile csv(path, QStringLiteral("\n"), 65001);
        int pass = 0;
        csv.Save(isNew, [&](TCsvSaveFile& writer) {
            ++pass;
            for (int i = 0; i < int(rows.size()); ++i) {
                if (i == at && pass == writing)
                    ::kill(::getpid(), SIGKILL);
                writer.Write(rows[size_t(i)]);
            }
            return true;
        });
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

bool SaveOne(TCsvSaveFile& csv, bool isNew, const QString& cell) {
    return csv.Save(isNew, [&](TCsvSaveFile& writer) { return writer.Write(TCells{cell}); });
}

} // namespace

// An append killed outright (SIGKILL, a power cut) can do nothing about its half-written rows; the
// next save to the file cuts them off before it copies or writes anything, so the backup is the old
// file and the rows follow the old ones whole, once. What the user did to the file meanwhile is never
// cut: a file put in its place, another file copied over it, a line added, the file shortened.
TEST(CsvSaveFileTest, AnAppendKilledOutrightIsUndoneByTheNextSaveOnlyWhileTheFileHoldsWhatItWrote) {
    enum TNext { Append, Overwrite, Replaced, CopiedOver, LineAdded, Shortened };
    const TRows rows = ManyRows(40000);
    for (const TNext next : {Append, Overwrite, Replaced, CopiedOver, LineAdded, Shortened}) {
        SCOPED_TRACE(int(next));
        QTemporaryDir dir;
        const THomeForTest home(dir.filePath(QStringLiteral("home")));
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        const QByteArray old = kBom + "old\r\n";
        WriteFile(path, old);
        SaveKilled(path, false, rows, 30000);
        const QByteArray killed = ReadAll(path);
        // Cut off part way, where a write of it ended.
        ASSERT_GT(killed.size(), old.size());
        ASSERT_LT(killed.size(), 40000 * 90);
        EXPECT_EQ(killed.size() % 4096, 0);
        ASSERT_TRUE(killed.startsWith(old));

        const QByteArray other = kBom + "another file, longer than the old one\r\n";
        QByteArray before = old; // what the next save finds, once it has done its part
        bool noted = false;      // that the file was left as the user left it
        switch (next) {
        case Replaced: {
            const QString edited = dir.filePath(QStringLiteral("edited.csv"));
            WriteFile(edited, other);
            ASSERT_EQ(::rename(QFile::encodeName(edited).constData(), QFile::encodeName(path).constData()),
                      0);
            before = other;
            break;
        }
        case CopiedOver:
            WriteFile(path, other); // the same file, truncated and written anew, as cp does
            before = other;
            noted = true;
            break;
        case LineAdded: {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("mine\r\n");
            file.close();
            before = killed + "mine\r\n";
            noted = true;
            break;
        }
        case Shortened:
            WriteFile(path, old.left(old.size() - 2));
            before = old.left(old.size() - 2);
            noted = true;
            break;
        default:
            break;
        }

        TCsvSaveFile csv(path, QStringLiteral("\n"), 65001);
        // A file put in the place of the killed one is appended to at once, with no backup first.
        const bool backup = next != Replaced;
        if (backup) {
            ASSERT_TRUE(csv.Backup());
            EXPECT_EQ(ReadAll(TCsvSaveFile::BackupFileName(path)), before);
            EXPECT_EQ(csv.GetNotes().join(u'\n').contains(QStringLiteral("書き換えられている")), noted)
                << csv.GetNotes().join(u'\n').toStdString();
        }
        ASSERT_TRUE(SaveOne(csv, next == Overwrite, QStringLiteral("new")));
        EXPECT_EQ(ReadAll(path), next == Overwrite ? kBom + "new\r\n" : before + "new\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  backup ? (QStringList{"out.bak", "out.csv"}) : QStringList{"out.csv"});
        EXPECT_TRUE(QDir(TRunRecord::Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Where the record of a save cannot be written, that save stops (an append would have nothing to undo
// it by after a kill) and says why; nothing else stops: a new file needs no record, and once the
// record can be written again every save goes through.
TEST(CsvSaveFileTest, ARecordThatCannotBeWrittenStopsOnlyTheSaveThatNeedsIt) {
    QTemporaryDir dir;
    const THomeForTest home(dir.filePath(QStringLiteral("home")));
    const QString blocked = dir.filePath(QStringLiteral("home/.cache/keltra-run/records"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).path()));
    // The private run folder itself is fine.
    ::chmod(QFile::encodeName(QFileInfo(blocked).path()).constData(), 0700);
    WriteFile(blocked, "a file where the folder of the records goes");
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    WriteFile(path, "old\r\n");
    TCsvSaveFile append(path, QStringLiteral("\n"), 0);
    EXPECT_FALSE(SaveOne(append, false, QStringLiteral("row")));
    EXPECT_TRUE(append.GetErrorString().contains(blocked)) << append.GetErrorString().toStdString();
    EXPECT_EQ(ReadAll(path), "old\r\n");
    TCsvSaveFile overwrite(path, QStringLiteral("\n"), 0);
    EXPECT_TRUE(SaveOne(overwrite, true, QStringLiteral("new")));
    ASSERT_TRUE(QFile::remove(blocked));
    TCsvSaveFile again(path, QStringLiteral("\n"), 0);
    EXPECT_TRUE(SaveOne(again, false, QStringLiteral("row")));
    EXPECT_EQ(ReadAll(path), "new\r\nrow\r\n");
}

// A new file (an overwrite, or an append to a file that is not there) killed outright leaves its
// temporary file beside the CSV; the next save to the CSV removes it, and the old file is whole.
TEST(CsvSaveFileTest, ANewFileKilledOutrightLeavesNothingAfterTheNextSave) {
    const TRows rows = ManyRows(20000);
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed);
        QTemporaryDir dir;
        const THomeForTest home(dir.filePath(QStringLiteral("home")));
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        if (existed)
            WriteFile(path, "old\r\n");
        SaveKilled(path, existed, rows, 15000);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), existed ? 2 : 1);
        EXPECT_EQ(ReadAll(path), existed ? QByteArray("old\r\n") : QByteArray("<missing>"));
        TCsvSaveFile csv(path, QStringLiteral("\n"), 65001);
        ASSERT_TRUE(SaveOne(csv, false, QStringLiteral("new")));
        EXPECT_EQ(ReadAll(path), existed ? QByteArray("old\r\nnew\r\n") : kBom + "new\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
        EXPECT_TRUE(QDir(TRunRecord::Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

namespace {

constexpr uid_t kOtherUser = 65534; // nobody

// Runs body as a user other than root: in a child process as nobody when the test runs as root,
// else in this process as the user the test runs as. The body's failures are the test's.
void AsAnOrdinaryUser(const QString& home, const std::function<void()>& body) {
    if (::geteuid() != 0) {
        const THomeForTest own(home);
        body();
        return;
    }
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kOtherUser, kOtherUser), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(3);
        qputenv("HOME", QFile::encodeName(home));
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A folder every user can reach, as shared folders are.
QString SharedFolder(const QTemporaryDir& dir, const char* name, mode_t mode) {
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString folder = dir.filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), mode);
    return folder;
}

// The hidden file earlier versions noted an append in, beside the CSV.
QString OldNote(const QString& csv) {
    const QFileInfo file(QFileInfo(csv).canonicalFilePath());
    return file.absolutePath() + QStringLiteral("/.") + file.fileName() + QLatin1Char('.') +
           QString::fromLatin1(
               QCryptographicHash::hash(QFile::encodeName(file.absoluteFilePath()), QCryptographicHash::Sha1)
                   .toHex()
                   .left(12)) +
           QStringLiteral(".append");
}

} // namespace

// A note beside the CSV says nothing to the program any more: one that another user planted in a
// shared folder ("cut the file to 0") neither cuts the file nor stops later appends; the user's own,
// left by an earlier version, and the temporary files of such a note, are removed.
TEST(CsvSaveFileTest, ANoteBesideTheFileIsNeverReadAndTheUsersOwnIsRemoved) {
    QTemporaryDir dir;
    const THomeForTest home(dir.filePath(QStringLiteral("home")));
    const QString shared = SharedFolder(dir, "shared", 01777);
    const QString path = shared + QStringLiteral("/out.csv");
    WriteFile(path, "old\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    const QByteArray cut =
        "0 " + QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino));
    const QString note = OldNote(path);
    const QString noteTemp =
        shared + QStringLiteral("/.") + QFileInfo(note).fileName() + QStringLiteral(".4f2a9c");
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted);
        WriteFile(note, cut);
        WriteFile(noteTemp, cut);
        if (planted && ::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(note).constData(), kOtherUser, kOtherUser), 0);
            ASSERT_EQ(::chown(QFile::encodeName(noteTemp).constData(), kOtherUser, kOtherUser), 0);
        } else if (planted) {
            GTEST_SKIP() << "a note of another user needs root to make";
        }
        const QByteArray before = ReadAll(path);
        for (int i = 0; i < 2; ++i) {
            TCsvSaveFile csv(path, QStringLiteral("\n"), 0);
            ASSERT_TRUE(SaveOne(csv, false, QStringLiteral("row"))) << csv.GetErrorString().toStdString();
        }
        EXPECT_EQ(ReadAll(path), before + "row\r\nrow\r\n");
        // Another user's files are theirs to remove.
        EXPECT_EQ(QFile::exists(note), planted);
        EXPECT_EQ(QFile::exists(noteTemp), planted);
        QFile::remove(note);
        QFile::remove(noteTemp);
    }
}

// A CSV the user may not write is never replaced, neither by an overwrite nor by a backup copy over a
// read-only backup; an append to it is refused too. The file stays as it was.
TEST(CsvSaveFileTest, AFileTheUserMayNotWriteIsNeverReplaced) {
    QTemporaryDir dir;
    const QString folder = SharedFolder(dir, "own", 0755);
    const QString home = SharedFolder(dir, "home", 0755);
    const QString path = folder + QStringLiteral("/out.csv");
    const QString backup = TCsvSaveFile::BackupFileName(path);
    WriteFile(path, "kept\r\n");
    WriteFile(backup, "old backup\r\n");
    if (::geteuid() == 0) {
        for (const QString& p : {folder, path, backup})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), kOtherUser, kOtherUser), 0);
    }
    ::chmod(QFile::encodeName(path).constData(), 0444);
    AsAnOrdinaryUser(home, [&] {
        const QString denied = Platform::SystemErrorText(EACCES);
        TCsvSaveFile overwrite(path, QStringLiteral("\n"), 0);
        EXPECT_FALSE(SaveOne(overwrite, true, QStringLiteral("new")));
        EXPECT_EQ(overwrite.GetErrorString(), denied);
        TCsvSaveFile append(path, QStringLiteral("\n"), 0);
        EXPECT_FALSE(SaveOne(append, false, QStringLiteral("new")));
        EXPECT_EQ(append.GetErrorString(), denied);
        // A backup the user made read-only is kept too.
        ::chmod(QFile::encodeName(path).constData(), 0644);
        ::chmod(QFile::encodeName(backup).constData(), 0444);
        TCsvSaveFile copy(path, QStringLiteral("\n"), 0);
        EXPECT_FALSE(copy.Backup());
        EXPECT_EQ(copy.GetErrorString(), denied);
        ::chmod(QFile::encodeName(path).constData(), 0444);
    });
    EXPECT_EQ(ReadAll(path), "kept\r\n");
    EXPECT_EQ(ReadAll(backup), "old backup\r\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.bak", "out.csv"}));
}
