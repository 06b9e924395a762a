// The program as its callers start it: relvox on a job, the main program's error mail of a failed
// unattended run and its test mail, both delivered to aiosmtpd, and one start on a real X server.
#include "SenderTestSupport.h"

#include "../support/ChildCost.h"
#include "../support/CoreLimit.h"
#include "../support/Xvfb.h"
#include "CodePageConv.h"
#include "EMail.h"
#include "MailMessage.h"
#include "Paths.h"
#include "TRelvoxConfig.h"
#include "UserInteraction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class RelvoxProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = QProcessEnvironment::systemEnvironment();
        QDir(dir.path()).mkpath("config");
        QDir(dir.path()).mkpath("runtime");
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_CONFIG_HOME", Path("config"));
        env.insert("XDG_RUNTIME_DIR", Path("runtime"));
        env.insert("HOME", dir.path());
        env.insert("KELTRA_CREDENTIAL_STORE", "file");
        // As an unattended caller: no display at all.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    int Run(const QString& program, const QStringList& args, QString* err = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString Job(int port, const QString& more = QString()) {
        return WriteJob(
            Path("job.ini"),
            QStringLiteral(
                "[MAIL_SERVER]\nSmtpServer=localhost\nSmtpServerPort=%1\n%2"
                "[MAIL_DATA]\nFromAddress=from@example.jp\nToCount=1\nToName0=管理者\n"
                "ToAddress0=admin@example.jp\nSubject=\"送信 テスト\"\nBody=本文\n[WINDOW]\nSTATE=2\n")
                .arg(port)
                .arg(more));
    }
    QTemporaryDir dir;
    QProcessEnvironment env;
};

TEST_F(RelvoxProgramTest, ExitStatusTellsWhetherTheMailWasSent) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    QString err;
    EXPECT_EQ(Run(RELVOX, {Job(server.Port())}, &err), 0) << err.toStdString();
    EXPECT_EQ(server.Message(1)["subject"].toString(), "送信 テスト");
    EXPECT_EQ(server.Message(1)["to"].toArray(), (QJsonArray{QJsonArray{"管理者", "admin@example.jp"}}));

    // Its window on the offscreen platform says nothing on the terminal.
    QString job = Job(server.Port());
    WriteAll(job, ReadAll(job).replace("STATE=2", "STATE=0"));
    EXPECT_EQ(Run(RELVOX, {job}, &err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(server.MessageCount(), 2);

    // Without a screen the warning box goes to standard error instead of waiting for a click.
    EXPECT_EQ(Run(RELVOX, {}, &err), 1);
    EXPECT_TRUE(err.contains("設定ファイルが見つかりません。")) << err.toStdString();
    EXPECT_EQ(Run(RELVOX, {Job(1)}, &err), 1);
    EXPECT_TRUE(err.contains("SMTPサーバの接続に失敗しました。")) << err.toStdString();
}

// A file to attach that has no end, or blocks, or cannot be read, or is too large for any mail is
// named, before any server hears of the mail; what cannot go is never read whole: the program stays
// small and quick.
TEST_F(RelvoxProgramTest, AttachmentsThatCannotGoWholeAreRefusedByName) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    const QString fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder");
    // Sparse: they cost no disk.
    auto sparse = [&](const QString& name, qint64 size) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size)) << name.toStdString();
        return f.fileName();
    };
    const QString small = sparse("small.bin", 1000);
    const QString huge = sparse("huge.bin", TMailMessage::kMaxAttachmentBytes + 1);
    const QString half1 = sparse("half1.bin", TMailMessage::kMaxAttachmentBytes / 2 + 1);
    const QString half2 = sparse("half2.bin", TMailMessage::kMaxAttachmentBytes / 2 + 1);
    const QString notRegular =
        QStringLiteral("添付ファイル %1 は通常のファイルではないため、送信できません。");
    const QString tooLarge = QStringLiteral(
        "添付ファイル %1 は大きすぎる（添付ファイルは合計 100 MB まで）ため、送信できません。");
    const struct {
        QStringList paths;
        QString message;
    } cases[] = {
        {{"/dev/zero"}, notRegular.arg("/dev/zero")},
        {{small, fifo}, notRegular.arg(fifo)},
        {{Path("folder")}, notRegular.arg(Path("folder"))},
        {{huge}, tooLarge.arg(huge)},
        // The limit holds for the attachments together.
        {{half1, small, half2}, tooLarge.arg(half2)},
        // Regular and empty by its size, and yet it cannot be read.
        {{small, "/proc/self/mem"}, "添付ファイル /proc/self/mem を読み込めません。("},
    };
    const QString sendLog = Path("send.log");
    for (const auto& c : cases) {
        QString attached = QStringLiteral("AttachedCount=%1\n").arg(c.paths.size());
        for (int i = 0; i < c.paths.size(); ++i)
            attached += QStringLiteral("AttachedPath%1=%2\nAttachedName%1=a%1.bin\n").arg(i).arg(c.paths[i]);
        attached += "[LOG]\nMAIL=" + sendLog + "\n";
        QFile::remove(sendLog);
        QString job = Job(server.Port());
        WriteAll(job, ReadAll(job).replace("[WINDOW]", attached.toUtf8() + "[WINDOW]"));
        QProcess p;
        p.setProcessEnvironment(env);
        // A reader that held what it read would soon fail against this bound, rather than take the
        // machine's memory.
        if (kMemoryIsMeasurable)
            p.setChildProcessModifier([] {
                const rlimit limit{rlim_t(4) << 30, rlim_t(4) << 30};
                ::setrlimit(RLIMIT_AS, &limit);
            });
        QElapsedTimer t;
        t.start();
        p.start(RELVOX, {job});
        ASSERT_TRUE(p.waitForFinished(60000)) << c.paths.join(",").toStdString();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_LT(t.elapsed(), 30000 * kTimeFactor);
        const QString log = QString::fromUtf8(ReadAll(sendLog));
        EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
        EXPECT_FALSE(log.contains("メールサーバーに接続します。")) << log.toStdString();
    }
    EXPECT_EQ(server.MessageCount(), 0);
}

