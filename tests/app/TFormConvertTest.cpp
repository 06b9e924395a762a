// The conversion window driven through the main window's convert command and its own buttons,
// offscreen, with dialogs that answer; the files it saves are compared with the unattended run's.
#include "../support/FullFileSystem.h"
#include "../support/WidgetChecks.h"
#include "FileOps.h"
#include "FormMainTestSupport.h"

#include "KilledRun.h"
#include "Paths.h"
#include "RunLock.h"
#include "TConvertRun.h"
#include "TFormConvert.h"
#include "TFormConvertDialogs.h"
#include "TItemGrid.h"
#include "TQtUserInteraction.h"
#include "TSettingFile.h"
#include "TUnattendedRun.h"
#include "Tappini.h"
#include "Tautoexecparam.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

namespace {

using Answer = IUserInteraction::Answer;

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Window messages run as in the program; a test may act at the n-th chance a run gives them.
class TPumpingUserInteraction : public TRecordingUserInteraction {
public:
    void ProcessMessages() override {
        TRecordingUserInteraction::ProcessMessages();
        QCoreApplication::processEvents();
        if (OnProcess)
            OnProcess(ProcessMessagesCalls());
    }
    void ShowError(const QString& message, const QString& caption) override {
        TRecordingUserInteraction::ShowError(message, caption);
        if (OnError)
            OnError();
    }
    std::function<void(int)> OnProcess;
    std::function<void()> OnError;
};

class TConvertDialogsDouble : public TFormConvertDialogs {
public:
    struct TFile {
        QString Path;
        int Encoding;
    };
    struct TMode {
        bool Ok;
        int Mode;
        bool Backup;
    };
    bool GetCsvFileName(QString& path, int& encoding) override {
        Presets.push_back({path, encoding});
        if (Files->empty())
            return false;
        path = Files->front().Path;
        encoding = Files->front().Encoding;
        Files->pop_front();
        return true;
    }
    bool AskSaveMode(const QString& path, int& mode, bool& backup) override {
        Asked->push_back({path, mode, backup});
        if (Modes->empty())
            return false;
        const TMode m = Modes->front();
        Modes->pop_front();
        mode = m.Mode;
        backup = m.Backup;
        return m.Ok;
    }
    std::deque<TFile>* Files;
    std::deque<TMode>* Modes;
    std::vector<std::tuple<QString, int, bool>>* Asked;
    std::vector<TFile> Presets;
};

class TMainDialogsWithConvert : public TFormMainDialogsDouble {
public:
    std::unique_ptr<TFormConvertDialogs> CreateConvertDialogs(QWidget*) override {
        if (RealConvertDialogs)
            return std::make_unique<TFormConvertDialogs>();
        auto d = std::make_unique<TConvertDialogsDouble>();
        d->Files = &Files;
        d->Modes = &Modes;
        d->Asked = &Asked;
        return d;
    }
    void EditProjectSettings(TSettingFile&) override { ++ProjectSettingsOpened; }
    std::deque<TConvertDialogsDouble::TFile> Files;
    std::deque<TConvertDialogsDouble::TMode> Modes;
    std::vector<std::tuple<QString, int, bool>> Asked;
    int ProjectSettingsOpened = 0;
    bool RealConvertDialogs = false;
};

// Answers the modal windows as they open, in order, noting the window each belongs to; one that
// nobody expects is noted and rejected.
class TModalAnswers {
public:
    TModalAnswers() {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == FLast || !modal->isVisible())
                return;
            FLast = modal;
            Owners.append(modal->parentWidget() ? modal->parentWidget()->window() : nullptr);
            if (FAnswers.empty()) {
                Unexpected.append(modal->metaObject()->className());
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            const auto answer = FAnswers.front();
            FAnswers.pop_front();
            answer(modal);
        });
        FTimer.start();
    }
    void Then(std::function<void(QWidget*)> answer) { FAnswers.push_back(std::move(answer)); }
    bool Done() const { return FAnswers.empty(); }
    QList<QWidget*> Owners;
    QStringList Unexpected;

private:
    QTimer FTimer;
    QPointer<QWidget> FLast;
    std::deque<std::function<void(QWidget*)>> FAnswers;
};

class TFormConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        // The run lock lives under the home folder: the tests running beside this one have their own.
        qputenv("HOME", QFile::encodeName(dir_.path()));
        qputenv("KELTRA_CREDENTIAL_STORE", "file");
        TAppIni::FreeInstance();
        TAutoExecParam::FreeInstance();
    }
    void TearDown() override {
        form_.reset();
        TAutoExecParam::FreeInstance();
        TAppIni::FreeInstance();
        TParamFormConvert::GetInstance().ResetDefaults();
    }

    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // The example project and its mails, copied, the project pointing at the copy.
    QString Example(const QByteArray& from = {}, const QByteArray& to = {}) {
        QDir(dir_.path()).mkpath(QStringLiteral("mail"));
        const QDir mails(QStringLiteral(KELTRA_EXAMPLES "/mail"));
        for (const QString& f : mails.entryList({QStringLiteral("*.eml")}, QDir::Files))
            QFile::copy(mails.filePath(f), Path("mail/" + f));
        QByteArray project = ReadAll(QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"));
        project.replace("DIRECTORY=examples/mail", "DIRECTORY=" + QFile::encodeName(Path("mail")));
        if (!from.isEmpty()) {
            EXPECT_TRUE(project.contains(from)) << from.constData();
            project.replace(from, to);
        }
        WriteAll(Path("orders.KLX"), project);
        return Path("orders.KLX");
    }
    QStringList MailFiles() const { return QDir(Path("mail")).entryList(QDir::Files); }

    TFormMain& Make(const QStringList& args, bool trayAvailable = false) {
        auto dialogs = std::make_unique<TMainDialogsWithConvert>();
        dialogs_ = dialogs.get();
        auto tray = std::make_unique<TTaskTrayIconDouble>(trayAvailable);
        tray_ = tray.get();
        form_ = std::make_unique<TFormMain>(std::move(dialogs), std::move(tray), args);
        return *form_;
    }

    // Presses the main window's convert command; the run has ended when it returns.
    TFormConvert& Convert() {
        QAction* convert = form_->findChild<QAction*>(QStringLiteral("ActionConvert"));
        EXPECT_TRUE(convert->isEnabled());
        convert->trigger();
        TFormConvert* window = form_->ConvertForm();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    template <class T> T* Child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void Click(QWidget* w, const char* button) {
        QTest::mouseClick(Child<QToolButton>(w, button), Qt::LeftButton);
    }
    void Save(TFormConvert& w, const QString& path, int encoding) {
        dialogs_->Files.push_back({path, encoding});
        Click(&w, "BtnSave");
    }
    QString Log(QWidget* w) { return Child<QPlainTextEdit>(w, "MemoMessage")->toPlainText(); }
    QString Status(QWidget* w) { return Child<QLabel>(w, "StatusText")->text(); }
    QStringList Messages(const QString& kind) {
        QStringList list;
        for (const auto& r : ui_.Records())
            if (r.kind == kind)
                list.append(r.message);
        return list;
    }
    // Closes the conversion window as the user would and lets it go.
    void CloseWindow(TFormConvert& w) {
        QPointer<TFormConvert> p(&w);
        Click(&w, "BtnClose");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(p.isNull());
        EXPECT_EQ(form_->ConvertForm(), nullptr);
    }

    // What the unattended run without a window writes for the same project.
    QByteArray Headless(const QString& project, int saveType, int encoding, const QString& csv) {
        TAutoExecParam::SetInstance(project, csv, saveType, false, 0, encoding, nullptr);
        TUnattendedRun run([](const QString&) {});
        EXPECT_EQ(run.RunAutoExec(), TConvertRun::Done);
        TAutoExecParam::FreeInstance();
        return ReadAll(csv);
    }

    QTemporaryDir dir_;
    TPumpingUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
    std::unique_ptr<TFormMain> form_;
    TMainDialogsWithConvert* dialogs_ = nullptr;
    TTaskTrayIconDouble* tray_ = nullptr;
    QList<int> Presets;
};

TEST_F(TFormConvertTest, ExampleRunShowsItsRowsAndSavesTheUnattendedRunsBytes) {
    TFormMain& main = Make({Example()});
    TFormConvert& w = Convert();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("変換結果"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(tray_->ToolTip, QStringLiteral("Keltra メール自動データベース変換ソフト - 変換終了 -"));
    QAbstractItemModel* grid = w.ItemGrid().model();
    ASSERT_EQ(grid->rowCount(), 5);
    ASSERT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A\n注文番号"));
    EXPECT_EQ(grid->headerData(4, Qt::Vertical).toString(), QStringLiteral("5"));
    EXPECT_EQ(grid->data(grid->index(0, 1)).toString(), QStringLiteral("山田 太郎"));
    EXPECT_EQ(grid->data(grid->index(3, 3)).toString(), QStringLiteral("波佐見焼 湯呑み ①番柄"));
    EXPECT_EQ(Log(&w), QStringLiteral(
                           "変換処理を開始しました。\n変換結果をソートします。\n変換結果をソートしました。\n"
                           "変換処理を終了しました。"))
        << qPrintable(Log(&w));
    EXPECT_EQ(Status(&w), QStringLiteral("変換処理を終了しました。"));
    // Nothing may change what the run was built from while its window is open.
    for (const char* name :
         {"ActionConvert", "ActionOpenSetting", "ActionCreateNewParam", "ActionRemoveParam"})
        EXPECT_FALSE(main.findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    QWidget* filters = main.findChild<QWidget*>(QStringLiteral("FrameConfigPop3Filter1"));
    EXPECT_FALSE(filters->isEnabled());

    Save(w, Path("ansi.csv"), 0);
    Save(w, Path("utf8.csv"), 1);
    EXPECT_EQ(Status(&w), QStringLiteral("保存しました。"));
    EXPECT_TRUE(dialogs_->Asked.empty());
    // A new file keeps the window's save options as they were.
    EXPECT_TRUE(main.Logic().CsvSaveParam().FileName.isEmpty());
    EXPECT_EQ(grid->rowCount(), 5);
    // The log goes into a file in the system code page.
    ui_.QueueFileName(Path("log.txt"));
    Child<QPlainTextEdit>(&w, "MemoMessage")
        ->findChild<QAction*>(QStringLiteral("MenuLogCopySave"))
        ->trigger();
    EXPECT_TRUE(ReadAll(Path("log.txt")).startsWith("\x95\xcf\x8a\xb7")); // 変換 in Windows-31J
    // The settings button opens the main window's project settings dialog.
    QAction* config = w.findChild<QAction*>(QStringLiteral("ActionConfigProject"));
    ASSERT_TRUE(config->isEnabled());
    config->trigger();
    EXPECT_EQ(dialogs_->ProjectSettingsOpened, 1);
    CloseWindow(w);
    EXPECT_TRUE(main.findChild<QAction*>(QStringLiteral("ActionConvert"))->isEnabled());
    EXPECT_TRUE(filters->isEnabled());
    EXPECT_EQ(tray_->ToolTip, QStringLiteral("Keltra メール自動データベース変換ソフト"));

    const QByteArray ansi = ReadAll(Path("ansi.csv"));
    EXPECT_TRUE(ansi.startsWith("\x92\x8d\x95\xb6")); // 注文 in Windows-31J
    EXPECT_EQ(ansi, Headless(Path("orders.KLX"), 0, 0, Path("headless-ansi.csv")));
    EXPECT_EQ(ReadAll(Path("utf8.csv")), Headless(Path("orders.KLX"), 0, 1, Path("headless-utf8.csv")));
}

// A save in the system code page that had to write "?" says so in the window's log, once per save.
TEST_F(TFormConvertTest, CharactersTheCodePageLacksAreReportedInTheLog) {
    Make({Example()});
    // The third order with a name and an item that Windows-31J cannot hold.
    WriteAll(
        Path("mail/order-03.eml"),
        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
        "From: shop@example.jp\r\nSubject: order\r\nDate: Thu, 03 Dec 2026 12:15:00 +0900\r\n\r\n" +
            QStringLiteral("【ご注文番号】20261202-0003\r\n【お名前】𠮷田 一郎\r\n"
                           "【メールアドレス】ichiro@example.ne.jp\r\n【商品名】京都 抹茶😀 缶入り 30g\r\n"
                           "【数量】5\r\n")
                .toUtf8());
    TFormConvert& w = Convert();
    Save(w, Path("ansi.csv"), 0);
    EXPECT_EQ(Status(&w), QStringLiteral("保存しました。"));
    const QStringList warnings = Log(&w).split(QLatin1Char('\n')).filter(QStringLiteral("警告:"));
    ASSERT_EQ(warnings.size(), 1) << qPrintable(Log(&w));
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("(2セル、最初は4行目)"))) << qPrintable(warnings[0]);
    Save(w, Path("utf8.csv"), 1);
    EXPECT_EQ(Log(&w).split(QLatin1Char('\n')).filter(QStringLiteral("警告:")).size(), 1);
    CloseWindow(w);
}

TEST_F(TFormConvertTest, ExistingFileQuestionsDecideOverwriteAppendBackupAndEncoding) {
    Make({Example()});
    TFormConvert& w = Convert();
    Save(w, Path("out.csv"), 1);
    const QByteArray first = ReadAll(Path("out.csv"));
    const QByteArray rows = first.mid(first.indexOf("\r\n") + 2);

    // Append with a backup, chosen in the existing-file dialog, which the window's options preset.
    dialogs_->Modes.push_back({true, 1, true});
    Save(w, Path("out.csv"), 1);
    ASSERT_EQ(dialogs_->Asked.size(), 1u);
    EXPECT_EQ(dialogs_->Asked[0], std::make_tuple(Path("out.csv"), 0, false));
    EXPECT_EQ(ReadAll(Path("out.csv")), first + rows);
    EXPECT_EQ(ReadAll(Path("out.bak")), first);
    const TCSVSaveParam& options = form_->Logic().CsvSaveParam();
    EXPECT_EQ(options.FileName, Path("out.csv"));
    EXPECT_EQ(options.SaveType, 1);
    EXPECT_TRUE(options.MakeBackup);
    EXPECT_EQ(options.FileEncoding, 1);

    // An ANSI append to the UTF-8 file asks; No leaves the file alone.
    dialogs_->Modes.push_back({true, 1, false});
    ui_.QueueAnswer(Answer::No);
    Save(w, Path("out.csv"), 0);
    EXPECT_EQ(Messages("question").size(), 1);
    EXPECT_EQ(Status(&w), QStringLiteral("ファイルのエンコーディングが異なるため処理をキャンセルしました。"));
    EXPECT_EQ(ReadAll(Path("out.csv")), first + rows);

    // The dialog cancelled: nothing written.
    dialogs_->Modes.push_back({false, 0, false});
    Save(w, Path("out.csv"), 1);
    EXPECT_EQ(Status(&w), QStringLiteral("同名のファイルが既に存在するため処理をキャンセルしました。"));

    // Overwrite chosen: the file holds one header and the rows again.
    dialogs_->Modes.push_back({true, 0, false});
    Save(w, Path("out.csv"), 1);
    EXPECT_EQ(ReadAll(Path("out.csv")), first);

    // Preferences that decide alone ask nothing; "always cancel" warns.
    struct TCase {
        int Exist, Backup;
        QByteArray Expected;
    };
    TParamFormConvert& preferences = TParamFormConvert::GetInstance();
    for (const TCase& c : {TCase{1, 2, first}, TCase{2, 2, first + rows}, TCase{3, 2, first + rows}}) {
        preferences.SetCsvFileExistConfirm(c.Exist);
        preferences.SetCsvFileBackup(c.Backup);
        const size_t asked = dialogs_->Asked.size();
        Save(w, Path("out.csv"), 1);
        EXPECT_EQ(dialogs_->Asked.size(), asked) << c.Exist;
        EXPECT_EQ(ReadAll(Path("out.csv")), c.Expected) << c.Exist;
    }
    EXPECT_EQ(Messages("warning"),
              QStringList{QStringLiteral("同名のファイルが既に存在するため処理をキャンセルします。")});

    // "Always append" with the backup asked: the dialog comes with append selected.
    preferences.SetCsvFileExistConfirm(2);
    preferences.SetCsvFileBackup(0);
    dialogs_->Modes.push_back({true, 0, false});
    Save(w, Path("out.csv"), 1);
    EXPECT_EQ(std::get<1>(dialogs_->Asked.back()), 1);
    EXPECT_EQ(ReadAll(Path("out.csv")), first);
}

TEST_F(TFormConvertTest, AfterTasksWaitForTheFirstSuccessfulSave) {
    TFormMain& main = Make({Example()});
    QDir(dir_.path()).mkpath(QStringLiteral("moved"));
    TFormMainControls& c = main.Logic().Controls;
    c.AfterMoveMail = true;
    c.AfterMoveType = 0;
    c.AfterMoveDir = Path("moved");
    const QStringList mails = MailFiles();
    ASSERT_EQ(mails.size(), 5);

    // Closed without saving: every mail stays.
    CloseWindow(Convert());
    EXPECT_EQ(MailFiles(), mails);

    // A save that fails keeps them too.
    TFormConvert& w = Convert();
    EXPECT_TRUE(w.ConvertRun().HasPendingAfterTasks());
    Save(w, Path("missing/out.csv"), 0);
    EXPECT_EQ(Messages("error"),
              QStringList{QStringLiteral("ファイルの保存に失敗しました。\n") + Path("missing") +
                          QStringLiteral(": ") + Platform::SystemErrorText(ENOENT)});
    EXPECT_EQ(MailFiles(), mails);

    // The first save moves them, once; a second save moves nothing more.
    Save(w, Path("out.csv"), 0);
    EXPECT_TRUE(MailFiles().isEmpty());
    EXPECT_EQ(QDir(Path("moved")).entryList(QDir::Files), mails);
    EXPECT_FALSE(w.ConvertRun().HasPendingAfterTasks());
    Save(w, Path("out2.csv"), 0);
    EXPECT_EQ(ReadAll(Path("out2.csv")), ReadAll(Path("out.csv")));
    EXPECT_FALSE(Log(&w).contains(QStringLiteral("失敗")));
    CloseWindow(w);
}

TEST_F(TFormConvertTest, AnAfterTaskThatFailsAfterTheSaveIsReportedAsAFailedRun) {
    // The error mail is switched on, without a server: the sending program refuses it, and the log
    // says why.
    TFormMain& main = Make({Example("USE_ERROR_MAIL=0", "USE_ERROR_MAIL=1")});
    QDir(dir_.path()).mkpath(QStringLiteral("moved"));
    TFormMainControls& c = main.Logic().Controls;
    c.AfterMoveMail = true;
    c.AfterMoveType = 0;
    c.AfterMoveDir = Path("moved");
    TFormConvert& w = Convert();
    QDir(Path("moved")).removeRecursively();
    WriteAll(Path("moved"), "a file where the folder was");
    Save(w, Path("out.csv"), 0);
    EXPECT_EQ(ReadAll(Path("out.csv")).count("\r\n"), 6);
    EXPECT_TRUE(Log(&w).contains(QStringLiteral("終了処理に失敗したファイルがあります。")));
    EXPECT_TRUE(
        Log(&w).endsWith(QStringLiteral("変換に失敗したメールがあります。\nエラーメールを送信します。\n"
                                        "SMTPサーバーが設定されていません。")))
        << qPrintable(Log(&w));
    EXPECT_EQ(tray_->ToolTip, QStringLiteral("Keltra メール自動データベース変換ソフト - エラー -"));
    EXPECT_EQ(MailFiles().size(), 5);
    CloseWindow(w);
}

// The date a run moves forward holds in the window, so a later save of the project keeps it.
TEST_F(TFormConvertTest, MovedContinueDateHoldsInTheWindowAfterTheSave) {
    TFormMain& main = Make(
        {Example("[LoadCondition]\r\nLoadDate=0\r\n", "[LoadCondition]\r\nLoadDate=1\r\nLoadDateType=6\r\n"
                                                      "LoadDateFrom=2000/01/01 0:00:00\r\n")});
    TFormConvert& w = Convert();
    Save(w, Path("out.csv"), 0);
    CloseWindow(w);
    TSettingFile saved;
    saved.Load(Path("orders.KLX"));
    EXPECT_GT(saved.GetLoadCondition()->LoadDateFrom.Value(), 40000);
    EXPECT_EQ(main.Logic().Controls.LoadCondition.LoadDateFrom, saved.GetLoadCondition()->LoadDateFrom);
    EXPECT_FALSE(main.Logic().IsModified());
}

// While the sending program works, window messages run: a close or a second save must wait.
TEST_F(TFormConvertTest, CommandsDuringTheErrorMailWaitUntilItIsSent) {
    QDir(dir_.path()).mkpath(QStringLiteral("bin"));
    WriteAll(Path("bin/relvox"), "#!/bin/sh\necho run >> \"$(dirname \"$0\")/runs\"\nsleep 1\n");
    QFile::setPermissions(Path("bin/relvox"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Platform::SetProgramDirForTesting(Path("bin"));
    TFormMain& main = Make(
        {Example("USE_ERROR_MAIL=0", "USE_ERROR_MAIL=1\r\nSmtpServer=127.0.0.1\r\nSmtpServerPort=25\r\n"
                                     "FROM=keltra@example.jp\r\nTO=admin@example.jp\r\nSUBJECT=failed")});
    QDir(dir_.path()).mkpath(QStringLiteral("moved"));
    TFormMainControls& c = main.Logic().Controls;
    c.AfterMoveMail = true;
    c.AfterMoveType = 0;
    c.AfterMoveDir = Path("moved");
    QPointer<TFormConvert> w = &Convert();
    QDir(Path("moved")).removeRecursively();
    WriteAll(Path("moved"), "a file where the folder was");
    bool tried = false;
    ui_.OnProcess = [&](int) {
        if (tried || !w || !Log(w).endsWith(QStringLiteral("エラーメールを送信します。")))
            return;
        tried = true;
        w->close();
        Save(*w, Path("second.csv"), 0);
        EXPECT_TRUE(w->isVisible());
    };
    Save(*w, Path("out.csv"), 0);
    ui_.OnProcess = nullptr;
    Platform::SetProgramDirForTesting(QString());
    EXPECT_TRUE(tried);
    EXPECT_EQ(ReadAll(Path("bin/runs")), QByteArray("run\n"));
    // The second save never reached its file dialog.
    EXPECT_EQ(dialogs_->Files.size(), 1u);
    EXPECT_FALSE(QFile::exists(Path("second.csv")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(main.ConvertForm(), nullptr);
}

TEST_F(TFormConvertTest, CancelStopsBeforeTheNextMailAndCloseEndsTheRunWithoutReport) {
    Make({Example()});
    // Cancel at the second mail's chance for window messages.
    QPointer<TFormConvert> window;
    ui_.OnProcess = [&](int) {
        window = form_->ConvertForm();
        if (window && Status(window) == QStringLiteral("(2/5)"))
            QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("BtnClose")), Qt::LeftButton);
    };
    TFormConvert& w = Convert();
    ui_.OnProcess = nullptr;
    EXPECT_EQ(w.ConvertRun().GetResult(), TConvertRun::Cancelled) << qPrintable(Log(&w));
    EXPECT_LT(w.ItemGrid().model()->rowCount(), 5);
    EXPECT_EQ(Log(&w),
              QStringLiteral(
                  "変換処理を開始しました。\nキャンセルボタンが押されました。\n変換処理を終了しました。"));
    EXPECT_FALSE(w.ConvertRun().HasPendingAfterTasks());
    // The rows so far can be saved; the button now closes.
    EXPECT_EQ(Child<QToolButton>(&w, "BtnClose")->text(), QStringLiteral("閉じる"));
    Save(w, Path("part.csv"), 0);
    EXPECT_EQ(Status(&w), QStringLiteral("保存しました。"));
    CloseWindow(w);

    // The close box during the run: the window closes itself once the loop has seen it.
    ui_.Clear();
    ui_.OnProcess = [&](int) {
        if (form_->ConvertForm() && Status(form_->ConvertForm()) == QStringLiteral("(2/5)"))
            form_->ConvertForm()->close();
    };
    QAction* convert = form_->findChild<QAction*>(QStringLiteral("ActionConvert"));
    convert->trigger();
    ui_.OnProcess = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form_->ConvertForm(), nullptr);
    EXPECT_TRUE(convert->isEnabled());
}

TEST_F(TFormConvertTest, UnattendedRunInTheTrayConvertsHiddenSavesAndEnds) {
    const QString project = Example();
    TAppIni::GetInstance().InTaskTray = true;
    TFormMain& main = Make({}, true);
    main.SetTaskTray(true);
    TAutoExecParam::SetInstance(project, Path("auto.csv"), 0, false, 0, 1, nullptr);
    bool shown = true;
    ui_.OnProcess = [&](int) {
        if (form_->ConvertForm())
            shown = form_->ConvertForm()->isVisible();
    };
    EXPECT_TRUE(main.RunAutoExec());
    ui_.OnProcess = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown);
    EXPECT_EQ(main.ConvertForm(), nullptr);
    EXPECT_EQ(main.GetExitCode(), 0);
    EXPECT_FALSE(TAutoExecParam::GetInstance().IsAutoExec());
    EXPECT_EQ(ReadAll(Path("auto.csv")), Headless(project, 0, 1, Path("headless.csv")));

    // A CSV whose folder is missing is shown before anything is converted, with the status of a
    // failed save; nothing runs, and the program stays open as after any run that did not start.
    // While the box waits, other runs need not: the run lock is free.
    QList<bool> lockFreeAtBox;
    ui_.OnError = [&] { lockFreeAtBox.append(Platform::TRunLock(Platform::UnattendedRunLockName()).TryLock()); };
    TAutoExecParam::SetInstance(project, Path("missing/auto.csv"), 0, false, 0, 1, nullptr);
    main.SetTaskTray(false);
    EXPECT_FALSE(main.RunAutoExec());
    EXPECT_EQ(main.ConvertForm(), nullptr);
    EXPECT_EQ(main.GetExitCode(), TConvertRun::SaveFailed);
    ASSERT_EQ(Messages("error").size(), 1);
    EXPECT_TRUE(Messages("error")[0].startsWith(QStringLiteral("ファイルの保存に失敗しました。\n") +
                                                Path("missing") + QStringLiteral(": ")));
    EXPECT_EQ(lockFreeAtBox, QList<bool>{true});
    lockFreeAtBox.clear();
    ui_.Clear();

    // A save that fails at its end (a full disk) is shown, and the program ends with its status all
    // the same.
    TFullFileSystem fs;
    KELTRA_NEED_FULL_FILE_SYSTEM(fs);
    ASSERT_TRUE(fs.Fill());
    TAutoExecParam::SetInstance(project, fs.Path("auto.csv"), 0, false, 0, 1, nullptr);
    EXPECT_TRUE(main.RunAutoExec());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.GetExitCode(), TConvertRun::SaveFailed);
    ASSERT_EQ(Messages("error").size(), 1);
    EXPECT_TRUE(Messages("error")[0].startsWith(QStringLiteral("ファイルの保存に失敗しました。\n") +
                                                fs.Path("auto.csv")));
    ui_.OnError = nullptr;
    EXPECT_EQ(lockFreeAtBox, QList<bool>{true});
}

