#pragma once
// The parameters of an unattended run ("-a <project> <CSV> <save type> <backup> <encoding>") and the
// command line the batch-file wizard writes into a batch script.
#include "TLoadMailCondition.h"

#include <QString>
#include <QStringList>

#include <memory>

class TAutoExecParam {
public:
    TAutoExecParam(const QString& projectFile, const QString& csvFile, int saveType, bool makeBackup,
                   int reserved, int fileEncoding, std::unique_ptr<TLoadMailCondition> loadCondition);

    static TAutoExecParam& GetInstance();
    // Replaces the process-wide object by one for an unattended run.
    static void SetInstance(const QString& projectFile, const QString& csvFile, int saveType, bool makeBackup,
                            int reserved, int fileEncoding,
                            std::unique_ptr<TLoadMailCondition> loadCondition);
    static void FreeInstance();

    // The arguments after "-a", in order.
    static void Parse(const QStringList& arguments);
    // None when the text after "-load:continue=" is not a date-time.
    static std::unique_ptr<TLoadMailCondition> ParseLoadContinue(const QString& argument);
    // Why the arguments after "-a" cannot make a run (no CSV file, a "-load:continue=" date that
    // cannot be read); empty when they can. Parse reads such arguments leniently, so a run checks
    // them first rather than convert every mail or fail only at the end.
    static QString CheckArguments(const QStringList& arguments);

    // The arguments after "-a" as one line of a POSIX sh script: every argument in single quotes,
    // so nothing in a path is taken as shell syntax. Raises EArgumentException for a path holding a
    // control character, which cannot stay on one line.
    static QString MakeBatchLine(const QString& projectFile, const QString& csvFile, int saveType,
                                 bool makeBackup, int fileEncoding, bool minimize);
    // The whole script: the interpreter line; when workingFolder is not empty, a change into it (status
    // 2 when that fails), so that paths the project holds relative to it mean the same wherever the
    // script starts, cron's home folder too; then the program and "-a" followed by MakeBatchLine.
    static QString MakeBatchScript(const QString& programPath, const QString& projectFile,
                                   const QString& csvFile, int saveType, bool makeBackup, int fileEncoding,
                                   bool minimize, const QString& workingFolder = QString());
    // Writes a script (UTF-8) and makes it executable by its owner. Raises EInOutError.
    static void SaveBatchFile(const QString& fileName, const QString& script);
    // One argument in single quotes, a single quote written as '\''.
    static QString ShellQuote(const QString& argument);

    QString GetProjectFile() const { return FProjectFile; }
    QString GetCsvFile() const { return FCsvFile; }
    int GetSaveType() const { return FSaveType; }
    bool GetMakeBackup() const { return FMakeBackup; }
    int GetFileEncoding() const { return FFileEncoding; }
    bool IsAutoExec() const { return FAutoExec; }
    // Owned by this object; none when no "-load:continue=" gave one.
    const TLoadMailCondition* GetLoadCondition() const { return FLoadCondition.get(); }

private:
    QString FProjectFile;
    QString FCsvFile;
    int FSaveType = 0;
    bool FMakeBackup = false;
    int FFileEncoding = 0;
    bool FAutoExec = false;
    std::unique_ptr<TLoadMailCondition> FLoadCondition;
};
