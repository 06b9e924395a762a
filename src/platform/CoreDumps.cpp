#include "CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace Platform {

void DisableCoreDumps() {
    // The limit alone does not stop a core handed to a pipe (a system's crash collector); the
    // dumpable flag does, and it is reset on exec.
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace Platform
