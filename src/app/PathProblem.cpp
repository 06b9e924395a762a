#include "PathProblem.h"

#include "ConvertAfterTask.h"
#include "FileOps.h"
#include "TSettingFile.h"
#include "Tmailtype.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

QString FolderWriteProblem(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QString reason = ReadProblem(folder, true);
    if (reason.isEmpty() && access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        reason = Platform::SystemErrorText(errno);
    if (reason.isEmpty() && info.isDir())
        reason = Platform::SystemErrorText(EISDIR);
    return reason;
}

QString WriteProblem(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QString reason = FolderWriteProblem(path);
    if (reason.isEmpty() && info.exists() && access(QFile::encodeName(path).constData(), W_OK) != 0)
        reason = Platform::SystemErrorText(errno);
    struct statvfs fs {};
    if (reason.isEmpty() && statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0)
        reason = Platform::SystemErrorText(ENOSPC);
    return reason;
}

QString PathLine(const QString& path, const QString& reason) {
    // A relative path was looked up from the working folder: the whole path tried is what tells.
    return QLatin1Char('\n') + QFileInfo(path).absoluteFilePath() +
           (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

QString ReadProblemLine(const QString& path, bool folder) {
    const QString reason = ReadProblem(path, folder);
    return reason.isEmpty() ? QString() : PathLine(path, reason);
}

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
