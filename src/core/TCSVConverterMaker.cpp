/*
 * Collects the settings of a conversion run, checks them and builds the converter that carries it
 * out. The setters only store values, so a bad source or folder goes unnoticed until Validate
 * throws. CreateConverter does not call Validate itself: a caller that sets up its own maker has
 * to do so first. CreateProjectConverter goes through the whole sequence for a saved project, with
 * a maker that lasts only for that call.
 */
#include "TCSVConverterMaker.h"

#include "ConvertAfterTask.h"
#include "Exceptions.h"
#include "ParamRegex.h"
#include "TCSVConverter.h"
#include "TConvertAfterTaskLoadMailConditionContinue.h"
#include "TEMLParser.h"
#include "TOeDbx.h"
#include "TOutlookParser.h"
#include "TSettingFile.h"
#include "TThunderbirdParser.h"
#include "Tbasicmailparser.h"
#include "Ttextfileparser.h"

#include <QFileInfo>

namespace {

// What Validate demands of the source location. A null message means there is no path to test.
struct TSourceCheck {
    bool folder; // a folder is wanted, otherwise a file
    const char* message;
    int helpTopic;
};

// An empty path never exists, and a path of the wrong kind counts as missing: a file does not pass
// where a folder is wanted.
bool Exists(const QString& path, bool folder) {
    const QFileInfo info(path);
    return !path.isEmpty() && (folder ? info.isDir() : info.isFile());
}

} // namespace

TCSVConverterMaker::TCSVConverterMaker() = default;
TCSVConverterMaker::~TCSVConverterMaker() = default;

// The line numbers are reset on the maker's copy, so the caller's parameters keep theirs.
void TCSVConverterMaker::SetParams(const std::vector<TOrderedParamString>& params) {
    FParams = params;
    TOrderedParamString::ResetLineNumbers(FParams);
}

void TCSVConverterMaker::SetSource(TMailType mailType, const QString& location) {
    FMailType = mailType;
    FLocation = location;
}

// Keeps a copy that replaces any earlier condition; CreateConverter hands each converter a further
// copy.
void TCSVConverterMaker::SetLoadMailCondition(const TLoadMailCondition& condition) {
    FLoadMailCondition = std::make_unique<TLoadMailCondition>(condition);
}

void TCSVConverterMaker::SetAfterTask(int kind, const QString& moveToFolder) {
    FAfterTaskKind = kind;
    FMoveToFolder = moveToFolder;
}

// Throws at the first problem found, in the order parameters, source, after-task folder. With
// paramsRequired false an empty list passes, but the parameters that are there are still tested.
void TCSVConverterMaker::Validate(bool paramsRequired) const {
    if (paramsRequired && FParams.empty())
        throw Exception(QStringLiteral("パラメータが指定されていません。"), 10);
    // A key that cannot be compiled would fail the first mail, with no word of which parameter.
    for (const TOrderedParamString& p : FParams) {
        // Only body parameters with a regular expression key are compiled here. The key "^" is
        // passed over along with empty ones.
        if (!p.IsRegExp() || p.GetPosType() != TOrderedParamString::ptBody || !p.HasKey() ||
            p.GetParamKey() == QLatin1String("^"))
            continue;
        const auto compiled = ParamRegex::Compile(p.GetParamKey());
        if (!ParamRegex::IsValid(*compiled))
            throw Exception(QStringLiteral("パラメータ「%1」の正規表現「%2」が正しくありません。\n%3")
                                .arg(p.GetFieldName(), p.GetParamKey(), ParamRegex::ErrorText(*compiled)));
    }

    // Value-initialised, so message stays null in the Outlook case, whose location is not a file
    // system path and must skip the Exists test below.
    TSourceCheck check{};
    switch (FMailType) {
    case MailType::EmlFolder:
        check = {true, "メールのあるフォルダを指定してください。", 38};
        break;
    case MailType::OutlookExpress:
        check = {false, "DBXファイルを指定してください。", 21};
        break;
    case MailType::UnixMbox:
        check = {false, "Unix mbox形式のファイルを指定してください。", 34};
        break;
    case MailType::Shuriken:
        check = {false, "Shuriken形式のファイルを指定してください。", 21};
        break;
    case MailType::Eudora:
        check = {false, "Eudoraのmbxファイルを指定してください。", 21};
        break;
    case MailType::TextFolder:
        check = {true, "テキストファイルのあるフォルダを指定してください。", 168};
        break;
    case MailType::Thunderbird:
        check = {false, "Unix mbox形式のファイルを指定してください。", 186};
        break;
    case MailType::Outlook: {
        // Always from a fresh connection: the user may have closed Outlook since the last run.
        ReleaseOutlook();
        if (!GetOutlook()->FolderExists(FLocation))
            throw Exception(QStringLiteral("Outlookのメールのあるフォルダを指定してください。"), 174);
        break;
    }
    default:
        throw Exception(QStringLiteral("メールの処理方法を指定してください。"));
    }
    if (check.message && !Exists(FLocation, check.folder))
        throw Exception(QString::fromUtf8(check.message), check.helpTopic);

    // Only the MoveFolder kind needs a target folder; for other kinds FMoveToFolder is not looked
    // at.
    if (FAfterTaskKind == TConvertAfterTask::MoveFolder && !Exists(FMoveToFolder, true))
        throw Exception(QStringLiteral("終了処理に間違いがあります。\n移動先フォルダが見つかりません。"),
                        181);
}

