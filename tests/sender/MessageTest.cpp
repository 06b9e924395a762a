// The mail as it goes out: encoded words, the ISO-2022-JP body, the header fields and the parts.
#include "SenderTestSupport.h"
#include "TMailUtility.h"
#include "TSendMailer.h"

#include "CodePageConv.h"
#include "Exceptions.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace sender;

namespace {

// Sender and recipient are both valid, so a refusal can only come from what a test case changes
// afterwards.
TMailData SimpleMailForCheck() {
    TMailData mail;
    mail.SetFrom("", "from@example.jp");
    mail.AddTo("", "to@example.jp");
    return mail;
}

// The words of a header value and the text they decode to.
QString DecodeWords(const QString& value, QStringList* words = nullptr) {
    // Anchored at both ends, so a part holding anything besides one encoded word does not match.
    static const QRegularExpression word(QStringLiteral("^=\\?ISO-2022-JP\\?B\\?([A-Za-z0-9+/=]*)\\?=$"));
    QString text;
    // Cuts at the fold the encoder puts between words. The decoded pieces are joined without a
    // blank, since white space between neighbouring encoded words is not part of the text.
    const QStringList parts = value.split(QStringLiteral("\r\n "));
    for (const QString& w : parts) {
        const auto m = word.match(w);
        // Problems come back as text, so the comparison in the test fails and shows the offending
        // word. The words list is then left unfilled.
        if (!m.hasMatch())
            return QStringLiteral("(not a word: %1)").arg(w);
        // The check below compares the last escape character with the last "escape ( B". For "あ"
        // the bytes are ESC $ B $ " ESC ( B and both are at index 5; in plain ASCII both are -1. A
        // word that ends in the two-byte state gives different positions.
        const QByteArray bytes = QByteArray::fromBase64(m.captured(1).toLatin1());
        // Each word begins and ends in the ASCII state.
        if (bytes.lastIndexOf('\x1B') != std::max<qsizetype>(-1, bytes.lastIndexOf("\x1B(B")))
            return QStringLiteral("(word ends outside ASCII)");
        // Decoded word by word, which works because the shift state does not carry over from one
        // word to the next.
        text += Platform::CodePages::Decode(bytes, 50220);
    }
    if (words)
        *words = parts;
    return text;
}

TEST(MessageTest, EncodedWordsStayWithinTheirLengthAndDecodeBack) {
    // Empty text gives an empty value, not an encoded word without content.
    EXPECT_EQ(TMailUtility::EncodeHeaderWord("", 50220), "");
    // One Japanese character: escape in, two bytes, escape out.
    EXPECT_EQ(TMailUtility::EncodeHeaderWord("あ", 50220),
              "=?ISO-2022-JP?B?" + QString::fromLatin1(QByteArray("\x1B$B$\"\x1B(B").toBase64()) + "?=");
    // Plain ASCII is encoded as well; it just needs no escapes.
    EXPECT_EQ(TMailUtility::EncodeHeaderWord("abc", 50220), "=?ISO-2022-JP?B?YWJj?=");

    // Long two-byte text, long ASCII, frequent changes between both, and a character outside the
    // character set. Splitting has to leave room for the escapes in each of these.
    const QStringList texts = {
        QStringLiteral("月次受注データ変換エラーのお知らせ（プロジェクト：受注管理）件名が長い場合"),
        QString(100, QLatin1Char('x')), QStringLiteral("ab漢字cd").repeated(12),
        QStringLiteral("絵文字😀と〜波ダッシュ")};
    for (const QString& text : texts) {
        const QString encoded = TMailUtility::EncodeHeaderWord(text, 50220);
        QStringList words;
        const QString back = DecodeWords(encoded, &words);
        EXPECT_FALSE(encoded.endsWith(QLatin1Char('\n')));
        for (const QString& w : std::as_const(words))
            EXPECT_LE(w.size(), TMailUtility::kMaxEncodedWord) << w.toStdString();
        // 0xD83D is the first UTF-16 half of the emoji, so this skips the comparison for the last
        // text. Its word lengths have been checked above.
        if (!text.contains(QChar(0xD83D))) { // a character ISO-2022-JP lacks becomes "?"
            EXPECT_EQ(back, text);
        }
    }
    // A word is only closed when the next character does not fit: 42 bytes is the most one holds.
    const QString fits = QString(42, QLatin1Char('a'));
    EXPECT_EQ(TMailUtility::EncodeHeaderWord(fits, 50220).count(QStringLiteral("?B?")), 1);
    const QString words2 = TMailUtility::EncodeHeaderWord(fits + QLatin1Char('b'), 50220);
    EXPECT_EQ(words2.count(QStringLiteral("?B?")), 2);
    EXPECT_TRUE(words2.endsWith(QStringLiteral("\r\n =?ISO-2022-JP?B?Yg==?="))) << words2.toStdString();
}

// The escape back to ASCII comes before the line end, so lines start and end in the ASCII state.
// "!A" is the two-byte code of the wave dash.
TEST(MessageTest, BodyIsIsoJisAfterTheMappingFix) {
    // The wave dash of Unicode is the JIS one; the full-width tilde of Windows maps to the same code.
    EXPECT_EQ(TMailUtility::ToJisBodyText(QStringLiteral("〜\r\n")), QByteArray("\x1B$B!A\x1B(B\r\n"));
    EXPECT_EQ(TMailUtility::ToJisBodyText(QStringLiteral("～")), QByteArray("\x1B$B!A\x1B(B"));
    // Text without Japanese characters passes through with no escapes added.
    EXPECT_EQ(TMailUtility::ToJisBodyText(QStringLiteral("plain\r\n")), QByteArray("plain\r\n"));
}

// Mixes valid extra fields with ones that clash or have unusable names, then checks which fields
// leave, in which order, and how body and attachment are written.
TEST(MessageTest, HeaderFieldsAndParts) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.bin");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    WriteAll(file, QByteArray("\x00\x01\xFF binary", 10));
    TMailData mail;
    mail.SetFrom("", "from@example.jp");
    mail.AddTo("山田", "to@example.jp");
    mail.AddBcc("秘密", "bcc@example.jp");
    mail.AddHeader("X-Mailer", "replaced");
    mail.AddHeader("Reply-To", "r@example.jp");
    // The first letter is a full-width X, so the field name is not ASCII and the field is dropped.
    // "Bad Name" is dropped for its blank, and the extra Subject must not appear next to the real
    // one.
    mail.AddHeader("Ｘ-Wide", "skipped");
    mail.AddHeader("Subject", "a second subject");
    mail.AddHeader("Bad Name", "skipped");
    mail.SetSubject("件名");
    mail.SetBody("本文\r\n");
    // The type given here does not reach the mail: the part is expected as
    // application/octet-stream.
    mail.AddAttached({file, "a.bin", "text/plain"});

