#pragma once
// What the sending program does with its one job: load it, send the mail, log, and report a failure
// as the job asks. The window supplies the view; this code needs no widgets.
#include "TFormSendMailEvent.h"
#include "TProjectFile.h"
#include "TSendMailer.h"

#include <QFile>
#include <QString>

#include <memory>

namespace sender {

// The application title: the window's caption and the start of the mail agent text.
inline const QString kApplicationTitle = QStringLiteral("Relvox");

// What the flow asks of its window.
class ISendMailView {
public:
    virtual ~ISendMailView() = default;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void ProcessMessages() = 0;
    // WindowState 0: the window, normal.
    virtual void ShowNormal() = 0;
    // WindowState 1: the tray icon, the window hidden (minimised where no tray exists).
    virtual void ShowInTray() = 0;
    virtual bool IsWindowVisible() const = 0;
    virtual void ShowWindow() = 0;
    virtual bool IsTrayIconVisible() const = 0;
    // Whether a modal box can be shown: not without a screen, where nobody could click it.
    virtual bool CanShowBox() const = 0;
    // A modal warning box.
    virtual void ShowWarning(const QString& message) = 0;
    // A line on standard error.
    virtual void WriteError(const QString& message) = 0;
    virtual void ShowBalloon(const QString& title, const QString& message) = 0;
    // Lets the given milliseconds pass while events run.
    virtual void Wait(int msecs) = 0;
};

class TSendMailFlow : public TSendMailLogger {
public:
    // Exit status of the program.
    enum TResult { Sent = 0, Failed = 1, Cancelled = 2 };

    TSendMailFlow(ISendMailView& view, const QString& jobPath);
    ~TSendMailFlow();

    // Load, send, report. The job's failures are reported here and never raised.
    TResult RunJob();
    // The cancel button: honoured at the next step.
    void Cancel();
    bool CancelRequested() const { return FCancel; }
    bool Running() const { return FRunning; }

    // Shows the line and writes it to the send log when one is open.
    void Log(const QString& text) override;

    // Limits for the network waits of the send (milliseconds); for callers that cannot wait long.
    void SetTimeouts(int connectMsecs, int readMsecs);

    // Appends one entry (time, message, and the job's text with its passwords masked) to the error
    // log. Raises Exception when the log cannot be written.
    static void AppendErrorLog(const QString& errorLog, const QString& jobPath, const QString& message);
    // The job's text with the values of its password keys replaced by eight asterisks.
    static QString MaskPasswords(const QString& jobText);

private:
    void LoadJob();
    void ApplyWindowState();
    // False when a cancel ended it early.
    bool SendMail();
    void Report(const QString& message);
    void Step();
    static QFile* OpenLog(const QString& path, const QString& folderError);

    ISendMailView& FView;
    QString FJobPath;
    bool FCancel = false;
    bool FRunning = false;
    int FProgress = 0;
    int FConnectTimeout = 30000;
    int FReadTimeout = 60000;
    std::unique_ptr<TProjectFile> FJob;
    std::unique_ptr<TSendMailerIndy10> FSender;
    std::unique_ptr<TFormSendMailEvent> FListener;
    std::unique_ptr<QFile> FSendLog;
};

} // namespace sender
