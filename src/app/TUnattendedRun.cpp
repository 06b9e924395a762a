#include "TUnattendedRun.h"

#include "CSV.h"
#include "ConvertAfterTask.h"
#include "EMail.h"
#include "Exceptions.h"
#include "FileOps.h"
#include "TCSVConvertResult.h"
#include "TCSVConverter.h"
#include "TCSVConverterMaker.h"
#include "TCSVSaveParam.h"
#include "TEmlReceiveWorker.h"
#include "TRelvoxConfig.h"
#include "TSettingFile.h"
#include "Tautoexecparam.h"
#include "Tmailtype.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Shared by every unattended run of the user, so runs started together wait for each other.
const QString kRunMutexName = QStringLiteral("15D3E3B7-1C1A-436B-B484-EEC9BAAE6C28");

// The system's reason why the path is not an existing file (or folder) that can be read; empty when
// nothing is wrong with it.
QString ReadProblem(const QString& path, bool folder) {
    if (path.isEmpty())
        return {};
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    int err = 0;
    if (stat(name.constData(), &st) != 0)
        err = errno;
    else if (folder != S_ISDIR(st.st_mode))
        err = folder ? ENOTDIR : EISDIR;
    else if (access(name.constData(), folder ? R_OK | X_OK : R_OK) != 0)
        err = errno;
    return err ? Platform::SystemErrorText(err) : QString();
}

// The same for a file about to be written: its folder, the file itself, then the free space.
QString WriteProblem(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QString reason = ReadProblem(folder, true);
    if (reason.isEmpty() && access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        reason = Platform::SystemErrorText(errno);
    if (reason.isEmpty() && info.isDir())
        reason = Platform::SystemErrorText(EISDIR);
    if (reason.isEmpty() && info.exists() && access(QFile::encodeName(path).constData(), W_OK) != 0)
        reason = Platform::SystemErrorText(errno);
    struct statvfs fs {};
    if (reason.isEmpty() && statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0)
        reason = Platform::SystemErrorText(ENOSPC);
    return reason;
}

// The second line of a message about a file or folder: the path and, when known, the reason.
QString PathLine(const QString& path, const QString& reason) {
    return QLatin1Char('\n') + path + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

// A second line only when the system tells what is wrong with the path.
QString ReadProblemLine(const QString& path, bool folder) {
    const QString reason = ReadProblem(path, folder);
    return reason.isEmpty() ? QString() : PathLine(path, reason);
}

void WriteToStandardError(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The path behind a project that cannot run: its mail location, else its move-to folder, checked in
// the order the converter builder checks them.
QString SourceProblemLine(const TSettingFile& project) {
    if (project.GetParams().empty())
        return {};
    if (project.MailType != MailType::Outlook) {
        const bool folder =
            project.MailType == MailType::EmlFolder || project.MailType == MailType::TextFolder;
        if (const QString line = ReadProblemLine(project.MailDirectory, folder); !line.isEmpty())
            return line;
    }
    if (project.AfterTaskMoveMail && project.AfterTaskMoveType == TConvertAfterTask::MoveFolder)
        return ReadProblemLine(project.AfterTaskMoveDir, true);
    return {};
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
        if (!FMutex->TryLock()) {
            AddLog(QStringLiteral("ほかの自動実行が終わるのを待っています。"));
            FMutex->Lock();
        }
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
            throw Exception(QStringLiteral("プロジェクトファイルが見つかりません。") +
                            ReadProblemLine(projectPath, false));
        // The project holds the UIDL store and the continue date that the run before may still be
        // changing, so it is read only once the lock is ours.
        LockMutex();
        try {
            project.Load(projectPath);
        } catch (const Exception& e) {
            throw Exception(e.Message() + ReadProblemLine(projectPath, false));
        }
        TParamFormConvert::GetInstance().Load(projectPath);
        if (const TLoadMailCondition* given = params.GetLoadCondition()) {
            // The command line gives the date only; the project's header filters stay.
            TLoadMailCondition condition = *given;
            if (const TLoadMailCondition* own = project.GetLoadCondition())
                condition.SetFilterRules(own->GetFilterRules());
            project.SetLoadCondition(condition);
        }
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
        UnlockMutex();
        return BadProject;
    }

    if (project.ReceiveConfig->Pop3Config.Enabled && ReceiveMail(project, projectPath) != 0) {
        UnlockMutex();
        return ReceiveFailed;
    }

    std::unique_ptr<TCSVConverter> converter;
    try {
        converter = TCSVConverterMaker::CreateProjectConverter(project, projectPath, {});
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message() + SourceProblemLine(project));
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
            UserInteraction().ShowError(QStringLiteral("ファイルの保存に失敗しました。") +
                                        PathLine(csvPath, WriteProblem(csvPath)));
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

int TUnattendedRun::ReceiveMail(TSettingFile& project, const QString& projectPath) {
    TMailReveiveConfig& settings = *project.ReceiveConfig;
    const QString problem = settings.Validate();
    if (!problem.isEmpty()) {
        UserInteraction().ShowWarning(problem);
        return 2;
    }
    AddLog(QStringLiteral("メールを受信します。"));
    TEmlReceiveWorker worker(settings);
    worker.SetOnLog([this](const QString& text, bool detail) {
        if (!detail)
            AddLog(text);
    });
    const int outcome = worker.Run();
    if (outcome == 0) {
        try {
            project.SavePop3Config(projectPath);
        } catch (const Exception& e) {
            UserInteraction().ShowWarning(e.Message());
        }
    }
    return outcome;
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
