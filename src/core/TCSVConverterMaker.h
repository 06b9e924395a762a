#pragma once
// Prepares one conversion run from the settings of the open project: checks them, creates the mail
// source for the mail type and builds the converter over it.
#include "TCsvSorter.h"
#include "TLoadMailCondition.h"
#include "TOrderedParamString.h"
#include "Tmailtype.h"

#include <QString>

#include <memory>
#include <vector>

class TBasicMailParser;
class TCSVConverter;
class TSettingFile;

class TCSVConverterMaker {
public:
    TCSVConverterMaker();
    ~TCSVConverterMaker();
    TCSVConverterMaker(const TCSVConverterMaker&) = delete;
    TCSVConverterMaker& operator=(const TCSVConverterMaker&) = delete;

    // Copies the list and starts every line-number column from 1 again.
    void SetParams(const std::vector<TOrderedParamString>& params);
    void SetSource(TMailType mailType, const QString& location);
    void SetLoadMailCondition(const TLoadMailCondition& condition);
    // Kind -1 none, 0 move into the folder, 1 recycle bin, 2 delete.
    void SetAfterTask(int kind, const QString& moveToFolder);
    void SetParamRepeat(bool value) { FParamRepeat = value; }
    void SetSortInfos(const std::vector<TCsvSorter::TSortInfo>& keys) { FSortInfos = keys; }
    void SetWithInlineText(bool value) { FWithInlineText = value; }

    // Raises Exception with the message and its help-topic number for the first setting that
    // cannot run.
    void Validate(bool paramsRequired) const;
    // A new mail source for the mail type, owned by the caller.
    std::unique_ptr<TBasicMailParser> CreateParser() const;
    // A new converter over a new source, owned by the caller.
    std::unique_ptr<TCSVConverter> CreateConverter() const;

    QString AttachedFileSaveDir;
    bool ExitOutlook = false;
    bool ParseBodyHtml = false;

    // What a kind of run takes over from the project besides its mail source, parameters, load
    // condition and after-tasks.
    struct TProjectRunOptions {
        bool Sort = true;          // the project's sort keys
        bool ExitOutlook = true;   // the project's quit-Outlook choice
        bool ParseBodyHtml = true; // the project's HTML-body option
    };
    // The converter of a run of the saved project at projectPath: checks its settings (raising the
    // first problem) and adds the task that moves a "continue" date forward after the run.
    static std::unique_ptr<TCSVConverter> CreateProjectConverter(const TSettingFile& project,
                                                                 const QString& projectPath,
                                                                 const TProjectRunOptions& options);

private:
    std::vector<TOrderedParamString> FParams;
    QString FLocation;
    TMailType FMailType = MailType::None;
    std::unique_ptr<TLoadMailCondition> FLoadMailCondition;
    int FAfterTaskKind = -1;
    QString FMoveToFolder;
    bool FParamRepeat = false;
    std::vector<TCsvSorter::TSortInfo> FSortInfos;
    bool FWithInlineText = false;
};
