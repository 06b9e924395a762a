#pragma once
// The SMTP and POP-before-SMTP settings of a send job (its MAIL_SERVER section).
#include "IniFile.h"

#include <QString>

#include <optional>

namespace sender {

class TMailServerConfig {
public:
    // Reads the section; "VERSION" 1 says the passwords are Base64 of their UTF-8 bytes, anything
    // else that they are plain text. The reader drops blanks around values; given the text the INI
    // was read from, a plain SmtpPassword keeps the blanks after its "=" and at the end of its line.
    void LoadFromIni(const TMemIniFile& ini, const QString& section, const QString& text = QString());
    // False with GetErrorMessage set at the first problem.
    bool Check();
    QString GetErrorMessage() const { return FErrorMessage; }

    // 0 to 3; anything else becomes 3. Every value means STARTTLS to TLS 1.2 or later.
    void SetSmtpSSLMethod(int value);
    static QString DecryptUtf8Base64(const QString& text);
    // Everything after the "=" of the first line of the key in the section, as the line stands in
    // the text (lines and names found as the INI reader finds them); none when the key is not there.
    static std::optional<QString> RawValue(const QString& text, const QString& section, const QString& key);

    QString SmtpServer;
    int SmtpServerPort = 25;
    int SmtpAuthType = 0; // 0 or less: no authentication; 1 or more: login over TLS
    QString SmtpUserID;
    QString SmtpPassword;
    int SmtpSSLMethod = 3;
    bool UsePopBeforeSmtp = false;
    QString PopServer;
    int PopServerPort = 110;
    QString PopUserID;
    QString PopUserPassword;
    int PopBeforeSmtpTime = 300; // milliseconds to wait after the POP login

private:
    QString FErrorMessage;
};

} // namespace sender
