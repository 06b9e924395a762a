#pragma once
// The timer's due check and the queue of rows waiting for their run. Rows are queued by identity,
// so a row deleted or replaced while it waits is skipped when its turn comes.
#include "TTimerProject.h"

#include <deque>

class TTimerQueue {
public:
    // The timer goes on: due moments are counted from now.
    void Start(TDateTime now) { lastTick_ = now; }
    // Queues every row due since the previous tick, in schedule order, each at most once; true when
    // any was due. A clock that goes back (daylight saving ends, the clock is set back) does not move
    // the previous tick back, so no moment comes due twice.
    bool Tick(const TTimerProject& project, TDateTime now);
    // The next queued row that still exists, taken out of the queue; null when none is left.
    TTimerProjectItem* TakeNext(const TTimerProject& project);
    bool IsEmpty() const { return queue_.empty(); }
    TDateTime LastTick() const { return lastTick_; }

private:
    TDateTime lastTick_;
    std::deque<quint64> queue_;
};
