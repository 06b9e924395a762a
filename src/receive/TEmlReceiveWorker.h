#pragma once
// Receives the new mail of a project's POP3 account into EML files: the work of the receive window,
// without the window, so unattended runs and the window's worker thread share it.
#include "TMailReveiveConfig.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class IUserInteraction;
class TMailReceiver;
struct TUidlEntry;

class TEmlReceiveWorker {
public:
    // Where a received message goes: saved when the filter takes it.
    struct TReceiveTarget {
        const TIsMatchFilterRule* Filter = nullptr; // not owned; none: every mail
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

    // A message that failed this many times in one account run is left on the server for the next
    // run, so that it does not keep the messages after it from being received.
    static constexpr int kMaxMessageFailures = 2;

    // One account (a copy of the settings' account) and one target (the settings themselves). The
    // settings' UIDL store is updated in place and must outlive the worker.
    explicit TEmlReceiveWorker(TMailReveiveConfig& settings);

    void SetOnLog(TLogHandler handler) { FOnLog = std::move(handler); }
    void SetOnProgress(TProgressHandler handler) { FOnProgress = std::move(handler); }
    // Where warnings and questions go (the process's user interaction by default). Not owned.
    void SetUserInteraction(IUserInteraction* ui) { FUi = ui; }
    // Called on the worker's thread each time the UIDL store changed: after every message that was
    // saved, and when an account is done. Whoever keeps the store on disk writes it here, so a
    // message saved is never fetched again. An exception it raises stops the run at once, shown as
    // an error: nothing more is received or deleted, since it could not be recorded either.
    void SetOnUidlRecorded(std::function<void()> handler) { FOnUidlRecorded = std::move(handler); }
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
    // Whether the run stopped because the UIDL store could not be kept.
    bool UidlRecordFailed() const { return FUidlRecordFailed; }

    // One account run: attempts until it is done, then the question whether to go on after three
    // attempts in a row that failed without receiving anything. False: stop.
    bool ReceiveAccount(const TPop3Config& account);

private:
    // What one account run carries from one attempt to the next.
    // A message whose bytes were saved, to be deleted on the server: by its number, and only while
    // the server lists the same UIDL there, and, on a later connection, the same size.
    struct TSavedMessage {
        QString Uidl;
        qint64 Size = -1; // as LIST announced it
        int Attempt = 0;  // the connection it was received on
    };
    struct TAccountRun {
        int Counter = 1;                       // the working copies' number
        int Attempt = 0;                       // the current connection
        std::map<int, TSavedMessage> ToDelete; // saved messages not yet deleted on the server
        QHash<QString, int> Failures;          // per UIDL
        QStringList Skipped;                   // UIDLs left on the server after failing again and again
        bool Progressed = false;               // the current attempt recorded or skipped a message
        bool DuplicatesReported = false;
    };

    void AddLog(const QString& text, bool detail = false);
    void Progress();
    IUserInteraction& UI() const;
    // A check point: waits while paused, then tells whether to stop.
    bool StopRequested();
    // One attempt; true when the account is done.
    bool ReceiveAttempt(const TPop3Config& account, QStringList& known, int& counter);
    // One attempt: returns when the account is done, raises otherwise.
    void ReceiveAttempt(const TPop3Config& account, TAccountRun& run);
    // Records the message (and, with a size, as one to delete on the server) and keeps the store.
    void RecordUidl(const QString& key, const QString& uidl, qint64 sizeToDelete = -1);
    // Finishes what a stopped receive left hidden in the targets' folders: a message recorded is
    // made visible, one not recorded is recorded first (it was saved whole), so neither is lost nor
    // fetched again.
    void FinishUnpublished(const TPop3Config& account);

    // Logs UIDLs the server lists for more than one message (once an account run).
    void ReportDuplicateUidls(const std::vector<TUidlEntry>& server, TAccountRun& run);
    // The listed messages that may be deleted: those saved on this connection, and those saved on
    // an earlier one that still have their number, UIDL and size.
    std::set<int> MessagesToDelete(const std::vector<TUidlEntry>& server, TAccountRun& run,
                                   TMailReceiver& receiver);
    void UidlStoreChanged();
    // Adds the messages saved and recorded by earlier runs that the server still lists once with
    // the size they had; forgets those it no longer lists.
    void AddEarlierRunsToDelete(const std::vector<TUidlEntry>& server, const QString& key,
                                const TAccountRun& run, std::set<int>& numbers, TMailReceiver& receiver);

    std::vector<TPop3Config> FAccounts;
    std::vector<TReceiveTarget> FTargets;
    TUidl* FUidlStore;
    QString FWorkingCopyDir;
    TLogHandler FOnLog;
    TProgressHandler FOnProgress;
    TProgress FProgress;
    IUserInteraction* FUi = nullptr;
    std::function<void()> FOnUidlRecorded;
    std::atomic<bool> FStop{false};
    std::mutex FPauseMutex;
    std::condition_variable FPauseChanged;
    bool FPaused = false;
    std::mutex FReceiverMutex;
    TMailReceiver* FReceiver = nullptr; // the connection in use, for Stop
    int FReceiveResult = -1;
    bool FUidlRecordFailed = false;
};
