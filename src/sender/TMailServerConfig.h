#pragma once
// The SMTP and POP-before-SMTP settings of a send job (its MAIL_SERVER section).
#include "IniFile.h"

#include <QString>

namespace sender {

class TMailServerConfig {
public:
    // Reads the section; "VERSION" 1 says the passwords are Base64 of their UTF-8 bytes, anything
    // else that they are plain text.
    void LoadFromIni(const TMemIniFile& ini, const QString& section);
    // False with GetErrorMessage set at the first problem.
    bool Check();
    QString GetErrorMessage() const { return FErrorMessage; }

    // 0 to 3; anything else becomes 3. Every value means STARTTLS to TLS 1.2 or later.
    void SetSmtpSSLMethod(int value);
    static QString DecryptUtf8Base64(const QString& text);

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
