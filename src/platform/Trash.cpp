/*
 * Moves an entry into the trash in two steps: its info record is created first, which reserves the
 * name, then the entry itself is renamed into the files folder. MoveToTrash walks through
 * candidate names until both steps succeed, and takes the record back when the move fails.
 */
#include "Trash.h"

#include "FileOps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace Platform {

QString TrashDir() {
    // The XDG base directory rules have a relative value ignored, so it is treated like an unset
    // one.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

namespace {
// Claims info/<name>.trashinfo with an exclusive create, so two processes never take one name.
bool ClaimInfo(const QString& infoPath, const QByteArray& content) {
    const int fd =
        ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    if (!ok)
        QFile::remove(infoPath);
    return ok;
}
} // namespace

bool MoveToTrash(const QString& path) {
    const QFileInfo source(path);
    // exists() follows links, so a link whose target is gone counts as missing; isSymLink() lets
    // it be trashed all the same.
    if (!source.exists() && !source.isSymLink())
        return false;
    const QString trash = TrashDir();
    const QString files = trash + QStringLiteral("/files");
    const QString info = trash + QStringLiteral("/info");
    if (!QDir().mkpath(files) || !QDir().mkpath(info))
        return false;
    QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString absolute = source.absoluteFilePath();
    const QByteArray content =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + "\n";
    const QString name = source.fileName();
    const QString base = source.completeBaseName();
    // For "a.tar.gz" the base is "a.tar" and the suffix ".gz", so the second candidate is
    // "a.tar.2.gz".
    const QString suffix = source.suffix().isEmpty() ? QString() : u'.' + source.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? name : base + u'.' + QString::number(n) + suffix;
        const QString infoPath = info + u'/' + candidate + QStringLiteral(".trashinfo");
        if (QFileInfo::exists(files + u'/' + candidate) || !ClaimInfo(infoPath, content))
            continue;
        if (MoveNoReplace(absolute, files + u'/' + candidate))
            return true;
        // The record must not outlive a failed move, or it would describe an entry the trash does
        // not hold.
        QFile::remove(infoPath);
        if (QFileInfo::exists(files + u'/' + candidate))
            continue; // taken meanwhile by an entry without info: try the next name
        return false;
    }
    return false;
}

} // namespace Platform
