#include "SafeFile.h"

#include "FileOps.h"
#include "Interrupt.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QByteArray Encode(const QString& path) { return QFile::encodeName(path); }

// The file a link names, so that replacing it keeps the link.
QString LinkTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

TSafeFileWriter::TSafeFileWriter(const QString& path, int mode, TReplace replace)
    : path_(path), mode_(mode), replace_(replace) {}

TSafeFileWriter::~TSafeFileWriter() { Cancel(); }

bool TSafeFileWriter::Fail(int errnum) {
    if (!failed_)
        error_ = SystemErrorText(errnum);
    failed_ = true;
    return false;
}

bool TSafeFileWriter::Open() {
    Cancel();
    failed_ = false;
    nameTaken_ = false;
    error_.clear();
    size_ = 0;
    if (path_.isEmpty())
        return Fail(ENOENT);
    const QString target = mode_ == kKeepMode ? LinkTarget(path_) : path_;
    struct stat st {};
    const bool exists = ::stat(Encode(target).constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return Fail(EISDIR);
    if (exists && replace_ == TReplace::Never) {
        nameTaken_ = true;
        return Fail(EEXIST);
    }
    // Replacing a file is writing it: one the user made read-only stays as it is.
    if (exists && replace_ == TReplace::Writable &&
        ::faccessat(AT_FDCWD, Encode(target).constData(), W_OK, AT_EACCESS) != 0)
        return Fail(errno);
    // The replacement gets the old file's mode; a new file gets what the umask allows.
    int finalMode = -1;
    if (mode_ != kKeepMode)
        finalMode = mode_;
    else if (exists)
        finalMode = int(st.st_mode & 07777);

    const QFileInfo info(target);
    // Hidden beside the target, so the rename stays on one file system; short enough for any name.
    const QString prefix =
        info.absolutePath() + QStringLiteral("/.") + info.fileName().left(64) + QLatin1Char('.');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            prefix + QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
        auto guard = std::make_unique<TInterruptGuard>();
        fd_ = guard->Create(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            finalMode < 0 ? 0666 : 0600);
        if (fd_ >= 0) {
            tempPath_ = candidate;
            guard_ = std::move(guard);
            break;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    if (fd_ < 0)
        return Fail(EEXIST);
    path_ = target;
    if (finalMode >= 0 && ::fchmod(fd_, mode_t(finalMode)) != 0) {
        const int err = errno;
        Cancel();
        return Fail(err);
    }
    return true;
}

bool TSafeFileWriter::Write(const char* data, qsizetype size) {
    if (fd_ < 0)
        return Fail(EBADF);
    if (failed_)
        return false;
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(n < 0 ? errno : ENOSPC);
        done += n;
        size_ += n;
    }
    return true;
}

bool TSafeFileWriter::Commit() {
    if (fd_ < 0)
        return Fail(EBADF);
    if (failed_) {
        Cancel();
        return false;
    }
    // A full disk may show only here: data the kernel accepted may still fail to reach the disk.
    if (::fsync(fd_) != 0) {
        const int err = errno;
        Cancel();
        return Fail(err);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || !PutInPlace()) {
        const int err = errno;
        nameTaken_ = replace_ == TReplace::Never && err == EEXIST;
        ::unlink(Encode(tempPath_).constData());
        tempPath_.clear();
        guard_.reset();
        return Fail(err);
    }
    tempPath_.clear();
    guard_.reset();
    // Makes the rename itself last; the new content is complete either way.
    const int dir = ::open(Encode(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool TSafeFileWriter::PutInPlace() {
    const QByteArray from = Encode(tempPath_), to = Encode(path_);
    if (replace_ != TReplace::Never)
        return ::rename(from.constData(), to.constData()) == 0;
    // Two writers that both found no file must not replace each other's.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a link never replaces a name either.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

void TSafeFileWriter::Cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.isEmpty()) {
        ::unlink(Encode(tempPath_).constData());
        tempPath_.clear();
    }
    guard_.reset();
}

bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* error, int mode) {
    TSafeFileWriter file(path, mode);
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (!ok && error)
        *error = file.ErrorString();
    return ok;
}

} // namespace Platform