// While another run holds the lock, the unattended run says that it waits, in a box over the main
// window or, in the tray, in the tray's tip, with the window messages running; closing it ends the
// program with the interrupted status and nothing done. A lock that comes free lets the run go on.
TEST_F(TFormConvertTest, AnUnattendedRunWaitingForTheLockSaysSoAndEndsInterruptedWhenClosed) {
    const QString project = Example();
    const QByteArray stored = ReadAll(project);
    const QStringList mails = MailFiles();
    const QString waiting = QStringLiteral("ほかの自動実行が終わるのを待っています。");
    enum class TEnd { CloseBox, CloseFromTray, LockFree };
    for (const TEnd end : {TEnd::CloseBox, TEnd::CloseFromTray, TEnd::LockFree}) {
        SCOPED_TRACE(int(end));
        // The other run: a process that holds the lock for 20 seconds at the most, so that a run
        // that waited without its window working would still end.
        QProcess other;
        other.start(QStringLiteral("flock"),
                    {QStringLiteral("--no-fork"), Platform::TRunLock(Platform::UnattendedRunLockName()).Path(),
                     QStringLiteral("sleep"), QStringLiteral("20")});
        ASSERT_TRUE(WaitFor([] { return !Platform::TRunLock(Platform::UnattendedRunLockName()).TryLock(); },
                            10000));
        const bool inTray = end != TEnd::CloseBox;
        TFormMain& main = Make({}, inTray);
        main.SetTaskTray(inTray);
        TAutoExecParam::SetInstance(project, Path("auto.csv"), 0, false, 0, 1, nullptr);
        // The loop a program runs in; one that an earlier test ended is cleared first.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        bool sawWaiting = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QMessageBox* box = main.findChild<QMessageBox*>(QStringLiteral("BoxWaitForRunLock"));
            if (!box || tray_->ToolTip != QStringLiteral("Keltra メール自動データベース変換ソフト - ") + waiting)
                return;
            watch.stop();
            sawWaiting = true;
            EXPECT_TRUE(box->text().startsWith(waiting)) << box->text().toStdString();
            EXPECT_EQ(box->isVisible(), !inTray);
            EXPECT_FALSE(main.findChild<QAction*>(QStringLiteral("ActionConvert"))->isEnabled());
            if (end == TEnd::CloseBox)
                box->reject();
            else if (end == TEnd::CloseFromTray)
                main.findChild<QAction*>(QStringLiteral("MenuFileClose"))->trigger();
            else
                other.kill();
        });
        watch.start();
        // Shown, the window starts the run at its first idle moment; hidden in the tray, it is started here.
        if (inTray)
            QTimer::singleShot(0, &main, [&main] { main.RunAutoExec(); });
        else
            main.show();
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        giveUp.start(30000);
        const int status = QCoreApplication::exec();
        EXPECT_TRUE(sawWaiting) << Messages("error").join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(TAutoExecParam::GetInstance().IsAutoExec());
        if (end == TEnd::LockFree) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(ReadAll(Path("auto.csv")), Headless(project, 0, 1, Path("headless.csv")));
            break;
        }
        EXPECT_EQ(status, TUnattendedRun::Interrupted);
        EXPECT_EQ(main.GetExitCode(), TUnattendedRun::Interrupted);
        EXPECT_FALSE(QFile::exists(Path("auto.csv")));
        EXPECT_EQ(ReadAll(project), stored);
        EXPECT_EQ(MailFiles(), mails);
        EXPECT_EQ(main.findChild<QMessageBox*>(QStringLiteral("BoxWaitForRunLock")), nullptr);
        other.kill();
        other.waitForFinished();
    }
}

