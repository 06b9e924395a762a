#pragma once
// One scheduled run of one schedule row, inside the scheduler's process: the run lock that unattended
// runs of keltramain take too (waited for while window messages run), the project, the POP3
// receive when the project asks for it, the conversion mail by mail (a failed mail is logged and the
// run goes on), the CSV save with the row's save type and encoding, then the after-tasks, only when
// the save succeeded. The run window and the main window are reached through the two interfaces
// below, so the run itself needs no widgets.
#include "TCSVConvertResult.h"

#include <QString>

#include <memory>

class TCSVConverter;
class TRunRecord;
namespace Platform {
class TRunLock;
}
class TTimerLog;
class TTimerProjectItem;
class TTimerLogUserInteraction;
class TTimerRun;

// The run window: what a run shows while it works.
class ITimerRunView {
public:
    virtual ~ITimerRunView() = default;
    virtual void ClearMemo() = 0;
    // One line at the end of the message memo, kept in view.
    virtual void AddMemoLine(const QString& line) = 0;
    virtual void SetProgress(int position, int maximum) = 0;
    // The progress bar goes; the status bar keeps one panel.
    virtual void HideProgress() = 0;
    virtual void SetStatusText(const QString& text) = 0;
    // The grid shows that many result rows (and repaints).
    virtual void SetItemCount(int rows) = 0;
    // Values of several lines: taller data rows.
    virtual void DoubleRowHeight() = 0;
};

// The main window, as a run needs it.
class ITimerRunHost {
public:
    virtual ~ITimerRunHost() = default;
    // The run window of a run, shown only while the main window is; null for none.
    virtual std::unique_ptr<ITimerRunView> CreateRunView(TTimerRun& run) = 0;
    virtual void SetTrayConverting() = 0;
    virtual void SetTrayIdle() = 0;
    // Lets pending window messages run: ticks, cancel, the timer's stop and close can come in here.
    virtual void ProcessMessages() = 0;
    // As ProcessMessages, waiting up to that long for a message to come: the wait for another run.
    virtual void WaitForMessages(int msecs) = 0;
    // The status text tells that the run waits for another one to end (or no longer does).
    virtual void SetWaitingForOtherRun(bool waiting) = 0;
    virtual bool IsTerminating() const = 0;
};

class TTimerRun {
public:
    TTimerRun(TTimerLog& log, ITimerRunHost& host);
    ~TTimerRun();
    TTimerRun(const TTimerRun&) = delete;
    TTimerRun& operator=(const TTimerRun&) = delete;

    // Runs the row once; true when the run failed (the caller then opens the log window). The row's
    // values are copied first: the row may be edited or deleted while the run lets messages run.
    bool RunItem(const TTimerProjectItem& item);
    // Takes effect before the next mail: nothing is saved and no after-task runs.
    void Cancel() { FCancel = true; }
    bool IsCancelled() const { return FCancel; }
    // The rows converted so far; the run window's grid reads them in place.
    TCSVConvertResult& GetResult() { return FResult; }

private:
    // Waits until this process holds the lock, letting window messages run; false when the run was
    // cancelled or the program closes meanwhile.
    bool WaitForRunLock(Platform::TRunLock& lock);
    // The conversion loop, the save and the after-tasks; true when the run failed.
    bool Execute(TCSVConverter& converter);
    // False with the system's reason when the CSV could not be written.
    bool SaveCsv(TRunRecord& record, QString& reason);
    // The host's message processing, with the window's own message boxes back meanwhile.
    void ProcessMessages();
    void AddMemoLine(const QString& line);
    void SetStatusText(const QString& text);
    static QString TimeStamp();

    TTimerLog& FTimerLog;
    ITimerRunHost& FHost;
    std::unique_ptr<ITimerRunView> FView;
    TCSVConvertResult FResult;
    QString FCsvFileName;
    QString FProjectPath;
    bool FNewFile = false;
    int FCsvFileEncoding = 0;
    bool FCancel = false;
    TTimerLogUserInteraction* FLogOnly = nullptr;
};
