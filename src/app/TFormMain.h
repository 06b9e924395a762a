#pragma once
// The main window: edits one project (mail source, parameters, after-tasks, attachments) through
// TFormMainLogic, and hides in the task tray when minimised if the settings ask for it.
#include "TFormMainDialogs.h"
#include "TFormMainLogic.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <memory>

class ITaskTrayIcon;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class TFormConvert;
class TFormPop3EventLog;
class TFrameConfigPop3Filter;
class TFrameLoadDate;
class TGridConvertParam;
class TLoadMailCondition;
class TUnattendedRun;
class QEventLoop;
namespace Platform {
class TRunLock;
}

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Takes the dialogs and the tray icon; the command line's project (if any) is opened at the end.
    TFormMain(std::unique_ptr<TFormMainDialogs> dialogs, std::unique_ptr<ITaskTrayIcon> tray,
              const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TFormMain() override;

    TFormMainLogic& Logic() { return FLogic; }
    // Opens a project, showing the reader's failure in an error box; false when it did not open.
    bool OpenProject(const QString& path);
    // The last step of construction: "-a" first takes the rest as an unattended run's parameters;
    // otherwise the first argument naming an existing ".KLX" file is opened.
    void ProcessCommandLine(const QStringList& arguments);
    void OpenProjectFromCommandLine(const QStringList& arguments);

    void SetTaskTray(bool inTray);
    bool IsInTaskTray() const { return FInTaskTray; }
    // 0 normal, 1 converting, 2 finished, 3 failed.
    void SetTrayIconState(int state);
    int GetTrayIconState() const { return FTrayIconState; }
    void HideAllForms();
    void RestoreFromTray();

    // The enabled state of every command, set in this one place.
    void UpdateActions();

    // Receives the project's new mail in the receive window: 0 done, 1 cancelled, 2 failed or refused.
    int ReceiveMail();
    // The receive window's log: into the protocol log while it is switched on.
    void AddProtocolLog(const QString& text);
    TFormPop3EventLog* ProtocolLog() const { return FPop3EventLog; }

    // The convert command: builds the run from the window's settings (a runDate from the command
    // line becomes the date condition, as in the unattended run without a window), opens the conversion
    // window and runs it. 1 when the window was created and its run has ended, 0 when no conversion took
    // place (the reason was shown).
    int StartConvert(const TLoadMailCondition* runDate = nullptr);
    // The open conversion window, or none.
    TFormConvert* ConvertForm() const;
    // Switches off (on) what would change the run a conversion window was built from, and a second
    // run, until that window closes.
    void SetConverting(bool converting);
    // The conversion window's run started, and ended: the tray icon follows it.
    void ConvertStarted();
    void ConvertEnded(bool failed);
    // The unattended run of the command line ("-a"): true when its conversion was started.
    bool RunAutoExec();
    // The exit status of the program after an unattended run (0 otherwise).
    int GetExitCode() const { return FExitCode; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint = QString(),
                        const QKeySequence& shortcut = QKeySequence());
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QWidget* CreateTopPanel();
    QWidget* CreateLoadConditionPage();
    QWidget* CreateParameterPage();
    QWidget* CreateAfterPage();
    QWidget* CreateAttachedFilePage();
    void CreateTray();
    void ConnectControls();
    // Runs a command, showing a failure in an error box (nothing may escape an event handler).
    void Run(const std::function<void()>& command);

    // Controls from the logic's values.
    void LoadControls();
    void ProjectFileChanged();
    void ComboBoxMailTypeChange();
    void CheckBoxAfterMoveMailClick();
    void ComboBoxAfterMoveTypeChange();
    void CheckBoxAfterSortClick();
    void ShowSortKey(int key);
    void CheckBoxAttachedFileClick();
    void MenuFileClick();
    void ApplyStoredWindowSize();
    void OnFirstIdle();
    void FormClose();
    void OpenLater(TFormMainDialogs::TCommand command);
    void ActionSettingPop3Execute();
    void ActionSettingPop3LogSaveExecute();
    void ActionSettingPop3LogShowExecute();
    // The conversion window closed.
    void ConvertFinished(TFormConvert* form);
    // A "前回の続き" date a run moved forward in the project file holds in the window too, so that
    // saving the project later does not put the old date back.
    void AdoptContinuedCondition(const TLoadMailCondition& ran);
    // The program goes on as an ordinary one: no save by itself, no quit, the run lock free.
    void EndAutoExec();
    // The unattended run waits for the lock another run holds, saying so, with the windows working;
    // true once it holds the lock, false when its window was closed.
    bool WaitForRunLock(Platform::TRunLock& lock);
    void ShowHelp();

    std::unique_ptr<TFormMainDialogs> FDialogs;
    std::unique_ptr<ITaskTrayIcon> FTray;
    TFormMainLogic FLogic;
    bool FLoading = false;
    bool FShown = false;
    // The size the user gave the window (or it opened at); where the controls needed more for a
    // while, the window comes back to it once they need less again.
    QSize FNormalSize;
    bool FInTaskTray = false;
    int FTrayIconState = 0;
    QList<QPointer<QWidget>> FHiddenForms;
    TFormPop3EventLog* FPop3EventLog = nullptr;
    QPointer<TFormConvert> FConvertForm;
    // The user closed the window while a conversion window was open; the program ends with it.
    bool FQuitRequested = false;
    bool FClosed = false; // the window was closed for good
    bool FConverting = false;
    std::unique_ptr<TUnattendedRun> FAutoRun;
    QEventLoop* FWaitLoop = nullptr; // while the unattended run waits for the run lock
    int FExitCode = 0;

    // Actions by their names.
    QAction *ActionCreateNewParam, *ActionOpenSetting, *ActionSaveSetting, *ActionSaveOverwrite,
        *ActionFileSaveParamsOnly, *ActionConvert, *ActionClose, *ActionSelectDirectory, *ActionInsertParam,
        *ActionEditParam, *ActionRemoveParam, *ActionParamCopy, *ActionUpParam, *ActionDownParam,
        *ActionParamSort, *ActionParamSortEdit, *ActionInsertSpaceParam, *ActionInsertAutoNumberParam,
        *ActionEditParamInMail, *ActionParamSelect, *ActionParamUndo, *ActionParamRedo, *ActionSettingPop3,
        *ActionEmlReceive, *ActionSettingPop3ClearLog, *ActionSettingPop3LogSave, *ActionSettingPop3LogShow,
        *ActionSettingCommon, *ActionSettingProject, *ActionSettingAutoExcec, *ActionSettingClear,
        *ActionHelpShowHejp, *ActionHelpShowVersion, *ActionHelpShowDownloadPage,
        *ActionHelpShowVersionUpMailMagazinePage, *ActionTaskTrayRestore, *ActionAfterMoveMailDirSelect;
    QAction* FMenuClose;

    QMenu* MenuFile;
    int FMenuFileFixedCount = 0;
    QComboBox* ComboBoxMailType;
    QComboBox* ComboBoxDirectory;
    QTabWidget* PageControlMain;
    QWidget* TabSheetLoadCondition;
    QWidget* TabSheetAfterCondition;
    TGridConvertParam* FParamGrid;
    TFrameLoadDate* FrameLoadDate;
    TFrameConfigPop3Filter* FrameFilter;
    QCheckBox* CheckBoxParamRepeat;
    QCheckBox* CheckBoxAfterMoveMail;
    QComboBox* ComboBoxAfterMoveType;
    QLabel* LabelAfterMailDir;
    QLineEdit* EditAfterMailDir;
    QToolButton* BtnAfterMoveMailDirSelect;
    QCheckBox* CheckBoxAfterSort;
    std::array<QLabel*, 3> StaticTextAfterKey;
    std::array<QPushButton*, 3> BtnAfterSortKeySelect;
    std::array<QComboBox*, 3> ComboBoxAfterSortOrder;
    QCheckBox* CheckBoxAfterExitOutlook;
    QCheckBox* CheckBoxAttachedFile;
    QLabel* LabelAttachedFileSaveDir;
    QLineEdit* EditAttachedFileSaveDir;
    QPushButton* BtnAttachedFileSaveDir;
    QMenu* PopupMenuTaskTray;
};

// "/minimize" or "-minimize" in any letter case.
bool HasMinimizeSwitch(const QStringList& arguments);

// The program entry without "-a": the application's window, its start options and its event loop.
int RunMainWindow(const QStringList& arguments);
