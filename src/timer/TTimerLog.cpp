/*
 * Keeps log lines in order and calls the registered listeners after each added line and each
 * clearing.
 */
#include "TTimerLog.h"

#include <algorithm>

void TTimerLog::Add(const QString& text) {
    lines_ << text;
    Notify();
}

void TTimerLog::AddError(const QString& text) {
    Add(QStringLiteral("[ERROR]") + text);
}

void TTimerLog::Clear() {
    lines_.clear();
    Notify();
}

void TTimerLog::AddListener(TTimerLogNotifyEvent* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void TTimerLog::RemoveListener(TTimerLogNotifyEvent* listener) {
    // The listener is not deleted, and one that was not registered changes nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void TTimerLog::Notify() {
    // A listener may remove itself while it is told.
    const auto listeners = listeners_;
    // Walks the copy, since a changed vector would invalidate the loop's iterators.
    for (TTimerLogNotifyEvent* l : listeners)
        l->OnChanged(this);
}
