#include "TCSVConverter.h"

#include "Exceptions.h"
#include "MailUtils.h"
#include "TConvertAfterTaskLoadMailConditionContinue.h"
#include "TFilterRuleItem.h"
#include "TMail.h"
#include "TMailParamConverter.h"
#include "TMailPipeline.h"
#include "TOutlookParser.h"
#include "TRunRecord.h"
#include "Tbasicmailparser.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

const QString kDateKey = QStringLiteral("DATE:");

} // namespace

TCSVConverter::TCSVConverter(std::unique_ptr<TBasicMailParser> source,
                             const std::vector<TOrderedParamString>& params, const QString& attachmentFolder,
                             bool withInlineText)
    : FAttachmentFolder(attachmentFolder), FSource(std::move(source)), FParams(params),
      FWithInlineText(withInlineText) {
    FExtraction.All = FParams;
    for (const TOrderedParamString& param : FParams) {
        if (param.GetPosType() == TOrderedParamString::ptBody)
            FBodyParams.push_back(param);
        else if (param.GetPosType() == TOrderedParamString::ptHeader) {
            FExtraction.Header.push_back(param);
            FExtraction.HeaderKeys.append(param.GetParamKey().toUpper());
        }
    }
    FExtraction.Body = FBodyParams;
    // A column shows the value of the last body parameter of its field order (as the extraction's
    // value map keeps it); where that one numbers lines, the column is renumbered in order.
    std::vector<TOrderedParamString> columns = FParams;
    std::stable_sort(columns.begin(), columns.end());
    for (size_t c = 0; c < columns.size(); ++c) {
        for (size_t j = FBodyParams.size(); j-- > 0;) {
            if (FBodyParams[j].GetFieldOrder() != columns[c].GetFieldOrder())
                continue;
            if (FBodyParams[j].GetRowType() == TOrderedParamString::rtLineNumber)
                FLineNumberColumns.emplace_back(c, j);
            break;
        }
    }
}

TCSVConverter::~TCSVConverter() {
    StopPipeline();
}

void TCSVConverter::SetLoadMailCondition(const TLoadMailCondition& condition) {
    FLoadMailCondition = std::make_unique<TLoadMailCondition>(condition);
}

void TCSVConverter::AddAfterTask(std::unique_ptr<IConvertAfterTask> task) {
    if (task)
        FAfterTasks.push_back(std::move(task));
}

std::vector<QString> TCSVConverter::GetParamNames() const {
    std::vector<TOrderedParamString> sorted = FParams;
    std::stable_sort(sorted.begin(), sorted.end());
    std::vector<QString> names;
    names.reserve(sorted.size());
    for (const TOrderedParamString& param : sorted)
        names.push_back(param.GetFieldName());
    return names;
}

int TCSVConverter::GetMailCount() {
    // While the pipeline's readers use the source, its count is the one it was opened with.
    if (FPipeline)
        return FPipeline->Count();
    return FSource ? FSource->GetCount() : 0;
}

bool TCSVConverter::IsEnd() {
    const int count = GetMailCount();
    const bool end = count <= 0 || FIndex >= quint32(count);
    if (end)
        StopPipeline();
    return end;
}

TCSVConverter::TRows TCSVConverter::ConvertMail() {
    try {
        return ConvertMailAt();
    } catch (const std::bad_alloc&) {
        // A mail too large for the memory there is fails alone; the program goes on.
        throw EOutOfMemory(QStringLiteral("メモリが足りないため、このメールを変換できませんでした。"));
    }
}

TCSVConverter::TRows TCSVConverter::ConvertMailAt() {
    if (!FSource)
        return {};
    const int index = int(FIndex);
    if (FPipeline && index != FPipelineIndex)
        StopPipeline();
    if (!FPipeline)
        StartPipeline(index);
    if (FPipeline) {
        TMailPipeline<TMailOutcome>::TMessages messages;
        TMailOutcome& done = FPipeline->Take(index, messages);
        FPipelineIndex = index + 1;
        // The rows go on as copies made by this thread; the worker frees its own.
        TRows rows;
        rows.reserve(done.Rows.size());
        for (const auto& row : done.Rows) {
            auto& copy = rows.emplace_back();
            copy.reserve(row.size());
            for (const QString& cell : row)
                copy.push_back(cell.isNull() ? QString() : QString(cell.constData(), cell.size()));
        }
        std::swap(done.Rows, rows);
        TMailOutcome outcome = std::move(done);
        done.Rows = std::move(rows);
        TDeferredUserInteraction::Show(messages);
        return Complete(std::move(outcome), index);
    }
    return Complete(Evaluate([&] { return FSource->CreateMail(index, QString()); }, FExtraction), index);
}

