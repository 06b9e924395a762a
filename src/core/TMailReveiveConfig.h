#pragma once
// The receive settings of a project: its one POP3 account, the header filters a fetched mail must
// pass, the folders the mail files go to, and the UIDLs already received.
#include "IniFile.h"
#include "MailReceiver.h"
#include "TFilterRuleItem.h"
#include "TPop3Config.h"

#include <QString>

#include <memory>
#include <vector>

class TMailReveiveConfig : public TIsMatchFilterRule {
public:
    // Account "POP3" with the given values, no rules, an empty UIDL store and no backup folder.
    TMailReveiveConfig(bool enabled, const QString& host, const QString& username, const QString& password,
                       int port, bool pop3s, bool deleteMail, const QString& saveDir);
    TMailReveiveConfig(const TMailReveiveConfig& other);
    TMailReveiveConfig& operator=(const TMailReveiveConfig& other);

    // Copies everything; the UIDL store by content, never shared.
    void Assign(const TMailReveiveConfig& other);
    bool operator==(const TMailReveiveConfig& other) const;
    bool operator!=(const TMailReveiveConfig& other) const { return !(*this == other); }

    void Init();
    // Empty when receiving can run, otherwise the first problem. Enabled is not looked at.
    QString Validate() const;
    bool IsMatch(const TMail& mail) const override;

    // Writes the section (the password through the credential store) and the UIDL sections.
    void SaveToIni(TMemIniFile& ini, const QString& section) const;
    // Writes the UIDL sections alone (the UIDLs, and the messages still to delete on the server).
    void SaveUidlToIni(TMemIniFile& ini) const;
    // False, with receiving switched off, when the section is missing.
    bool LoadFromIni(const TMemIniFile& ini, const QString& section);

    TPop3Config Pop3Config;
    std::vector<TFilterRuleItem> FilterRules;
    QString SAVE_DIR;
    std::unique_ptr<TUidl> Uidl;
    QString MAIL_BACKUP_DIR;
};
