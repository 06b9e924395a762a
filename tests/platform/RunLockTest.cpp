#include "RunLock.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Platform::TRunLock;

namespace {

struct RuntimeDirGuard {
    QTemporaryDir dir;
    QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    RuntimeDirGuard() {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    }
    ~RuntimeDirGuard() { qputenv("XDG_RUNTIME_DIR", old); }
};

// Whether another open file description can take the lock right now.
bool LockIsFree(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd < 0)
        return true;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

} // namespace

TEST(RunLock, SecondHolderWaitsUntilTheFirstReleases) {
    RuntimeDirGuard env;
    TRunLock first(QStringLiteral("run"));
    first.Lock();
    EXPECT_TRUE(first.IsHeld());
    EXPECT_TRUE(first.Path().startsWith(env.dir.path()));
    EXPECT_FALSE(LockIsFree(first.Path()));

    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        TRunLock second(QStringLiteral("run"));
        second.Lock();
        acquired = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(acquired.load());
    first.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_TRUE(LockIsFree(first.Path()));
}

TEST(RunLock, ReleasedWhenTheHolderIsDestroyedAndUnlockIsIdempotent) {
    RuntimeDirGuard env;
    QString path;
    {
        TRunLock lock(QStringLiteral("run"));
        lock.Lock();
        lock.Lock();
        path = lock.Path();
    }
    EXPECT_TRUE(LockIsFree(path));
    TRunLock never(QStringLiteral("other"));
    never.Unlock();
    EXPECT_FALSE(never.IsHeld());
}

TEST(RunLock, ReleasedByTheKernelWhenTheHolderDies) {
    RuntimeDirGuard env;
    TRunLock probe(QStringLiteral("run"));
    const pid_t child = fork();
    if (child == 0) {
        TRunLock lock(QStringLiteral("run"));
        lock.Lock();
        _exit(0); // no destructor runs
    }
    int status = 0;
    waitpid(child, &status, 0);
    probe.Lock(); // would hang if the dead child still held it
    EXPECT_TRUE(probe.IsHeld());
}

TEST(RunLock, RefusesARuntimeFolderOthersCanWrite) {
    QTemporaryDir open;
    QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", open.path().toUtf8());
    // An unsafe runtime folder is passed over for the private fallback, never used.
    EXPECT_FALSE(Platform::RunLockDir().startsWith(open.path()));
    qputenv("XDG_RUNTIME_DIR", old);
}
