// The send flow of the program's window: loading, the send log, the error log, reporting a failure
// as the job asks, cancelling, and POP before SMTP against dovecot.
#include "SenderTestSupport.h"

#include "Pop3TestServers.h"

#include "Exceptions.h"
#include "SendMailer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sender;

namespace {

// Matches the "yyyy/MM/dd hh:mm:ss" stamp of the logs. The tests swap each match for "<time>", so
// whole log texts can be compared without knowing when the run took place.
const QRegularExpression kTimeLine(QStringLiteral("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d"));

// A test writes a job file into a temporary folder, runs it through a real flow, and then compares
// what the recording view collected: `events` for windows, boxes, balloons and standard error,
// `statuses` for the status texts. The view lives as long as the test, so a second Run adds to the
// first one's records unless the test assigns a fresh TRecordingView in between.
class SendFlowTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    // A job for one mail to the given SMTP port, with more keys after it.
    QString Job(int port, const QString& more = QString(), const QString& server = QString()) {
        // `server` lands inside [MAIL_SERVER], ahead of [MAIL_DATA], so it takes bare keys. `more`
        // comes after the last key of [MAIL_DATA] and therefore has to open its own section, such
        // as "[LOG]\n". Both need a closing line feed of their own. The path is the same for every
        // call: one test has one job file at a time.
        return WriteJob(
            Path(QStringLiteral("job.ini")),
            QStringLiteral("[MAIL_SERVER]\nSmtpServer=127.0.0.1\nSmtpServerPort=%1\n%2"
                           "[MAIL_DATA]\nFromAddress=from@example.jp\nToCount=1\nToAddress0=to@example.jp\n"
                           "Subject=件名\nBody=本文\n%3")
                .arg(port)
                .arg(server, more));
    }
    TSendMailFlow::TResult Run(const QString& jobPath) {
        TSendMailFlow flow(view, jobPath);
        flow.SetTimeouts(10000, 10000);
        // The flow is a local of Run, but a status callback may need it while RunJob is working.
        // The pointer is set for just that span and cleared before the flow dies, so a callback
        // outside a run finds null.
        flow_ = &flow;
        const auto result = flow.RunJob();
        flow_ = nullptr;
        return result;
    }
    // Cancels the running flow when it shows this status.
    void CancelAt(const QString& status) {
        // The callback runs from within RunJob, at the moment the status is shown, so a cancel
        // falls at a known step without threads or timing. It is stored in the view: assigning a
        // fresh view drops it, which is why tests reset the view first and call CancelAt
        // afterwards.
        view.onStatus = [this, status](const QString& text) {
            if (text == status && flow_)
                flow_->Cancel();
        };
    }
    QTemporaryDir dir;
    TRecordingView view;
    // Not owned; null except while Run is inside RunJob.
    TSendMailFlow* flow_ = nullptr;
};

TEST_F(SendFlowTest, AMissingOrInvalidJobIsShownInAWarningBoxOnly) {
    // No path at all and a path without a file share the first line of the message. The second
    // line differs: a hint to pass an argument, or the path that was looked for.
    const struct {
        QString path, message;
    } missing[] = {
        {QString(), "設定ファイルが見つかりません。\n送信ジョブファイルのパスを引数に指定してください。"},
        {Path("missing.ini"), "設定ファイルが見つかりません。\n" + Path("missing.ini")},
    };
    for (const auto& c : missing) {
        view = TRecordingView();
        EXPECT_EQ(Run(c.path), TSendMailFlow::Failed);
        // Comparing the whole list also proves what did not happen: no second box, and no line on
        // standard error beside the warning.
        EXPECT_EQ(view.events, QStringList({"show", "warning:" + c.message}));
        EXPECT_EQ(view.statuses.first(), "設定ファイルを解析します。");
    }
    view = TRecordingView();
    // An invalid job never reaches its error log, even with ErrorDialog 0.
    const QString job = WriteJob(Path("job.ini"), "[MAIL_SERVER]\n[LOG]\nERROR=" + Path("err.log") +
                                                      "\nMAIL=" + Path("send.log") + "\n[ERROR]\nDIALOG=0\n");
    EXPECT_EQ(Run(job), TSendMailFlow::Failed);
    EXPECT_EQ(
        view.events,
        QStringList(
            {"show", "warning:設定ファイルにまちがいがあります。\nSMTPサーバーが設定されていません。"}));
    EXPECT_FALSE(QFile::exists(Path("err.log")));
    EXPECT_FALSE(QFile::exists(Path("send.log")));
}

