#include "RunLock.h"
#include "Exceptions.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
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

namespace {

// No XDG_RUNTIME_DIR, as under cron, with a temporary and a home folder of the test's own.
struct CronEnvGuard {
    QTemporaryDir dir;
    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTmp = qgetenv("TMPDIR"), oldHome = qgetenv("HOME");
    CronEnvGuard() {
        QDir(dir.path()).mkpath("tmp");
        QDir(dir.path()).mkpath("home");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(Tmp()));
        qputenv("HOME", QFile::encodeName(Home()));
    }
    ~CronEnvGuard() {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTmp);
        qputenv("HOME", oldHome);
    }
    QString Tmp() const { return dir.path() + "/tmp"; }
    QString Home() const { return dir.path() + "/home"; }
    QString Shared() const { return Tmp() + QStringLiteral("/keltra-%1").arg(geteuid()); }
};

bool IsPrivateFolderOfOurs(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

} // namespace

TEST(RunLock, WithoutARuntimeFolderTakesOnlyAFolderOfItsOwn) {
    const struct {
        const char* name;
        std::function<bool(const CronEnvGuard&)> prepare; // false: cannot be set up here (skip)
        bool shared;                                      // the shared temporary name is used
    } cases[] = {
        {"nothing there yet", [](const CronEnvGuard&) { return true; }, true},
        {"ours, private",
         [](const CronEnvGuard& g) { return mkdir(QFile::encodeName(g.Shared()), 0700) == 0; }, true},
        {"ours, writable by all",
         [](const CronEnvGuard& g) {
             return QDir().mkpath(g.Shared()) && chmod(QFile::encodeName(g.Shared()), 0777) == 0;
         },
         false},
        {"a link to a private folder",
         [](const CronEnvGuard& g) {
             QDir().mkpath(g.dir.path() + "/elsewhere");
             chmod(QFile::encodeName(g.dir.path() + "/elsewhere"), 0700);
             return QFile::link(g.dir.path() + "/elsewhere", g.Shared());
         },
         false},
        {"a file", [](const CronEnvGuard& g) { return QFile(g.Shared()).open(QIODevice::WriteOnly); }, false},
        {"another user's",
         [](const CronEnvGuard& g) {
             // Only root can give a folder away; elsewhere this case cannot be set up.
             return geteuid() == 0 && mkdir(QFile::encodeName(g.Shared()), 0700) == 0 &&
                    chown(QFile::encodeName(g.Shared()), 65534, 65534) == 0;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CronEnvGuard env;
        if (!c.prepare(env))
            continue;
        const QString dir = Platform::RunLockDir();
        EXPECT_EQ(dir, c.shared ? env.Shared() : Platform::HomeRunDir());
        EXPECT_TRUE(dir.startsWith(c.shared ? env.Tmp() : env.Home())) << dir.toStdString();
        EXPECT_TRUE(IsPrivateFolderOfOurs(dir));
        TRunLock lock(QStringLiteral("run"));
        lock.Lock();
        EXPECT_TRUE(lock.Path().startsWith(dir));
    }

    // A fallback folder that is not private is refused, never used.
    CronEnvGuard env;
    ASSERT_TRUE(QDir().mkpath(env.Shared()) && chmod(QFile::encodeName(env.Shared()), 0777) == 0);
    ASSERT_TRUE(QDir().mkpath(Platform::HomeRunDir()));
    chmod(QFile::encodeName(Platform::HomeRunDir()), 0777);
    try {
        Platform::RunLockDir();
        FAIL() << "an open folder was taken";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(Platform::HomeRunDir())) << e.what();
    }
}

TEST(RunLock, TryLockNeverWaits) {
    RuntimeDirGuard env;
    TRunLock first(QStringLiteral("run")), second(QStringLiteral("run"));
    EXPECT_TRUE(first.TryLock());
    EXPECT_FALSE(second.TryLock());
    EXPECT_FALSE(second.IsHeld());
    first.Unlock();
    EXPECT_TRUE(second.TryLock());
    EXPECT_TRUE(second.IsHeld());
}
