/*
 * Runs the receive window against local POP3 servers and checks its result code, the files it
 * saves, what stays on the server and whether the window closes itself. A test builds a
 * TMailReveiveConfig with Settings, may queue answers in ui_ or arm CancelAt, and then calls Run,
 * which shows the window and pumps events until the worker has ended. Answers and hooks must be in
 * place before Run, because questions and log lines arrive inside its loop. In these tests the
 * result is -1 before the window is shown, 0 after a normal end, 1 after a cancel and 2 after
 * errors.
 */
#include "TFormEmlReceive.h"
#include "HelpTestSupport.h"
#include "Pop3TestServers.h"
#include "ReceiveDialogsTestSupport.h"
#include "TMailReveiveConfig.h"
#include "WidgetChecks.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// Numbering starts at 1 to match POP3 message numbers. Each mail ends in CRLF, which the cancel
// test uses to tell a whole file from a cut one.
QList<QByteArray> Orders(int count) {
    QList<QByteArray> mails;
    for (int i = 1; i <= count; ++i)
        mails << QStringLiteral("From: shop@example.jp\r\nSubject: order %1\r\n\r\nbody %1\r\n")
                     .arg(i)
                     .toLatin1();
    return mails;
}

// Feeds three mails to the mail server suite and keeps saved files and working copies under one
// temporary folder. A test that runs two windows has to reset closed_ and ui_ itself between them.
class TFormEmlReceiveTest : public TDovecotSuite {
protected:
    // The counts of 3 in the tests rest on this number, as does the expected "RETR 3" line.
    QList<QByteArray> Messages() const override { return Orders(3); }

    // Builds a new configuration on each call. Tests that need the record of received mail to
    // carry over to a second window pass the same object to both.
    TMailReveiveConfig Settings(bool deleteMail = false) const {
        return TMailReveiveConfig(true, QStringLiteral("localhost"), server_->User(), server_->Password(),
                                  server_->PlainPort(), false, deleteMail,
                                  dir_.filePath(QStringLiteral("in")));
    }

    // Shows the window and waits until its worker has ended; the window's result.
    int Run(TFormEmlReceive& window) {
        window.SetWorkingCopyDir(dir_.filePath(QStringLiteral("KeltraLOGS")));
        // Connected before show so that a window which closes itself early is still counted. Each
        // call to Run adds a connection, so running one window twice would count its closing
        // twice.
        QObject::connect(&window, &QDialog::finished, [this] { ++closed_; });
        window.show();
        // After 60 seconds the loop gives up and the current result is returned, so a stuck worker
        // ends in a failed expectation and not in a hanging test.
        const QDeadlineTimer deadline(60000);
        // isVisibleTo ignores whether the window itself is hidden. With isVisible the loop would
        // miss the panel of a window that has already closed itself and run to the deadline.
        while (!Child<QWidget>(&window, "PanelButton")->isVisibleTo(&window) && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // One more pass handles events queued while the panel appeared, so result and close count
        // are read after them.
        QApplication::processEvents();
        return window.ReceiveResult();
    }
    // Presses cancel when the status line arrives: at once (the worker waits for the line meanwhile)
    // or after delayMs, while the worker goes on.
    static void CancelAt(TFormEmlReceive& window, const QString& line, int delayMs = -1) {
        // Takes over the window's OnLog hook, so a test cannot use CancelAt and its own hook on
        // the same window. The line and the delay are copied because the hook outlives this call.
        window.OnLog = [&window, line, delayMs](const QString& text, bool detail) {
            // The text has to match the whole status line. If the wording differs, nothing is
            // cancelled and the run goes to its normal end.
            if (detail || text != line)
                return;
            QAction* cancel = window.findChild<QAction*>(QStringLiteral("ActionMailCancel"));
            // trigger() asks the question inside the log call. A delay of 0 is different from -1:
            // the timer fires from the event loop after the hook has returned.
            if (delayMs < 0)
                cancel->trigger();
            else
                QTimer::singleShot(delayMs, cancel, &QAction::trigger);
        };
    }
    // Gives bare file names without the folder, and an empty list when the folder does not exist.
    QStringList Saved() const { return QDir(dir_.filePath(QStringLiteral("in"))).entryList(QDir::Files); }
    QString Status(TFormEmlReceive& window) const {
        return Child<QPlainTextEdit>(&window, "MemoStatus")->toPlainText();
    }

    QTemporaryDir dir_;
    THookedUserInteraction ui_;
    // Takes the address of ui_, so it is declared after it and destroyed before it.
    TScopedUserInteraction scope_{&ui_};
    int closed_ = 0;
};

} // namespace