// With windows the unattended run receives in the receive window first; a receive that does not
// succeed converts nothing, and the program goes on as an ordinary one.
TEST_F(TFormConvertTest, UnattendedRunReceivesInTheReceiveWindowFirst) {
    const QString project = Example();
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\r\n[POP3]\r\nEnabled=1\r\nHost=localhost\r\nUsername=user\r\nPort=110\r\nSAVE_DIR=" +
               QFile::encodeName(Path("mail")) + "\r\n");
    file.close();
    TFormMain& main = Make({});
    int answer = 1;
    dialogs_->OnReceiveMail = [&answer](TMailReveiveConfig&, const auto&) { return answer; };
    TAutoExecParam::SetInstance(project, Path("auto.csv"), 0, false, 0, 1, nullptr);
    EXPECT_FALSE(main.RunAutoExec());
    EXPECT_EQ(dialogs_->ReceiveWindows, 1);
    EXPECT_EQ(main.ConvertForm(), nullptr);
    EXPECT_EQ(main.GetExitCode(), TConvertRun::ReceiveFailed);
    EXPECT_FALSE(TAutoExecParam::GetInstance().IsAutoExec());
    EXPECT_FALSE(QFile::exists(Path("auto.csv")));

    answer = 0;
    TAutoExecParam::SetInstance(project, Path("auto.csv"), 0, false, 0, 1, nullptr);
    EXPECT_TRUE(main.RunAutoExec());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialogs_->ReceiveWindows, 2);
    EXPECT_EQ(main.GetExitCode(), 0);
    EXPECT_TRUE(QFile::exists(Path("auto.csv")));
}