    const auto message = TSendMailerIndy10::BuildMessage(mail);
    // The blind copy address belongs to the recipients for delivery, while the check on the bytes
    // below makes sure it appears nowhere in the mail text.
    EXPECT_EQ(message->Recipients(), (QList<QByteArray>{"to@example.jp", "bcc@example.jp"}));
    const QByteArray bytes = message->ToBytes("Relvox ver. 7.0.0");
    // Adding 2 keeps the CRLF of the last field, so the checks for a complete field work for that
    // one too.
    const QByteArray head = bytes.left(bytes.indexOf("\r\n\r\n") + 2);
    QStringList names;
    // Lines starting with a blank or tab continue the field above and are left out, so the list
    // holds field names alone.
    for (const QByteArray& line : head.split('\n'))
        if (!line.isEmpty() && line[0] != ' ' && line[0] != '\t' && line.contains(':'))
            names << QString::fromLatin1(line.left(line.indexOf(':')));
    EXPECT_EQ(names, QStringList({"From", "To", "Subject", "Date", "Message-ID", "MIME-Version", "X-Mailer",
                                  "Reply-To", "Content-Type", "Content-Transfer-Encoding"}));
    EXPECT_TRUE(head.contains("From: from@example.jp\r\n"));
    EXPECT_TRUE(head.contains("To: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <to@example.jp>\r\n"));
    EXPECT_TRUE(head.contains("X-Mailer: Relvox ver. 7.0.0\r\n"));
    EXPECT_TRUE(head.contains("Reply-To: r@example.jp\r\n"));
    EXPECT_TRUE(head.contains("Content-Type: multipart/mixed;"));
    EXPECT_TRUE(QRegularExpression("Message-ID: <[0-9a-f-]{36}@example\\.jp>\r\n")
                    .match(QString::fromLatin1(head))
                    .hasMatch());
    EXPECT_FALSE(bytes.contains("bcc@example.jp"));
    EXPECT_TRUE(bytes.contains("Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
                               "Content-Transfer-Encoding: 7bit\r\n\r\n\x1B$BK\\J8\x1B(B\r\n"));
    EXPECT_TRUE(bytes.contains(
        "Content-Type: application/octet-stream;\r\n\tname=\"=?ISO-2022-JP?B?YS5iaW4=?=\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment;\r\n\tfilename=\"=?ISO-2022-JP?B?YS5iaW4=?=\"\r\n\r\n" +
        QByteArray("\x00\x01\xFF binary", 10).toBase64() + "\r\n"));