// Both windows get the same settings and the server keeps its three mails, so "0通" in the second
// run comes from the recorded ids and not from an empty mailbox.
TEST_F(TFormEmlReceiveTest, ReceivesNewMailClosesItselfAndASecondReceiveFetchesNothing) {
    TMailReveiveConfig settings = Settings();
    QStringList protocol;
    {
        TFormEmlReceive window(nullptr, settings);
        // Ignores the detail flag and so collects the protocol lines too. The password check below
        // needs these, since PASS is sent there.
        window.OnLog = [&](const QString& text, bool) { protocol << text; };
        EXPECT_EQ(window.ReceiveResult(), -1);
        EXPECT_EQ(Child<QLabel>(&window, "LabelProgressStatus")->text(),
                  QStringLiteral("メールサーバーに接続中"));
        EXPECT_EQ(Run(window), 0);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(closed_, 1);
        const QString status = Status(window);
        EXPECT_TRUE(status.contains(QStringLiteral("3通の新着メールがあります。")));
        EXPECT_FALSE(status.contains(QStringLiteral("RETR"))) << "detail lines stay in the receive log";
        const QString log = Child<QPlainTextEdit>(&window, "MemoMailReceiveLog")->toPlainText();
        EXPECT_TRUE(log.contains(QStringLiteral("RETR 3")));
        EXPECT_TRUE(log.indexOf(QStringLiteral("RETR 1")) < log.indexOf(QStringLiteral("RETR 3")));
        EXPECT_EQ(Child<QProgressBar>(&window, "ProgressBarPop3")->value(), 1);
    }
    EXPECT_EQ(Saved().size(), 3);
    EXPECT_EQ(server_->MessageCount(), 3);
    EXPECT_TRUE(protocol.contains(QStringLiteral("PASS ****")));
    for (const QString& line : protocol)
        EXPECT_FALSE(line.contains(server_->Password())) << line.toStdString();

    TFormEmlReceive again(nullptr, settings);
    EXPECT_EQ(Run(again), 0);
    EXPECT_TRUE(Status(again).contains(QStringLiteral("0通の新着メールがあります。")));
    EXPECT_EQ(Saved().size(), 3);
}

TEST_F(TFormEmlReceiveTest, DeletesReceivedMailWhenAsked) {
    TMailReveiveConfig settings = Settings(true);
    TFormEmlReceive window(nullptr, settings);
    EXPECT_EQ(Run(window), 0);
    // The faults are joined into one string so that a failure prints them.
    EXPECT_EQ(KeyboardFaults(&window).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(Saved().size(), 3);
    EXPECT_EQ(server_->MessageCount(), 0);
    EXPECT_TRUE(Status(window).contains(QStringLiteral("メールを削除しました。")));
}

TEST_F(TFormEmlReceiveTest, WrongPasswordWarnsAsksAndStaysOpenUnlessUnattended) {
    TMailReveiveConfig settings = Settings();
    settings.Pop3Config.Password = QStringLiteral("wrong");
    {
        // Queued first because the question comes up while Run is pumping events.
        ui_.QueueAnswer(IUserInteraction::Answer::No);
        TFormEmlReceive window(nullptr, settings);
        EXPECT_EQ(Run(window), 2);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(closed_, 0);
        EXPECT_EQ(ui_.Messages("warning").size(), 3);
        EXPECT_EQ(ui_.Messages("question"),
                  QStringList{QStringLiteral("エラーが発生しました。\n処理を継続しますか。")});
        EXPECT_EQ(Status(window).count(QStringLiteral("ERROR:")), 3);
        ExpectF1Opens(ui_, &window, HelpPage::Receive);
        // The window is still visible, so closing it emits finished and takes closed_ from 0 to 1.
        window.close();
        EXPECT_EQ(closed_, 1);
    }
    // Drops the boxes and the close count of the attended run, so the checks below see the
    // unattended window alone.
    ui_.Clear();
    closed_ = 0;
    TFormEmlReceive unattended(nullptr, settings);
    unattended.SetUnattended(true);
    EXPECT_EQ(Run(unattended), 2);
    EXPECT_TRUE(ui_.Records().isEmpty()) << "no box waits for anyone";
    EXPECT_FALSE(unattended.isVisible());
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(Status(unattended).count(QStringLiteral("ERROR:")), 3);
    // Neither failed login left a record for this account, so its mail still counts as new next
    // time.
    EXPECT_EQ(settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey()), nullptr);
}

