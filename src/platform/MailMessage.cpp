/*
 * Builds a complete mail in memory as one byte string and encodes header texts for it. ToBytes
 * writes the header fields in a fixed order, then either the bare body or a multipart body in
 * which each attachment file is read and turned into Base64 as its part is reached. One budget of
 * bytes passes through all attachment reads, so the limit holds for their sum, and a failed read
 * throws instead of returning a partial message. Names and subject go in as they stand, so the
 * caller runs them through EncodeHeaderWord first.
 */
#include "MailMessage.h"

#include "CodePageConv.h"
#include "Exceptions.h"
#include "FileOps.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

namespace {

const QByteArray kCrLf = "\r\n";

// Fields the message writes itself: an extra field of such a name would make it ambiguous.
bool IsOwnField(const QString& name) {
    static const QStringList own = {"from",    "to",   "cc",         "bcc",
                                    "subject", "date", "message-id", "mime-version"};
    // Field names are the same in any letter case, so the comparison is made in lower case. The
    // prefix covers both Content-Type and Content-Transfer-Encoding, which ToBytes writes.
    const QString lower = name.toLower();
    return own.contains(lower) || lower.startsWith(QLatin1String("content-"));
}

bool IsFieldName(const QString& name) {
    if (name.isEmpty())
        return false;
    // 33 to 126 is printable ASCII without the blank, and a colon would end the name early. It
    // also means toLatin1 in ToBytes loses nothing of a stored name.
    for (QChar c : name)
        if (c.unicode() < 33 || c.unicode() > 126 || c == QLatin1Char(':'))
            return false;
    return true;
}

QByteArray Address(const TMailMessage::TAddress& a) {
    if (a.Name.isEmpty())
        return a.Address.toUtf8();
    return a.Name.toUtf8() + " <" + a.Address.toUtf8() + ">";
}

QByteArray AddressList(const QList<TMailMessage::TAddress>& list) {
    QByteArray out;
    for (const TMailMessage::TAddress& a : list) {
        // Each address after the first goes on a line of its own; the blank after CR LF marks that
        // line as a continuation of the same field.
        if (!out.isEmpty())
            out += ",\r\n ";
        out += Address(a);
    }
    return out;
}

QByteArray Field(const char* name, const QByteArray& value) {
    return QByteArray(name) + ": " + value + kCrLf;
}

// Supplies the right side of a made Message-ID: the part after the last @, or localhost when there
// is no @ or the part does not fit the pattern (at most 1 + 252 + 1 = 254 characters).
QString Domain(const QString& address) {
    static const QRegularExpression domain(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252}[A-Za-z0-9])?$"));
    const QString part = address.section(QLatin1Char('@'), -1);
    return address.contains(QLatin1Char('@')) && domain.match(part).hasMatch() ? part
                                                                               : QStringLiteral("localhost");
}

QByteArray TextContentType(const QString& charset) {
    if (charset.isEmpty())
        return "text/plain";
    return "text/plain; charset=\"" + charset.toLatin1() + "\"";
}

// A given Message-ID on one line: a line break in it would start a field of its own.
QByteArray OneLine(const QString& value) {
    QByteArray out = value.toUtf8();
    out.replace('\r', "").replace('\n', "");
    return out;
}

[[noreturn]] void CannotRead(const QString& path, const QString& reason) {
    throw Exception(QStringLiteral("添付ファイル %1 を読み込めません。(%2)").arg(path, reason));
}

[[noreturn]] void TooLarge(const QString& path) {
    throw Exception(QStringLiteral("添付ファイル %1 は大きすぎる（添付ファイルは合計 %2 MB まで）ため、"
                                   "送信できません。")
                        .arg(path)
                        .arg(TMailMessage::kMaxAttachmentBytes >> 20));
}

// Opens an attachment: a device, a FIFO or a folder has no end to read to (or blocks), so only a
// regular file within the room left is taken. Answers its size.
qint64 OpenAttachment(QFile& f, const QString& path, qint64 room) {
    QString reason;
    bool notRegular = false;
    if (!Platform::OpenRegularFile(f, path, &reason, &notRegular)) {
        if (notRegular)
            throw Exception(
                QStringLiteral("添付ファイル %1 は通常のファイルではないため、送信できません。").arg(path));
        CannotRead(path, reason);
    }
    const qint64 size = f.size();
    // Checking the size first refuses an oversized file before any of it is loaded.
    if (size > room)
        TooLarge(path);
    return size;
}

// The attachment's bytes; room is what the attachments before it left of the limit, and goes down.
QByteArray ReadAttachment(const QString& path, qint64& room) {
    QFile f;
    OpenAttachment(f, path, room);
    // A file that grows while it is read is cut at the limit and refused all the same.
    QByteArray bytes = Platform::ReadBounded(f, room);
    // Asked before the bytes are used: a read that stopped on an error would otherwise pass for a
    // complete, shorter file.
    if (f.error() != QFileDevice::NoError)
        CannotRead(path, f.errorString());
    if (bytes.size() > room)
        TooLarge(path);
    // Counts what was really read, not the size seen at opening, since the file may have changed
    // in between.
    room -= bytes.size();
    return bytes;
}

QByteArray Base64Lines(const QByteArray& bytes) {
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    // Room for the text plus two bytes of line break per line, the last one included: 100 bytes
    // give 136 characters, reserved as 136 + 2 + 2 = 140, which is exactly the lines of 76 and 60
    // with their breaks.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + kCrLf;
    return out;
}

} // namespace

