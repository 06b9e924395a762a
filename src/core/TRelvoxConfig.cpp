#include "TRelvoxConfig.h"

#include "CommandExec.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "Paths.h"
#include "SafeFile.h"
#include "StringUtility.h"
#include "TempFile.h"
#include "UserInteraction.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kServer = QStringLiteral("MAIL_SERVER");
const QString kData = QStringLiteral("MAIL_DATA");

// Keeps one value on its line: a line break would let a value add keys of its own to the job.
class TJobWriter {
public:
    void Str(const QString& section, const QString& key, const QString& value) {
        if (TMemIniFile::HasLineBreak(value))
            throw EArgumentException(
                QStringLiteral("送信設定の「%1」に改行が含まれているため、送信ジョブを作成できません。")
                    .arg(key));
        ini.WriteString(section, key, value);
    }
    void Int(const QString& section, const QString& key, int value) { ini.WriteInteger(section, key, value); }
    void Pairs(const QString& kind, const TMailAddressPairDynArray& pairs) {
        Int(kData, kind + QStringLiteral("Count"), int(pairs.size()));
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const QString n = QString::number(i);
            Str(kData, kind + QStringLiteral("Name") + n, pairs[i] ? pairs[i]->GetName() : QString());
            Str(kData, kind + QStringLiteral("Address") + n, pairs[i] ? pairs[i]->GetAddress() : QString());
        }
    }
    TMemIniFile ini;
};

// Owner-only from the first byte: the job holds the server passwords.
void WriteOwnerOnly(const QString& path, const QByteArray& bytes) {
    QString reason;
    if (!Platform::WriteFileSafely(path, bytes, &reason, 0600))
        throw EIniFileException(QStringLiteral("%1 に書き込めません。\n%2").arg(path, reason));
}

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A log is for reading by a person; a runaway one is cut rather than loaded whole.
    constexpr qint64 kMaxLog = 4 * 1024 * 1024;
    QByteArray bytes = f.read(kMaxLog);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

QString MissingMessage() {
    return TRelvoxConfig::ProgramFileName() + QStringLiteral("が見つかりません。");
}

} // namespace

QString TRelvoxConfig::GetProgramPath() {
    return Platform::ProgramDir() + QLatin1Char('/') + ProgramFileName();
}

bool TRelvoxConfig::Exists() {
    const QFileInfo fi(GetProgramPath());
    return fi.isFile() && fi.isExecutable();
}

