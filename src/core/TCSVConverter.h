#pragma once
// One conversion run over one mail source: the caller walks the mails with First / IsEnd /
// ConvertMail / Next, collects the rows, and runs the after-tasks as a step of its own.
#include "ConvertAfterTask.h"
#include "DateTime.h"
#include "TBasicMail.h"
#include "TCsvSorter.h"
#include "TLoadMailCondition.h"
#include "TOrderedParamString.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TBasicMailParser;

class TCSVConverter {
public:
    using TRows = std::vector<TCsvSorter::TRow>;

    // Takes over the source; the parameters are copied and split into body and header lists.
    TCSVConverter(std::unique_ptr<TBasicMailParser> source, const std::vector<TOrderedParamString>& params,
                  const QString& attachmentFolder, bool withInlineText);
    virtual ~TCSVConverter();

    TCSVConverter(const TCSVConverter&) = delete;
    TCSVConverter& operator=(const TCSVConverter&) = delete;

    void SetLoadMailCondition(const TLoadMailCondition& condition);
    // The converter's own copy, or none. An after-task may change it.
    TLoadMailCondition* GetLoadMailCondition() { return FLoadMailCondition.get(); }

    // Runs after the tasks added before it; the converter owns it.
    void AddAfterTask(std::unique_ptr<IConvertAfterTask> task);

    void SetParamRepeat(bool value) { FParamRepeat = value; }
    void SetSortInfos(const std::vector<TCsvSorter::TSortInfo>& keys) { FSortInfos = keys; }
    const std::vector<TCsvSorter::TSortInfo>& GetSortInfos() const { return FSortInfos; }

    std::vector<TOrderedParamString> GetParams() const { return FParams; }
    // The field names in column order: the header row and the column count of the result table.
    std::vector<QString> GetParamNames() const;
    int GetMailCount();

    void First() { FIndex = 0; }
    void Next() { ++FIndex; }
    // The source is asked for its count each time.
    bool IsEnd();
    // The index ConvertMail reads next.
    quint32 GetCurrentIndex() const { return FIndex; }

    // The rows of the mail at the current index; none when the mail does not pass the load condition.
    // Errors of the source and of the extraction pass to the caller, which counts the mail as failed.
    TRows ConvertMail();

    // Mail files whose rows were made, in order, and the newest Date of the mails that passed.
    const QStringList& GetConvertedFiles() const { return FConvertedFiles; }
    TDateTime GetNewestMailDate() const { return FNewestMailDate; }
    // The oldest Date of the mails that passed the load condition and then failed; 0 when none did.
    TDateTime GetOldestFailedMailDate() const { return FOldestFailedMailDate; }

    bool IsMatchLoadCondition(const TLoadMailCondition& condition, const TBasicMail& mail);
    // With the converter's own condition (today's mails when it has none).
    bool IsMatchLoadDate(const THeaderMap& headerMap);

    // Every task runs, also after one failed; the failures' messages, empty when all succeeded.
    QString RunAfterTasks();

    // Quits Outlook and forgets the connection, when a connection exists.
    static void ExitOutlook();

    // Quit Outlook after a successful run; read by the caller after the after-tasks.
    bool IsExitOutlook = false;

private:
    // The rows of the mail at the index, read again with its attachments when they are saved.
    TRows MakeRows(int index);
    bool MatchDate(const TLoadMailCondition& condition, const THeaderMap& headerMap);

    QString FAttachmentFolder;
    std::unique_ptr<TBasicMailParser> FSource;
    std::vector<TOrderedParamString> FParams;
    std::unique_ptr<TLoadMailCondition> FLoadMailCondition;
    std::unique_ptr<TBasicMail> FCurrentMail;
    quint32 FIndex = 0;
    std::vector<TOrderedParamString> FBodyParams;
    std::vector<TOrderedParamString> FHeaderParams;
    QStringList FConvertedFiles;
    std::vector<std::unique_ptr<IConvertAfterTask>> FAfterTasks;
    bool FParamRepeat = false;
    std::vector<TCsvSorter::TSortInfo> FSortInfos;
    TDateTime FNewestMailDate;
    TDateTime FOldestFailedMailDate;
    bool FWithInlineText = false;
    // The Date read by the last date test; it counts as newest only once the whole condition passed.
    TDateTime FTestedMailDate;
    bool FHasTestedMailDate = false;
};