// Closing the main window during an unattended run stops the run; nothing is saved and the
// program ends once the conversion window has closed.
TEST_F(TFormConvertTest, ClosingTheMainWindowDuringAnUnattendedRunEndsItWithoutSaving) {
    const QString project = Example();
    TFormMain& main = Make({});
    TAutoExecParam::SetInstance(project, Path("auto.csv"), 0, false, 0, 1, nullptr);
    ui_.OnProcess = [&](int) {
        if (form_->ConvertForm() && Status(form_->ConvertForm()) == QStringLiteral("(2/5)"))
            form_->close();
    };
    EXPECT_TRUE(main.RunAutoExec());
    ui_.OnProcess = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.ConvertForm(), nullptr);
    EXPECT_FALSE(QFile::exists(Path("auto.csv")));
    EXPECT_EQ(main.GetExitCode(), TConvertRun::RunFailed);
    EXPECT_FALSE(TAutoExecParam::GetInstance().IsAutoExec());
    EXPECT_EQ(MailFiles().size(), 5);
}

// A "前回の続き" date from the command line becomes the project's condition, whatever the project
// had: the run moves it forward in the file, so the next run without the date goes on from there.
TEST_F(TFormConvertTest, RunDateFromTheCommandLineBecomesTheProjectsCondition) {
    for (const QByteArray& condition :
         {QByteArray("LoadDate=0\r\nLoadDateType=0\r\n"),
          QByteArray("LoadDate=1\r\nLoadDateType=6\r\nLoadDateFrom=2000/01/01 0:00:00\r\n")}) {
        const QString path = Example("[LoadCondition]\r\nLoadDate=0\r\n", "[LoadCondition]\r\n" + condition);
        TSettingFile settings;
        settings.Load(path);
        const auto runDate =
            TAutoExecParam::ParseLoadContinue(QStringLiteral("-load:continue=2026/12/03 0:00:00"));
        ASSERT_TRUE(runDate);
        TConvertRun::ApplyRunDate(settings, *runDate);
        TConvertRun run(settings, path);
        run.Run();
        EXPECT_EQ(run.Result().GetRowCount(), 3); // the mails after the given date
        ASSERT_TRUE(run.SaveCsv(Path("out.csv"), 0, false, 0));
        TSettingFile after;
        after.Load(path);
        EXPECT_EQ(after.GetLoadCondition()->LoadDateType, TLoadMailCondition::ldtContinue);
        EXPECT_TRUE(after.GetLoadCondition()->IsCheckDate);
        EXPECT_GT(after.GetLoadCondition()->LoadDateFrom.Value(), runDate->LoadDateFrom.Value());
    }
}

} // namespace

