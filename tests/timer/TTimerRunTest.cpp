// One scheduled run, without windows: a host and a view that record what the run shows.
#include "TTimerRun.h"
#include "FileOps.h"
#include "KilledRun.h"
#include "Pop3TestServers.h"
#include "RunLock.h"
#include "TConvertAfterTaskLoadMailConditionContinue.h"
#include "TLoadMailCondition.h"
#include "TTimerLog.h"
#include "TTimerProject.h"
#include "TimerClock.h"
#include "TimerTestSupport.h"
#include "Tsettingfileparserunicode.h"
#include "UserInteraction.h"

#include <QRegularExpression>

#include <atomic>
#include <functional>

namespace {

class TRecordingView : public ITimerRunView {
public:
    explicit TRecordingView(QStringList& memo) : memo_(memo) {}
    void ClearMemo() override { memo_.clear(); }
    void AddMemoLine(const QString& line) override { memo_ << line; }
    void SetProgress(int, int) override {}
    void HideProgress() override {}
    void SetStatusText(const QString&) override {}
    void SetItemCount(int) override {}
    void DoubleRowHeight() override {}

private:
    QStringList& memo_;
};

class TRecordingHost : public ITimerRunHost {
public:
    std::unique_ptr<ITimerRunView> CreateRunView(TTimerRun& run) override {
        current = &run;
        return std::make_unique<TRecordingView>(memo);
    }
    void SetTrayConverting() override { tray << "converting"; }
    void SetTrayIdle() override { tray << "idle"; }
    void ProcessMessages() override {
        if (onMessages)
            onMessages();
    }
    void WaitForMessages(int) override {
        ++waits;
        if (onWait)
            onWait();
    }
    void SetWaitingForOtherRun(bool waiting) override { tray << (waiting ? "waiting" : "not waiting"); }
    bool IsTerminating() const override { return false; }

    TTimerRun* current = nullptr;
    QStringList memo;
    QStringList tray;
    std::function<void()> onMessages;
    std::function<void()> onWait;
    int waits = 0;
};

// Adds a column whose pattern gives up on a line that only the mail written by BadMail holds.
void AddFailingColumn(TSettingFile& project) {
    TOrderedParamString column = project.GetParams().front(); // a body column
    column.SetParamOrder(int(project.GetParams().size()));
    column.SetFieldOrder(int(project.GetParams().size()));
    column.SetFieldName(QStringLiteral("検査"));
    column.SetParamKey(QStringLiteral("(a+)+b"));
    column.SetRegExp(true);
    project.AddParam(column);
}

QByteArray BadMail(const char* date) {
    return QByteArray("From: shop@example.jp\r\nSubject: x\r\nDate: ") + date + "\r\n\r\n" +
           QByteArray(40, 'a') + "c\r\n";
}

class TTimerRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        TimerClock::SetForTesting([] { return TDateTime(TDateTime::EncodeDate(2026, 12, 10) + 0.375); });
    }
    void TearDown() override { TimerClock::SetForTesting({}); }

    bool Run(const QString& project, const QString& csv, int saveType = 1, int encoding = 1) {
        TTimerProjectItem row(project, csv, std::make_unique<THourTask>(0, TDateTime()), saveType, encoding);
        TTimerRun run(log, host);
        return run.RunItem(row);
    }
    QStringList Errors() const {
        return log.GetLines().filter(QRegularExpression(QStringLiteral("^\\[ERROR\\]")));
    }
    QStringList CsvLines(const QString& path) const {
        QString text = QString::fromUtf8(ReadAll(path));
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // Project "p", receiving from the POP3 server on the port into its own mail folder.
    QString ReceivingProject(int port) {
        return folder.Project("p", [&](TSettingFile& p) {
            p.ReceiveConfig->Pop3Config.Host = QStringLiteral("127.0.0.1");
            p.ReceiveConfig->Pop3Config.Username = QStringLiteral("u");
            p.ReceiveConfig->Pop3Config.Port = port;
            p.ReceiveConfig->Pop3Config.Enabled = true;
            p.ReceiveConfig->SAVE_DIR = folder.Path("mail-p");
        });
    }

    TOrdersFolder folder;
    TTimerLog log;
    TRecordingHost host;
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope{&ui};
};

} // namespace

