/*
 * Works the POP3 settings dialog as a user would, by clicks and keystrokes on child widgets found
 * by object name, then checks the configuration it gives back and the messages it raises. ui_
 * takes the place of message boxes: it records questions and warnings and answers from a queue, so
 * an answer must be queued before the click that asks. The first fixture needs no server; the
 * second presses the dialog's connection test button against a Dovecot server and reads the lines
 * of the test window.
 */
#include "TFormConfigPop3.h"
#include "Pop3TestServers.h"
#include "ReceiveDialogsTestSupport.h"
#include "TFormConfigPop3ConfigConnectTest.h"
#include "TMailReveiveConfig.h"

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A complete, valid configuration, so that a test can spoil one field and know that a refusal
// comes from it.
TMailReveiveConfig Filled() {
    TMailReveiveConfig s(true, QStringLiteral("pop.example.jp"), QStringLiteral("taro"), QStringLiteral("pw"),
                         110, false, true, QStringLiteral("/tmp/in"));
    s.MAIL_BACKUP_DIR = QStringLiteral("/tmp/backup");
    s.FilterRules.push_back(TFilterRuleItem(2, QString(), QStringLiteral("注文"), 0, false, false, true));
    return s;
}

class TFormConfigPop3Test : public ::testing::Test {
protected:
    void Click(const char* name) { Child<QAbstractButton>(&dialog_, name)->click(); }
    bool Ok() {
        Click("BtnOk");
        return dialog_.result() == QDialog::Accepted && !dialog_.isVisible();
    }

    // Order matters: members are built in this order and destroyed in reverse, so the recording
    // interaction is in place before the dialog is made and outlasts it.
    THookedUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
    TFormConfigPop3 dialog_{nullptr};
};

} // namespace

TEST_F(TFormConfigPop3Test, LoadsAndSavesEverySettingWithoutAskingAboutThePort) {
    TMailReveiveConfig loaded = Filled();
    loaded.Pop3Config.POP3S = true; // with port 110: loading asks nothing
    dialog_.LoadConfig(loaded);
    EXPECT_TRUE(ui_.Records().isEmpty());
    EXPECT_EQ(Child<QLineEdit>(&dialog_, "EditPort")->text(), QStringLiteral("110"));
    EXPECT_EQ(Child<QLineEdit>(&dialog_, "EditPassword")->echoMode(), QLineEdit::Password);
    const TMailReveiveConfig saved = dialog_.SaveConfig();
    EXPECT_EQ(saved.Pop3Config, loaded.Pop3Config);
    EXPECT_EQ(saved.FilterRules, loaded.FilterRules);
    EXPECT_EQ(saved.SAVE_DIR, loaded.SAVE_DIR);
    EXPECT_EQ(saved.MAIL_BACKUP_DIR, loaded.MAIL_BACKUP_DIR);
    EXPECT_EQ(dialog_.MakePop3Config().Name, QString());

    Click("CheckBoxShowPassword");
    EXPECT_EQ(Child<QLineEdit>(&dialog_, "EditPassword")->echoMode(), QLineEdit::Normal);
}

