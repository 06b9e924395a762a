#include "Interrupt.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An append is cut back through the file it was guarded with, even once the writer's own handle is
// closed and its number belongs to another file: writers close before they let go of the guard.
TEST(InterruptTest, AnAppendIsCutBackAndNoOtherFileThatTookItsNumber) {
    QTemporaryDir dir;
    const QString appended = dir.filePath(QStringLiteral("appended.csv"));
    const QString other = dir.filePath(QStringLiteral("other.csv"));
    const QByteArray otherContent = "another file, longer than the old rows\r\n";
    for (const auto& [path, content] :
         {std::pair{appended, QByteArray("old\r\n")}, std::pair{other, otherContent}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        Platform::RemoveTemporariesOnInterrupt();
        const int fd = ::open(QFile::encodeName(appended).constData(), O_WRONLY | O_APPEND);
        const Platform::TInterruptGuard guard(fd, 5);
        if (::write(fd, "new\r\n", 5) != 5)
            ::_exit(3);
        ::close(fd);
        // The lowest free number: the one just closed.
        if (::open(QFile::encodeName(other).constData(), O_WRONLY | O_APPEND) != fd)
            ::_exit(4);
        ::kill(::getpid(), SIGTERM);
        ::_exit(0); // not reached: the signal ends the process
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(ReadAll(other), otherContent);
    EXPECT_EQ(ReadAll(appended), QByteArray("old\r\n"));
}

// A file made under a guard is never found made and not guarded: a signal from another thread, at
// any moment of a run that makes and removes files one after the other, leaves none behind.
TEST(InterruptTest, AFileMadeUnderAGuardIsNeverLeftByASignal) {
    QTemporaryDir dir;
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            Platform::RemoveTemporariesOnInterrupt();
            std::thread killer([round] {
                std::this_thread::sleep_for(std::chrono::microseconds(500 + 97 * round));
                ::kill(::getpid(), SIGTERM);
            });
            killer.detach();
            for (int i = 0;; ++i) {
                const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("f%1").arg(i)));
                Platform::TInterruptGuard guard;
                const int fd = guard.Create(QString::fromLocal8Bit(path), O_WRONLY | O_CREAT | O_EXCL, 0600);
                if (fd < 0 && errno != EINTR)
                    ::_exit(3);
                if (fd < 0)
                    for (;;)
                        ::pause(); // the handler is ending the process
                ::close(fd);
                // As a writer does: the file goes before its guard.
                ::unlink(path.constData());
            }
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "round " << round;
    }
}

} // namespace
