#pragma once
// Steps run after the last mail of a run, on the files the run converted.
#include "DateTime.h"

#include <QString>
#include <QStringList>

#include <boost/operators.hpp>

struct TAfterTaskPlan;

// What every after-task receives.
struct TConvertAfterTaskContext {
    const QStringList& ConvertedFiles; // the converter's list, in the order of conversion
    TDateTime NewestMailDate;          // 0 when the run read no mail date
    // The oldest Date of the mails that passed the condition but failed; 0 when none did. A run that
    // goes on after failures must not move its continue date past them.
    TDateTime OldestFailedMailDate{};
};

class IConvertAfterTask : boost::equality_comparable<IConvertAfterTask> {
public:
    virtual ~IConvertAfterTask() = default;
    // False when the task failed; GetErrorMessage then says why.
    virtual bool Execute(const TConvertAfterTaskContext& context) = 0;
    virtual QString GetDescription() const = 0;
    virtual QString GetErrorMessage() const = 0;
    // Same class and same settings.
    virtual bool operator==(const IConvertAfterTask& other) const = 0;
    // Puts what Execute would do into the plan, to be done from the run's record (TRunRecord), so that
    // it is finished even when the process ends before it; false for a task that has no such form and
    // is executed as it is.
    virtual bool Plan(const TConvertAfterTaskContext& context, TAfterTaskPlan& plan) const;
};

// Moves the converted mail files into a folder or to the trash, or deletes them.
class TConvertAfterTask : public IConvertAfterTask {
public:
    enum { MoveFolder = 0, MoveRecycleBin = 1, Delete = 2 };

    TConvertAfterTask(int kind, const QString& folder);

    // 1 and 2 stay; every other stored value becomes 0.
    static int CheckKind(int kind);

    bool Execute(const TConvertAfterTaskContext& context) override;
    QString GetDescription() const override;
    QString GetErrorMessage() const override;
    bool operator==(const IConvertAfterTask& other) const override;
    bool Plan(const TConvertAfterTaskContext& context, TAfterTaskPlan& plan) const override;
    // Does the plan's file task: each file that is still the one converted is moved, trashed or
    // deleted; one that is not fails, or, resumed after the process ended, is taken as done (it was
    // moved or deleted before the end). The error message, empty when nothing failed.
    static QString Perform(const TAfterTaskPlan& plan, bool resumed);

    // Moves one file into the folder (made when missing) under its own name, or, when a file of that
    // name is there, under the first free name "name (2).ext", "name (3).ext" ...: an existing file
    // is never replaced, and a converted mail never stays behind because of its name. The path it
    // got in *movedTo.
    bool MoveToFolder(const QString& path, QString* movedTo = nullptr) const;
    static bool MoveToFolder(const QString& folder, const QString& path, QString* movedTo);
    bool MoveToRecycleBin(const QString& path) const;

    int GetKind() const { return kind_; }
    const QString& GetFolder() const { return folder_; }

private:
    int kind_;
    QString folder_;
    QStringList failures_;
};
