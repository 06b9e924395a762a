/*
 * Links a worker thread to the session's thread through a mutex-guarded buffer and blocking queued
 * calls. Log lines and progress gather in the buffer until Flush emits them, prompted by a timer,
 * a status line or a message box. Blocking calls need the session's thread to serve events, so
 * waiting for a running worker goes through a local event loop. Finished is held back until the
 * worker has ended and no cancel question is open.
 */
#include "TEmlReceiveSession.h"

#include "TMailReveiveConfig.h"
#include "UserInteraction.h"

#include <QEventLoop>
#include <QMutexLocker>

namespace {
// Often enough that the log looks live, seldom enough that appending stays cheap.
constexpr int kFlushIntervalMs = 50;
} // namespace

// The worker's warnings and questions, carried to the session's thread and shown there; the worker
// waits for the answer.
class TEmlReceiveSession::TWorkerInteraction : public TNoWindowUserInteraction {
public:
    explicit TWorkerInteraction(TEmlReceiveSession& session) : FSession(session) {}

    void ShowWarning(const QString& message, const QString& caption) override {
        Show([&] { UserInteraction().ShowWarning(message, caption); });
    }
    void ShowError(const QString& message, const QString& caption) override {
        Show([&] { UserInteraction().ShowError(message, caption); });
    }
    void ShowInformation(const QString& message, const QString& caption) override {
        Show([&] { UserInteraction().ShowInformation(message, caption); });
    }
    Answer Ask(const QString& message, Buttons buttons, Answer defaultAnswer,
               const QString& caption) override {
        if (FSession.FUnattended)
            return defaultAnswer;
        Answer answer = defaultAnswer;
        Call([&] { answer = UserInteraction().Ask(message, buttons, defaultAnswer, caption); });
        return answer;
    }

private:
    // Unattended, the message stays in the log only: the worker logs it as an "ERROR:" line.
    void Show(const std::function<void()>& show) {
        if (!FSession.FUnattended)
            Call(show);
    }
    // Must run on the worker's thread: a blocking queued call from the session's own thread would
    // deadlock. The wait also keeps the locals captured by reference alive.
    void Call(const std::function<void()>& call) {
        QMetaObject::invokeMethod(
            &FSession,
            [&] {
                FSession.Flush(); // what came before the box is on screen first
                call();
            },
            Qt::BlockingQueuedConnection);
    }

    TEmlReceiveSession& FSession;
};

TEmlReceiveSession::TEmlReceiveSession(TMailReveiveConfig& settings, QObject* parent)
    : QObject(parent), FWorker(std::make_unique<TEmlReceiveWorker>(settings)),
      FInteraction(std::make_unique<TWorkerInteraction>(*this)) {
    FWorker->SetUserInteraction(FInteraction.get());
    FWorker->SetOnLog([this](const QString& text, bool detail) { Log(text, detail); });
    FWorker->SetOnProgress([this](const TEmlReceiveWorker::TProgress& p) { SetProgress(p); });
    FFlushTimer.setInterval(kFlushIntervalMs);
    connect(&FFlushTimer, &QTimer::timeout, this, &TEmlReceiveSession::Flush);
}

TEmlReceiveSession::~TEmlReceiveSession() {
    blockSignals(true);
    if (FThread) {
        if (!FEnded) {
            FWorker->Stop();
            // A bare thread wait could deadlock here, as the worker may be blocked on a call to
            // this thread.
            WaitForEnd();
        }
        FThread->wait();
        delete FThread;
    }
}

void TEmlReceiveSession::Start() {
    if (FThread)
        return;
    FResult = 2;
    FThread = QThread::create([this] { FWorker->Run(); });
    connect(FThread, &QThread::finished, this, &TEmlReceiveSession::WorkerEnded);
    FFlushTimer.start();
    FThread->start();
}

void TEmlReceiveSession::Cancel() {
    if (!IsRunning() || FAsking)
        return;
    if (FUnattended) {
        FCancelled = true;
        FWorker->Stop();
        return;
    }
    FWorker->Pause();
    // While this is set, another Cancel returns at once and WorkerEnded leaves Finish to the end
    // of this method.
    FAsking = true;
    const bool yes =
        UserInteraction().Ask(QStringLiteral("処理を中断しますか？"), IUserInteraction::Buttons::YesNo,
                              IUserInteraction::Answer::No) == IUserInteraction::Answer::Yes;
    FAsking = false;
    // A worker that ended while the question was open keeps its own result.
    if (yes && !FEnded) {
        FCancelled = true;
        FWorker->Stop();
    } else {
        FWorker->Resume();
    }
    if (FEnded)
        Finish();
}

void TEmlReceiveSession::WaitForEnd() {
    if (!FThread || FEnded)
        return;
    QEventLoop loop;
    // Connected before the check, so a thread ending in between still leaves a queued quit for the
    // loop.
    connect(FThread, &QThread::finished, &loop, &QEventLoop::quit);
    if (!FThread->isFinished())
        loop.exec();
    // The thread's own queued signal may still be undelivered; when it arrives later, FEnded turns
    // it into a no-op.
    WorkerEnded();
}

void TEmlReceiveSession::Log(const QString& text, bool detail) {
    {
        QMutexLocker lock(&FPendingMutex);
        FPending.append({text, detail});
    }
    // The lock is released first, because Flush takes the same mutex while this thread waits.
    if (!detail)
        QMetaObject::invokeMethod(this, &TEmlReceiveSession::Flush, Qt::BlockingQueuedConnection);
}

void TEmlReceiveSession::SetProgress(const TEmlReceiveWorker::TProgress& progress) {
    QMutexLocker lock(&FPendingMutex);
    // Replaces a value not yet flushed: of three updates between two flushes, listeners see only
    // the last.
    FProgress = progress;
    FProgressChanged = true;
}

void TEmlReceiveSession::Flush() {
    QList<TReceiveLogLine> lines;
    TEmlReceiveWorker::TProgress progress;
    bool progressChanged;
    {
        // The buffer is emptied under the lock but emitted outside it, so slow listeners do not
        // block the worker's appends.
        QMutexLocker lock(&FPendingMutex);
        lines.swap(FPending);
        progress = FProgress;
        progressChanged = FProgressChanged;
        FProgressChanged = false;
    }
    if (progressChanged)
        emit ProgressChanged(progress);
    if (!lines.isEmpty())
        emit LinesArrived(lines);
}

void TEmlReceiveSession::WorkerEnded() {
    if (FEnded)
        return;
    FEnded = true;
    FThread->wait();
    FResult = FWorker->GetReceiveResult();
    if (!FAsking)
        Finish();
}

void TEmlReceiveSession::Finish() {
    if (FFinished)
        return;
    FFinished = true;
    FFlushTimer.stop();
    Flush();
    // A stopped worker reports 2, which becomes 1 here; a worker that completed despite the stop
    // keeps its 0.
    if (FCancelled && FResult != 0)
        FResult = 1;
    emit Finished(FResult);
}