TEST_F(TFormConfigPop3Test, OkRefusesTheFirstProblemOnItsField) {
    struct Case {
        const char* field;
        QString text;
        QString message;
    };
    // Ports 0 and 65536 lie just outside the valid range 1 to 65535, whose upper end is accepted
    // after the loop.
    const Case cases[] = {
        {"EditHost", QString(), QStringLiteral("POP3サーバーが入力されていません。")},
        {"EditPort", QString(), QStringLiteral("ポート番号が入力されていません。")},
        {"EditPort", QStringLiteral("0"), QStringLiteral("ポート番号に間違いがあります。")},
        {"EditPort", QStringLiteral("65536"), QStringLiteral("ポート番号に間違いがあります。")},
        {"EditUsername", QString(), QStringLiteral("ユーザーIDが入力されていません。")},
        {"EditPassword", QString(), QStringLiteral("パスワードが入力されていません。")},
        {"EditSaveDir", QString(), QStringLiteral("受信したメールの保存場所が指定されていません。")},
    };
    for (const Case& c : cases) {
        ui_.Clear();
        // Loading afresh repairs the field that the case before spoiled.
        dialog_.LoadConfig(Filled());
        dialog_.show();
        // Starts on the second page, so being back on page 0 afterwards is the work of the refused
        // OK.
        Child<QTabWidget>(&dialog_, "PageControl1")->setCurrentIndex(1);
        TypeInto(&dialog_, c.field, c.text);
        EXPECT_FALSE(Ok()) << c.field;
        EXPECT_EQ(ui_.Messages("warning"), QStringList{c.message}) << c.field;
        EXPECT_EQ(Child<QTabWidget>(&dialog_, "PageControl1")->currentIndex(), 0);
        EXPECT_EQ(dialog_.focusWidget(), Child<QLineEdit>(&dialog_, c.field)) << c.field;
    }
    ui_.Clear();
    // The dialog still holds the last case, in which EditSaveDir alone is empty; filling it leaves
    // nothing to refuse.
    TypeInto(&dialog_, "EditSaveDir", QStringLiteral("/tmp/in"));
    TypeInto(&dialog_, "EditPort", QStringLiteral("65535"));
    EXPECT_TRUE(Ok());
    EXPECT_EQ(dialog_.SaveConfig().Pop3Config.Port, 65535);
}

TEST_F(TFormConfigPop3Test, ReceivingOffChecksNothingAndKeepsTheLoadedPortForAnUnreadableText) {
    TMailReveiveConfig loaded = Filled();
    // Differs from the 110 of Filled, so a default port cannot pass for the loaded one.
    loaded.Pop3Config.Port = 995;
    dialog_.LoadConfig(loaded);
    dialog_.show();
    Click("CheckBoxMailReceive");
    EXPECT_FALSE(Child<QWidget>(&dialog_, "TabSheetMailServer")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(&dialog_, "TabSheetFiltering")->isEnabled());
    Child<QLineEdit>(&dialog_, "EditHost")->clear();
    Child<QLineEdit>(&dialog_, "EditPort")->clear();
    EXPECT_TRUE(Ok());
    EXPECT_TRUE(ui_.Records().isEmpty());
    const TMailReveiveConfig saved = dialog_.SaveConfig();
    EXPECT_FALSE(saved.Pop3Config.Enabled);
    // The empty text is no number, so SaveConfig falls back on the port that LoadConfig brought.
    EXPECT_EQ(saved.Pop3Config.Port, 995);
}

TEST_F(TFormConfigPop3Test, Pop3sOffSetsPort110AndOnOffersPort995) {
    dialog_.LoadConfig(Filled());
    dialog_.show();
    TypeInto(&dialog_, "EditPort", QStringLiteral("1110"));
    // The answer has to be queued before the click, since the question is asked and answered
    // within it. No keeps the 1110 typed above.
    ui_.QueueAnswer(IUserInteraction::Answer::No);
    Click("CheckBoxPOP3S");
    EXPECT_EQ(ui_.Messages("question"),
              QStringList{QStringLiteral("ポート番号をSSL/TLS標準の 995 に変更しますか？")});
    EXPECT_EQ(Child<QLineEdit>(&dialog_, "EditPort")->text(), QStringLiteral("1110"));
    // Unticking overwrites the port, so the 1110 the user typed is gone.
    Click("CheckBoxPOP3S");
    EXPECT_EQ(Child<QLineEdit>(&dialog_, "EditPort")->text(), QStringLiteral("110"));
    ui_.QueueAnswer(IUserInteraction::Answer::Yes);
    Click("CheckBoxPOP3S");
    EXPECT_EQ(Child<QLineEdit>(&dialog_, "EditPort")->text(), QStringLiteral("995"));
    EXPECT_TRUE(dialog_.SaveConfig().Pop3Config.POP3S);
}

