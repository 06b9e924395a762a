/*
 * Holds, compares and stores the settings for receiving mail over POP3, together with the record
 * of UIDLs. The constructors create the UIDL store, and the copying, comparing, loading and saving
 * code calls through that pointer without a check, so it must never be null. LoadFromIni starts
 * from Init and then replaces the fields with what the ini holds; SaveToIni writes the same keys
 * and sections back.
 */
#include "TMailReveiveConfig.h"

namespace {
const QString kName = QStringLiteral("POP3");
const QString kSaveDir = QStringLiteral("SAVE_DIR");
const QString kBackupDir = QStringLiteral("MAIL_BACKUP_DIR");
const QString kUidlSection = QStringLiteral("UIDL");
const QString kToDeleteSection = QStringLiteral("UIDL_DELETE");
} // namespace

TMailReveiveConfig::TMailReveiveConfig(bool enabled, const QString& host, const QString& username,
                                       const QString& password, int port, bool pop3s, bool deleteMail,
                                       const QString& saveDir)
    : Pop3Config(kName, host, username, password, port, pop3s, enabled, deleteMail), SAVE_DIR(saveDir),
      Uidl(std::make_unique<TUidl>()) {}

// The store is created in the initializer list because Init and Assign both work on an existing
// one. Assign then copies the other's content into it, so the two objects can change their UIDLs
// independently.
TMailReveiveConfig::TMailReveiveConfig(const TMailReveiveConfig& other)
    : TIsMatchFilterRule(), Uidl(std::make_unique<TUidl>()) {
    Init();
    Assign(other);
}

TMailReveiveConfig& TMailReveiveConfig::operator=(const TMailReveiveConfig& other) {
    Assign(other);
    return *this;
}

void TMailReveiveConfig::Assign(const TMailReveiveConfig& other) {
    if (&other == this)
        return;
    Pop3Config = other.Pop3Config;
    FilterRules = other.FilterRules;
    SAVE_DIR = other.SAVE_DIR;
    Uidl->Assign(*other.Uidl);
    MAIL_BACKUP_DIR = other.MAIL_BACKUP_DIR;
}

bool TMailReveiveConfig::operator==(const TMailReveiveConfig& other) const {
    return Pop3Config == other.Pop3Config && FilterRules == other.FilterRules && SAVE_DIR == other.SAVE_DIR &&
           Uidl->Equals(*other.Uidl) && MAIL_BACKUP_DIR == other.MAIL_BACKUP_DIR;
}

void TMailReveiveConfig::Init() {
    Pop3Config.Init();
    Pop3Config.Name = kName;
    Pop3Config.Enabled = true;
    FilterRules.clear();
    SAVE_DIR.clear();
    MAIL_BACKUP_DIR.clear();
    Uidl->Init();
}

// The account is checked before the folder, so only the account is reported when both are wrong.
// An empty MAIL_BACKUP_DIR is no error.
QString TMailReveiveConfig::Validate() const {
    if (!Pop3Config.IsValid())
        return QStringLiteral("メールサーバーの設定に間違いがあります。");
    if (SAVE_DIR.isEmpty())
        return QStringLiteral("メールの保存場所が設定されていません。");
    return QString();
}

bool TMailReveiveConfig::IsMatch(const TMail& mail) const {
    return MatchFilterRules(FilterRules, mail);
}

void TMailReveiveConfig::SaveToIni(TMemIniFile& ini, const QString& section) const {
    Pop3Config.SaveToIni(ini, section);
    SaveFilterRules(ini, section, FilterRules);
    ini.WriteString(section, kSaveDir, SAVE_DIR);
    // The UIDL sections have fixed names that do not depend on the section argument, so
    // configurations saved to one ini under different sections would share them.
    Uidl->SaveToIni(ini, kUidlSection);
    Uidl->SaveToDeleteToIni(ini, kToDeleteSection);
    ini.WriteString(section, kBackupDir, MAIL_BACKUP_DIR);
}

void TMailReveiveConfig::SaveUidlToIni(TMemIniFile& ini) const {
    Uidl->SaveToIni(ini, kUidlSection);
    Uidl->SaveToDeleteToIni(ini, kToDeleteSection);
}

bool TMailReveiveConfig::LoadFromIni(const TMemIniFile& ini, const QString& section) {
    // A missing section leaves the defaults and an empty UIDL store, even if the ini has UIDL
    // sections.
    Init();
    if (!ini.SectionExists(section)) {
        Pop3Config.Enabled = false;
        return false;
    }
    // This replaces the whole account, so the Enabled that Init set to true gives way to the
    // loaded one.
    Pop3Config = TPop3Config::LoadFromIni(ini, section);
    FilterRules = LoadFilterRules(ini, section);
    SAVE_DIR = ini.ReadString(section, kSaveDir);
    Uidl->LoadFromIni(ini, kUidlSection);
    Uidl->LoadToDeleteFromIni(ini, kToDeleteSection);
    MAIL_BACKUP_DIR = ini.ReadString(section, kBackupDir);
    return true;
}
