/*
 * Turns a job's mail into an envelope and bytes, and carries them over one SMTP client at a time.
 * Prepare checks the addresses before it builds, because building passes an invalid address
 * through as written. Connect makes a client from the settings held in the base class, Send uses
 * that client or calls Connect when there is none, and Disconnect releases it. What the client
 * reports as sent or received goes through Dispatch to the listeners, which are held as plain
 * pointers and must outlive the traffic.
 */
#include "TSendMailer.h"

#include "EMailAddress.h"
#include "Exceptions.h"
#include "SmtpClient.h"
#include "TMailUtility.h"

#include <QTime>

namespace sender {

TSendMailerIndy10::TSendMailerIndy10() = default;

TSendMailerIndy10::~TSendMailerIndy10() {
    FreeSmtp();
}

// Works in one pass with one character of look-ahead, so a pair is told from its halves:
// "a\r\r\nb\n" becomes "a<CR><EOL>b<LF>".
QString TSendMailerIndy10::EscapeLineBreaks(const QString& data) {
    QString out;
    out.reserve(data.size() + 16);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data[i];
        // The size test keeps a CR that ends the data from looking past it; such a CR becomes
        // "<CR>".
        if (c == QLatin1Char('\r') && i + 1 < data.size() && data[i + 1] == QLatin1Char('\n')) {
            out += QLatin1String("<EOL>");
            // Skips the LF already covered by "<EOL>"; otherwise it would be written again as
            // "<LF>".
            ++i;
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("<CR>");
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("<LF>");
        } else {
            out += c;
        }
    }
    return out;
}

// Time and text are made once, before the loop, so listeners get the same stamp for the same piece
// of traffic. A listener must not add another from its callback, since appending can move the list
// under the loop.
void TSendMailerIndy10::Dispatch(bool sent, const QString& data) {
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    const QString text = EscapeLineBreaks(data);
    for (TIdSMTPStatusEvent* l : std::as_const(FListeners)) {
        if (sent)
            l->Sent(this, time, text);
        else
            l->Received(this, time, text);
    }
}

void TSendMailerIndy10::Connect() {
    // An earlier client goes first, so calling this twice starts afresh with the current settings.
    FreeSmtp();
    FSmtp = std::make_unique<TSmtpClient>();
    FSmtp->SetHost(FHost);
    FSmtp->SetPort(FPort);
    FSmtp->SetConnectTimeout(FConnectTimeout);
    FSmtp->SetReadTimeout(FReadTimeout);
    FSmtp->SetProcessUserInput(true);
    FSmtp->SetPlainLoginOnLoopback(FPlainLoginOnLoopback);
    // With a type of 0 or less the client gets neither STARTTLS nor credentials.
    if (FSmtpAuthType > 0) {
        FSmtp->SetUseStartTls(true);
        FSmtp->SetUsername(FAuthUserID);
        FSmtp->SetPassword(FAuthPassword);
    }
    // Both callbacks are set before connecting, so that the greeting is reported too. They capture
    // this object, which owns the client and so outlives them.
    FSmtp->SetOnSent([this](const QString& data) { Dispatch(true, data); });
    FSmtp->SetOnReceived([this](const QString& data) { Dispatch(false, data); });
    FSmtp->Connect();
}

TSendMailerIndy10::TPreparedMail TSendMailerIndy10::Prepare(const TMailData& mail) const {
    CheckAddresses(mail);
    // The message is only needed here: the result holds its own envelope and bytes, so it can be
    // sent after the message is gone.
    const std::unique_ptr<TMailMessage> message = BuildMessage(mail);
    return {message->From.Address.toUtf8(), message->Recipients(), message->ToBytes(FXMailer)};
}

void TSendMailerIndy10::Send(const TPreparedMail& mail) {
    if (!FSmtp)
        Connect();
    FSmtp->Send(mail.From, mail.Recipients, mail.Bytes);
}

void TSendMailerIndy10::Send(const TMailData& mail) {
    Send(Prepare(mail));
}

void TSendMailerIndy10::Disconnect() {
    // Only a live connection is told goodbye; the client is released either way, and with none the
    // call does nothing.
    if (FSmtp && FSmtp->Connected())
        FSmtp->Disconnect();
    FreeSmtp();
}

void TSendMailerIndy10::FreeSmtp() {
    FSmtp.reset();
}

namespace {

// The address in its envelope form; one that is none stays as written (CheckAddresses refuses it).
QString SendableAddress(const QString& address) {
    const QString envelope = EnvelopeAddress(address);
    return envelope.isEmpty() ? address : envelope;
}

// An address header's value: each address with its display name alone as encoded words.
QString AddressHeaderValue(const QString& value) {
    QStringList items;
    for (const TIdEMailAddressItem& item : TIdEMailAddressList(value)) {
        const QString address = SendableAddress(item.Address());
        // Encoding the name alone leaves the address readable to mail programs; without a name the
        // address stands bare, with no angle brackets.
        items << (item.Name().isEmpty()
                      ? address
                      : TMailUtility::EncodeHeaderWord(item.Name(), TMailUtility::kJisCodePage) +
                            QStringLiteral(" <") + address + QLatin1Char('>'));
    }
    // The space after the CR LF marks a folded line, so the next address still belongs to this
    // header instead of starting a new one.
    return items.join(QStringLiteral(",\r\n "));
}

} // namespace

