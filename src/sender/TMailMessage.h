#pragma once
// A mail ready to go: header texts already encoded, the body in its bytes, attachments by path.
// ToBytes writes the message as the SMTP client sends it.
#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace sender {

class TMailMessage {
public:
    struct TAddress {
        QString Name; // already an encoded word, or empty
        QString Address;
    };
    struct TAttachment {
        QString Path;
        QString FileName; // already an encoded word
    };

    TAddress From;
    QList<TAddress> To, Cc, Bcc; // Bcc goes into the envelope only
    QString Subject;             // already an encoded word
    QByteArray Body;             // ISO-2022-JP, lines ended by CR LF
    QList<TAttachment> Attachments;

    // Sets a field of its own; a name the message has (in any letter case) is replaced, an empty
    // value removes it. Names the message writes itself, and names that are no field names, are
    // ignored.
    void SetExtraHeader(const QString& name, const QString& value);
    const QList<std::pair<QString, QString>>& ExtraHeaders() const { return FExtra; }

    // The message: Date, Message-ID, MIME-Version, X-Mailer (when mailer is not empty, in place of an
    // extra field of that name), the text, and the attachments in Base64. Raises Exception when an
    // attachment cannot be read.
    QByteArray ToBytes(const QString& mailer) const;

    // The addresses of the envelope: To, Cc and Bcc in this order.
    QList<QByteArray> Recipients() const;

private:
    QList<std::pair<QString, QString>> FExtra;
};

} // namespace sender
