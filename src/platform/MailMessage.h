#pragma once
// The mail library's message object: a mail ready to go, header texts already encoded, the body in
// its bytes, attachments by path. ToBytes writes the message as the SMTP client sends it.
#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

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
    QByteArray Body;             // in CharSet, lines ended by CR LF
    QString CharSet;             // of the body, named in its content type when not empty
    QString MessageId;           // written as it stands; empty: a new one is made
    QList<TAttachment> Attachments;

    // Sets a field of its own; a name the message has (in any letter case) is replaced, an empty
    // value removes it. Names the message writes itself, and names that are no field names, are
    // ignored.
    void SetExtraHeader(const QString& name, const QString& value);
    void ClearExtraHeaders() { FExtra.clear(); }
    const QList<std::pair<QString, QString>>& ExtraHeaders() const { return FExtra; }

    // The message: Date, Message-ID, MIME-Version, X-Mailer (when mailer is not empty, in place of an
    // extra field of that name), the text, and the attachments in Base64. Raises Exception when an
    // attachment cannot be read, is no regular file, or the attachments pass kMaxAttachmentBytes.
    QByteArray ToBytes(const QString& mailer) const;

    // Together the attachment files take at most this: in Base64 they grow by more than a third, and
    // the whole message is built in memory. 100 MB keeps the encoded message (about 137 MB) within
    // the largest mail the programs take from a server, well above what common SMTP servers accept.
    static constexpr qint64 kMaxAttachmentBytes = qint64(100) << 20;

    // The addresses of the envelope: To, Cc and Bcc in this order.
    QList<QByteArray> Recipients() const;

private:
    QList<std::pair<QString, QString>> FExtra;
};

// Longest encoded word a header may hold.
inline constexpr int kMaxEncodedWord = 75;

// The text as RFC 2047 encoded words in the B encoding (also for plain ASCII) of the code page, whose
// charset name is given; each word at most kMaxEncodedWord characters and, for the ISO-2022-JP family,
// starting and ending in the ASCII state; words after the first go on lines of their own, after CR LF
// and a blank. Empty for an empty text.
QString EncodeHeaderWord(const QString& text, unsigned codePage, const QString& charset);
