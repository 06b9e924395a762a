#pragma once
// Receives the new mail of a project's POP3 account into EML files: the work of the receive window,
// without the window, so unattended runs and the window's worker thread share it.
#include "TMailReveiveConfig.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class IUserInteraction;
class TMailReceiver;

class TEmlReceiveWorker {
public:
    // Where a received message goes: saved when the filter takes it.
    struct TReceiveTarget {
        const TIsMatchFilterRule* Filter = nullptr; // not owned
        QString SaveDir;
        QString BackupDir; // empty: no backup copy
    };
    // text, and whether it is a detail line (protocol traffic) rather than a status line.
    using TLogHandler = std::function<void(const QString& text, bool detail)>;
    // Where the run stands: accounts done of all, messages fetched of the new ones, and a short
    // text for the progress label.
    struct TProgress {
        int Account = 0;
        int AccountCount = 0;
        int Message = 0;
        int MessageCount = 0;
        QString Label;
    };
    using TProgressHandler = std::function<void(const TProgress& progress)>;

    // One account (a copy of the settings' account) and one target (the settings themselves). The
    // settings' UIDL store is updated in place and must outlive the worker.
    explicit TEmlReceiveWorker(TMailReveiveConfig& settings);

    void SetOnLog(TLogHandler handler) { FOnLog = std::move(handler); }
    void SetOnProgress(TProgressHandler handler) { FOnProgress = std::move(handler); }
    // Where warnings and questions go (the process's user interaction by default). Not owned.
    void SetUserInteraction(IUserInteraction* ui) { FUi = ui; }
    // The folder of the numbered working copies; KeltraLOGS in the documents folder by default.
    void SetWorkingCopyDir(const QString& dir) { FWorkingCopyDir = dir; }

    // Receives every enabled account in order: 0 done, 2 failed or stopped. Warnings and the
    // question after repeated errors go through the user-interaction interface.
    int Run();
    // Thread-safe: the worker stops at its next check point, and a call to the server in progress
    // fails at once.
    void Stop();
    bool IsStopped() const { return FStop.load(); }
    // Thread-safe: the worker waits at its next check point until Resume or Stop; a call to the
    // server in progress completes first.
    void Pause();
    void Resume();
    int GetReceiveResult() const { return FReceiveResult; }

    // One account run: up to three attempts, then the question whether to go on. False: stop.
    bool ReceiveAccount(const TPop3Config& account);

private:
    void AddLog(const QString& text, bool detail = false);
    void Progress();
    IUserInteraction& UI() const;
    // A check point: waits while paused, then tells whether to stop.
    bool StopRequested();
    // One attempt; true when the account is done.
    bool ReceiveAttempt(const TPop3Config& account, QStringList& known, int& counter);

    std::vector<TPop3Config> FAccounts;
    std::vector<TReceiveTarget> FTargets;
    TUidl* FUidlStore;
    QString FWorkingCopyDir;
    TLogHandler FOnLog;
    TProgressHandler FOnProgress;
    TProgress FProgress;
    IUserInteraction* FUi = nullptr;
    std::atomic<bool> FStop{false};
    std::mutex FPauseMutex;
    std::condition_variable FPauseChanged;
    bool FPaused = false;
    std::mutex FReceiverMutex;
    TMailReceiver* FReceiver = nullptr; // the connection in use, for Stop
    int FReceiveResult = -1;
};
