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
