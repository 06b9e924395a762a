#pragma once
// The scheduler's main window: the schedule and its file, the timer that queues the rows that came
// due, the queue runner, the run log, the settings and the tray. Everything runs on this thread; a
// run lets window messages run between mails, so ticks only queue, a busy flag keeps a second runner
// from starting, and cancel and close only set flags the run tests between mails.
#include "TFormLog.h"
#include "TTimerLog.h"
#include "TTimerProject.h"
#include "TTimerQueue.h"
#include "TTimerRun.h"
#include "TVantorTimerConfig.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class ITaskTrayIcon;
class QAction;
class QMenu;
class QTimer;

class TTimerProjectGrid;

// The modal dialogs the main window opens; tests answer in their place.
class TFormTimerMainDialogs {
public:
    virtual ~TFormTimerMainDialogs() = default;
    // A new row from the editor, filled from current when given; null when cancelled.
    virtual std::unique_ptr<TTimerProjectItem> EditItem(QWidget* owner, const TTimerProjectItem* current);
    virtual void EditSettings(QWidget* owner, TVantorTimerConfig& config);
    virtual void ShowAbout(QWidget* owner);
};

class TFormTimerMain : public QMainWindow, public ITimerRunHost {
    Q_OBJECT
public:
    // The first argument naming an existing file is opened as the schedule at start-up.
    TFormTimerMain(std::unique_ptr<TFormTimerMainDialogs> dialogs, std::unique_ptr<ITaskTrayIcon> tray,
                   const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TFormTimerMain() override;

    TTimerProject& Project() { return *FProject; }
    TTimerLog& Log() { return FTimerLog; }
    TTimerProjectGrid& Grid() { return *FGrid; }
    TVantorTimerConfig& Config() { return FConfig; }
    TFormLog* LogForm() const { return FLogForm; }
    const QString& FileName() const { return FFileName; }
    bool IsTimerOn() const;
    bool IsBusy() const { return FBusy; }
    QAction* Action(const char* name) const;

    void SetFileName(const QString& path);
    void LoadSchedule(const QString& path);
    // The first idle moment: the settings, the last or given schedule, the timer, minimised start.
    void StartupIdle();
    // One due check of the timer.
    void Timer1Timer();
    void RunQueue();
    // One row's run; true when it failed.
    bool RunItem(const TTimerProjectItem& item);
    void CancelConversion();
    void ShowLogForm();
    void HideToTray();
    void RestoreFromTray();

    // ITimerRunHost
    std::unique_ptr<ITimerRunView> CreateRunView(TTimerRun& run) override;
    void SetTrayConverting() override;
    void SetTrayIdle() override;
    void ProcessMessages() override;
    void WaitForMessages(int msecs) override;
    void SetWaitingForOtherRun(bool waiting) override;
    bool IsTerminating() const override { return FClosing; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint,
                        const QKeySequence& shortcut, void (TFormTimerMain::*slot)());
    void CreateActions();
    void CreateMenus();
    // Every command's enabled state, in this one place.
    void UpdateActions();
    // Runs a command, showing a failure in an error box.
    void Run(const std::function<void()>& command);

    void ActionFileCreateExecute();
    void ActionFileOpenExecute();
    void ActionFileExitExecute();
    void ActionFileSaveExecute();
    void ActionFileSaveAsExecute();
    void ActionScheduleAddExecute();
    void ActionScheduleEditExecute();
    void ActionScheduleDeleteExecute();
    void ActionScheduleConvertExecute();
    void ActionScheduleStartExecute();
    void ActionScheduleCopyExecute();
    void ActionSchedulePasteExecute();
    void ActionSettingAllExecute();
    void ActionHelpShowExecute();
    void ActionHelpVersionExecute();
    void ActionScheduleGridDblClickExecute();
    // A run that ended may leave rows that came due meanwhile.
    void RunQueueLater();

    std::unique_ptr<TFormTimerMainDialogs> FDialogs;
    std::unique_ptr<ITaskTrayIcon> FTray;
    std::unique_ptr<TTimerProject> FProject;
    TTimerProjectGrid* FGrid;
    QString FFileName;
    TTimerLog FTimerLog;
    QPointer<TFormLog> FLogForm;
    TVantorTimerConfig FConfig;
    TTimerQueue FQueue;
    bool FBusy = false;
    bool FStopRequested = false;
    bool FClosing = false;
    bool FShown = false;
    TTimerRun* FRun = nullptr;
    QTimer* Timer1;
    QStringList FArguments;
    QList<QPointer<QWidget>> FHiddenForms;
    QMenu* PopupMenuProjectGrid;
    QMenu* PopupMenuTrayIcon;
};

// The program entry: the application's window and its event loop.
int RunTimerWindow(const QStringList& arguments);