void TRelvoxConfig::WriteParamFile(const QString& jobPath, const TMailServerConfig& c, const IMailData& mail,
                                   const QString& mailLog, const QString& errorLog, int dialog, int state) {
    TJobWriter w;
    // Passwords go as entered: the file is owner-only in the private temporary folder and is deleted
    // as soon as the program has ended. The reader drops blanks at the ends of a value, so a password
    // with one there goes as Base64, which the reader takes under VERSION 1.
    const auto blankAtAnEnd = [](const QString& s) { return TMemIniFile::TrimBlanks(s).size() != s.size(); };
    const bool encoded = blankAtAnEnd(c.SmtpPassword()) || blankAtAnEnd(c.PopUserPassword());
    const auto password = [encoded](const QString& s) {
        return encoded ? TMailServerConfig::EncryptUtf8Base64(s) : s;
    };
    w.Str(kServer, QStringLiteral("SmtpServer"), c.SmtpServer());
    w.Int(kServer, QStringLiteral("SmtpServerPort"), c.SmtpServerPort());
    w.Int(kServer, QStringLiteral("SmtpAuthType"), c.SmtpAuthType());
    w.Str(kServer, QStringLiteral("SmtpUserID"), c.SmtpUserID());
    w.Str(kServer, QStringLiteral("SmtpPassword"), password(c.SmtpPassword()));
    w.Int(kServer, QStringLiteral("SmtpSSLMethod"), c.SmtpSSLMethod());
    w.Int(kServer, QStringLiteral("UsePopBeforeSmtp"), c.UsePopBeforeSmtp() ? 1 : 0);
    w.Str(kServer, QStringLiteral("PopServer"), c.PopServer());
    w.Int(kServer, QStringLiteral("PopServerPort"), c.PopServerPort());
    w.Str(kServer, QStringLiteral("PopUserID"), c.PopUserID());
    w.Str(kServer, QStringLiteral("PopUserPassword"), password(c.PopUserPassword()));
    w.Int(kServer, QStringLiteral("PopBeforeSmtpTime"), c.PopBeforeSmtpTime());
    if (encoded)
        w.Int(kServer, QStringLiteral("VERSION"), 1);

    const IMailAddressPairPtr from = mail.GetFrom();
    w.Str(kData, QStringLiteral("FromName"), from ? from->GetName() : QString());
    w.Str(kData, QStringLiteral("FromAddress"), from ? from->GetAddress() : QString());
    w.Pairs(QStringLiteral("To"), mail.GetTo());
    w.Pairs(QStringLiteral("Cc"), mail.GetCc());
    w.Pairs(QStringLiteral("Bcc"), mail.GetBcc());
    const TMailDataAttachedDynArray attached = mail.GetAttached();
    w.Int(kData, QStringLiteral("AttachedCount"), int(attached.size()));
    for (qsizetype i = 0; i < attached.size(); ++i) {
        const QString n = QString::number(i);
        const IMailDataAttachedPtr& a = attached[i];
        w.Str(kData, QStringLiteral("AttachedPath") + n, a ? a->GetPath() : QString());
        w.Str(kData, QStringLiteral("AttachedName") + n, a ? a->GetName() : QString());
        w.Str(kData, QStringLiteral("AttachedContentType") + n, a ? a->GetContentType() : QString());
    }
    w.Str(kData, QStringLiteral("Subject"), TMailData::ToCommaText(mail.GetSubject()));
    w.Str(kData, QStringLiteral("Body"), TMailData::ToCommaText(mail.GetBody()));

    w.Str(QStringLiteral("LOG"), QStringLiteral("MAIL"), mailLog);
    w.Str(QStringLiteral("LOG"), QStringLiteral("ERROR"), errorLog);
    w.Int(QStringLiteral("ERROR"), QStringLiteral("DIALOG"), dialog);
    w.Int(QStringLiteral("WINDOW"), QStringLiteral("STATE"), state);

    const QString text = w.ini.GetStrings().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    WriteOwnerOnly(jobPath, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

bool TRelvoxConfig::Execute(const QString& jobPath, int timeOut, int* exitCode, bool* stopped,
                            const QString& errorOutput) {
    if (exitCode)
        *exitCode = -1;
    if (stopped)
        *stopped = false;
    // The path goes as one argument of its own, so blanks or quotes in it need no quoting.
    TCommandExec exec(GetProgramPath(), QStringList{jobPath}, 10, timeOut);
    exec.SetStopAtTimeOut(true);
    exec.SetStandardErrorFile(errorOutput);
    if (!exec.Execute())
        return false;
    while (!exec.IsFinished())
        UserInteraction().ProcessMessages();
    if (exitCode)
        *exitCode = exec.GetExitCode();
    if (stopped)
        *stopped = exec.WasStopped();
    return true;
}

IMailDataPtr TRelvoxConfig::MakeErrorMail(const QString& from, const QString& to, const QString& subject,
                                          const QString& body) {
    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair(QString(), from));
    mail->AddRecipients(to);
    mail->SetSubject(subject);
    QString text;
    for (const QString& line : TUtility::SplitLine(body))
        text += line + QStringLiteral("\r\n");
    mail->SetBody(text);
    return mail;
}

TRelvoxConfig::TSendResult TRelvoxConfig::SendErrorMail(const TMailServerConfig& config, const QString& from,
                                                        const QString& to, const QString& subject,
                                                        const QString& body) {
    return Send(config, *MakeErrorMail(from, to, subject, body), false);
}

TRelvoxConfig::TSendResult TRelvoxConfig::SendTestMail(const TMailServerConfig& config,
                                                       const IMailData& mail) {
    return Send(config, mail, true);
}

TRelvoxConfig::TSendResult TRelvoxConfig::Send(const TMailServerConfig& config, const IMailData& mail,
                                               bool wantSendLog) {
    TSendResult result;
    if (!Exists()) {
        UserInteraction().ShowWarning(MissingMessage());
        result.ErrorMessage = MissingMessage();
        return result;
    }
    // The program would refuse these with a message box of its own and no log; caught here, the
    // caller can log why instead of taking the send for done.
    TMailServerConfig checkedConfig(config);
    const IMailDataPtr checkedMail = mail.Clone();
    if (!checkedConfig.Check()) {
        result.ErrorMessage = checkedConfig.GetErrorMessage();
        return result;
    }
    if (!checkedMail->Check()) {
        result.ErrorMessage = checkedMail->GetErrorMessage();
        return result;
    }
    // Released (and so deleted) on every path out of here, exceptions included.
    const ITempFilePtr job = Utility::Common::CreateTempFile();
    const ITempFilePtr errorLog = Utility::Common::CreateTempFile();
    const ITempFilePtr sendLog = wantSendLog ? Utility::Common::CreateTempFile() : ITempFilePtr();
    // The program tells a failure on its standard error too; the error log says it already, and
    // twice would be once too many in the caller's own output.
    const ITempFilePtr errorOutput = Utility::Common::CreateTempFile();
    // Failures go to the error log rather than to a balloon nobody may see, so the caller can log them.
    WriteParamFile(job->GetFileName(), config, mail, sendLog ? sendLog->GetFileName() : QString(),
                   errorLog->GetFileName(), 2, 0);
    int exitCode = -1;
    bool stopped = false;
    const bool started =
        Execute(job->GetFileName(), kSendTimeOut, &exitCode, &stopped, errorOutput->GetFileName());
    if (sendLog)
        result.SendLog = ReadText(sendLog->GetFileName());
    QString errors = ReadText(errorLog->GetFileName()).trimmed();
    // A failure the error log could not take is on the program's standard error alone.
    if (errors.isEmpty() && exitCode != 0)
        errors = ReadText(errorOutput->GetFileName()).trimmed();
    if (!started)
        result.ErrorMessage = ProgramFileName() + QStringLiteral("を起動できませんでした。");
    else if (stopped)
        result.ErrorMessage =
            ProgramFileName() +
            QStringLiteral("が%1秒以内に終了しなかったため、終了させました。").arg(kSendTimeOut) +
            (errors.isEmpty() ? QString() : QStringLiteral("\nメールの送信に失敗しました。\n") + errors);
    else if (!errors.isEmpty())
        result.ErrorMessage = QStringLiteral("メールの送信に失敗しました。\n") + errors;
    else if (exitCode == -1)
        result.ErrorMessage = ProgramFileName() + QStringLiteral("が異常終了しました。");
    else if (exitCode != 0)
        result.ErrorMessage =
            ProgramFileName() + QStringLiteral("が終了コード %1 で終了しました。").arg(exitCode);
    result.Sent = result.ErrorMessage.isEmpty();
    return result;
}
