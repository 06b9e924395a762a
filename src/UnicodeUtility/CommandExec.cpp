/*
 * Starts a program with posix_spawn and follows it by polling. Execute launches the child and sets
 * the deadline, and the caller then repeats IsFinished until it returns true. ChildEnded does the
 * reaping and records the exit code. FPid holds a child that has not been reaped yet, while
 * FClosed tells whether a run is open, so Execute refuses a second start until CloseHandles has
 * closed the first.
 */
#include "CommandExec.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

TCommandExec::TCommandExec(const QString& programPath, const QStringList& arguments, int showState,
                           int timeOut)
    : FProgramPath(programPath), FArguments(arguments), FShowState(showState), FTimeOut(timeOut) {}

TCommandExec::TCommandExec(const QString& programPath, const QString& arguments, int showState, int timeOut)
    : TCommandExec(programPath, QProcess::splitCommand(arguments), showState, timeOut) {}

TCommandExec::~TCommandExec() {
    // The child is never stopped; it is only handed over so that it does not linger as a zombie.
    CloseHandles();
}

// This text is for display only, since Execute passes the raw arguments. The argument a "b" is
// shown as "a ""b""", and an empty one as "" so that it stays visible.
QString TCommandExec::MakeCommandLine() const {
    QStringList parts;
    if (!FProgramPath.isEmpty())
        parts << '"' + QString(FProgramPath).replace('"', QStringLiteral("\"\"")) + '"';
    for (const QString& arg : FArguments) {
        if (arg.isEmpty() || arg.contains(' ') || arg.contains('"'))
            parts << '"' + QString(arg).replace('"', QStringLiteral("\"\"")) + '"';
        else
            parts << arg;
    }
    return parts.join(' ').trimmed();
}

QString TCommandExec::GetWorkingDirectory() const {
    if (FProgramPath.isEmpty())
        return {};
    return QFileInfo(FProgramPath).absolutePath();
}

bool TCommandExec::Execute() {
    if (!FClosed || FProgramPath.isEmpty())
        return false;
    // argv holds bare pointers into these byte arrays, so they must stay alive and unchanged until
    // the spawn call returns.
    std::vector<QByteArray> encoded;
    encoded.push_back(QFile::encodeName(FProgramPath));
    for (const QString& arg : FArguments)
        encoded.push_back(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets no input of ours, and starts in its own folder.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they are added, so a relative error path is resolved before
    // the change of folder.
    const QByteArray errorFile = QFile::encodeName(FStandardErrorFile);
    if (!errorFile.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    const QByteArray dir = QFile::encodeName(GetWorkingDirectory());
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    FPid = pid;
    FClosed = false;
    // Widening to 64 bits before multiplying keeps a large number of seconds from overflowing. A
    // limit of 5 gives 5000 ms.
    FDeadline = QDeadlineTimer(qint64(FTimeOut > 0 ? FTimeOut : 0) * 1000);
    return true;
}

bool TCommandExec::ChildEnded() {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(FPid, &status, WNOHANG);
        // ECHILD means there is nothing left to wait for, so it counts as ended, but the exit code
        // stays as it was.
        if (r == FPid || (r < 0 && errno == ECHILD)) {
            if (r == FPid && WIFEXITED(status))
                FExitCode = WEXITSTATUS(status);
            // Once reaped, the id may be given to another process, so it must not be kept for a
            // later signal.
            FPid = -1;
            return true;
        }
        if (r < 0 && errno == EINTR)
            continue;
        return false;
    }
}

bool TCommandExec::IsFinished() {
    if (FClosed)
        return true;
    // True here does not mean the child has ended. The run stays open until CloseHandles.
    if (FTimeOut == 0)
        return true;
    // Each call blocks for about 100 ms at most, then gives control back to the caller.
    if (FTimeOut < 0) {
        const QDeadlineTimer slice(100);
        for (;;) {
            if (ChildEnded()) {
                CloseHandles();
                return true;
            }
            if (slice.hasExpired())
                return false;
            QThread::msleep(5);
        }
    }
    // A child that ended early need not be waited for until the limit.
    if (ChildEnded()) {
        CloseHandles();
        return true;
    }
    if (FDeadline.hasExpired()) {
        if (FStopAtTimeOut)
            StopChild();
        CloseHandles();
        return true;
    }
    return false;
}

void TCommandExec::StopChild() {
    if (FPid <= 0)
        return;
    // The child is still ours to signal: it has not been reaped, so its id cannot have been reused.
    ::kill(FPid, SIGTERM);
    const QDeadlineTimer grace(3000);
    while (!grace.hasExpired()) {
        if (ChildEnded()) {
            FStopped = true;
            return;
        }
        QThread::msleep(10);
    }
    ::kill(FPid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so a blocking wait is acceptable here.
    int status = 0;
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
    FStopped = true;
}

void TCommandExec::CloseHandles() {
    if (FClosed)
        return;
    FClosed = true;
    if (FPid > 0 && !ChildEnded()) {
        // Reap it whenever it ends.
        const pid_t pid = FPid;
        // The thread gets its own copy of the id because this object may be gone before the child
        // ends.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    FPid = -1;
}
