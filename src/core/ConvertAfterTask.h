#pragma once
// Steps run after the last mail of a run, on the files the run converted.
#include "DateTime.h"

#include <QString>
#include <QStringList>

#include <boost/operators.hpp>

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

    // Moves one file into the folder (made when missing); an existing file of the same name is
    // never replaced.
    bool MoveToFolder(const QString& path) const;
    bool MoveToRecycleBin(const QString& path) const;

    int GetKind() const { return kind_; }
    const QString& GetFolder() const { return folder_; }

private:
    int kind_;
    QString folder_;
    QStringList failures_;
};
