// Runs the main program as a process, as a batch script or cron would, and checks the CSV bytes.
#include "../support/AccountHome.h"
#include "../support/CoreLimit.h"
#include "../support/FullFileSystem.h"
#include "CSV.h"
#include "FileOps.h"
#include "HeaderCellCases.h"
#include "MailServerConfig.h"
#include "Paths.h"
#include "Pop3TestServers.h"
#include "RunLock.h"
#include "SubjectProject.h"
#include "TRelvoxConfig.h"
#include "Tautoexecparam.h"
#include "TempFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <iterator>
#include <ostream>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kRunLockName = QStringLiteral("15D3E3B7-1C1A-436B-B484-EEC9BAAE6C28");
const QString kWaiting = QStringLiteral("ほかの自動実行が終わるのを待っています。");

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class KeltramainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_ = QProcessEnvironment::systemEnvironment();
        // Own settings, lock and documents folders, so a test never meets the user's.
        QDir(dir_.path()).mkpath(QStringLiteral("config"));
        QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
        env_.insert(QStringLiteral("HOME"), dir_.path());
        env_.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo")); // the Date column is local time
        env_.insert(QStringLiteral("KELTRA_CREDENTIAL_STORE"), QStringLiteral("file"));
        env_.insert(QStringLiteral("LC_ALL"),
                    QStringLiteral("C.UTF-8")); // the system's reasons as the test reads them
        env_.remove(QStringLiteral("DISPLAY"));
        env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env_.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }

    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // The example project and its mails, copied, with the project pointing at the copy.
    QString CopyExample(const QByteArray& extra = QByteArray()) {
        QDir(dir_.path()).mkpath(QStringLiteral("mail"));
        const QDir mails(QStringLiteral(KELTRA_EXAMPLES "/mail"));
        for (const QString& name : mails.entryList({QStringLiteral("*.eml")}, QDir::Files))
            QFile::copy(mails.filePath(name), Path("mail/" + name));
        QByteArray project = ReadAll(QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"));
        project.replace("DIRECTORY=examples/mail", "DIRECTORY=" + QFile::encodeName(Path("mail")));
        project += extra;
        WriteAll(Path("orders.KLX"), project);
        return Path("orders.KLX");
    }

    QProcess* Start(const QStringList& args, const QProcessEnvironment* env = nullptr) {
        auto* p = new QProcess;
        p->setProcessEnvironment(env ? *env : env_);
        p->setWorkingDirectory(dir_.path());
        p->start(QStringLiteral(KELTRAMAIN), args);
        processes_.emplace_back(p);
        return p;
    }

    int Run(const QStringList& args, QString* err = nullptr) {
        QProcess* p = Start(args);
        EXPECT_TRUE(p->waitForFinished(120000));
        if (err)
            *err = QString::fromUtf8(p->readAllStandardError());
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }

    // Reads the process's standard error into *err until it holds the text; false on a time-out.
    static bool WaitForError(QProcess* p, const QString& text, QString* err) {
        QElapsedTimer timer;
        timer.start();
        while (!err->contains(text) && timer.elapsed() < 60000) {
            p->waitForReadyRead(200);
            *err += QString::fromUtf8(p->readAllStandardError());
        }
        return err->contains(text);
    }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

const QByteArray kExampleCsv =
    "\xEF\xBB\xBF"
    "注文番号,お名前,メールアドレス,商品名,数量,受信日時\r\n"
    "20261201-0001,\"山田 太郎\",taro.yamada@example.jp,\"有機緑茶 静岡産 100g\",3,\"2026/12/01 "
    "10:15:00\"\r\n"
    "20261201-0002,\"佐藤 花子\",hanako.sato@example.co.jp,\"南部鉄器 急須 0.6L\",1,\"2026/12/02 "
    "11:15:00\"\r\n"
    "20261202-0003,\"鈴木 一郎\",ichiro@example.ne.jp,\"京都 抹茶 缶入り 30g\",5,\"2026/12/03 12:15:00\"\r\n"
    "20261203-0004,\"髙橋 美咲\",misaki.takahashi@example.jp,\"波佐見焼 湯呑み ①番柄\",2,\"2026/12/04 "
    "13:15:00\"\r\n"
    "20261204-0005,\"田中 健\",ken.tanaka@example.com,\"ほうじ茶 ティーバッグ 20包\",10,\"2026/12/05 "
    "14:15:00\"\r\n";

// The row, and the subject, of mail i of a run with long rows.
QByteArray RowOf(int i, int tail) {
    return "mail-" + QByteArray::number(i).rightJustified(5, '0') + "-" + QByteArray(tail, 'x');
}

// The rows of a CSV written in UTF-8, read back.
Csv::TCsv ReadCsv(const QString& path) {
    QString text = QString::fromUtf8(ReadAll(path));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Csv::TCsv csv;
    EXPECT_TRUE(csv.LoadFromString(text)) << csv.GetErrorMessage().toStdString();
    return csv;
}

// The row whose first cell is the key, or none.
const Csv::TCells* RowStarting(const Csv::TCsv& csv, const QString& key) {
    for (const Csv::TCells& cells : csv.GetRows())
        if (!cells.empty() && cells.front() == key)
            return &cells;
    return nullptr;
}

// The POP3 account of a project on the scripted server, receiving into the folder; more keys may go in.
QByteArray Pop3Section(int port, const QString& inbox, const QByteArray& more = QByteArray()) {
    return "[POP3]\r\nName=POP3\r\nHost=127.0.0.1\r\nUsername=u\r\nPassword=p\r\nPort=" +
           QByteArray::number(port) + "\r\nEnabled=1\r\n" + more + "SAVE_DIR=" + QFile::encodeName(inbox) +
           "\r\n";
}

// The records of unfinished runs in a home folder: none stays once a run has ended.
QStringList Records(const QString& home) {
    return QDir(home + QStringLiteral("/.cache/keltra-run/records")).entryList(QDir::Files | QDir::Hidden);
}

// Counts what inotify reports of the folders it watches.
class TFolderWatch {
public:
    TFolderWatch(const QStringList& folders, uint32_t events) : FFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        for (const QString& folder : folders)
            if (FFd >= 0 && ::inotify_add_watch(FFd, QFile::encodeName(folder).constData(), events) < 0)
                FWatching = false;
    }
    ~TFolderWatch() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;
    bool IsValid() const { return FFd >= 0 && FWatching; }
    // The events come since the last call, waiting up to ms for the first.
    int Take(int ms) {
        pollfd w{FFd, POLLIN, 0};
        if (::poll(&w, 1, ms) <= 0)
            return 0;
        int events = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = ::read(FFd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++events;
        return events;
    }

private:
    int FFd;
    bool FWatching = true;
};

// Kills the program outright, when it still runs: a process that has ended has no id, and kill(0)
// would end the test's own process group.
void KillOutright(QProcess* p) {
    if (const qint64 pid = p->processId(); pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

// The cells of a one-column CSV written in UTF-8.
QStringList Column(const QByteArray& csv) {
    QStringList cells;
    QString text = QString::fromUtf8(csv);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (QString line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            line = line.mid(1, line.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        cells << line;
    }
    return cells;
}

} // namespace

TEST_F(KeltramainTest, ExampleProjectWritesTheExpectedCsv) {
    const QString project = CopyExample();
    QString err;
    ASSERT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadAll(Path("out.csv"))), QString::fromUtf8(kExampleCsv));
    EXPECT_TRUE(err.contains(QStringLiteral("(5/5)"))) << err.toStdString();

    // The same run in the system code page (Windows-31J), appended: no second header row.
    ASSERT_EQ(Run({"-a", project, Path("ansi.csv"), "0", "0", "0"}), 0);
    ASSERT_EQ(Run({"-a", project, Path("ansi.csv"), "1", "0", "0"}), 0);
    const QByteArray ansi = ReadAll(Path("ansi.csv"));
    QByteArray body = kExampleCsv.mid(3);
    const QByteArray rows = body.mid(body.indexOf("\r\n") + 2);
    QProcess nkf; // an independent decoder of the bytes written
    nkf.start(QStringLiteral("nkf"), {QStringLiteral("-S"), QStringLiteral("-w"), QStringLiteral("--cp932")});
    nkf.write(ansi);
    nkf.closeWriteChannel();
    ASSERT_TRUE(nkf.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(nkf.readAllStandardOutput()), QString::fromUtf8(body + rows));
}

// An order whose name and item hold characters Windows-31J lacks: the third row of the example.
const QByteArray kOrderWithEmoji =
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\nFrom: shop@example.jp\r\n"
    "Subject: order\r\nDate: Thu, 03 Dec 2026 12:15:00 +0900\r\n\r\n" +
    QStringLiteral(
        "【ご注文番号】20261202-0003\r\n【お名前】𠮷田 一郎\r\n【メールアドレス】ichiro@example.ne.jp\r\n"
        "【商品名】京都 抹茶😀 缶入り 30g\r\n【数量】5\r\n")
        .toUtf8();

// A save in the system code page still succeeds with "?" for what it cannot hold, and says so on
// standard error; a UTF-8 save has nothing to say.
TEST_F(KeltramainTest, CharactersTheCodePageLacksAreReportedOnStandardError) {
    const QString project = CopyExample();
    WriteAll(Path("mail/order-03.eml"), kOrderWithEmoji);
    QString err;
    ASSERT_EQ(Run({"-a", project, Path("ansi.csv"), "0", "0", "0"}, &err), 0) << err.toStdString();
    const QStringList warnings = err.split(QLatin1Char('\n')).filter(QStringLiteral("警告:"));
    ASSERT_EQ(warnings.size(), 1) << err.toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("(2セル、最初は4行目)"))) << err.toStdString();
    EXPECT_TRUE(ReadAll(Path("ansi.csv")).contains("?\x93\x63 \x88\xea\x98\x59")); // ?田 一郎
    ASSERT_EQ(Run({"-a", project, Path("utf8.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("警告:"))) << err.toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(ReadAll(Path("utf8.csv"))).contains(QStringLiteral("京都 抹茶😀 缶入り 30g")));
}

TEST_F(KeltramainTest, MissingProjectOrBadArgumentsExitNonZeroWithAMessage) {
    QString err;
    EXPECT_EQ(Run({"-a", Path("missing.KLX"), Path("out.csv"), "0", "0", "0"}, &err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("プロジェクトファイルが見つかりません。"))) << err.toStdString();
    EXPECT_EQ(Run({"-A", CopyExample(), Path("out.csv")}, &err), 2); // "-A" is not the unattended switch
    EXPECT_FALSE(QFile::exists(Path("out.csv")));
}

// A mail file past the largest mail the programs take is skipped by name, whatever the source; the
// mails around it are converted and the run ends well. The large files are sparse: no disk, no memory.
TEST_F(KeltramainTest, MailsPastTheLargestMailAreSkippedByNameAndTheOthersConverted) {
    constexpr qint64 kHuge = qint64(300) << 20;
    auto write = [&](const QString& path, const QByteArray& bytes, qint64 hole = 0) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        if (hole > 0) {
            ASSERT_TRUE(f.resize(f.size() + hole));
            ASSERT_TRUE(f.seek(f.size()));
        }
    };
    QDir(dir_.path()).mkpath("eml");
    write(Path("eml/1.eml"), "Subject: first\r\n\r\nbody\r\n");
    write(Path("eml/2.eml"), "Subject: huge\r\n\r\n", kHuge);
    write(Path("eml/3.eml"), "Subject: third\r\n\r\nbody\r\n");
    QDir(dir_.path()).mkpath("text");
    write(Path("text/1.txt"), "first");
    write(Path("text/2.txt"), "", kHuge);
    write(Path("text/3.txt"), "third");
    {
        // One mailbox: the middle mail's body is a hole without a line break.
        QFile f(Path("mbox"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("From a\nSubject: first\n\nbody\nFrom b\nSubject: huge\n\n");
        ASSERT_TRUE(f.resize(f.size() + kHuge) && f.seek(f.size()));
        f.write("\nFrom c\nSubject: third\n\nbody\n");
    }
    const struct {
        int mailType;
        QString location, skipped;
        QStringList rows;
    } cases[] = {
        {0, Path("eml"), Path("eml/2.eml"), {"first", "third"}},
        {5, Path("text"), Path("text/2.txt"), {"1.txt", "3.txt"}},
        {2, Path("mbox"), Path("mbox"), {"first", "third"}},
    };
    for (const auto& c : cases) {
        WriteAll(Path("big.KLX"), SubjectProject(c.mailType, c.location));
        QFile::remove(Path("big.csv"));
        QString err;
        EXPECT_EQ(Run({"-a", Path("big.KLX"), Path("big.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
        EXPECT_EQ(Column(ReadAll(Path("big.csv"))), c.rows) << err.toStdString();
        const QRegularExpression told(
            QStringLiteral("\\(2/3\\) %1 .*大きすぎる（256 MB まで）ため、読み込めません。")
                .arg(QRegularExpression::escape(c.skipped)));
        EXPECT_TRUE(told.match(err).hasMatch()) << err.toStdString();
    }
}

// The program holds the servers' passwords: a core file of it would too.
TEST_F(KeltramainTest, CoreDumpsAreOffWhileTheProgramRuns) {
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    if (core.rlim_max == 0)
        GTEST_SKIP() << "core dumps are off for the tests already";
    QProcess p;
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env_);
    p.setChildProcessModifier(AllowCoreDumps);
    p.start(QStringLiteral(KELTRAMAIN), {});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_TRUE(WaitForNoCoreDumps(p.processId())) << SoftCoreLimit(p.processId()).toStdString();
    p.kill();
    p.waitForFinished();
}

// The writer of a send job, started by the test below in a process of its own: writes a job as the
// programs do, tells its path and waits until its standard input closes or it is killed.
TEST(SendJobWriter, WritesAJobAndWaits) {
    if (qEnvironmentVariableIsEmpty("KELTRA_TEST_JOB_WRITER"))
        GTEST_SKIP() << "started by the stale send job test only";
    const ITempFilePtr job = Utility::Common::CreateTempFile();
    TMailServerConfig config;
    config.Init("smtp.example.jp", 25, 1, "taro", "secret", 3, false, "", 110, "", "", 300);
    TRelvoxConfig::WriteParamFile(job->GetFileName(), config,
                                  *TRelvoxConfig::MakeErrorMail("from@example.jp", "to@example.jp", "s", "b"),
                                  QString(), QString(), 2, 0);
    std::printf("JOB=%s\n", QFile::encodeName(job->GetFileName()).constData());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}

// A job holds the SMTP password; one that a killed run left behind goes at the next start, and the
// job of a run that goes on stays.
TEST_F(KeltramainTest, SendJobsOfAKilledRunGoAtTheNextStartAndThoseOfALiveRunStay) {
    QDir(dir_.path()).mkpath("tmp");
    env_.insert(QStringLiteral("TMPDIR"), Path("tmp"));
    auto startWriter = [&](QString& job) {
        auto* p = new QProcess;
        processes_.emplace_back(p);
        QProcessEnvironment env = env_;
        env.insert(QStringLiteral("KELTRA_TEST_JOB_WRITER"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->start(Platform::ProgramPath(), {QStringLiteral("--gtest_filter=SendJobWriter.*")});
        const QRegularExpression told(QStringLiteral("JOB=(.*)\n"));
        QString out;
        QElapsedTimer t;
        t.start();
        while (!told.match(out).hasMatch() && t.elapsed() < 60000 && p->state() != QProcess::NotRunning) {
            p->waitForReadyRead(200);
            out += QString::fromUtf8(p->readAllStandardOutput());
        }
        job = told.match(out).captured(1);
        return p;
    };
    QString killedJob, liveJob;
    QProcess* killed = startWriter(killedJob);
    QProcess* live = startWriter(liveJob);
    ASSERT_TRUE(ReadAll(killedJob).contains("SmtpPassword=")) << killedJob.toStdString();
    ASSERT_TRUE(ReadAll(liveJob).contains("SmtpPassword=")) << liveJob.toStdString();
    ASSERT_EQ(::kill(pid_t(killed->processId()), SIGKILL), 0);
    killed->waitForFinished();
    ASSERT_TRUE(QFile::exists(killedJob)) << "nothing removes the job of a killed run by itself";

    QString err;
    EXPECT_EQ(Run({"-a", Path("missing.KLX"), Path("out.csv"), "0", "0", "0"}, &err), 2) << err.toStdString();
    EXPECT_FALSE(QFile::exists(killedJob));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(killedJob).path()));
    EXPECT_TRUE(QFile::exists(liveJob));

    // The live run removes its own when it ends; nothing is left.
    live->closeWriteChannel();
    EXPECT_TRUE(live->waitForFinished(60000));
    EXPECT_EQ(QDir(Path("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(KeltramainTest, ACsvThatCannotBeWrittenLeavesTheMailFilesWhereTheyWere) {
    const QString project = CopyExample();
    QByteArray text = ReadAll(project);
    text.replace("AFTER_TASK_MOVE_MAIL=0", "AFTER_TASK_MOVE_MAIL=1");
    text.replace("AFTER_TASK_MOVE_DIR=", "AFTER_TASK_MOVE_DIR=" + QFile::encodeName(Path("done")));
    WriteAll(project, text);
    QDir(dir_.path()).mkpath(QStringLiteral("done"));

    QString err;
    EXPECT_EQ(Run({"-a", project, Path("no-such-folder/out.csv"), "0", "0", "0"}, &err), 4);
    EXPECT_TRUE(err.contains(QStringLiteral("ファイルの保存に失敗しました。"))) << err.toStdString();
    EXPECT_EQ(QDir(Path("mail")).entryList(QDir::Files).size(), 5);
    EXPECT_TRUE(QDir(Path("done")).entryList(QDir::Files).isEmpty());

    // Once the CSV is written the after-task moves the mails.
    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_TRUE(QDir(Path("mail")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(Path("done")).entryList(QDir::Files).size(), 5);
}

TEST_F(KeltramainTest, AMailWhoseAttachmentCannotBeWrittenStaysWhereItWas) {
    const QString project = CopyExample();
    QByteArray text = ReadAll(project);
    text.replace("AFTER_TASK_MOVE_MAIL=0", "AFTER_TASK_MOVE_MAIL=1");
    text.replace("AFTER_TASK_MOVE_DIR=", "AFTER_TASK_MOVE_DIR=" + QFile::encodeName(Path("done")));
    // A file stands where the attachment folder would be made.
    text.replace("AttachedFileSaveDir=", "AttachedFileSaveDir=" + QFile::encodeName(Path("blocker/att")));
    WriteAll(project, text);
    WriteAll(Path("blocker"), "not a folder");
    QDir(dir_.path()).mkpath(QStringLiteral("done"));

    QString err;
    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("添付ファイルの保存先フォルダ"))) << err.toStdString();
    EXPECT_EQ(QDir(Path("mail")).entryList(QDir::Files).size(), 5);
    EXPECT_TRUE(QDir(Path("done")).entryList(QDir::Files).isEmpty());
}

// A full disk under the CSV: the save fails with its message, the old CSV and the old backup stay
// byte for byte, and the mails stay where they were.
TEST_F(KeltramainTest, CsvSavesOnAFullDiskKeepTheOldFilesAndTheMails) {
    TFullFileSystem fs;
    KELTRA_NEED_FULL_FILE_SYSTEM(fs);
    const QString project = CopyExample();
    QByteArray text = ReadAll(project);
    text.replace("AFTER_TASK_MOVE_MAIL=0", "AFTER_TASK_MOVE_MAIL=1");
    text.replace("AFTER_TASK_MOVE_DIR=", "AFTER_TASK_MOVE_DIR=" + QFile::encodeName(Path("done")));
    WriteAll(project, text);
    QDir(dir_.path()).mkpath(QStringLiteral("done"));

    // Just short of a whole block: an append fits its first bytes into the block, then needs another.
    QByteArray oldCsv = kExampleCsv;
    while (oldCsv.size() < 4096 - 40)
        oldCsv += "20261130-0000,,,,,\r\n";
    oldCsv.truncate(4096 - 40);
    const QByteArray oldBak = "older backup\r\n";
    ASSERT_TRUE(fs.Put("out.csv", oldCsv));
    ASSERT_TRUE(fs.Put("out.bak", oldBak));
    ASSERT_TRUE(fs.Fill());

    const QString saveFailed = QStringLiteral("ファイルの保存に失敗しました。");
    // An unattended save asks nothing: a backup that cannot be made fails the save, naming the file.
    const QString backupFailed = QStringLiteral("を作成できませんでした。");
    struct Case {
        const char* name;
        const char* saveMode;
        const char* backup;
        QStringList messages;
    } cases[] = {
        {"overwrite", "0", "0", {saveFailed}},
        {"append", "1", "0", {saveFailed}},
        {"backup", "1", "1", {backupFailed, saveFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString err;
        EXPECT_EQ(Run({"-a", project, fs.Path("out.csv"), c.saveMode, c.backup, "1"}, &err), 4);
        for (const QString& message : c.messages)
            EXPECT_TRUE(err.contains(message)) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("行を保存しました"))) << err.toStdString();
        EXPECT_EQ(ReadAll(fs.Path("out.csv")), oldCsv);
        EXPECT_EQ(ReadAll(fs.Path("out.bak")), oldBak);
        EXPECT_EQ(QDir(Path("mail")).entryList(QDir::Files).size(), 5);
        EXPECT_TRUE(QDir(Path("done")).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(QDir(fs.Path(".")).entryList(QDir::Files | QDir::Hidden),
              QStringList({".filler", "out.bak", "out.csv"}));
}

// Received mail whose UIDLs cannot be stored would be received again by the next run: nothing is
// converted, and the project stays as it was.
TEST_F(KeltramainTest, AUidlStoreOnAFullDiskStopsTheRunBeforeConverting) {
    TFullFileSystem fs;
    KELTRA_NEED_FULL_FILE_SYSTEM(fs);
    const QByteArray message = "From: shop@example.jp\r\nSubject: order\r\n"
                               "Date: Tue, 01 Dec 2026 10:00:00 +0900\r\n\r\nhello\r\n";
    TFakePop3Server server([&message](const QByteArray& c) -> QByteArray {
        if (c == "STAT")
            return "+OK 1 " + QByteArray::number(message.size()) + "\r\n";
        if (c == "UIDL")
            return "+OK\r\n1 uid-0001\r\n.\r\n";
        if (c == "RETR 1")
            return "+OK\r\n" + message + ".\r\n";
        if (c.startsWith("DELE"))
            return "-ERR not expected\r\n";
        return "+OK\r\n";
    });
    const QByteArray pop3 =
        "[POP3]\r\nName=POP3\r\nHost=127.0.0.1\r\nUsername=u\r\nPort=" + QByteArray::number(server.Port()) +
        "\r\nEnabled=1\r\nDeleteMail=0\r\nSAVE_DIR=" + QFile::encodeName(Path("mail")) + "\r\n";
    const QByteArray project = ReadAll(CopyExample(pop3));
    ASSERT_TRUE(fs.Put("orders.KLX", project));
    ASSERT_TRUE(fs.Fill());

    QString err;
    EXPECT_EQ(Run({"-a", fs.Path("orders.KLX"), Path("out.csv"), "0", "0", "1"}, &err), 4)
        << err.toStdString();
    EXPECT_TRUE(err.contains(fs.Path("orders.KLX") + QStringLiteral(" に書き込めません。")))
        << err.toStdString();
    EXPECT_EQ(ReadAll(fs.Path("orders.KLX")), project);
    EXPECT_FALSE(QFile::exists(Path("out.csv")));
    // The one received is kept out of the conversion's sight, beside the five, until it is recorded.
    EXPECT_EQ(QDir(Path("mail")).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(QDir(Path("mail")).entryList(QDir::Files | QDir::Hidden).size(), 6);
    for (const QByteArray& c : server.Commands())
        EXPECT_FALSE(c.startsWith("DELE")) << c.toStdString();

    // With room again, the next run records it instead of fetching it again, and converts it once.
    ASSERT_TRUE(QFile::remove(fs.Path(".filler")));
    EXPECT_EQ(Run({"-a", fs.Path("orders.KLX"), Path("out.csv"), "0", "0", "1"}, &err), 0)
        << err.toStdString();
    EXPECT_EQ(server.Commands().count("RETR 1"), 1);
    EXPECT_TRUE(ReadAll(fs.Path("orders.KLX")).contains("u@127.0.0.1=uid-0001"));
    EXPECT_EQ(QDir(Path("mail")).entryList(QDir::Files | QDir::Hidden).size(), 6);
    EXPECT_EQ(ReadAll(Path("out.csv")).count("\r\n"), 1 + 6) << ReadAll(Path("out.csv")).toStdString();
}

// Runs stopped by SIGKILL, SIGTERM or SIGINT at one step after another of their receiving (each
// file the receive makes, renames or records), each run taking up what the one before left, then
// runs whose program dies at DELE and at QUIT: in the end every message is converted once, none is
// lost, and the server keeps none.
TEST_F(KeltramainTest, ReceivingStoppedAtAnyMomentConvertsEachMailOnceAndLosesNone) {
    EnsureCoreApplication();
    QList<QByteArray> mails;
    QStringList subjects;
    const auto mail = [&subjects](int i) {
        subjects << QStringLiteral("order %1").arg(i);
        return "From: shop@example.jp\r\nSubject: order " + QByteArray::number(i) + "\r\n\r\nbody\r\n";
    };
    for (int i = 1; i <= 8; ++i)
        mails << mail(i);
    TFakeMailbox box(mails);
    const TFakePop3Server::Handler mailbox = box.Handler();
    std::atomic<qint64> pid{0};
    std::atomic<int> killAt{0}; // 1: at the first DELE, 2: at QUIT
    TFakePop3Server server([&](const QByteArray& c) -> QByteArray {
        if ((killAt == 1 && c.startsWith("DELE")) || (killAt == 2 && c == "QUIT")) {
            ::kill(pid_t(pid.load()), SIGKILL);
            return QByteArray(); // silent: the program is gone before any answer
        }
        return mailbox(c);
    });
    QDir(dir_.path()).mkpath(QStringLiteral("proj"));
    QDir(dir_.path()).mkpath(QStringLiteral("inbox"));
    const QString project = Path("proj/p.KLX");
    WriteAll(project, SubjectProject(0, Path("inbox")) +
                          Pop3Section(server.Port(), Path("inbox"), "DeleteMail=1\r\n"));
    const QStringList run = {"-a", project, Path("out.csv"), "0", "0", "1"};

    // Every file the receive touches, in the mail folder and beside the project.
    TFolderWatch files({Path("inbox"), Path("proj")}, IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    ASSERT_TRUE(files.IsValid());
    const int stopSignals[] = {SIGKILL, SIGTERM, SIGINT};
    int stopped = 0;
    bool finished = false;
    for (int round = 0; round < 100 && !finished; ++round) {
        SCOPED_TRACE(round);
        files.Take(0);
        const int at = 1 + round % 7; // the file event to stop the run at
        QProcess* p = Start(run);
        ASSERT_TRUE(p->waitForStarted(60000));
        int events = 0;
        QElapsedTimer timer;
        timer.start();
        while (p->state() != QProcess::NotRunning && timer.elapsed() < 60000) {
            if ((events += files.Take(20)) >= at) {
                ::kill(pid_t(p->processId()), stopSignals[round % 3]);
                break;
            }
            p->waitForFinished(0);
        }
        ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(60000));
        if (p->exitStatus() == QProcess::CrashExit)
            ++stopped;
        else
            finished = p->exitCode() == 0; // it got through before its step came
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(stopped, 8);
    EXPECT_TRUE(box.Uidls().isEmpty()) << box.Uidls().join(' ').toStdString();

    // New mail, and the program dies at DELE, then (with more new mail) at QUIT: nothing it marked
    // was deleted, so the final run deletes all of it.
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        for (int i = 0; i < 2; ++i)
            box.Add("new" + QByteArray::number(subjects.size()), mail(subjects.size() + 1));
        killAt = k;
        QProcess* p = Start(run);
        ASSERT_TRUE(p->waitForStarted(60000));
        pid = p->processId();
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
        killAt = 0;
        EXPECT_EQ(box.Uidls().size(), 2 * k);
    }

    QString err;
    ASSERT_EQ(Run(run, &err), 0) << err.toStdString();
    QStringList converted = Column(ReadAll(Path("out.csv")));
    converted.sort();
    subjects.sort();
    EXPECT_EQ(converted.join(u'|').toStdString(), subjects.join(u'|').toStdString());
    EXPECT_EQ(QDir(Path("inbox")).entryList(QDir::Files | QDir::Hidden),
              QDir(Path("inbox")).entryList({"*.eml"}, QDir::Files));
    EXPECT_TRUE(box.Uidls().isEmpty()) << box.Uidls().join(' ').toStdString();
    // Nothing is left waiting for deletion once the server has taken the deletions.
    EXPECT_FALSE(ReadAll(project).contains("[UIDL_DELETE]")) << ReadAll(project).toStdString();
}

TEST_F(KeltramainTest, RunsStartedTogetherRunOneAfterTheOther) {
    const QString project = CopyExample();
    qputenv("HOME", QFile::encodeName(dir_.path()));
    Platform::TRunLock held(kRunLockName);
    held.Lock(); // as another run would
    QProcess* p = Start({"-a", project, Path("out.csv"), "0", "0", "1"});
    EXPECT_FALSE(p->waitForFinished(1500)); // waiting for the lock
    EXPECT_FALSE(QFile::exists(Path("out.csv")));
    held.Unlock();
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(ReadAll(Path("out.csv"))), QString::fromUtf8(kExampleCsv));
}

TEST_F(KeltramainTest, BatchScriptWrittenForTheProjectRunsIt) {
    const QString project = CopyExample();
    const QString csv = Path(QStringLiteral("it's a \"csv\" $HOME `id`.csv"));
    TAutoExecParam::SaveBatchFile(
        Path("run.sh"),
        TAutoExecParam::MakeBatchScript(QStringLiteral(KELTRAMAIN), project, csv, 0, false, 1, true));
    // A minimised unattended start switches the tray on and keeps it in an existing settings file.
    QDir(Path("config")).mkpath(QStringLiteral("Orbanis/Keltra"));
    WriteAll(Path("config/Orbanis/Keltra/Keltra.ini"), "[INFO]\r\nInTaskTray=0\r\n");
    QProcess sh;
    sh.setProcessEnvironment(env_);
    sh.start(QStringLiteral("sh"), {Path("run.sh")});
    ASSERT_TRUE(sh.waitForFinished(120000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadAll(csv)), QString::fromUtf8(kExampleCsv));
    EXPECT_TRUE(ReadAll(Path("config/Orbanis/Keltra/Keltra.ini")).contains("InTaskTray=1"));
}

TEST_F(KeltramainTest, CorpusMailboxGivesTheSubjectsOfItsSummary) {
    const QString mbox = QStringLiteral(KELTRA_CORPUS "/mimekit/mbox/content-length.mbox.txt");
    WriteAll(Path("mbox.KLX"), SubjectProject(2, mbox));
    QString err;
    ASSERT_EQ(Run({"-a", Path("mbox.KLX"), Path("mbox.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    QStringList expected;
    for (const QByteArray& line :
         ReadAll(QStringLiteral(KELTRA_CORPUS "/mimekit/mbox/content-length-summary.txt")).split('\n'))
        if (line.startsWith("Subject: "))
            expected << QString::fromUtf8(line.mid(9)).trimmed();
    ASSERT_EQ(expected.size(), 29);
    EXPECT_EQ(Column(ReadAll(Path("mbox.csv"))), expected);
}

TEST_F(KeltramainTest, CorpusEmlFolderGivesOneRowPerMail) {
    QDir(dir_.path()).mkpath(QStringLiteral("eml"));
    const QDir corpus(QStringLiteral(KELTRA_CORPUS "/mail-gem/plain_emails"));
    const QStringList names = corpus.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        QFile::copy(corpus.filePath(name), Path("eml/" + name));
    WriteAll(Path("eml.KLX"), SubjectProject(0, Path("eml")));
    QString err;
    ASSERT_EQ(Run({"-a", Path("eml.KLX"), Path("eml.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    const QStringList subjects = Column(ReadAll(Path("eml.csv")));
    EXPECT_EQ(subjects.size(), names.size()) << err.toStdString();
    EXPECT_TRUE(subjects.contains(QStringLiteral("Testing 123")));
}

// Mail as real mailers write it, each file a way its cells once came out wrong: the subject, the
// attachment names (and the files saved under them) and the body are what a reader of the mail sees.
TEST_F(KeltramainTest, MailAsMailersWriteItGivesTheCellsAReaderExpects) {
    const QDir fixtures(QStringLiteral(KELTRA_TEST_DATA "/mail/mailers"));
    QDir(dir_.path()).mkpath(QStringLiteral("mailers"));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.eml")}, QDir::Files))
        QFile::copy(fixtures.filePath(name), Path("mailers/" + name));
    const auto param = [](int i, int position, const QByteArray& key, int regex) {
        const QByteArray n = QByteArray::number(i);
        return "[PARAM_" + n + "]\r\nPARAM_KEY=" + key.toBase64() + "\r\nFIELD_NAME=" + n.toBase64() +
               "\r\nPARAM_ROW_TYPE=0\r\nPARAM_POS_TYPE=" + QByteArray::number(position) +
               "\r\nPARAM_ORDER=" + n + "\r\nFIELD_ORDER=" + n +
               "\r\nPARAM_REGEXT=" + QByteArray::number(regex) + "\r\n";
    };
    QByteArray project = SubjectProject(0, Path("mailers"));
    project.replace("PARAM=1", "PARAM=3");
    project += param(1, 1, QStringLiteral("[添付ファイル名]:").toUtf8(), 0) + param(2, 0, "^", 1) +
               "[ATTACHED_FILE]\r\nAttachedFileSaveDir=" + QFile::encodeName(Path("attached")) + "\r\n";
    WriteAll(Path("mailers.KLX"), project);
    QString err;
    ASSERT_EQ(Run({"-a", Path("mailers.KLX"), Path("mailers.csv"), "0", "0", "1"}, &err), 0)
        << err.toStdString();

    const QString bad(QChar::ReplacementCharacter);
    struct Row {
        QString subject;
        QString attachments; // one name a line
        QString body;
    } rows[] = {
        // The name only in Content-Type's name*, in any charset; a byte the charset lacks is U+FFFD.
        {QStringLiteral("name only in Content-Type"),
         QStringLiteral("見積書.pdf\n一覧") + bad + QStringLiteral(".csv"),
         QStringLiteral("見積書を送ります。")},
        // Named application and video parts without a disposition are files; an unnamed one is not.
        {QStringLiteral("files without a disposition"), QStringLiteral("invoice.pdf\nclip.mp4"),
         QStringLiteral("請求書を添付します。")},
        // multipart/related with type="text/html" is a multipart, not HTML; its images stay inline.
        {QStringLiteral("HTML in a nested related part"), QString(),
         QStringLiteral(
             "<html><body><p>ご注文ありがとうございます</p><img src=\"cid:logo@example.jp\"></body></html>")},
        // The first text in mail order is the body; the nested mixed part still gives its attachment.
        {QStringLiteral("text then a nested mixed part"), QStringLiteral("photo.jpg"),
         QStringLiteral("転送します。")},
        // A part without Content-Type, and "text" without a subtype, are text/plain.
        {QStringLiteral("part without Content-Type"), QStringLiteral("data.bin"),
         QStringLiteral("Hello from a part without a Content-Type.")},
        {QStringLiteral("Content-Type without a subtype"), QString(),
         QStringLiteral("お世話になっております。")},
        // boundary*0=/boundary*1= at the top, boundary*= in the nested part.
        {QStringLiteral("boundary in parameter pieces"), QStringLiteral("note.txt"),
         QStringLiteral("Body found through both boundaries.")},
        // An "=" that starts no escape stays, in an encoded word and in the body.
        {QStringLiteral("注文 ref=od aui"), QStringLiteral("memo.txt"),
         QStringLiteral(
             "ご注文の確認:\nhttps://www.example.com/gp/r.html?ref=od_aui_detailpages00&ie=UTF8&id=12")},
    };
    const Csv::TCsv csv = ReadCsv(Path("mailers.csv"));
    ASSERT_EQ(csv.GetRowCount(), int(std::size(rows)));
    QStringList saved;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subject.toStdString());
        const Csv::TCells* found = RowStarting(csv, row.subject);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->at(1), row.attachments);
        EXPECT_EQ(found->at(2), row.body);
        if (!row.attachments.isEmpty())
            saved += row.attachments.split(QLatin1Char('\n'));
    }
    // Every attachment is saved under its name, a quoted-printable one with its broken escape as written.
    saved.sort();
    EXPECT_EQ(QDir(Path("attached")).entryList(QDir::Files, QDir::Name), saved);
    EXPECT_EQ(ReadAll(Path("attached/memo.txt")), QByteArray("a=ZZb=c"));
}

// The cells of header lines as mail programs write them: the subject, the sender's address and name,
// and every address of To.
TEST_F(KeltramainTest, HeaderCellsAsMailersWriteThem) {
    QDir(dir_.path()).mkpath(QStringLiteral("cells"));
    const std::vector<THeaderCellCase> cases = HeaderCells::Cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString file = Path(QStringLiteral("cells/%1.eml").arg(i));
        if (cases[i].corpus)
            ASSERT_TRUE(QFile::copy(QStringLiteral(KELTRA_CORPUS "/") + cases[i].corpus, file));
        else
            WriteAll(file, HeaderCells::Mail(cases[i]));
    }
    const auto param = [](int i, const QByteArray& key, const QByteArray& more) {
        const QByteArray n = QByteArray::number(i);
        return "[PARAM_" + n + "]\r\nPARAM_KEY=" + key.toBase64() + "\r\nFIELD_NAME=" + n.toBase64() +
               "\r\nPARAM_ROW_TYPE=0\r\nPARAM_POS_TYPE=1\r\nPARAM_ORDER=" + n + "\r\nFIELD_ORDER=" + n +
               "\r\n" + more;
    };
    QByteArray project = SubjectProject(0, Path("cells"));
    project.replace("PARAM=1", "PARAM=4");
    project += param(1, "From:", "MAIL_ADDRESS=1\r\n") + param(2, "From:", "MAIL_NAME=1\r\n") +
               param(3, "To:", "MAIL_ADDRESS=-1\r\n");
    WriteAll(Path("cells.KLX"), project);
    QString err;
    ASSERT_EQ(Run({"-a", Path("cells.KLX"), Path("cells.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();

    const Csv::TCsv csv = ReadCsv(Path("cells.csv"));
    ASSERT_EQ(csv.GetRowCount(), int(cases.size()));
    for (const THeaderCellCase& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        const Csv::TCells* found = RowStarting(csv, c.subject);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->at(1), c.address);
        EXPECT_EQ(found->at(2), c.name);
        EXPECT_EQ(found->at(3), c.to);
    }
}

TEST_F(KeltramainTest, OutlookExpressFilesGiveTheirMailAndTheFolderTreeIsRefused) {
    const QString store = QStringLiteral(KELTRA_CORPUS "/dbx/Inbox.dbx");
    WriteAll(Path("inbox.KLX"), SubjectProject(1, store));
    QString err;
    ASSERT_EQ(Run({"-a", Path("inbox.KLX"), Path("inbox.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_EQ(Column(ReadAll(Path("inbox.csv"))),
              QStringList{QStringLiteral("Welcome to Outlook Express 6")});

    // The folder-tree file beside the stores, picked by mistake.
    const QString tree = QStringLiteral(KELTRA_CORPUS "/dbx/Folders.dbx");
    WriteAll(Path("tree.KLX"), SubjectProject(1, tree));
    EXPECT_NE(Run({"-a", Path("tree.KLX"), Path("tree.csv"), "0", "0", "1"}, &err), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("メールフォルダのDBXファイルではありません。\n") + tree))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("tree.csv")));
}

TEST_F(KeltramainTest, FailedReceiveBeforeTheRunConvertsNothing) {
    // Nothing listens on port 1: every attempt fails, and a headless run answers the question No.
    const QString project = CopyExample("[POP3]\r\nName=POP3\r\nHost=127.0.0.1\r\nUsername=u\r\nPort=1\r\n"
                                        "Enabled=1\r\nSAVE_DIR=" +
                                        QFile::encodeName(Path("mail")) + "\r\n");
    QString err;
    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("ERROR:"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("out.csv")));
}

TEST_F(KeltramainTest, MessageTheServerRefusesIsLeftForLaterAndTheOthersAreRecorded) {
    QList<QByteArray> mails;
    for (int i = 1; i <= 3; ++i)
        mails << "From: shop@example.jp\r\nSubject: order " + QByteArray::number(i) + "\r\n\r\nbody\r\n";
    const TFakePop3Server::Handler mailbox = TFakePop3Server::Mailbox(mails);
    TFakePop3Server server([&mailbox](const QByteArray& c) -> QByteArray {
        return c == "RETR 2" ? "-ERR cannot read this one\r\n" : mailbox(c);
    });
    const QString project = CopyExample(Pop3Section(server.Port(), Path("inbox")));
    QString err;
    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("受信できなかったメールが1通あります。"))) << err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("out.csv")));
    EXPECT_EQ(QDir(Path("inbox")).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(ReadAll(project).contains("u@127.0.0.1=uid1,uid3")) << ReadAll(project).toStdString();

    // The next run asks for the refused message only.
    const qsizetype before = server.Commands().size();
    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    const QList<QByteArray> again = server.Commands().mid(before);
    EXPECT_TRUE(again.contains("RETR 2"));
    EXPECT_FALSE(again.contains("RETR 1") || again.contains("RETR 3"));
    EXPECT_EQ(QDir(Path("inbox")).entryList(QDir::Files).size(), 2);
}

// UIDLs are the server's bytes: two that are different bytes but no UTF-8 are two messages, each
// received once, and the next run receives neither again.
TEST_F(KeltramainTest, UidlsThatAreNoUtf8StayAsDistinctAsTheirBytes) {
    TFakeMailbox box({});
    for (const QByteArray uidl : {"\xFF\xFE", "\xFE\xFF", "uid3"})
        box.Add(uidl, "From: shop@example.jp\r\nSubject: order " + uidl.toHex() + "\r\n\r\nbody\r\n");
    TFakePop3Server server(box.Handler());
    const QString project = CopyExample(Pop3Section(server.Port(), Path("inbox")));
    QString err;
    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_EQ(QDir(Path("inbox")).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(ReadAll(project).contains("\r\n%u%40127.0.0.1=uid3,%FE%FF,%FF%FE\r\n"))
        << ReadAll(project).toStdString();

    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    for (const char* retr : {"RETR 1", "RETR 2", "RETR 3"})
        EXPECT_EQ(server.Commands().count(retr), 1) << retr;
    EXPECT_EQ(QDir(Path("inbox")).entryList(QDir::Files).size(), 3);
}

TEST_F(KeltramainTest, ReceiveThatFailsLaterKeepsWhatWasSaved) {
    QList<QByteArray> mails;
    for (int i = 1; i <= 2; ++i)
        mails << "From: shop@example.jp\r\nSubject: order " + QByteArray::number(i) + "\r\n\r\nbody\r\n";
    const TFakePop3Server::Handler mailbox = TFakePop3Server::Mailbox(mails);
    // The connection breaks on the second message, and the server then refuses every login.
    std::atomic<bool> broken{false};
    TFakePop3Server server([&](const QByteArray& c) -> QByteArray {
        if (c == "RETR 2") {
            broken = true;
            return "<close>";
        }
        return broken && c.startsWith("PASS") ? "-ERR locked\r\n" : mailbox(c);
    });
    const QString project = CopyExample(Pop3Section(server.Port(), Path("inbox")));
    QString err;
    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 3) << err.toStdString();
    EXPECT_EQ(QDir(Path("inbox")).entryList(QDir::Files).size(), 1);
    // The saved message is recorded, so the next run does not fetch it again.
    EXPECT_TRUE(ReadAll(project).contains("u@127.0.0.1=uid1")) << ReadAll(project).toStdString();
}

TEST_F(KeltramainTest, TwoRunsStartedTogetherFetchEachMailOnce) {
    EnsureCoreApplication();
    const QByteArray mail = "From: shop@example.jp\r\nTo: taro@example.jp\r\nSubject: new\r\n"
                            "Date: Mon, 07 Dec 2026 09:00:00 +0900\r\nMessage-ID: <new@example.jp>\r\n\r\n"
                            "body\r\n";
    TFakePop3Server server([&mail](const QByteArray& c) -> QByteArray {
        if (c.startsWith("USER") || c.startsWith("PASS") || c == "QUIT")
            return "+OK\r\n";
        if (c == "STAT")
            return "+OK 1 " + QByteArray::number(mail.size()) + "\r\n";
        if (c == "UIDL")
            return "+OK\r\n1 uid-new\r\n.\r\n";
        if (c == "RETR 1")
            return "+OK\r\n" + mail + ".\r\n";
        return "-ERR unknown\r\n";
    });
    const QString project =
        CopyExample("[POP3]\r\nName=POP3\r\nHost=127.0.0.1\r\nUsername=u\r\nPassword=p\r\n"
                    "Port=" +
                    QByteArray::number(server.Port()) +
                    "\r\nEnabled=1\r\nSAVE_DIR=" + QFile::encodeName(Path("mail")) + "\r\n");
    // Both runs are started while another run holds the lock, so they meet at it: one as cron starts
    // it, without a runtime or temporary folder, one as a desktop session does, with both.
    qputenv("HOME", QFile::encodeName(dir_.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    Platform::TRunLock held(kRunLockName);
    held.Lock();
    QProcessEnvironment cron = env_, desktop = env_;
    cron.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    cron.remove(QStringLiteral("TMPDIR"));
    QDir(dir_.path()).mkpath(QStringLiteral("tmp"));
    desktop.insert(QStringLiteral("TMPDIR"), Path("tmp"));
    QProcess* first = Start({"-a", project, Path("out.csv"), "1", "0", "1"}, &cron);
    QProcess* second = Start({"-a", project, Path("out.csv"), "1", "0", "1"}, &desktop);
    QString err1, err2;
    ASSERT_TRUE(WaitForError(first, kWaiting, &err1)) << err1.toStdString();
    ASSERT_TRUE(WaitForError(second, kWaiting, &err2)) << err2.toStdString();
    held.Unlock();
    for (auto [p, err] : {std::pair{first, &err1}, std::pair{second, &err2}}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        *err += QString::fromUtf8(p->readAllStandardError());
        EXPECT_EQ(p->exitCode(), 0) << err->toStdString();
        EXPECT_EQ(err->count(kWaiting), 1) << err->toStdString(); // said once, not per retry
    }
    EXPECT_EQ(server.Commands().count("RETR 1"), 1);
    EXPECT_EQ(QDir(Path("mail")).entryList(QDir::Files).size(), 6);
}

TEST_F(KeltramainTest, ADateOnTheCommandLineKeepsTheProjectsHeaderFilters) {
    // The project leaves out order 0005 by its Message-ID.
    const QString project = CopyExample();
    QByteArray text = ReadAll(project);
    const QByteArray rule = "FILTER_RULE0=vr=1,hi=13,te=0005,ft=1,dc=0,lh=0,re=0";
    text.replace("LoadDate=0", "LoadDate=0\r\nFILTER_RULE_COUNT=1\r\n" + rule);
    WriteAll(project, text);
    const auto orders = [this] {
        QStringList numbers;
        for (const QString& row :
             QString::fromUtf8(ReadAll(Path("out.csv"))).split(QStringLiteral("\r\n")).mid(1))
            if (!row.isEmpty())
                numbers << row.section(QLatin1Char(','), 0, 0);
        return numbers;
    };
    QString err;
    ASSERT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_EQ(orders().size(), 4);

    ASSERT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1", "-load:continue=2026/12/02 0:00:00"}, &err),
              0)
        << err.toStdString();
    EXPECT_EQ(orders(), QStringList({"20261201-0002", "20261202-0003", "20261203-0004"}));
    // The continue task writes the date back; the rule stays with it.
    const QByteArray saved = ReadAll(project);
    EXPECT_TRUE(saved.contains("LoadDateType=6")) << saved.constData();
    EXPECT_TRUE(saved.contains("FILTER_RULE_COUNT=1\r\n" + rule)) << saved.constData();
}

// One run with a date on the command line leaves the project continuing from the newest mail it read,
// whether the project had its date check off (the example) or is of an older version (5, which old
// releases read without the "continue" kind); the later runs, appending, add only newer mail.
TEST_F(KeltramainTest, ADateOnTheCommandLineMakesTheProjectContinueForGood) {
    const QByteArray older = ReadAll(QStringLiteral(KELTRA_TEST_DATA "/projectparser/orders-v5.KLX")) +
                             "[LoadCondition]\r\nLoadDate=1\r\nLoadDateType=0\r\n";
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "version 5" : "example");
        const QString project = CopyExample();
        if (old)
            WriteAll(project, older);
        QFile::remove(Path("out.csv"));
        for (const QString& name : QDir(Path("mail")).entryList({QStringLiteral("new-*.eml")}, QDir::Files))
            QFile::remove(Path("mail/") + name);
        const auto rows = [this] {
            return int(QString::fromUtf8(ReadAll(Path("out.csv"))).count(QStringLiteral("@example.")));
        };
        const auto run = [&](const QStringList& more) {
            QString err;
            EXPECT_EQ(Run(QStringList{"-a", project, Path("out.csv"), "1", "0", "1"} + more, &err), 0)
                << err.toStdString();
        };
        run({"-load:continue=2026/12/03"});
        EXPECT_EQ(rows(), 3);
        run({});
        EXPECT_EQ(rows(), 3);
        // A mail of yesterday: newer than the last run's newest, older than today.
        QByteArray mail = ReadAll(Path("mail/order-05.eml"));
        mail.replace("Sat, 05 Dec 2026 14:15:00 +0900",
                     QDateTime::currentDateTime().addDays(-1).toString(Qt::RFC2822Date).toLatin1());
        mail.replace("20261204-0005", "20261217-0006");
        WriteAll(Path("mail/new-06.eml"), mail);
        run({});
        EXPECT_EQ(rows(), 4);
        run({});
        EXPECT_EQ(rows(), 4);
        EXPECT_TRUE(QString::fromUtf8(ReadAll(Path("out.csv"))).contains(QStringLiteral("20261217-0006")));
        if (old) {
            EXPECT_TRUE(ReadAll(project).contains("VERSION=5"));
        }
    }
}

// An old project keeps what it means when a run writes the continue condition into it: version-4
// readers take no line with blanks around "=" for a key, so a rewritten "PARAM_ROW_TYPE1 = 0" would
// turn a one-line value into one of several lines.
TEST_F(KeltramainTest, AContinueRunKeepsEveryOtherLineOfAnOldProject) {
    QDir(dir_.path()).mkpath(QStringLiteral("mail"));
    const auto mail = [this](const QString& name, int daysAgo) {
        WriteAll(
            Path("mail/" + name + ".eml"),
            "Date: " + QDateTime::currentDateTime().addDays(-daysAgo).toString(Qt::RFC2822Date).toLatin1() +
                "\r\nSubject: " + name.toLatin1() + "\r\n\r\n\x92l:l1\r\nl2\r\n");
    };
    // Shift_JIS, as old releases saved projects: 件名 and 値 as the field names, 値: as the key.
    const QByteArray original =
        "[SYSTEM]\r\nVERSION=4\r\n\r\n[EML]\r\nMAILTYPE=0\r\nDIRECTORY=" + QFile::encodeName(Path("mail")) +
        "\r\nPARAM=2\r\n"
        "PARAM_ORDER0=0\r\nPARAM_KEY0=Subject:\r\nFIELD_ORDER0=0\r\n"
        "FIELD_NAME0=\x8c\x8f\x96\xbc\r\nPARAM_POS_TYPE0=1\r\n"
        "PARAM_ORDER1=1\r\nPARAM_KEY1=\x92l:\r\nFIELD_ORDER1=1\r\nFIELD_NAME1=\x92l\r\n"
        "PARAM_ROW_TYPE1 = 0\r\n\r\n;memo\r\n[CSV]\r\nSAVETYPE=0  \r\n\r\n"
        "[LoadCondition]\r\nLoadDate = 0\r\nExtra = kept\r\n\r\n"
        "[FORM_CONVERT]\r\nCsvFileWriteColumn=1\r\n";
    WriteAll(Path("old.KLX"), original);
    const auto cells = [this](int column) {
        QStringList out;
        for (QString row : QString::fromUtf8(ReadAll(Path("out.csv"))).split(QStringLiteral("\r\n"))) {
            if (row.startsWith(QChar(0xFEFF)))
                row.remove(0, 1);
            Csv::TCsv csv;
            if (!row.isEmpty() && csv.LoadFromString(row))
                out << csv.GetRows().at(0).at(column);
        }
        return out;
    };
    QString err;
    mail(QStringLiteral("first"), 2);
    const QString since = QDateTime::currentDateTime().addDays(-3).toString(QStringLiteral("yyyy/MM/dd"));
    ASSERT_EQ(Run({"-a", Path("old.KLX"), Path("out.csv"), "0", "0", "1", "-load:continue=" + since}, &err),
              0)
        << err.toStdString();
    EXPECT_EQ(cells(1), QStringList{"l1"});

    // Every line but those of the condition's own keys is as it was, byte for byte.
    const QByteArray rewritten = ReadAll(Path("old.KLX"));
    const auto others = [](const QByteArray& text) {
        static const QRegularExpression own(QStringLiteral(
            "^(LoadDate|IsCheckDate|LoadDateType|LoadDateValue|LoadDateValueType|LoadDateFrom|FLoadDateTo|"
            "FILTER_RULE_COUNT)\\s*="));
        QList<QByteArray> lines;
        for (const QByteArray& line : text.split('\n'))
            if (!own.match(QString::fromLatin1(line)).hasMatch())
                lines << line;
        return lines;
    };
    EXPECT_EQ(others(rewritten), others(original)) << rewritten.constData();
    EXPECT_TRUE(rewritten.contains("\r\nLoadDateType=6\r\n")) << rewritten.constData();

    // The next run continues from the first mail and still reads a one-line value.
    mail(QStringLiteral("second"), 1);
    ASSERT_EQ(Run({"-a", Path("old.KLX"), Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_EQ(cells(0), QStringList{"second"});
    EXPECT_EQ(cells(1), QStringList{"l1"});
}

TEST_F(KeltramainTest, ArgumentsThatReadAsSomethingElseStopTheRunBeforeItReads) {
    const QString project = CopyExample();
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"-a", project}, QStringLiteral("CSVファイルが指定されていません。")},
        {{"-a", project, "-load:continue=2026/12/01"}, QStringLiteral("CSVファイルが指定されていません。")},
        {{"-a", project, Path("out.csv"), "0", "0", "1", "-load:continue=yesterday"},
         QStringLiteral("-load:continue=yesterday の日時を読み取れません。")},
        {{"-a", project, Path("out.csv"), "0", "0", "1", "-load:continue="},
         QStringLiteral("-load:continue= の日時を読み取れません。")},
    };
    for (const auto& c : cases) {
        QString err;
        EXPECT_EQ(Run(c.args, &err), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("変換処理を開始しました。"))) << err.toStdString();
        EXPECT_TRUE(QDir(dir_.path()).entryList({"*.csv"}, QDir::Files).isEmpty());
    }
}

TEST_F(KeltramainTest, QtOptionsOnAnUnattendedCommandLineAreOurArguments) {
    const QString project = CopyExample();
    for (const QString name : {"-reverse", "-style", "-platform"}) {
        QString err;
        EXPECT_EQ(Run({"-a", project, name, "0", "0", "1"}, &err), 0) << err.toStdString();
        EXPECT_EQ(QString::fromUtf8(ReadAll(Path(name))), QString::fromUtf8(kExampleCsv))
            << name.toStdString();
    }
}

TEST_F(KeltramainTest, FileProblemsNameThePathAndTheSystemsReason) {
    const QString project = CopyExample();
    const QString missing = QStringLiteral(": ") + Platform::SystemErrorText(ENOENT);
    const struct {
        QStringList args;
        int code;
        QString message;
    } cases[] = {
        {{"-a", Path("gone.KLX"), Path("out.csv"), "0", "0", "1"},
         2,
         QStringLiteral("プロジェクトファイルが見つかりません。\n") + Path("gone.KLX") + missing},
        // The folder is what is missing.
        {{"-a", project, Path("gone/out.csv"), "0", "0", "1"},
         4,
         QStringLiteral("ファイルの保存に失敗しました。\n") + Path("gone") + missing},
    };
    for (const auto& c : cases) {
        QString err;
        EXPECT_EQ(Run(c.args, &err), c.code);
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
    }
    ASSERT_TRUE(QDir(Path("mail")).removeRecursively());
    QString err;
    EXPECT_EQ(Run({"-a", project, Path("out.csv"), "0", "0", "1"}, &err), 2);
    EXPECT_TRUE(
        err.contains(QStringLiteral("メールのあるフォルダを指定してください。\n") + Path("mail") + missing))
        << err.toStdString();
}

TEST_F(KeltramainTest, ACronRunTakesARuntimeFolderOfItsOwnQuietly) {
    // No XDG_RUNTIME_DIR, as under cron, and another user has taken a name in the temporary folder:
    // the run takes a folder of its own under the home folder, and says nothing of it.
    env_.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env_.insert(QStringLiteral("TMPDIR"), Path("tmp"));
    const QString shared = Path(QStringLiteral("tmp/keltra-%1").arg(geteuid()));
    ASSERT_TRUE(QDir().mkpath(shared));
    QFile::setPermissions(shared, QFileDevice::Permissions(0x7777));
    QString err;
    ASSERT_EQ(Run({"-a", CopyExample(), Path("out.csv"), "0", "0", "1"}, &err), 0) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << err.toStdString();
    const QString own = Path(".cache/keltra-run");
    EXPECT_TRUE(QFile::exists(own + QLatin1Char('/') + kRunLockName + QStringLiteral(".lock")));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QDir(shared).isEmpty());
}

// A run started without HOME (env -i) finds everything in the account's home, never under "/": its
// settings, the POP3 password, the folder of working copies and the lock; a run given a HOME it
// cannot write (su -m) keeps its settings there but takes the same lock, so the two wait for the
// lock a third run holds.
TEST_F(KeltramainTest, WithoutHomeEverythingIsInTheAccountsHome) {
    const QString home = Path("home"), readOnly = Path("read-only");
    ASSERT_TRUE(QDir().mkpath(home + "/.config/Orbanis/Keltra") && QDir().mkpath(readOnly));
    const TChildHome child = ReplaceAccountHome(home, readOnly);
    if (child.account.isEmpty())
        GTEST_SKIP() << "needs root, to put a home of the test's own in place of the account's";
    WriteAll(home + "/.config/Orbanis/Keltra/credentials", R"({"pop3:u@127.0.0.1":"s3cret"})");
    const QString settings = home + "/.config/Orbanis/Keltra/Keltra.ini";
    WriteAll(settings, "[INFO]\r\nWindowHeight=500\r\n");
    const QByteArray mail = "From: shop@example.jp\r\nSubject: order\r\n"
                            "Date: Tue, 01 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n";
    const TFakePop3Server::Handler mailbox = TFakePop3Server::Mailbox({mail});
    TFakePop3Server server([&mailbox](const QByteArray& c) -> QByteArray {
        return c.startsWith("PASS") && c != "PASS s3cret" ? "-ERR wrong password\r\n" : mailbox(c);
    });
    const QString received = CopyExample(
        "[POP3]\r\nName=POP3\r\nHost=127.0.0.1\r\nUsername=u\r\nPort=" + QByteArray::number(server.Port()) +
        "\r\nEnabled=1\r\nSAVE_DIR=" + QFile::encodeName(Path("mail")) + "\r\n");
    const QString plain = Path("plain.KLX");
    WriteAll(plain, ReadAll(received).replace("Enabled=1", "Enabled=0"));

    // Another run holds the lock where the account's runs have it.
    const QString lockDir = home + "/.cache/keltra-run";
    ASSERT_TRUE(QDir().mkpath(lockDir));
    QFile::setPermissions(lockDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile held(lockDir + QLatin1Char('/') + kRunLockName + QStringLiteral(".lock"));
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    ASSERT_EQ(flock(held.handle(), LOCK_EX), 0);

    QProcessEnvironment nothing; // env -i
    QProcessEnvironment suM;
    suM.insert(QStringLiteral("HOME"), readOnly);
    const QProcessEnvironment* envs[2] = {&nothing, &suM};
    TChildHome writable = child;
    writable.readOnly.clear();
    const TChildHome homes[2] = {writable, child};
    const QString projects[2] = {received, plain};
    QProcess* runs[2];
    QString errs[2];
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess;
        p->setProcessEnvironment(*envs[i]);
        p->setWorkingDirectory(dir_.path());
        p->setChildProcessModifier(homes[i]);
        p->start(QStringLiteral(KELTRAMAIN),
                 {"-a", projects[i], Path(QStringLiteral("out%1.csv").arg(i)), "0", "0", "1"});
        processes_.emplace_back(p);
        runs[i] = p;
    }
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(WaitForError(runs[i], kWaiting, &errs[i])) << i << errs[i].toStdString();
    ASSERT_EQ(flock(held.handle(), LOCK_UN), 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(runs[i]->waitForFinished(120000));
        errs[i] += QString::fromUtf8(runs[i]->readAllStandardError());
        EXPECT_EQ(runs[i]->exitCode(), 0) << i << errs[i].toStdString();
    }
    EXPECT_TRUE(server.Commands().contains("PASS s3cret"));
    EXPECT_TRUE(server.Commands().contains("RETR 1"));
    EXPECT_FALSE(QDir(home + "/Documents/KeltraLOGS").isEmpty());
    // The settings file there is the one the run read and wrote back.
    EXPECT_TRUE(ReadAll(settings).contains("WindowHeight=500\r\nLastParamFile="))
        << ReadAll(settings).constData();
}

// A service account without a home whose folder in /tmp another user has taken: the run stops
// before it reads the project, naming that folder and why.
TEST_F(KeltramainTest, ALockFolderInTmpThatIsAnotherUsersIsNamedWithTheReason) {
    const passwd* pw = getpwnam("nobody");
    if (geteuid() != 0 || !pw)
        GTEST_SKIP() << "needs root and the account nobody";
    if (QFileInfo::exists(QFile::decodeName(pw->pw_dir)))
        GTEST_SKIP() << "nobody has a home here";
    const TChildAccount nobody{pw->pw_uid, pw->pw_gid};
    const QString taken = QStringLiteral("/tmp/keltra-%1").arg(pw->pw_uid);
    if (QFileInfo::exists(taken))
        GTEST_SKIP() << taken.toStdString() << " is in use";
    ASSERT_EQ(mkdir(QFile::encodeName(taken).constData(), 0700), 0);
    const struct Remove {
        QByteArray path;
        ~Remove() { rmdir(path.constData()); }
    } remove{QFile::encodeName(taken)};
    const QString project = CopyExample();
    QFile::setPermissions(dir_.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);

    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment()); // env -i
    p.setWorkingDirectory(dir_.path());
    p.setChildProcessModifier(nobody);
    p.start(QStringLiteral(KELTRAMAIN), {"-a", project, Path("out.csv"), "0", "0", "1"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("ロック用のフォルダを使えません。\n") + taken +
                             QStringLiteral(": ほかのユーザーのフォルダです")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QFile::decodeName(pw->pw_dir) + "/.cache")) << err.toStdString();
}

TEST_F(KeltramainTest, TheThreadCountChangesNothingARunWrites) {
    // Orders with attachments of one name and, in the middle, one mail the matcher gives up on.
    QDir(dir_.path()).mkpath(QStringLiteral("mail"));
    for (int i = 0; i < 40; ++i) {
        QByteArray mail = "From: shop@example.jp\r\nSubject: order " + QByteArray::number(i) +
                          "\r\nDate: 2 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\nID: " +
                          QByteArray::number(i) + "\r\n";
        if (i == 30)
            mail += QByteArray(40, 'a') + "c\r\n";
        mail += "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\n" +
                QByteArray("pdf " + QByteArray::number(i)).toBase64() + "\r\n--b--\r\n";
        WriteAll(Path(QStringLiteral("mail/%1.eml").arg(i, 3, 10, QLatin1Char('0'))), mail);
    }
    const auto project = [&](bool failing) {
        QByteArray klx = SubjectProject(0, Path("mail"));
        klx.replace("PARAM=1", "PARAM=2");
        klx += "[PARAM_1]\r\nPARAM_KEY=" + QByteArray(failing ? "(a+)+b" : "ID:").toBase64() +
               "\r\nFIELD_NAME=" + QByteArray("ID").toBase64() +
               "\r\nPARAM_ROW_TYPE=1\r\nPARAM_POS_TYPE=0\r\nPARAM_ORDER=1\r\nFIELD_ORDER=1\r\nPARAM_REGEXT=" +
               (failing ? "1" : "0") +
               "\r\n[ATTACHED_FILE]\r\nAttachedFileSaveDir=" + QFile::encodeName(Path("attached")) + "\r\n";
        WriteAll(Path("threads.KLX"), klx);
    };
    struct Outcome {
        int exit;
        QString log;
        QByteArray csv;
        QStringList attached;
    };
    const auto run = [&](const QString& threads) {
        QDir(Path("attached")).removeRecursively();
        QFile::remove(Path("out.csv"));
        env_.insert(QStringLiteral("KELTRA_THREADS"), threads);
        Outcome o;
        o.exit = Run({"-a", Path("threads.KLX"), Path("out.csv"), "0", "0", "1"}, &o.log);
        o.csv = ReadAll(Path("out.csv"));
        for (const QString& name : QDir(Path("attached")).entryList(QDir::Files, QDir::Name))
            o.attached << name + QLatin1Char(' ') + QString::fromLatin1(ReadAll(Path("attached/" + name)));
        return o;
    };
    for (bool failing : {false, true}) {
        project(failing);
        const Outcome one = run(QStringLiteral("1"));
        const Outcome eight = run(QStringLiteral("8"));
        EXPECT_EQ(one.exit, failing ? 1 : 0) << one.log.toStdString();
        EXPECT_EQ(eight.exit, one.exit);
        EXPECT_EQ(eight.log, one.log);
        EXPECT_EQ(eight.csv, one.csv);
        EXPECT_EQ(eight.attached, one.attached);
        // A failing run stops at its 31st mail, with the attachments of the thirty before it.
        EXPECT_EQ(one.attached.size(), failing ? 30 : 40);
    }
}

namespace {

TEST_F(KeltramainTest, HelpIsTheUsageOnStandardOutput) {
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        QProcess* p = Start({option});
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QStringLiteral("使い方:"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("keltramain -a <プロジェクトファイル> <CSVファイル>")));
        // Every exit status the README lists, the signals' too.
        for (const char* status :
             {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "130", "143", "129"})
            EXPECT_TRUE(out.contains(QLatin1String(status))) << status;
        EXPECT_TRUE(p->readAllStandardError().isEmpty());
    }
    QString err;
    EXPECT_EQ(Run({"-a"}, &err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("プロジェクトファイルとCSVファイルが指定されていません。")))
        << err.toStdString();
}

// A CSV that cannot be written is known before the run: nothing is received (the server here is not
// there, which would end the run with 3) and nothing converted.
TEST_F(KeltramainTest, AMissingCsvFolderStopsTheRunBeforeItReceivesOrConverts) {
    const QString project = CopyExample("[POP3]\r\nName=POP3\r\nHost=127.0.0.1\r\nUsername=u\r\nPort=1\r\n"
                                        "Enabled=1\r\nSAVE_DIR=" +
                                        QFile::encodeName(Path("mail")) + "\r\n");
    QString err;
    EXPECT_EQ(Run({"-a", project, Path("gone/out.csv"), "0", "0", "1"}, &err), 4) << err.toStdString();
    // The folder is what is wrong, and the message names it.
    EXPECT_TRUE(err.contains(QStringLiteral("ファイルの保存に失敗しました。\n") + Path("gone") + ": " +
                             Platform::SystemErrorText(ENOENT)))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("メールを受信します。"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("変換処理を開始しました。"))) << err.toStdString();
}

TEST_F(KeltramainTest, AKeyThatIsNoRegularExpressionIsNamedBeforeAnyMailIsRead) {
    CopyExample();
    QByteArray klx = SubjectProject(0, Path("mail"));
    klx.replace("PARAM=1", "PARAM=2");
    klx += "[PARAM_1]\r\nPARAM_KEY=" + QStringLiteral("【ご注文番号】(").toUtf8().toBase64() +
           "\r\nFIELD_NAME=" + QStringLiteral("注文番号").toUtf8().toBase64() +
           "\r\nPARAM_ROW_TYPE=1\r\nPARAM_POS_TYPE=0\r\nPARAM_ORDER=1\r\nFIELD_ORDER=1\r\nPARAM_REGEXT=1\r\n";
    WriteAll(Path("regex.KLX"), klx);
    QString err;
    EXPECT_EQ(Run({"-a", Path("regex.KLX"), Path("out.csv"), "0", "0", "1"}, &err), 2);
    EXPECT_TRUE(err.contains(
        QStringLiteral("パラメータ「注文番号」の正規表現「【ご注文番号】(」が正しくありません。\n"
                       "( と ) の対応が取れていません。")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("変換処理を開始しました。"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("out.csv")));
}

// Stopped while it saves: the old CSV stays as it was and no temporary file is left beside it; the
// run ends by the signal, as the shell expects of an interrupted program.
TEST_F(KeltramainTest, AnInterruptedSaveLeavesNoTemporaryFiles) {
    const QString project = CopyExample();
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QDir(dir_.path()).mkpath(QStringLiteral("out"));
        // A large CSV, whose backup copy takes long enough to be interrupted; sparse, so it costs no disk.
        const QString csv = Path("out/orders.csv");
        QFile old(csv);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_TRUE(old.resize(qint64(2) << 30));
        old.close();
        QProcess* p = Start({"-a", project, csv, "0", "1", "1"});
        QElapsedTimer timer;
        timer.start();
        const QDir out(Path("out"));
        while (out.entryList(QDir::Files | QDir::Hidden).size() < 2 && timer.elapsed() < 60000 &&
               p->state() != QProcess::NotRunning)
            QThread::msleep(2);
        ASSERT_EQ(out.entryList(QDir::Files | QDir::Hidden).size(), 2) << "the backup never began";
        ::kill(pid_t(p->processId()), signal);
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(p->exitCode(), signal);
        EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden), QStringList{"orders.csv"});
        EXPECT_EQ(Records(dir_.path()), QStringList()); // nor a record of the save
        EXPECT_EQ(QFileInfo(csv).size(), qint64(2) << 30);
        ASSERT_TRUE(QDir(Path("out")).removeRecursively());
    }
}

} // namespace

namespace {

// Mails whose one-column rows are "mail-NNNNN-" and a long tail, so that an append of them takes a
// while; the project deletes each converted mail after the save.
void MakeDeletingRun(const QString& folder, const QString& project, int count, int tail) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        WriteAll(folder + QStringLiteral("/%1.eml").arg(i, 5, 10, QLatin1Char('0')),
                 "From: shop@example.jp\r\nSubject: " + RowOf(i, tail) +
                     "\r\nDate: 2 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n");
    WriteAll(project, SubjectProject(0, folder) +
                          "[AFTER_TASK]\r\nAFTER_TASK_MOVE_MAIL=1\r\nAFTER_TASK_MOVE_TYPE=2\r\n");
}

} // namespace

// Killed outright at any moment of an append, its after-task included, and then run again: the CSV
// is the old rows and then every mail's row, whole and once.
TEST_F(KeltramainTest, AnAppendKilledAtAnyMomentIsCompletedByTheNextRun) {
    constexpr int kMails = 1500;
    constexpr int kTail = 1500;
    env_.insert(QStringLiteral("KELTRA_THREADS"), QStringLiteral("1")); // a write for every row
    QByteArray old = "\xEF\xBB\xBF" + QStringLiteral("件名\r\n").toUtf8();
    for (int i = 0; i < 20000; ++i)
        old += "old-" + QByteArray::number(i) + "-" + QByteArray(100, 'o') + "\r\n";
    const QString csv = Path("out.csv");
    const QString mail = Path("mail");
    const QString project = Path("delete.KLX");
    const auto rows = [&](const QStringList& names) {
        QByteArray bytes;
        for (const QString& name : names)
            bytes += RowOf(name.left(5).toInt(), kTail) + "\r\n";
        return bytes;
    };
    QStringList all;
    for (int i = 0; i < kMails; ++i)
        all << QStringLiteral("%1.eml").arg(i, 5, 10, QLatin1Char('0'));

    // Kills at spread moments: when the append has written a part of the rows, when it has written
    // them all (the syncs), and once the after-task has begun deleting.
    constexpr int kDuringAppend = 16, kAtEnd = 4, kDuringDelete = 4;
    constexpr int kKills = kDuringAppend + kAtEnd + kDuringDelete;
    const qint64 full = old.size() + rows(all).size();
    const auto reached = [&](int k) {
        const qint64 size = QFileInfo(csv).size();
        if (k < kDuringAppend)
            return size > old.size() + (full - old.size()) * k / kDuringAppend;
        if (k < kDuringAppend + kAtEnd)
            return size == full;
        return !QFile::exists(mail + QStringLiteral("/00000.eml")) ||
               !QFile::exists(mail + QStringLiteral("/%1.eml").arg(kMails - 1, 5, 10, QLatin1Char('0')));
    };
    int midAppend = 0;
    for (int k = 0; k < kKills; ++k) {
        SCOPED_TRACE(k);
        MakeDeletingRun(mail, project, kMails, kTail);
        WriteAll(csv, old);
        QProcess* p = Start({"-a", project, csv, "1", "0", "1"});
        QElapsedTimer waited;
        waited.start();
        while (!reached(k) && p->state() != QProcess::NotRunning && waited.elapsed() < 60000) {
        }
        KillOutright(p);
        ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(60000));
        const QByteArray killed = ReadAll(csv);
        if (killed.size() > old.size() && killed.size() < old.size() + rows(all).size())
            ++midAppend;
        const QStringList left = QDir(mail).entryList(QDir::Files, QDir::Name);
        QString err;
        ASSERT_EQ(Run({"-a", project, csv, "1", "0", "1"}, &err), 0) << err.toStdString();
        const QByteArray after = ReadAll(csv);
        ASSERT_EQ(after, old + rows(all)) << "killed with " << killed.size() - old.size()
                                          << " bytes appended, " << left.size() << " mails left";
        EXPECT_TRUE(QDir(mail).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral(".out*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
    // Some kills did meet an append under way.
    EXPECT_GT(midAppend, 0);
}

// A signal once the CSV is complete, while the after-task deletes the mails, comes too late to stop
// the run: the mails are all deleted and the run ends as a finished one, saying so.
TEST_F(KeltramainTest, ASignalDuringTheAfterTasksLetsThemFinish) {
    constexpr int kMails = 6000;
    const QString mail = Path("mail");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        MakeDeletingRun(mail, Path("delete.KLX"), kMails, 0);
        QFile::remove(Path("out.csv"));
        QProcess* p = Start({"-a", Path("delete.KLX"), Path("out.csv"), "0", "0", "1"});
        // The first and the last mail: whichever the after-task deletes first.
        const QString first = mail + QStringLiteral("/00000.eml");
        const QString last = mail + QStringLiteral("/%1.eml").arg(kMails - 1, 5, 10, QLatin1Char('0'));
        QElapsedTimer timer;
        timer.start();
        while (QFile::exists(first) && QFile::exists(last) && p->state() != QProcess::NotRunning &&
               timer.elapsed() < 120000)
            QThread::usleep(50);
        const int leftWhenSignalled = int(QDir(mail).entryList(QDir::Files).size());
        ::kill(pid_t(p->processId()), signal);
        ASSERT_TRUE(p->waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(p->readAllStandardError());
        ASSERT_GT(leftWhenSignalled, 0) << "the after-task was over before the signal";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(QDir(mail).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(Column(ReadAll(Path("out.csv"))).filter(QStringLiteral("mail-")).size(), kMails);
        EXPECT_TRUE(err.contains(QStringLiteral("CSVファイルの保存が済んでから中断の指示を受けました。")))
            << err.toStdString();
    }
}

namespace {

// Mails whose one-column rows are "mail-NNNNN-"; the project moves each converted mail into done.
void MakeMovingRun(const QString& inbox, const QString& done, const QString& project, int count) {
    QDir(inbox).removeRecursively();
    QDir(done).removeRecursively();
    QDir().mkpath(inbox);
    for (int i = 0; i < count; ++i)
        WriteAll(inbox + QStringLiteral("/%1.eml").arg(i, 5, 10, QLatin1Char('0')),
                 "From: shop@example.jp\r\nSubject: " + RowOf(i, 0) +
                     "\r\nDate: 2 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n");
    WriteAll(project,
             SubjectProject(0, inbox) +
                 "[AFTER_TASK]\r\nAFTER_TASK_MOVE_MAIL=1\r\nAFTER_TASK_MOVE_TYPE=0\r\nAFTER_TASK_MOVE_DIR=" +
                 QFile::encodeName(done) + "\r\n");
}

QByteArray RowsOf(int count) {
    QByteArray rows;
    for (int i = 0; i < count; ++i)
        rows += RowOf(i, 0) + "\r\n";
    return rows;
}

// The projects of these tests write no row of names.
const QByteArray kBomOnly = "\xEF\xBB\xBF";


} // namespace

// Killed outright around the end of its CSV and while its after-task moves the converted mails, then
// run again: the rerun first finishes the moves (or, when the CSV was not complete, undoes it), and no
// mail gives a row twice, whether the run appends or overwrites. A name taken in the target folder
// moves the mail under a free one, so no mail stays behind for its name.
TEST_F(KeltramainTest, AKillDuringTheMovesIsFinishedByTheNextRunAndNoMailGivesTwoRows) {
    constexpr int kMails = 4000;
    constexpr int kKills = 8;
    const QString inbox = Path("inbox"), done = Path("done"), project = Path("move.KLX"),
                  csv = Path("out.csv");
    const QByteArray old = kBomOnly + "old\r\n";
    const QByteArray all = RowsOf(kMails);
    for (const bool append : {true, false}) {
        int midMoves = 0;
        // Kill -1 comes as the appended CSV is complete, before the first move.
        for (int k = append ? -1 : 0; k < kKills; ++k) {
            SCOPED_TRACE(
                QStringLiteral("%1 kill %2").arg(append ? "append" : "overwrite").arg(k).toStdString());
            MakeMovingRun(inbox, done, project, kMails);
            QDir().mkpath(done);
            WriteAll(done + QStringLiteral("/00007.eml"), "already there");
            WriteAll(csv, old);
            const QStringList args{"-a", project, csv, append ? "1" : "0", "0", "1"};
            QProcess* p = Start(args);
            const QString probe = inbox + QStringLiteral("/%1.eml").arg(std::max(k, 0) * kMails / kKills, 5,
                                                                        10, QLatin1Char('0'));
            const qint64 full = old.size() + all.size();
            QElapsedTimer timer;
            timer.start();
            while (p->state() != QProcess::NotRunning && timer.elapsed() < 60000 &&
                   (k < 0 ? QFileInfo(csv).size() < full : QFile::exists(probe)))
                p->waitForFinished(0);
            KillOutright(p);
            ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(60000));
            const QByteArray killed = ReadAll(csv);
            const int left = int(QDir(inbox).entryList(QDir::Files).size());
            if (left > 0 && left < kMails)
                ++midMoves;

            QString err;
            ASSERT_EQ(Run(args, &err), 0) << err.toStdString();
            const QByteArray after = ReadAll(csv);
            if (append) {
                ASSERT_EQ(after, old + all) << left << " mails were left";
            } else {
                // The killed run's CSV, when it was complete, had every row; the rerun then has none.
                const bool complete = killed == kBomOnly + all;
                ASSERT_EQ(after, kBomOnly + (complete ? QByteArray() : all)) << left << " mails were left";
            }
            EXPECT_TRUE(QDir(inbox).entryList(QDir::Files).isEmpty());
            EXPECT_EQ(QDir(done).entryList(QDir::Files).size(), kMails + 1);
            EXPECT_EQ(ReadAll(done + QStringLiteral("/00007.eml")), "already there");
            EXPECT_TRUE(QFile::exists(done + QStringLiteral("/00007 (2).eml")));
            EXPECT_EQ(Records(dir_.path()), QStringList());
            EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral(".out*")}, QDir::Files | QDir::Hidden),
                      QStringList());
        }
        EXPECT_GE(midMoves, kKills / 2) << "the kills did not meet the moves";
    }
}

// A POP3 run that receives and then moves the mail it converted, killed outright while it moves, and
// run again with more mail on the server each time: every mail is converted once, and the server
// keeps none.
TEST_F(KeltramainTest, APop3RunKilledWhileItMovesConvertsEachMailOnce) {
    EnsureCoreApplication();
    QStringList subjects;
    const auto mail = [&subjects] {
        const int i = int(subjects.size());
        subjects << QStringLiteral("order %1").arg(i);
        return "From: shop@example.jp\r\nSubject: order " + QByteArray::number(i) + "\r\n\r\nbody\r\n";
    };
    QList<QByteArray> first;
    for (int i = 0; i < 300; ++i)
        first << mail();
    TFakeMailbox box(first);
    TFakePop3Server server(box.Handler());
    const QString inbox = Path("inbox"), done = Path("done"), project = Path("p.KLX");
    QDir().mkpath(inbox);
    QDir().mkpath(done);
    WriteAll(project,
             SubjectProject(0, inbox) +
                 "[AFTER_TASK]\r\nAFTER_TASK_MOVE_MAIL=1\r\nAFTER_TASK_MOVE_TYPE=0\r\nAFTER_TASK_MOVE_DIR=" +
                 QFile::encodeName(done) + "\r\n" + Pop3Section(server.Port(), inbox, "DeleteMail=1\r\n"));
    const QStringList run = {"-a", project, Path("out.csv"), "1", "0", "1"};
    TFolderWatch moves({done}, IN_MOVED_TO | IN_CREATE);
    ASSERT_TRUE(moves.IsValid());
    int midMoves = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            for (int i = 0; i < 150; ++i)
                box.Add("r" + QByteArray::number(round) + "-" + QByteArray::number(i), mail());
        moves.Take(0);
        QProcess* p = Start(run);
        ASSERT_TRUE(p->waitForStarted(60000));
        // Past the first move, each round a little further on.
        const int at = 1 + round * 20;
        int moved = 0;
        QElapsedTimer timer;
        timer.start();
        while (p->state() != QProcess::NotRunning && timer.elapsed() < 60000) {
            if ((moved += moves.Take(5)) >= at) {
                KillOutright(p);
                break;
            }
            p->waitForFinished(0);
        }
        ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(60000));
        if (p->exitStatus() == QProcess::CrashExit &&
            !QDir(inbox).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty())
            ++midMoves;
    }
    QString err;
    ASSERT_EQ(Run(run, &err), 0) << err.toStdString();
    QStringList converted = Column(ReadAll(Path("out.csv")));
    converted.sort();
    subjects.sort();
    EXPECT_EQ(converted.join(u'|').toStdString(), subjects.join(u'|').toStdString());
    EXPECT_TRUE(QDir(inbox).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty());
    EXPECT_EQ(int(QDir(done).entryList(QDir::Files).size()), int(subjects.size()));
    EXPECT_TRUE(box.Uidls().isEmpty());
    EXPECT_EQ(Records(dir_.path()), QStringList());
    EXPECT_GE(midMoves, 3) << "the kills did not meet the moves";
}

namespace {

constexpr uid_t kSecondUser = 65534; // nobody

// A folder any user may enter, and a copy of the program any user may run, wherever the build lies.
class TSecondUser {
public:
    explicit TSecondUser(const QProcessEnvironment& base) : env_(base) {
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
        QDir().mkpath(Path(QStringLiteral("bin")));
        QFile::copy(QStringLiteral(KELTRAMAIN), Path(QStringLiteral("bin/keltramain")));
        ::chmod(QFile::encodeName(Path(QStringLiteral("bin/keltramain"))).constData(), 0755);
    }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // A folder of the user's own (made 0755).
    QString Own(const QString& name, uid_t uid) const {
        QDir().mkpath(Path(name));
        ::chmod(QFile::encodeName(Path(name)).constData(), 0755);
        Chown(Path(name), uid);
        return Path(name);
    }
    static void Chown(const QString& path, uid_t uid) {
        [[maybe_unused]] const int rc = ::chown(QFile::encodeName(path).constData(), uid, uid);
    }
    // A run of keltramain as the user, with a home of its own; umask 0, as users who share files set.
    std::unique_ptr<QProcess> Start(uid_t uid, const QStringList& args) const {
        const QString home = Own(QStringLiteral("home-%1").arg(uid), uid);
        QProcessEnvironment env = env_;
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(home);
        p->setChildProcessModifier([uid] {
            ::umask(0);
            if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                                       ::setresuid(uid, uid, uid) != 0))
                ::_exit(126);
        });
        p->start(Path(QStringLiteral("bin/keltramain")), args);
        return p;
    }

private:
    QTemporaryDir dir_;
    QProcessEnvironment env_;
};

