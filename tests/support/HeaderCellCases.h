#pragma once
// Header lines as mail programs write them, and the cells a project takes from them: the subject, the
// sender's address and name, and every address of To. The mail-model tests read each mail through
// the mail model; the main program's tests run the same mails through `keltramain -a`.
#include <QByteArray>
#include <QString>

#include <vector>

struct THeaderCellCase {
    QByteArray header;  // header lines, each ending in CR LF; empty: the corpus file below
    const char* corpus; // a file of the corpus, or nullptr
    QString subject;    // different in every case, so that it tells the rows of a CSV apart
    QString address;    // of From:
    QString name;       // of From:
    QString to;         // every address of To:, one a line
};

namespace HeaderCells {

inline QByteArray B(const QByteArray& charset, const QByteArray& bytes) {
    return "=?" + charset + "?B?" + bytes.toBase64() + "?=";
}

// The mail of a case: its header lines in a Japanese mail (ISO-2022-JP text), a blank line and a body.
inline QByteArray Mail(const THeaderCellCase& c) {
    return "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n"
           "Content-Transfer-Encoding: 7bit\r\n" +
           c.header + "\r\nbody\r\n";
}

inline std::vector<THeaderCellCase> Cases() {
    const QByteArray utf8 = QStringLiteral("日本語の件名です").toUtf8();
    // 日本語の件名 in ISO-2022-JP, cut after the first byte of 日.
    const QByteArray jis = "\x1b$BF|K\\8l$N7oL>\x1b(B";
    const QByteArray sjis = "\x8c\x8f\x96\xbc\x83\x65\x83\x58\x83\x67";        // 件名テスト
    const QByteArray euc = "\xb7\xef\xcc\xbe\xa4\xce\xa5\xc6\xa5\xb9\xa5\xc8"; // 件名のテスト
    return {
        // The address in angle brackets is the address, whatever the name in front of it holds.
        {"From: \"user@fake.example\" <real@example.org>\r\nTo: \"a@fake.example\" <a@example.org>, "
         "b@fake.example <b@example.org>\r\nSubject: spoofed name\r\n",
         nullptr, QStringLiteral("spoofed name"), QStringLiteral("real@example.org"),
         QStringLiteral("user@fake.example"), QStringLiteral("a@example.org\nb@example.org")},
        {"From: user@fake.example <real@example.org>\r\nSubject: unquoted name\r\n", nullptr,
         QStringLiteral("unquoted name"), QStringLiteral("real@example.org"),
         QStringLiteral("user@fake.example"), QString()},
        {"From: \"Quote \\\"inner\\\" \\\\name\" <q@example.org>\r\nSubject: escapes in a quoted name\r\n",
         nullptr, QStringLiteral("escapes in a quoted name"), QStringLiteral("q@example.org"),
         QStringLiteral("Quote \"inner\" \\name"), QString()},
        // A name written with a comma, and a list whose first entry is a bare address.
        {"From: Doe, John <j@example.org>\r\nTo: first@example.org, \"X\" <x@example.org>\r\n"
         "Subject: comma in a name\r\n",
         nullptr, QStringLiteral("comma in a name"), QStringLiteral("j@example.org"),
         QStringLiteral("Doe, John"), QStringLiteral("first@example.org\nx@example.org")},
        // Without angle brackets the first address and the name around it, as always.
        {"From: taro@example.jp (=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?=)\r\nTo: a@example.jp b@example.jp\r\n"
         "Subject: no brackets\r\n",
         nullptr, QStringLiteral("no brackets"), QStringLiteral("taro@example.jp"), QStringLiteral("山田"),
         QStringLiteral("a@example.jp\nb@example.jp")},
        // A mail of the corpus that puts an address into a display name of To.
        {QByteArray(), "mail-gem/plain_emails/raw_email_with_at_display_name.eml",
         QStringLiteral("Testing 123"), QStringLiteral("test@lindsaar.net"), QStringLiteral("Mikel Lindsaar"),
         QStringLiteral("smith@gmail.com\nraasdnil@gmail.com\ntom@gmail.com")},

        // Encoded words that cut a character between them, folded as senders fold them.
        {"From: " + B("UTF-8", QStringLiteral("山田").toUtf8().left(4)) +
             B("UTF-8", QStringLiteral("山田").toUtf8().mid(4)) + " <taro@example.jp>\r\nSubject: " +
             B("utf-8", utf8.left(7)) + "\r\n " + B("utf-8", utf8.mid(7)) + "\r\n",
         nullptr, QStringLiteral("日本語の件名です"), QStringLiteral("taro@example.jp"),
         QStringLiteral("山田"), QString()},
        {"Subject: " + B("ISO-2022-JP", jis.left(4)) + " " + B("iso-2022-jp", jis.mid(4)) + "\r\n", nullptr,
         QStringLiteral("日本語の件名"), QString(), QString(), QString()},
        // Words of different charsets stay apart.
        {"Subject: " + B("UTF-8", QStringLiteral("日本").toUtf8()) + " " +
             B("ISO-2022-JP", "\x1b$B8l\x1b(B") + " " + B("Shift_JIS", "\x82\xcc") + "\r\n",
         nullptr, QStringLiteral("日本語の"), QString(), QString(), QString()},

        // Raw Shift_JIS or EUC-JP in the header of an ISO-2022-JP mail, alone and before an encoded word.
        {"From: \x8eR\x93\x63 <taro@example.jp>\r\nSubject: " + sjis + "\r\n", nullptr,
         QStringLiteral("件名テスト"), QStringLiteral("taro@example.jp"), QStringLiteral("山田"), QString()},
        {"Subject: " + euc + "\r\n", nullptr, QStringLiteral("件名のテスト"), QString(), QString(),
         QString()},
        {"Subject: " + sjis.left(4) + " " + B("ISO-2022-JP", "\x1b$BF|K\\\x1b(B") + "\r\n", nullptr,
         QStringLiteral("件名 日本"), QString(), QString(), QString()},

        // Mac Japanese, read through Shift_JIS.
        {"Subject: " + B("x-mac-japanese", "\x93\xfa\x96{\x8c\xea") + "\r\n", nullptr,
         QStringLiteral("日本語"), QString(), QString(), QString()},
    };
}

} // namespace HeaderCells
