#pragma once
// Where the programs find themselves, their settings, the user's documents and temporary files.
#include <QString>

namespace Platform {

// The folder of the running executable; the programs find each other there.
QString ProgramDir();
// The running executable's own path.
QString ProgramPath();
// Makes ProgramDir answer the given folder (tests that place stand-in programs); an empty folder
// puts the real one back.
void SetProgramDirForTesting(const QString& dir);
// The user's home folder, the one every per-user path follows: $HOME when it is an absolute path,
// else the account's home.
QString HomeDir();
// The home folder of the account the process runs as (the user database's), whatever HOME says;
// empty when the account has none.
QString AccountHomeDir();
// Makes AccountHomeDir answer the given folder (tests that must not touch the real one); an empty
// folder puts the real one back.
void SetAccountHomeForTesting(const QString& dir);
// The per-user application-data folder: $XDG_CONFIG_HOME, else .config in the home folder.
QString AppDataDir();
// The user's documents folder.
QString DocumentsDir();
// A folder private to this process (mode 0700) under the system's temporary folder, made on first
// use and removed when the process exits normally. Raises EInOutError when it cannot be made. The
// process holds a lock on it while it lives, so that a later start can tell it was left behind.
QString PrivateTempDir();
// Removes the private temporary folders of this user's processes that ended without removing them
// (killed, crashed): they may hold send jobs with passwords, and received mail. A folder whose
// process still runs is never touched. Answers how many were removed.
int RemoveStaleTempDirs();

} // namespace Platform