TEST_F(SendFlowTest, ASendWritesItsSendLog) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    // Neither "logs" nor "deeper" exists yet, so the flow has to make both levels before it can
    // write.
    const QString log = Path("logs/deeper/send.log");
    const QString job = Job(server.Port(), "[LOG]\nMAIL=" + log + "\n");
    ASSERT_EQ(Run(job), TSendMailFlow::Sent);
    ASSERT_EQ(Run(job), TSendMailFlow::Sent); // appended, one byte-order mark
    // The view was not reset, so the events of both runs stand here, while the progress ends at 3
    // and not at a sum over the two.
    EXPECT_EQ(view.events, QStringList({"normal", "normal"}));
    EXPECT_EQ(view.progress, 3);
    EXPECT_EQ(server.MessageCount(), 2);
    // Owner read and write and nothing for group or others, that is mode 0600. Qt reports the
    // rights of the current user as well, hence the two User flags beside the Owner ones.
    EXPECT_EQ(QFileInfo(log).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const QByteArray bytes = ReadAll(log);
    // The mark is three bytes long and is cut off before comparing. If the second run wrote
    // another one, it would remain in the middle of the text and break the comparison with `one +
    // one`.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    QString text = QString::fromUtf8(bytes.mid(3));
    text.replace(kTimeLine, "<time>");
    // The greeting carries the version of the installed Python, which differs between machines.
    text.replace(QRegularExpression("220 localhost Python SMTP [0-9.]+"), "220 localhost Python SMTP");
    // The dialogue is logged line by line, commands with "> " in front, but the mail's own subject
    // and body are not: after the reply to DATA comes just the closing dot.
    const QString one = "送信するメールを構築します。\r\n"
                        "メールサーバーに接続します。\r\n"
                        "-------------------\r\n"
                        "<time>\r\n"
                        "SMTPサーバに接続します。\r\n"
                        "220 localhost Python SMTP\r\n"
                        "> EHLO " +
                        QHostInfo::localHostName() +
                        "\r\n"
                        "250-localhost\r\n250-SIZE 33554432\r\n250-8BITMIME\r\n250-SMTPUTF8\r\n250 HELP\r\n"
                        "SMTPサーバに接続しました。\r\n"
                        "メールを送信します。\r\n"
                        "> MAIL FROM:<from@example.jp>\r\n"
                        "250 OK\r\n"
                        "> RCPT TO:<to@example.jp>\r\n"
                        "250 OK\r\n"
                        "> DATA\r\n"
                        "354 End data with \r\n.\r\n"
                        "> .\r\n"
                        "250 OK\r\n"
                        "メールを送信しました。\r\n"
                        "> QUIT\r\n"
                        "221 Bye\r\n";
    EXPECT_EQ(text, one + one);
}

