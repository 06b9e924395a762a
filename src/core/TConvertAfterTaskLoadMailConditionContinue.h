#pragma once
// After a run of a "continue from the last run" project: moves the load condition's from-date to the
// newest mail date of the run and keeps it in the project file, so the next run starts there.
#include "ConvertAfterTask.h"
#include "DateTime.h"

#include <QString>

class TLoadMailCondition;

class TConvertAfterTaskLoadMailConditionContinue : public IConvertAfterTask {
public:
    // The condition is the converter's own copy and is not owned; an empty path (a project never
    // saved) makes the task do nothing. The task is made as the run starts, and takes that moment.
    TConvertAfterTaskLoadMailConditionContinue(TLoadMailCondition* loadCondition, const QString& projectPath);

    // The date only ever moves forward: a run that read no mail date, or none newer, leaves it. It
    // never moves past the run's start either, or one mail dated in the future would keep every
    // later mail out, nor as far as a mail that failed in a run that went on after it.
    // False when the project file could not be rewritten; the date then stays as it was.
    bool Execute(const TConvertAfterTaskContext& context) override;
    QString GetDescription() const override;
    QString GetErrorMessage() const override;
    bool operator==(const IConvertAfterTask& other) const override;
    // The condition Execute would write, when it would write one.
    bool Plan(const TConvertAfterTaskContext& context, TAfterTaskPlan& plan) const override;
    // Writes the plan's condition into its project; the error message, empty when it was written
    // (or nothing was to be).
    static QString Perform(const TAfterTaskPlan& plan);
    // After the plan was carried out: the run's own condition moves on with the project's.
    void Performed(const TAfterTaskPlan& plan);

private:
    TLoadMailCondition* FLoadCondition;
    QString FProjectPath;
    TDateTime FRunStarted;
    QString FErrorMessage;
};
