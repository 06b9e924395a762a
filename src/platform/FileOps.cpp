/*
 * Renames and moves entries while refusing a target that exists, opens regular files for reading
 * and reads devices up to a limit. A move tries the kernel's rename first and copies only across
 * file systems. The moves and the open answer false with their reason, which SetError drops when
 * the caller gave no pointer.
 */
#include "FileOps.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Platform {

namespace {
fs::path ToPath(const QString& p) {
    return fs::path(QFile::encodeName(p).toStdString());
}

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}
} // namespace

QString SystemErrorText(int errnum) {
    char buf[256] = {};
    // The GNU strerror_r answers a pointer that may or may not be buf.
    const char* text = strerror_r(errnum, buf, sizeof buf);
    return QString::fromLocal8Bit(text ? text : "");
}

bool RenameNoReplace(const QString& from, const QString& to, QString* error) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    SetError(error, SystemErrorText(errno));
    return false;
}

bool MoveNoReplace(const QString& from, const QString& to, QString* error) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Kept at once, since later calls may overwrite errno. EXDEV alone leads on to the copy; an
    // existing target, for one, ends here.
    const int err = errno;
    if (err != EXDEV) {
        SetError(error, SystemErrorText(err));
        return false;
    }
    std::error_code ec;
    const fs::path src = ToPath(from), dst = ToPath(to);
    // EXDEV says nothing about the target, so it is looked for here. symlink_status does not
    // follow links, so a link that points nowhere counts as an existing entry too.
    if (fs::exists(fs::symlink_status(dst, ec))) {
        SetError(error, SystemErrorText(EEXIST));
        return false;
    }
    const auto st = fs::symlink_status(src, ec);
    if (ec) {
        SetError(error, QString::fromStdString(ec.message()));
        return false;
    }
    if (fs::is_symlink(st))
        fs::copy_symlink(src, dst, ec);
    else if (fs::is_directory(st))
        fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    else
        fs::copy_file(src, dst, fs::copy_options::none, ec);
    if (ec) {
        // Leave nothing half-copied behind; the original is untouched.
        std::error_code ignored;
        fs::remove_all(dst, ignored);
        SetError(error, QString::fromStdString(ec.message()));
        return false;
    }
    // The original goes only after the whole copy succeeded. When removing it fails, the answer is
    // false although the copy at dst stays.
    fs::remove_all(src, ec);
    if (ec) {
        SetError(error, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

bool OpenRegularFile(QFile& file, const QString& path, QString* error, bool* notRegular) {
    if (notRegular)
        *notRegular = false;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
    // is reached; O_CLOEXEC keeps the descriptor from programs started by exec.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, SystemErrorText(errno));
        return false;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the answer holds for the very file that will be
    // read.
    if (::fstat(fd, &st) != 0) {
        SetError(error, SystemErrorText(errno));
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (notRegular)
            *notRegular = true;
        SetError(error, QStringLiteral("通常のファイルではありません。"));
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        SetError(error, file.errorString());
        ::close(fd);
        return false;
    }
    return true;
}

QByteArray ReadBounded(QIODevice& device, qint64 limit) {
    // A file is read in one piece of what it holds and one byte more, which tells a file that grew;
    // a pipe in pieces until it ends.
    const bool sized = !device.isSequential();
    // With 10 bytes left and a limit of 100 the piece is 11: a read of 10 falls short and ends the
    // loop. With 500 bytes left it is 101, and a result of 101 bytes tells the caller the limit
    // was passed.
    const qint64 piece = sized ? std::min(device.size() - device.pos(), limit) + 1 : qint64(1) << 20;
    QByteArray bytes;
    while (bytes.size() <= limit) {
        const qsizetype had = bytes.size();
        const qint64 want = std::min(piece, limit + 1 - had);
        bytes.resize(had + qsizetype(want));
        const qint64 got = device.read(bytes.data() + had, want);
        bytes.resize(had + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0 || (sized && got < want))
            break;
    }
    return bytes;
}

} // namespace Platform