    // Without a mail agent an extra X-Mailer field stays; a missing attachment fails the send.
    mail.AddAttached({dir.filePath("missing"), "m", ""});
    EXPECT_THROW(TSendMailerIndy10::BuildMessage(mail)->ToBytes(""), Exception);
    // The same kind of extra field that was replaced by the agent above now goes out, encoded like
    // other free text.
    TMailData plain;
    plain.SetFrom("", "f@x.jp");
    plain.AddHeader("X-Mailer", "own");
    EXPECT_TRUE(
        TSendMailerIndy10::BuildMessage(plain)->ToBytes("").contains("X-Mailer: =?ISO-2022-JP?B?b3du?=\r\n"));
}

TEST(MessageTest, AddressesGoOutInAsciiWithOnlyTheirNamesEncoded) {
    TMailData mail;
    mail.SetFrom("", "from@例え.jp");
    mail.AddTo("山田", "to@例え.jp");
    // Three forms in one list: a Japanese name with a Japanese domain, a quoted name with a comma
    // inside, and a bare address right after a comma. The comma in quotes must not split the
    // entry.
    mail.AddHeader("Reply-To", "受付 <uketsuke@例え.jp>, \"Sato, H\" <sato@example.jp>,b@example.jp");
    // Looks like an address, but the field is not an address field, so it must not be treated as
    // one.
    mail.AddHeader("X-Note", "a@example.jp");
    // Throws on a bad address, so passing here shows that a Japanese domain is accepted. A
    // Japanese part before the @ is refused in the table below.
    TSendMailerIndy10::CheckAddresses(mail);
    const auto message = TSendMailerIndy10::BuildMessage(mail);
    EXPECT_EQ(message->From.Address, "from@xn--r8jz45g.jp");
    EXPECT_EQ(message->Recipients(), (QList<QByteArray>{"to@xn--r8jz45g.jp"}));
    const QByteArray bytes = message->ToBytes("");
    EXPECT_TRUE(bytes.contains("To: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <to@xn--r8jz45g.jp>\r\n"));
    const QString encoded = TMailUtility::EncodeHeaderWord("受付", TMailUtility::kJisCodePage);
    EXPECT_TRUE(bytes.contains("Reply-To: " + encoded.toLatin1() +
                               " <uketsuke@xn--r8jz45g.jp>,\r\n =?ISO-2022-JP?B?U2F0bywgSA==?= "
                               "<sato@example.jp>,\r\n b@example.jp\r\n"))
        << bytes.constData();
    // Any other extra field is text, encoded whole.
    EXPECT_TRUE(bytes.contains("X-Note: =?ISO-2022-JP?B?YUBleGFtcGxlLmpw?=\r\n"));

    // Every address that is not one address is refused, naming it.
    const struct {
        // Alters one thing in a valid mail. Additions to To, Cc and Bcc come after the valid
        // recipient or in another list, so checking the first address alone would not be enough.
        std::function<void(TMailData&)> change;
        const char* message;
    } bad[] = {
        {[](TMailData& m) { m.SetFrom("", "keltra"); }, "差出人のメールアドレスに間違いがあります。(keltra)"},
        {[](TMailData& m) { m.AddTo("", "hanako"); }, "宛先のメールアドレスに間違いがあります。(hanako)"},
        {[](TMailData& m) { m.AddCc("", "a@b.jp,c@d.jp"); },
         "宛先のメールアドレスに間違いがあります。(a@b.jp,c@d.jp)"},
        {[](TMailData& m) { m.AddBcc("", "山田@example.jp"); },
         "宛先のメールアドレスに間違いがあります。(山田@example.jp)"},
        {[](TMailData& m) { m.AddHeader("Sender", "受付"); },
         "Senderのメールアドレスに間違いがあります。(受付)"},
    };
    for (const auto& c : bad) {
        // A fresh mail for each case, or the first bad address would hide the later ones.
        TMailData m = SimpleMailForCheck();
        c.change(m);
        // Stays empty if nothing is thrown, so an address that slips through fails the comparison
        // below.
        QString message;
        try {
            TSendMailerIndy10::CheckAddresses(m);
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

} // namespace
