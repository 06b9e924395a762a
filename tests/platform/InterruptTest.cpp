#include "Interrupt.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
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

} // namespace