TEST_F(TFormEmlReceiveTest, CancelAnsweredNoGoesOnAnsweredYesBetweenMailsStopsCleanly) {
    TMailReveiveConfig settings = Settings(true);
    {
        ui_.QueueAnswer(IUserInteraction::Answer::No);
        TFormEmlReceive window(nullptr, settings);
        CancelAt(window, QStringLiteral("メールを受信します。"));
        EXPECT_EQ(Run(window), 0);
        EXPECT_EQ(ui_.Messages("question"), QStringList{QStringLiteral("処理を中断しますか？")});
        EXPECT_EQ(Saved().size(), 3);
    }
    // The first half emptied the server, filled the folder and recorded the ids. All of this is
    // set back, or the second run would find nothing new and the checks for an unchanged server
    // and a missing record would mean nothing.
    server_->SetMessages(Orders(3));
    ui_.Clear();
    closed_ = 0;
    settings.Uidl->Init();
    QDir(dir_.filePath(QStringLiteral("in"))).removeRecursively();
    ui_.QueueAnswer(IUserInteraction::Answer::Yes);
    TFormEmlReceive window(nullptr, settings);
    CancelAt(window, QStringLiteral("メールを受信します。"));
    EXPECT_EQ(Run(window), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(Status(window).endsWith(QStringLiteral("キャンセルされました。")));
    // Stopped between mails: every saved file is whole, nothing deleted, nothing recorded.
    for (const QString& name : Saved()) {
        QFile f(dir_.filePath(QStringLiteral("in/") + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().endsWith("\r\n")) << name.toStdString();
    }
    // The exact number is left open; what matters is that the run ended before the third mail.
    EXPECT_LT(Saved().size(), 3);
    EXPECT_EQ(server_->MessageCount(), 3);
    EXPECT_EQ(settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey()), nullptr);
    window.close();
    EXPECT_EQ(closed_, 1);
}

TEST_F(TFormEmlReceiveTest, CancelWhileConnectingStopsAtOnce) {
    // A server that never greets: the connection would wait for the read timeout.
    TFakePop3Server silent([](const QByteArray&) { return QByteArray(); }, QByteArray());
    TMailReveiveConfig settings = Settings();
    settings.Pop3Config.Host = QStringLiteral("127.0.0.1");
    settings.Pop3Config.Port = silent.Port();
    ui_.QueueAnswer(IUserInteraction::Answer::Yes);
    TFormEmlReceive window(nullptr, settings);
    // The line contains the suite's user and the host set above, and must change with them. The
    // 200 ms let the worker get into the connection before cancel is pressed.
    CancelAt(window, QStringLiteral("メールサーバーに接続します。(taro@127.0.0.1)"), 200);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run(window), 1);
    // Tells a real stop from a Run that gave up at its 60 second deadline.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(ui_.Messages("warning").isEmpty()) << "a cancelled attempt shows no error";
    EXPECT_TRUE(Saved().isEmpty());
}

TEST_F(TFormEmlReceiveTest, CancelQuestionOpenWhileTheWorkerEndsGivesOneResultAndOneClose) {
    // A server that takes its time to say goodbye: the worker ends while the question is open.
    TFakePop3Server slowQuit([](const QByteArray& command) -> QByteArray {
        if (command == "STAT")
            return "+OK 1 40\r\n";
        if (command == "UIDL")
            return "+OK\r\n1 uid-1\r\n.\r\n";
        if (command == "RETR 1")
            return "+OK\r\nSubject: a\r\n\r\nbody\r\n.\r\n";
        if (command == "QUIT") {
            // Keeps the worker busy after the last mail, so the question opens before it ends.
            QThread::msleep(700);
            return "+OK bye\r\n";
        }
        return "+OK\r\n";
    });
    TMailReveiveConfig settings = Settings();
    settings.Pop3Config.Host = QStringLiteral("127.0.0.1");
    settings.Pop3Config.Port = slowQuit.Port();
    TFormEmlReceive window(nullptr, settings);
    CancelAt(window, QStringLiteral("メールを受信しました。"), 0);
    // Runs while the question is open and holds back the answer until the result is no longer 2,
    // the value it has while the worker runs. The Yes then arrives after the end and must change
    // nothing: result 0, no cancel line, one close.
    ui_.OnAsk = [&window](const QString&) {
        const QDeadlineTimer deadline(30000);
        while (window.ReceiveResult() == 2 && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    ui_.QueueAnswer(IUserInteraction::Answer::Yes);
    EXPECT_EQ(Run(window), 0);
    EXPECT_EQ(ui_.Messages("question").size(), 1);
    EXPECT_FALSE(Status(window).contains(QStringLiteral("キャンセルされました。")));
    EXPECT_FALSE(window.isVisible());
    // Gives a second close that is still queued the chance to show up in closed_.
    QApplication::processEvents();
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey())->size(), 1);
    EXPECT_EQ(Saved().size(), 1);
}

TEST_F(TFormEmlReceiveTest, DisabledAccountIsSkippedAndTheWindowClosesItself) {
    TMailReveiveConfig settings = Settings();
    settings.Pop3Config.Enabled = false;
    // The port leads away from the test server, so an attempt to connect could not pass unnoticed
    // as a normal receive.
    settings.Pop3Config.Port = 1;
    TFormEmlReceive window(nullptr, settings);
    EXPECT_EQ(Run(window), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(ui_.Records().isEmpty());
}

// Long protocol lines scroll sideways in the receive log, which shows both bars even while it is empty.
TEST_F(TFormEmlReceiveTest, TheReceiveLogHasBothScrollBars) {
    TMailReveiveConfig settings = Settings();
    TFormEmlReceive window(nullptr, settings);
    window.show();
    // The log lies on the second page, and widgets on a hidden page do not report themselves
    // visible.
    window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    QApplication::processEvents();
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("MemoMailReceiveLog"));
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(memo->verticalScrollBar()->isVisible());
    // One line of 300 characters without a break. The scroll range is above 0 only if the log does
    // not wrap it.
    memo->setPlainText(QStringLiteral("x").repeated(300));
    QApplication::processEvents();
    EXPECT_GT(memo->horizontalScrollBar()->maximum(), 0);
}