namespace {

class TLogRecorder : public IConvertRunView {
public:
    void AddLog(const QString& text) override { Lines << text; }
    void SetStatusText(const QString&) override {}
    void SetMailCount(int) override {}
    void StepProgress(int, int) override {}
    void ResultChanged() override {}
    void RunEnded(bool) override {}
    QStringList Lines;
};

// An unattended save asks nothing: another encoding is written to the log, a backup that cannot be
// made fails the save.
TEST_F(TFormConvertTest, UnattendedSaveDecidesWithoutQuestions) {
    const QString path = Example();
    TSettingFile settings;
    settings.Load(path);
    TConvertRun run(settings, path);
    TLogRecorder log;
    run.SetView(&log);
    ASSERT_EQ(run.Run(), TConvertRun::Finished);

    WriteAll(Path("utf8.csv"), "\xEF\xBB\xBFold\r\n");
    TAutoExecParam::SetInstance(path, Path("utf8.csv"), 1, false, 0, 0, nullptr);
    EXPECT_EQ(run.EndUnattended(TAutoExecParam::GetInstance()), TConvertRun::Done);
    EXPECT_TRUE(log.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("エンコーディングは異なります")))
        << qPrintable(log.Lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(ReadAll(Path("utf8.csv")).startsWith("\xEF\xBB\xBFold\r\n"));

    WriteAll(Path("kept.csv"), "old\r\n");
    QDir(dir_.path()).mkpath(QStringLiteral("kept.bak/inside"));
    TAutoExecParam::SetInstance(path, Path("kept.csv"), 0, true, 0, 0, nullptr);
    EXPECT_THROW(run.AutoSave(TAutoExecParam::GetInstance()), Exception);
    EXPECT_TRUE(Messages("question").isEmpty());
    EXPECT_EQ(ReadAll(Path("kept.csv")), QByteArray("old\r\n"));
}

// The real save dialogs and message boxes: every question of a save belongs to the conversion
// window and leaves it with the keyboard, so that Alt+S saves again at once. An append that went on
// in the file's own encoding keeps that encoding, and the next save into the file asks nothing more.
TEST_F(TFormConvertTest, EverySaveQuestionGivesTheKeyboardBackToTheConversionWindow) {
    // The tests of unattended runs end the program, which with no loop running leaves every later
    // loop, a modal dialog's too, to end at once; a loop of the application's own clears that.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    Make({Example()});
    dialogs_->RealConvertDialogs = true;
    TFormConvert& w = Convert();
    TQtUserInteraction boxes;
    TScopedUserInteraction scope(&boxes);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    TModalAnswers answers;
    const QString csv = Path("out.csv");
    const auto file = [&](int encoding) {
        answers.Then([&, encoding](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxEncoding"));
            if (encoding >= 0)
                combo->setCurrentIndex(encoding);
            Presets.append(combo->currentIndex());
            dialog->selectFile(csv);
            static_cast<QDialog*>(dialog)->accept(); // the file dialog takes the name typed
        });
    };
    const auto append = [&] {
        answers.Then([](QWidget* modal) {
            modal->findChild<QRadioButton*>(QStringLiteral("RadioAppend"))->setChecked(true);
            static_cast<QDialog*>(modal)->accept();
        });
    };
    const auto press = [&](const QString& button) {
        answers.Then([button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button)
                    return b->click();
            ADD_FAILURE() << button.toStdString();
            box->reject();
        });
    };
    // Alt+S as the user types it: it reaches the window only while the window has the keyboard. The
    // save runs once the key has been taken; the window then has the keyboard again.
    const auto altS = [&] {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(WaitFor([&] {
            return answers.Done() && !QApplication::activeModalWidget() && QApplication::activeWindow() == &w;
        }));
    };

