#pragma once
// One SMTP exchange of the sending program: the optional POP-before-SMTP login, the connection, the
// mail, and the disconnection, with every piece of protocol traffic handed to the listeners.
#include "MailMessage.h"
#include "SendMailer.h"
#include "TMailData.h"

#include <QList>
#include <QString>

#include <memory>

class TSmtpClient;

namespace sender {

// The settings and the POP-before-SMTP login are the main program's holder's.
using TSendMailer = ::TSendMailer;

// Hears the protocol traffic of a sender: the data as text, with each CR LF written "<EOL>", each
// other CR "<CR>" and each other LF "<LF>". Not owned by the sender.
class TIdSMTPStatusEvent {
public:
    virtual void Sent(TSendMailer* sender, const QString& time, const QString& data) = 0;
    virtual void Received(TSendMailer* sender, const QString& time, const QString& data) = 0;

protected:
    ~TIdSMTPStatusEvent() = default;
};

class TSendMailerIndy10 : public TSendMailer {
public:
    TSendMailerIndy10();
    ~TSendMailerIndy10() override;

    void AddListener(TIdSMTPStatusEvent* listener) { FListeners.append(listener); }

    // The mail as the server gets it: its envelope and its bytes, every attachment read.
    struct TPreparedMail {
        QByteArray From;
        QList<QByteArray> Recipients;
        QByteArray Bytes;
    };

    // Connects and greets; with authentication on, the later send upgrades by STARTTLS and logs in.
    void Connect();
    // Checks the addresses and builds the mail with the mail-agent text, reading the attachments
    // whole. Raises Exception for the first address or attachment that cannot go, naming it; no
    // server is involved, so a caller can refuse the mail before it connects.
    TPreparedMail Prepare(const TMailData& mail) const;
    // Sends a prepared mail, connecting first when not connected.
    void Send(const TPreparedMail& mail);
    // Prepare, then send.
    void Send(const TMailData& mail);
    // QUIT and release; never raises.
    void Disconnect();
    // Releases the client, dropping a connection without QUIT.
    void FreeSmtp();

    static std::unique_ptr<TMailMessage> BuildMessage(const TMailData& mail);
    static void SetAddressItem(const TMailAddressPair& pair, TMailMessage::TAddress& item);
    // Raises Exception, naming it, for the first address of the mail that is not one valid address:
    // the sender, a recipient, or one in an extra address header (Reply-To and its kind).
    static void CheckAddresses(const TMailData& mail);
    // Extra header fields whose value is a list of addresses: only their display names are encoded.
    static bool IsAddressHeader(const QString& name);

    // The protocol log's form of traffic (see TIdSMTPStatusEvent).
    static QString EscapeLineBreaks(const QString& data);

private:
    void Dispatch(bool sent, const QString& data);

    std::unique_ptr<TSmtpClient> FSmtp;
    QList<TIdSMTPStatusEvent*> FListeners;
};

} // namespace sender
