#pragma once
// Starts another program as a child process and lets the caller poll whether it has finished or
// its time has run out. The program is started from an argument vector; no shell is involved.
#include <QDeadlineTimer>

#include <QString>
#include <QStringList>

#include <sys/types.h>

class TCommandExec {
public:
    // timeOut in seconds: below 0 wait for the child to end, 0 do not wait, above 0 wait at most
    // this long. showState is kept for callers; it has no meaning for a Linux child.
    TCommandExec(const QString& programPath, const QStringList& arguments, int showState, int timeOut);
    // Arguments given as one text are split as a command line would be (double quotes group blanks),
    // still without any shell.
    TCommandExec(const QString& programPath, const QString& arguments, int showState, int timeOut);
    ~TCommandExec();
    TCommandExec(const TCommandExec&) = delete;
    TCommandExec& operator=(const TCommandExec&) = delete;

    bool Execute();
    bool IsFinished();

    // Whether a child still running when its time is up is ended (SIGTERM, then SIGKILL after a few
    // seconds) rather than left to run on. Off by default.
    void SetStopAtTimeOut(bool on) { FStopAtTimeOut = on; }
    // True once the child was ended because its time was up.
    bool WasStopped() const { return FStopped; }
    // A file (truncated) that takes the child's standard error instead of ours; empty: ours.
    void SetStandardErrorFile(const QString& path) { FStandardErrorFile = path; }

    // The command line as text, for logs and messages.
    QString MakeCommandLine() const;
    QString GetCommandLine() const { return MakeCommandLine(); }
    QString GetWorkingDirectory() const;
    QStringList GetArguments() const { return FArguments; }
    pid_t GetProcessId() const { return FPid; }
    // The child's exit code once it has been seen to end on its own; -1 before that, after a
    // time-out and when it was ended by a signal.
    int GetExitCode() const { return FExitCode; }

    void CloseHandles();

private:
    bool ChildEnded();
    void StopChild();

    QString FProgramPath;
    QStringList FArguments;
    int FShowState;
    int FTimeOut;
    QDeadlineTimer FDeadline; // monotonic, so a clock change neither ends nor stretches the wait
    pid_t FPid = -1;
    int FExitCode = -1;
    bool FClosed = true;
    bool FStopAtTimeOut = false;
    bool FStopped = false;
    QString FStandardErrorFile;
};
