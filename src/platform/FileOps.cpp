#include "FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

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

bool MakePrivatePath(const QString& dir) {
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !MakePrivatePath(parent))
        return false;
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QFileInfo(path).isDir();
}

bool OpenPrivate(QFile& file, QIODevice::OpenMode mode) {
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    return file.open(mode, owner) && file.setPermissions(owner);
}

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
    const int err = errno;
    if (err != EXDEV) {
        SetError(error, SystemErrorText(err));
        return false;
    }
    std::error_code ec;
    const fs::path src = ToPath(from), dst = ToPath(to);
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
    fs::remove_all(src, ec);
    if (ec) {
        SetError(error, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

} // namespace Platform