void TMailMessage::SetExtraHeader(const QString& name, const QString& value) {
    if (!IsFieldName(name) || IsOwnField(name))
        return;
    for (qsizetype i = 0; i < FExtra.size(); ++i) {
        // The list holds a name at most once in any letter case, so the first match is the only
        // one. Returning at once also ends the loop after removeAt has shifted the entries.
        if (FExtra[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            if (value.isEmpty())
                FExtra.removeAt(i);
            else
                FExtra[i] = {name, value};
            return;
        }
    }
    if (!value.isEmpty())
        FExtra.append({name, value});
}

QList<QByteArray> TMailMessage::Recipients() const {
    QList<QByteArray> out;
    // Duplicates are kept: an address in both To and Cc appears twice.
    for (const QList<TAddress>* list : {&To, &Cc, &Bcc})
        for (const TAddress& a : *list)
            out << a.Address.toUtf8();
    return out;
}

QByteArray TMailMessage::ToBytes(const QString& mailer) const {
    QByteArray out;
    out += Field("From", Address(From));
    if (!To.isEmpty())
        out += Field("To", AddressList(To));
    if (!Cc.isEmpty())
        out += Field("Cc", AddressList(Cc));
    out += Field("Subject", Subject.toUtf8());
    out += Field("Date", QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    // Without a given ID every call makes a fresh one, so calling ToBytes twice gives two
    // different messages.
    if (!MessageId.isEmpty())
        out += Field("Message-ID", OneLine(MessageId));
    else
        out += Field("Message-ID", "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
                                       Domain(From.Address).toLatin1() + ">");
    out += Field("MIME-Version", "1.0");
    if (!mailer.isEmpty())
        out += Field("X-Mailer", mailer.toUtf8());
    // An extra X-Mailer is skipped only when mailer has already written that field, which keeps it
    // to one.
    for (const auto& [name, value] : FExtra)
        if (mailer.isEmpty() || name.compare(QLatin1String("X-Mailer"), Qt::CaseInsensitive) != 0)
            out += name.toLatin1() + ": " + value.toUtf8() + kCrLf;

    if (Attachments.isEmpty()) {
        out += Field("Content-Type", TextContentType(CharSet));
        out += Field("Content-Transfer-Encoding", "7bit");
        out += kCrLf + Body;
        return out;
    }

    qint64 room = kMaxAttachmentBytes;
    // Standard Base64 has no underscore, so no attachment line can be mistaken for this boundary.
    const QByteArray boundary = "=_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    out += Field("Content-Type", "multipart/mixed;\r\n\tboundary=\"" + boundary + "\"");
    out += Field("Content-Transfer-Encoding", "7bit");
    out += kCrLf + "This is a multi-part message in MIME format.\r\n";
    out += "\r\n--" + boundary + kCrLf;
    out += Field("Content-Type", TextContentType(CharSet));
    out += Field("Content-Transfer-Encoding", "7bit");
    out += kCrLf + Body;
    // The CR LF in front of a delimiter belongs to the delimiter, so a body whose last line is
    // open gets its own line break first.
    if (!Body.isEmpty() && !Body.endsWith(kCrLf))
        out += kCrLf;
    for (const TAttachment& a : Attachments) {
        const QByteArray name = a.FileName.toUtf8();
        out += "\r\n--" + boundary + kCrLf;
        out += Field("Content-Type", "application/octet-stream;\r\n\tname=\"" + name + "\"");
        out += Field("Content-Transfer-Encoding", "base64");
        out += Field("Content-Disposition", "attachment;\r\n\tfilename=\"" + name + "\"");
        // ReadAttachment lowers room by the size of each file, so a later attachment may fail
        // although it would fit alone.
        out += kCrLf + Base64Lines(ReadAttachment(a.Path, room));
    }
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

QString EncodeHeaderWord(const QString& text, unsigned codePage, const QString& charset) {
    if (text.isEmpty())
        return {};
    const QString prefix = QStringLiteral("=?") + charset + QStringLiteral("?B?");
    const QString suffix = QStringLiteral("?=");
    // Base64 characters left in one word. For UTF-8 the prefix takes 10 and the suffix 2, leaving
    // 63: 15 kana of three bytes make 60 characters and fit, a 16th would make 64.
    const qsizetype room = kMaxEncodedWord - prefix.size() - suffix.size();
    auto encode = [codePage](QStringView word) {
        return QString::fromLatin1(Platform::CodePages::Encode(word, codePage).toBase64());
    };

    QStringList words;
    qsizetype start = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is one character and never split.
        const qsizetype step = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        // The candidate is encoded whole each time because a stateful code page adds escape bytes,
        // so lengths cannot be summed by character. The end > start test puts a character that is
        // too long by itself into a word anyway, so no empty word is written.
        if (end > start && encode(QStringView(text).sliced(start, end + step - start)).size() > room) {
            words << prefix + encode(QStringView(text).sliced(start, end - start)) + suffix;
            start = end;
        }
        end += step;
    }
    // start is below the text's length here, as end moves on after every cut, so the last word has
    // at least one character.
    words << prefix + encode(QStringView(text).sliced(start)) + suffix;

    QString result = words.join(QStringLiteral("\r\n "));
    while (!result.isEmpty() && result.back().unicode() <= 32)
        result.chop(1);
    return result;
}