TEST_F(TTimerRunTest, AFailedMailIsLoggedTheOthersAreSavedAndTheAfterTasksRunAfterTheSave) {
    const QString done = folder.Path("done");
    const QString project = folder.Project("p", [&](TSettingFile& p) {
        AddFailingColumn(p);
        p.AfterTaskMoveMail = true;
        p.AfterTaskMoveType = 0;
        p.AfterTaskMoveDir = done;
    });
    QDir().mkpath(done);
    WriteAll(folder.Path("mail-p/order-02.eml"), BadMail("Wed, 02 Dec 2026 09:00:00 +0900"));
    const QString csv = folder.Path("p.csv");

    EXPECT_TRUE(Run(project, csv));
    // The header and the rows of the four good mails; the run went on after the failed one.
    EXPECT_EQ(CsvLines(csv).size(), 5) << ReadAll(csv).toStdString();
    const QStringList errors = Errors();
    ASSERT_EQ(errors.size(), 1) << log.GetLines().join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("[ERROR](2/5) 正規表現「(a+)+b」")))
        << errors[0].toStdString();
    EXPECT_TRUE(host.memo.contains(errors[0].mid(7)));
    // The converted mails moved only after the save; the failed one stays for the next run.
    EXPECT_EQ(folder.Mails("p"), QStringList{"order-02.eml"});
    EXPECT_EQ(QDir(done).entryList(QDir::Files).size(), 4);
    EXPECT_EQ(host.tray, (QStringList{"converting", "idle"}));
    EXPECT_TRUE(log.GetLines().first().endsWith(QStringLiteral(" 変換処理を開始しました。")));
    EXPECT_TRUE(log.GetLines().first().startsWith(QStringLiteral("2026/12/10 09:00:00")));
    EXPECT_TRUE(log.GetLines().last().endsWith(QStringLiteral(" 変換処理を終了しました。")));
    EXPECT_EQ(host.memo.last(), QStringLiteral("変換処理を終了しました。"));
    EXPECT_TRUE(ui.Records().isEmpty());
}

TEST_F(TTimerRunTest, SaveTypeAndEncodingOfTheRow) {
    const QString project = folder.Project("p");
    const QString csv = folder.Path("p.csv");
    // Overwrite in UTF-8: a new file with the byte-order mark and the field names.
    WriteAll(csv, "old\r\n");
    EXPECT_FALSE(Run(project, csv, 1, 1));
    EXPECT_TRUE(ReadAll(csv).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(CsvLines(csv).size(), 6);
    EXPECT_TRUE(CsvLines(csv)[0].startsWith(QStringLiteral("注文番号,")));
    // Append: the rows again, without a second row of names.
    EXPECT_FALSE(Run(project, csv, 0, 1));
    EXPECT_EQ(CsvLines(csv).size(), 11);
    EXPECT_EQ(CsvLines(csv).filter(QStringLiteral("注文番号,")).size(), 1);
    // Any other save type appends too; encoding 0 writes the system code page.
    const QString ansi = folder.Path("ansi.csv");
    EXPECT_FALSE(Run(project, ansi, 7, 0));
    EXPECT_FALSE(ReadAll(ansi).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(ReadAll(ansi).startsWith("\x92\x8d\x95\xb6\x94\xd4\x8d\x86,")); // 注文番号 in CP932
}

// A save in the system code page that had to write "?" is a success with a warning in the memo and
// the run log; in UTF-8 there is nothing to warn of.
TEST_F(TTimerRunTest, CharactersTheCodePageLacksAreReportedInTheRunLog) {
    const QString project = folder.Project("p");
    WriteAll(
        folder.Path("mail-p/order-03.eml"),
        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
        "From: shop@example.jp\r\nSubject: order\r\nDate: Thu, 03 Dec 2026 12:15:00 +0900\r\n\r\n" +
            QStringLiteral("【ご注文番号】20261202-0003\r\n【お名前】𠮷田 一郎\r\n"
                           "【メールアドレス】ichiro@example.ne.jp\r\n【商品名】京都 抹茶😀 缶入り 30g\r\n"
                           "【数量】5\r\n")
                .toUtf8());
    EXPECT_FALSE(Run(project, folder.Path("ansi.csv"), 1, 0));
    EXPECT_TRUE(Errors().isEmpty()) << log.GetLines().join('\n').toStdString();
    const QStringList warnings = log.GetLines().filter(QStringLiteral("警告:"));
    ASSERT_EQ(warnings.size(), 1) << log.GetLines().join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("2026/12/10 09:00:00 警告:")))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("(2セル、最初は4行目)"))) << warnings[0].toStdString();
    EXPECT_EQ(host.memo.filter(QStringLiteral("警告:")).size(), 1);

    log.Clear();
    EXPECT_FALSE(Run(project, folder.Path("utf8.csv"), 1, 1));
    EXPECT_TRUE(log.GetLines().filter(QStringLiteral("警告:")).isEmpty());
}