TEST_F(SendFlowTest, ErrorLogEntriesMaskBothPasswords) {
    const QString errorLog = Path("err/error.log");
    const QString b64 = QString::fromLatin1(QStringLiteral("秘密のpw").toUtf8().toBase64());
    const QString more = "[LOG]\nERROR=" + errorLog + "\n[ERROR]\nDIALOG=0\n";
    // The first job has its passwords in plain text, one with a leading blank. The second has
    // VERSION=1 and Base64 values, with other letter case and blanks around a key, so the masking
    // cannot rely on the exact spelling of the names.
    const QStringList servers = {
        "SmtpAuthType=1\nSmtpUserID=taro\nSmtpPassword= plain secret\nPopUserPassword=pop secret\n",
        "VERSION=1\nSmtpAuthType=1\nSmtpUserID=taro\n smtppassword = " + b64 + "\nPOPUSERPASSWORD=" + b64 +
            "\n"};
    QString expected;
    for (const QString& server : servers) {
        // Nothing is expected to listen on port 1, so the run fails on connecting, after the job
        // has been read in full.
        const QString job = Job(1, more, server);
        const QString jobText = TProjectFile::ReadText(job);
        ASSERT_EQ(Run(job), TSendMailFlow::Failed);
        const QString message = view.statuses.last();
        EXPECT_TRUE(message.startsWith(
            "SMTPサーバの接続に失敗しました。\nメールサーバー 127.0.0.1:1 に接続できません。"))
            << message.toStdString();
        QString masked = jobText;
        // Builds the expected mask apart from the program's code. (?i) ignores case and (?m) lets
        // ^ match at each line. The text up to the equals sign is kept and the rest of the line
        // becomes eight asterisks: " smtppassword = abc" turns into " smtppassword =********". The
        // fixed length does not give away how long the password was.
        masked.replace(QRegularExpression("(?im)^(\\s*(smtppassword|popuserpassword)\\s*=)[^\r\n]*"),
                       "\\1********");
        expected += "**処理日時**\r\n<time>\r\n**エラーメッセージ**\r\n" + message +
                    "\r\n**設定ファイル**\r\n" + masked + "\r\n";
    }
    const QByteArray bytes = ReadAll(errorLog);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.mid(3).contains("\xEF\xBB\xBF"));
    QString text = QString::fromUtf8(bytes.mid(3));
    text.replace(kTimeLine, "<time>");
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    // Looks for the secrets directly, so a mistake shared by the expected text and the program
    // would still show. The Base64 form has to be absent too, since anybody can decode it.
    for (const char* secret : {"plain secret", "pop secret", "秘密"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret;
    EXPECT_FALSE(text.contains(b64));
    // ErrorDialog 0 shows no box: the failures go to standard error.
    EXPECT_EQ(view.events.filter("warning:"), QStringList());
    // One for each of the two jobs, as the view was kept across the loop.
    EXPECT_EQ(view.events.filter("stderr:").size(), 2);

    // The job file gone by the time of the failure: the entry has its four lines only.
    EXPECT_EQ(TSendMailFlow::MaskPasswords(""), "");
    QFile::remove(errorLog);
    TSendMailFlow::AppendErrorLog(errorLog, Path("gone.ini"), "失敗");
    // 19 is the length of a stamp such as "2024/01/02 03:04:05". The anchors at both ends make
    // sure that no settings heading follows the message.
    EXPECT_TRUE(QRegularExpression(
                    "^\\*\\*処理日時\\*\\*\r\n[0-9/: ]{19}\r\n\\*\\*エラーメッセージ\\*\\*\r\n失敗\r\n$")
                    .match(QString::fromUtf8(ReadAll(errorLog).mid(3)))
                    .hasMatch());
}

TEST_F(SendFlowTest, ALoneCrInTheJobNeverUnmasksAPassword) {
    // A CR without LF is part of its line for the reader: the section stays MAIL_SERVER, so the
    // passwords below it are the ones used, and the ones masked.
    const QString errorLog = Path("error.log");
    // A masking that split lines at the CR would take [LOG] for a new section and copy the two
    // passwords below it in the clear.
    const QString job = Job(1, "[LOG]\nERROR=" + errorLog + "\n[ERROR]\nDIALOG=0\n",
                            "SmtpUserID=x\r[LOG]\nSmtpAuthType=1\nSmtpPassword=smtp-secret\n"
                            "PopUserPassword=pop-secret\n");
    // Shows first that the reader really takes these values; otherwise the masking would have
    // nothing to prove.
    const auto loaded = TProjectFile::Load(job);
    EXPECT_EQ(loaded->MailServer.SmtpPassword, "smtp-secret");
    EXPECT_EQ(loaded->MailServer.PopUserPassword, "pop-secret");
    ASSERT_EQ(Run(job), TSendMailFlow::Failed);
    const QString text = QString::fromUtf8(ReadAll(errorLog));
    EXPECT_FALSE(text.contains("secret")) << text.toStdString();
    EXPECT_TRUE(text.contains("SmtpUserID=x\r[LOG]\r\n")) << "the rest of the job is copied as it is";
    EXPECT_EQ(text.count("********"), 2);
}

// Control characters count as blanks for the reader around a section's name or a key: the masking
// takes them so too, and hides every password the reader would use.
TEST_F(SendFlowTest, EveryPasswordTheReaderTakesIsMasked) {
    // Control characters stand outside the brackets, inside them, and around the keys. A \x escape
    // swallows all hex digits that follow it, so the letter after one must not be A to F; the
    // names used here begin with M, S and P.
    const QString servers[] = {
        "\x01[MAIL_SERVER]\x1f\nSmtpServer=127.0.0.1\nSmtpPassword=smtp-secret\nPopUserPassword=pop-secret\n",
        "[\x1fMAIL_SERVER\x01]\nSmtpServer=127.0.0.1\nSmtpPassword=smtp-secret\nPopUserPassword=pop-secret\n",
        "[MAIL_SERVER]\nSmtpServer=127.0.0.1\n\x1fSmtpPassword\x01=smtp-secret\n\x01PopUserPassword=pop-"
        "secret\n",
    };
    for (const QString& server : servers) {
        SCOPED_TRACE(server.toStdString());
        // [LOG] comes first on purpose: if the masking missed the odd section header, it would
        // believe itself still in [LOG] and leave the passwords readable.
        const QString job = WriteJob(Path(QStringLiteral("job.ini")),
                                     "[LOG]\nERROR=e.log\n" + server +
                                         "[MAIL_DATA]\nFromAddress=from@example.jp\nToCount=1\n"
                                         "ToAddress0=to@example.jp\n");
        const auto loaded = TProjectFile::Load(job);
        EXPECT_EQ(loaded->MailServer.SmtpPassword, "smtp-secret");
        EXPECT_EQ(loaded->MailServer.PopUserPassword, "pop-secret");
        const QString masked = TSendMailFlow::MaskPasswords(TProjectFile::ReadText(job));
        EXPECT_FALSE(masked.contains("secret")) << masked.toStdString();
        EXPECT_EQ(masked.count("********"), 2);
    }
}

TEST_F(SendFlowTest, AWrongAddressIsRefusedBeforeAnyServerHearsOfTheMail) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    const QString errorLog = Path("error.log");
    QString job = Job(server.Port(), "[LOG]\nERROR=" + errorLog + "\n[ERROR]\nDIALOG=0\n");
    // The server is up and the job points to it, so a count of 0 messages below comes from the
    // refusal and not from a connection that failed.
    WriteAll(job, ReadAll(job).replace("ToAddress0=to@example.jp", "ToAddress0=hanako"));
    EXPECT_EQ(Run(job), TSendMailFlow::Failed);
    EXPECT_EQ(view.statuses.last(), "宛先のメールアドレスに間違いがあります。(hanako)");
    EXPECT_FALSE(view.statuses.contains("メールサーバーに接続します。"));
    EXPECT_TRUE(QString::fromUtf8(ReadAll(errorLog)).contains("宛先のメールアドレスに間違いがあります。"));
    EXPECT_EQ(server.MessageCount(), 0);
}

