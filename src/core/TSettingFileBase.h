#pragma once
// The part of a project that is not about parameters and output: the mail source, the load
// condition, the after-task, the error mail, POP3 receiving and the timer values.
#include "MailServerConfig.h"
#include "TLoadMailCondition.h"
#include "TMailReveiveConfig.h"
#include "Tmailtype.h"

#include <QString>
#include <QStringList>

#include <memory>

class TSettingFileBase {
public:
    struct TMailData {
        QString From;
        QString To;
        QString Subject;
        QStringList Body;
    };
    // Carried by the project; nothing acts on them.
    struct TTimer {
        bool EnableStartUp = false;
        int Second = 600;
    };

    TSettingFileBase();
    virtual ~TSettingFileBase();
    TSettingFileBase(const TSettingFileBase&) = delete;
    TSettingFileBase& operator=(const TSettingFileBase&) = delete;

    virtual bool Equals(const TSettingFileBase& other) const;
    // Everything back to a new project's values except the mail type, the mail location and the
    // move folder, which every load reads anyway.
    virtual void Clear();
    // The owned condition itself, not a copy.
    virtual TLoadMailCondition* GetLoadCondition() const;
    virtual void SetLoadCondition(const TLoadMailCondition& condition);

    // An invalid code raises the mail type's exception and changes nothing.
    void SetMailType(int mailType);
    // 1 and 2 are kept, anything else becomes 0.
    void SetAfterTaskMoveType(int kind);
    void SetMailServerConfig(const TMailServerConfig& config);
    // Rewrites the project file's POP3 and UIDL sections alone, so that new UIDLs are kept without a
    // full save.
    void SavePop3Config(const QString& path) const;
    // Rewrites the UIDL section alone: what receiving writes after every message it saved.
    void SaveUidl(const QString& path) const;

    QString MailDirectory;
    TMailType MailType = MailType::EmlFolder;
    bool AfterTaskMoveMail = false;
    int AfterTaskMoveType = 0;
    QString AfterTaskMoveDir;
    bool UseErrorMail = false;
    std::unique_ptr<TMailServerConfig> MailServerConfig;
    TMailData ErrorMail;
    std::unique_ptr<TMailReveiveConfig> ReceiveConfig;
    TTimer Timer;

private:
    std::unique_ptr<TLoadMailCondition> FLoadCondition;
};