// One user's mails, whose subjects carry a name, and a project over them without after-tasks.
QString MakeUsersRun(const TSecondUser& users, uid_t uid, const QString& name, int count) {
    const QString folder = users.Own(name, uid);
    for (int i = 0; i < count; ++i)
        WriteAll(folder + QStringLiteral("/%1.eml").arg(i, 5, 10, QLatin1Char('0')),
                 "Subject: " + name.toUtf8() + "-" + QByteArray::number(i) + "-" + QByteArray(200, 'x') +
                     "\r\n\r\nb\r\n");
    const QString project = folder + QStringLiteral("/p.KLX");
    WriteAll(project, SubjectProject(0, folder));
    for (const QString& file : QDir(folder).entryList(QDir::Files))
        TSecondUser::Chown(folder + QLatin1Char('/') + file, uid);
    return project;
}

} // namespace

// Two users append to a CSV in a shared folder that does not exist yet, pair after pair: each run
// either makes the file or, when the other made it meanwhile, appends to it; no run's rows are lost.
TEST_F(KeltramainTest, TwoUsersCreatingOneCsvKeepBothRunsRows) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user's run needs root to start";
    constexpr int kRows = 800;
    TSecondUser users(env_);
    const QString shared = users.Path(QStringLiteral("shared"));
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString mine = MakeUsersRun(users, 0, QStringLiteral("root"), kRows);
    const QString theirs = MakeUsersRun(users, kSecondUser, QStringLiteral("nobody"), kRows);
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        const QString csv = shared + QStringLiteral("/out-%1.csv").arg(pair);
        auto a = users.Start(0, {"-a", mine, csv, "1", "0", "1"});
        auto b = users.Start(kSecondUser, {"-a", theirs, csv, "1", "0", "1"});
        ASSERT_TRUE(a->waitForFinished(120000));
        ASSERT_TRUE(b->waitForFinished(120000));
        const std::string says = "root: " + a->readAllStandardError().toStdString() +
                                 "\nnobody: " + b->readAllStandardError().toStdString();
        EXPECT_EQ(a->exitCode(), 0) << says;
        EXPECT_EQ(b->exitCode(), 0) << says;
        const QStringList cells = Column(ReadAll(csv));
        EXPECT_EQ(cells.filter(QRegularExpression(QStringLiteral("^root-"))).size(), kRows) << says;
        EXPECT_EQ(cells.filter(QRegularExpression(QStringLiteral("^nobody-"))).size(), kRows) << says;
        EXPECT_EQ(cells.size(), 2 * kRows) << says;
    }
}

