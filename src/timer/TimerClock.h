#pragma once
// The scheduler's clock: the system's local time, or a time the tests set.
#include "DateTime.h"

#include <functional>

namespace TimerClock {
TDateTime Now();
// Tests drive the clock; an empty function puts the system clock back.
void SetForTesting(std::function<TDateTime()> clock);
} // namespace TimerClock
