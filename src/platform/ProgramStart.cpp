/*
 * Answers a help request and repairs the environment before the application object exists.
 * SettleHome belongs before EnsureRuntimeDir, since the run folder is looked for under the home
 * first.
 */
#include "ProgramStart.h"

#include "Exceptions.h"
#include "Paths.h"
#include "RunLock.h"

#include <QFile>

#include <cstdio>
#include <cstring>

namespace Platform {

bool PrintUsageWhenAsked(int argc, char* argv[], const QString& usage) {
    if (argc < 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0))
        return false;
    std::fputs(usage.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return true;
}

void SettleHome() {
    // A relative or empty HOME counts as missing; it stays as it is when the account has no known
    // home.
    if (qgetenv("HOME").startsWith('/'))
        return;
    if (const QString home = AccountHomeDir(); !home.isEmpty())
        qputenv("HOME", QFile::encodeName(home));
}

void EnsureRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    try {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(RunLockDir()));
    } catch (const Exception&) {
        // The run lock reports the folder problem itself when a run needs it.
    }
}

} // namespace Platform
