#pragma once
// The POP3 receive before a scheduled run. Nobody may be asked anything while the scheduler works
// on its own: warnings go into the run log and questions take their default answer, so no box
// waits for a click while later runs come due.
#include <QString>

class TMailReveiveConfig;
class TTimerLog;

// True when the mail was received and the run may go on; a receive that failed or could not start
// is logged as an error line.
bool ReceiveForSchedule(TMailReveiveConfig& settings, TTimerLog& log);
