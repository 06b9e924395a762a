#include "TSendMailer.h"

#include "SmtpClient.h"
#include "TMailUtility.h"

#include <QTime>

namespace sender {

TSendMailerIndy10::TSendMailerIndy10() = default;

TSendMailerIndy10::~TSendMailerIndy10() {
    FreeSmtp();
}

QString TSendMailerIndy10::EscapeLineBreaks(const QString& data) {
    QString out;
    out.reserve(data.size() + 16);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data[i];
        if (c == QLatin1Char('\r') && i + 1 < data.size() && data[i + 1] == QLatin1Char('\n')) {
            out += QLatin1String("<EOL>");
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
    FreeSmtp();
    FSmtp = std::make_unique<TSmtpClient>();
    FSmtp->SetHost(FHost);
    FSmtp->SetPort(FPort);
    FSmtp->SetConnectTimeout(FConnectTimeout);
    FSmtp->SetReadTimeout(FReadTimeout);
    FSmtp->SetProcessUserInput(true);
    FSmtp->SetPlainLoginOnLoopback(FPlainLoginOnLoopback);
    if (FSmtpAuthType > 0) {
        FSmtp->SetUseStartTls(true);
        FSmtp->SetUsername(FAuthUserID);
        FSmtp->SetPassword(FAuthPassword);
    }
    FSmtp->SetOnSent([this](const QString& data) { Dispatch(true, data); });
    FSmtp->SetOnReceived([this](const QString& data) { Dispatch(false, data); });
    FSmtp->Connect();
}

void TSendMailerIndy10::Send(const TMailData& mail) {
    if (!FSmtp)
        Connect();
    const std::unique_ptr<TMailMessage> message = BuildMessage(mail);
    FSmtp->Send(message->From.Address.toUtf8(), message->Recipients(), message->ToBytes(FXMailer));
}

void TSendMailerIndy10::Disconnect() {
    if (FSmtp && FSmtp->Connected())
        FSmtp->Disconnect();
    FreeSmtp();
}

void TSendMailerIndy10::FreeSmtp() {
    FSmtp.reset();
}

void TSendMailerIndy10::SetAddressItem(const TMailAddressPair& pair, TMailMessage::TAddress& item) {
    item.Name = TMailUtility::EncodeHeaderWord(pair.Name, TMailUtility::kJisCodePage);
    item.Address = pair.Address;
}

std::unique_ptr<TMailMessage> TSendMailerIndy10::BuildMessage(const TMailData& mail) {
    auto message = std::make_unique<TMailMessage>();
    SetAddressItem(mail.From(), message->From);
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
    for (auto it = mail.Header().cbegin(); it != mail.Header().cend(); ++it)
        message->SetExtraHeader(it.key(),
                                TMailUtility::EncodeHeaderWord(it.value(), TMailUtility::kJisCodePage));
    message->Subject = TMailUtility::EncodeHeaderWord(mail.Subject(), TMailUtility::kJisCodePage);
    message->Body = TMailUtility::ToJisBodyText(mail.Body());
    message->CharSet = TMailUtility::Charset(TMailUtility::kJisCodePage);
    for (const TMailDataAttached& a : mail.Attached())
        message->Attachments.append(
            {a.Path, TMailUtility::EncodeHeaderWord(a.Name, TMailUtility::kJisCodePage)});
    return message;
}

} // namespace sender