// Whatever the job asks of a failure, a run without a box to show it in tells it on standard error,
// once: there a script or cron finds why the mail did not go.
TEST_F(RelvoxProgramTest, AFailureWithoutABoxIsToldOnStandardError) {
    for (const char* dialog : {"0", "1", "2", "3"}) {
        QString err;
        EXPECT_EQ(Run(RELVOX, {Job(1, QStringLiteral("[ERROR]\nDIALOG=%1\n").arg(dialog))}, &err), 1);
        EXPECT_TRUE(err.startsWith("SMTPサーバの接続に失敗しました。\n")) << dialog << err.toStdString();
        EXPECT_EQ(err.count("SMTPサーバの接続に失敗しました。"), 1) << dialog << err.toStdString();
    }
}

// A job that is no regular file is refused at once, by its path: a FIFO would hold the program for
// ever, a device would be read without end.
TEST_F(RelvoxProgramTest, AJobThatIsNoRegularFileIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.ini")).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder.ini");
    for (const QString& path : {Path("fifo.ini"), Path("folder.ini"), QStringLiteral("/dev/zero")}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(RELVOX, {path});
        if (!p.waitForFinished(30000 * kTimeFactor)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "waits on " << path.toStdString();
            continue;
        }
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  "設定ファイルを読み込めません。\n" + path + ": 通常のファイルではありません。\n");
    }
}

// While it waits for the server, the job's password is in its memory: no core file may keep it.
TEST_F(RelvoxProgramTest, CoreDumpsAreOffWhileItHoldsTheJobsPassword) {
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    if (core.rlim_max == 0)
        GTEST_SKIP() << "core dumps are off for the tests already";
    QTcpServer silent; // takes the connection and never greets
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setChildProcessModifier(AllowCoreDumps);
    p.start(RELVOX, {Job(silent.serverPort(), "SmtpAuthType=1\nSmtpUserID=taro\nSmtpPassword=secret\n")});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_TRUE(WaitForNoCoreDumps(p.processId())) << SoftCoreLimit(p.processId()).toStdString();
    p.kill();
    p.waitForFinished();
}

// Under cron there is no runtime folder: standard error holds the program's own message alone,
// with the whole path of the job it looked for from its working folder.
TEST_F(RelvoxProgramTest, ACronRunSaysNothingButItsOwnMessage) {
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", dir.path());
    QString err;
    EXPECT_EQ(Run(RELVOX, {"missing.ini"}, &err), 1);
    EXPECT_EQ(err, "設定ファイルが見つかりません。\n" + Path("missing.ini") + "\n");
}

