#include "RunLock.h"
#include "Exceptions.h"
#include "Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Platform::TRunLock;

namespace {

// A home folder of the test's own, so the lock is not the user's.
struct RuntimeDirGuard {
    QTemporaryDir dir;
    QByteArray old = qgetenv("HOME");
    RuntimeDirGuard() { qputenv("HOME", dir.path().toUtf8()); }
    ~RuntimeDirGuard() { qputenv("HOME", old); }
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

namespace {

struct EnvGuard {
    const char* name;
    QByteArray old;
    bool had;
    explicit EnvGuard(const char* n) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {}
    ~EnvGuard() { had ? qputenv(name, old) : qunsetenv(name); }
};

bool IsPrivateFolderOfOurs(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

} // namespace

TEST(RunLock, OneFolderWhateverTheSessionSets) {
    // cron sets neither XDG_RUNTIME_DIR nor TMPDIR, a desktop sets both: the lock must not follow them.
    RuntimeDirGuard home;
    EnvGuard runtime("XDG_RUNTIME_DIR"), tmp("TMPDIR");
    QTemporaryDir other;
    QFile::setPermissions(other.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("TMPDIR");
    const QString cron = Platform::RunLockDir();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other.path()));
    qputenv("TMPDIR", QFile::encodeName(other.path()));
    EXPECT_EQ(Platform::RunLockDir(), cron);
    EXPECT_EQ(cron, home.dir.path() + QStringLiteral("/.cache/keltra-run"));
    EXPECT_TRUE(IsPrivateFolderOfOurs(cron));
}

TEST(RunLock, WithoutHomeTheAccountsHomeIsTaken) {
    EnvGuard home("HOME");
    qunsetenv("HOME");
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(Platform::HomeRunDir(), QFile::decodeName(pw->pw_dir) + QStringLiteral("/.cache/keltra-run"));
}

namespace {

// The account's home, in a folder of the test's own.
struct AccountHomeGuard {
    QTemporaryDir dir;
    AccountHomeGuard() { Platform::SetAccountHomeForTesting(dir.path()); }
    ~AccountHomeGuard() { Platform::SetAccountHomeForTesting(QString()); }
    QString RunDir() const { return dir.path() + QStringLiteral("/.cache/keltra-run"); }
};

} // namespace

// A HOME the user cannot write (su -m keeps the other user's) or that is gone: the lock is in the
// account's own home, where the user's other runs have it, and the missing home is not made.
TEST(RunLock, AHomeThatTakesNoFolderGivesWayToTheAccountsHome) {
    QTemporaryDir dir;
    const QString readOnly = dir.path() + "/read-only", missing = dir.path() + "/missing";
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_EQ(chmod(QFile::encodeName(readOnly), 0500), 0);
    // No folder can be made in /proc, whoever asks; a mode of 0500 stops all but root.
    for (const QString& home : {geteuid() == 0 ? QStringLiteral("/proc") : readOnly, missing}) {
        SCOPED_TRACE(home.toStdString());
        EnvGuard env("HOME");
        qputenv("HOME", QFile::encodeName(home));
        AccountHomeGuard account;
        EXPECT_EQ(Platform::RunLockDir(), account.RunDir());
        EXPECT_TRUE(IsPrivateFolderOfOurs(account.RunDir()));
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
    chmod(QFile::encodeName(readOnly), 0700);
}

TEST(RunLock, AHomeFolderThatIsNotPrivateIsNeverUsed) {
    const struct {
        const char* name;
        std::function<bool(const QString&)> prepare; // false: cannot be set up here (skip)
    } cases[] = {
        {"writable by all",
         [](const QString& d) { return QDir().mkpath(d) && chmod(QFile::encodeName(d), 0777) == 0; }},
        {"a link to a private folder",
         [](const QString& d) {
             const QString elsewhere = QFileInfo(d).path() + "/elsewhere";
             return mkdir(QFile::encodeName(elsewhere), 0700) == 0 && QFile::link(elsewhere, d);
         }},
        {"a file", [](const QString& d) { return QFile(d).open(QIODevice::WriteOnly); }},
        {"another user's",
         [](const QString& d) {
             // Only root can give a folder away; elsewhere this case cannot be set up.
             return geteuid() == 0 && mkdir(QFile::encodeName(d), 0700) == 0 &&
                    chown(QFile::encodeName(d), 65534, 65534) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeDirGuard home;
        AccountHomeGuard account;
        const QString own = Platform::HomeRunDir();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(own).path()));
        if (!c.prepare(own))
            continue;
        // The account's home next; when its folder is no better, one in /tmp.
        EXPECT_EQ(Platform::RunLockDir(), account.RunDir());
        ASSERT_TRUE(QDir(account.RunDir()).removeRecursively());
        ASSERT_TRUE(c.prepare(account.RunDir()));
        const QString dir = Platform::RunLockDir();
        EXPECT_EQ(dir, QStringLiteral("/tmp/keltra-%1").arg(geteuid()));
        EXPECT_TRUE(IsPrivateFolderOfOurs(dir));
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