// Entries must be lower case, because the name is trimmed and lowered before the lookup: "
// Reply-To " is found as "reply-to". CheckAddresses and BuildMessage both ask here, so a name
// added to the list is both checked and encoded as addresses.
bool TSendMailerIndy10::IsAddressHeader(const QString& name) {
    static const QStringList names = {"reply-to",
                                      "sender",
                                      "mail-reply-to",
                                      "mail-followup-to",
                                      "disposition-notification-to",
                                      "errors-to",
                                      "return-receipt-to",
                                      "resent-from",
                                      "resent-sender",
                                      "resent-to",
                                      "resent-cc",
                                      "resent-bcc",
                                      "resent-reply-to"};
    return names.contains(name.trimmed().toLower());
}

void TSendMailerIndy10::CheckAddresses(const TMailData& mail) {
    auto check = [](const QString& address, const QString& message) {
        if (EnvelopeAddress(address).isEmpty())
            throw Exception(message + QStringLiteral("(%1)").arg(address));
    };
    // The sender has no exemption for an empty address, unlike the recipients below, whose entries
    // without one are passed over here just as BuildMessage leaves them out.
    check(mail.From().Address, QStringLiteral("差出人のメールアドレスに間違いがあります。"));
    for (const QList<TMailAddressPair>* list : {&mail.To(), &mail.Cc(), &mail.Bcc()})
        for (const TMailAddressPair& pair : *list)
            if (!pair.Address.isEmpty())
                check(pair.Address, QStringLiteral("宛先のメールアドレスに間違いがあります。"));
    for (auto it = mail.Header().cbegin(); it != mail.Header().cend(); ++it) {
        if (!IsAddressHeader(it.key()) || it.value().isEmpty())
            continue;
        const QString message = QStringLiteral("%1のメールアドレスに間違いがあります。").arg(it.key());
        const TIdEMailAddressList list(it.value());
        // A value that yields no address at all would otherwise slip through, as the loop below
        // would have nothing to check.
        if (list.Count() == 0)
            throw Exception(message + QStringLiteral("(%1)").arg(it.value()));
        for (const TIdEMailAddressItem& item : list)
            check(item.Address(), message);
    }
}

void TSendMailerIndy10::SetAddressItem(const TMailAddressPair& pair, TMailMessage::TAddress& item) {
    item.Name = TMailUtility::EncodeHeaderWord(pair.Name, TMailUtility::kJisCodePage);
    item.Address = SendableAddress(pair.Address);
}

std::unique_ptr<TMailMessage> TSendMailerIndy10::BuildMessage(const TMailData& mail) {
    auto message = std::make_unique<TMailMessage>();
    SetAddressItem(mail.From(), message->From);
    // Pairs each recipient list with its place in the message, so that one loop applies the same
    // rules to To, Cc and Bcc.
    const std::pair<const QList<TMailAddressPair>*, QList<TMailMessage::TAddress>*> lists[] = {
        {&mail.To(), &message->To}, {&mail.Cc(), &message->Cc}, {&mail.Bcc(), &message->Bcc}};
    for (const auto& [from, to] : lists) {
        for (const TMailAddressPair& pair : *from) {
            // An entry without an address names nobody to deliver to.
            if (pair.Address.isEmpty())
                continue;
            TMailMessage::TAddress item;
            SetAddressItem(pair, item);
            to->append(item);
        }
    }
    // An address header must not be encoded whole, or its addresses would vanish into the encoded
    // words; other values are plain text and may be.
    for (auto it = mail.Header().cbegin(); it != mail.Header().cend(); ++it)
        message->SetExtraHeader(it.key(),
                                IsAddressHeader(it.key())
                                    ? AddressHeaderValue(it.value())
                                    : TMailUtility::EncodeHeaderWord(it.value(), TMailUtility::kJisCodePage));
    message->Subject = TMailUtility::EncodeHeaderWord(mail.Subject(), TMailUtility::kJisCodePage);
    message->Body = TMailUtility::ToJisBodyText(mail.Body());
    // Must name the same code page the body was just encoded in, or readers would decode it
    // wrongly.
    message->CharSet = TMailUtility::Charset(TMailUtility::kJisCodePage);
    // Only the path and the encoded name are stored at this point; the file is read when Prepare
    // turns the message into bytes.
    for (const TMailDataAttached& a : mail.Attached())
        message->Attachments.append(
            {a.Path, TMailUtility::EncodeHeaderWord(a.Name, TMailUtility::kJisCodePage)});
    return message;
}

} // namespace sender
