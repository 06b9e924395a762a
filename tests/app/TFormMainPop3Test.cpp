// The main window's POP3 commands: settings, receive now, clearing the received UIDLs, protocol log.
#include "FormMainTestSupport.h"
#include "IniFile.h"
#include "TFormPop3EventLog.h"
#include "TSettingFile.h"
#include "Tappini.h"
#include "UserInteraction.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Answer = IUserInteraction::Answer;
using TLog = std::function<void(const QString&, bool)>;

// Fixture that triggers the main window's named actions while doubles stand in for its dialogs,
// the user's answers and the mail receive itself. A test first sets hooks on dialogs_ and queues
// answers in ui_, then triggers an action, and afterwards reads the result from the live receive
// settings, the saved project file or the recorded messages. That order matters because the
// actions run their dialogs before trigger() returns.
class TFormMainPop3Test : public ::testing::Test {
protected:
    // The environment is set before the settings singleton is dropped, so an instance left by an
    // earlier test cannot carry its values into this one.
    void SetUp() override {
        TestApp();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        qputenv("KELTRA_CREDENTIAL_STORE", "file");
        TAppIni::FreeInstance();
        auto dialogs = std::make_unique<TFormMainDialogsDouble>();
        // Taken before the move, which leaves the unique_ptr empty. The form then owns the double,
        // so dialogs_ is valid only while form_ lives.
        dialogs_ = dialogs.get();
        form_ = std::make_unique<TFormMain>(std::move(dialogs), std::make_unique<TTaskTrayIconDouble>(false));
    }
    void TearDown() override {
        // The form goes first, so whatever its destruction does with the settings still meets this
        // test's instance.
        form_.reset();
        TAppIni::FreeInstance();
    }
    QAction* Action(const char* name) { return form_->findChild<QAction*>(QString::fromLatin1(name)); }
    TMailReveiveConfig& Receive() { return *form_->Logic().Project().ReceiveConfig; }
    // Settings the dialog hands back: receiving on, saving into "in".
    void PressOkWith(const QString& saveDir) {
        // saveDir is captured by value because the hook runs after PressOkWith has returned. It
        // assigns a whole new config, which makes the first test's check for kept UIDLs
        // meaningful.
        dialogs_->OnEditReceiveSettings = [saveDir](TMailReveiveConfig& s) {
            s = TMailReveiveConfig(true, QStringLiteral("pop.example.jp"), QStringLiteral("taro"),
                                   QStringLiteral("pw"), 110, false, false, saveDir);
        };
    }
    // A receive that records one UIDL and logs a status and a detail line.
    void ReceiveRecords(const QString& uidl) {
        dialogs_->OnReceiveMail = [uidl](TMailReveiveConfig& s, const TLog& log) {
            log(QStringLiteral("メールを受信します。"), false);
            log(QStringLiteral("RETR 1"), true);
            s.Uidl->SetUidl(s.Pop3Config.GetUidlKey(), QStringList{uidl});
            return 0;
        };
    }
    QStringList Messages(const QString& kind) {
        QStringList list;
        for (const auto& r : ui_.Records())
            if (r.kind == kind)
                list.append(r.message);
        return list;
    }

    QTemporaryDir dir_;
    TRecordingUserInteraction ui_;
    // Declared after ui_, whose address it takes, so it is also destroyed before ui_.
    TScopedUserInteraction scope_{&ui_};
    TFormMainDialogsDouble* dialogs_ = nullptr;
    std::unique_ptr<TFormMain> form_;
};

} // namespace

TEST_F(TFormMainPop3Test, SettingsKeepTheReceivedUidlsEnableReceivingAndOfferTheReceivedFolder) {
    EXPECT_FALSE(Action("ActionEmlReceive")->isEnabled());
    const QString in = dir_.filePath(QStringLiteral("in"));
    PressOkWith(in);
    // Recorded before the dialog runs: the entry has to survive the hook's replacement of the
    // settings.
    Receive().Uidl->SetUidl(QStringLiteral("taro@pop.example.jp"), QStringList{QStringLiteral("u1")});
    ui_.QueueAnswer(Answer::Yes);
    Action("ActionSettingPop3")->trigger();
    EXPECT_EQ(Messages("question"),
              QStringList{QStringLiteral("メールの処理方法をメール受信設定に合わせますか？")});
    EXPECT_TRUE(Action("ActionEmlReceive")->isEnabled());
    EXPECT_EQ(Receive().SAVE_DIR, in);
    ASSERT_NE(Receive().Uidl->GetUidl(QStringLiteral("taro@pop.example.jp")), nullptr);
    EXPECT_EQ(form_->findChild<QComboBox*>(QStringLiteral("ComboBoxDirectory"))->currentText(), in);
    EXPECT_EQ(form_->findChild<QComboBox*>(QStringLiteral("ComboBoxMailType"))->currentIndex(), 0);

    // Already converting the received folder: no offer; cancelled dialog: nothing changes.
    ui_.Clear();
    // No answer is queued here, since the mail folder already equals SAVE_DIR and no question is
    // expected.
    Action("ActionSettingPop3")->trigger();
    EXPECT_TRUE(Messages("question").isEmpty());
    dialogs_->OnEditReceiveSettings = nullptr;
    Action("ActionSettingPop3")->trigger();
    EXPECT_EQ(Receive().SAVE_DIR, in);
}

