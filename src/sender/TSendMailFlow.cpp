#include "TSendMailFlow.h"

#include "Exceptions.h"
#include "IniLines.h"
#include "Tkappinfo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace sender {

namespace {

QString Now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

void Write(QFile& file, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EInOutError(
            QStringLiteral("%1 に書き込めません。(%2)").arg(file.fileName(), file.errorString()));
}

} // namespace

TSendMailFlow::TSendMailFlow(ISendMailView& view, const QString& jobPath) : FView(view), FJobPath(jobPath) {}

TSendMailFlow::~TSendMailFlow() = default;

void TSendMailFlow::SetTimeouts(int connectMsecs, int readMsecs) {
    FConnectTimeout = connectMsecs;
    FReadTimeout = readMsecs;
}

void TSendMailFlow::Log(const QString& text) {
    FView.SetStatus(text);
    FView.ProcessMessages();
    if (FSendLog)
        Write(*FSendLog, text + QStringLiteral("\r\n"));
}

void TSendMailFlow::Cancel() {
    FCancel = true;
    Log(QStringLiteral("キャンセルされました。"));
}

void TSendMailFlow::Step() {
    FView.SetProgress(++FProgress);
}

TSendMailFlow::TResult TSendMailFlow::RunJob() {
    FRunning = true;
    TResult result = Failed;
    try {
        LoadJob();
        result = !FCancel && SendMail() ? Sent : Cancelled;
    } catch (const Exception& e) {
        Report(e.Message());
    }
    // Whatever happened, the connection and the log are let go before the window closes.
    FSender.reset();
    FSendLog.reset();
    FRunning = false;
    return result;
}

void TSendMailFlow::Report(const QString& message) {
    if (!FView.IsWindowVisible())
        FView.ShowWindow();
    try {
        Log(message);
    } catch (const Exception&) {
        // The send log itself failed; the report goes on without it.
        FSendLog.reset();
        FView.SetStatus(message);
    }
    // Only a job that asks for a box gets one: a caller that waits for this program to end, with
    // nobody at the screen, must never wait for a click. Without a tray icon, 2 shows nothing.
    const int dialog = FJob ? FJob->ErrorDialog : 1;
    bool boxShown = false;
    if (dialog == 1 && FView.CanShowBox()) {
        FView.ShowWarning(message);
        boxShown = true;
    } else if (dialog == 2 && FView.IsTrayIconVisible()) {
        FView.ShowBalloon(QStringLiteral("エラー"), message);
        // The program ends right after; the balloon is to be seen first.
        FView.Wait(2000);
    }
    // Whoever started the program without a box to read, a script or cron, reads why here.
    if (!boxShown)
        FView.WriteError(message);
    if (FJob && !FJob->ErrorLog.isEmpty()) {
        try {
            AppendErrorLog(FJob->ErrorLog, FJobPath, message);
        } catch (const Exception& e) {
            // No window may wait for a person here: the caller is waiting for this program to end.
            FView.SetStatus(e.Message());
            FView.WriteError(e.Message());
        }
    }
}

QFile* TSendMailFlow::OpenLog(const QString& path, const QString& folderError) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw EInOutError(folderError + folder);
    auto file = std::make_unique<QFile>(path);
    // The logs may hold addresses and the job's text: only the owner reads them.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EInOutError(QStringLiteral("%1 を開けません。(%2)").arg(path, file->errorString()));
    if (file->size() == 0 && (file->write("\xEF\xBB\xBF") != 3 || !file->flush()))
        throw EInOutError(QStringLiteral("%1 に書き込めません。(%2)").arg(path, file->errorString()));
    return file.release();
}

void TSendMailFlow::LoadJob() {
    Log(QStringLiteral("設定ファイルを解析します。"));
    if (FJobPath.isEmpty())
        throw Exception(QStringLiteral("設定ファイルが見つかりません。\n"
                                       "送信ジョブファイルのパスを引数に指定してください。"));
    // Looked up from the working folder: the whole path tells a caller where it was looked for.
    if (!QFileInfo::exists(FJobPath))
        throw Exception(QStringLiteral("設定ファイルが見つかりません。\n") +
                        QFileInfo(FJobPath).absoluteFilePath());
    FJob = TProjectFile::Load(FJobPath);
    ApplyWindowState();
    if (!FJob->MailLog.isEmpty())
        FSendLog.reset(OpenLog(FJob->MailLog,
                               QStringLiteral("ログファイルを保存するフォルダーを作成できませんでした。\n")));
}

