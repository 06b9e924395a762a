/*
 * Reads, replaces and removes files in a folder held as an open descriptor, so that later steps do
 * not depend on a path that may change meanwhile. Open walks down to the folder part by part and
 * may return an absent folder, which has a path but no descriptor. The file methods then address
 * single names relative to the descriptor. For an absent folder, reading gives nothing, and
 * checking and removing do nothing, but writing fails. Problems are thrown as ELinkExtentionError
 * with the path in the message.
 */
#include "NoFollowDir.h"

#include "TLinkExtention.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kChangeFailed = QStringLiteral("レジストリを変更できませんでした。");
// Our own files are small; anything far larger is not one of them.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

// Takes the errno value as an argument, so it is captured before building the message can change
// it.
[[noreturn]] void Fail(const QString& path, int error) {
    throw ELinkExtentionError(kChangeFailed + QLatin1Char('\n') + path + QLatin1Char('\n') +
                              QString::fromLocal8Bit(strerror(error)));
}

[[noreturn]] void RefuseLink(const QString& path) {
    throw ELinkExtentionError(kChangeFailed + QLatin1Char('\n') +
                              QStringLiteral("%1 はシンボリックリンクのため、変更しません。").arg(path));
}

[[noreturn]] void RefuseKind(const QString& path, bool folder) {
    throw ELinkExtentionError(kChangeFailed + QLatin1Char('\n') +
                              (folder ? QStringLiteral("%1 はフォルダーではありません。")
                                      : QStringLiteral("%1 は通常のファイルではありません。"))
                                  .arg(path));
}

// A NUL is refused too, because the C calls would stop at it and address a shorter name.
QByteArray Name(const QString& name) {
    // Only single names of our own making reach here; a path part would leave the folder.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        throw ELinkExtentionError(kChangeFailed + QLatin1Char('\n') + name);
    return QFile::encodeName(name);
}

// The file's kind without following a link; false when it is missing.
bool StatAt(int dirFd, const QByteArray& name, const QString& path, struct stat* st) {
    if (fstatat(dirFd, name.constData(), st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    // Only ENOENT counts as missing. Other errors, such as a denied access, are thrown, so that a
    // caller does not take an unreadable entry for a free name.
    if (errno != ENOENT)
        Fail(path, errno);
    return false;
}

// A write may take only part of the data: of 10 bytes with 4 taken, the next round starts at the
// fifth with 6 left. A result of 0 is reported as a full disk, since retrying it could loop
// forever.
void WriteAll(int fd, const QByteArray& bytes, const QString& path) {
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(path, n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
    }
}

} // namespace

TNoFollowDir::~TNoFollowDir() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The source gives up its descriptor, so just one destructor closes it.
TNoFollowDir::TNoFollowDir(TNoFollowDir&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

TNoFollowDir& TNoFollowDir::operator=(TNoFollowDir&& other) noexcept {
    // Without this test, moving an object onto itself would close its own descriptor.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

// With strictRoot the walk starts at "/" and refuses links in the root as well; otherwise the root
// is opened as it is, links included, and only sub is checked. For root /usr/share and sub
// {applications}, the strict walk checks usr, share and applications, the other only applications.
TNoFollowDir TNoFollowDir::Open(const QString& root, const QStringList& sub, bool strictRoot, bool create) {
    // Resolves ".." in the text first, as Name would refuse it as a part: /a/../b becomes /b.
    const QString clean = QDir::cleanPath(root);
    if (!QDir::isAbsolutePath(clean))
        throw ELinkExtentionError(kChangeFailed + QLatin1Char('\n') + root);
    TNoFollowDir dir;
    QStringList parts = sub;
    if (strictRoot) {
        dir.fd_ = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir.fd_ < 0)
            Fail(QStringLiteral("/"), errno);
        parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts) + sub;
    } else {
        dir.path_ = clean;
        // mkpath returns only a bool, so EACCES stands in when errno holds nothing.
        if (create && !QDir().mkpath(clean))
            Fail(clean, errno ? errno : EACCES);
        dir.fd_ = ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir.fd_ < 0) {
            if (errno == ENOENT && !create)
                return dir;
            Fail(clean, errno);
        }
    }
    for (const QString& part : parts) {
        const QByteArray name = Name(part);
        const QString path = dir.PathOf(part);
        // Reached once a part was missing and create is off: the remaining names are still
        // validated and added to the path, but nothing more is opened.
        if (!dir.Present()) {
            dir.path_ = path;
            continue;
        }
        struct stat st {};
        if (!StatAt(dir.fd_, name, path, &st)) {
            if (!create) {
                ::close(dir.fd_);
                dir.fd_ = -1;
                dir.path_ = path;
                continue;
            }
            // EEXIST is accepted because another process may have made the entry since the check;
            // the open below still demands a real folder.
            if (mkdirat(dir.fd_, name.constData(), 0755) != 0 && errno != EEXIST)
                Fail(path, errno);
        } else if (S_ISLNK(st.st_mode)) {
            RefuseLink(path);
        } else if (!S_ISDIR(st.st_mode)) {
            RefuseKind(path, true);
        }
        // The check above tells the user why; this open is what keeps a link swapped in since then out.
        const int fd = openat(dir.fd_, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP)
                RefuseLink(path);
            Fail(path, errno);
        }
        ::close(dir.fd_);
        dir.fd_ = fd;
        dir.path_ = path;
        if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
            RefuseKind(path, true);
    }
    return dir;
}