// Whenever no box shows the failure, standard error tells it: a script or cron reads it there.
TEST_F(SendFlowTest, FailuresAreReportedAsTheJobAsks) {
    // Each row gives the job's DIALOG and STATE, what the view can offer, and the events in order.
    // A warning box appears just for DIALOG 1 with a screen; the other rows end on standard error.
    // For DIALOG 2 with STATE 1 and a tray, the window is shown, the balloon is raised, two
    // seconds are waited, and standard error still gets the message.
    const struct {
        int dialog, state;
        bool tray, screen;
        QStringList events; // "MSG" stands for the failure's message
    } cases[] = {
        {1, 0, true, true, {"normal", "warning:MSG"}},
        {1, 2, true, true, {"show", "warning:MSG"}},
        // No screen to show the box on.
        {1, 0, true, false, {"normal", "stderr:MSG"}},
        // A balloon needs a tray icon; without one the failure stays in the window and the logs,
        // and no box waits for a click.
        {2, 0, true, true, {"normal", "stderr:MSG"}},
        {2, 1, true, true, {"tray", "show", "balloon:エラー:MSG", "wait:2000", "stderr:MSG"}},
        {2, 1, false, true, {"tray", "stderr:MSG"}},
        {2, 2, true, true, {"show", "stderr:MSG"}},
        {0, 0, true, true, {"normal", "stderr:MSG"}},
        {3, 2, true, false, {"show", "stderr:MSG"}},
    };
    for (const auto& c : cases) {
        view = TRecordingView();
        view.trayAvailable = c.tray;
        view.screen = c.screen;
        const QString job =
            Job(1, QStringLiteral("[ERROR]\nDIALOG=%1\n[WINDOW]\nSTATE=%2\n").arg(c.dialog).arg(c.state));
        EXPECT_EQ(Run(job), TSendMailFlow::Failed);
        QStringList expected = c.events;
        // The placeholder becomes the last status, so the check also demands that window, box,
        // balloon and standard error carry the same words.
        expected.replaceInStrings("MSG", view.statuses.last());
        EXPECT_EQ(view.events, expected) << c.dialog << "/" << c.state << "/" << c.tray << "/" << c.screen;
    }
}