void TCSVConverter::StartPipeline(int index) {
    if (FPipelineTried)
        return;
    FPipelineTried = true;
    const int threads = FThreadCount > 0 ? FThreadCount : ConversionThreadCount();
    const int count = GetMailCount();
    if (threads <= 1 || !FSource->CanBuildInParallel() || count - index < 2)
        return;
    try {
        FPipeline = std::make_unique<TMailPipeline<TMailOutcome>>(
            *FSource, index, count, threads, [this]() -> TMailPipeline<TMailOutcome>::TWorker {
                return [this, extraction = FExtraction.Detached()](
                           const TBasicMailParser::TMailBuilder& build) mutable {
                    return Evaluate(build, extraction);
                };
            });
    } catch (const std::system_error&) {
        // No threads to be had: the mails are converted one after the other.
        return;
    }
    FPipelineIndex = index;
}

void TCSVConverter::StopPipeline() {
    FPipeline.reset();
    FPipelineIndex = -1;
}

TCSVConverter::TExtraction TCSVConverter::TExtraction::Detached() const {
    TExtraction copy = *this;
    for (auto* params : {&copy.All, &copy.Header, &copy.Body})
        for (TOrderedParamString& param : *params)
            param.Detach();
    for (QString& key : copy.HeaderKeys)
        key.detach();
    return copy;
}

TCSVConverter::TMailOutcome TCSVConverter::Evaluate(const std::function<std::unique_ptr<TBasicMail>()>& build,
                                                    TExtraction& extraction) const {
    TMailOutcome outcome;
    try {
        // The mail is not kept past its conversion, whatever happens.
        const std::unique_ptr<TBasicMail> mail = build();
        if (FLoadMailCondition && !MatchCondition(*FLoadMailCondition, *mail, outcome.Dated, outcome.Date))
            return outcome;
        outcome.Passed = true;
        // Made here also when the mail is built again: a mail whose values cannot be cut out fails
        // before any of its attachment files is written.
        outcome.Rows = MakeRows(*mail, extraction, outcome.LineNumbers);
        outcome.FilePath = mail->GetFilePath();
        // A mail whose attachments are saved is built again in order, so that their files are
        // numbered as in a run on one thread; its rows may name those files.
        outcome.BuildAgain = !FAttachmentFolder.isEmpty() && mail->HasAttachmentFiles();
    } catch (...) {
        outcome.Error = std::current_exception();
    }
    return outcome;
}

TCSVConverter::TRows TCSVConverter::Complete(TMailOutcome outcome, int index) {
    // A mail that fails before it passed the load condition has no date to hold back.
    if (outcome.Error && !outcome.Passed)
        std::rethrow_exception(outcome.Error);
    if (!outcome.Passed)
        return {};
    // The mail's Date counts for the newest date only once its rows are made. A mail that fails
    // holds the continue date back instead, so that the next run reads it again.
    try {
        if (outcome.Error)
            std::rethrow_exception(outcome.Error);
        if (outcome.BuildAgain) {
            // Its messages were shown once already.
            TDeferredUserInteraction silent;
            const TScopedThreadUserInteraction scoped(&silent);
            std::unique_ptr<TBasicMail> mail;
            {
                std::unique_lock<std::mutex> lock;
                if (FPipeline)
                    lock = std::unique_lock(FPipeline->SourceLock());
                mail = FSource->CreateMail(index, FAttachmentFolder);
            }
            outcome.Rows = MakeRows(*mail, FExtraction, outcome.LineNumbers);
            outcome.FilePath = mail->GetFilePath();
        }
        NumberLines(outcome.Rows, outcome.LineNumbers);
        if (!outcome.FilePath.isEmpty())
            FConvertedFiles.append(outcome.FilePath);
        if (outcome.Dated && outcome.Date > FNewestMailDate)
            FNewestMailDate = outcome.Date;
        return std::move(outcome.Rows);
    } catch (...) {
        if (outcome.Dated && (FOldestFailedMailDate.Value() <= 0 || outcome.Date < FOldestFailedMailDate))
            FOldestFailedMailDate = outcome.Date;
        throw;
    }
}

void TCSVConverter::NumberLines(TRows& rows, const std::vector<int>& lineNumbers) {
    for (const auto& [column, param] : FLineNumberColumns) {
        const int before = FBodyParams[param].GetLineNumber();
        for (TParamRow& row : rows)
            if (column < row.size())
                row[column] = QString::number(before + row[column].toInt());
    }
    for (size_t j = 0; j < FBodyParams.size() && j < lineNumbers.size(); ++j)
        FBodyParams[j].SetLineNumber(FBodyParams[j].GetLineNumber() + lineNumbers[j]);
}

