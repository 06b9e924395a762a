// The main window driven through its actions and widgets, offscreen, with answering dialogs.
#include "../support/WidgetChecks.h"
#include "FormMainTestSupport.h"

#include "FileOps.h"
#include "TFormConvert.h"
#include "TSettingFile.h"
#include "Tappini.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Answer = IUserInteraction::Answer;

// Opens without text translation, so the \r\n line ends stay and the byte replacements in the
// tests can match them. A file that cannot be opened gives an empty array, which makes a
// contains() check on a missing file fail.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture that runs the real main window against a temporary folder, with doubles for its dialogs,
// tray icon and user prompts. SetUp deliberately builds no window: a test first prepares files and
// stored settings, then calls Make, which reads them. From there it queues answers, works the
// actions and widgets, and checks the controls, the logic object, the files on disk and the
// recorded messages. The settings singleton is shared with the window, so it is dropped before and
// after each test.
class TFormMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with paths
        // in a folder that was not created.
        ASSERT_TRUE(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("KELTRA_CREDENTIAL_STORE", "file");
        TAppIni::FreeInstance();
    }
    void TearDown() override {
        // The window is destroyed before the settings singleton, because closing or destroying it
        // may still use the settings.
        form_.reset();
        TAppIni::FreeInstance();
    }

    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // The example project and its mails, copied, the project pointing at the copy.
    QString Example(const QString& name = QStringLiteral("orders.KLX")) {
        // May run more than once in a test: mkpath accepts an existing folder and QFile::copy does
        // not overwrite, so a second project shares the mails already copied.
        QDir(dir_.path()).mkpath(QStringLiteral("mail"));
        const QDir mails(QStringLiteral(KELTRA_EXAMPLES "/mail"));
        for (const QString& f : mails.entryList({QStringLiteral("*.eml")}, QDir::Files))
            QFile::copy(mails.filePath(f), Path("mail/" + f));
        QByteArray project = ReadAll(QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"));
        // Works on raw bytes to leave the encoding and line ends of the rest alone. The relative
        // folder becomes an absolute one, so the project does not depend on the working directory
        // once loaded.
        project.replace("DIRECTORY=examples/mail", "DIRECTORY=" + QFile::encodeName(Path("mail")));
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // f closes when it goes out of scope on return, so the caller finds the complete file on
        // disk.
        f.write(project);
        return Path(name);
    }

    TFormMain& Make(const QStringList& args = {}, bool trayAvailable = false) {
        auto dialogs = std::make_unique<TFormMainDialogsDouble>();
        auto tray = std::make_unique<TTaskTrayIconDouble>(trayAvailable);
        // The raw pointers are taken before the moves that hand both doubles to the window.
        dialogs_ = dialogs.get();
        tray_ = tray.get();
        // On a second call the new window is built before the assignment destroys the old one.
        // dialogs_ and tray_ already point at the new doubles by then, while ui_ and the settings
        // instance carry over.
        form_ = std::make_unique<TFormMain>(std::move(dialogs), std::move(tray), args);
        return *form_;
    }

    QAction* Action(const char* name) {
        QAction* a = form_->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    void Trigger(const char* name) {
        QAction* a = Action(name);
        // QAction::trigger() does nothing on a disabled action, so without this check a test would
        // carry on as if the command had run. The assertion leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    template <class T> T* Child(const char* name) {
        T* w = form_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTableView* Grid() { return Child<QTableView>("ParamGrid"); }
    // Reads the text the grid shows. Column 0 is the search order counted from 1, column 1 the key
    // text, column 2 the CSV column letter and column 3 the field name.
    QString Cell(int row, int column) {
        QAbstractItemModel* m = Grid()->model();
        return m->data(m->index(row, column)).toString();
    }
    // Field names down the grid.
    QStringList Fields() {
        QStringList names;
        for (int r = 0; r < Grid()->model()->rowCount(); ++r)
            names.append(Cell(r, 3));
        return names;
    }
    void ClickRow(int row) {
        QTableView* g = Grid();
        const QRect rect = g->visualRect(g->model()->index(row, 1));
        // Mouse events of an item view go to its viewport, and visualRect is in viewport
        // coordinates, so no conversion is needed.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Keeps the order of the records. Comparing the whole list also proves that no further message
    // of that kind was shown.
    QStringList Messages(const QString& kind) {
        QStringList list;
        for (const auto& r : ui_.Records())
            if (r.kind == kind)
                list.append(r.message);
        return list;
    }

    QTemporaryDir dir_;
    TRecordingUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
    // Declared after ui_ and scope_, so the window would be destroyed before the prompts it uses
    // even without TearDown.
    std::unique_ptr<TFormMain> form_;
    // Not owned: both pointers refer to objects inside form_. They stay null in a test that builds
    // the window without Make.
    TFormMainDialogsDouble* dialogs_ = nullptr;
    TTaskTrayIconDouble* tray_ = nullptr;
};

TEST_F(TFormMainTest, StartsUntitledWithOnlyTheCommandsTheSelectionAllows) {
    TFormMain& form = Make();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Keltra メール自動データベース変換ソフト - (無題)"));
    EXPECT_EQ(Child<QTabWidget>("PageControlMain")->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>("ComboBoxMailType")->currentIndex(), 0);
    EXPECT_EQ(Grid()->model()->rowCount(), 1); // the empty row of an empty list
    // These commands need a selected parameter, a filled list, an undo or redo history, or
    // receiving to be set up. A fresh project has none of these, and its single empty row does not
    // count as a parameter.
    for (const char* name :
         {"ActionEditParam", "ActionRemoveParam", "ActionParamCopy", "ActionUpParam", "ActionDownParam",
          "ActionParamUndo", "ActionParamRedo", "ActionParamSort", "ActionParamSortEdit", "ActionEmlReceive"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    for (const char* name :
         {"ActionInsertParam", "ActionConvert", "ActionCreateNewParam", "ActionSaveSetting"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_EQ(Action("ActionCreateNewParam")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(Action("ActionConvert")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Action("ActionInsertParam")->statusTip(),
              QStringLiteral("新しいパラメータを追加するためのパラメータ入力画面を表示します。"));
}

TEST_F(TFormMainTest, CommandsOfWindowsNotBuiltYetStayDisabled) {
    // Uses the real TFormMainDialogs instead of the double, because the enabled states checked
    // here depend on what the dialogs object offers.
    form_ = std::make_unique<TFormMain>(std::make_unique<TFormMainDialogs>(),
                                        std::make_unique<TTaskTrayIconDouble>(false));
    for (const char* name : {"ActionEmlReceive"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    for (const char* name :
         {"ActionCreateNewParam", "ActionOpenSetting", "ActionSaveOverwrite", "ActionConvert", "ActionClose",
          "ActionHelpShowHejp", "ActionHelpShowDownloadPage", "ActionInsertParam", "ActionInsertSpaceParam",
          "ActionInsertAutoNumberParam", "ActionEditParamInMail", "ActionSelectDirectory",
          "ActionSettingPop3", "ActionSettingCommon", "ActionSettingProject", "ActionSettingAutoExcec",
          "ActionSettingClear", "ActionHelpShowVersion"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    // The address goes through the user interaction object, which records it under "url", so no
    // browser is started.
    Action("ActionHelpShowDownloadPage")->trigger();
    ASSERT_EQ(Messages("url").size(), 1);
    EXPECT_TRUE(Messages("url")[0].startsWith(QStringLiteral("https://")));
}

TEST_F(TFormMainTest, OpensTheCommandLineProjectIntoTheControls) {
    const QString project = Example();
    // The first argument names a file that does not exist and the second is no file at all. The
    // window has to pass over both and open the third.
    TFormMain& form = Make({QStringLiteral("/nonexistent.KLX"), QStringLiteral("-x"), project});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Keltra メール自動データベース変換ソフト - orders.KLX"));
    EXPECT_EQ(Child<QComboBox>("ComboBoxDirectory")->currentText(), Path("mail"));
    EXPECT_EQ(Fields(), QStringList({"注文番号", "お名前", "メールアドレス", "商品名", "数量", "受信日時"}));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("【ご注文番号】"));
    // CSV columns are letters counted from A, so the sixth parameter, at index 5, shows F.
    EXPECT_EQ(Cell(5, 2), QStringLiteral("F"));
    EXPECT_EQ(Grid()->currentIndex().row(), 0);
    EXPECT_TRUE(Child<QCheckBox>("CheckBoxAfterSort")->isChecked());
    // The label names the column of the stored sort key: SORT=0,0 in the example project gives
    // column 0, shown as A列.
    EXPECT_EQ(Child<QLabel>("StaticTextAfterKey1")->text(), QStringLiteral("A列"));
    EXPECT_EQ(Child<QLabel>("StaticTextAfterKey2")->text(), QStringLiteral("(なし)"));
    EXPECT_EQ(form.statusBar()->currentMessage(), QStringLiteral("ファイルを読み込みました。"));
    // Filling the controls from the file fires their change handling as well, and that must not
    // count as an edit.
    EXPECT_FALSE(form.Logic().IsModified());
    // Only the project that was opened enters the list, not the arguments that were passed over.
    EXPECT_EQ(TAppIni::GetInstance().GetRecentFiles(), QStringList{project});
    EXPECT_TRUE(Action("ActionParamSort")->isEnabled());
    EXPECT_TRUE(Action("ActionDownParam")->isEnabled());
    EXPECT_FALSE(Action("ActionUpParam")->isEnabled());
}

TEST_F(TFormMainTest, ParameterCommandsUndoAndRedoThroughTheWindow) {
    Make({Example()});
    const QStringList original = Fields();

    // Insert appends whatever row is selected.
    ClickRow(2);
    EXPECT_TRUE(Action("ActionUpParam")->isEnabled());
    // The editor double hands back what is queued in Params, so each entry has to be pushed before
    // the command that opens the editor.
    dialogs_->Params.push_back(MakeParam(QStringLiteral("備考:"), QStringLiteral("備考"), 6));
    Trigger("ActionInsertParam");
    EXPECT_EQ(Fields().size(), 7);
    EXPECT_EQ(Cell(6, 3), QStringLiteral("備考"));
    EXPECT_EQ(Grid()->currentIndex().row(), 6);
    EXPECT_FALSE(Action("ActionDownParam")->isEnabled());

    // Edit keeps the column even when the editor hands another one back.
    ClickRow(2);
    // The queued parameter asks for column 0, but the edited row stays at column C, index 2.
    dialogs_->Params.push_back(MakeParam(QStringLiteral("【Eメール】"), QStringLiteral("Eメール"), 0));
    Trigger("ActionEditParam");
    EXPECT_EQ(Cell(2, 3), QStringLiteral("Eメール"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("C"));

    // Blank column: the blank editor is asked for.
    dialogs_->Params.push_back(TOrderedParamString::CreateBlankParam(QStringLiteral("空")));
    Trigger("ActionInsertSpaceParam");
    EXPECT_EQ(dialogs_->Edits.back().RowType, TOrderedParamString::rtBlank);
    // An insert opens the editor without a current parameter, unlike an edit.
    EXPECT_FALSE(dialogs_->Edits.back().HadCurrent);
    EXPECT_EQ(Cell(7, 2), QStringLiteral("H")); // the editors leave the column open: a new last column

    ClickRow(0);
    Trigger("ActionParamCopy");
    EXPECT_EQ(Fields().last(), QStringLiteral("注文番号"));
    EXPECT_EQ(Cell(8, 2), QStringLiteral("I")); // the copy is a new last column
    EXPECT_EQ(form_->statusBar()->currentMessage(), QStringLiteral("パラメータの複製を登録しました。"));

    // Rows 0 to 2 are 注文番号, お名前, Eメール. Moving row 1 down puts お名前 at row 2, and the selection goes
    // with it. Two moves up then bring the same parameter to row 0, where the remove deletes it.
    ClickRow(1);
    Trigger("ActionDownParam");
    EXPECT_EQ(Fields().mid(0, 3), QStringList({"注文番号", "Eメール", "お名前"}));
    EXPECT_EQ(Grid()->currentIndex().row(), 2);
    EXPECT_EQ(Cell(2, 0), QStringLiteral("3")); // the search order follows the row
    Trigger("ActionUpParam");
    Trigger("ActionUpParam");
    EXPECT_EQ(Fields().first(), QStringLiteral("お名前"));
    Trigger("ActionRemoveParam");
    EXPECT_EQ(Fields().first(), QStringLiteral("注文番号"));

    // Undo everything: the list is the project's again and the project is unmodified.
    while (Action("ActionParamUndo")->isEnabled())
        Trigger("ActionParamUndo");
    EXPECT_EQ(Fields(), original);
    // Undoing back to the loaded list also clears the modified state, so closing now would not ask
    // to save.
    EXPECT_FALSE(form_->Logic().IsModified());
    EXPECT_TRUE(Action("ActionParamRedo")->isEnabled());

    // Redo the insert and the edit; a new command then empties the redo list.
    Trigger("ActionParamRedo");
    Trigger("ActionParamRedo");
    EXPECT_EQ(Fields().size(), 7);
    EXPECT_EQ(Cell(2, 3), QStringLiteral("Eメール"));
    EXPECT_TRUE(form_->Logic().IsModified());
    ClickRow(0);
    Trigger("ActionRemoveParam");
    EXPECT_FALSE(Action("ActionParamRedo")->isEnabled());
}

TEST_F(TFormMainTest, WholeListCommandsAreOneUndoStep) {
    Make({Example()});
    // Output order reversed by the order editor, then put back to list order by "ソート".
    std::vector<TOrderedParamString> reversed = form_->Logic().Grid().GetList();
    for (size_t i = 0; i < reversed.size(); ++i)
        reversed[i].SetFieldOrder(int(reversed.size() - 1 - i));
    dialogs_->Lists.push_back(reversed);
    Trigger("ActionParamSortEdit");
    EXPECT_EQ(Cell(0, 2), QStringLiteral("F"));
    Trigger("ActionParamSort");
    EXPECT_EQ(Cell(0, 2), QStringLiteral("A"));
    // One undo takes back the sort of the whole list. Were each row a step of its own, the first
    // row could not be sure to show F again.
    Trigger("ActionParamUndo");
    EXPECT_EQ(Cell(0, 2), QStringLiteral("F"));

    // Parameters from a sample mail: the dialog gets the first mail's body.
    dialogs_->Lists.push_back({MakeParam(QStringLiteral("【数量】"), QStringLiteral("数量"), 0)});
    Trigger("ActionEditParamInMail");
    EXPECT_FALSE(dialogs_->MailLines.isEmpty());
    EXPECT_EQ(Fields(), QStringList{"数量"});
    Trigger("ActionParamUndo");
    EXPECT_EQ(Fields().size(), 6);

    // An empty mail folder says so and changes nothing.
    QDir(Path("empty")).mkpath(QStringLiteral("."));
    // Typing the folder into the combo box is enough for the next command to use it. No folder
    // chooser is involved.
    Child<QComboBox>("ComboBoxDirectory")->setEditText(Path("empty"));
    Trigger("ActionEditParamInMail");
    EXPECT_EQ(Messages("information"), QStringList{"メールがありません。"});
    EXPECT_EQ(Fields().size(), 6);
}

TEST_F(TFormMainTest, NoCommandAddsBeyondTheColumnLimit) {
    Make();
    std::vector<TOrderedParamString> full;
    for (int i = 0; i < TFormMainLogic::kMaxParams; ++i)
        full.push_back(MakeParam(QStringLiteral("k"), QStringLiteral("f%1").arg(i), i));
    // Fills the grid directly, without running a command, so the enabled states have to be
    // refreshed by hand afterwards.
    form_->Logic().Grid().SetList(full);
    form_->UpdateActions();
    // None of the three refused commands takes this entry. It stays queued and serves the insert
    // that succeeds at the end.
    dialogs_->Params.push_back(MakeParam(QStringLiteral("x"), QStringLiteral("x"), 0));
    Trigger("ActionInsertParam");
    Trigger("ActionInsertAutoNumberParam");
    Trigger("ActionParamCopy");
    EXPECT_TRUE(dialogs_->Edits.empty()); // refused before the editor opens
    // The order editor hands back kMaxParams + 1 entries. The list is refused as a whole, not cut
    // to fit, and the count stays at the limit.
    full.push_back(full.front());
    dialogs_->Lists.push_back(full);
    Trigger("ActionParamSortEdit");
    EXPECT_EQ(form_->Logic().Grid().GetCount(), TFormMainLogic::kMaxParams);
    // Three refused inserts and one refused list make four messages.
    EXPECT_EQ(Messages("information"),
              QStringList(4, QStringLiteral("これ以上パラメータは登録できません。")));
    // One below the limit the insert works.
    form_->Logic().Grid().DeleteCurrent();
    Trigger("ActionInsertParam");
    EXPECT_EQ(form_->Logic().Grid().GetCount(), TFormMainLogic::kMaxParams);
}

TEST_F(TFormMainTest, SavedProjectMatchesTheEnginesOwnSaveByteForByte) {
    const QString source = Example();
    Make({source});
    ui_.QueueFileName(Path("copy")); // the writer adds the extension
    Trigger("ActionSaveSetting");
    const QString saved = Path("copy.KLX");
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Keltra メール自動データベース変換ソフト - copy.KLX"));
    EXPECT_EQ(form_->statusBar()->currentMessage(), QStringLiteral("ファイルに保存しました。"));

    // Builds the expected file without the window: the engine saves the project, then the
    // conversion form's parameters are loaded from the source and written into the same file. Both
    // steps are needed, since a project file holds the sections of both classes.
    TSettingFile engine;
    engine.Load(source);
    const QString enginePath = engine.Save(Path("engine.KLX"));
    TParamFormConvert::GetInstance().Load(source);
    TParamFormConvert::GetInstance().Save(enginePath);
    EXPECT_EQ(ReadAll(saved), ReadAll(enginePath));
    // The newest entry stands first, so the saved copy comes before the project it was made from.
    EXPECT_EQ(TAppIni::GetInstance().GetRecentFiles(), QStringList({saved, source}));

    // Overwrite saves into the project file without a dialog; New starts untitled again.
    Child<QCheckBox>("CheckBoxParamRepeat")->click();
    Trigger("ActionSaveOverwrite");
    EXPECT_TRUE(ReadAll(saved).contains("ParamRepeat=1"));
    EXPECT_FALSE(form_->Logic().IsModified());
    Trigger("ActionCreateNewParam");
    // A new project shows one row with an empty field name, the same placeholder as at the first
    // start.
    EXPECT_EQ(Fields(), QStringList{QString()});
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Keltra メール自動データベース変換ソフト - (無題)"));
    EXPECT_FALSE(Action("ActionParamUndo")->isEnabled());
}

TEST_F(TFormMainTest, AFailedSaveSaysSoAndKeepsTheWindowsProject) {
    const QString source = Example();
    Make({source});
    // A folder that is a file: no permission bit can make that writable.
    QFile blocker(Path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Child<QCheckBox>("CheckBoxParamRepeat")->click();
    ui_.QueueFileName(Path("blocker/new.KLX"));
    Trigger("ActionSaveSetting");
    const QStringList warnings = Messages("warning");
    ASSERT_EQ(warnings.size(), 1);
    // Only the first line is compared, because the text after it is not fixed by this test.
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("ファイルの保存に失敗しました。\r\n")));
    // The window goes on with the old project and stays modified, so the change can still be saved
    // elsewhere and is still offered for saving at close.
    EXPECT_EQ(form_->Logic().GetProjectFile(), source);
    EXPECT_TRUE(form_->Logic().IsModified());
    EXPECT_EQ(form_->statusBar()->currentMessage(), QStringLiteral("ファイルの保存に失敗しました。"));
}

TEST_F(TFormMainTest, OverwritingAnOldFormatFileAsksAndSavesUnderANewName) {
    const QString old = Path("old.INI");
    // The content is that of a current project and only the extension differs, so it is the file
    // name that marks the old format here.
    ASSERT_TRUE(QFile::copy(Example(), old));
    Make({});
    ASSERT_TRUE(form_->OpenProject(old));
    ui_.QueueAnswer(Answer::Cancel);
    // Cancel ends the save with 0 before any file dialog, and therefore no file name is queued for
    // this attempt.
    EXPECT_EQ(form_->Logic().SaveProjectOverwrite(), 0);
    ui_.QueueAnswer(Answer::Ok);
    // The name is given without an extension, and the saved project ends in .KLX, not in the .INI
    // of the file it came from.
    ui_.QueueFileName(Path("new"));
    Trigger("ActionSaveOverwrite");
    EXPECT_EQ(
        Messages("question"),
        QStringList(
            2, QStringLiteral("ファイルが、ファイルサイズに制限のある古い形式です。\n問題が修正された新しい"
                              "形式で保存します。")));
    EXPECT_EQ(form_->Logic().GetProjectFile(), Path("new.KLX"));
    EXPECT_TRUE(QFile::exists(Path("new.KLX")));
}

TEST_F(TFormMainTest, UnsavedChangesAreOfferedBeforeCloseNewOpenAndRecent) {
    const QString source = Example();
    Make({source});
    // The window has to be shown first, otherwise the visibility check after the refused commands
    // would prove nothing.
    form_->show();
    Child<QCheckBox>("CheckBoxParamRepeat")->click();
    const QString question = QStringLiteral("プロジェクトファイル") + source +
                             QStringLiteral("の内容は変更されています。\n変更を保存しますか？");

    ui_.QueueAnswer(Answer::Cancel);
    EXPECT_FALSE(form_->close());
    ui_.QueueAnswer(Answer::Cancel);
    Trigger("ActionCreateNewParam");
    ui_.QueueFileName(source);
    ui_.QueueAnswer(Answer::Cancel);
    Trigger("ActionOpenSetting");
    // Emitting the signal fills in the recent entries without popping up the menu. Only after that
    // can MenuRecent0 be found.
    form_->findChild<QMenu*>(QStringLiteral("MenuFile"))->aboutToShow();
    ui_.QueueAnswer(Answer::Cancel);
    Action("MenuRecent0")->trigger();
    // One question for each way of leaving the project: close, new, open and recent. Each names
    // the same file, as none of them got past Cancel.
    EXPECT_EQ(Messages("question"), QStringList(4, question));
    EXPECT_TRUE(form_->Logic().IsModified()); // nothing was lost
    EXPECT_TRUE(form_->isVisible());

    // Yes saves and closes; the file then holds the change.
    ui_.QueueAnswer(Answer::Yes);
    EXPECT_TRUE(form_->close());
    EXPECT_TRUE(ReadAll(source).contains("ParamRepeat=1"));
}

TEST_F(TFormMainTest, AProjectNobodyEditedNeverAsksToBeSaved) {
    // The example keeps no backup of the CSV; a new project would: the window's options stay.
    Make({Example()});
    EXPECT_FALSE(form_->Logic().IsModified());
    // Run twice to cover both starting points, a loaded project and one that is new already.
    Trigger("ActionCreateNewParam");
    Trigger("ActionCreateNewParam");
    EXPECT_FALSE(form_->Logic().IsModified());
    EXPECT_TRUE(form_->close());
    EXPECT_TRUE(Messages("question").isEmpty()) << Messages("question").join('|').toStdString();
}

TEST_F(TFormMainTest, DialogsOfAnUntitledProjectStartInAFolderThatExists) {
    const QByteArray home = qgetenv("HOME");
    // The home folder is looked up through HOME, so redirecting it keeps the result independent of
    // the account that runs the test. The old value is put back at the end, because the
    // environment outlives this test.
    qputenv("HOME", QFile::encodeName(Path("home")));
    QDir().mkpath(Path("home"));
    Make();
    const struct {
        const char* action;
        const char* dialog;
        const char* folder;
    } cases[] = {{"ActionSaveSetting", "save", "Documents"}, {"ActionOpenSetting", "open", "Desktop"}};
    for (const auto& c : cases) {
        // Without the usual folder: the home folder, and no file name made of the folder's.
        ui_.Clear();
        Trigger(c.action);
        // The interaction double records where a dialog starts as its message. No file name is
        // queued, so the command ends there and the same action can run again.
        EXPECT_EQ(Messages(c.dialog), QStringList{Path("home")}) << c.action;
        // Creating the folder between two runs of the same action shows that the place is looked
        // up each time: first home, then home/Documents for the save dialog.
        QDir(Path("home")).mkpath(QLatin1String(c.folder));
        ui_.Clear();
        Trigger(c.action);
        EXPECT_EQ(Messages(c.dialog), QStringList{Path("home/") + QLatin1String(c.folder)}) << c.action;
    }
    qputenv("HOME", home);
}

TEST_F(TFormMainTest, AMissingRelativeMailFolderIsNamedByTheWholePathTried) {
    Make({Example()});
    Child<QComboBox>("ComboBoxDirectory")->setEditText(QStringLiteral("nosuch/mail"));
    Trigger("ActionConvert");
    // The expected text is put together from the current directory and the system's own wording
    // for ENOENT, so the test holds wherever and in whatever language it runs.
    EXPECT_EQ(Messages("error"),
              QStringList{QStringLiteral("メールのあるフォルダを指定してください。\n") + QDir::currentPath() +
                          QStringLiteral("/nosuch/mail: ") + Platform::SystemErrorText(ENOENT)});
    // The folder is checked before the conversion window is made, so a refused run leaves no
    // window behind.
    EXPECT_EQ(form_->ConvertForm(), nullptr);
}

TEST_F(TFormMainTest, RecentListFollowsTheFixedFileMenuEntries) {
    const QString first = Example(QStringLiteral("first.KLX"));
    const QString second = Example(QStringLiteral("second.KLX"));
    Make({first});
    form_->OpenProject(second);
    QMenu* menu = form_->findChild<QMenu*>(QStringLiteral("MenuFile"));
    // Opened twice on purpose: the recent entries must be replaced each time, not added again. Ten
    // fixed entries, one separator and two projects make 13.
    for (int i = 0; i < 2; ++i)
        menu->aboutToShow();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items[9]->text(), QStringLiteral("閉じる(&C)"));
    EXPECT_TRUE(items[10]->isSeparator());
    EXPECT_EQ(items[11]->text(), QStringLiteral("&0.") + second);
    EXPECT_EQ(items[12]->text(), QStringLiteral("&1.") + first);

    items[12]->trigger();
    EXPECT_EQ(form_->Logic().GetProjectFile(), first);
    // A recent project that has gone: an error, and it leaves the list.
    QFile::remove(second);
    // The menu still holds the entries from before, so they have to be rebuilt before MenuRecent1
    // is looked up.
    menu->aboutToShow();
    Action("MenuRecent1")->trigger();
    EXPECT_EQ(Messages("error"), QStringList{second + QStringLiteral("\nファイルが見つかりませんでした。")});
    EXPECT_EQ(TAppIni::GetInstance().GetRecentFiles(), QStringList{first});
}

TEST_F(TFormMainTest, SortKeyIsTheColumnTheUserPicksWhenOutputOrderDiffers) {
    QByteArray project = ReadAll(Example());
    // 注文番号 is the first parameter but the second CSV column; お名前 the first.
    project.replace("PARAM_ORDER=0\r\nFIELD_ORDER=0", "PARAM_ORDER=0\r\nFIELD_ORDER=1");
    // Each pattern includes PARAM_ORDER, so this replacement cannot touch the line the previous
    // one has just changed.
    project.replace("PARAM_ORDER=1\r\nFIELD_ORDER=1", "PARAM_ORDER=1\r\nFIELD_ORDER=0");
    // Without a stored sort key the project loads with sorting off, which lets the test switch it
    // on the way a user does.
    project.replace("SORT=0,0", "SORT=");
    QFile f(Path("reordered.KLX"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(project);
    f.close();
    Make({Path("reordered.KLX")});
    EXPECT_FALSE(Child<QCheckBox>("CheckBoxAfterSort")->isChecked());
    EXPECT_FALSE(Child<QPushButton>("BtnAfterSortKeySelect1")->isEnabled());
    Child<QCheckBox>("CheckBoxAfterSort")->click();

    // The chooser lists the fields as the CSV columns stand; the user picks 注文番号.
    dialogs_->SortColumns.push_back(1);
    QTest::mouseClick(Child<QPushButton>("BtnAfterSortKeySelect1"), Qt::LeftButton);
    ASSERT_EQ(dialogs_->SortNames.mid(0, 2), QStringList({"お名前", "注文番号"}));
    EXPECT_EQ(Child<QLabel>("StaticTextAfterKey1")->text(), QStringLiteral("B列"));
    Child<QComboBox>("ComboBoxAfterSortOrder1")->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is sent by hand.
    emit Child<QComboBox>("ComboBoxAfterSortOrder1")->activated(1);

    const auto keys = form_->Logic().MakeSettingFile()->SortInfos;
    ASSERT_EQ(keys.size(), 1u);
    // The run sorts its rows on this index; the header row there is the picked field.
    EXPECT_EQ(form_->Logic().Grid().GetColumnFieldNames()[keys[0].Column], QStringLiteral("注文番号"));
    EXPECT_EQ(keys[0].Order, 1);

    // A gap in the keys moves the next one up.
    dialogs_->SortColumns.push_back(-1);
    dialogs_->SortColumns.push_back(0);
    QTest::mouseClick(Child<QPushButton>("BtnAfterSortKeySelect1"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>("BtnAfterSortKeySelect2"), Qt::LeftButton);
    EXPECT_EQ(Child<QLabel>("StaticTextAfterKey1")->text(), QStringLiteral("(なし)"));
    EXPECT_EQ(form_->Logic().GetSortKeys(), (std::vector<TCsvSorter::TSortInfo>{{0, 0}}));
}

TEST_F(TFormMainTest, AfterTaskAndAttachmentControlsFollowTheirSwitches) {
    Make({Example()});
    form_->show();
    auto* move = Child<QCheckBox>("CheckBoxAfterMoveMail");
    auto* kind = Child<QComboBox>("ComboBoxAfterMoveType");
    auto* folder = Child<QLineEdit>("EditAfterMailDir");
    // isVisible() is true only if the parents are visible too, so both the window and the right
    // page have to be showing before these checks mean anything.
    Child<QTabWidget>("PageControlMain")->setCurrentIndex(2);
    EXPECT_FALSE(kind->isEnabled());
    EXPECT_FALSE(folder->isVisible());
    QTest::mouseClick(move, Qt::LeftButton);
    EXPECT_TRUE(kind->isEnabled());
    EXPECT_TRUE(folder->isVisible());
    ui_.QueueFolder(Path("done"));
    Trigger("ActionAfterMoveMailDirSelect");
    EXPECT_EQ(folder->text(), Path("done"));
    // At index 1 the folder field is hidden, but its text is kept: going back to index 0 shows the
    // folder chosen before.
    kind->setCurrentIndex(1);
    emit kind->activated(1);
    EXPECT_FALSE(folder->isVisible());
    kind->setCurrentIndex(0);
    emit kind->activated(0);
    EXPECT_TRUE(folder->isVisible());
    EXPECT_EQ(folder->text(), Path("done"));

    Child<QTabWidget>("PageControlMain")->setCurrentIndex(3);
    auto* attached = Child<QCheckBox>("CheckBoxAttachedFile");
    EXPECT_FALSE(Child<QLineEdit>("EditAttachedFileSaveDir")->isVisible());
    QTest::mouseClick(attached, Qt::LeftButton);
    ui_.QueueFolder(Path("files"));
    QTest::mouseClick(Child<QPushButton>("BtnAttachedFileSaveDir"), Qt::LeftButton);
    // Collects the present state of the controls into a new project object, so the test sees what
    // a save or a run would get.
    const auto project = form_->Logic().MakeSettingFile();
    EXPECT_EQ(project->AttachedFileSaveDir, Path("files"));
    EXPECT_TRUE(project->AfterTaskMoveMail);
    EXPECT_EQ(project->AfterTaskMoveDir, Path("done"));
    EXPECT_EQ(ui_.Records().size(), 2); // the two folder choosers, nothing else
}

TEST_F(TFormMainTest, DroppedFolderBecomesTheMailLocation) {
    const QString project = Example();
    Make();
    QDir(Path("drop")).mkpath(QStringLiteral("."));
    // The project brings its own mail folder, so the folder dropped with it has to win over the
    // loaded value. Replacing that value is what makes the freshly opened project modified.
    form_->Logic().DropFiles({project, Path("drop")});
    EXPECT_EQ(form_->Logic().GetProjectFile(), project);
    EXPECT_EQ(Child<QComboBox>("ComboBoxDirectory")->currentText(), Path("drop"));
    EXPECT_TRUE(form_->Logic().IsModified());
}

TEST_F(TFormMainTest, MinimisingGoesToTheTrayOnlyWhereThereIsOne) {
    // Set on the live instance, which the window shares. FreeInstance is not called between the
    // two rounds, so both start with the setting on.
    TAppIni::GetInstance().InTaskTray = true;
    for (bool available : {false, true}) {
        SCOPED_TRACE(available);
        Make({}, available);
        form_->show();
        form_->showMinimized();
        // The minimised state reaches the window as an event, so the queue has to run before the
        // result is checked.
        QApplication::processEvents();
        EXPECT_EQ(form_->IsInTaskTray(), available);
        EXPECT_EQ(tray_->Visible, available);
        // Qt still counts a minimised window as visible. Without a tray the window is only
        // minimised, while with one it is hidden altogether.
        EXPECT_EQ(form_->isVisible(), !available);
        EXPECT_TRUE(TAppIni::GetInstance().InTaskTray); // the setting is kept as it is
        if (available) {
            tray_->DoubleClick();
            EXPECT_TRUE(form_->isVisible());
            EXPECT_FALSE(form_->isMinimized());
            EXPECT_FALSE(tray_->Visible);
        }
    }
    // The window from the last round, the one with a tray, is still in place here.
    form_->SetTrayIconState(1);
    EXPECT_EQ(tray_->ToolTip, QStringLiteral("Keltra メール自動データベース変換ソフト - 変換中 -"));
}

TEST_F(TFormMainTest, StoredSizeAndLastProjectComeBackAndAreStoredAtClose) {
    const QString project = Example();
    {
        // The block limits the reference to the instance that FreeInstance destroys. Saving first
        // and then dropping it forces the window to read these values from disk.
        TAppIni& s = TAppIni::GetInstance();
        s.RestoreWindowSize = true;
        s.RestoreParamFile = true;
        s.WindowWidth = 700;
        s.WindowHeight = 1200;
        s.FWindowMonitors = 5; // other monitors than now: the height is cut to the screen
        s.LastParamFile = project;
        s.Save();
        TAppIni::FreeInstance();
    }
    // A fixed screen size makes the limit known: the stored height of 1200 is cut to 1080, and the
    // width of 700 fits as it is.
    ui_.SetPrimaryScreenSize(QSize(1920, 1080));
    Make();
    form_->show();
    QApplication::processEvents();
    EXPECT_EQ(form_->width(), 700);
    EXPECT_EQ(form_->height(), 1080);
    EXPECT_EQ(form_->Logic().GetProjectFile(), project);

    form_->resize(600, 640);
    EXPECT_TRUE(form_->close());
    // Dropped once more, so the checks read what the close wrote to disk and not what is still in
    // memory.
    TAppIni::FreeInstance();
    const TAppIni& stored = TAppIni::GetInstance();
    EXPECT_EQ(stored.WindowWidth, 600);
    EXPECT_EQ(stored.WindowHeight, 640);
    EXPECT_EQ(stored.LastParamFile, project);
    EXPECT_EQ(stored.FWindowMonitors, int(QGuiApplication::screens().size()));
}

TEST_F(TFormMainTest, CommandLineProjectWinsOverTheLastOne) {
    const QString last = Example(QStringLiteral("last.KLX"));
    const QString given = Example(QStringLiteral("given.KLX"));
    {
        TAppIni& s = TAppIni::GetInstance();
        // Restoring is switched on with a valid last project, so only the command line argument
        // can explain why the other one is open.
        s.RestoreParamFile = true;
        s.LastParamFile = last;
        s.Save();
        TAppIni::FreeInstance();
    }
    Make({given});
    // The window is shown and its events are handled before the check, in case the last project
    // would be restored only then.
    form_->show();
    QApplication::processEvents();
    EXPECT_EQ(form_->Logic().GetProjectFile(), given);
}

TEST_F(TFormMainTest, OpensAtItsClientSizeWithEveryGridColumnInViewAndNothingCutDownToItsSmallest) {
    TFormMain& form = Make({Example()});
    form.setFont(JapaneseDesktopFont());
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.width(), 456);
    // The menu bar is taken off because its height depends on style and font, while the client
    // area below it is fixed.
    EXPECT_EQ(form.height() - form.menuBar()->height(), 538);
    EXPECT_TRUE(ColumnsOutOfView(Grid()).isEmpty())
        << ColumnsOutOfView(Grid()).join(QLatin1Char(' ')).toStdString();
    auto* pages = Child<QTabWidget>("PageControlMain");
    // Both sizes are read before the first resize, so the first round uses the opening size and
    // the second the smallest one allowed.
    for (const QSize size : {form.size(), form.minimumSize()}) {
        form.resize(size);
        for (int i = 0; i < pages->count(); ++i) {
            // A page is laid out for the new size once it is current and its events have been
            // handled, so each page is brought to the front before it is measured.
            pages->setCurrentIndex(i);
            QApplication::processEvents();
            const QStringList squeezed = Squeezed(&form);
            EXPECT_TRUE(squeezed.isEmpty()) << size.width() << "x" << size.height() << ", page " << i << ": "
                                            << squeezed.join(QStringLiteral("; ")).toStdString();
        }
    }
    EXPECT_LE(form.minimumWidth(), 456);
    EXPECT_LE(form.minimumHeight(), form.height());
}

TEST_F(TFormMainTest, ADateConditionThatNeedsMoreRoomGrowsTheWindowOnlyWhileItIsShown) {
    const QString plain = Example();
    TFormMain& form = Make();
    form.setFont(JapaneseDesktopFont());
    form.show();
    Child<QTabWidget>("PageControlMain")->setCurrentIndex(1);
    auto* check = Child<QCheckBox>("CheckBoxLoadDate");
    auto* type = Child<QComboBox>("ComboBoxLoadDateType");
    // Each layout up to the window's takes the change in one round of its own.
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    };
    const auto choose = [&](int index) {
        // Selects the entry and sends the signal that Qt emits only for a user's choice, then lets
        // the layouts settle before a height is read.
        type->setCurrentIndex(index);
        emit type->activated(index);
        settle();
    };
    // A size the user gave it, and the least one that "今日" needs: each comes back.
    for (const bool least : {false, true}) {
        check->click();
        choose(0);
        // The first round starts 40 pixels above the present height, like a window the user has
        // enlarged. The second starts at the smallest height that entry 0 allows.
        const int start = least ? form.minimumSizeHint().height() : form.height() + 40;
        form.resize(form.width(), start);
        settle();
        ASSERT_EQ(form.height(), start);
        for (const int index : {4, 2}) {
            choose(index);
            EXPECT_GE(form.height(), form.minimumSizeHint().height()) << "every row of the dates in view";
        }
        // Only at the smallest height must the window grow. In the first round the additional 40
        // pixels may already hold the extra row.
        if (least) {
            EXPECT_GT(form.height(), start) << "a range needs a row more";
        }
        choose(0);
        EXPECT_EQ(form.height(), start);
        // Opens a project without a date condition while the range is still showing. The height
        // has to come back by this way too, and the load leaves the check box off for the next
        // round's click.
        choose(4);
        EXPECT_TRUE(form.OpenProject(plain));
        settle();
        EXPECT_EQ(form.height(), start) << "a project opened later";
        EXPECT_EQ(form.width(), 456);
    }
}

TEST_F(TFormMainTest, TheKeyboardLeavesTheGridAndAltWithALetterPressesEachCaptionedButton) {
    TFormMain& form = Make({Example()});
    form.show();
    form.activateWindow();
    // Focus and shortcuts work only in an active window, so the key presses below must wait for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Compared as text with an empty string, so a failure prints the faults found.
    EXPECT_EQ(KeyboardFaults(&form).join(QLatin1Char('\n')).toStdString(), "");
    QTableView* grid = Grid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    QTest::keyClick(grid, Qt::Key_Tab);
    // Tab has to leave the grid instead of moving to the next cell, and the current row must stay
    // where it was.
    EXPECT_NE(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Backtab);
    EXPECT_NE(QApplication::focusWidget(), grid);

    // In an order in which each command is enabled when its key comes.
    ClickRow(2);
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_E, "ActionEditParam"},       {Qt::Key_U, "ActionUpParam"},
        {Qt::Key_D, "ActionDownParam"},       {Qt::Key_L, "ActionParamCopy"},
        {Qt::Key_R, "ActionRemoveParam"},     {Qt::Key_I, "ActionInsertParam"},
        {Qt::Key_S, "ActionSelectDirectory"}, {Qt::Key_Z, "ActionEditParamInMail"},
        {Qt::Key_Y, "ActionConvert"},
    };
    for (const auto& [key, name] : keys) {
        // Counts the action's signal, which shows that the key reached the command whatever the
        // command then does.
        QSignalSpy pressed(Action(name), &QAction::triggered);
        QTest::keyClick(&form, key, Qt::AltModifier);
        // Qt animates a button pressed by its shortcut, so the action fires a little after the key
        // press and has to be waited for.
        EXPECT_TRUE(WaitFor([&] { return pressed.count() == 1; })) << name;
    }
    EXPECT_EQ(dialogs_->MailSourceDialogs, 1);
    ASSERT_NE(form.ConvertForm(), nullptr);
    form.ConvertForm()->close();
    // Delivers pending deferred deletions at once, so a conversion window deleted that way is gone
    // before the main window is activated again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // The header filter's letters on the load-condition page are their own: Alt+X still closes.
    Child<QTabWidget>("PageControlMain")->setCurrentIndex(1);
    QSignalSpy closed(Action("ActionClose"), &QAction::triggered);
    QTest::keyClick(&form, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return closed.count() == 1; }));
}

TEST_F(TFormMainTest, TheToolBarCaptionsTwoButtonsAndEveryTrayStateIsDrawn) {
    TFormMain& form = Make();
    QToolBar* bar = Child<QToolBar>("ActionToolBar1");
    for (const auto& [name, caption] : {std::pair{"ActionEditParamInMail", "メールからパラメータを登録(&Z)"},
                                        {"ActionEmlReceive", "メール受信(&G)"}}) {
        // The tool bar makes the button for an action itself, so it is looked up through the
        // action and not by an object name.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(Action(name)));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }
    // The icon is checked after each change of state, so a state without a picture is reported by
    // its number.
    for (int state = 0; state < 4; ++state) {
        form.SetTrayIconState(state);
        EXPECT_TRUE(IsDrawn(tray_->Icon)) << state;
    }
    // Screen tips end with the pointer to the help.
    form.show();
    auto* insert = Child<QToolButton>("BtnInsertParam");
    // Sent straight to the button, so the test need not wait for the tip delay or move a real
    // pointer.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), insert->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(insert, &help);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("パラメータを追加")))
        << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("詳細は F1 キーを押してください。")));
    // The tip belongs to the whole application, so it is taken down here and cannot show up in a
    // later test.
    QToolTip::hideText();
}

TEST_F(TFormMainTest, ClosingFromTheTrayEndsTheProgram) {
    TFormMain& form = Make({}, true);
    form.show();
    QApplication::processEvents();
    // Puts the window into the tray state and hides it directly. With no window visible, closing
    // the last window cannot be what ends the event loop.
    form.SetTaskTray(true);
    form.HideAllForms();
    ASSERT_FALSE(form.isVisible());
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, [this] { Action("MenuFileClose")->trigger(); });
    // A zero timeout fires once exec() is running, so the close command meets a live event loop
    // that it has to end.
    close.start(0);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // If the close does not end the loop, this stops it after five seconds with code 1. The test
    // then fails on the exit code instead of hanging.
    giveUp.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
