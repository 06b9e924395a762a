/*
 * Keeps the twelve mail settings in memory, carries them to and from one INI section and checks
 * them before use. The constructors that take values and Assign go through Init, which stores them
 * raw, while LoadFromIni passes several through the trimming and range-limiting setters. Passwords
 * take their own path: SaveToIni hands them to the credential store and leaves empty texts in the
 * file, and LoadFromIni turns to the store when the file gives none. The store keys are made from
 * the user ID and server, so those two must be in place before a password is written or looked up.
 */
#include "MailServerConfig.h"

#include "Base64.h"
#include "CredentialStore.h"
#include "IniFile.h"

namespace {

// Blanks and control characters (up to U+0020) at both ends, as the INI reader drops them; other
// spaces stay.
QString TrimBlanks(const QString& s) {
    return TMemIniFile::TrimBlanks(s).toString();
}

QString Utf8(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

TMailServerConfig::TMailServerConfig() = default;

TMailServerConfig::TMailServerConfig(const QString& smtpServer, int smtpServerPort, int smtpAuthType,
                                     const QString& smtpUserID, const QString& smtpPassword,
                                     int smtpSSLMethod, bool usePopBeforeSmtp, const QString& popServer,
                                     int popServerPort, const QString& popUserID,
                                     const QString& popUserPassword, int popBeforeSmtpTime) {
    Init(smtpServer, smtpServerPort, smtpAuthType, smtpUserID, smtpPassword, smtpSSLMethod, usePopBeforeSmtp,
         popServer, popServerPort, popUserID, popUserPassword, popBeforeSmtpTime);
}

TMailServerConfig::TMailServerConfig(const TMailServerConfig& o) {
    Init(o.FSmtpServer, o.FSmtpServerPort, o.FSmtpAuthType, o.FSmtpUserID, o.FSmtpPassword, o.FSmtpSSLMethod,
         o.FUsePopBeforeSmtp, o.FPopServer, o.FPopServerPort, o.FPopUserID, o.FPopUserPassword,
         o.FPopBeforeSmtpTime);
}

// Assign is virtual, so an assignment made with this operator also runs a derived class's
// override.
TMailServerConfig& TMailServerConfig::operator=(const TMailServerConfig& other) {
    Assign(other);
    return *this;
}

// Neither trims nor limits: an SSL method of 7 stays 7 here, where SetSmtpSSLMethod would make it
// 3. A further setting has to be added here and in both callers that copy from another object, and
// also in Equals, SaveToIni and LoadFromIni, or it is lost on a copy or a reload.
void TMailServerConfig::Init(const QString& smtpServer, int smtpServerPort, int smtpAuthType,
                             const QString& smtpUserID, const QString& smtpPassword, int smtpSSLMethod,
                             bool usePopBeforeSmtp, const QString& popServer, int popServerPort,
                             const QString& popUserID, const QString& popUserPassword,
                             int popBeforeSmtpTime) {
    FSmtpServer = smtpServer;
    FSmtpServerPort = smtpServerPort;
    FSmtpAuthType = smtpAuthType;
    FSmtpUserID = smtpUserID;
    FSmtpPassword = smtpPassword;
    FSmtpSSLMethod = smtpSSLMethod;
    FUsePopBeforeSmtp = usePopBeforeSmtp;
    FPopServer = popServer;
    FPopServerPort = popServerPort;
    FPopUserID = popUserID;
    FPopUserPassword = popUserPassword;
    FPopBeforeSmtpTime = popBeforeSmtpTime;
}

void TMailServerConfig::Assign(const TMailServerConfig& o) {
    if (&o == this)
        return;
    Init(o.FSmtpServer, o.FSmtpServerPort, o.FSmtpAuthType, o.FSmtpUserID, o.FSmtpPassword, o.FSmtpSSLMethod,
         o.FUsePopBeforeSmtp, o.FPopServer, o.FPopServerPort, o.FPopUserID, o.FPopUserPassword,
         o.FPopBeforeSmtpTime);
    // Init does not touch the message, so it is copied separately; the copy constructor leaves
    // this step out.
    FErrorMessage = o.FErrorMessage;
}

bool TMailServerConfig::Equals(const TMailServerConfig& o) const {
    return FSmtpServer == o.FSmtpServer && FSmtpServerPort == o.FSmtpServerPort &&
           FSmtpAuthType == o.FSmtpAuthType && FSmtpUserID == o.FSmtpUserID &&
           FSmtpPassword == o.FSmtpPassword && FSmtpSSLMethod == o.FSmtpSSLMethod &&
           FUsePopBeforeSmtp == o.FUsePopBeforeSmtp && FPopServer == o.FPopServer &&
           FPopServerPort == o.FPopServerPort && FPopUserID == o.FPopUserID &&
           FPopUserPassword == o.FPopUserPassword && FPopBeforeSmtpTime == o.FPopBeforeSmtpTime;
}

void TMailServerConfig::SetSmtpServer(const QString& value) {
    FSmtpServer = TrimBlanks(value);
}
void TMailServerConfig::SetPopServer(const QString& value) {
    FPopServer = TrimBlanks(value);
}
void TMailServerConfig::SetPopUserID(const QString& value) {
    FPopUserID = TrimBlanks(value);
}
void TMailServerConfig::SetPopUserPassword(const QString& value) {
    FPopUserPassword = TrimBlanks(value);
}
// An out-of-range value falls back to 3 rather than to the nearest bound: -1 gives 3, not 0.
void TMailServerConfig::SetSmtpSSLMethod(int value) {
    FSmtpSSLMethod = (value >= 0 && value <= 3) ? value : 3;
}

// Built afresh from the current fields on each call, so the key changes as soon as the user ID or
// the server does.
QString TMailServerConfig::SmtpCredentialKey() const {
    return Platform::TCredentialStore::AccountKey(QStringLiteral("smtp"), FSmtpUserID, FSmtpServer);
}

QString TMailServerConfig::PopCredentialKey() const {
    return Platform::TCredentialStore::AccountKey(QStringLiteral("pop3"), FPopUserID, FPopServer);
}

// The object is left unchanged: the passwords stay in its fields, and just the file gets empty
// ones.
void TMailServerConfig::SaveToIni(TMemIniFile& ini, const QString& section) const {
    // Only where there is something to keep or to forget, so a project without error mail leaves
    // the store alone.
    if (!FSmtpPassword.isEmpty() || !FSmtpUserID.isEmpty())
        Platform::TCredentialStore::Write(SmtpCredentialKey(), FSmtpPassword);
    // Tested apart from SMTP, so one account can be written without the other. A user ID with an
    // empty password still leads to a Write, which is the case of something to forget.
    if (!FPopUserPassword.isEmpty() || !FPopUserID.isEmpty())
        Platform::TCredentialStore::Write(PopCredentialKey(), FPopUserPassword);
    // LoadFromIni picks the password format by this number, so it must change together with that
    // format.
    ini.WriteInteger(section, QStringLiteral("VERSION"), 1);
    ini.WriteString(section, QStringLiteral("SmtpServer"), FSmtpServer);
    ini.WriteInteger(section, QStringLiteral("SmtpServerPort"), FSmtpServerPort);
    ini.WriteInteger(section, QStringLiteral("SmtpAuthType"), FSmtpAuthType);
    ini.WriteString(section, QStringLiteral("SmtpUserID"), FSmtpUserID);
    // Overwrites a password that an older file may still hold in this key. The empty text is also
    // what sends LoadFromIni to the credential store.
    ini.WriteString(section, QStringLiteral("SmtpPassword"), QString());
    ini.WriteInteger(section, QStringLiteral("SmtpSSLMethod"), FSmtpSSLMethod);
    ini.WriteBool(section, QStringLiteral("UsePopBeforeSmtp"), FUsePopBeforeSmtp);
    ini.WriteString(section, QStringLiteral("PopServer"), FPopServer);
    ini.WriteInteger(section, QStringLiteral("PopServerPort"), FPopServerPort);
    ini.WriteString(section, QStringLiteral("PopUserID"), FPopUserID);
    ini.WriteString(section, QStringLiteral("PopUserPassword"), QString());
    ini.WriteInteger(section, QStringLiteral("PopBeforeSmtpTime"), FPopBeforeSmtpTime);
}

// Missing keys get the same defaults as a new object. The error message is not reset here; Check
// does that.
void TMailServerConfig::LoadFromIni(const TMemIniFile& ini, const QString& section) {
    // Needed before either password is decoded. A section without the key counts as version 0,
    // whose passwords are plain text.
    const int version = ini.ReadInteger(section, QStringLiteral("VERSION"), 0);
    SetSmtpServer(ini.ReadString(section, QStringLiteral("SmtpServer")));
    FSmtpServerPort = ini.ReadInteger(section, QStringLiteral("SmtpServerPort"), 25);
    FSmtpAuthType = ini.ReadInteger(section, QStringLiteral("SmtpAuthType"), 0);
    FSmtpUserID = ini.ReadString(section, QStringLiteral("SmtpUserID"));
    FSmtpPassword = Decrypt(ini.ReadString(section, QStringLiteral("SmtpPassword")), version);
    // A password found in the file wins over the stored one. The key uses FSmtpUserID and
    // FSmtpServer, so this step must stay below the lines that read them.
    if (FSmtpPassword.isEmpty())
        FSmtpPassword = Platform::TCredentialStore::Read(SmtpCredentialKey());
    SetSmtpSSLMethod(ini.ReadInteger(section, QStringLiteral("SmtpSSLMethod"), 3));
    FUsePopBeforeSmtp = ini.ReadBool(section, QStringLiteral("UsePopBeforeSmtp"), false);
    SetPopServer(ini.ReadString(section, QStringLiteral("PopServer")));
    FPopServerPort = ini.ReadInteger(section, QStringLiteral("PopServerPort"), 110);
    SetPopUserID(ini.ReadString(section, QStringLiteral("PopUserID")));
    // Decoding comes before trimming, so the blanks dropped are those of the password itself. One
    // made up of blanks alone ends up empty and is then looked up in the store.
    SetPopUserPassword(Decrypt(ini.ReadString(section, QStringLiteral("PopUserPassword")), version));
    // Needs the POP server and user ID read above, as the SMTP lookup needs its own pair.
    if (FPopUserPassword.isEmpty())
        FPopUserPassword = Platform::TCredentialStore::Read(PopCredentialKey());
    FPopBeforeSmtpTime = ini.ReadInteger(section, QStringLiteral("PopBeforeSmtpTime"), 300);
}

// The tests form one chain, so the first problem hides the later ones: an empty server with port
// 70000 reports just the server. Port 0 passes. User ID and password are asked for only when the
// authentication type is above 0, and the POP tests count only when POP before SMTP is on.
bool TMailServerConfig::Check() {
    FErrorMessage.clear();
    if (FSmtpServer.isEmpty())
        FErrorMessage = Utf8("SMTPサーバーが設定されていません。");
    else if (FSmtpServerPort < 0 || FSmtpServerPort > 65535)
        FErrorMessage = Utf8("SMTPサーバーのポート番号に間違いがあります。");
    else if (FSmtpAuthType > 0 && FSmtpUserID.isEmpty())
        FErrorMessage = Utf8("SMTP認証のユーザーIDが設定されていません。");
    else if (FSmtpAuthType > 0 && FSmtpPassword.isEmpty())
        FErrorMessage = Utf8("SMTP認証のパスワードが設定されていません。");
    else if (FUsePopBeforeSmtp && FPopServer.isEmpty())
        FErrorMessage = Utf8("POPサーバーが設定されていません。");
    else if (FUsePopBeforeSmtp && (FPopServerPort < 0 || FPopServerPort > 65535))
        FErrorMessage = Utf8("POPサーバーのポート番号に間違いがあります。");
    else if (FUsePopBeforeSmtp && FPopBeforeSmtpTime < 0)
        FErrorMessage = Utf8("認証後の待ち時間に間違いがあります。");
    // The empty message is itself the sign of success, so each failing branch must set a text that
    // is not empty.
    return FErrorMessage.isEmpty();
}

QString TMailServerConfig::Encrypt(const QString& password) {
    return EncryptUtf8Base64(password);
}

// Going through UTF-8 keeps characters outside Latin-1, and Base64 output is pure ASCII, so
// fromLatin1 loses nothing. For example, "abc" becomes "YWJj".
QString TMailServerConfig::EncryptUtf8Base64(const QString& password) {
    if (password.isEmpty())
        return {};
    return QString::fromLatin1(TBase64::Encode(password.toUtf8(), false));
}

// The same text reads differently by version: "YWJj" gives "abc" for version 1 and stays "YWJj"
// for version 0.
QString TMailServerConfig::Decrypt(const QString& password, int version) {
    return version == 1 ? DecryptUtf8Base64(password) : password;
}

QString TMailServerConfig::DecryptUtf8Base64(const QString& password) {
    if (password.isEmpty())
        return {};
    return QString::fromUtf8(TBase64::Decode(password));
}
