#pragma once
// A lock shared by every process of the same user, held until released or until the process ends
// (the kernel drops it then), so unattended runs started together run one after another.
#include <QString>

namespace Platform {

class TRunLock {
public:
    // name: the lock's name, the same in every process that must wait for the others.
    explicit TRunLock(const QString& name);
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // Waits without a time limit until this process holds the lock. EInOutError when the lock file
    // cannot be made or locked. A second call while held does nothing.
    void Lock();
    // Takes the lock when it is free and answers whether this process holds it; never waits.
    bool TryLock();
    // Releases the lock when held; nothing otherwise.
    void Unlock();
    bool IsHeld() const { return fd_ >= 0; }
    // The file the lock is taken on.
    QString Path() const { return path_; }

private:
    bool Acquire(bool wait);

    QString path_;
    int fd_ = -1;
};

// The name of the lock that every run converting mail on its own takes (an unattended run of
// keltramain, a run of the scheduler), so two of them never fetch or convert the same mail.
QString UnattendedRunLockName();

// The per-user folder for run locks, the same in every process of the user whatever its environment
// (cron, the desktop, ssh): .cache/keltra-run in the home folder, made 0700; when that home takes no
// folder (a HOME the user cannot write), the same in the account's own home; when neither does, a
// 0700 folder of the user's own in /tmp. EInOutError, naming that last folder and why, when no such
// folder can be had safely.
QString RunLockDir();
// The folder in the home folder (HomeDir: HOME, else the account's home).
QString HomeRunDir();

} // namespace Platform
