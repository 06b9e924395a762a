#pragma once
// Replacing a file whole or not at all. The new content goes to a temporary file in the same folder;
// every write, the sync to the disk and the close are checked, and only then is the temporary file
// renamed over the old one. Anything that fails leaves the old file as it was, byte for byte, and
// never writes into it in place, and a process interrupted while it writes removes the temporary
// file (Interrupt.h).
#include <QByteArray>
#include <QString>

#include <memory>

namespace Platform {

class TInterruptGuard;

class TSafeFileWriter {
public:
    // The permissions of the written file: those of the file it replaces (or 0666 less the umask for
    // a new one), or always the mode given. A path that is a symbolic link has the file it names
    // replaced, unless a mode is given: then the link itself is replaced.
    static constexpr int kKeepMode = -1;
    // What may stand at the path: any file (replaced), only a file the user may write (a read-only
    // one is kept and the write refused), or nothing (Commit never replaces a file that appeared).
    enum class TReplace { Any, Writable, Never };
    explicit TSafeFileWriter(const QString& path, int mode = kKeepMode, TReplace replace = TReplace::Any);
    // Removes the temporary file of a write that was not committed.
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Creates the temporary file. False (with ErrorString) when it cannot be made.
    bool Open();
    // False at the first write that does not go through whole; later writes then fail too.
    bool Write(const char* data, qsizetype size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // Bytes written so far.
    qint64 Size() const { return size_; }
    // Syncs, closes and renames over the target. False when any step (or an earlier write) failed;
    // the target is then untouched and the temporary file gone.
    bool Commit();
    void Cancel();
    // The system's reason for the first failure.
    const QString& ErrorString() const { return error_; }
    // With TReplace::Never: the write failed because a file has the name.
    bool NameTaken() const { return nameTaken_; }
    // The path written to in the end (a link's target) and the temporary file, while open.
    const QString& Path() const { return path_; }
    const QString& TempPath() const { return tempPath_; }
    int Handle() const { return fd_; }

private:
    bool Fail(int errnum);
    // Renames the temporary file to the path, as replace_ allows; false with errno set.
    bool PutInPlace();

    QString path_;
    QString tempPath_;
    std::unique_ptr<TInterruptGuard> guard_; // an interrupted write leaves no temporary file
    int mode_;
    TReplace replace_;
    bool nameTaken_ = false;
    int fd_ = -1;
    qint64 size_ = 0;
    bool failed_ = false;
    QString error_;
};

// Writes bytes as the whole content of a file through TSafeFileWriter. False with the system's
// reason in *error (when given) when the file could not be replaced.
bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                     int mode = TSafeFileWriter::kKeepMode);

} // namespace Platform
