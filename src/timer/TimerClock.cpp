/*
 * Gives the test clock's time while one is set, else the system's.
 */
#include "TimerClock.h"

namespace {
std::function<TDateTime()> g_clock;
}

TDateTime TimerClock::Now() {
    return g_clock ? g_clock() : TDateTime::Now();
}

void TimerClock::SetForTesting(std::function<TDateTime()> clock) {
    g_clock = std::move(clock);
}
