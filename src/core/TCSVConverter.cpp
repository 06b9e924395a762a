#include "TCSVConverter.h"

#include "MailUtils.h"
#include "TFilterRuleItem.h"
#include "TMail.h"
#include "TMailParamConverter.h"
#include "TOutlookParser.h"
#include "Tbasicmailparser.h"

#include <algorithm>

TCSVConverter::TCSVConverter(std::unique_ptr<TBasicMailParser> source,
                             const std::vector<TOrderedParamString>& params, const QString& attachmentFolder,
                             bool withInlineText)
    : FAttachmentFolder(attachmentFolder), FSource(std::move(source)), FParams(params),
      FWithInlineText(withInlineText) {
    for (const TOrderedParamString& param : FParams) {
        if (param.GetPosType() == TOrderedParamString::ptBody)
            FBodyParams.push_back(param);
        else if (param.GetPosType() == TOrderedParamString::ptHeader)
            FHeaderParams.push_back(param);
    }
}

TCSVConverter::~TCSVConverter() = default;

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
    return FSource ? FSource->GetCount() : 0;
}

bool TCSVConverter::IsEnd() {
    const int count = GetMailCount();
    return count <= 0 || FIndex >= quint32(count);
}

TCSVConverter::TRows TCSVConverter::ConvertMail() {
    FCurrentMail.reset();
    if (!FSource)
        return {};
    const int index = int(FIndex);
    bool dated = false;
    if (FLoadMailCondition) {
        // A mail the condition refuses must leave no attachment files behind, so it is first read
        // without saving them.
        FCurrentMail = FSource->CreateMail(index, QString());
        if (!IsMatchLoadCondition(*FLoadMailCondition, *FCurrentMail))
            return {};
        dated = FHasTestedMailDate;
    }
    // The mail's Date counts for the newest date only once its rows are made. A mail that fails
    // holds the continue date back instead, so that the next run reads it again.
    const TDateTime date = FTestedMailDate;
    try {
        TRows rows = MakeRows(index);
        if (dated && date > FNewestMailDate)
            FNewestMailDate = date;
        return rows;
    } catch (...) {
        if (dated && (FOldestFailedMailDate.Value() <= 0 || date < FOldestFailedMailDate))
            FOldestFailedMailDate = date;
        throw;
    }
}

TCSVConverter::TRows TCSVConverter::MakeRows(int index) {
    if (!FCurrentMail || !FAttachmentFolder.isEmpty()) {
        FCurrentMail.reset();
        FCurrentMail = FSource->CreateMail(index, FAttachmentFolder);
    }

    // The mail is not kept past its conversion, whatever happens.
    struct DropMail {
        std::unique_ptr<TBasicMail>& mail;
        ~DropMail() { mail.reset(); }
    } dropMail{FCurrentMail};

    TParamValueMap values;
    TMailParamConverter::MakeHeaderMap(FCurrentMail->GetHeaderMapWithAttachedFileNames(), FHeaderParams,
                                       values);
    TMailParamConverter::MakeAddressFields(values);
    const QStringList body =
        FWithInlineText ? FCurrentMail->GetBodyWithInlineText() : FCurrentMail->GetBody();
    TBodyLines lines(body.begin(), body.end());
    TRows rows;
    TMailParamConverter::Convert(lines, FBodyParams, FParams, FParamRepeat, values, rows);
    const QString path = FCurrentMail->GetFilePath();
    if (!path.isEmpty())
        FConvertedFiles.append(path);
    return rows;
}

bool TCSVConverter::IsMatchLoadCondition(const TLoadMailCondition& condition, const TBasicMail& mail) {
    FHasTestedMailDate = false;
    if (condition.IsCheckDate && !MatchDate(condition, mail.GetHeaderMap()))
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
    return MatchDate(FLoadMailCondition ? *FLoadMailCondition : TLoadMailCondition(), headerMap);
}

bool TCSVConverter::MatchDate(const TLoadMailCondition& condition, const THeaderMap& headerMap) {
    FHasTestedMailDate = false;
    const auto it = headerMap.find(QStringLiteral("DATE:"));
    if (it == headerMap.end())
        return false;
    try {
        const TDateTime date = TMailUtils::ConvertDateTime_RFC2822(it->second.join(u' '));
        const bool match = condition.IsMatch(date);
        FTestedMailDate = date;
        FHasTestedMailDate = true;
        return match;
    } catch (const std::exception&) {
        // A date that cannot be read refuses the mail; nobody is told.
        return false;
    }
}

QString TCSVConverter::RunAfterTasks() {
    const TConvertAfterTaskContext context{FConvertedFiles, FNewestMailDate, FOldestFailedMailDate};
    QStringList errors;
    for (const auto& task : FAfterTasks)
        if (!task->Execute(context))
            errors.append(task->GetErrorMessage());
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
