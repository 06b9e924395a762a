#include "RunLock.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// A shared temporary folder could be pre-made by another user; only our own private folder will do.
bool IsOwnPrivateDir(const QByteArray& path) {
    struct stat st {};
    return lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

QString RunLockDir() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsOwnPrivateDir(runtime))
        return QFile::decodeName(runtime);
    const QByteArray dir = QFile::encodeName(QDir::tempPath() + QStringLiteral("/keltra-%1").arg(geteuid()));
    if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(
            QStringLiteral("ロック用のフォルダを作成できません。\n%1").arg(QFile::decodeName(dir)));
    if (!IsOwnPrivateDir(dir))
        throw EInOutError(
            QStringLiteral("ロック用のフォルダが安全ではありません。\n%1").arg(QFile::decodeName(dir)));
    return QFile::decodeName(dir);
}

TRunLock::TRunLock(const QString& name)
    : path_(RunLockDir() + QLatin1Char('/') + name + QStringLiteral(".lock")) {}

TRunLock::~TRunLock() {
    Unlock();
}

void TRunLock::Lock() {
    if (fd_ >= 0)
        return;
    const QByteArray path = QFile::encodeName(path_);
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EInOutError(QStringLiteral("ロックファイルを開けません。\n%1").arg(path_));
    int rc;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        throw EInOutError(QStringLiteral("ロックを取得できません。\n%1").arg(path_));
    }
    fd_ = fd;
}

void TRunLock::Unlock() {
    if (fd_ < 0)
        return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

} // namespace Platform