TCSVConverter::TRows TCSVConverter::MakeRows(const TBasicMail& mail, TExtraction& extraction,
                                             std::vector<int>& lineNumbers) const {
    std::vector<TOrderedParamString>& bodyParams = extraction.Body;
    for (TOrderedParamString& param : bodyParams)
        param.SetLineNumber(0);
    TParamValueMap values;
    TMailParamConverter::MakeHeaderMap(mail.GetHeadersWithAttachedFileNames(extraction.HeaderKeys),
                                       extraction.Header, values);
    TMailParamConverter::MakeAddressFields(values);
    const QStringList body = FWithInlineText ? mail.GetBodyWithInlineText() : mail.GetBody();
    TBodyLines lines(body.begin(), body.end());
    TRows rows;
    TMailParamConverter::Convert(lines, bodyParams, extraction.All, FParamRepeat, values, rows);
    lineNumbers.clear();
    for (const TOrderedParamString& param : bodyParams)
        lineNumbers.push_back(param.GetLineNumber());
    return rows;
}

bool TCSVConverter::IsMatchLoadCondition(const TLoadMailCondition& condition, const TBasicMail& mail) {
    bool dated = false;
    TDateTime date;
    return MatchCondition(condition, mail, dated, date);
}

bool TCSVConverter::MatchCondition(const TLoadMailCondition& condition, const TBasicMail& mail, bool& dated,
                                   TDateTime& date) {
    dated = false;
    if (condition.IsCheckDate && !MatchDate(condition, mail.GetHeaders({kDateKey}), dated, date))
        return false;
    const std::vector<TFilterRuleItem> rules = condition.GetFilterRules();
    if (!rules.empty()) {
        // Outlook and text-file mails have no parsed header block to test: they pass.
        const auto* parsed = dynamic_cast<const TMail*>(&mail);
        if (parsed && !MatchFilterRules(rules, *parsed))
            return false;
    }
    return true;
}

bool TCSVConverter::IsMatchLoadDate(const THeaderMap& headerMap) {
    bool dated = false;
    TDateTime date;
    return MatchDate(FLoadMailCondition ? *FLoadMailCondition : TLoadMailCondition(), headerMap, dated, date);
}

bool TCSVConverter::MatchDate(const TLoadMailCondition& condition, const THeaderMap& headerMap, bool& dated,
                              TDateTime& date) {
    dated = false;
    const auto it = headerMap.find(kDateKey);
    if (it == headerMap.end())
        return false;
    try {
        date = TMailUtils::ConvertDateTime_RFC2822(it->second.join(u' '));
        dated = true;
        return condition.IsMatch(date);
    } catch (const std::exception&) {
        // A date that cannot be read refuses the mail; nobody is told.
        return false;
    }
}

QString TCSVConverter::RunAfterTasks() {
    // The tasks move and delete mail files the readers must no longer touch.
    StopPipeline();
    const TConvertAfterTaskContext context{FConvertedFiles, FNewestMailDate, FOldestFailedMailDate};
    QStringList errors;
    for (const auto& task : FAfterTasks)
        if (!task->Execute(context))
            errors.append(task->GetErrorMessage());
    return errors.join(QStringLiteral("\r\n")).trimmed();
}

TAfterTaskPlan TCSVConverter::PlanAfterTasks() {
    StopPipeline();
    const TConvertAfterTaskContext context{FConvertedFiles, FNewestMailDate, FOldestFailedMailDate};
    TAfterTaskPlan plan;
    FPlanned.clear();
    for (const auto& task : FAfterTasks)
        FPlanned.push_back(task->Plan(context, plan));
    return plan;
}

QString TCSVConverter::RunAfterTasks(TRunRecord& record) {
    StopPipeline();
    QStringList errors;
    bool continued = false;
    if (const QString failed = record.Finish(&continued); !failed.isEmpty())
        errors.append(failed);
    const TConvertAfterTaskContext context{FConvertedFiles, FNewestMailDate, FOldestFailedMailDate};
    for (size_t i = 0; i < FAfterTasks.size(); ++i) {
        IConvertAfterTask& task = *FAfterTasks[i];
        if (i >= FPlanned.size() || !FPlanned[i]) {
            if (!task.Execute(context))
                errors.append(task.GetErrorMessage());
        } else if (auto* date = dynamic_cast<TConvertAfterTaskLoadMailConditionContinue*>(&task);
                   date && continued) {
            date->Performed(record.AfterTasks());
        }
    }
    return errors.join(QStringLiteral("\r\n")).trimmed();
}

void TCSVConverter::ExitOutlook() {
    if (!OutlookExists())
        return;
    // A connection whose Quit failed is of no further use either.
    struct Release {
        ~Release() { ReleaseOutlook(); }
    } release;
    GetOutlook()->Quit();
}