void TSendMailFlow::ApplyWindowState() {
    if (FJob->WindowState == 0)
        FView.ShowNormal();
    else if (FJob->WindowState == 1)
        FView.ShowInTray();
}

bool TSendMailFlow::SendMail() {
    Step();
    if (FCancel)
        return false;
    Log(QStringLiteral("送信するメールを構築します。"));
    FSender = std::make_unique<TSendMailerIndy10>();
    FSender->SetXMailer(kApplicationTitle + QStringLiteral(" ver. ") + TkAppInfo().GetValue(3));
    FSender->SetTimeouts(FConnectTimeout, FReadTimeout);
    FListener = std::make_unique<TFormSendMailEvent>(*this);
    FSender->AddListener(FListener.get());
    const TMailServerConfig& server = FJob->MailServer;
    FSender->SetSmtp(server.SmtpServer, server.SmtpServerPort, server.SmtpAuthType, server.SmtpUserID,
                     server.SmtpPassword, server.SmtpSSLMethod);
    // The whole mail, attachments read, before any server hears of it: an address or a file that
    // cannot go is refused by name, and the server never sees a send that fails half-way.
    const TSendMailerIndy10::TPreparedMail mail = FSender->Prepare(FJob->MailData);
    Step();

    Log(QStringLiteral("メールサーバーに接続します。"));
    Log(QStringLiteral("-------------------"));
    if (FCancel)
        return false;
    Log(Now());
    if (server.UsePopBeforeSmtp) {
        Log(QStringLiteral("Pop Before SMTPの認証中です。"));
        try {
            FSender->ConnectPop(server.PopServer, server.PopServerPort, server.PopUserID,
                                server.PopUserPassword, server.PopBeforeSmtpTime);
        } catch (const Exception& e) {
            Log(QStringLiteral("Pop Before SMTPの認証に失敗しました。\n") + e.Message());
            throw Exception(e.Message());
        }
        Log(QStringLiteral("Pop Before SMTPの認証に成功しました。"));
    }
    if (FCancel)
        return false;

    Log(QStringLiteral("SMTPサーバに接続します。"));
    try {
        FSender->Connect();
    } catch (const Exception& e) {
        const QString text = QStringLiteral("SMTPサーバの接続に失敗しました。\n") + e.Message();
        Log(text);
        throw Exception(text);
    }
    Log(QStringLiteral("SMTPサーバに接続しました。"));
    Step();
    if (FCancel)
        return false;

    Log(QStringLiteral("メールを送信します。"));
    try {
        FSender->Send(mail);
    } catch (const Exception& e) {
        Log(QStringLiteral("送信に失敗しました。\n") + e.Message());
        throw Exception(e.Message());
    }
    Log(QStringLiteral("メールを送信しました。"));
    FSender->Disconnect();
    return true;
}

QString TSendMailFlow::MaskPasswords(const QString& jobText) {
    // The job's reader sees the same lines, so a section the reader takes for MAIL_SERVER is the one
    // masked here, whatever line breaks the text holds.
    QStringList lines = Platform::SplitIniLines(jobText);
    if (lines.isEmpty())
        return {};
    bool inServer = false;
    for (QString& line : lines) {
        const Platform::IniLine parsed = Platform::ParseIniLine(line);
        if (parsed.kind == Platform::IniLine::Kind::Section) {
            inServer = parsed.name.compare(QLatin1String("MAIL_SERVER"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inServer || parsed.kind != Platform::IniLine::Kind::Key)
            continue;
        if (parsed.name.compare(QLatin1String("SmtpPassword"), Qt::CaseInsensitive) == 0 ||
            parsed.name.compare(QLatin1String("PopUserPassword"), Qt::CaseInsensitive) == 0)
            line = line.left(line.indexOf(QLatin1Char('=')) + 1) + QStringLiteral("********");
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TSendMailFlow::AppendErrorLog(const QString& errorLog, const QString& jobPath, const QString& message) {
    const std::unique_ptr<QFile> file(
        OpenLog(errorLog, QStringLiteral("エラーログを保存するフォルダーを作成できませんでした。\n")));
    QString text = QStringLiteral("**処理日時**\r\n") + Now() +
                   QStringLiteral("\r\n**エラーメッセージ**\r\n") + message + QStringLiteral("\r\n");
    if (QFileInfo::exists(jobPath))
        text += QStringLiteral("**設定ファイル**\r\n") + MaskPasswords(TProjectFile::ReadText(jobPath)) +
                QStringLiteral("\r\n");
    Write(*file, text);
}

} // namespace sender
