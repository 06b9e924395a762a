/*
 * Changes a file association by handing a job file to a separate program. The register and
 * unregister calls write the job into a temporary file, and Execute starts the program on it and
 * blocks until it ends; ReadParamFile is the counterpart that turns a job back into fields. For
 * all users the start goes through an elevation program, and the exit status and captured output
 * are turned into messages here.
 */
#include "Tassoctra.h"

#include "IniFile.h"
#include "Paths.h"
#include "TempFile.h"
#include "UserInteraction.h"

#include <QFileInfo>
#include <QProcess>

namespace {
QString g_elevator;

// pkexec from the system's own folders only, never through PATH.
QString Elevator() {
    if (!g_elevator.isEmpty())
        return g_elevator;
    // The first candidate that is an executable file is taken. With neither present the result is
    // empty, which makes Execute warn and stop.
    for (const char* p : {"/usr/bin/pkexec", "/bin/pkexec"}) {
        const QFileInfo fi(QString::fromLatin1(p));
        if (fi.isFile() && fi.isExecutable())
            return fi.filePath();
    }
    return {};
}

const QString kAllUsersFailed = QStringLiteral("すべてのユーザーの関連付けを変更できませんでした。");

// pkexec's own results: the user dismissed the authentication or was not authorised.
bool ElevationRefused(int exitCode) {
    return exitCode == 126 || exitCode == 127;
}

QString Quoted(const QString& s) {
    // Inner quotes are doubled, so a"b becomes "a""b". The replacement works on a copy because
    // replace changes the string in place.
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

const QString kExt = QStringLiteral("EXT");
const QString kTask = QStringLiteral("TASK");
const QString kUser = QStringLiteral("USER");
} // namespace

QString TAssoctra::TParamFile::GetUserText() const {
    return AllUsers ? QStringLiteral("すべてのユーザー") : QStringLiteral("現在のユーザー");
}

TAssoctra::TParamFile TAssoctra::ReadParamFile(const QString& path) {
    return ReadParamFile(TMemIniFile(path));
}

TAssoctra::TParamFile TAssoctra::ReadParamFile(const TMemIniFile& ini) {
    TParamFile p;
    p.Ext = ini.ReadString(kExt, QStringLiteral("EXT"));
    // The writers store the extension as given, so its form is settled on reading: "txt" becomes
    // ".txt" and ".txt" stays.
    if (!p.Ext.isEmpty() && !p.Ext.startsWith(QLatin1Char('.')))
        p.Ext.prepend(QLatin1Char('.'));
    p.Command = ini.ReadString(kExt, QStringLiteral("COMMAND"));
    p.FileType = ini.ReadString(kExt, QStringLiteral("FILE_TYPE"));
    p.IconFile = ini.ReadString(kExt, QStringLiteral("ICON_FILE"));
    p.IconIndex = ini.ReadInteger(kExt, QStringLiteral("ICON_INDEX"), 0);
    // The key COMMAND exists in two sections: under EXT it is the command line to register, under
    // TASK the number of the task.
    p.TaskCommand = ini.ReadInteger(kTask, QStringLiteral("COMMAND"), 0);
    p.CloseAfter = ini.ReadInteger(kTask, QStringLiteral("CLOSE"), 0);
    p.AllUsers = ini.ReadBool(kUser, QStringLiteral("ALL"), false);
    return p;
}

void TAssoctra::SetElevatorForTesting(const QString& path) {
    g_elevator = path;
}

void TAssoctra::RegisterExtension(QObject* ownerWindow, const QString& programPath, const QString& ext,
                                  const QString& fileType, const QString& iconFile, int iconIndex,
                                  bool allUsers) {
    // The guard is held until Execute has returned; released earlier, it would delete the job
    // before the program could read it.
    const ITempFilePtr job = Utility::Common::CreateTempFile();
    WriteRegisterFile(job->GetFileName(), programPath, ext, fileType, iconFile, iconIndex, allUsers);
    Execute(job->GetFileName(), ProgramFileName(), ownerWindow, allUsers);
}

void TAssoctra::UnregisterExtension(QObject* ownerWindow, const QString& ext, bool allUsers) {
    const ITempFilePtr job = Utility::Common::CreateTempFile();
    WriteUnregisterFile(job->GetFileName(), ext, allUsers);
    Execute(job->GetFileName(), ProgramFileName(), ownerWindow, allUsers);
}

void TAssoctra::WriteRegisterFile(const QString& jobPath, const QString& programPath, const QString& ext,
                                  const QString& fileType, const QString& iconFile, int iconIndex,
                                  bool allUsers) {
    TMemIniFile ini(jobPath);
    // Drops whatever was read from an existing file at this path, so that the job holds just the
    // keys written below.
    ini.Clear();
    ini.WriteString(kExt, QStringLiteral("EXT"), ext);
    // The %1 is stored literally, as no arg() call follows: /opt/app/run gives "/opt/app/run"
    // "%1".
    ini.WriteString(kExt, QStringLiteral("COMMAND"), Quoted(programPath) + QStringLiteral(" \"%1\""));
    ini.WriteString(kExt, QStringLiteral("FILE_TYPE"), fileType);
    ini.WriteString(kExt, QStringLiteral("ICON_FILE"), iconFile);
    ini.WriteInteger(kExt, QStringLiteral("ICON_INDEX"), iconIndex);
    ini.WriteInteger(kTask, QStringLiteral("CLOSE"), 1);
    ini.WriteInteger(kTask, QStringLiteral("COMMAND"), 1);
    ini.WriteBool(kUser, QStringLiteral("ALL"), allUsers);
    ini.UpdateFile();
}

void TAssoctra::WriteUnregisterFile(const QString& jobPath, const QString& ext, bool allUsers) {
    TMemIniFile ini(jobPath);
    ini.Clear();
    ini.WriteString(kExt, QStringLiteral("EXT"), ext);
    ini.WriteInteger(kTask, QStringLiteral("CLOSE"), 1);
    ini.WriteInteger(kTask, QStringLiteral("COMMAND"), 2);
    ini.WriteBool(kUser, QStringLiteral("ALL"), allUsers);
    ini.UpdateFile();
}

void TAssoctra::Execute(const QString& jobPath, const QString& programFileName, QObject* /*ownerWindow*/,
                        bool allUsers) {
    const QString program = Platform::ProgramDir() + QLatin1Char('/') + programFileName;
    const QFileInfo fi(program);
    if (!fi.isFile() || !fi.isExecutable())
        return;
    QString file = program;
    // The arguments go to the process as a list without a shell, so a job path with spaces needs
    // no quoting.
    QStringList args{jobPath};
    if (allUsers) {
        const QString elevator = Elevator();
        if (elevator.isEmpty()) {
            UserInteraction().ShowWarning(QStringLiteral(
                "すべてのユーザーの関連付けを変更するには管理者権限が必要ですが、pkexec が見つかりません。"));
            return;
        }
        // pkexec starts it without a display: as the worker that needs none.
        args = QStringList{program, QString::fromLatin1(kAllUsersSwitch), jobPath};
        // The elevator is now the process started, and the association program is its first
        // argument, followed by the switch and the job.
        file = elevator;
    }
    // The association program waits for the user; there is no time limit, and the wait lets no
    // window messages run.
    QProcess p;
    p.setProgram(file);
    p.setArguments(args);
    // Reading from the null device gives end of file at once; an open pipe that nobody writes to
    // could keep the child waiting.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setWorkingDirectory(fi.absolutePath());
    p.start();
    // With -1 there is no time limit, so false means that the start itself failed. For the current
    // user that is passed over like a missing program.
    if (!p.waitForStarted(-1)) {
        if (allUsers)
            UserInteraction().ShowWarning(kAllUsersFailed + QLatin1Char('\n') + p.errorString());
        return;
    }
    // QProcess collects both output pipes during this wait, so a child that writes a lot does not
    // block on a full pipe, and the text can be read after the end.
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // With a window the program told the user itself; only an end it could not tell is reported.
    if (p.exitStatus() == QProcess::CrashExit) {
        // After a crash on Unix, exitCode holds the signal number and not a status. This case
        // therefore has to return before the code is judged below.
        UserInteraction().ShowWarning(
            (allUsers ? kAllUsersFailed + QLatin1Char('\n') : QString()) +
            QStringLiteral("%1 が異常終了しました（シグナル %2）。").arg(programFileName).arg(p.exitCode()) +
            (err.isEmpty() ? QString() : QLatin1Char('\n') + err));
        return;
    }
    const int code = p.exitCode();
    if (!allUsers) {
        // The program's error text is preferred; the general message with the status appears when
        // that text is empty.
        if (code != 0)
            UserInteraction().ShowWarning(
                err.isEmpty()
                    ? QStringLiteral("%1 が終了コード %2 で終了しました。").arg(programFileName).arg(code)
                    : err);
        return;
    }
    // The worker has no window, so its standard output serves as the message. On a failure other
    // than a refusal the reason is standard output, then standard error, then the bare status:
    // code 3 with both empty shows the number 3.
    if (code == 0)
        UserInteraction().ShowInformation(out.isEmpty() ? QStringLiteral("関連づけを変更しました。") : out);
    else if (ElevationRefused(code))
        UserInteraction().ShowWarning(QStringLiteral(
            "管理者権限で実行できなかったため、すべてのユーザーの関連付けを変更できませんでした。"));
    else
        UserInteraction().ShowWarning(kAllUsersFailed + QLatin1Char('\n') +
                                      (!out.isEmpty()   ? out
                                       : !err.isEmpty() ? err
                                                        : QStringLiteral("終了コード %1").arg(code)));
}
