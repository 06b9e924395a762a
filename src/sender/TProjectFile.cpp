#include "TProjectFile.h"

#include "Exceptions.h"
#include "FileOps.h"
#include "IniFile.h"
#include "IniLines.h"

#include <QFile>
#include <QFileInfo>

namespace sender {

namespace {
// A job is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxJobBytes = 4 * 1024 * 1024;

const QString kInvalid = QStringLiteral("設定ファイルにまちがいがあります。\n");

QString Decode(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// The job's bytes, up to one past the limit. A FIFO, a device or a folder is refused at once: the
// program would wait on it for ever, or read without end.
QByteArray ReadJob(const QString& path) {
    QFile f;
    QString reason;
    if (!Platform::OpenRegularFile(f, path, &reason))
        throw EInOutError(QStringLiteral("設定ファイルを読み込めません。\n%1: %2")
                              .arg(QFileInfo(path).absoluteFilePath(), reason));
    QByteArray bytes = Platform::ReadBounded(f, kMaxJobBytes);
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("設定ファイルを読み込めません。\n%1: %2")
                              .arg(QFileInfo(path).absoluteFilePath(), f.errorString()));
    return bytes;
}
} // namespace

QString TProjectFile::ReadText(const QString& path) {
    QByteArray bytes;
    try {
        bytes = ReadJob(path);
    } catch (const Exception&) {
        return {};
    }
    if (bytes.size() > kMaxJobBytes)
        return {};
    return Decode(std::move(bytes));
}

std::unique_ptr<TProjectFile> TProjectFile::Load(const QString& path) {
    // The job is UTF-8 with or without a byte-order mark, never the ANSI code page.
    TMemIniFile ini;
    // Named first, so that a job the reader refuses is told by its path.
    ini.Rename(path, false);
    const QByteArray bytes = ReadJob(path);
    // Told as the other settings readers tell it: read as empty, it would seem to lack its server.
    if (bytes.size() > kMaxJobBytes)
        throw EIniFileException(QStringLiteral("%1 は大きすぎる（%2 MB まで）ため、読み込めません。")
                                    .arg(path)
                                    .arg(kMaxJobBytes >> 20));
    const QString text = Decode(bytes);
    ini.SetStrings(Platform::SplitIniLines(text));

    auto job = std::make_unique<TProjectFile>();
    job->MailServer.LoadFromIni(ini, QStringLiteral("MAIL_SERVER"), text);
    if (!job->MailServer.Check())
        throw Exception(kInvalid + job->MailServer.GetErrorMessage());
    job->MailData.LoadFromIni(ini, QStringLiteral("MAIL_DATA"));
    if (!job->MailData.Check())
        throw Exception(kInvalid + job->MailData.GetErrorMessage());
    job->MailLog = ini.ReadString(QStringLiteral("LOG"), QStringLiteral("MAIL"));
    job->ErrorLog = ini.ReadString(QStringLiteral("LOG"), QStringLiteral("ERROR"));
    job->ErrorDialog = ini.ReadInteger(QStringLiteral("ERROR"), QStringLiteral("DIALOG"), 1);
    job->WindowState = ini.ReadInteger(QStringLiteral("WINDOW"), QStringLiteral("STATE"), 0);
    return job;
}

} // namespace sender