TEST_F(TTimerRunTest, WhatEndsARunBeforeTheSave) {
    const QString done = folder.Path("done");
    QDir().mkpath(done);
    const QString project = folder.Project("p", [&](TSettingFile& p) {
        p.AfterTaskMoveMail = true;
        p.AfterTaskMoveDir = done;
    });

    // A CSV that cannot be written: an error line naming it and why, and the mails stay where they are.
    EXPECT_TRUE(Run(project, folder.Path("no-such-folder/p.csv")));
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("[ERROR]ファイルへの保存に失敗しました。\n") +
                                    folder.Path("no-such-folder/p.csv") + QStringLiteral(": ") +
                                    Platform::SystemErrorText(ENOENT)});
    EXPECT_EQ(folder.Mails("p").size(), 5);

    // A cancel during the run: nothing saved, no after-task, and no failure of its own.
    log.Clear();
    int passes = 0;
    host.onMessages = [&] {
        if (++passes == 3)
            host.current->Cancel();
    };
    EXPECT_FALSE(Run(project, folder.Path("cancelled.csv")));
    EXPECT_FALSE(QFile::exists(folder.Path("cancelled.csv")));
    EXPECT_EQ(folder.Mails("p").size(), 5);
    EXPECT_EQ(log.GetLines().filter(QStringLiteral(" 変換処理を中断しました。")).size(), 1);
    host.onMessages = {};

    // A project that is gone, and one that cannot run.
    log.Clear();
    EXPECT_TRUE(Run(folder.Path("gone.KLX"), folder.Path("x.csv")));
    EXPECT_EQ(Errors(), QStringList{"[ERROR]" + folder.Path("gone.KLX") +
                                    QStringLiteral("ファイルが見つかりません。")});
    log.Clear();
    const QString empty = folder.Project("empty", [](TSettingFile& p) { p.Params().clear(); });
    EXPECT_TRUE(Run(empty, folder.Path("x.csv")));
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("[ERROR]パラメータが指定されていません。")});
    EXPECT_FALSE(QFile::exists(folder.Path("x.csv")));
}

TEST_F(TTimerRunTest, AFailedMailIsConvertedAgainByTheNextContinueRun) {
    const QString project = folder.Project("p", [](TSettingFile& p) {
        AddFailingColumn(p);
        TLoadMailCondition since(TDateTime::EncodeDate(2026, 11, 30), TLoadMailCondition::ldtContinue, {});
        since.IsCheckDate = true;
        p.SetLoadCondition(since);
    });
    const QString bad = folder.Path("mail-p/order-03.eml");
    const QByteArray good = ReadAll(bad);
    WriteAll(bad, BadMail("Thu, 03 Dec 2026 12:15:00 +0900"));
    const QString csv = folder.Path("p.csv");
    EXPECT_TRUE(Run(project, csv));
    EXPECT_EQ(CsvLines(csv).size(), 5);

    // Mended, the mail comes in with the next run, and so do the ones after it.
    WriteAll(bad, good);
    EXPECT_FALSE(Run(project, csv, 1));
    const QStringList rows = CsvLines(csv);
    ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("20261202-0003,")));
}

TEST_F(TTimerRunTest, AProjectThatAnUnattendedContinueRunLeftGoesOnFromItsDate) {
    // The example, saved with the date check off, after a run given "-load:continue=2026/12/03".
    const QString project = folder.Project("p");
    TLoadMailCondition given(TDateTime::EncodeDate(2026, 12, 3), TLoadMailCondition::ldtContinue, {});
    given.IsCheckDate = true;
    TConvertAfterTaskLoadMailConditionContinue(&given, project)
        .Execute({QStringList(), TDateTime::EncodeDate(2026, 12, 6)});
    const QString csv = folder.Path("p.csv"); // appended to
    EXPECT_FALSE(Run(project, csv, 0));
    EXPECT_EQ(CsvLines(csv).size(), 1); // the header alone
    WriteAll(folder.Path("mail-p/order-06.eml"),
             ReadAll(folder.Path("mail-p/order-05.eml"))
                 .replace("Sat, 05 Dec 2026 14:15:00 +0900", "Tue, 08 Dec 2026 12:00:00 +0900")
                 .replace("20261204-0005", "20261208-0006"));
    EXPECT_FALSE(Run(project, csv, 0));
    EXPECT_FALSE(Run(project, csv, 0));
    const QStringList rows = CsvLines(csv);
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString(); // the new mail, once
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("20261208-0006,")));
}

