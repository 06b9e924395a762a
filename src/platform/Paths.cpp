#include "Paths.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
QString g_programDirForTesting;
}

void SetProgramDirForTesting(const QString& dir) {
    g_programDirForTesting = dir;
}

QString ProgramPath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? QString() : QString::fromStdString(exe.string());
}

QString ProgramDir() {
    if (!g_programDirForTesting.isEmpty())
        return g_programDirForTesting;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (or in tests without one) ask the kernel.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? QDir::currentPath() : QFileInfo(QString::fromStdString(exe.string())).absolutePath();
}

namespace {
QString g_accountHomeForTesting;

bool HomeIsSet() {
    return qgetenv("HOME").startsWith('/');
}
} // namespace

void SetAccountHomeForTesting(const QString& dir) {
    g_accountHomeForTesting = dir;
}

QString AccountHomeDir() {
    if (!g_accountHomeForTesting.isEmpty())
        return g_accountHomeForTesting;
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? QDir::cleanPath(QFile::decodeName(pw->pw_dir))
                                                    : QString();
}

QString HomeDir() {
    // Qt takes a missing HOME for "/"; the account's home is what the user means.
    if (!HomeIsSet()) {
        if (const QString account = AccountHomeDir(); !account.isEmpty())
            return account;
    }
    return QDir::homePath();
}

QString AppDataDir() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return HomeDir() + QStringLiteral("/.config");
}

QString DocumentsDir() {
    // Qt finds the documents folder (the user's own name for it included) from HOME, which the
    // programs settle at their start; without that, the home folder's "Documents".
    if (!HomeIsSet())
        return HomeDir() + QStringLiteral("/Documents");
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? HomeDir() : docs;
}

namespace {
QMutex g_tempMutex;
QString g_tempDir;

const QLatin1String kTempDirPrefix("keltra-");
// Made in a folder once its process holds the lock on it: a folder with the mark and without a lock
// holder was left by a process that is gone. Folders of programs before the lock have no mark.
const QLatin1String kLockedMark(".locked");

// Holds the folder's lock for the rest of the process: the descriptor stays open (closed on exec, so
// no program started from here keeps it), and the kernel lets the lock go when the process ends.
void LockTempDir(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    const int mark = ::open((path + '/' + QByteArray(kLockedMark.data(), kLockedMark.size())).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark >= 0)
        ::close(mark);
}

void RemoveTempDir() {
    if (!g_tempDir.isEmpty()) {
        std::error_code ec;
        std::filesystem::remove_all(g_tempDir.toStdString(), ec);
    }
}
} // namespace

QString PrivateTempDir() {
    QMutexLocker lock(&g_tempMutex);
    if (!g_tempDir.isEmpty() && QFileInfo(g_tempDir).isDir())
        return g_tempDir;
    QByteArray templ = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + kTempDirPrefix + "XXXXXX");
    // mkdtemp creates the folder with mode 0700, so no other user can place files in it.
    if (!mkdtemp(templ.data()))
        throw EInOutError(QStringLiteral("一時フォルダを作成できません。"));
    LockTempDir(templ);
    const bool first = g_tempDir.isEmpty();
    g_tempDir = QFile::decodeName(templ);
    if (first)
        std::atexit(RemoveTempDir);
    return g_tempDir;
}

int RemoveStaleTempDirs() {
    int removed = 0;
    const QDir temp(QDir::tempPath());
    const QStringList names =
        temp.entryList({kTempDirPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(temp.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        const QByteArray mark = path + '/' + QByteArray(kLockedMark.data(), kLockedMark.size());
        // Only this user's own folders, and only those whose process took the lock; the lock is held
        // while the folder is removed, so no process can take it meanwhile.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0 &&
            ::access(mark.constData(), F_OK) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(path.toStdString(), ec);
            if (!ec)
                ++removed;
        }
        ::close(fd);
    }
    return removed;
}

} // namespace Platform