    file(1); // a new UTF-8 file: no question
    altS();
    const QByteArray first = ReadAll(csv);
    ASSERT_FALSE(first.isEmpty());
    const QByteArray rows = first.mid(first.indexOf("\r\n") + 2);

    // An ANSI append: the existing-file dialog, then the encoding question. No cancels; Yes appends
    // in UTF-8, the file's own encoding, with a word that it does.
    file(0);
    append();
    press(QStringLiteral("いいえ(&N)"));
    altS();
    EXPECT_EQ(ReadAll(csv), first);
    file(0);
    append();
    press(QStringLiteral("はい(&Y)"));
    press(QStringLiteral("OK"));
    altS();
    EXPECT_EQ(ReadAll(csv), first + rows);
    EXPECT_EQ(form_->Logic().CsvSaveParam().FileEncoding, 1);

    // The next save starts with UTF-8 and appends without the question.
    file(-1);
    append();
    altS();
    EXPECT_EQ(ReadAll(csv), first + rows + rows);
    EXPECT_EQ(Presets.last(), 1);

    EXPECT_EQ(answers.Unexpected, QStringList());
    ASSERT_EQ(answers.Owners.size(), 10);
    for (QWidget* owner : answers.Owners)
        EXPECT_EQ(owner, &w);
}