TEST_F(TTimerRunTest, AReceiveThatFailsIsAFailedRunAndAsksNobody) {
    // Nothing listens on port 1; and settings without a host cannot receive at all.
    for (const QString& host_ : {QStringLiteral("127.0.0.1"), QString()}) {
        log.Clear();
        const QString project = folder.Project("p", [&](TSettingFile& p) {
            p.ReceiveConfig->Pop3Config.Host = host_;
            p.ReceiveConfig->Pop3Config.Username = QStringLiteral("u");
            p.ReceiveConfig->Pop3Config.Port = 1;
            p.ReceiveConfig->Pop3Config.Enabled = true;
            p.ReceiveConfig->SAVE_DIR = folder.Path("mail-p");
        });
        EXPECT_TRUE(Run(project, folder.Path("p.csv")));
        EXPECT_FALSE(QFile::exists(folder.Path("p.csv")));
        EXPECT_FALSE(Errors().isEmpty());
        // The receive's own warnings went into the log too.
        EXPECT_TRUE(ui.Records().isEmpty());
    }
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("[ERROR]メールサーバーの設定に間違いがあります。")});
}

TEST_F(TTimerRunTest, ReceivedMailIsConvertedAndTheProjectKeepsItsUidls) {
    const QByteArray mail =
        "From: shop@example.jp\r\nTo: taro@example.jp\r\nSubject: new\r\n"
        "Date: Mon, 07 Dec 2026 09:00:00 +0900\r\nMessage-ID: <new@example.jp>\r\n\r\n"
        "\xe3\x80\x90\xe3\x81\x94\xe6\xb3\xa8\xe6\x96\x87\xe7\x95\xaa\xe5\x8f\xb7\xe3\x80\x91"
        "20261207-0006\r\n";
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
    const QString project = ReceivingProject(server.Port());
    const QString csv = folder.Path("p.csv");
    EXPECT_FALSE(Run(project, csv)) << log.GetLines().join('\n').toStdString();
    EXPECT_EQ(CsvLines(csv).size(), 7);
    EXPECT_EQ(CsvLines(csv).filter(QStringLiteral("20261207-0006")).size(), 1);
    EXPECT_TRUE(ReadAll(project).contains("uid-new"));
}

// A scheduled receive that fails after saving a message has recorded it: the next run neither
// fetches nor converts it again.
TEST_F(TTimerRunTest, AMessageSavedByAFailedReceiveIsConvertedOnce) {
    QList<QByteArray> mails;
    for (const char* number : {"20261207-0006", "20261207-0007"})
        mails << QByteArray(
                     "From: shop@example.jp\r\nTo: taro@example.jp\r\nSubject: new\r\n"
                     "Date: Mon, 07 Dec 2026 09:00:00 +0900\r\n\r\n"
                     "\xe3\x80\x90\xe3\x81\x94\xe6\xb3\xa8\xe6\x96\x87\xe7\x95\xaa\xe5\x8f\xb7\xe3\x80\x91") +
                     number + "\r\n";
    const TFakePop3Server::Handler mailbox = TFakePop3Server::Mailbox(mails);
    // The connection breaks on the second message, and the server then refuses every login.
    std::atomic<bool> broken{false}, mended{false};
    TFakePop3Server server([&](const QByteArray& c) -> QByteArray {
        if (c == "RETR 2" && !mended) {
            broken = true;
            return "<close>";
        }
        return broken && !mended && c.startsWith("PASS") ? "-ERR locked\r\n" : mailbox(c);
    });
    const QString project = ReceivingProject(server.Port());
    const QString csv = folder.Path("p.csv");
    EXPECT_TRUE(Run(project, csv));
    EXPECT_FALSE(QFile::exists(csv));
    EXPECT_TRUE(ReadAll(project).contains("uid1")) << ReadAll(project).toStdString();

    mended = true;
    EXPECT_FALSE(Run(project, csv)) << log.GetLines().join('\n').toStdString();
    EXPECT_EQ(server.Commands().count("RETR 1"), 1);
    EXPECT_EQ(CsvLines(csv).filter(QStringLiteral("20261207-0006")).size(), 1);
    EXPECT_EQ(CsvLines(csv).filter(QStringLiteral("20261207-0007")).size(), 1);
}

TEST_F(TTimerRunTest, TheWindowKeepsItsBoxesWhileARunLetsMessagesRun) {
    // What the engine would show during a run goes into the log (the receive's warnings above); a
    // command of the window that runs meanwhile shows its box as always.
    const QString project = folder.Project("p");
    host.onMessages = [] { UserInteraction().ShowInformation(QStringLiteral("窓から"), QString()); };
    EXPECT_FALSE(Run(project, folder.Path("p.csv")));
    ASSERT_FALSE(ui.Records().isEmpty());
    for (const auto& record : ui.Records())
        EXPECT_EQ(record.message, QStringLiteral("窓から"));
    EXPECT_FALSE(log.GetLines().contains(QStringLiteral("窓から")));
}