// A CSV the user may not write (mode 444) is kept, in every save mode: the run ends with status 4,
// names the file and the reason, makes no backup copy, and leaves the mails where they were.
TEST_F(KeltramainTest, ACsvTheUserMayNotWriteIsKeptAndTheRunSaysWhy) {
    const uid_t user = ::geteuid() == 0 ? kSecondUser : ::geteuid();
    TSecondUser users(env_);
    const QString folder = users.Own(QStringLiteral("work"), user);
    const QString inbox = folder + QStringLiteral("/inbox");
    const QString project = folder + QStringLiteral("/move.KLX");
    MakeMovingRun(inbox, folder + QStringLiteral("/done"), project, 5);
    for (const QString& path : QStringList{inbox, project})
        TSecondUser::Chown(path, user);
    for (const QString& file : QDir(inbox).entryList(QDir::Files))
        TSecondUser::Chown(inbox + QLatin1Char('/') + file, user);
    const QString csv = folder + QStringLiteral("/out.csv");
    WriteAll(csv, "kept\r\n");
    TSecondUser::Chown(csv, user);
    ::chmod(QFile::encodeName(csv).constData(), 0444);
    for (const char* mode : {"0", "1"}) {
        for (const char* backup : {"0", "1"}) {
            SCOPED_TRACE(std::string(mode) + backup);
            auto p = users.Start(user, {"-a", project, csv, mode, backup, "1"});
            ASSERT_TRUE(p->waitForFinished(60000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            EXPECT_EQ(p->exitCode(), 4) << err.toStdString();
            EXPECT_TRUE(err.contains(csv + QStringLiteral(": ") + Platform::SystemErrorText(EACCES)))
                << err.toStdString();
            EXPECT_EQ(ReadAll(csv), "kept\r\n");
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                      (QStringList{"move.KLX", "out.csv"}));
            EXPECT_EQ(QDir(inbox).entryList(QDir::Files).size(), 5);
        }
    }
}