TEST_F(RelvoxProgramTest, StartTlsAndLoginTrustTheCaThatSslCertFileNames) {
    ASSERT_FALSE(GoodCertDir().isEmpty());
    TSmtpTestServer server({GoodCertDir(), "taro", "pw"});
    REQUIRE_SMTP_SERVER(server);
    const QString job = Job(server.Port(), "SmtpAuthType=1\nSmtpUserID=taro\nSmtpPassword=pw\n");
    QString err;
    EXPECT_EQ(Run(RELVOX, {job}, &err), 1) << "the test CA is not trusted yet";
    EXPECT_TRUE(err.contains("証明書")) << err.toStdString();
    env.insert("SSL_CERT_FILE", GoodCertDir() + "/ca.crt");
    EXPECT_EQ(Run(RELVOX, {job}, &err), 0) << err.toStdString();
    EXPECT_TRUE(server.Message(1)["tls"].toBool());
    EXPECT_EQ(server.Message(1)["login"].toString(), "taro");
}

TEST_F(RelvoxProgramTest, APlainSmtpPasswordKeepsItsTrailingBlank) {
    ASSERT_FALSE(GoodCertDir().isEmpty());
    TSmtpTestServer server({GoodCertDir(), "taro", "pw "});
    REQUIRE_SMTP_SERVER(server);
    env.insert("SSL_CERT_FILE", GoodCertDir() + "/ca.crt");
    QString err;
    EXPECT_EQ(Run(RELVOX, {Job(server.Port(), "SmtpAuthType=1\nSmtpUserID=taro\nSmtpPassword=pw \n")}, &err),
              0)
        << err.toStdString();
    EXPECT_EQ(server.Message(1)["login"].toString(), "taro");
    // Without the blank the server refuses the login.
    EXPECT_EQ(Run(RELVOX, {Job(server.Port(), "SmtpAuthType=1\nSmtpUserID=taro\nSmtpPassword=pw\n")}, &err),
              1);
    EXPECT_EQ(server.MessageCount(), 1);
}

TEST_F(RelvoxProgramTest, AFailedUnattendedRunSendsItsErrorMail) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    QDir(dir.path()).mkpath("mail");
    const QDir mails(KELTRA_EXAMPLES "/mail");
    for (const QString& name : mails.entryList({"*.eml"}, QDir::Files))
        QFile::copy(mails.filePath(name), Path("mail/" + name));
    auto project = [&](int port) {
        QByteArray text = ReadAll(KELTRA_EXAMPLES "/orders.KLX");
        text.replace("DIRECTORY=examples/mail", "DIRECTORY=" + QFile::encodeName(Path("mail")));
        const QString errorMail =
            QStringLiteral("[ERROR_MAIL]\r\nUSE_ERROR_MAIL=1\r\nSmtpServer=127.0.0.1\r\nSmtpServerPort=%1\r\n"
                           "FROM=keltra@example.jp\r\nTO=管理者 <admin@example.jp>\r\n"
                           "SUBJECT=受注データの変換に失敗しました\r\nBODY=\"無人実行が失敗しました。\","
                           "確認してください\r\n")
                .arg(port);
        // The example project is in the ANSI code page, as projects without a byte-order mark are.
        text.replace("[ERROR_MAIL]\r\nUSE_ERROR_MAIL=0\r\n", Platform::CodePages::Encode(errorMail, 932));
        EXPECT_TRUE(text.contains("USE_ERROR_MAIL=1"));
        WriteAll(Path("orders.KLX"), text);
        return Path("orders.KLX");
    };
    // The CSV cannot be written: the run fails and the project's error mail goes out.
    QString err;
    EXPECT_EQ(
        Run(KELTRAMAIN, {"-a", project(server.Port()), Path("no-such-folder/out.csv"), "0", "0", "1"}, &err),
        4);
    EXPECT_TRUE(err.contains("エラーメールを送信します。")) << err.toStdString();
    EXPECT_FALSE(err.contains("メールの送信に失敗しました。")) << err.toStdString();
    ASSERT_EQ(server.MessageCount(), 1) << err.toStdString();
    const QJsonObject m = server.Message(1);
    EXPECT_EQ(m["subject"].toString(), "受注データの変換に失敗しました");
    EXPECT_EQ(m["from"].toArray(), (QJsonArray{QJsonArray{"", "keltra@example.jp"}}));
    EXPECT_EQ(m["to"].toArray(), (QJsonArray{QJsonArray{"管理者", "admin@example.jp"}}));
    EXPECT_EQ(m["body"].toString(), "無人実行が失敗しました。\r\n確認してください\r\n");

    // A server that is not there: the run's log says the error mail failed, and why.
    EXPECT_EQ(Run(KELTRAMAIN, {"-a", project(1), Path("no-such-folder/out.csv"), "0", "0", "1"}, &err), 4);
    EXPECT_TRUE(err.contains("メールの送信に失敗しました。")) << err.toStdString();
    EXPECT_TRUE(err.contains("SMTPサーバの接続に失敗しました。")) << err.toStdString();
    EXPECT_EQ(server.MessageCount(), 1);
}