TEST_F(TFormConfigPop3Test, FolderButtonsFillTheirFields) {
    dialog_.LoadConfig(Filled());
    ui_.QueueFolder(QStringLiteral("/data/受信"));
    dialog_.findChild<QAction*>(QStringLiteral("ActionConfigPop3SaveDirSelect"))->trigger();
    EXPECT_EQ(Child<QLineEdit>(&dialog_, "EditSaveDir")->text(), QStringLiteral("/data/受信"));
    ui_.QueueFolder(QStringLiteral("/data/控え"));
    dialog_.findChild<QAction*>(QStringLiteral("ActionMailBackupDirSelect"))->trigger();
    EXPECT_EQ(Child<QLineEdit>(&dialog_, "EditMailBackupDir")->text(), QStringLiteral("/data/控え"));
    EXPECT_EQ(ui_.Messages("folder"), QStringList({QStringLiteral("受信したメールの保存場所"),
                                                   QStringLiteral("受信メールのバックアップフォルダー")}));
}

TEST_F(TFormConfigPop3Test, TabReachesEachFolderButtonRightAfterItsField) {
    QStringList order;
    QWidget* w = Child<QWidget>(&dialog_, "EditHost");
    // The focus chain is a ring: the walk ends at the first name seen twice, and the limit of 40
    // stops it if that never happens. Widgets without a name or out of Tab's reach are left out of
    // the list.
    for (int i = 0; i < 40 && !order.contains(w->objectName()); w = w->nextInFocusChain(), ++i)
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            order.append(w->objectName());
    const auto at = [&order](const char* name) { return order.indexOf(QString::fromLatin1(name)); };
    // A name that is missing gives -1 while the right side is at least 0, so a button out of Tab's
    // reach fails too.
    EXPECT_EQ(at("BtnConfigPop3SaveDirSelect"), at("EditSaveDir") + 1) << order.join(' ').toStdString();
    EXPECT_EQ(at("BtnMailBackupDirSelect"), at("EditMailBackupDir") + 1) << order.join(' ').toStdString();
    EXPECT_GT(at("BtnTestConnect"), at("BtnMailBackupDirSelect"));
}

namespace {

class TConnectTestTest : public TDovecotSuite {
protected:
    QList<QByteArray> Messages() const override {
        return {"Subject: a\r\n\r\na\r\n", "Subject: b\r\n\r\nb\r\n"};
    }
    // Fills the dialog as the user would and presses the test button; the test window's lines.
    QStringList Test(const QString& host, int port, const QString& password, bool pop3s,
                     bool detail = false) {
        TFormConfigPop3 dialog(nullptr);
        dialog.LoadConfig(TMailReveiveConfig(true, {}, {}, {}, 110, false, false, QString()));
        dialog.show();
        TypeInto(&dialog, "EditHost", host);
        if (pop3s) {
            // Ticking POP3S asks about port 995. No leaves the port alone, and the real one is
            // typed next.
            ui_.QueueAnswer(IUserInteraction::Answer::No);
            Child<QCheckBox>(&dialog, "CheckBoxPOP3S")->click();
        }
        TypeInto(&dialog, "EditPort", QString::number(port));
        TypeInto(&dialog, "EditUsername", server_->User());
        TypeInto(&dialog, "EditPassword", password);
        QStringList lines;
        bool shown = false;
        // The dialog hands its test window to this hook, which shows it and pumps events itself,
        // so the window's work goes on while the test waits. Locals can be captured by reference,
        // since the hook runs before the click below returns.
        dialog.ShowTestWindow = [&](QDialog& window) {
            shown = true;
            auto& test = static_cast<TFormConfigPop3ConfigConnectTest&>(window);
            window.show();
            // Ends the wait after 60 s should IsTested never turn true.
            const QDeadlineTimer deadline(60000);
            while (!test.IsTested() && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            // Ticked after the test is over, so the detail lines must have been kept for showing
            // later.
            if (detail)
                Child<QCheckBox>(&window, "CheckBoxDetailLog")->click();
            EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("ActionSaveToFile"))->isEnabled());
            lines = Child<QPlainTextEdit>(&window, "Memo1")->toPlainText().split(QLatin1Char('\n'));
            window.accept();
        };
        QTest::mouseClick(Child<QPushButton>(&dialog, "BtnTestConnect"), Qt::LeftButton);
        EXPECT_TRUE(shown);
        return lines;
    }

    THookedUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
};

} // namespace