// The save dialog's encoding has a letter of its own: Alt+E goes there from the file name.
TEST_F(TFormConvertTest, TheSaveDialogsEncodingIsReachedByItsLetter) {
    const std::unique_ptr<QFileDialog> dialog = MakeCsvFileDialog(nullptr, Path("out.csv"), 0);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    auto* combo = Child<QComboBox>(dialog.get(), "ComboBoxEncoding");
    QLabel* caption = nullptr;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->buddy() == combo)
            caption = label;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("文字コード(&E):"));
    QWidget* name = QApplication::focusWidget();
    ASSERT_NE(name, nullptr);
    ASSERT_NE(name, combo);
    QTest::keyClick(name, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), combo);
}

TEST_F(TFormConvertTest, TheKeyboardAloneLeavesTheGridReachesSaveAndSaves) {
    Make({Example()});
    TFormConvert& w = Convert();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QWidget* grid = &w.ItemGrid();
    auto* save = Child<QToolButton>(&w, "BtnSave");
    EXPECT_EQ(save->text(), QStringLiteral("保存(&S)"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Backtab);
    EXPECT_NE(QApplication::focusWidget(), grid);
    grid->setFocus();
    for (int i = 0; i < 8 && QApplication::focusWidget() != save; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), save);

    grid->setFocus();
    const QString csv = Path("keys.csv");
    dialogs_->Files.push_back({csv, 1});
    QTest::keyClick(grid, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(csv); }));
    EXPECT_TRUE(dialogs_->Files.empty());
}

} // namespace

// A run killed outright after its CSV was complete left its moves and its "前回の続き" date undone: a
// conversion started in the window first finishes them (its log says so) and holds the moved date,
// so none of those mails is converted again.
TEST_F(TFormConvertTest, WhatAKilledRunLeftUndoneIsFinishedBeforeTheWindowConverts) {
    const QString project =
        Example("[LoadCondition]\r\nLoadDate=0\r\n\r\n[AFTER_TASK]\r\nAFTER_TASK_MOVE_MAIL=0\r\nAFTER_TASK_"
                "MOVE_TYPE=0\r\n"
                "AFTER_TASK_MOVE_DIR=\r\n",
                "[LoadCondition]\r\nLoadDate=1\r\nLoadDateType=6\r\nLoadDateFrom=2000/01/01 "
                "0:00:00\r\n\r\n[AFTER_TASK]\r\n"
                "AFTER_TASK_MOVE_MAIL=1\r\nAFTER_TASK_MOVE_TYPE=0\r\nAFTER_TASK_MOVE_DIR=" +
                    QFile::encodeName(Path("done")) + "\r\n");
    QDir().mkpath(Path("done"));
    TFormMain& main = Make({project});
    LeaveARunKilledAfterItsSave(project, Path("out.csv"));
    ASSERT_EQ(MailFiles().size(), 5);
    const QByteArray killed = ReadAll(Path("out.csv"));

    TFormConvert& w = Convert();
    EXPECT_TRUE(Log(&w).contains(QStringLiteral("中断された前回の変換の終了処理を最後まで行いました。")))
        << Log(&w).toStdString();
    EXPECT_TRUE(MailFiles().isEmpty());
    EXPECT_EQ(QDir(Path("done")).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(w.ConvertRun().Result().GetRowCount(), 0);
    EXPECT_GT(main.Logic().Controls.LoadCondition.LoadDateFrom.Value(), TDateTime::EncodeDate(2026, 1, 1));
    EXPECT_EQ(ReadAll(Path("out.csv")), killed);
    CloseWindow(w);
}
