#include "RunLock.h"

#include "Exceptions.h"
#include "FileOps.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Why the path is not a private folder of ours; empty when it is. A shared temporary folder could be
// pre-made by another user, so nothing less will do.
QString PrivateDirProblem(const QByteArray& path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0)
        return SystemErrorText(errno);
    if (!S_ISDIR(st.st_mode))
        return SystemErrorText(ENOTDIR);
    if (st.st_uid != geteuid())
        return QStringLiteral("ほかのユーザーのフォルダです");
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("ほかのユーザーにも開かれています");
    return {};
}

// Makes the folder (mode 0700) when missing; then as PrivateDirProblem.
QString MakePrivateDir(const QByteArray& path) {
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return SystemErrorText(errno);
    return PrivateDirProblem(path);
}

} // namespace

QString UnattendedRunLockName() {
    return QStringLiteral("15D3E3B7-1C1A-436B-B484-EEC9BAAE6C28");
}

QString HomeRunDir() {
    return HomeDir() + QStringLiteral("/.cache/keltra-run");
}

QString RunLockDir() {
    // Never from XDG_RUNTIME_DIR or TMPDIR: cron, the desktop and ssh set them differently, and two
    // runs of one user under two locks would convert the same mail.
    QStringList homes{HomeDir()};
    // A HOME the user cannot write (su -m keeps the other user's): the account's own home next, where
    // the user's other runs have their lock.
    if (const QString account = AccountHomeDir(); !account.isEmpty() && account != homes.first())
        homes << account;
    for (const QString& home : homes) {
        // Into the home only: a home that is missing is not made here.
        QDir(home).mkdir(QStringLiteral(".cache"));
        const QString dir = home + QStringLiteral("/.cache/keltra-run");
        if (MakePrivateDir(QFile::encodeName(dir)).isEmpty())
            return dir;
    }
    // No home takes the folder (a service account): a name of ours in the system's /tmp.
    const QByteArray temp = QByteArray("/tmp/keltra-") + QByteArray::number(geteuid());
    const QString problem = MakePrivateDir(temp);
    if (problem.isEmpty())
        return QFile::decodeName(temp);
    throw EInOutError(
        QStringLiteral("ロック用のフォルダを使えません。\n%1: %2").arg(QFile::decodeName(temp), problem));
}

TRunLock::TRunLock(const QString& name)
    : path_(RunLockDir() + QLatin1Char('/') + name + QStringLiteral(".lock")) {}

TRunLock::~TRunLock() {
    Unlock();
}

void TRunLock::Lock() {
    Acquire(true);
}

bool TRunLock::TryLock() {
    return Acquire(false);
}

bool TRunLock::Acquire(bool wait) {
    if (fd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(path_);
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EInOutError(
            QStringLiteral("ロックファイルを開けません。\n%1: %2").arg(path_, SystemErrorText(errno)));
    int rc;
    do {
        rc = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        close(fd);
        if (!wait && err == EWOULDBLOCK)
            return false;
        throw EInOutError(
            QStringLiteral("ロックを取得できません。\n%1: %2").arg(path_, SystemErrorText(err)));
    }
    fd_ = fd;
    return true;
}

void TRunLock::Unlock() {
    if (fd_ < 0)
        return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

} // namespace Platform
