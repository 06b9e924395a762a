#pragma once
// An unattended run of the main program ("-a"): open the project, wait for the run lock, receive
// mail when the project asks, convert, save the CSV, run the after-tasks. Until the windows exist it
// writes its log to standard error, and it tells the caller by its result how the run went.
#include "RunLock.h"
#include "TConvertRun.h"

#include <QString>

#include <functional>
#include <memory>

class TMailReveiveConfig;
class TSettingFile;

class TUnattendedRun {
public:
    using TExitCode = TConvertRun::TExitCode;
    static constexpr TExitCode Done = TConvertRun::Done;
    static constexpr TExitCode RunFailed = TConvertRun::RunFailed;
    static constexpr TExitCode BadProject = TConvertRun::BadProject;
    static constexpr TExitCode ReceiveFailed = TConvertRun::ReceiveFailed;
    static constexpr TExitCode SaveFailed = TConvertRun::SaveFailed;
    using TLogHandler = std::function<void(const QString&)>;
    // Receives the settings' new mail, calling onUidlRecorded each time their UIDL store changed:
    // the worker's result (0 done) and whether a UIDL record failed.
    struct TReceiveOutcome {
        int Result = 2;
        bool UidlRecordFailed = false;
    };
    using TReceiver =
        std::function<TReceiveOutcome(TMailReveiveConfig& settings, std::function<void()> onUidlRecorded)>;
    // Waits while another run holds the run lock: true once this run holds it, false when the wait
    // was given up (its window was closed).
    using TLockWaiter = std::function<bool(Platform::TRunLock& lock)>;
    // What LockMutex throws when the wait was given up; nothing of the run has happened then.
    struct EWaitClosed {};
    // The exit status of a run given up while it waited: interrupted, as by Ctrl+C.
    static constexpr int Interrupted = 130;

    // The log receives every line of the run (default: standard error).
    explicit TUnattendedRun(TLogHandler log = {});
    ~TUnattendedRun();

    // A progress line every n mails (and always after the last); 0 switches progress lines off.
    void SetProgressInterval(int mails) { FProgressInterval = mails; }
    // How the mail is received before the conversion (default: the worker on this thread, its status
    // lines into the log); a run with windows shows the receive window instead.
    void SetReceiver(TReceiver receiver) { FReceiver = std::move(receiver); }
    // How the run waits for another run's lock (default: in the kernel, without a time limit); a run
    // with windows keeps them working meanwhile.
    void SetLockWaiter(TLockWaiter waiter) { FLockWaiter = std::move(waiter); }

    // The whole run from the process-wide unattended-run parameters.
    TExitCode RunAutoExec();

    // The steps before the conversion: the project (a date from the command line becomes its date
    // condition), the run lock and the mail receive. Done when the conversion may start; on any other result
    // the problem was shown and the lock is free again.
    TExitCode Prepare(TSettingFile& project);

    // Waits for the run lock of every unattended run of this user, without a time limit; EWaitClosed
    // when the waiter gave up.
    void LockMutex();
    void UnlockMutex();

private:
    void AddLog(const QString& text);
    // Finishes or undoes what runs of the project that ended part way left (TRunRecord).
    void ResolveRecords(const QString& projectPath);
    // Done, ReceiveFailed, or SaveFailed when the received UIDLs could not be stored.
    TExitCode ReceiveMail(TSettingFile& project, const QString& projectPath);

    TLogHandler FLog;
    TReceiver FReceiver;
    TLockWaiter FLockWaiter;
    int FProgressInterval = 1000;
    std::unique_ptr<Platform::TRunLock> FMutex;
};
