#pragma once
// The job file for the association program and its start. The program registers or removes a file
// association the freedesktop way; for all users it is started through pkexec.
#include <QString>

class QObject;
class TMemIniFile;

class TAssoctra {
public:
    // What the association program reads from its job.
    struct TParamFile {
        QString Ext;
        QString Command;
        QString FileType;
        QString IconFile;
        int IconIndex = 0;
        int TaskCommand = 0;  // 1 register, 2 remove; any other value registers
        int CloseAfter = 0;   // 1: the program ends after a successful task
        bool AllUsers = false;

        QString GetUserText() const;
    };
    // The caller checks that the file exists. A dot is put in front of a non-empty extension.
    static TParamFile ReadParamFile(const QString& path);
    // The same from a document already read.
    static TParamFile ReadParamFile(const TMemIniFile& ini);

    static QString ProgramFileName() { return QStringLiteral("Assoctra"); }
    // The first argument that makes the program the all-users worker; the job's path follows it.
    static constexpr const char* kAllUsersSwitch = "--all-users";

    static void RegisterExtension(QObject* ownerWindow, const QString& programPath, const QString& ext,
                                  const QString& fileType, const QString& iconFile, int iconIndex,
                                  bool allUsers);
    static void UnregisterExtension(QObject* ownerWindow, const QString& ext, bool allUsers);

    // Raise EIniFileException when the file cannot be written.
    static void WriteRegisterFile(const QString& jobPath, const QString& programPath, const QString& ext,
                                  const QString& fileType, const QString& iconFile, int iconIndex,
                                  bool allUsers);
    static void WriteUnregisterFile(const QString& jobPath, const QString& ext, bool allUsers);

    // Starts the program next to the running one with the job as its only argument and waits until
    // it has ended; it is interactive, so there is no time limit. A missing program is passed over
    // in silence. An all-users job goes to the program started through pkexec as its worker
    // (kAllUsersSwitch before the job), which shows no window: its result, success or failure with
    // the reason (a refused elevation, its message, a signal), is shown here. Of a current-user
    // program, which tells its own results, only an end by a signal or a status other than 0 is.
    static void Execute(const QString& jobPath, const QString& programFileName, QObject* ownerWindow,
                        bool allUsers);

    // The elevation program; tests put a stand-in here. Empty: the system's pkexec.
    static void SetElevatorForTesting(const QString& path);
};
