#pragma once
// The programs that hold passwords (for POP3 and SMTP) in memory keep them out of core files.

namespace Platform {

// Switches core dumps off for this process: no core file is written (and the process is no longer
// dumpable, so other processes of the user cannot attach to it or read its memory). The core size
// limit is 0 also for the programs it starts, which see the passwords it hands them. Call at start.
void DisableCoreDumps();

} // namespace Platform
