#include "TUnattendedRun.h"

#include "CSV.h"
#include "EMail.h"
#include "Exceptions.h"
#include "TCSVConvertResult.h"
#include "TCSVConverter.h"
#include "TCSVConverterMaker.h"
#include "TCSVSaveParam.h"
#include "TConvertAfterTaskLoadMailConditionContinue.h"
#include "TEmlReceiveWorker.h"
#include "TRelvoxConfig.h"
#include "TSettingFile.h"
#include "Tautoexecparam.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// Shared by every unattended run of the user, so runs started together wait for each other.
const QString kRunMutexName = QStringLiteral("15D3E3B7-1C1A-436B-B484-EEC9BAAE6C28");

void WriteToStandardError(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

TUnattendedRun::TUnattendedRun(TLogHandler log) : FLog(log ? std::move(log) : WriteToStandardError) {}

TUnattendedRun::~TUnattendedRun() = default;

void TUnattendedRun::AddLog(const QString& text) {
    FLog(text);
}

void TUnattendedRun::LockMutex() {
    try {
        if (!FMutex)
            FMutex = std::make_unique<Platform::TRunLock>(kRunMutexName);
        FMutex->Lock();
    } catch (const Exception& e) {
        FMutex.reset();
        throw Exception(QStringLiteral("ミューテックスの取得に失敗しました。\n") + e.Message());
    }
}

void TUnattendedRun::UnlockMutex() {
    FMutex.reset();
}

TUnattendedRun::TExitCode TUnattendedRun::RunAutoExec() {
    const TAutoExecParam& params = TAutoExecParam::GetInstance();
    const QString projectPath = params.GetProjectFile();
    TSettingFile project;
    try {
        if (!QFileInfo(projectPath).isFile())
            throw Exception(QStringLiteral("プロジェクトファイルが見つかりません。"));
        project.Load(projectPath);
        TParamFormConvert::GetInstance().Load(projectPath);
        if (const TLoadMailCondition* condition = params.GetLoadCondition())
            project.SetLoadCondition(*condition);
        LockMutex();
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
        return BadProject;
    }

    if (project.ReceiveConfig->Pop3Config.Enabled) {
        const TExitCode received = ReceiveMail(project, projectPath);
        if (received != Done) {
            UnlockMutex();
            return received;
        }
    }

    std::unique_ptr<TCSVConverter> converter;
    try {
        TCSVConverterMaker maker;
        maker.SetParams(project.GetParams());
        maker.SetSource(project.MailType, project.MailDirectory);
        if (const TLoadMailCondition* condition = project.GetLoadCondition())
            maker.SetLoadMailCondition(*condition);
        if (project.AfterTaskMoveMail)
            maker.SetAfterTask(project.AfterTaskMoveType, project.AfterTaskMoveDir);
        maker.SetSortInfos(project.SortInfos);
        maker.SetParamRepeat(project.ParamRepeat);
        maker.AttachedFileSaveDir = project.AttachedFileSaveDir;
        maker.ExitOutlook = project.ExitOutlook;
        maker.SetWithInlineText(project.WithInlineText);
        maker.ParseBodyHtml = project.ParseBodyHtml;
        maker.Validate(true);
        converter = maker.CreateConverter();
        converter->AddAfterTask(std::make_unique<TConvertAfterTaskLoadMailConditionContinue>(
            converter->GetLoadMailCondition(), projectPath));
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
        UnlockMutex();
        return BadProject;
    }

    TCSVConvertResult result;
    const std::vector<QString> names = converter->GetParamNames();
    result.SetColumnCount(int(names.size()));
    result.SetHeader(names);

    AddLog(QStringLiteral("変換処理を開始しました。"));
    int outcome = 2;
    try {
        outcome = ConvertLoop(*converter, result);
        // The CSV is written before the after-tasks move or delete the mails it came from, so a
        // failed save never loses them.
        if (outcome == 0 && !converter->GetSortInfos().empty()) {
            AddLog(QStringLiteral("変換結果をソートします。"));
            result.Sort(converter->GetSortInfos());
            AddLog(QStringLiteral("変換結果をソートしました。"));
        }
    } catch (const Exception& e) {
        AddLog(e.Message());
        outcome = 2;
    }

    TExitCode code = Done;
    if (outcome == 0) {
        const QString csvPath = params.GetCsvFile();
        if (!SaveCsv(result, csvPath, params.GetSaveType(), params.GetMakeBackup(),
                     TCSVSaveParam::EncodingToCodePage(params.GetFileEncoding()))) {
            UserInteraction().ShowError(QStringLiteral("ファイルの保存に失敗しました。\n") + csvPath);
            code = SaveFailed;
        } else {
            AddLog(QStringLiteral("%1行を保存しました。(%2)").arg(result.GetRowCount()).arg(csvPath));
            try {
                const QString failures = converter->RunAfterTasks();
                if (!failures.isEmpty()) {
                    AddLog(failures);
                    outcome = 2;
                } else if (converter->IsExitOutlook) {
                    TCSVConverter::ExitOutlook();
                }
            } catch (const Exception& e) {
                AddLog(e.Message());
                outcome = 2;
            }
        }
    }
    AddLog(QStringLiteral("変換処理を終了しました。"));
    if (outcome == 2) {
        AddLog(QStringLiteral("変換に失敗したメールがあります。"));
        SendErrorMail(project);
        code = code == Done ? RunFailed : code;
    } else if (code == SaveFailed) {
        SendErrorMail(project);
    }
    UnlockMutex();
    return code;
}

int TUnattendedRun::ConvertLoop(TCSVConverter& converter, TCSVConvertResult& result) {
    const int count = converter.GetMailCount();
    int position = 0;
    for (converter.First(); !converter.IsEnd(); converter.Next()) {
        ++position;
        const QString progress = QStringLiteral("(%1/%2)").arg(position).arg(count);
        try {
            TCSVConvertResult::TRows rows = converter.ConvertMail();
            if (!rows.empty())
                result.AddRows(std::move(rows));
        } catch (const Exception& e) {
            AddLog(progress + QLatin1Char(' ') + e.Message());
            return 2;
        }
        if (FProgressInterval > 0 && (position % FProgressInterval == 0 || position == count))
            AddLog(progress);
    }
    AddLog(QStringLiteral("%1通のメールから%2行を変換しました。").arg(position).arg(result.GetRowCount()));
    return 0;
}

bool TUnattendedRun::SaveCsv(const TCSVConvertResult& result, const QString& path, int saveMode, bool backup,
                             int codePage) {
    TParamFormConvert& preferences = TParamFormConvert::GetInstance();
    Csv::TCsvSaveFile writer(path, QStringLiteral("\n"), uint16_t(codePage), Csv::TCsvUtility::cqDefault);
    writer.SetLinefeedCode(preferences.GetCsvLinefeed());
    if (backup && !writer.Backup() &&
        UserInteraction().Ask(
            QStringLiteral("バックアップファイルの作成に失敗しました。\n処理を続けますか？"),
            IUserInteraction::Buttons::YesNo, IUserInteraction::Answer::No) == IUserInteraction::Answer::No)
        return false;
    return result.SaveCsv(writer, saveMode == 0, preferences.IsCsvFileWriteColumn());
}

TUnattendedRun::TExitCode TUnattendedRun::ReceiveMail(TSettingFile& project, const QString& projectPath) {
    TMailReveiveConfig& settings = *project.ReceiveConfig;
    const QString problem = settings.Validate();
    if (!problem.isEmpty()) {
        UserInteraction().ShowWarning(problem);
        return ReceiveFailed;
    }
    AddLog(QStringLiteral("メールを受信します。"));
    TEmlReceiveWorker worker(settings);
    worker.SetOnLog([this](const QString& text, bool detail) {
        if (!detail)
            AddLog(text);
    });
    if (worker.Run() != 0)
        return ReceiveFailed;
    try {
        project.SavePop3Config(projectPath);
    } catch (const Exception& e) {
        // Without its UIDLs the next run would receive the same mails again: nothing is converted.
        UserInteraction().ShowError(e.Message());
        return SaveFailed;
    }
    return Done;
}

void TUnattendedRun::SendErrorMail(const TSettingFile& project) {
    if (!project.UseErrorMail)
        return;
    if (!TRelvoxConfig::Exists()) {
        UserInteraction().ShowWarning(TRelvoxConfig::ProgramFileName() +
                                      QStringLiteral("が見つかりません。"));
        return;
    }
    AddLog(QStringLiteral("エラーメールを送信します。"));
    QString body;
    for (const QString& line : project.ErrorMail.Body)
        body += line + QStringLiteral("\r\n");
    const TRelvoxConfig::TSendResult sent =
        TRelvoxConfig::SendErrorMail(*project.MailServerConfig, project.ErrorMail.From, project.ErrorMail.To,
                                     project.ErrorMail.Subject, body);
    if (!sent.Sent && !sent.ErrorMessage.isEmpty())
        AddLog(sent.ErrorMessage);
}
