#pragma once
// What every program does first, before its application object exists.
#include <QString>

namespace Platform {

// "--help" or "-h" as the first argument: prints the program's usage on standard output and answers
// true; the caller then ends with status 0. Needs no display and no application object.
bool PrintUsageWhenAsked(int argc, char* argv[], const QString& usage);

// Started without HOME (env -i, some service managers), a program sets it to the account's home, so
// that everything that follows the home (settings, passwords, documents, the run lock, and so every
// program started from here) finds the same folders; Qt would take "/" instead. The first call of
// every program, before any thread exists, since it changes the environment.
void SettleHome();

// Cron starts programs without XDG_RUNTIME_DIR; Qt would then warn in English on standard error and
// fall back to a shared temporary name. The user's private run folder serves instead.
void EnsureRuntimeDir();

} // namespace Platform
