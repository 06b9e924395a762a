#pragma once
// The SMTP and POP server settings through which a project's error mail is sent.
#include "IniFile.h"

#include <QString>

class TMailServerConfig {
public:
    // The defaults: port 25, no authentication, method 3, POP port 110, a wait of 300 ms.
    TMailServerConfig();
    TMailServerConfig(const QString& smtpServer, int smtpServerPort, int smtpAuthType,
                      const QString& smtpUserID, const QString& smtpPassword, int smtpSSLMethod,
                      bool usePopBeforeSmtp, const QString& popServer, int popServerPort,
                      const QString& popUserID, const QString& popUserPassword, int popBeforeSmtpTime);
    // The twelve values; the error message starts empty.
    TMailServerConfig(const TMailServerConfig& other);
    virtual ~TMailServerConfig() = default;
    TMailServerConfig& operator=(const TMailServerConfig& other);

    // Stores the twelve values unchanged.
    void Init(const QString& smtpServer, int smtpServerPort, int smtpAuthType, const QString& smtpUserID,
              const QString& smtpPassword, int smtpSSLMethod, bool usePopBeforeSmtp, const QString& popServer,
              int popServerPort, const QString& popUserID, const QString& popUserPassword,
              int popBeforeSmtpTime);

    // Writes the section with "VERSION" 1. The two passwords go to the credential store; their keys
    // stay in the file, empty.
    virtual void SaveToIni(TMemIniFile& iniFile, const QString& section) const;
    // Reads the section. A password still written in the file (plain before "VERSION" 1, Base64 of
    // UTF-8 with it) is taken from there, otherwise from the credential store.
    virtual void LoadFromIni(const TMemIniFile& iniFile, const QString& section);
    // Copies the twelve values and the error message.
    virtual void Assign(const TMailServerConfig& other);
    // The twelve values equal, texts exactly; the error message plays no part.
    bool Equals(const TMailServerConfig& other) const;
    bool operator==(const TMailServerConfig& other) const { return Equals(other); }

    // Checks the settings for sending; false with GetErrorMessage set at the first problem.
    bool Check();
    QString GetErrorMessage() const { return FErrorMessage; }

    QString SmtpServer() const { return FSmtpServer; }
    int SmtpServerPort() const { return FSmtpServerPort; }
    int SmtpAuthType() const { return FSmtpAuthType; }
    QString SmtpUserID() const { return FSmtpUserID; }
    QString SmtpPassword() const { return FSmtpPassword; }
    int SmtpSSLMethod() const { return FSmtpSSLMethod; }
    bool UsePopBeforeSmtp() const { return FUsePopBeforeSmtp; }
    QString PopServer() const { return FPopServer; }
    int PopServerPort() const { return FPopServerPort; }
    QString PopUserID() const { return FPopUserID; }
    QString PopUserPassword() const { return FPopUserPassword; }
    int PopBeforeSmtpTime() const { return FPopBeforeSmtpTime; }
    QString ErrorMessage() const { return FErrorMessage; }

    // Trimmed of blanks and control characters at both ends.
    void SetSmtpServer(const QString& value);
    void SetPopServer(const QString& value);
    void SetPopUserID(const QString& value);
    void SetPopUserPassword(const QString& value);
    // 0 to 3; anything else becomes 3.
    void SetSmtpSSLMethod(int value);
    void SetSmtpServerPort(int value) { FSmtpServerPort = value; }
    void SetSmtpAuthType(int value) { FSmtpAuthType = value; }
    void SetSmtpUserID(const QString& value) { FSmtpUserID = value; }
    void SetSmtpPassword(const QString& value) { FSmtpPassword = value; }
    void SetUsePopBeforeSmtp(bool value) { FUsePopBeforeSmtp = value; }
    void SetPopServerPort(int value) { FPopServerPort = value; }
    void SetPopBeforeSmtpTime(int value) { FPopBeforeSmtpTime = value; }

    // Base64 of the password's UTF-8 bytes; empty for an empty password.
    static QString Encrypt(const QString& password);
    static QString EncryptUtf8Base64(const QString& password);
    // Version 1: DecryptUtf8Base64; any other version: the text unchanged.
    static QString Decrypt(const QString& password, int version);
    static QString DecryptUtf8Base64(const QString& password);

    // The credential-store keys of the two passwords.
    QString SmtpCredentialKey() const;
    QString PopCredentialKey() const;

private:
    QString FSmtpServer;
    int FSmtpServerPort = 25;
    int FSmtpAuthType = 0;
    QString FSmtpUserID;
    QString FSmtpPassword;
    int FSmtpSSLMethod = 3;
    bool FUsePopBeforeSmtp = false;
    QString FPopServer;
    int FPopServerPort = 110;
    QString FPopUserID;
    QString FPopUserPassword;
    int FPopBeforeSmtpTime = 300;
    QString FErrorMessage;
};
