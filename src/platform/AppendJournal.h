#pragma once
// Appending to a file so that no end of the process (SIGKILL, a power cut) leaves half an append.
// Before the first byte goes in, the file's length is noted, on the disk, in a hidden file beside it;
// the note goes only once the appended bytes are on the disk. Whoever opens the file next through
// this class, or calls Recover, finds a note that is still there and cuts the file back to the noted
// length first. An append costs the bytes it adds and a few syncs, whatever the size of the file.
//
// The file is locked (flock) while it is appended to or recovered, so a second writer waits rather
// than cutting back an append that is still going on.
#include <QString>

#include <sys/types.h>

namespace Platform {

class TAppendJournal {
public:
    explicit TAppendJournal(const QString& path);
    // Closes the file; an append that was not committed is cut back.
    ~TAppendJournal();
    TAppendJournal(const TAppendJournal&) = delete;
    TAppendJournal& operator=(const TAppendJournal&) = delete;

    // Opens the existing file for reading and writing, waits for its lock, undoes a cut-off append
    // and notes the length. False (with ErrorString) when any of that fails; nothing was written.
    bool Open();
    // The open file, positioned nowhere in particular; the caller appends at StartSize.
    int Handle() const { return fd_; }
    off_t StartSize() const { return startSize_; }
    // Syncs the appended bytes and then removes the note, syncing the folder: from here the append
    // stays. False when it could not be made to last: the file is then cut back.
    bool Commit();
    // Cuts the file back to its length before the append and removes the note.
    void Rollback();
    const QString& ErrorString() const { return error_; }
    const QString& GetNotePath() const { return notePath_; }

    // Undoes what an append cut off before its Commit left in the file at path (nothing when there
    // is no note, and no note when the file is gone). False (with *error) when the file must be cut
    // back and cannot be.
    static bool Recover(const QString& path, QString* error = nullptr);
    // Drops the note of a file that was just replaced whole: it speaks of the old file.
    static void Forget(const QString& path);
    // The hidden note beside the file.
    static QString NotePath(const QString& path);

private:
    bool Fail(int errnum);
    void Close();

    QString path_;
    QString notePath_;
    int fd_ = -1;
    off_t startSize_ = 0;
    bool noted_ = false; // a note of this append is on the disk
    QString error_;
};

} // namespace Platform