TEST_F(SendFlowTest, CancelStopsBeforeTheNextStepButNeverInsideTheSend) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    const QString job = Job(server.Port(), "[LOG]\nERROR=" + Path("err.log") + "\n");
    CancelAt("SMTPサーバに接続しました。");
    EXPECT_EQ(Run(job), TSendMailFlow::Cancelled);
    EXPECT_EQ(view.statuses.last(), "キャンセルされました。");
    EXPECT_EQ(view.events, QStringList({"normal"}));
    EXPECT_EQ(server.MessageCount(), 0);
    // A cancel is not a failure: it leaves no entry in the error log and shows no box.
    EXPECT_FALSE(QFile::exists(Path("err.log")));

    view = TRecordingView();
    // This status is already too late for a cancel: the mail goes out and the run reports Sent, so
    // the result agrees with what the server received.
    CancelAt("メールを送信します。");
    EXPECT_EQ(Run(job), TSendMailFlow::Sent);
    EXPECT_TRUE(view.statuses.contains("メールを送信しました。"));
    EXPECT_EQ(server.MessageCount(), 1);
}

TEST_F(SendFlowTest, LogsThatCannotBeWrittenNeverHangTheProgram) {
    // The send log's folder cannot be made: a failure like any other, in the box and the error log.
    QString job = Job(1, "[LOG]\nMAIL=/dev/null/x/send.log\nERROR=" + Path("err.log") + "\n");
    EXPECT_EQ(Run(job), TSendMailFlow::Failed);
    EXPECT_EQ(view.events,
              QStringList({"normal",
                           "warning:ログファイルを保存するフォルダーを作成できませんでした。\n/dev/null/x"}));
    EXPECT_TRUE(QString::fromUtf8(ReadAll(Path("err.log"))).contains("/dev/null/x"));

    // The error log's: the run still ends, with the reason in the status.
    view = TRecordingView();
    job = Job(1, "[LOG]\nERROR=/dev/null/y/err.log\n[ERROR]\nDIALOG=0\n");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Run(job), TSendMailFlow::Failed);
    EXPECT_LT(t.elapsed(), 9000); // well before the ten-second time-outs it was given
    // The trouble with the log replaces the connection failure as the last status, so the user
    // learns why no entry was written.
    EXPECT_EQ(view.statuses.last(), "エラーログを保存するフォルダーを作成できませんでした。\n/dev/null/y");
}

// Adds a dovecot server for the POP login that precedes the SMTP send. Without dovecot installed
// the tests are skipped; installed but not running, they fail. Either way SetUp returns early and
// the test body does not run.
class PopBeforeSmtpTest : public SendFlowTest {
protected:
    void SetUp() override {
        if (!dovecot.IsInstalled())
            GTEST_SKIP() << dovecot.SkipReason().toStdString();
        ASSERT_TRUE(dovecot.IsRunning()) << dovecot.SkipReason().toStdString();
        // Its plain port offers STLS, which the login takes up.
        trust = std::make_unique<TTrustTestCa>(dovecot.CaCertificates());
    }
    QString PopJob(int smtpPort, const QString& password, int wait) {
        // `wait` is in milliseconds, the pause between the login and the SMTP connection. The send
        // log is switched on so that a test can read what a failed login leaves there.
        return Job(smtpPort, "[LOG]\nMAIL=" + Path("send.log") + "\n",
                   QStringLiteral("UsePopBeforeSmtp=1\nPopServer=localhost\nPopServerPort=%1\nPopUserID=%2\n"
                                  "PopUserPassword=%3\nPopBeforeSmtpTime=%4\n")
                       .arg(dovecot.PlainPort())
                       .arg(dovecot.User(), password)
                       .arg(wait));
    }
    TDovecotServer dovecot;
    // Created in SetUp, because it needs the running server's certificates, and held by pointer so
    // that a test can withdraw the trust midway.
    std::unique_ptr<TTrustTestCa> trust;
};