// Each call makes a new parser, which the caller owns. The HTML option reaches the EML, DBX and
// mbox parsers; the text file and Outlook parsers are made without it.
std::unique_ptr<TBasicMailParser> TCSVConverterMaker::CreateParser() const {
    TParseOption option;
    option.ParseBodyHtml = ParseBodyHtml ? 1 : 0;
    switch (FMailType) {
    case MailType::EmlFolder:
        return std::make_unique<TEMLParser>(FLocation, option);
    case MailType::OutlookExpress:
        return std::make_unique<TOeDbx::TDBXParser>(FLocation, option);
    case MailType::UnixMbox:
    case MailType::Thunderbird:
        return std::make_unique<TThunderbirdParser>(FLocation, option);
    case MailType::TextFolder:
        return std::make_unique<TTextFileParser>(FLocation);
    case MailType::Outlook:
        return std::make_unique<TOutlookParser>(GetOutlook(), FLocation);
    default:
        throw Exception(QStringLiteral("このエラーはバグです。\n開発者まで連絡していただけると喜びます。"));
    }
}

std::unique_ptr<TCSVConverter> TCSVConverterMaker::CreateConverter() const {
    auto converter =
        std::make_unique<TCSVConverter>(CreateParser(), FParams, AttachedFileSaveDir, FWithInlineText);
    if (FLoadMailCondition)
        converter->SetLoadMailCondition(*FLoadMailCondition);
    // -1 stands for no after-task.
    if (FAfterTaskKind != -1)
        converter->AddAfterTask(std::make_unique<TConvertAfterTask>(FAfterTaskKind, FMoveToFolder));
    converter->SetSortInfos(FSortInfos);
    converter->SetParamRepeat(FParamRepeat);
    converter->IsExitOutlook = ExitOutlook;
    return converter;
}

std::unique_ptr<TCSVConverter> TCSVConverterMaker::CreateProjectConverter(const TSettingFile& project,
                                                                          const QString& projectPath,
                                                                          const TProjectRunOptions& options) {
    TCSVConverterMaker maker;
    maker.SetParams(project.GetParams());
    maker.SetSource(project.MailType, project.MailDirectory);
    maker.SetParamRepeat(project.ParamRepeat);
    maker.SetWithInlineText(project.WithInlineText);
    if (const TLoadMailCondition* condition = project.GetLoadCondition())
        maker.SetLoadMailCondition(*condition);
    // Without this flag the maker's after-task settings stay untouched, even if the project holds
    // a move type and folder.
    if (project.AfterTaskMoveMail)
        maker.SetAfterTask(project.AfterTaskMoveType, project.AfterTaskMoveDir);
    maker.AttachedFileSaveDir = project.AttachedFileSaveDir;
    if (options.Sort)
        maker.SetSortInfos(project.SortInfos);
    // The options can only switch a project setting off: with options true and project false the
    // result is false.
    maker.ExitOutlook = options.ExitOutlook && project.ExitOutlook;
    maker.ParseBodyHtml = options.ParseBodyHtml && project.ParseBodyHtml;
    maker.Validate(true);
    auto converter = maker.CreateConverter();
    // Added last because tasks run in the order they were added, so the move task comes before it.
    // The pointer must come from the converter, whose copy outlives this function, not from the
    // local maker. It is null when the project has no load condition, and a later
    // SetLoadMailCondition on the converter would destroy the object it points to.
    converter->AddAfterTask(std::make_unique<TConvertAfterTaskLoadMailConditionContinue>(
        converter->GetLoadMailCondition(), projectPath));
    return converter;
}
