#include "SendMailer.h"

#include "Pop3Client.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

void TSendMailer::SetSmtp(const QString& Host, int Port, int SmtpAuthType, const QString& UserID,
                          const QString& Password, int SmtpSSLMethod) {
    FHost = Host;
    FPort = Port;
    FSmtpAuthType = SmtpAuthType;
    FAuthUserID = UserID;
    FAuthPassword = Password;
    FSmtpSSLMethod = SmtpSSLMethod;
}

void TSendMailer::SetXMailer(const QString& XMailer) {
    FXMailer = XMailer;
}

void TSendMailer::SetTimeouts(int connectMsecs, int readMsecs) {
    FConnectTimeout = connectMsecs;
    FReadTimeout = readMsecs;
}

void TSendMailer::ConnectPop(const QString& Host, int Port, const QString& UserName, const QString& Password,
                             int WaitMiniSecond) {
    TPop3Client pop;
    pop.SetHost(Host);
    pop.SetPort(Port);
    pop.SetUsername(UserName);
    pop.SetPassword(Password);
    pop.SetAutoLogin(true);
    // The password goes over TLS as the SMTP login's does: POP3S on its own port, else STLS where the
    // server offers it, and in clear only to this machine.
    pop.SetUseTls(Port == kPop3sPort);
    pop.SetStartTls(true);
    pop.SetRefusePlainLogin(true);
    pop.SetPlainLoginOnLoopback(FPlainLoginOnLoopback);
    pop.SetConnectTimeout(FConnectTimeout);
    pop.SetReadTimeout(FReadTimeout);
    pop.Connect();
    // The server opens SMTP to this address for a while after the login; the window stays alive.
    QEventLoop loop;
    QTimer::singleShot(std::max(0, WaitMiniSecond), &loop, &QEventLoop::quit);
    loop.exec();
    pop.Disconnect();
}
