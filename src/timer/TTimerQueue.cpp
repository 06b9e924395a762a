/*
 * Queues the ids of rows that came due between two ticks and hands them out in first-in, first-out
 * order.
 */
#include "TTimerQueue.h"

#include <algorithm>

bool TTimerQueue::Tick(const TTimerProject& project, TDateTime now) {
    bool any = false;
    for (const TTimerProjectItem* item : project.GetItems()) {
        if (!item->GetTask()->IsDue(lastTick_, now))
            continue;
        // Set even when the row is already waiting in the queue.
        any = true;
        if (std::find(queue_.begin(), queue_.end(), item->GetId()) == queue_.end())
            queue_.push_back(item->GetId());
    }
    // Moved after the loop, so every row is checked against the same start.
    if (now.Value() > lastTick_.Value())
        lastTick_ = now;
    return any;
}

TTimerProjectItem* TTimerQueue::TakeNext(const TTimerProject& project) {
    while (!queue_.empty()) {
        const quint64 id = queue_.front();
        queue_.pop_front();
        if (TTimerProjectItem* item = project.FindById(id))
            return item;
    }
    return nullptr;
}