TEST_F(TFormMainPop3Test, ReceiveWritesThePop3SectionsBackAndClearForgetsTheUidls) {
    dialogs_->OnEditReceiveSettings = [](TMailReveiveConfig& s) {
        s = TMailReveiveConfig(true, QStringLiteral("pop.example.jp"), QStringLiteral("taro"), QString(), 110,
                               false, false, QString());
    };
    Action("ActionSettingPop3")->trigger();
    ReceiveRecords(QStringLiteral("u1"));
    // With an empty save folder the method returns 2 and warns, although a receive hook is set
    // that would return 0.
    EXPECT_EQ(form_->ReceiveMail(), 2) << "refused before any window";
    EXPECT_EQ(Messages("warning"), QStringList{QStringLiteral("メールの保存場所が設定されていません。")});

    PressOkWith(dir_.filePath(QStringLiteral("in")));
    ui_.QueueAnswer(Answer::No);
    Action("ActionSettingPop3")->trigger();
    const QString project = dir_.filePath(QStringLiteral("p.KLX"));
    // The project needs a file of its own before the receive, because the checks below read the
    // UIDL back from disk.
    ASSERT_TRUE(form_->Logic().SaveProject(project, false));
    Action("ActionEmlReceive")->trigger();
    TMemIniFile saved(project);
    EXPECT_EQ(saved.ReadString(QStringLiteral("UIDL"), QStringLiteral("taro@pop.example.jp")),
              QStringLiteral("u1"));
    EXPECT_TRUE(saved.ReadString(QStringLiteral("POP3"), QStringLiteral("Password")).isEmpty())
        << "never in clear";
    EXPECT_FALSE(form_->Logic().IsModified()) << "receive settings live in the project only";

    Action("ActionSettingPop3ClearLog")->trigger();
    EXPECT_EQ(Receive().Uidl->GetUidl(QStringLiteral("taro@pop.example.jp")), nullptr);
    // Looks for the message among the others of its kind, so additional information messages do
    // not matter.
    EXPECT_TRUE(Messages("information").contains(QStringLiteral("メール受信記録を初期化しました。")));
}

TEST_F(TFormMainPop3Test, ProtocolLogTakesLinesOnlyWhileSwitchedOnAndStartsEmptyAgain) {
    PressOkWith(dir_.filePath(QStringLiteral("in")));
    ui_.QueueAnswer(Answer::No);
    Action("ActionSettingPop3")->trigger();
    ReceiveRecords(QStringLiteral("u1"));
    // Refreshes the enabled states directly, so the check does not depend on when the window would
    // next do so.
    form_->UpdateActions();
    EXPECT_FALSE(Action("ActionSettingPop3LogShow")->isEnabled());
    Action("ActionEmlReceive")->trigger();
    EXPECT_EQ(form_->ProtocolLog(), nullptr);

    Action("ActionSettingPop3LogSave")->trigger();
    EXPECT_TRUE(Action("ActionSettingPop3LogSave")->isChecked());
    EXPECT_TRUE(Action("ActionSettingPop3LogShow")->isEnabled());
    Action("ActionEmlReceive")->trigger();
    ASSERT_NE(form_->ProtocolLog(), nullptr);
    // Both lines arrive, although ReceiveRecords logs one with false and the other with true.
    EXPECT_EQ(form_->ProtocolLog()->Lines(),
              QStringList({QStringLiteral("メールを受信します。"), QStringLiteral("RETR 1")}));
    Action("ActionSettingPop3LogShow")->trigger();
    EXPECT_TRUE(form_->ProtocolLog()->isVisible());

    // Switching off discards the log object, so ProtocolLog() has to be fetched again after each
    // switch.
    Action("ActionSettingPop3LogSave")->trigger();
    EXPECT_EQ(form_->ProtocolLog(), nullptr);
    Action("ActionSettingPop3LogSave")->trigger();
    EXPECT_TRUE(form_->ProtocolLog()->Lines().isEmpty());
}

// A receive that stops halfway (a crash included) must not leave a saved message unrecorded: each
// UIDL reaches the project file while the receive still runs.
TEST_F(TFormMainPop3Test, EachReceivedUidlReachesTheProjectWhileTheReceiveRuns) {
    PressOkWith(dir_.filePath(QStringLiteral("in")));
    ui_.QueueAnswer(Answer::No);
    Action("ActionSettingPop3")->trigger();
    const QString project = dir_.filePath(QStringLiteral("p.KLX"));
    ASSERT_TRUE(form_->Logic().SaveProject(project, false));
    const QString key = QStringLiteral("taro@pop.example.jp");
    QString midway;
    // Capturing by reference works because the receive runs inside trigger(), while the locals
    // still exist.
    dialogs_->OnReceiveMail = [&](TMailReveiveConfig& s, const TLog&) {
        s.Uidl->Add(key, QStringLiteral("u1"));
        // Plays the part of a receive reporting a stored UIDL. If the window had set no callback,
        // midway would stay empty and the last check would fail.
        if (dialogs_->OnUidlRecorded)
            dialogs_->OnUidlRecorded();
        // A new TMemIniFile reads the project from disk at this moment, so a write made after the
        // hook returns cannot make the test pass.
        midway = TMemIniFile(project).ReadString(QStringLiteral("UIDL"), key);
        return 2;
    };
    Action("ActionEmlReceive")->trigger();
    EXPECT_EQ(midway, QStringLiteral("u1"));
}
