#pragma once
// What a signal that ends a run (SIGINT, SIGTERM, SIGHUP) must not leave behind: the temporary files
// beside a file being replaced, a file that is appended to with half its new rows, the private
// temporary files. Writers register them while they exist; a program that installs the handlers
// then has its signal handler remove the temporary files and cut the appended files back to their
// old size before the process ends by that signal, as it would have without the handler.
#include <QString>

#include <sys/types.h>

namespace Platform {

// Installs the handlers for the signals whose action is still the default one; a signal the parent
// set to be ignored (a run started in the background, under nohup) stays ignored.
void RemoveTemporariesOnInterrupt();

// From the moment a run's CSV is complete until its after-tasks are done, a signal that would end
// the process is only noted (with a line on standard error), so that an ending by a signal always
// means that the CSV and the mails are as they were. A run that ends by itself then ends with its own
// status; ReleaseInterrupts acts on a noted signal, ending the process by it.
void HoldInterrupts();
void ReleaseInterrupts();
bool InterruptsHeld();
// The signal noted while held; 0 when none came.
int LateInterrupt();

// While it lives, the file is removed when the process is interrupted.
class TInterruptGuard {
public:
    TInterruptGuard() = default;
    // A temporary file: removed.
    explicit TInterruptGuard(const QString& path);
    // A file open for appending at fd: cut back to size (through a handle of the guard's own), and
    // then the record of the append (TRunRecord), when given, removed.
    TInterruptGuard(int fd, off_t size, const QString& note = QString());
    // Makes a new file (open(2) with flags that hold O_CREAT | O_EXCL) and guards it, with no moment
    // in which a signal finds the file made and not guarded: its descriptor, or -1 with errno set
    // (EINTR once an interrupt is being handled).
    int Create(const QString& path, int flags, mode_t mode);
    ~TInterruptGuard();
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;
    void Release();

private:
    int slot_ = -1;
    int fd_ = -1;
};

} // namespace Platform
