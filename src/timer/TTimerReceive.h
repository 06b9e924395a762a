#pragma once
// The POP3 receive before a scheduled run, in the receive window. It runs while the run sends what
// would be shown into the run log, so no box waits for a click while later runs come due.
#include <QString>

#include <functional>

class TMailReveiveConfig;
class TTimerLog;

// True when the mail was received and the run may go on; a receive that failed or could not start
// is logged as an error line. onUidlRecorded keeps the UIDL store on disk each time it changed.
bool ReceiveForSchedule(TMailReveiveConfig& settings, TTimerLog& log,
                        std::function<void()> onUidlRecorded = {});
