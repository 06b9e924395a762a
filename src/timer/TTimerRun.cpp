#include "TTimerRun.h"

#include "CSV.h"
#include "Exceptions.h"
#include "Interrupt.h"
#include "RunLock.h"
#include "TCSVConverter.h"
#include "TCSVConverterMaker.h"
#include "TCSVSaveParam.h"
#include "TMailReveiveConfig.h"
#include "TRunRecord.h"
#include "TSettingFile.h"
#include "TTimerLog.h"
#include "TTimerLogUserInteraction.h"
#include "TTimerProject.h"
#include "TTimerReceive.h"
#include "TimerClock.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"

#include <QFileInfo>

namespace {
QString Message(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}
} // namespace

TTimerRun::TTimerRun(TTimerLog& log, ITimerRunHost& host) : FTimerLog(log), FHost(host) {}

TTimerRun::~TTimerRun() = default;

QString TTimerRun::TimeStamp() {
    return TimerClock::Now().ToQDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

void TTimerRun::ProcessMessages() {
    FLogOnly->RunWithWindow([this] { FHost.ProcessMessages(); });
}

void TTimerRun::AddMemoLine(const QString& line) {
    if (FView)
        FView->AddMemoLine(line);
}

void TTimerRun::SetStatusText(const QString& text) {
    if (FView)
        FView->SetStatusText(text);
}

bool TTimerRun::RunItem(const TTimerProjectItem& item) {
    const QString path = item.GetKlxFilename();
    if (!QFileInfo(path).isFile()) {
        FTimerLog.AddError(path + QStringLiteral("ファイルが見つかりません。"));
        return true;
    }
    TTimerLogUserInteraction logOnly(FTimerLog, UserInteraction());
    TScopedUserInteraction scope(&logOnly);
    FLogOnly = &logOnly;
    struct Forget {
        TTimerLogUserInteraction*& ui;
        ~Forget() { ui = nullptr; }
    } forget{FLogOnly};
    FCsvFileName = item.GetCsvFilename();
    FNewFile = item.GetSaveType() == 1;
    FCsvFileEncoding = item.GetCsvFileEncoding();

    bool failed = true;
    try {
        // Everything from here touches the project's mail: an unattended run of keltramain on the
        // same mail must not fetch, convert or move it at the same time. The kernel drops the lock
        // when the process ends, a crash included.
        Platform::TRunLock lock(Platform::UnattendedRunLockName());
        if (!WaitForRunLock(lock))
            return false;
        // What a run of the project that ended part way left is finished or undone first.
        const TRunRecord::TResolved resolved = TRunRecord::ResolveProject(path);
        for (const QString& note : resolved.Notes)
            FTimerLog.Add(TimeStamp() + QLatin1Char(' ') + note);
        for (const QString& failure : resolved.Failures)
            FTimerLog.AddError(failure);
        TSettingFile project;
        project.Load(path);
        if (project.ReceiveConfig->Pop3Config.Enabled) {
            // A receive that fails ends the run as failed, so the log window tells of it.
            // Each saved message is recorded in the project at once, so a run that stops never
            // leaves one that the next run would fetch and convert again.
            if (!ReceiveForSchedule(*project.ReceiveConfig, FTimerLog,
                                    [&project, &path] { project.SaveUidl(path); }))
                return true;
            project.SavePop3Config(path);
        }
        TParamFormConvert::GetInstance().Load(path);
        // Scheduled runs never sort, never quit Outlook and read mail bodies as plain text.
        TCSVConverterMaker::TProjectRunOptions options;
        options.Sort = false;
        options.ExitOutlook = false;
        options.ParseBodyHtml = false;
        const std::unique_ptr<TCSVConverter> converter =
            TCSVConverterMaker::CreateProjectConverter(project, path, options);
        FProjectPath = path;

        const std::vector<QString> names = converter->GetParamNames();
        FResult.SetColumnCount(int(names.size()));
        FResult.SetHeader(names);
        FView = FHost.CreateRunView(*this);
        failed = Execute(*converter);
    } catch (const std::exception& e) {
        FTimerLog.AddError(Message(e));
        failed = true;
    }
    FView.reset();
    // The run, its after-tasks and its log are done: a signal held since its save ends the program now.
    Platform::ReleaseInterrupts();
    return failed;
}

bool TTimerRun::WaitForRunLock(Platform::TRunLock& lock) {
    if (lock.TryLock())
        return true;
    FTimerLog.Add(TimeStamp() + QStringLiteral(" ほかの自動実行が終わるのを待っています。"));
    FHost.SetWaitingForOtherRun(true);
    struct Done {
        ITimerRunHost& host;
        ~Done() { host.SetWaitingForOtherRun(false); }
    } done{FHost};
    for (;;) {
        if (FCancel || FHost.IsTerminating()) {
            FTimerLog.Add(TimeStamp() + QStringLiteral(" 変換処理を中断しました。"));
            return false;
        }
        FLogOnly->RunWithWindow([this] { FHost.WaitForMessages(250); });
        if (lock.TryLock())
            return true;
    }
}

bool TTimerRun::Execute(TCSVConverter& converter) {
    bool failed = false;
    const std::vector<TOrderedParamString> params = converter.GetParams();
    if (FView)
        FView->ClearMemo();
    const QString started = TimeStamp() + QStringLiteral(" 変換処理を開始しました。");
    AddMemoLine(started);
    FTimerLog.Add(started);
    FHost.SetTrayConverting();
    try {
        const int count = converter.GetMailCount();
        if (FView) {
            FView->SetItemCount(0);
            FView->SetProgress(0, count);
            if (std::any_of(params.begin(), params.end(),
                            [](const TOrderedParamString& p) { return !p.IsSingleLine(); }))
                FView->DoubleRowHeight();
        }
        ProcessMessages();

        bool goOn = true;
        int position = 0;
        for (converter.First(); !converter.IsEnd(); converter.Next()) {
            if (FCancel || FHost.IsTerminating()) {
                FTimerLog.Add(TimeStamp() + QStringLiteral(" 変換処理を中断しました。"));
                goOn = false;
                break;
            }
            ++position;
            const QString progress = QStringLiteral("(%1/%2)").arg(position).arg(count);
            if (FView)
                FView->SetProgress(position, count);
            SetStatusText(progress);
            ProcessMessages();
            try {
                TCSVConvertResult::TRows rows = converter.ConvertMail();
                if (!rows.empty()) {
                    FResult.AddRows(std::move(rows));
                    if (FView)
                        FView->SetItemCount(FResult.GetRowCount());
                }
            } catch (const std::exception& e) {
                const QString line = progress + QLatin1Char(' ') + Message(e);
                AddMemoLine(line);
                FTimerLog.AddError(line);
                ProcessMessages();
                failed = true;
            }
        }
        if (FView)
            FView->SetItemCount(FResult.GetRowCount());
        ProcessMessages();

        // The rows and the after-tasks that follow them are one record: a run that ends anywhere
        // between is finished or undone by the next one.
        TRunRecord record(FProjectPath);
        if (goOn)
            record.SetAfterTasks(converter.PlanAfterTasks());
        QString reason;
        if (goOn && !SaveCsv(record, reason)) {
            failed = true;
            goOn = false;
            // The file and the system's reason on a second line, as every program tells it.
            FTimerLog.AddError(QStringLiteral("ファイルへの保存に失敗しました。") +
                               (reason.isEmpty() ? QString() : QStringLiteral("\n%1: %2").arg(FCsvFileName, reason)));
        }
        if (goOn) {
            // Only now, with the rows safely written, may the mails be moved and the date go on.
            const QString errors = converter.RunAfterTasks(record);
            if (!errors.isEmpty()) {
                failed = true;
                FTimerLog.AddError(errors);
                AddMemoLine(errors);
                ProcessMessages();
            }
        }
        const QString ended = TimeStamp() + QStringLiteral(" 変換処理を終了しました。");
        AddMemoLine(ended);
        FTimerLog.Add(ended);
    } catch (const std::exception& e) {
        AddMemoLine(Message(e));
        FTimerLog.AddError(Message(e));
        ProcessMessages();
        failed = true;
    }
    AddMemoLine(QStringLiteral("変換処理を終了しました。"));
    if (FView)
        FView->HideProgress();
    SetStatusText(QStringLiteral("変換処理を終了しました。"));
    ProcessMessages();
    FHost.SetTrayIdle();
    return failed;
}

bool TTimerRun::SaveCsv(TRunRecord& record, QString& reason) {
    const TParamFormConvert& preferences = TParamFormConvert::GetInstance();
    Csv::TCsvSaveFile writer(FCsvFileName, QStringLiteral("\n"),
                             uint16_t(TCSVSaveParam::EncodingToCodePage(FCsvFileEncoding == 1 ? 1 : 0)));
    writer.SetLinefeedCode(preferences.GetCsvLinefeed());
    writer.SetRunRecord(&record);
    // The after-tasks of a saved run go to their end; Run lets a signal that came meanwhile act then.
    writer.HoldInterruptsOnCompletion();
    const bool saved = FResult.SaveCsv(writer, FNewFile, preferences.IsCsvFileWriteColumn());
    for (const QString& note : writer.GetNotes()) {
        AddMemoLine(note);
        FTimerLog.Add(TimeStamp() + QLatin1Char(' ') + note);
    }
    if (!saved) {
        reason = writer.GetErrorString();
        return false;
    }
    if (const QString lost = writer.LostCharactersWarning(); !lost.isEmpty()) {
        AddMemoLine(lost);
        FTimerLog.Add(TimeStamp() + QLatin1Char(' ') + lost);
    }
    SetStatusText(QStringLiteral("保存しました。"));
    return true;
}