// With a display, a failed error mail shows no box: the job asks for none, and nobody may be at the
// screen to click it. relvox and the unattended run that started it end by themselves.
TEST_F(RelvoxProgramTest, AFailedErrorMailNeverWaitsForAClickOnARealXServer) {
    if (!TXvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    WriteAll(Path("lsan.supp"), "leak:libdbus-1.so\nleak:libfontconfig.so\n");
    env.insert("LSAN_OPTIONS", "suppressions=" + Path("lsan.supp"));
    // A box would hold either program until the test gives up on it.
    auto runOnX = [&](const QStringList& args, QString* err) {
        QProcess p;
        p.setProcessEnvironment(x.On(env));
        p.setWorkingDirectory(dir.path());
        p.start(args.first(), args.mid(1));
        if (!p.waitForFinished(150000)) {
            p.kill();
            p.waitForFinished();
            return -2;
        }
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString err;
    QString job = Job(1, "[ERROR]\nDIALOG=2\n");
    WriteAll(job, ReadAll(job).replace("STATE=2", "STATE=0"));
    EXPECT_EQ(runOnX({RELVOX, job}, &err), 1) << err.toStdString();
    // A display, but no box: the failure is told on standard error.
    EXPECT_TRUE(err.contains("SMTPサーバの接続に失敗しました。")) << err.toStdString();

    // The unattended run: a mail fails (its attachment has nowhere to go), so the run sends the
    // project's error mail to a server that is not there, and its window stays open for the user.
    // The script waits until relvox has come and gone (at most 60 s), tells whether a relvox is still
    // running, then ends the program as a session end would.
    QDir(dir.path()).mkpath("mail");
    const QDir mails(KELTRA_EXAMPLES "/mail");
    for (const QString& name : mails.entryList({"*.eml"}, QDir::Files))
        QFile::copy(mails.filePath(name), Path("mail/" + name));
    WriteAll(Path("not-a-folder"), "");
    QByteArray text = ReadAll(KELTRA_EXAMPLES "/orders.KLX");
    text.replace("DIRECTORY=examples/mail", "DIRECTORY=" + QFile::encodeName(Path("mail")));
    text.replace("AttachedFileSaveDir=\r\n",
                 "AttachedFileSaveDir=" + QFile::encodeName(Path("not-a-folder/att")) + "\r\n");
    text.replace("[ERROR_MAIL]\r\nUSE_ERROR_MAIL=0\r\n",
                 "[ERROR_MAIL]\r\nUSE_ERROR_MAIL=1\r\nSmtpServer=127.0.0.1\r\nSmtpServerPort=1\r\n"
                 "FROM=keltra@example.jp\r\nTO=admin@example.jp\r\nSUBJECT=x\r\n");
    ASSERT_TRUE(text.contains("USE_ERROR_MAIL=1") && text.contains("not-a-folder/att"));
    WriteAll(Path("orders.KLX"), text);
    const QString script = QStringLiteral(R"(
"$KELTRAMAIN" -a "$OUT/orders.KLX" "$OUT/out.csv" 0 0 1 & pid=$!
i=0; seen=0
while [ $i -lt 1200 ]; do
  if pgrep -P $pid -x relvox >/dev/null; then seen=1; elif [ $seen = 1 ]; then break; fi
  sleep 0.05; i=$((i+1))
done
if pgrep -P $pid -x relvox >/dev/null; then echo running > "$OUT/relvox"; else echo ended > "$OUT/relvox"; fi
kill -TERM $pid
i=0
while kill -0 $pid 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
if kill -0 $pid 2>/dev/null; then echo running > "$OUT/keltramain"; kill -KILL $pid; else echo ended > "$OUT/keltramain"; fi
)");
    env.insert("KELTRAMAIN", KELTRAMAIN);
    env.insert("OUT", dir.path());
    EXPECT_EQ(runOnX({"sh", "-c", script}, &err), 0) << err.toStdString();
    EXPECT_EQ(ReadAll(Path("relvox")), "ended\n") << "relvox waits on a box";
    EXPECT_EQ(ReadAll(Path("keltramain")), "ended\n");
}

// With a display, a CSV that cannot be written is told in a box that waits for a click. The error
// mail does not wait for it: it is what reaches somebody when nobody is at the screen.
TEST_F(RelvoxProgramTest, TheErrorMailOfAFailedSaveGoesOutBeforeItsBoxIsAnswered) {
    if (!TXvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    WriteAll(Path("lsan.supp"), "leak:libdbus-1.so\nleak:libfontconfig.so\n");
    env.insert("LSAN_OPTIONS", "suppressions=" + Path("lsan.supp"));
    QDir(dir.path()).mkpath("mail");
    QFile::copy(KELTRA_EXAMPLES "/mail/order-01.eml", Path("mail/order-01.eml"));
    QByteArray text = ReadAll(KELTRA_EXAMPLES "/orders.KLX");
    text.replace("DIRECTORY=examples/mail", "DIRECTORY=" + QFile::encodeName(Path("mail")));
    text.replace(
        "[ERROR_MAIL]\r\nUSE_ERROR_MAIL=0\r\n",
        QStringLiteral("[ERROR_MAIL]\r\nUSE_ERROR_MAIL=1\r\nSmtpServer=127.0.0.1\r\nSmtpServerPort=%1\r\n"
                       "FROM=keltra@example.jp\r\nTO=admin@example.jp\r\nSUBJECT=failed\r\n")
            .arg(server.Port())
            .toLatin1());
    ASSERT_TRUE(text.contains("USE_ERROR_MAIL=1"));
    WriteAll(Path("orders.KLX"), text);

    QProcess p;
    p.setProcessEnvironment(x.On(env));
    p.setWorkingDirectory(dir.path());
    p.start(KELTRAMAIN, {"-a", Path("orders.KLX"), Path("no-such-folder/out.csv"), "0", "0", "1"});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (server.MessageCount() == 0 && p.state() == QProcess::Running && clock.elapsed() < 60000)
        QThread::msleep(100);
    EXPECT_EQ(server.MessageCount(), 1) << p.readAllStandardError().toStdString();
    EXPECT_EQ(server.Message(1)["subject"].toString(), "failed");
    EXPECT_EQ(p.state(), QProcess::Running) << "the box of the failed save was not shown";
    p.kill();
    p.waitForFinished();
}

TEST_F(RelvoxProgramTest, TheTestMailOfTheProjectSettingsArrivesWithItsSendLog) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    Platform::SetProgramDirForTesting(QFileInfo(RELVOX).absolutePath());
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair("", "keltra@example.jp"));
    mail->AddRecipients("admin@example.jp");
    mail->SetSubject("テスト送信");
    mail->SetBody("テストです。\r\n");
    TMailServerConfig config;
    config.SetSmtpServer("127.0.0.1");
    config.SetSmtpServerPort(server.Port());
    const TRelvoxConfig::TSendResult r = TRelvoxConfig::SendTestMail(config, *mail);
    Platform::SetProgramDirForTesting(QString());
    EXPECT_TRUE(r.Sent) << r.ErrorMessage.toStdString();
    EXPECT_TRUE(r.SendLog.contains("メールを送信しました。\r\n")) << r.SendLog.toStdString();
    EXPECT_EQ(server.Message(1)["subject"].toString(), "テスト送信");
    EXPECT_EQ(server.Message(1)["body"].toString(), "テストです。\r\n");
}

TEST_F(RelvoxProgramTest, StartsOnARealXServer) {
    if (!TXvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    QString job = Job(server.Port());
    WriteAll(job, ReadAll(job).replace("STATE=2", "STATE=0"));
    // On a real display the desktop's libraries keep caches until the process ends; the leak checker
    // of the sanitizer build would blame the program for them.
    WriteAll(Path("lsan.supp"), "leak:libdbus-1.so\nleak:libfontconfig.so\n");
    env.insert("LSAN_OPTIONS", "suppressions=" + Path("lsan.supp"));
    QString err;
    env = x.On(env);
    EXPECT_EQ(Run(RELVOX, {job}, &err), 0) << err.toStdString();
    EXPECT_EQ(server.MessageCount(), 1);
}

} // namespace
