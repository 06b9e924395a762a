#include "TConvertAfterTaskLoadMailConditionContinue.h"

#include "TLoadMailCondition.h"
#include "TRunRecord.h"
#include "Tsettingfileparserunicode.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

TConvertAfterTaskLoadMailConditionContinue::TConvertAfterTaskLoadMailConditionContinue(
    TLoadMailCondition* loadCondition, const QString& projectPath)
    : FLoadCondition(loadCondition), FProjectPath(projectPath), FRunStarted(TLoadMailCondition::Now()) {}

namespace {

// Whether the project file already says "continue from this date", with the date check on where the
// condition has it on. A run given its date on the command line that found nothing newer must still
// leave the project continuing from that date. A project file that is gone is left alone; a section
// that cannot be read is written anew.
bool FileHolds(const QString& path, const TLoadMailCondition& condition) {
    if (!QFileInfo(path).isFile())
        return true;
    try {
        const TLoadMailCondition saved = ReadLoadConditionSection(path);
        return saved.LoadDateType == condition.LoadDateType && saved.LoadDateFrom == condition.LoadDateFrom &&
               (saved.IsCheckDate || !condition.IsCheckDate);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool TConvertAfterTaskLoadMailConditionContinue::Plan(const TConvertAfterTaskContext& context,
                                                      TAfterTaskPlan& plan) const {
    plan.ContinueProject.clear();
    if (FProjectPath.isEmpty() || !FLoadCondition ||
        FLoadCondition->LoadDateType != TLoadMailCondition::ldtContinue)
        return true;
    // 0 stands for "no mail date"; moving back would convert old mails again next time.
    TDateTime newest = std::min(context.NewestMailDate, FRunStarted);
    // A mail that failed stays newer than the date (the condition takes what is newer than it; the
    // file keeps whole seconds), so the next run reads it again.
    if (context.OldestFailedMailDate.Value() > 0)
        newest = std::min(newest, TDateTime(context.OldestFailedMailDate.Value() - 1.0 / 86400));
    const bool moves = newest.Value() > 0 && newest.Value() > FLoadCondition->LoadDateFrom.Value();
    TLoadMailCondition moved = *FLoadCondition;
    if (moves)
        moved.SetFromDate(newest);
    else if (FileHolds(FProjectPath, moved))
        return true;
    plan.ContinueProject = QFileInfo(FProjectPath).absoluteFilePath();
    plan.Continue = moved;
    return true;
}

QString TConvertAfterTaskLoadMailConditionContinue::Perform(const TAfterTaskPlan& plan) {
    if (plan.ContinueProject.isEmpty())
        return {};
    try {
        SaveLoadConditionSection(plan.ContinueProject, &plan.Continue);
    } catch (const std::exception& e) {
        return QStringLiteral(
                   "読み込み条件「前回の続き」の日時をプロジェクトファイルに保存できませんでした。\n") +
               QString::fromUtf8(e.what());
    }
    return {};
}

void TConvertAfterTaskLoadMailConditionContinue::Performed(const TAfterTaskPlan& plan) {
    if (!plan.ContinueProject.isEmpty() && FLoadCondition &&
        plan.Continue.LoadDateFrom.Value() > FLoadCondition->LoadDateFrom.Value())
        FLoadCondition->SetFromDate(plan.Continue.LoadDateFrom);
}

bool TConvertAfterTaskLoadMailConditionContinue::Execute(const TConvertAfterTaskContext& context) {
    TAfterTaskPlan plan;
    Plan(context, plan);
    FErrorMessage = Perform(plan);
    if (!FErrorMessage.isEmpty())
        return false;
    Performed(plan);
    return true;
}

QString TConvertAfterTaskLoadMailConditionContinue::GetDescription() const {
    return QStringLiteral("読み込み条件「前回の続き」の日時を更新する");
}

QString TConvertAfterTaskLoadMailConditionContinue::GetErrorMessage() const {
    return FErrorMessage;
}

bool TConvertAfterTaskLoadMailConditionContinue::operator==(const IConvertAfterTask& other) const {
    const auto* o = dynamic_cast<const TConvertAfterTaskLoadMailConditionContinue*>(&other);
    if (!o || FProjectPath != o->FProjectPath)
        return false;
    if (!FLoadCondition || !o->FLoadCondition)
        return FLoadCondition == o->FLoadCondition;
    return *FLoadCondition == *o->FLoadCondition;
}
