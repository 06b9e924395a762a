#pragma once
// The SMTP settings of a mail to be sent, and the POP-before-SMTP login some servers want before they
// take mail from this address. The sending program's sender is built on it.
#include <QString>

class TSendMailer {
public:
    // The POP3 port that speaks TLS from the first byte.
    static constexpr int kPop3sPort = 995;

    virtual ~TSendMailer() = default;

    void SetSmtp(const QString& Host, int Port, int SmtpAuthType, const QString& UserID,
                 const QString& Password, int SmtpSSLMethod);
    void SetXMailer(const QString& XMailer);
    // Logs in to the POP server (USER and PASS), lets the given milliseconds pass while events run,
    // and logs out. The login is over TLS: from the first byte on port 995 (POP3S), else by STLS
    // when the server offers it; a server that offers neither gets the password only when it is on
    // this machine's loopback. EPop3Error when the login fails or is refused.
    void ConnectPop(const QString& Host, int Port, const QString& UserName, const QString& Password,
                    int WaitMiniSecond);
    // Limits for the network waits (connecting, a silent server), in milliseconds.
    void SetTimeouts(int connectMsecs, int readMsecs);
    // Whether a password may go over a plain connection to a loopback address (it may by default).
    void SetPlainLoginOnLoopback(bool on) { FPlainLoginOnLoopback = on; }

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
    bool FPlainLoginOnLoopback = true;
};
