#pragma once
// One conversion run over one mail source: the caller walks the mails with First / IsEnd /
// ConvertMail / Next, collects the rows, and runs the after-tasks as a step of its own. Where the
// source allows it, the mails ahead of the caller are built and converted on other threads; whatever
// depends on order (attachment files, dates, the converted files, messages, errors) still happens in
// ConvertMail, in order, so the outcome is the same for any number of threads.
#include "ConvertAfterTask.h"
#include "DateTime.h"
#include "TBasicMail.h"
#include "TCsvSorter.h"
#include "TLoadMailCondition.h"
#include "TOrderedParamString.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

class TBasicMailParser;
class TRunRecord;
struct TAfterTaskPlan;
template <typename TResult> class TMailPipeline;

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
    // Errors of the source and of the extraction pass to the caller, which counts the mail as failed;
    // memory running out comes as EOutOfMemory, a mail too large to read as EMailTooLargeError.
    TRows ConvertMail();
    // How many threads build and convert mails; 1 does it all in ConvertMail. Set before the first
    // ConvertMail (ConversionThreadCount() unless set).
    void SetThreadCount(int count) { FThreadCount = count; }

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
    // What the after-tasks will do, for the run's record, decided before the rows are saved.
    TAfterTaskPlan PlanAfterTasks();
    // The after-tasks of a committed record: its plan, then the tasks that have no plan of their own.
    QString RunAfterTasks(TRunRecord& record);

    // Quits Outlook and forgets the connection, when a connection exists.
    static void ExitOutlook();

    // Quit Outlook after a successful run; read by the caller after the after-tasks.
    bool IsExitOutlook = false;

private:
    TRows ConvertMailAt();
    // What one mail gives before anything that depends on order is done with it.
    struct TMailOutcome {
        bool Passed = false; // passed the load condition
        bool Dated = false;  // the condition read the mail's Date, which is then in Date
        TDateTime Date;
        // Passed with attachments to save: built again in order, which makes its rows again.
        bool BuildAgain = false;
        // Line numbers counted from 1 within the mail; the numbers each body parameter took.
        TRows Rows;
        std::vector<int> LineNumbers;
        QString FilePath;
        std::exception_ptr Error;
    };

    // The parameters as cutting the values out of a mail reads them; each thread has its own.
    struct TExtraction {
        std::vector<TOrderedParamString> All;
        std::vector<TOrderedParamString> Header;
        QStringList HeaderKeys; // as the header map keys them
        // Copies of the body parameters whose line numbers count from 0 for each mail.
        std::vector<TOrderedParamString> Body;
        // A copy sharing no string with this one.
        TExtraction Detached() const;
    };

    // Any thread: builds the mail without saving attachments, tests it and cuts its values out with
    // the thread's own parameters. Never throws.
    TMailOutcome Evaluate(const std::function<std::unique_ptr<TBasicMail>()>& build,
                          TExtraction& extraction) const;
    TRows MakeRows(const TBasicMail& mail, TExtraction& extraction, std::vector<int>& lineNumbers) const;
    // The caller's thread, in order.
    TRows Complete(TMailOutcome outcome, int index);
    // Turns the mail's own line numbers into the run's and counts them.
    void NumberLines(TRows& rows, const std::vector<int>& lineNumbers);
    static bool MatchCondition(const TLoadMailCondition& condition, const TBasicMail& mail, bool& dated,
                               TDateTime& date);
    static bool MatchDate(const TLoadMailCondition& condition, const THeaderMap& headerMap, bool& dated,
                          TDateTime& date);
    // Builds and converts on other threads from the index on, once per run and when that is worth it.
    void StartPipeline(int index);
    void StopPipeline();

    QString FAttachmentFolder;
    std::unique_ptr<TBasicMailParser> FSource;
    std::vector<TOrderedParamString> FParams;
    std::unique_ptr<TLoadMailCondition> FLoadMailCondition;
    quint32 FIndex = 0;
    // Their line-number counters are the run's; mails are cut with copies that count from 0.
    std::vector<TOrderedParamString> FBodyParams;
    TExtraction FExtraction; // the caller's thread's
    // Column -> the body parameter whose line numbers it shows.
    std::vector<std::pair<size_t, size_t>> FLineNumberColumns;
    QStringList FConvertedFiles;
    std::vector<std::unique_ptr<IConvertAfterTask>> FAfterTasks;
    std::vector<bool> FPlanned; // the tasks PlanAfterTasks put into its plan
    bool FParamRepeat = false;
    std::vector<TCsvSorter::TSortInfo> FSortInfos;
    TDateTime FNewestMailDate;
    TDateTime FOldestFailedMailDate;
    bool FWithInlineText = false;
    int FThreadCount = 0;
    std::unique_ptr<TMailPipeline<TMailOutcome>> FPipeline;
    int FPipelineIndex = -1; // the index the pipeline gives next
    bool FPipelineTried = false;
};