TEST_F(TConnectTestTest, SucceedsAndCountsTheMailsWithThePasswordNeverShown) {
    const QStringList lines =
        Test(QStringLiteral("localhost"), server_->PlainPort(), server_->Password(), false);
    EXPECT_TRUE(lines.contains(QStringLiteral("接続に成功しました。")));
    EXPECT_TRUE(lines.contains(QStringLiteral("2通のメールがあります。")));
    const QStringList detail =
        Test(QStringLiteral("localhost"), server_->PlainPort(), server_->Password(), false, true);
    // contains on a list matches whole lines: the PASS line is there with its password masked, and
    // the search further down finds the real one in no line.
    EXPECT_TRUE(detail.contains(QStringLiteral("PASS ****")));
    EXPECT_TRUE(detail.contains(QStringLiteral("STAT")));
    EXPECT_FALSE(detail.filter(QStringLiteral(">+OK")).isEmpty());
    EXPECT_TRUE(detail.filter(server_->Password()).isEmpty());
}

TEST_F(TConnectTestTest, FailuresEndInTheErrorLineWithinTheClientsTimeouts) {
    QTcpServer closed;
    // Port 0 makes the system pick a free port; closing the server leaves a number on which nobody
    // listens.
    closed.listen(QHostAddress::LocalHost, 0);
    const int closedPort = closed.serverPort();
    closed.close();
    struct Case {
        const char* what;
        int port;
        QString password;
        bool pop3s;
    };
    const Case cases[] = {
        {"wrong password", server_->PlainPort(), QStringLiteral("wrong"), false},
        {"wrong port", closedPort, server_->Password(), false},
        {"certificate not trusted", server_->TlsPort(), server_->Password(), true},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = Test(QStringLiteral("localhost"), c.port, c.password, c.pop3s);
        EXPECT_LT(clock.elapsed(), 15000) << c.what;
        // An ASSERT, because the line before the last is read below and fewer than two lines would
        // index out of range.
        ASSERT_GE(lines.size(), 2) << c.what;
        EXPECT_EQ(lines.last(), QStringLiteral("接続に失敗しました。")) << c.what;
        EXPECT_TRUE(lines[lines.size() - 2].startsWith(QStringLiteral("エラー："))) << c.what;
    }
    // The same port and password now succeed, so the third case failed for its certificate alone.
    TTrustTestCa trust(server_->CaCertificates());
    const QStringList lines =
        Test(QStringLiteral("localhost"), server_->TlsPort(), server_->Password(), true);
    EXPECT_TRUE(lines.contains(QStringLiteral("2通のメールがあります。")));
}

TEST_F(TConnectTestTest, EmptyPasswordStopsTheTestAndTheLogSavesInTheChosenEncoding) {
    TFormConfigPop3 dialog(nullptr);
    dialog.LoadConfig(TMailReveiveConfig(true, QStringLiteral("localhost"), server_->User(), QString(),
                                         server_->PlainPort(), false, false, QString()));
    dialog.show();
    bool shown = false;
    dialog.ShowTestWindow = [&](QDialog&) { shown = true; };
    // The password was loaded empty, so the warning must come instead of the test window.
    QTest::mouseClick(Child<QPushButton>(&dialog, "BtnTestConnect"), Qt::LeftButton);
    EXPECT_FALSE(shown);
    EXPECT_EQ(ui_.Messages("warning"), QStringList{QStringLiteral("パスワードが入力されていません。")});

    QTemporaryDir dir;
    TFormConfigPop3ConfigConnectTest test(nullptr);
    test.SetConfig(TPop3Config(QString(), QStringLiteral("localhost"), server_->User(), server_->Password(),
                               server_->PlainPort(), false, true, false));
    // The log is saved straight after this call, so it has to be complete when RunTest returns.
    test.RunTest();
    // The name has no extension; the file is then looked for with .txt, which the window has to
    // add.
    ui_.QueueFileName(dir.filePath(QStringLiteral("接続ログ")));
    test.findChild<QAction*>(QStringLiteral("ActionSaveToFile"))->trigger();
    QFile saved(dir.filePath(QStringLiteral("接続ログ.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The default encoding is the system code page: the Japanese line in Windows-31J.
    EXPECT_TRUE(bytes.contains("\x90\xda\x91\xb1\x82\xc9\x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd"));
}
