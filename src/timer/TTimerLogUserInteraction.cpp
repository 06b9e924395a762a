/*
 * Turns messages and questions into log lines, and swaps the outer interaction back in while
 * window messages or a given step run.
 */
#include "TTimerLogUserInteraction.h"

#include "TTimerLog.h"

void TTimerLogUserInteraction::ShowWarning(const QString& message, const QString&) {
    log_.AddError(message);
}

void TTimerLogUserInteraction::ShowError(const QString& message, const QString&) {
    log_.AddError(message);
}

void TTimerLogUserInteraction::ShowInformation(const QString& message, const QString&) {
    log_.Add(message);
}

IUserInteraction::Answer TTimerLogUserInteraction::Ask(const QString& message, Buttons, Answer defaultAnswer,
                                                       const QString&) {
    log_.Add(message);
    return defaultAnswer;
}

void TTimerLogUserInteraction::ProcessMessages() {
    // Holds for this scope only, so it also ends when the call below throws.
    TScopedUserInteraction window(&outer_);
    outer_.ProcessMessages();
}

void TTimerLogUserInteraction::RunWithWindow(const std::function<void()>& step) {
    TScopedUserInteraction window(&outer_);
    // Runs at once, before the swap ends.
    step();
}
