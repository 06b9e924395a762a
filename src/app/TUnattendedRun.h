#pragma once
// An unattended run of the main program ("-a"): open the project, wait for the run lock, receive
// mail when the project asks, convert, save the CSV, run the after-tasks. Until the windows exist it
// writes its log to standard error, and it tells the caller by its result how the run went.
#include "RunLock.h"

#include <QString>

#include <functional>
#include <memory>

class TCSVConverter;
class TCSVConvertResult;
class TSettingFile;

class TUnattendedRun {
public:
    // How a run ended; the program's exit status.
    enum TExitCode {
        Done = 0,          // the CSV was written and every after-task succeeded
        RunFailed = 1,     // a mail or an after-task failed
        BadProject = 2,    // the arguments, the project or the run lock did not allow a run
        ReceiveFailed = 3, // receiving mail before the run did not succeed
        SaveFailed = 4,    // the CSV or the UIDL store could not be written; the mail files were left alone
    };
    using TLogHandler = std::function<void(const QString&)>;

    // The log receives every line of the run (default: standard error).
    explicit TUnattendedRun(TLogHandler log = {});
    ~TUnattendedRun();

    // A progress line every n mails (and always after the last); 0 switches progress lines off.
    void SetProgressInterval(int mails) { FProgressInterval = mails; }

    // The whole run from the process-wide unattended-run parameters.
    TExitCode RunAutoExec();

    // Waits for the run lock of every unattended run of this user, without a time limit.
    void LockMutex();
    void UnlockMutex();

    // Writes the table as the run's CSV. False when the file could not be written.
    static bool SaveCsv(const TCSVConvertResult& result, const QString& path, int saveMode, bool backup,
                        int codePage);

private:
    void AddLog(const QString& text);
    // Done, ReceiveFailed, or SaveFailed when the received UIDLs could not be stored.
    TExitCode ReceiveMail(TSettingFile& project, const QString& projectPath);
    // 0 when every mail converted, 2 at the first that failed.
    int ConvertLoop(TCSVConverter& converter, TCSVConvertResult& result);
    void SendErrorMail(const TSettingFile& project);

    TLogHandler FLog;
    int FProgressInterval = 1000;
    std::unique_ptr<Platform::TRunLock> FMutex;
};
