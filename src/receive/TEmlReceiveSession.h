#pragma once
// Runs the receive worker on a thread of its own for a window: log lines, progress, warnings and
// questions reach the thread that created the session; cancel pauses the worker and asks first.
//
// Status lines arrive at once and in order, the worker waiting for each; detail lines (the protocol
// traffic) are collected and handed over in batches, in order, so a large mailbox does not spend its
// time in the window. The session never blocks its own thread on the worker: it waits in a local
// event loop, serving the worker's calls meanwhile.
#include "TEmlReceiveWorker.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <memory>

class TMailReveiveConfig;

struct TReceiveLogLine {
    QString Text;
    bool Detail = false;
};

class TEmlReceiveSession : public QObject {
    Q_OBJECT
public:
    // The settings' UIDL store is updated in place; the settings must outlive the session.
    explicit TEmlReceiveSession(TMailReveiveConfig& settings, QObject* parent = nullptr);
    // Stops a worker still running and waits for it.
    ~TEmlReceiveSession() override;

    // No modal question or warning while the worker runs: the question after repeated errors
    // answers No, warnings go only to the log, and cancel stops without asking.
    void SetUnattended(bool unattended) { FUnattended = unattended; }
    bool IsUnattended() const { return FUnattended; }
    void SetWorkingCopyDir(const QString& dir) { FWorker->SetWorkingCopyDir(dir); }
    // Before the start: called on the worker's thread each time the UIDL store changed (see
    // TEmlReceiveWorker::SetOnUidlRecorded).
    void SetOnUidlRecorded(std::function<void()> handler) { FWorker->SetOnUidlRecorded(std::move(handler)); }
    // After the end: whether the receive stopped because the UIDL store could not be kept.
    bool UidlRecordFailed() const { return FWorker->UidlRecordFailed(); }

    // Starts the worker once; nothing when it runs or has run.
    void Start();
    bool IsRunning() const { return FThread != nullptr && !FEnded; }
    // The cancel command: pauses the worker and asks "処理を中断しますか？" (unattended: stops at once).
    // Yes stops it; the result becomes 1 when the worker ends, unless it had already ended.
    void Cancel();
    // -1 before the start, 2 while running, then 0 done, 1 cancelled, 2 failed.
    int ReceiveResult() const { return FResult; }
    // Waits (serving the worker's calls) until the worker has ended.
    void WaitForEnd();

signals:
    void LinesArrived(const QList<TReceiveLogLine>& lines);
    void ProgressChanged(const TEmlReceiveWorker::TProgress& progress);
    // Once, after the worker ended and no cancel question is open.
    void Finished(int result);

private:
    class TWorkerInteraction;

    // On the worker thread.
    void Log(const QString& text, bool detail);
    void SetProgress(const TEmlReceiveWorker::TProgress& progress);
    // On the session's thread.
    void Flush();
    void WorkerEnded();
    void Finish();

    std::unique_ptr<TEmlReceiveWorker> FWorker;
    std::unique_ptr<TWorkerInteraction> FInteraction;
    QThread* FThread = nullptr;
    QTimer FFlushTimer;
    bool FUnattended = false;
    int FResult = -1;
    bool FEnded = false;
    bool FAsking = false;
    bool FCancelled = false;
    bool FFinished = false;

    QMutex FPendingMutex;
    QList<TReceiveLogLine> FPending;
    TEmlReceiveWorker::TProgress FProgress;
    bool FProgressChanged = false;
};
