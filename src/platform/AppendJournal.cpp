#include "AppendJournal.h"

#include "FileOps.h"
#include "SafeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QByteArray Encode(const QString& path) {
    return QFile::encodeName(path);
}

// 0, or why the folder's entries could not be made to last. A file system that cannot sync a folder
// (some network ones) keeps its entries as it keeps them.
int SyncFolder(const QString& path) {
    const int dir =
        ::open(Encode(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int result = 0;
    if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP)
        result = errno;
    ::close(dir);
    return result;
}

void Lock(int fd) {
    // A file system without locks is appended to as before.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

struct TNote {
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
};

QByteArray NoteText(const TNote& note) {
    return QByteArray::number(note.size) + ' ' + QByteArray::number(note.device) + ' ' +
           QByteArray::number(note.inode) + '\n';
}

// 0 with *found false when there is no note, or one that is no note of ours.
int ReadNote(const QString& notePath, TNote& note, bool& found) {
    found = false;
    QFile file(notePath);
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? EACCES : 0;
    const QList<QByteArray> parts = file.read(256).trimmed().split(' ');
    bool ok[3] = {false, false, false};
    if (parts.size() == 3) {
        note.size = parts[0].toLongLong(&ok[0]);
        note.device = parts[1].toULongLong(&ok[1]);
        note.inode = parts[2].toULongLong(&ok[2]);
    }
    found = ok[0] && ok[1] && ok[2] && note.size >= 0;
    return 0;
}

// With the file locked: cuts it back to the noted length and removes the note. A note of another
// file (this one was replaced since), or one the file is shorter than, is only removed.
int RecoverLocked(int fd, const QString& notePath) {
    TNote note;
    bool found = false;
    if (const int err = ReadNote(notePath, note, found); err != 0)
        return err;
    if (found) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return errno;
        if (quint64(st.st_dev) == note.device && quint64(st.st_ino) == note.inode && st.st_size > note.size) {
            if (::ftruncate(fd, off_t(note.size)) != 0 || ::fsync(fd) != 0)
                return errno;
        }
    }
    if (::unlink(Encode(notePath).constData()) != 0 && errno != ENOENT)
        return errno;
    return SyncFolder(notePath);
}

} // namespace

QString TAppendJournal::NotePath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QFileInfo file(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    // Short enough for any name, and still one note per file.
    const QByteArray hash =
        QCryptographicHash::hash(Encode(file.absoluteFilePath()), QCryptographicHash::Sha1).toHex().left(12);
    return file.absolutePath() + QStringLiteral("/.") + file.fileName().left(64) + QLatin1Char('.') +
           QString::fromLatin1(hash) + QStringLiteral(".append");
}

TAppendJournal::TAppendJournal(const QString& path) : path_(path), notePath_(NotePath(path)) {}

TAppendJournal::~TAppendJournal() {
    if (noted_)
        Rollback();
    Close();
}

bool TAppendJournal::Fail(int errnum) {
    error_ = SystemErrorText(errnum);
    return false;
}

void TAppendJournal::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool TAppendJournal::Open() {
    Close();
    error_.clear();
    fd_ = ::open(Encode(path_).constData(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return Fail(errno);
    Lock(fd_);
    struct stat st {};
    int err = RecoverLocked(fd_, notePath_);
    if (err == 0 && ::fstat(fd_, &st) != 0)
        err = errno;
    if (err != 0) {
        Close();
        return Fail(err);
    }
    startSize_ = st.st_size;
    QString reason;
    if (!WriteFileSafely(notePath_, NoteText({qint64(st.st_size), quint64(st.st_dev), quint64(st.st_ino)}),
                         &reason, 0644)) {
        Close();
        error_ = reason;
        return false;
    }
    noted_ = true;
    return true;
}

bool TAppendJournal::Commit() {
    if (fd_ < 0)
        return Fail(EBADF);
    int err = ::fsync(fd_) == 0 ? 0 : errno;
    if (err == 0 && ::unlink(Encode(notePath_).constData()) != 0 && errno != ENOENT)
        err = errno;
    if (err == 0) {
        noted_ = false;
        // Until the removal is on the disk a power cut would bring the note, and the cut, back.
        err = SyncFolder(notePath_);
    }
    if (err != 0) {
        noted_ = true;
        Rollback();
        return Fail(err);
    }
    Close();
    return true;
}

void TAppendJournal::Rollback() {
    if (fd_ < 0)
        return;
    // The note stays when the file cannot be cut: the next opening cuts it.
    if (::ftruncate(fd_, startSize_) == 0 && ::fsync(fd_) == 0 && noted_) {
        ::unlink(Encode(notePath_).constData());
        SyncFolder(notePath_);
    }
    noted_ = false;
    Close();
}

bool TAppendJournal::Recover(const QString& path, QString* error) {
    const QString notePath = NotePath(path);
    struct stat st {};
    if (::lstat(Encode(notePath).constData(), &st) != 0)
        return true;
    const int fd = ::open(Encode(path).constData(), O_RDWR | O_CLOEXEC);
    int err = 0;
    if (fd < 0) {
        err = errno;
        if (err == ENOENT) {
            ::unlink(Encode(notePath).constData());
            return true;
        }
    } else {
        Lock(fd);
        err = RecoverLocked(fd, notePath);
        ::close(fd);
    }
    if (err != 0 && error)
        *error = SystemErrorText(err);
    return err == 0;
}

void TAppendJournal::Forget(const QString& path) {
    const QString notePath = NotePath(path);
    if (::unlink(Encode(notePath).constData()) == 0)
        SyncFolder(notePath);
}

} // namespace Platform
