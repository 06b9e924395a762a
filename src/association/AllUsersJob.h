#pragma once
// The association for all users, done by Assoctra started through pkexec as root: no display, no
// window, no question. The job file says what to do; the result goes back to the program that
// started it as the exit status and one message on standard output.
#include <QString>

namespace Association {

struct TJobResult {
    int Code = 1; // 0 done; 1 refused or failed
    QString Message;
};

// Registers or removes what an all-users job asks for. Only jobs for all users are taken.
TJobResult RunAllUsersJob(const QString& jobPath);

} // namespace Association