// A missing file passes. The answer holds only for the moment of the call, so Read and Write make
// their own checks.
void TNoFollowDir::CheckFile(const QString& name) const {
    if (!Present())
        return;
    struct stat st {};
    if (!StatAt(fd_, Name(name), PathOf(name), &st))
        return;
    if (S_ISLNK(st.st_mode))
        RefuseLink(PathOf(name));
    if (!S_ISREG(st.st_mode))
        RefuseKind(PathOf(name), false);
}

// A missing file gives the same empty result as an empty one.
QByteArray TNoFollowDir::Read(const QString& name) const {
    if (!Present())
        return {};
    const QString path = PathOf(name);
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer. The kind is then checked
    // on the descriptor itself, so it is the checked file that gets read.
    const int fd = openat(fd_, Name(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        if (errno == ELOOP)
            RefuseLink(path);
        Fail(path, errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        Fail(path, errno);
    if (!S_ISREG(st.st_mode))
        RefuseKind(path, false);
    QByteArray out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(path, errno);
        if (n == 0)
            break;
        out.append(buf, n);
        // Exactly 64 MiB still passes; checking each round keeps the buffer from growing more than
        // one read beyond that.
        if (out.size() > kMaxBytes)
            RefuseKind(path, false);
    }
    return out;
}

// The bytes go into a temporary file in the same folder, which then takes over the name, so a
// reader finds either the old content or the new, never half of it.
void TNoFollowDir::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = PathOf(name);
    if (!Present())
        Fail(path, ENOENT);
    const QByteArray target = Name(name);
    struct stat st {};
    // A new file gets 0666 less the umask, as any file the user makes; a replaced one keeps its mode.
    int mode = -1;
    if (StatAt(fd_, target, path, &st)) {
        if (S_ISLNK(st.st_mode))
            RefuseLink(path);
        if (!S_ISREG(st.st_mode))
            RefuseKind(path, false);
        mode = int(st.st_mode & 0777);
    }
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = '.' + target + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        // O_EXCL refuses a name already in use, and the loop then draws another. When replacing,
        // the file starts as 0600, so the content is not open to others before fchmod sets the old
        // mode.
        fd = openat(fd_, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode < 0 ? 0666 : 0600);
        if (fd < 0 && errno != EEXIST)
            Fail(path, errno);
    }
    if (fd < 0)
        Fail(path, EEXIST);
    try {
        WriteAll(fd, bytes, path);
        // The data must be on disk before the rename, or a crash could leave the name pointing at
        // an incomplete file.
        if ((mode >= 0 && fchmod(fd, mode_t(mode)) != 0) || fsync(fd) != 0)
            Fail(path, errno);
        const int closed = ::close(fd);
        // Cleared before the result is tested, so the handler below does not close the descriptor
        // twice.
        fd = -1;
        if (closed != 0)
            Fail(path, errno);
        // A rename replaces the name itself: a link put there meanwhile is replaced, not followed.
        if (renameat(fd_, temp.constData(), fd_, target.constData()) != 0)
            Fail(path, errno);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        unlinkat(fd_, temp.constData(), 0);
        throw;
    }
}

void TNoFollowDir::Remove(const QString& name) const {
    if (!Present())
        return;
    CheckFile(name);
    // A file that vanished after the check counts as removed. unlinkat acts on the name itself, so
    // a link put there meanwhile would go, not its target.
    if (unlinkat(fd_, Name(name).constData(), 0) != 0 && errno != ENOENT)
        Fail(PathOf(name), errno);
}
