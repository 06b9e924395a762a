#include "TUnattendedRun.h"

#include "Exceptions.h"
#include "PathProblem.h"
#include "TCSVSaveParam.h"
#include "TEmlReceiveWorker.h"
#include "TRunRecord.h"
#include "TSettingFile.h"
#include "Tautoexecparam.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"

#include <QFileInfo>

#include <cstdio>

namespace {

void WriteToStandardError(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

TUnattendedRun::TUnattendedRun(TLogHandler log) : FLog(log ? std::move(log) : WriteToStandardError) {
    FReceiver = [this](TMailReveiveConfig& settings, std::function<void()> onUidlRecorded) {
        TEmlReceiveWorker worker(settings);
        worker.SetOnLog([this](const QString& text, bool detail) {
            if (!detail)
                AddLog(text);
        });
        worker.SetOnUidlRecorded(std::move(onUidlRecorded));
        const int result = worker.Run();
        return TReceiveOutcome{result, worker.UidlRecordFailed()};
    };
}

TUnattendedRun::~TUnattendedRun() = default;

void TUnattendedRun::AddLog(const QString& text) {
    FLog(text);
}

void TUnattendedRun::LockMutex() {
    try {
        if (!FMutex)
            FMutex = std::make_unique<Platform::TRunLock>(Platform::UnattendedRunLockName());
        if (!FMutex->TryLock()) {
            AddLog(QStringLiteral("ほかの自動実行が終わるのを待っています。"));
            if (!FLockWaiter) {
                FMutex->Lock();
            } else if (!FLockWaiter(*FMutex)) {
                FMutex.reset();
                throw EWaitClosed();
            }
        }
    } catch (const Exception& e) {
        FMutex.reset();
        throw Exception(QStringLiteral("ミューテックスの取得に失敗しました。\n") + e.Message());
    }
}

void TUnattendedRun::UnlockMutex() {
    FMutex.reset();
}

namespace {

// The headless face of a run: its log goes where the unattended run's log goes.
class TLogView : public IConvertRunView {
public:
    explicit TLogView(std::function<void(const QString&)> log) : FLog(std::move(log)) {}
    void AddLog(const QString& text) override { FLog(text); }
    void SetStatusText(const QString&) override {}
    void SetMailCount(int) override {}
    void StepProgress(int, int) override {}
    void ResultChanged() override {}
    void RunEnded(bool) override {}

private:
    std::function<void(const QString&)> FLog;
};

} // namespace

TUnattendedRun::TExitCode TUnattendedRun::Prepare(TSettingFile& project) {
    const QString projectPath = TAutoExecParam::GetInstance().GetProjectFile();
    try {
        if (!QFileInfo(projectPath).isFile())
            throw Exception(QStringLiteral("プロジェクトファイルが見つかりません。") +
                            ReadProblemLine(projectPath, false));
        // The project holds the UIDL store and the continue date that the run before may still be
        // changing, so it is read only once the lock is ours.
        LockMutex();
        // A run of the project that ended between its CSV and the end of its after-tasks is finished
        // first (one that ended before its CSV was complete is undone), so no mail goes twice.
        ResolveRecords(projectPath);
        try {
            project.Load(projectPath);
        } catch (const Exception& e) {
            throw Exception(e.Message() + ReadProblemLine(projectPath, false));
        }
        TParamFormConvert::GetInstance().Load(projectPath);
        if (const TLoadMailCondition* given = TAutoExecParam::GetInstance().GetLoadCondition())
            TConvertRun::ApplyRunDate(project, *given);
    } catch (const Exception& e) {
        // Other runs need not wait while the box does.
        UnlockMutex();
        UserInteraction().ShowError(e.Message());
        return BadProject;
    }

    // A CSV that cannot be written is told, as a failed save is, before any mail is received or
    // converted. The error mail goes first: with a display the box waits for a click that may never
    // come, and the mail is what tells somebody.
    const QString csv = TAutoExecParam::GetInstance().GetCsvFile();
    const bool append = TAutoExecParam::GetInstance().GetSaveType() != TCSVSaveParam::SaveTypeOverwrite;
    QString at;
    if (const QString reason = CsvWriteProblem(csv, append, &at); !reason.isEmpty()) {
        TConvertRun::SendErrorMail(project, [this](const QString& text) { AddLog(text); });
        UnlockMutex();
        UserInteraction().ShowError(QStringLiteral("ファイルの保存に失敗しました。") + PathLine(at, reason));
        return SaveFailed;
    }

    if (project.ReceiveConfig->Pop3Config.Enabled) {
        const TExitCode received = ReceiveMail(project, projectPath);
        if (received != Done) {
            UnlockMutex();
            return received;
        }
    }
    return Done;
}

void TUnattendedRun::ResolveRecords(const QString& projectPath) {
    const TRunRecord::TResolved resolved = TRunRecord::ResolveProject(projectPath);
    for (const QString& line : resolved.Lines())
        AddLog(line);
}

TUnattendedRun::TExitCode TUnattendedRun::RunAutoExec() {
    const TAutoExecParam& params = TAutoExecParam::GetInstance();
    TSettingFile project;
    const TExitCode prepared = Prepare(project);
    if (prepared != Done)
        return prepared;

    std::unique_ptr<TConvertRun> run;
    try {
        run = std::make_unique<TConvertRun>(project, params.GetProjectFile());
    } catch (const Exception& e) {
        UnlockMutex();
        UserInteraction().ShowError(e.Message() + SourceProblemLine(project));
        return BadProject;
    }
    TLogView view(FLog);
    run->SetView(&view);
    run->SetProgressLogInterval(FProgressInterval);
    run->Run();
    const TExitCode code = run->EndUnattended(params, [this] { UnlockMutex(); });
    UnlockMutex();
    return code;
}

TUnattendedRun::TExitCode TUnattendedRun::ReceiveMail(TSettingFile& project, const QString& projectPath) {
    TMailReveiveConfig& settings = *project.ReceiveConfig;
    const QString problem = settings.Validate();
    if (!problem.isEmpty()) {
        UnlockMutex();
        UserInteraction().ShowWarning(problem);
        return ReceiveFailed;
    }
    AddLog(QStringLiteral("メールを受信します。"));
    // Each saved message is recorded in the project at once, so a later failure never makes the
    // next run fetch it again; a record that cannot be written stops the run.
    const TReceiveOutcome outcome =
        FReceiver(settings, [&project, &projectPath] { project.SaveUidl(projectPath); });
    if (outcome.Result != 0)
        return outcome.UidlRecordFailed ? SaveFailed : ReceiveFailed;
    try {
        project.SavePop3Config(projectPath);
    } catch (const Exception& e) {
        // Without its UIDLs the next run would receive the same mails again: nothing is converted.
        UnlockMutex();
        UserInteraction().ShowError(e.Message());
        return SaveFailed;
    }
    return Done;
}
