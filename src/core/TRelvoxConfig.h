#pragma once
// The send job for the mail-sending program and its start. The main program never talks SMTP: it
// writes the mail and the server settings into a job file (UTF-8 INI, owner-only, in the private
// temporary folder), starts "relvox" from its own folder with the job's path as the only argument,
// lets window messages run while it waits, and deletes the job afterwards.
#include "EMail.h"
#include "MailServerConfig.h"

#include <QString>

class TRelvoxConfig {
public:
    static QString ProgramFileName() { return QStringLiteral("relvox"); }
    // The error mail of a run and the test mail wait at most this long (seconds) for the program,
    // so that an unattended run never hangs on it.
    static constexpr int kSendTimeOut = 600;

    static QString GetProgramPath();
    static bool Exists();

    // Writes the job into jobPath with mode 0600. Raises EIniFileException when it cannot be written,
    // EArgumentException for a value holding a line break, which would break the job's lines.
    static void WriteParamFile(const QString& jobPath, const TMailServerConfig& config, const IMailData& mail,
                               const QString& mailLog, const QString& errorLog, int dialog, int state);

    // Starts the program on the job and waits (timeOut seconds, below 0 without limit) while window
    // messages run. False when it could not be started. exitCode (when given) gets the program's exit
    // code, -1 when it did not end by itself within the time. A program still running when the time
    // is up is ended, so that nothing of the send is left behind; *stopped (when given) tells so.
    // The program's standard error goes into errorOutput when that names a file, else to ours.
    static bool Execute(const QString& jobPath, int timeOut, int* exitCode = nullptr, bool* stopped = nullptr,
                        const QString& errorOutput = QString());

    // What became of one send.
    struct TSendResult {
        bool Sent = false;    // the program ran to its end and reported no failure
        QString ErrorMessage; // why not, for the log of the window that sent it
        QString SendLog;      // the protocol of the conversation (test mail only)
    };

    // The error mail of a failed run: sender address, one recipient text, subject and body as the
    // project holds them. Shows "relvoxが見つかりません。" when the program is missing. Failures
    // the program logs come back in the result instead of passing unseen.
    static TSendResult SendErrorMail(const TMailServerConfig& config, const QString& from, const QString& to,
                                     const QString& subject, const QString& body);
    // The test mail of the project settings: the same, and the send log comes back for showing.
    static TSendResult SendTestMail(const TMailServerConfig& config, const IMailData& mail);

    // The mail an error mail sends.
    static IMailDataPtr MakeErrorMail(const QString& from, const QString& to, const QString& subject,
                                      const QString& body);

private:
    static TSendResult Send(const TMailServerConfig& config, const IMailData& mail, bool wantSendLog);
};
