/*
 * Asks the operating system about a path with stat, access and statvfs and returns its error text,
 * an empty string meaning no problem was found. WriteProblem builds on CsvWriteProblem, which runs
 * ReadProblem on the folder and then ReplaceProblem on the file. ReadProblemLine and
 * SourceProblemLine turn such a reason into a message line through PathLine. Nothing is opened or
 * changed, so an answer holds only for the moment of the check.
 */
#include "PathProblem.h"

#include "ConvertAfterTask.h"
#include "FileOps.h"
#include "TSettingFile.h"
#include "Tmailtype.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

QString ReadProblem(const QString& path, bool folder) {
    if (path.isEmpty())
        return {};
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    int err = 0;
    // stat follows symbolic links, so a link to a folder counts as a folder and a dangling link is
    // reported as missing. The kind is tested before the permissions: a regular file asked for as
    // a folder gives ENOTDIR even when it is readable.
    if (stat(name.constData(), &st) != 0)
        err = errno;
    else if (folder != S_ISDIR(st.st_mode))
        err = folder ? ENOTDIR : EISDIR;
    else if (access(name.constData(), folder ? R_OK | X_OK : R_OK) != 0)
        err = errno;
    return err ? Platform::SystemErrorText(err) : QString();
}

QString CsvWriteProblem(const QString& path, bool append, QString* at) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QByteArray file = QFile::encodeName(path);
    const auto found = [at](const QString& where, const QString& reason) {
        if (at)
            *at = where;
        return reason;
    };
    struct stat st {};
    const bool exists = stat(file.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return found(path, Platform::SystemErrorText(EISDIR));
    // A new file, or one replaced whole, is made in the folder; an append only opens the file.
    QString reason = ReadProblem(folder, true);
    // Appending to an existing file skips this test, so a folder without write permission is no
    // obstacle there; a new file or a replacement needs W_OK and X_OK.
    if (reason.isEmpty() && !(append && exists) &&
        access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        reason = Platform::SystemErrorText(errno);
    if (!reason.isEmpty())
        return found(folder, reason);
    if (const QString own = ReplaceProblem(path); !own.isEmpty())
        return found(path, own);
    return {};
}

QString ReplaceProblem(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    // AT_EACCESS tests the effective user, the one that opening the file would use, while plain
    // access tests the real one.
    if (stat(file.constData(), &st) != 0 || faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) == 0)
        return {};
    return Platform::SystemErrorText(errno);
}

QString WriteProblem(const QString& path, bool append, QString* at) {
    if (QString reason = CsvWriteProblem(path, append, at); !reason.isEmpty())
        return reason;
    const QString folder = QFileInfo(path).absolutePath();
    struct statvfs fs {};
    // f_bavail counts the blocks left to ordinary users, without those reserved for root. A
    // failing statvfs is not reported as a problem.
    if (statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0) {
        if (at)
            *at = path;
        return Platform::SystemErrorText(ENOSPC);
    }
    return {};
}

// Starts with the line break, so callers append the result directly to their message.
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
    // Reached only when the mail location showed no problem, so one line names one path.
    if (project.AfterTaskMoveMail && project.AfterTaskMoveType == TConvertAfterTask::MoveFolder)
        return ReadProblemLine(project.AfterTaskMoveDir, true);
    return {};
}
