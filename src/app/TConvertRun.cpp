#include "TConvertRun.h"

#include "CSV.h"
#include "Exceptions.h"
#include "FileUtils.h"
#include "Interrupt.h"
#include "PathProblem.h"
#include "TCSVConverter.h"
#include "TCSVConverterMaker.h"
#include "TCSVSaveParam.h"
#include "TRelvoxConfig.h"
#include "TRunRecord.h"
#include "TSettingFile.h"
#include "Tautoexecparam.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"
#include "UtilityVclUtils.h"

#include <QDir>
#include <QFileInfo>

#include <new>

namespace {

// Counts a piece of work during which window messages run and the run must not go away.
class TBusy {
public:
    explicit TBusy(int& counter) : FCounter(counter) { ++FCounter; }
    ~TBusy() { --FCounter; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    int& FCounter;
};

QString ProgressText(int position, int count) {
    return QStringLiteral("(%1/%2)").arg(position).arg(count);
}

} // namespace

void TConvertRun::ApplyRunDate(TSettingFile& project, const TLoadMailCondition& runDate) {
    // The command line gives the date only; the project's header filters stay.
    TLoadMailCondition condition = runDate;
    if (const TLoadMailCondition* own = project.GetLoadCondition())
        condition.SetFilterRules(own->GetFilterRules());
    project.SetLoadCondition(condition);
}

TConvertRun::TConvertRun(const TSettingFile& project, const QString& projectPath)
    : FConverter(TCSVConverterMaker::CreateProjectConverter(project, projectPath, {})),
      FProjectPath(projectPath) {
    const std::vector<QString> names = FConverter->GetParamNames();
    FResultTable.SetColumnCount(int(names.size()));
    FResultTable.SetHeader(names);

    FUseErrorMail = project.UseErrorMail;
    FMailServer = *project.MailServerConfig;
    FErrorMail = project.ErrorMail;
}

TConvertRun::~TConvertRun() = default;

const TLoadMailCondition* TConvertRun::GetContinuedCondition() const {
    return FConverter->GetLoadMailCondition();
}

bool TConvertRun::HasMultiLineParam() const {
    for (const TOrderedParamString& p : FConverter->GetParams())
        if (!p.IsSingleLine())
            return true;
    return false;
}

void TConvertRun::AddLog(const QString& text) {
    if (FView)
        FView->AddLog(text);
}

void TConvertRun::SetStatusText(const QString& text) {
    if (FView)
        FView->SetStatusText(text);
}

int TConvertRun::Run() {
    FRunning = true;
    AddLog(QStringLiteral("変換処理を開始しました。"));
    int result = Failed;
    try {
        const int count = FConverter->GetMailCount();
        if (FView)
            FView->SetMailCount(count);
        UserInteraction().ProcessMessages();
        result = ConvertLoop();
        if (FView)
            FView->ResultChanged();
        UserInteraction().ProcessMessages();
        if (result == Finished) {
            // Sorted before the first save, which the after-tasks wait for.
            if (!FConverter->GetSortInfos().empty()) {
                AddLog(QStringLiteral("変換結果をソートします。"));
                FResultTable.Sort(FConverter->GetSortInfos());
                if (FView)
                    FView->ResultChanged();
                AddLog(QStringLiteral("変換結果をソートしました。"));
            }
            FAfterTasksPending = true;
        }
    } catch (const Exception& e) {
        AddLog(e.Message());
        result = Failed;
    } catch (const std::bad_alloc&) {
        // Opening a source may run out of memory too; the run fails, the program goes on.
        AddLog(QStringLiteral("メモリが足りないため、変換できませんでした。"));
        result = Failed;
    }
    FResult = result;
    FRunning = false;
    FFinished = true;
    AddLog(QStringLiteral("変換処理を終了しました。"));
    SetStatusText(QStringLiteral("変換処理を終了しました。"));
    if (FView)
        FView->RunEnded(result == Failed);
    return result;
}

int TConvertRun::ConvertLoop() {
    const int count = FConverter->GetMailCount();
    int position = 0;
    for (FConverter->First(); !FConverter->IsEnd(); FConverter->Next()) {
        if (FCancel)
            return Cancelled;
        ++position;
        if (FView)
            FView->StepProgress(position, count);
        UserInteraction().ProcessMessages();
        // A close may have come while messages ran.
        if (FCancel)
            return Cancelled;
        try {
            TCSVConvertResult::TRows rows = FConverter->ConvertMail();
            if (!rows.empty()) {
                FResultTable.AddRows(std::move(rows));
                if (FView)
                    FView->ResultChanged();
            }
        } catch (const EMailTooLargeError& e) {
            // No mail is that large: the file is left where it is, and the others go on.
            AddLog(ProgressText(position, count) + QLatin1Char(' ') + e.Message() +
                   QStringLiteral("このメールは変換しません。"));
        } catch (const Exception& e) {
            AddLog(ProgressText(position, count) + QLatin1Char(' ') + e.Message());
            return Failed;
        }
        if (FProgressLogInterval > 0 && (position % FProgressLogInterval == 0 || position == count))
            AddLog(ProgressText(position, count));
    }
    if (FProgressLogInterval > 0)
        AddLog(QStringLiteral("%1通のメールから%2行を変換しました。")
                   .arg(position)
                   .arg(FResultTable.GetRowCount()));
    return Finished;
}

void TConvertRun::Cancel() {
    if (FCancel)
        return;
    FCancel = true;
    AddLog(QStringLiteral("キャンセルボタンが押されました。"));
}

void TConvertRun::RequestClose() {
    FCloseRequested = true;
    FCancel = true;
}

void TConvertRun::ReportFailure() {
    AddLog(QStringLiteral("変換に失敗したメールがあります。"));
    SendErrorMail();
}

namespace {

void SendMail(bool use, const TMailServerConfig& server, const TSettingFileBase::TMailData& mail,
              const std::function<void(const QString&)>& log, const std::function<void()>& starting) {
    if (!use)
        return;
    if (!TRelvoxConfig::Exists()) {
        UserInteraction().ShowWarning(TRelvoxConfig::ProgramFileName() +
                                      QStringLiteral("が見つかりません。"));
        return;
    }
    log(QStringLiteral("エラーメールを送信します。"));
    starting();
    QString body;
    for (const QString& line : mail.Body)
        body += line + QStringLiteral("\r\n");
    // Bounded: a program that hangs is given up after a while and logged.
    const TRelvoxConfig::TSendResult sent =
        TRelvoxConfig::SendErrorMail(server, mail.From, mail.To, mail.Subject, body);
    if (!sent.Sent && !sent.ErrorMessage.isEmpty())
        log(sent.ErrorMessage);
}

} // namespace

void TConvertRun::SendErrorMail(const TSettingFile& project, const std::function<void(const QString&)>& log) {
    SendMail(project.UseErrorMail, *project.MailServerConfig, project.ErrorMail, log, [] {});
}

void TConvertRun::SendErrorMail() {
    const TBusy busy(FBusy);
    SendMail(
        FUseErrorMail, FMailServer, FErrorMail, [this](const QString& text) { AddLog(text); },
        [this] { SetStatusText(QStringLiteral("エラーメールを送信します。")); });
}

// ---- saving

bool TConvertRun::SaveCommand(IConvertSaveDialogs& dialogs, TCSVSaveParam& saveParam) {
    QString path;
    if (!saveParam.FileName.isEmpty() && QFileInfo(saveParam.FileName).absoluteDir().exists())
        path = saveParam.FileName;
    int encoding = saveParam.FileEncoding;
    if (!dialogs.GetCsvFileName(path, encoding))
        return false;
    const int codePage = TCSVSaveParam::EncodingToCodePage(encoding);
    int mode = TCSVSaveParam::SaveTypeOverwrite;
    bool backup = false;
    const bool existed = QFileInfo::exists(path);
    if (existed) {
        if (!ConfirmExistingFile(dialogs, saveParam, path, codePage, mode, backup))
            return false;
        if (mode == TCSVSaveParam::SaveTypeOverwrite || mode == TCSVSaveParam::SaveTypeAppend)
            saveParam.SaveType = mode;
        saveParam.MakeBackup = backup;
        saveParam.FileName = path;
        saveParam.SetFileEncoding(encoding);
    }
    UserInteraction().ProcessMessages();
    if (SaveCsv(path, mode, backup, codePage)) {
        // An append goes on in the file's own encoding: the options keep the one written, so the
        // next save into the file does not ask about the encoding again.
        if (existed)
            saveParam.SetFileEncoding(FSavedCodePage == 65001 ? TCSVSaveParam::EncodingUtf8
                                                              : TCSVSaveParam::EncodingAnsi);
        return true;
    }
    UserInteraction().ShowError(SaveFailureMessage(path));
    SetStatusText(QStringLiteral("ファイルの保存に失敗しました。"));
    return false;
}

bool TConvertRun::ConfirmExistingFile(IConvertSaveDialogs& dialogs, const TCSVSaveParam& saveParam,
                                      const QString& path, int codePage, int& mode, bool& backup) {
    try {
        const TParamFormConvert& preferences = TParamFormConvert::GetInstance();
        if (!AskSaveMode(dialogs, saveParam, path, preferences.GetCsvFileExistConfirm(),
                         preferences.GetCsvFileBackup(), mode, backup)) {
            SetStatusText(QStringLiteral("同名のファイルが既に存在するため処理をキャンセルしました。"));
            return false;
        }
        if (mode == TCSVSaveParam::SaveTypeAppend && TFileUtils::GetFileEncodingFromBom(path) != codePage &&
            UserInteraction().Ask(
                QStringLiteral("保存されているファイルのエンコーディングと\n指定されたエンコー"
                               "ディングは異なります。\nファイルに保存しますか？"),
                IUserInteraction::Buttons::YesNoCancel,
                IUserInteraction::Answer::Yes) != IUserInteraction::Answer::Yes) {
            SetStatusText(QStringLiteral("ファイルのエンコーディングが異なるため処理をキャンセルしました。"));
            return false;
        }
        return true;
    } catch (const Exception& e) {
        UserInteraction().ShowWarning(e.Message());
        SetStatusText(e.Message());
        return true;
    }
}

bool TConvertRun::AskSaveMode(IConvertSaveDialogs& dialogs, const TCSVSaveParam& saveParam,
                              const QString& path, int existConfirm, int backupPreference, int& mode,
                              bool& backup) {
    if (existConfirm == 3) {
        UserInteraction().ShowWarning(
            QStringLiteral("同名のファイルが既に存在するため処理をキャンセルします。"));
        return false;
    }
    if (existConfirm != 0 && backupPreference != 0) {
        mode = existConfirm == 1 ? TCSVSaveParam::SaveTypeOverwrite : TCSVSaveParam::SaveTypeAppend;
        backup = backupPreference == 1;
        return true;
    }
    mode = existConfirm == 0   ? saveParam.SaveType
           : existConfirm == 1 ? TCSVSaveParam::SaveTypeOverwrite
                               : TCSVSaveParam::SaveTypeAppend;
    backup = backupPreference == 0 ? saveParam.MakeBackup : backupPreference == 1;
    return dialogs.AskSaveMode(path, mode, backup);
}

bool TConvertRun::SaveCsv(const QString& path, int mode, bool backup, int codePage, bool unattended) {
    const TBusy busy(FBusy);
    FSaveError.clear();
    FWriteError.clear();
    FSavedAppend = mode != TCSVSaveParam::SaveTypeOverwrite;
    const TParamFormConvert& preferences = TParamFormConvert::GetInstance();
    // A CSV the user made read-only is kept: no backup is made for a save that cannot follow.
    if (mode == TCSVSaveParam::SaveTypeOverwrite) {
        if (const QString reason = ReplaceProblem(path); !reason.isEmpty()) {
            FWriteError = reason;
            return false;
        }
    }
    Csv::TCsvSaveFile writer(path, QStringLiteral("\n"), uint16_t(codePage), Csv::TCsvUtility::cqDefault);
    writer.SetLinefeedCode(preferences.GetCsvLinefeed());
    // The rows and the after-tasks that follow them are one record: a run that ends anywhere between
    // is finished or undone by the next one, so each mail is converted once.
    TRunRecord record(FProjectPath);
    if (FAfterTasksPending)
        record.SetAfterTasks(FConverter->PlanAfterTasks());
    writer.SetRunRecord(&record);
    // Once the CSV is complete the after-tasks must run to their end, or a signal would leave the
    // mails half moved behind a status that says nothing changed.
    writer.HoldInterruptsOnCompletion();
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    const auto logNotes = [&] {
        for (const QString& note : writer.GetNotes())
            AddLog(note);
    };
    if (backup && !writer.Backup()) {
        logNotes();
        // Nobody is there to answer in an unattended run: the save fails and says why.
        if (unattended) {
            FSaveError = QStringLiteral("バックアップファイル%1を作成できませんでした。")
                             .arg(Csv::TCsvSaveFile::BackupFileName(path)) +
                         (writer.GetErrorString().isEmpty() ? QString()
                                                            : QStringLiteral("\n") + writer.GetErrorString());
            return false;
        }
        if (UserInteraction().Ask(
                QStringLiteral("バックアップファイルの作成に失敗しました。\n処理を続けますか？"),
                IUserInteraction::Buttons::YesNo,
                IUserInteraction::Answer::Yes) == IUserInteraction::Answer::No)
            return false;
    }
    logNotes();
    const bool saved = FResultTable.SaveCsv(writer, mode == TCSVSaveParam::SaveTypeOverwrite,
                                            preferences.IsCsvFileWriteColumn());
    logNotes();
    if (!saved) {
        FWriteError = writer.GetErrorString();
        return false;
    }
    FSavedCodePage = writer.GetCodePage();
    // The file is written as asked; the user learns what it could not hold.
    if (const QString lost = writer.LostCharactersWarning(); !lost.isEmpty())
        AddLog(lost);
    SetStatusText(QStringLiteral("保存しました。"));
    if (FProgressLogInterval > 0)
        AddLog(QStringLiteral("%1行を保存しました。(%2)").arg(FResultTable.GetRowCount()).arg(path));
    if (FAfterTasksPending)
        RunAfterTasks(record);
    // An unattended run keeps the hold to its end, and then ends with its own status.
    if (!unattended)
        Platform::ReleaseInterrupts();
    return true;
}

void TConvertRun::RunAfterTasks(TRunRecord& record) {
    FAfterTasksPending = false;
    try {
        const QString failures = FConverter->RunAfterTasks(record);
        if (failures.isEmpty()) {
            if (FConverter->IsExitOutlook)
                TCSVConverter::ExitOutlook();
            return;
        }
        AddLog(failures);
    } catch (const Exception& e) {
        AddLog(e.Message());
    }
    FResult = Failed;
    if (FView)
        FView->RunEnded(true);
    ReportFailure();
}

void TConvertRun::AutoSave(const TAutoExecParam& params) {
    const QString path = params.GetCsvFile();
    const int codePage = TCSVSaveParam::EncodingToCodePage(params.GetFileEncoding());
    // The command line decides without a question; the log keeps that the encodings differ.
    if (params.GetSaveType() == TCSVSaveParam::SaveTypeAppend && QFileInfo(path).isFile() &&
        QFileInfo(path).size() > 0 && TFileUtils::GetFileEncodingFromBom(path) != codePage)
        AddLog(QStringLiteral("保存されているファイルのエンコーディングと指定されたエンコーディングは異なりま"
                              "す。\n%1")
                   .arg(path));
    if (!SaveCsv(path, params.GetSaveType(), params.GetMakeBackup(), codePage, true))
        throw Exception(SaveFailureMessage(path));
}

QString TConvertRun::SaveFailureMessage(const QString& path) const {
    const QString failed = QStringLiteral("ファイルの保存に失敗しました。");
    if (!FSaveError.isEmpty())
        return failed + PathLine(path, QString()) + QLatin1Char('\n') + FSaveError;
    // What the system says about the path now (the folder, when that is what is wrong), else what the
    // writer met on its way.
    QString at = path;
    const QString reason = WriteProblem(path, FSavedAppend, &at);
    return failed + PathLine(reason.isEmpty() ? path : at, reason.isEmpty() ? FWriteError : reason);
}

TConvertRun::TExitCode TConvertRun::EndUnattended(const TAutoExecParam& params,
                                                  const std::function<void()>& releaseLock) {
    if (FResult == Failed)
        ReportFailure();
    if (FResult != Finished)
        return RunFailed;
    try {
        AutoSave(params);
    } catch (const Exception& e) {
        // The mail before the box, which may wait for nobody; nor do other runs wait for it.
        SendErrorMail();
        if (releaseLock)
            releaseLock();
        UserInteraction().ShowError(e.Message());
        return SaveFailed;
    }
    return FResult == Finished ? Done : RunFailed;
}
