#pragma once
// What a scheduled run would show goes into the run log instead: nobody may be asked anything while
// the scheduler works on its own, and a box waiting for a click would hold up every later run.
// Questions take their default answer. While pending window messages run, the window's own
// services are back, so the user's commands in between still show their boxes.
#include "UserInteraction.h"

#include <functional>

class TTimerLog;

class TTimerLogUserInteraction : public TNoWindowUserInteraction {
public:
    TTimerLogUserInteraction(TTimerLog& log, IUserInteraction& outer) : log_(log), outer_(outer) {}

    void ShowWarning(const QString& message, const QString& caption) override;
    void ShowError(const QString& message, const QString& caption) override;
    void ShowInformation(const QString& message, const QString& caption) override;
    Answer Ask(const QString& message, Buttons buttons, Answer defaultAnswer,
               const QString& caption) override;
    void ProcessMessages() override;
    QSize PrimaryScreenSize() const override { return outer_.PrimaryScreenSize(); }

    // Runs a step (the window's own message processing) with the window's services back.
    void RunWithWindow(const std::function<void()>& step);

private:
    TTimerLog& log_;
    IUserInteraction& outer_;
};