TEST_F(PopBeforeSmtpTest, LogsInFirstWaitsThenSends) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    QElapsedTimer t;
    qint64 loggingIn = -1, loggedIn = -1;
    t.start();
    // The pause falls between these two statuses, so success is announced once the waiting is
    // over. Should neither appear, both times stay at -1, the difference is 0 and the check for
    // 800 fails.
    view.onStatus = [&](const QString& s) {
        if (s == "Pop Before SMTPの認証中です。")
            loggingIn = t.elapsed();
        if (s == "Pop Before SMTPの認証に成功しました。")
            loggedIn = t.elapsed();
    };
    ASSERT_EQ(Run(PopJob(server.Port(), dovecot.Password(), 800)), TSendMailFlow::Sent);
    EXPECT_EQ(server.MessageCount(), 1);
    EXPECT_GE(loggedIn - loggingIn, 800);
    const qsizetype ok = view.statuses.indexOf("Pop Before SMTPの認証に成功しました。");
    EXPECT_GT(ok, view.statuses.indexOf("Pop Before SMTPの認証中です。"));
    // indexOf gives -1 for a status that never came, which fails this comparison as well as a
    // wrong order does.
    EXPECT_LT(ok, view.statuses.indexOf("SMTPサーバに接続します。"));
}

TEST_F(PopBeforeSmtpTest, AFailedLoginSendsNothingAndACancelWaitsForTheLogin) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    EXPECT_EQ(Run(PopJob(server.Port(), "wrong", 0)), TSendMailFlow::Failed);
    EXPECT_EQ(server.MessageCount(), 0);
    const QString log = QString::fromUtf8(ReadAll(Path("send.log")));
    EXPECT_TRUE(
        log.contains("Pop Before SMTPの認証に失敗しました。\nメールサーバーへのログインに失敗しました。"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("wrong"));

    view = TRecordingView();
    // The cancel arrives during the login, which is still carried through to its success status.
    // The flow then stops before it turns to the SMTP server.
    CancelAt("Pop Before SMTPの認証中です。");
    EXPECT_EQ(Run(PopJob(server.Port(), dovecot.Password(), 0)), TSendMailFlow::Cancelled);
    EXPECT_TRUE(view.statuses.contains("Pop Before SMTPの認証に成功しました。"));
    EXPECT_FALSE(view.statuses.contains("SMTPサーバに接続します。"));
    EXPECT_EQ(server.MessageCount(), 0);
}

TEST_F(PopBeforeSmtpTest, ThePasswordGoesOverTlsOrOnlyToThisMachine) {
    // Returns an empty string for a successful login, otherwise the exception's message. With
    // `loopbackIsLocal` false, localhost is treated like a distant server, so the rule for those
    // can be tested on this machine.
    auto login = [](int port, bool loopbackIsLocal) {
        TSendMailer sender;
        sender.SetTimeouts(10000, 10000);
        sender.SetPlainLoginOnLoopback(loopbackIsLocal);
        try {
            sender.ConnectPop("localhost", port, "taro", "s3cret-pw", 0);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    // STLS, offered on the plain port: under a CA nobody trusts the login never starts.
    EXPECT_EQ(login(dovecot.PlainPort(), false), "");
    // The same call as above, now without the test CA: the certificate alone decides between
    // success and failure.
    trust.reset();
    EXPECT_TRUE(login(dovecot.PlainPort(), false).contains("証明書"));

    // A server without STLS gets no password, unless it stands on this machine's loopback.
    TFakePop3Server plain(TFakePop3Server::Mailbox({}));
    EXPECT_EQ(login(plain.Port(), false),
              "メールサーバーが暗号化通信(STLS)に対応していないため、パスワードを送信できません。");
    // The refusal must come before the user name as well as before the password. This is checked
    // ahead of the permitted login below, which does send PASS to the same server.
    for (const QByteArray& command : plain.Commands())
        EXPECT_FALSE(command.startsWith("USER") || command.startsWith("PASS")) << command.constData();
    EXPECT_EQ(login(plain.Port(), true), "");
    EXPECT_TRUE(plain.Commands().contains("PASS s3cret-pw"));
}

} // namespace
