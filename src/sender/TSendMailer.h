#pragma once
// One SMTP exchange of the sending program: the optional POP-before-SMTP login, the connection, the
// mail, and the disconnection, with every piece of protocol traffic handed to the listeners.
#include "TMailData.h"
#include "TMailMessage.h"

#include <QList>
#include <QString>

#include <memory>

class TSmtpClient;

namespace sender {

class TSendMailer;

// Hears the protocol traffic of a sender: the data as text, with each CR LF written "<EOL>", each
// other CR "<CR>" and each other LF "<LF>". Not owned by the sender.
class TIdSMTPStatusEvent {
public:
    virtual void Sent(TSendMailer* sender, const QString& time, const QString& data) = 0;
    virtual void Received(TSendMailer* sender, const QString& time, const QString& data) = 0;

protected:
    ~TIdSMTPStatusEvent() = default;
};

class TSendMailer {
public:
    virtual ~TSendMailer() = default;

    void SetSmtp(const QString& host, int port, int authType, const QString& userId, const QString& password,
                 int sslMethod);
    void SetXMailer(const QString& text);
    // Logs in to the POP server (plain POP3, USER and PASS), lets the given milliseconds pass while
    // events run, and logs out. EPop3Error when the login fails.
    void ConnectPop(const QString& host, int port, const QString& userId, const QString& password,
                    int waitMsecs);
    // Limits for the network waits (connecting, a silent server), in milliseconds.
    void SetTimeouts(int connectMsecs, int readMsecs);

protected:
    QString FHost;
    int FPort = 25;
    int FAuthType = 0;
    QString FUserId;
    QString FPassword;
    int FSslMethod = 3; // every value means STARTTLS to TLS 1.2 or later
    QString FXMailer;
    int FConnectTimeout = 30000;
    int FReadTimeout = 60000;
};

class TSendMailerIndy10 : public TSendMailer {
public:
    TSendMailerIndy10();
    ~TSendMailerIndy10() override;

    void AddListener(TIdSMTPStatusEvent* listener) { FListeners.append(listener); }
    // Whether a login over a plain connection to a loopback address is allowed (it is by default).
    void SetPlainLoginOnLoopback(bool on) { FPlainLoginOnLoopback = on; }

    // Connects and greets; with authentication on, the later send upgrades by STARTTLS and logs in.
    void Connect();
    // Builds the message and sends it.
    void Send(const TMailData& mail);
    // QUIT and release; never raises.
    void Disconnect();
    // Releases the client, dropping a connection without QUIT.
    void FreeSmtp();

    static std::unique_ptr<TMailMessage> BuildMessage(const TMailData& mail);
    static void SetAddressItem(const TMailAddressPair& pair, TMailMessage::TAddress& item);

    // The protocol log's form of traffic (see TIdSMTPStatusEvent).
    static QString EscapeLineBreaks(const QString& data);

private:
    void Dispatch(bool sent, const QString& data);

    std::unique_ptr<TSmtpClient> FSmtp;
    QList<TIdSMTPStatusEvent*> FListeners;
    bool FPlainLoginOnLoopback = true;
};

} // namespace sender
