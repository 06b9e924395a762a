#pragma once
// The SMTP settings of a mail to be sent, and the POP-before-SMTP login some servers want before they
// take mail from this address. The sending program's sender is built on it.
#include <QString>

class TSendMailer {
public:
    virtual ~TSendMailer() = default;

    void SetSmtp(const QString& Host, int Port, int SmtpAuthType, const QString& UserID,
                 const QString& Password, int SmtpSSLMethod);
    void SetXMailer(const QString& XMailer);
    // Logs in to the POP server (plain POP3, USER and PASS), lets the given milliseconds pass while
    // events run, and logs out. EPop3Error when the login fails.
    void ConnectPop(const QString& Host, int Port, const QString& UserName, const QString& Password,
                    int WaitMiniSecond);
    // Limits for the network waits (connecting, a silent server), in milliseconds.
    void SetTimeouts(int connectMsecs, int readMsecs);

    QString Host() const { return FHost; }
    int Port() const { return FPort; }
    int SmtpAuthType() const { return FSmtpAuthType; }
    int SmtpSSLMethod() const { return FSmtpSSLMethod; }
    QString AuthUserID() const { return FAuthUserID; }
    QString AuthPassword() const { return FAuthPassword; }
    QString XMailer() const { return FXMailer; }
    int ConnectTimeout() const { return FConnectTimeout; }
    int ReadTimeout() const { return FReadTimeout; }

protected:
    QString FHost;
    int FPort = 25;
    int FSmtpAuthType = 0;
    int FSmtpSSLMethod = 3; // every value means STARTTLS to TLS 1.2 or later
    QString FAuthUserID;
    QString FAuthPassword;
    QString FXMailer;
    int FConnectTimeout = 30000;
    int FReadTimeout = 60000;
};
