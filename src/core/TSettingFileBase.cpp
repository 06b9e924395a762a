/*
 * Holds the mail-related half of a project: compares it by value, resets it and stores copies of
 * the configurations handed in. The server, receive and condition objects are owned through unique
 * pointers filled by the constructor, which the other methods dereference without a null test. The
 * two file writers pass the current receive configuration to the parser's section functions.
 */
#include "TSettingFileBase.h"

#include "ConvertAfterTask.h"
#include "Tsettingfileparserunicode.h"

namespace {
std::unique_ptr<TMailReveiveConfig> NewReceiveConfig() {
    // A new project does not receive mail.
    return std::make_unique<TMailReveiveConfig>(false, QString(), QString(), QString(), 110, false, false,
                                                QString());
}
} // namespace

TSettingFileBase::TSettingFileBase()
    : MailServerConfig(std::make_unique<TMailServerConfig>()), ReceiveConfig(NewReceiveConfig()),
      FLoadCondition(std::make_unique<TLoadMailCondition>()) {}

TSettingFileBase::~TSettingFileBase() = default;

bool TSettingFileBase::Equals(const TSettingFileBase& o) const {
    // The owned objects are compared by content, since two projects hold separate objects and
    // their pointers would differ.
    return MailDirectory == o.MailDirectory && AfterTaskMoveDir == o.AfterTaskMoveDir &&
           ErrorMail.From == o.ErrorMail.From && ErrorMail.To == o.ErrorMail.To &&
           ErrorMail.Subject == o.ErrorMail.Subject && ErrorMail.Body == o.ErrorMail.Body &&
           MailType == o.MailType && AfterTaskMoveMail == o.AfterTaskMoveMail &&
           AfterTaskMoveType == o.AfterTaskMoveType && UseErrorMail == o.UseErrorMail &&
           *FLoadCondition == *o.FLoadCondition && MailServerConfig->Equals(*o.MailServerConfig) &&
           *ReceiveConfig == *o.ReceiveConfig && Timer.EnableStartUp == o.Timer.EnableStartUp &&
           Timer.Second == o.Timer.Second;
}

void TSettingFileBase::Clear() {
    // This replaces the object, so a pointer taken from GetLoadCondition earlier is no longer
    // valid.
    FLoadCondition = std::make_unique<TLoadMailCondition>();
    AfterTaskMoveMail = false;
    AfterTaskMoveType = 0;
    UseErrorMail = false;
    MailServerConfig = std::make_unique<TMailServerConfig>();
    ErrorMail = TMailData();
    ReceiveConfig->Init();
    // Switched off after Init, so that receiving is off whatever Init sets.
    ReceiveConfig->Pop3Config.Enabled = false;
    Timer = TTimer();
}

TLoadMailCondition* TSettingFileBase::GetLoadCondition() const {
    return FLoadCondition.get();
}

void TSettingFileBase::SetLoadCondition(const TLoadMailCondition& condition) {
    // The copy is complete before the old condition is released, so even the project's own
    // condition can be passed in.
    FLoadCondition = std::make_unique<TLoadMailCondition>(condition);
}

void TSettingFileBase::SetMailType(int mailType) {
    MailType = CheckMailType(mailType);
}

void TSettingFileBase::SetAfterTaskMoveType(int kind) {
    AfterTaskMoveType = TConvertAfterTask::CheckKind(kind);
}

void TSettingFileBase::SetMailServerConfig(const TMailServerConfig& config) {
    MailServerConfig = std::make_unique<TMailServerConfig>(config);
}

void TSettingFileBase::SavePop3Config(const QString& path) const {
    SavePop3Section(path, *ReceiveConfig);
}

void TSettingFileBase::SaveUidl(const QString& path) const {
    SaveUidlSection(path, *ReceiveConfig);
}