TEST_F(TTimerRunTest, ARunWaitsForTheRunLockOfAnotherRunBeforeItTouchesAnyMail) {
    // Another process's unattended run holds the lock (a second open file of the same lock conflicts
    // in this process just as in another).
    const QString project = folder.Project("p", [&](TSettingFile& p) {
        p.AfterTaskMoveMail = true;
        p.AfterTaskMoveType = 0;
        p.AfterTaskMoveDir = folder.Path("done");
    });
    QDir().mkpath(folder.Path("done"));
    const QString csv = folder.Path("p.csv");
    Platform::TRunLock other(Platform::UnattendedRunLockName());
    other.Lock();
    host.onWait = [&] {
        // Nothing is read, written or moved while the other run goes on.
        EXPECT_FALSE(QFileInfo::exists(csv));
        EXPECT_EQ(folder.Mails("p").size(), 5);
        if (host.waits == 3)
            other.Unlock();
    };
    EXPECT_FALSE(Run(project, csv)) << log.GetLines().join('\n').toStdString();
    EXPECT_EQ(host.waits, 3);
    EXPECT_EQ(CsvLines(csv).size(), 6);
    EXPECT_TRUE(folder.Mails("p").isEmpty());
    EXPECT_TRUE(log.GetLines().first().endsWith(QStringLiteral(" ほかの自動実行が終わるのを待っています。")))
        << log.GetLines().join('\n').toStdString();
    EXPECT_EQ(host.tray, (QStringList{"waiting", "not waiting", "converting", "idle"}));
    // Released when the run ended.
    EXPECT_TRUE(other.TryLock());
}

TEST_F(TTimerRunTest, ARunCancelledWhileItWaitsForTheRunLockDoesNothing) {
    const QString project = folder.Project("p");
    const QString csv = folder.Path("p.csv");
    Platform::TRunLock other(Platform::UnattendedRunLockName());
    other.Lock();
    TTimerProjectItem row(project, csv, std::make_unique<THourTask>(0, TDateTime()), 1, 1);
    TTimerRun run(log, host);
    host.onWait = [&] { run.Cancel(); };
    EXPECT_FALSE(run.RunItem(row));
    EXPECT_EQ(host.waits, 1);
    EXPECT_FALSE(QFileInfo::exists(csv));
    EXPECT_EQ(folder.Mails("p").size(), 5);
    EXPECT_TRUE(log.GetLines().last().endsWith(QStringLiteral(" 変換処理を中断しました。")));
    EXPECT_EQ(host.tray, (QStringList{"waiting", "not waiting"}));
    // The run let go of nothing it did not hold: the other run keeps the lock.
    other.Unlock();
}

// A run killed outright after its CSV was complete left its moves and its "前回の続き" date undone:
// the next scheduled run of the project finishes them before it reads any mail, so none of those
// mails is converted again.
TEST_F(TTimerRunTest, WhatAKilledRunLeftUndoneIsFinishedBeforeTheNextRunReadsItsMail) {
    const QString done = folder.Path("done");
    QDir().mkpath(done);
    const QString project = folder.Project("p", [&](TSettingFile& p) {
        p.AfterTaskMoveMail = true;
        p.AfterTaskMoveType = 0;
        p.AfterTaskMoveDir = done;
        TLoadMailCondition continued(TDateTime(TDateTime::EncodeDate(2000, 1, 1)),
                                     TLoadMailCondition::ldtContinue, {});
        continued.IsCheckDate = true;
        p.SetLoadCondition(continued);
    });
    const QString csv = folder.Path("p.csv");
    LeaveARunKilledAfterItsSave(project, csv);
    ASSERT_EQ(folder.Mails("p").size(), 5);
    const QByteArray killed = ReadAll(csv);

    EXPECT_FALSE(Run(project, csv, 0)); // appending
    EXPECT_TRUE(folder.Mails("p").isEmpty());
    EXPECT_EQ(QDir(done).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(ReadAll(csv), killed);
    EXPECT_GT(ReadLoadConditionSection(project).LoadDateFrom.Value(), TDateTime::EncodeDate(2026, 1, 1));
    EXPECT_TRUE(log.GetLines().join('\n').contains(
        QStringLiteral("中断された前回の変換の終了処理を最後まで行いました。")))
        << log.GetLines().join('\n').toStdString();
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
}
