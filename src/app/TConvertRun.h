#pragma once
// One conversion run of a project: the same road for the conversion window and for the unattended
// run without a display. The converter is asked for one mail at a time and pending window messages
// run between mails, so a window stays responsive; a cancel or close request is read before each
// mail. The after-tasks (moving or deleting the mail files, moving the "前回の続き" date) wait for the
// first successful save of the rows, so a run closed without saving, or a failed save, never costs
// the mails their data.
#include "MailServerConfig.h"
#include "TCSVConvertResult.h"
#include "TLoadMailCondition.h"
#include "TSettingFileBase.h"

#include <QString>

#include <functional>
#include <memory>

class TAutoExecParam;
class TCSVConverter;
class TCSVSaveParam;
class TRunRecord;
class TSettingFile;

// What a face shows of a run.
class IConvertRunView {
public:
    virtual ~IConvertRunView() = default;
    virtual void AddLog(const QString& text) = 0;
    virtual void SetStatusText(const QString& text) = 0;
    // The number of mails of the source, before the first.
    virtual void SetMailCount(int count) = 0;
    // Before mail position (from 1) of count; pending window messages run after it.
    virtual void StepProgress(int position, int count) = 0;
    // The result table has new rows or a new order.
    virtual void ResultChanged() = 0;
    // The run ended, or the after-tasks of a later save failed.
    virtual void RunEnded(bool failed) = 0;
};

// The questions of a save by the user.
class IConvertSaveDialogs {
public:
    virtual ~IConvertSaveDialogs() = default;
    // The CSV file dialog with its encoding choice (0 "ANSI", 1 "UTF-8"); both preset it and take
    // the choice. The dialog does not ask about an existing file.
    virtual bool GetCsvFileName(QString& path, int& encoding) = 0;
    // The existing-file dialog: mode (0 overwrite, 1 append) and backup preset it and take the choice.
    virtual bool AskSaveMode(const QString& path, int& mode, bool& backup) = 0;
};

class TConvertRun {
public:
    enum TResult { Finished = 0, Cancelled = 1, Failed = 2 };
    // How an unattended run ended; the program's exit status.
    enum TExitCode {
        Done = 0,          // the CSV was written and every after-task succeeded
        RunFailed = 1,     // a mail or an after-task failed, or the run was cancelled
        BadProject = 2,    // the arguments, the project or the run lock did not allow a run
        ReceiveFailed = 3, // receiving mail before the run did not succeed
        SaveFailed = 4,    // the CSV or the UIDL store could not be written; the mail files were left alone
    };

    // Builds the converter of the project; raises the builder's message when the settings cannot
    // run. The run keeps copies of what it needs of the project.
    TConvertRun(const TSettingFile& project, const QString& projectPath);
    // A date from the command line becomes the project's date condition; the project's header
    // filters stay. A "前回の続き" date so given is moved forward in the project file by the run.
    static void ApplyRunDate(TSettingFile& project, const TLoadMailCondition& runDate);
    // The project's error mail, when it asks for one; log gets what became of it.
    static void SendErrorMail(const TSettingFile& project, const std::function<void(const QString&)>& log);
    ~TConvertRun();
    TConvertRun(const TConvertRun&) = delete;
    TConvertRun& operator=(const TConvertRun&) = delete;

    // Not owned; none logs nothing.
    void SetView(IConvertRunView* view) { FView = view; }
    // A progress line and the totals in the log every n mails; 0 (default) leaves that to the view.
    void SetProgressLogInterval(int mails) { FProgressLogInterval = mails; }

    TCSVConvertResult& Result() { return FResultTable; }
    const TCSVConvertResult& Result() const { return FResultTable; }
    TCSVConverter& Converter() { return *FConverter; }
    // The condition whose "前回の続き" date the run moves forward after its save; none without one.
    const TLoadMailCondition* GetContinuedCondition() const;
    // Some parameter gives values of several lines.
    bool HasMultiLineParam() const;

    // The run from the first mail to the sort; returns and keeps the result.
    int Run();
    int GetResult() const { return FResult; }
    bool IsRunning() const { return FRunning; }
    bool IsFinished() const { return FFinished; }
    // Saving or sending the error mail: window messages run, but the run must stay.
    bool IsBusy() const { return FRunning || FBusy > 0; }
    // Once; the loop stops before the next mail.
    void Cancel();
    // A close while the run goes: cancels, and the face closes once the run has ended.
    void RequestClose();
    bool IsCloseRequested() const { return FCloseRequested; }
    // The after-tasks wait for a save.
    bool HasPendingAfterTasks() const { return FAfterTasksPending; }

    // A failed run: the log line and the project's error mail.
    void ReportFailure();
    void SendErrorMail();

    // The user's save: the file dialog, the existing-file questions, the write. The choices made for
    // an existing file go into saveParam.
    bool SaveCommand(IConvertSaveDialogs& dialogs, TCSVSaveParam& saveParam);
    bool ConfirmExistingFile(IConvertSaveDialogs& dialogs, const TCSVSaveParam& saveParam,
                             const QString& path, int codePage, int& mode, bool& backup);
    static bool AskSaveMode(IConvertSaveDialogs& dialogs, const TCSVSaveParam& saveParam, const QString& path,
                            int existConfirm, int backupPreference, int& mode, bool& backup);
    // Writes the table; the first success after a clean run runs the after-tasks. Unattended, a
    // failed backup copy fails the save instead of asking.
    bool SaveCsv(const QString& path, int mode, bool backup, int codePage, bool unattended = false);
    // The save of an unattended run where its parameters say; raises with the reason.
    void AutoSave(const TAutoExecParam& params);
    // After Run, unattended: a failed run is reported, a clean one saved (a failed save mailed, then
    // shown). releaseLock is called once no mail or file is touched any more, before a box that may
    // wait for nobody.
    TExitCode EndUnattended(const TAutoExecParam& params, const std::function<void()>& releaseLock = {});

private:
    void AddLog(const QString& text);
    void SetStatusText(const QString& text);
    // "ファイルの保存に失敗しました。" with the path and why the last SaveCsv failed.
    QString SaveFailureMessage(const QString& path) const;
    int ConvertLoop();
    void RunAfterTasks(TRunRecord& record);

    std::unique_ptr<TCSVConverter> FConverter;
    QString FProjectPath;
    TCSVConvertResult FResultTable;
    bool FUseErrorMail = false;
    TMailServerConfig FMailServer;
    TSettingFileBase::TMailData FErrorMail;
    IConvertRunView* FView = nullptr;
    int FProgressLogInterval = 0;
    int FResult = Finished;
    bool FRunning = false;
    bool FFinished = false;
    bool FCancel = false;
    bool FCloseRequested = false;
    bool FAfterTasksPending = false;
    int FBusy = 0;
    // Why the last SaveCsv failed: a problem of its own (a sentence), or the writer's reason.
    QString FSaveError;
    QString FWriteError;
    bool FSavedAppend = false; // the last SaveCsv appended
    // The code page the last successful SaveCsv wrote in: an append takes the file's own.
    int FSavedCodePage = 0;
};
