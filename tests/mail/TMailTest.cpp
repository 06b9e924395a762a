/*
 * Feeds hand-written mails and a few fixture files to the mail reader and checks headers, body
 * choice, attachments, limits and the helpers that read single header values. Most texts go
 * through Lines and Mail, which turn them into the raw lines a mail file would give. Attachments
 * are written while the mail is constructed, so many tests build a temporary mail and then look at
 * the folder. The converter tests switch a process-wide object, which a guard class must put back
 * for the tests that follow.
 */
#include "TMail.h"
#include "Exceptions.h"
#include "HeaderCellCases.h"
#include "MailUtils.h"
#include "TEMLMail.h"
#include "TSaveAttachedFile.h"
#include "Tcharnkfconv.h"
#include "UserInteraction.h"
#include "UtilityCommon.h"
#include "UtilityFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <ostream>

#include <sys/stat.h>

// GoogleTest finds this function through the argument's type, so it stands in the global namespace
// beside QString. Without it a failed comparison would list the string as a container of single
// characters.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Raw lines as the EML source gives them: CR dropped, split at LF, so a final line break gives an
// empty last line.
QList<QByteArray> Lines(QByteArray text) {
    // Every CR goes, not only one before an LF, so "a\r\nb\n" and "a\nb\n" both give {"a", "b",
    // ""}.
    text.replace("\r", "");
    return text.split('\n');
}

// Builds a mail straight from text. ParseBodyHtml 0 prefers the plain part of an alternative and 1
// the HTML part; with no folder given, attachments are named but not written.
TMail Mail(const QByteArray& text, int parseBodyHtml = 0, const QString& folder = QString()) {
    TParseOption option;
    option.ParseBodyHtml = parseBodyHtml;
    QList<QByteArray> lines = Lines(text);
    // Takes off just the one empty line made by the final line break. "Subject: A\n\n" splits into
    // {"Subject: A", "", ""} and keeps the empty line that ends the header. A text that is a
    // single empty line is left alone, so the list never becomes empty.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return TMail(lines, option, 50220, folder);
}

// A mail file of tests/data/mail/fixtures as the EML source reads it.
QList<QByteArray> Fixture(const QString& name) {
    // The empty last line left by a final line break stays in the list, because TEMLMail drops it
    // itself; that is why fixtures go to TEMLMail and not through Mail.
    return TUtilityFiles::LoadArrayFromFile(QStringLiteral(KELTRA_TEST_DATA "/mail/fixtures/") + name, 10);
}

// A file that can't be opened fails the test but doesn't stop it: the empty result then goes into
// the caller's comparison. The path in the message tells which file was missing.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

} // namespace

TEST(TMailHeaderTest, EncodedWordsAndFolding) {
    const TMail mail = Mail("Subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=\n"
                            "\t=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\n"
                            "From: =?UTF-8?B?44OG44K544OI?= <a@example.jp>\n"
                            "Received: one\n two\n three\n"
                            "Received: four\n five\n six\n"
                            "To: x@example.jp,\n y@example.jp\n"
                            "no colon here\n"
                            "\n"
                            "body\n");
    const THeaderMap map = mail.GetHeaderMap();
    // The tab that folds the Subject stands between two encoded words and so disappears from the
    // value.
    EXPECT_EQ(map.at("SUBJECT:"), QStringList{QStringLiteral("こんにちはテスト")});
    EXPECT_EQ(mail.GetHeaderValue("subject:"), QStringLiteral("こんにちはテスト"));
    // The colon is part of a header's key, so a name without it finds nothing; upper and lower
    // case make no difference.
    EXPECT_EQ(mail.GetHeaderValue("Subject"), QString());
    EXPECT_EQ(mail.GetHeaderValue("From:"), QStringLiteral("テスト <a@example.jp>"));
    // A repeated header gives one value for each occurrence, and its folded lines are joined
    // within that value, not counted as values of their own.
    EXPECT_EQ(map.at("RECEIVED:"),
              (QStringList{QStringLiteral("one two three"), QStringLiteral("four five six")}));
    EXPECT_EQ(mail.GetHeaderValue("To:"), QStringLiteral("x@example.jp, y@example.jp"));
    // A line with no colon isn't lost: it is kept under the empty key.
    EXPECT_EQ(map.at(""), QStringList{QStringLiteral("no colon here")});
    // The map holds a Content-Type key even for a mail without that header, with an empty list as
    // its value. Callers may therefore look it up with at(), but must not take a first value for
    // granted.
    ASSERT_TRUE(map.count("CONTENT-TYPE:"));
    EXPECT_TRUE(map.at("CONTENT-TYPE:").isEmpty());
    // No charset is named in this mail, and 0xFFFF is the code page reported for that.
    EXPECT_EQ(mail.CodePage(), 0xFFFF);
    EXPECT_EQ(mail.GetBody(), QStringList{QStringLiteral("body")});
    EXPECT_EQ(mail.GetAddressList("To:")->Count(), 2);
    // The raw lines are counted before unfolding: Subject 2, From 1, Received 3 and 3, To 2 and
    // the line without a colon 1, which makes 12. The empty line that ends the header isn't among
    // them.
    EXPECT_EQ(mail.GetHeaderLines().size(), 12);
    // The header text decodes the words too but, unlike the single value, keeps the folding tab
    // between them. Only the line break inside a header goes; headers are separated by CRLF.
    EXPECT_TRUE(mail.GetHeaderText().startsWith(QStringLiteral("Subject: こんにちは\tテスト\r\nFrom:")));
}

// Two Subject headers become one joined value, where two Received headers stay two values. The
// second mail has no blank after its colon, so a reader that always skipped one character there
// would lose the "B".
TEST(TMailHeaderTest, RepeatedSubjectKeepsEveryLetter) {
    EXPECT_EQ(Mail("Subject: A\nSubject: B\n\n").GetHeaderValue("SUBJECT:"), QStringLiteral("AB"));
    EXPECT_EQ(Mail("Subject: A\nSubject:B\n\n").GetHeaderValue("SUBJECT:"), QStringLiteral("AB"));
}

// Unfolding removes the line break and keeps the folding blank, except between two encoded words.
TEST(TMailHeaderTest, FoldedHeadersAreOneValueKeepingTheFoldingBlank) {
    const TEMLMail mail(Fixture(QStringLiteral("folded-headers.eml")), TParseOption(), QString());
    const struct {
        const char* name;
        QString value;
    } cases[] = {
        {"From:", QStringLiteral("\"Taro\" <taro@example.jp>")},
        {"To:", QStringLiteral("a@example.jp,\tb@example.jp")},
        {"Subject:", QStringLiteral("Monthly report for December")},
        {"X-Encoded-Then-Plain:", QStringLiteral("月次報告 for December")},
        {"X-Folded-Words:", QStringLiteral("月次報告")},
        {"X-Folded-Words-Blank-Before-Break:", QStringLiteral("月次報告")},
        {"Received:",
         QStringLiteral("from mx.example.jp\tby mail.example.jp;\tTue, 01 Dec 2026 10:15:00 +0900")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mail.GetHeaderValue(QString::fromLatin1(c.name)), c.value) << c.name;
    for (const auto& [name, values] : mail.GetHeaderMap()) {
        // A continuation line taken for a header of its own would show up as a second value. None
        // at all is allowed, since the Content-Type entry may be empty.
        EXPECT_LE(values.size(), 1) << name.toStdString();
        for (const QString& v : values)
            EXPECT_FALSE(v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
                << name.toStdString();
    }
    // The static builder takes bare header lines, with no empty line after them, and unfolds in
    // the same way: "Hello" and " World" join with the blank that began the second line.
    EXPECT_EQ(TMail::BuildHeaderMap({"Subject: Hello", " World"}).at(QStringLiteral("SUBJECT:")),
              QStringList{QStringLiteral("Hello World")});
}

// Raw header bytes that form UTF-8 are read as UTF-8 whatever the body's charset; other bytes as
// before.
TEST(TMailHeaderTest, EightBitHeaderText) {
    const TEMLMail utf8(Fixture(QStringLiteral("utf8-headers.eml")), TParseOption(), QString());
    EXPECT_EQ(utf8.GetHeaderValue(QStringLiteral("From:")), QStringLiteral("Jürgen Müller <jm@example.de>"));
    EXPECT_EQ(utf8.GetHeaderValue(QStringLiteral("Subject:")), QStringLiteral("Säying hello 🎉"));
    EXPECT_EQ(utf8.GetHeaderValue(QStringLiteral("X-Before-Word:")), QStringLiteral("Re: 注文 のお知らせ"));
    EXPECT_EQ(utf8.GetHeaderValue(QStringLiteral("X-Latin-1:")), QStringLiteral("Säying"));
    EXPECT_EQ(utf8.GetBody(), QStringList{QStringLiteral("Käse")});
    // The header text goes over the same raw bytes as the single values and must read them alike.
    EXPECT_TRUE(utf8.GetHeaderText().contains(QStringLiteral("Subject: Säying hello 🎉\r\n")));

    const TEMLMail sjis(Fixture(QStringLiteral("sjis-headers.eml")), TParseOption(), QString());
    EXPECT_EQ(sjis.GetHeaderValue(QStringLiteral("From:")), QStringLiteral("山田 太郎 <taro@example.jp>"));
    EXPECT_EQ(sjis.GetHeaderValue(QStringLiteral("Subject:")), QStringLiteral("注文のお知らせ"));
    EXPECT_EQ(sjis.GetBody(), QStringList{QStringLiteral("本文")});
}

// The cells a project takes from header lines as mail programs write them.
TEST(TMailHeaderTest, CellsOfHeadersAsMailersWriteThem) {
    const QString crlf = QStringLiteral("\r\n");
    for (const THeaderCellCase& c : HeaderCells::Cases()) {
        SCOPED_TRACE(c.subject.toStdString());
        // A case either names a file of the corpus or has its mail built from the case's own data;
        // both end as the same kind of line list.
        const QList<QByteArray> lines =
            c.corpus ? TUtilityFiles::LoadArrayFromFile(QStringLiteral(KELTRA_CORPUS "/") + c.corpus, 10)
                     : Lines(HeaderCells::Mail(c));
        const TEMLMail mail(lines, TParseOption(), QString());
        const THeaderMap map = mail.GetHeaderMap();
        // Returns an empty string for a header that is missing, where at() would throw, and joins
        // repeated headers with CRLF so that one string stands for the whole cell.
        const auto value = [&](const char* key) {
            const auto it = map.find(QString::fromLatin1(key));
            return it == map.end() ? QString() : it->second.join(crlf);
        };
        EXPECT_EQ(value("SUBJECT:"), c.subject);
        EXPECT_EQ(TMailUtils::GetMailAddress(value("FROM:")), c.address);
        EXPECT_EQ(TMailUtils::GetMailName(value("FROM:")), c.name);
        // The addresses are collected into a list and compared as one text with a line for each,
        // so their number and order count as well.
        QStringList to;
        TMailUtils::GetMailAddressAll(value("TO:"), to);
        EXPECT_EQ(to.join(QLatin1Char('\n')), c.to);
    }
}

// One blank between two encoded words disappears, while two blanks are text and stay. In a Q word
// "_" is a blank and "=5F" a real underscore. A word in an unknown charset is left exactly as it
// came, one with an unknown encoding letter gives its text undecoded, and a "=?" that starts no
// word is plain text.
TEST(TMailHeaderTest, EncodedWordCases) {
    struct Case {
        const char* raw;
        QString expected;
    } cases[] = {
        {"=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?= =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=",
         QStringLiteral("こんにちはテスト")},
        {"=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=  =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=",
         QStringLiteral("こんにちは  テスト")},
        {"Re: =?UTF-8?Q?a_b=5Fc=E3=81=82?=", QStringLiteral("Re: a b_cあ")},
        {"=?utf-8?b?44OG44K544OI?=", QStringLiteral("テスト")},
        {"=?X-UNKNOWN-CS?B?QUJD?=", QStringLiteral("=?X-UNKNOWN-CS?B?QUJD?=")},
        {"=?UTF-8?X?abc?=", QStringLiteral("abc")},
        {"price =? none", QStringLiteral("price =? none")},
        {"=?Shift_JIS?B?g2WDWINn?=", QStringLiteral("テスト")},
        // Adjacent words of one charset are decoded together, B and Q alike.
        {"=?UTF-8?B?5pel5pys6A==?==?UTF-8?B?qp4=?=", QStringLiteral("日本語")},
        {"=?UTF-8?Q?=E6=97=A5=E6?= =?UTF-8?Q?=9C=AC?=", QStringLiteral("日本")},
    };
    // Words must be joined as bytes before the charset is applied. In the last case the first word
    // ends with the byte E6 and the second holds 9C AC; only together are they the character 本,
    // and decoding each word alone would break it.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMimeHeader(c.raw, 0xFFFF), c.expected) << c.raw;
}

// Covers bodies without parts. The base64 case names no charset and must still come out as
// Japanese. In quoted-printable a "=" at the end of a line joins it to the next, so three raw
// lines give two. Empty lines inside a body are kept, and a mail with no empty line after its
// header has no body at all.
TEST(TMailBodyTest, SinglePartCharsetsAndEncodings) {
    struct Case {
        QByteArray mail;
        QStringList body;
    } cases[] = {
        {"Content-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 7bit\n\n"
         "\x1b$B$3$s$K$A$O\x1b(B\n\x1b$BF|K\\8lK\\J8\x1b(B",
         {QStringLiteral("こんにちは"), QStringLiteral("日本語本文")}},
        {"Content-Type: text/plain; charset=Shift_JIS\n\n\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd",
         {QStringLiteral("こんにちは")}},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: "
         "base64\n\n44GT44KT44Gr44Gh44Gv\nCuaXpeacrOiqng==",
         {QStringLiteral("こんにちは"), QStringLiteral("日本語")}},
        {"Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
         "=E3=81=93=E3=82=93=\n=E3=81=AB=E3=81=A1=E3=81=AF\nline2",
         {QStringLiteral("こんにちは"), QStringLiteral("line2")}},
        {"Subject: none\n\nplain\n\nbody", {QStringLiteral("plain"), QString(), QStringLiteral("body")}},
        {"Subject: no body", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mail(c.mail).GetBody(), c.body) << c.mail.toStdString();
}

// The charset labels mail programs send, read as browsers read them, in an encoded word and in a text
// part alike.
TEST(TMailBodyTest, CharsetLabelsOfMailPrograms) {
    // Browsers read several labels as a wider Windows code page than the name says, and the table
    // relies on that: byte 80 under "latin1" or "iso-8859-9" is the euro sign, as are the same
    // byte under "tis-620" and the curly quotes 93 and 94 under "iso-8859-1" their Windows
    // characters.
    const struct {
        const char* label;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"gb2312", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", QStringLiteral("中文测试")},
        {"GB2312", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", QStringLiteral("中文测试")},
        {"csgb2312", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", QStringLiteral("中文测试")},
        {"euc-cn", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", QStringLiteral("中文测试")},
        // GBK: the single byte 80 is the euro sign; GB18030's two- and four-byte forms are read.
        {"x-gbk", "\xD6\xD0\x80", QStringLiteral("中€")},
        {"gbk", "\xA8\xBC\x81\x30\x84\x36", QStringLiteral("ḿ¥")},
        {"chinese", "\xCE\xC4\x81\x30\x84\x36", QStringLiteral("文¥")},
        {"gb18030", "\xCE\xC4\x81\x30\x84\x36", QStringLiteral("文¥")},
        {"big5", "\xA4\xA4\xA4\xE5\xB4\xFA\xB8\xD5", QStringLiteral("中文測試")},
        {"x-x-big5", "\xA4\xA4\xA4\xE5\xB4\xFA\xB8\xD5", QStringLiteral("中文測試")},
        {"cn-big5", "\xA4\xA4\xA4\xE5", QStringLiteral("中文")},
        // Hong Kong characters, one of them a letter with a combining mark.
        {"big5-hkscs", "\xA4\xA4\xC6\xA1\x88\x62", QStringLiteral("中①Ê̄")},
        {"ks_c_5601-1987", "\xC7\xD1\xB1\xB9\xBE\xEE", QStringLiteral("한국어")},
        {"korean", "\xC7\xD1\xB1\xB9\xBE\xEE", QStringLiteral("한국어")},
        {"euc-kr", "\xC7\xD1\x8C\x63", QStringLiteral("한똠")},
        {"tis-620", "\xC0\xD2\xC9\xD2\xE4\xB7\xC2\x80", QStringLiteral("ภาษาไทย€")},
        {"iso-8859-11", "\xC0\xD2\xC9\xD2", QStringLiteral("ภาษา")},
        {"windows-874", "\xE4\xB7\xC2", QStringLiteral("ไทย")},
        {"iso-8859-1", "caf\xE9 \x93q\x94", QStringLiteral("café “q”")},
        {"latin1", "\x80", QStringLiteral("€")},
        {"us-ascii", "plain text", QStringLiteral("plain text")},
        {"ansi_x3.4-1968", "plain text", QStringLiteral("plain text")},
        {"iso-8859-9", "\xF0\x80", QStringLiteral("ğ€")},
        {"iso-8859-2", "\xB3", QStringLiteral("ł")},
        {"x-cp1250", "\xB3", QStringLiteral("ł")},
        {"x-cp1251", "\xEF\xF0\xE8\xE2\xE5\xF2", QStringLiteral("привет")},
        {"koi8-r", "\xD0\xD2\xC9\xD7\xC5\xD4", QStringLiteral("привет")},
        {"koi8-u", "\xA4", QStringLiteral("є")},
        {"ibm866", "\xAF\xE0\xA8\xA2\xA5\xE2", QStringLiteral("привет")},
        {"x-mac-cyrillic", "\x8F", QStringLiteral("П")},
        {"macintosh", "\x8E", QStringLiteral("é")},
        {"iso-8859-6", "\xC7", QStringLiteral("ا")},
        {"iso-8859-7", "\xE1", QStringLiteral("α")},
        {"iso-8859-8-i", "\xE0\xE1", QStringLiteral("אב")},
        {"cp1255", "\xE0", QStringLiteral("א")},
        {"iso-8859-10", "\xA1", QStringLiteral("Ą")},
        {"iso-8859-14", "\xA1", QStringLiteral("Ḃ")},
        {"l9", "\xA4", QStringLiteral("€")},
        {"unicode-1-1-utf-8", "\xE4\xB8\xAD", QStringLiteral("中")},
        {"x-euc-jp", "\xA4\xB3\xA4\xF3", QStringLiteral("こん")},
        {"ms932", "\x83\x65\x83\x58\x83\x67", QStringLiteral("テスト")},
        {"x-mac-japanese", "\x93\xfa\x96{\x8c\xea", QStringLiteral("日本語")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray label(c.label);
        // The same bytes are tried on two paths: as base64 in an encoded word and raw in an 8bit
        // text part. The part names the label and the outer header doesn't, so the body depends on
        // the part's own charset. As the bytes go in raw, a new case must not contain CR or LF:
        // Lines would drop the one and split at the other.
        const TMail mail = Mail("Subject: =?" + label + "?B?" + c.bytes.toBase64() +
                                "?=\nContent-Type: multipart/mixed; boundary=m\n\n"
                                "--m\nContent-Type: text/plain; charset=\"" +
                                label + "\"\nContent-Transfer-Encoding: 8bit\n\n" + c.bytes + "\n--m--\n");
        EXPECT_EQ(mail.GetHeaderValue("Subject:"), c.text);
        EXPECT_EQ(mail.GetBody(), QStringList{c.text});
    }
}

TEST(TMailBodyTest, StreamConstructorPrefersPlainText) {
    QByteArray text =
        "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
        "plain\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--b--\r\n";
    // The buffer reads the byte array in place, so the array has to live as long as the buffer.
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    TParseOption html;
    // HTML is asked for here, yet the plain part is expected. The constructor that takes lines
    // would follow the option and return the HTML part.
    html.ParseBodyHtml = 1;
    const TMail mail(buffer, html, 50220, QString());
    EXPECT_EQ(mail.GetBody(), QStringList{QStringLiteral("plain")});
}

TEST(TMailBodyTest, PartsDecodedWhenAskedForKeepNoneOfTheMailsBuffer) {
    // The lines share one buffer, as a mailbox's mails do; the mail keeps copies of what it decodes
    // later, so the buffer goes with the lines.
    QByteArray buffer =
        "Subject: s\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
        "quoted-printable\r\n\r\n=E5=B9=B3=E6=96=87=\r\n!\r\n--b\r\nContent-Type: text/html; "
        "charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\nPHA+5pys5paHPC9w\r\nPg==\r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n<i>3</i>\r\n--b--\r\n";
    for (const int html : {0, 1}) {
        QByteArray shared = buffer;
        // The copy above still shares its data with the original. Detaching makes this the sole
        // owner, without which the later isDetached check could never succeed.
        shared.detach();
        TParseOption option;
        option.ParseBodyHtml = html;
        QList<QByteArray> lines = TUtilityStrings::SplitLineShared(shared);
        const TMail mail(lines, option, 50220, QString());
        // Drops the test's own references to the buffer. If the mail had kept even one line that
        // points into it, the next check would find the data still shared.
        lines.clear();
        EXPECT_TRUE(shared.isDetached());
        // The body is asked for only after the lines are gone, so it has to come from what the
        // mail kept. The plain part also has a soft line break before "!", which must be joined on
        // this path too.
        EXPECT_EQ(mail.GetBody(),
                  html ? QStringList{QStringLiteral("<p>本文</p>")} : QStringList{QStringLiteral("平文!")});
        ASSERT_EQ(mail.Parts().size(), 3u);
        // The third part is never chosen as the body under either option, but its text must still
        // be available.
        EXPECT_EQ(mail.Parts()[2].BodyText(), QStringList{QStringLiteral("<i>3</i>")});
        EXPECT_EQ(mail.GetHeaderValue(QStringLiteral("Subject:")), QStringLiteral("s"));
    }
}

TEST(TMailBodyTest, MultipartBodyChoice) {
    // The boundary sits on a folded line in quotes, and one part writes its type in capitals;
    // neither may matter. The text before the first delimiter and after the closing one belongs to
    // no part and must not reach the body.
    const QByteArray alternative = "Content-Type: multipart/alternative;\n boundary=\"b1\"; charset=utf-8\n\n"
                                   "preamble\n--b1\nContent-Type: text/plain; charset=utf-8\n\nplain text\n"
                                   "--b1\nContent-Type: TEXT/HTML\n\n<p>html</p>\n--b1--\nepilogue\n";
    EXPECT_EQ(Mail(alternative, 0).GetBody(), QStringList{QStringLiteral("plain text")});
    EXPECT_EQ(Mail(alternative, 1).GetBody(), QStringList{QStringLiteral("<p>html</p>")});
    EXPECT_EQ(Mail(alternative).GetBoundary(), QStringLiteral("b1"));

    const QByteArray mixed =
        "Content-Type: multipart/mixed; boundary=m\n\n"
        "--m\nContent-Type: text/plain\n\ntop plain\n"
        "--m\nContent-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
        "<b>nested</b>\n--r--\n"
        "--m--\n";
    // The HTML text inside the nested multipart/related wins over the plain part in front of it,
    // even though HTML wasn't asked for.
    EXPECT_EQ(Mail(mixed, 0).GetBody(), QStringList{QStringLiteral("<b>nested</b>")});

    const QByteArray report =
        "Content-Type: multipart/report; report-type=delivery-status; boundary=r\n\n"
        "--r\nContent-Type: text/html\n\nfirst\n--r\nContent-Type: text/plain\n\nsecond\n--r--\n";
    // In a report the first text part is the body whatever its type, so HTML is returned here with
    // the plain option.
    EXPECT_EQ(Mail(report).GetBody(), QStringList{QStringLiteral("first")});

    const QByteArray inlineOnly =
        "Content-Type: multipart/mixed; boundary=i\n\npre\n"
        "--i\nContent-Type: text/plain\nContent-Disposition: inline\n\ninline text\n--i--\n";
    const TMail inlineMail = Mail(inlineOnly);
    // A part marked inline isn't taken as the body, so the text before the first delimiter is used
    // instead. GetBodyWithInlineText gives that same text followed by the inline part's lines.
    EXPECT_EQ(inlineMail.GetBody(), QStringList{QStringLiteral("pre")});
    EXPECT_EQ(inlineMail.GetBodyWithInlineText(),
              (QStringList{QStringLiteral("pre"), QStringLiteral("inline text")}));

    const QByteArray noDelimiter = "Content-Type: multipart/mixed; boundary=zz\n\nline1\nline2";
    const TMail none = Mail(noDelimiter);
    // The announced boundary never occurs in the text, so there are no parts, and everything after
    // the header is the body instead of being lost.
    EXPECT_TRUE(none.Parts().empty());
    EXPECT_EQ(none.GetBody(), (QStringList{QStringLiteral("line1"), QStringLiteral("line2")}));
}

TEST(TMailBodyTest, OnlyPartsThatAreText) {
    // A part whose header never ends is empty, and the untyped parts of a digest are mails: neither is
    // the body.
    const QByteArray headerless =
        "Content-Type: multipart/mixed; boundary=m\n\npre\n"
        "--m\nX-Note: no empty line\n--m\nContent-Type: text/html\n\n<p>h</p>\n--m--\n";
    EXPECT_EQ(Mail(headerless).GetBody(), QStringList{QStringLiteral("<p>h</p>")});
    const QByteArray digest = "Content-Type: multipart/digest; boundary=d\n\npre\n"
                              "--d\n\nSubject: one\n\nfirst mail\n--d--\n";
    EXPECT_EQ(Mail(digest).GetBody(), QStringList{QStringLiteral("pre")});
    const QByteArray nestedDigest = "Content-Type: multipart/mixed; boundary=m\n\npre\n"
                                    "--m\nContent-Type: multipart/digest; boundary=d\n\n"
                                    "--d\n\nSubject: one\n\nfirst mail\n--d--\n"
                                    "--m\n\nuntyped text\n--m--\n";
    // In a multipart/mixed a part without a type is text, unlike in the digest beside it. The
    // digest's mail comes first but is passed over, and neither it nor the text before the first
    // delimiter is returned.
    EXPECT_EQ(Mail(nestedDigest).GetBody(), QStringList{QStringLiteral("untyped text")});
}

// Blanks and tabs after a delimiter don't belong to it. If "--p\t" weren't recognised, the second
// part would run into the body of the first and a.txt would be missing from the names.
TEST(TMailBodyTest, DelimiterWithTransportPaddingSeparatesParts) {
    const TMail mail =
        Mail("Content-Type: multipart/mixed; boundary=p\n\n--p  \nContent-Type: text/plain\n\n"
             "first\n--p\t\nContent-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n"
             "\nsecond\n--p-- \n");
    EXPECT_EQ(mail.GetBody(), QStringList{QStringLiteral("first")});
    EXPECT_EQ(mail.GetAttachedFileNames(), QStringList{QStringLiteral("a.txt")});
}

TEST(TMailAttachmentTest, NamesAndFilesInFolder) {
    QTemporaryDir dir;
    // This folder doesn't exist yet; the mail makes it when it writes the first file.
    const QString folder = dir.path() + QStringLiteral("/att");
    const QByteArray text =
        "Content-Type: multipart/mixed; boundary=m\n\n"
        "--m\nContent-Type: text/plain; charset=ISO-2022-JP\n\n\x1b$B$3$s$K$A$O\x1b(B\n"
        "--m\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
        "Content-Disposition: attachment;\n filename=\"=?ISO-2022-JP?B?GyRCRTpJVTtxTkEbKEIudHh0?=\"\n\n"
        "YWJj\nZGVm\n"
        "--m\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"a.txt\"\n\n"
        "line1\n\nline3\n"
        "--m\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n"
        "Content-Disposition: attachment; filename=q.txt\n\n=E3=81=82=\nb=3D\nc\n"
        "--m\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: x-uuencode\n"
        "Content-Disposition: attachment; filename=u.bin\n\njunk\nbegin 644 u.bin\n#86)C\n`\nend\nafter\n"
        "--m--\n";
    const TMail first = Mail(text, 0, folder);
    EXPECT_EQ(first.GetBody(), QStringList{QStringLiteral("こんにちは")});
    EXPECT_EQ(first.GetAttachedFileNames(),
              (QStringList{QStringLiteral("添付資料.txt"), QStringLiteral("a.txt"), QStringLiteral("q.txt"),
                           QStringLiteral("u.bin")}));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/添付資料.txt")), QByteArray("abcdef"));
    // An attachment with no transfer encoding is written line by line, with CRLF after each line,
    // the last one included.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/a.txt")), QByteArray("line1\r\n\r\nline3\r\n"));
    // Here the soft break joins "あ" and "b=", and only the real line break becomes CRLF, with none
    // after the last line. The expected literal is in two pieces because "\x82b" would be read as
    // one longer hex escape.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/q.txt")), QByteArray("\xe3\x81\x82"
                                                                      "b=\r\nc"));
    // Only the lines between "begin" and "end" are decoded; the text before and after them isn't
    // part of the file.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/u.bin")), QByteArray("abc"));

    const THeaderMap map = first.GetHeaderMapWithAttachedFileNames();
    // The four names are added to the header map under one extra key. A mail without attachments
    // has no such key at all, unlike Content-Type, which is present even when empty.
    EXPECT_EQ(map.at(QStringLiteral("[添付ファイル名]:")).size(), 4);
    EXPECT_FALSE(Mail("Subject: x\n\nbody")
                     .GetHeaderMapWithAttachedFileNames()
                     .count(QStringLiteral("[添付ファイル名]:")));

    // A second mail with the same names gets numbered files; nothing is overwritten.
    const TMail second = Mail(text, 0, folder);
    // The number goes before the extension, and in a multipart mail the recorded name is the one
    // the file really got.
    EXPECT_EQ(second.GetAttachedFileNames(),
              (QStringList{QStringLiteral("添付資料(2).txt"), QStringLiteral("a(2).txt"),
                           QStringLiteral("q(2).txt"), QStringLiteral("u(2).bin")}));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/a.txt")), QByteArray("line1\r\n\r\nline3\r\n"));

    // Without a folder the names are recorded and nothing is written.
    QTemporaryDir empty;
    const TMail unsaved = Mail(text);
    EXPECT_EQ(unsaved.GetAttachedFileNames().size(), 4);
}

TEST(TMailAttachmentTest, HostileNamesStayInsideTheFolder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/att");
    QDir().mkpath(folder);
    const QByteArray dispositions[] = {
        "filename=\"../../x\"",   "filename=\"/etc/passwd\"", "filename=\"..\\..\\x\"",
        "filename*=UTF-8''a%00b", "filename=\"a\x01|b\"",     "filename=\"..\"",
        "filename=\"\"",
    };
    // The mails are built only for what they write and dropped at once. All share one folder, so
    // names that become equal after cleaning also have to be numbered.
    for (const QByteArray& d : dispositions)
        Mail("Content-Type: application/octet-stream\nContent-Disposition: attachment; " + d + "\n\ndata", 0,
             folder);
    QStringList entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    entries.sort();
    // Only the last part of a path is kept, for "/" and "\\" alike: the two paths ending in x give
    // "x" and "x(2)", and "/etc/passwd" gives "passwd". Characters not fit for a name turn into
    // "_", one for one, so "a%00b" is "a_b" and the control character with "|" makes "a__b". The
    // names ".." and "" leave nothing usable and get the default name, numbered the second time.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("a__b"), QStringLiteral("a_b"), QStringLiteral("passwd"),
                                    QStringLiteral("x"), QStringLiteral("x(2)"),
                                    QStringLiteral("添付ファイル"), QStringLiteral("添付ファイル(2)")}));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // A link planted under the name is not followed; the attachment gets the next free name.
    QFile::link(dir.path() + QStringLiteral("/outside"), folder + QStringLiteral("/link.txt"));
    Mail("Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=link.txt\n\ndata",
         0, folder);
    // The link's target doesn't exist, so a plain existence test, which follows links, would call
    // the name free, and writing through it would create the file outside the folder.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/outside")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/link(2).txt")));

    // Overlong names are cut to what the file system takes, whole characters only.
    const QByteArray longName = QStringLiteral("長").repeated(200).toUtf8() + ".txt";
    Mail("Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=" + longName +
             "\n\nx",
         0, folder);
    bool found = false;
    for (const QString& e : QDir(folder).entryList(QDir::Files))
        if (e.startsWith(QStringLiteral("長"))) {
            found = true;
            EXPECT_LE(e.toUtf8().size(), 255);
            // The extension survives the cut, and a whole character stands right before it, so the
            // name was cut between characters and not between bytes.
            EXPECT_TRUE(e.endsWith(QStringLiteral("長.txt")));
        }
    // Without this the test would pass if no file had been written, because the checks in the loop
    // would never run.
    EXPECT_TRUE(found);
}

TEST(TEMLMailTest, DropsOneTrailingEmptyLine) {
    // Lines turns the final line break into an empty last line, giving {"Subject: a", "", "body",
    // ""}. TEMLMail removes one such line and no more, so a mail that really ends with an empty
    // line keeps it, as the second one shows.
    const TEMLMail one(Lines("Subject: a\n\nbody\n"), TParseOption(), QString());
    EXPECT_EQ(one.GetBody(), QStringList{QStringLiteral("body")});
    const TEMLMail two(Lines("Subject: a\n\nbody\n\n"), TParseOption(), QString());
    EXPECT_EQ(two.GetBody(), (QStringList{QStringLiteral("body"), QString()}));
    // A mail built from lines has no file behind it, so its path is empty.
    EXPECT_EQ(one.GetFilePath(), QString());
}

// A name whose bytes are not valid in its charset keeps its attachment: the bad bytes become U+FFFD.
TEST(TMailAttachmentTest, UndecodableNamesKeepTheirAttachment) {
    const QString bad = QString(QChar(0xFFFD));
    const QStringList names{QStringLiteral("報") + bad + QStringLiteral(".pdf"),
                            bad + QStringLiteral("a.txt")};
    // Read first without a folder and then with one: the names must agree, which shows that
    // writing the files doesn't change them and that U+FFFD is accepted in a file name.
    const TEMLMail unsaved(Fixture(QStringLiteral("undecodable-attachment-names.eml")), TParseOption(),
                           QString());
    EXPECT_EQ(unsaved.GetAttachedFileNames(), names);

    QTemporaryDir dir;
    const TEMLMail saved(Fixture(QStringLiteral("undecodable-attachment-names.eml")), TParseOption(),
                         dir.path());
    EXPECT_EQ(saved.GetAttachedFileNames(), names);
    EXPECT_EQ(ReadFile(dir.filePath(names[0])), QByteArray("%PDF-1.4\n"));
    EXPECT_EQ(ReadFile(dir.filePath(names[1])), QByteArray("text\r\n"));
    EXPECT_EQ(saved.GetBody(), QStringList{QStringLiteral("see attached")});
}

// The starred form is charset'language'text with percent escapes, and the language may be empty.
// Numbered pieces are joined first and decoded afterwards, with the charset given in piece 0: in
// the ISO-2022-JP case piece 0 switches to Japanese and piece 1 switches back, so neither could be
// decoded alone. A series without its piece 0 gives no name.
TEST(TMailAttachmentTest, FileNameFromDisposition) {
    struct Case {
        QString disposition;
        QString name;
    } cases[] = {
        {QStringLiteral("attachment; filename=\"report.pdf\""), QStringLiteral("report.pdf")},
        {QStringLiteral("attachment; FILENAME=\"Report.pdf\""), QStringLiteral("Report.pdf")},
        {QStringLiteral("attachment; filename=\"a;b.txt\""), QStringLiteral("a")},
        {QStringLiteral("attachment; filename*=UTF-8''%E3%81%82.txt"), QStringLiteral("あ.txt")},
        {QStringLiteral("attachment; filename*=UTF-8'ja'%E3%81%82.txt"), QStringLiteral("あ.txt")},
        {QStringLiteral("attachment; filename*0=\"abc\"; filename*1=\"def.txt\""),
         QStringLiteral("abcdef.txt")},
        {QStringLiteral("attachment; filename*0*=ISO-2022-JP''%1B%24B%24%22; filename*1*=%1B%28B.txt"),
         QStringLiteral("あ.txt")},
        {QStringLiteral("attachment; filename*1=\"def.txt\""), QString()},
        {QStringLiteral("attachment"), QString()},
        {QStringLiteral("attachment; filename =\"x.txt\""), QString()},
        // One broken escape keeps its text instead of failing the mail.
        {QStringLiteral("attachment; filename*=UTF-8''%E3%81%82%ZZ.txt"), QStringLiteral("あ%ZZ.txt")},
        // A plain name with apostrophes is no charset'language'text form.
        {QStringLiteral("attachment; filename=\"Bob's 'notes'.txt\""), QStringLiteral("Bob's 'notes'.txt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAttachedFileName(c.disposition), c.name) << c.disposition.toStdString();
    // The lines are joined before the search, so a parameter may stand on a later line than
    // "attachment;".
    EXPECT_EQ(GetAttachedFileNameFromLines({QStringLiteral("attachment;"), QStringLiteral("filename=x.txt")}),
              QStringLiteral("x.txt"));
}

TEST(TMailAttachmentTest, SingleNonTextPart) {
    const QByteArray pdf = "Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n"
                           "Content-Disposition: attachment; filename=\"r.pdf\"\n\nJVBE\nRi0x";
    QTemporaryDir dir;
    const TMail saved = Mail(pdf, 0, dir.path());
    // A mail that is itself one file has no body text; its content goes to the attachment alone.
    EXPECT_TRUE(saved.GetBody().isEmpty());
    EXPECT_EQ(saved.GetAttachedFileNames(), QStringList{QStringLiteral("r.pdf")});
    EXPECT_EQ(ReadFile(dir.path() + QStringLiteral("/r.pdf")), QByteArray("%PDF-1"));
    // The name recorded is the one in the mail, also when the file is numbered.
    EXPECT_EQ(Mail(pdf, 0, dir.path()).GetAttachedFileNames(), QStringList{QStringLiteral("r.pdf")});
    // The temporary mail on the line above wrote this second file, although it reports the
    // unnumbered name. In a multipart mail the numbered name is reported.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/r(2).pdf")));

    const TMail unsaved = Mail(pdf);
    EXPECT_EQ(unsaved.GetAttachedFileNames(), QStringList{QStringLiteral("r.pdf")});

    QTemporaryDir plainDir;
    Mail("Content-Type: application/octet-stream\nContent-Disposition: attachment; "
         "filename=o.bin\n\nab=3D\ncd",
         0, plainDir.path());
    // No transfer encoding is named, so "=3D" isn't decoded but written as it stands, with CRLF
    // after each line.
    EXPECT_EQ(ReadFile(plainDir.path() + QStringLiteral("/o.bin")), QByteArray("ab=3D\r\ncd\r\n"));

    const TMail noDisposition = Mail("Content-Type: image/png\n\nxxxx", 0, plainDir.path());
    // An image with no disposition is neither an attachment nor a body, so it leaves no trace in
    // the results.
    EXPECT_TRUE(noDisposition.GetAttachedFileNames().isEmpty());
    EXPECT_TRUE(noDisposition.GetBody().isEmpty());
    // A named file needs no disposition; a named image does.
    const TMail named = Mail("Content-Type: application/pdf; name=n.pdf\n\nnnnn", 0, plainDir.path());
    EXPECT_EQ(named.GetAttachedFileNames(), QStringList{QStringLiteral("n.pdf")});
    EXPECT_EQ(ReadFile(plainDir.filePath(QStringLiteral("n.pdf"))), QByteArray("nnnn\r\n"));
    EXPECT_TRUE(Mail("Content-Type: image/png; name=i.png\n\nxxxx").GetAttachedFileNames().isEmpty());
}

TEST(TMailAttachmentTest, NestedAttachmentsAreWrittenAndNestedMixedIsRead) {
    QTemporaryDir dir;
    const TMail mail =
        Mail("Content-Type: multipart/mixed; boundary=m\n\n"
             "--m\nContent-Type: multipart/related; boundary=r\n\n"
             "--r\nContent-Type: text/html\n\n<p>x</p>\n"
             "--r\nContent-Type: image/png\nContent-Disposition: inline; filename=attachment.png\n\nAAAA\n"
             "--r--\n"
             "--m\nContent-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: text/plain\n\nnested\n"
             "--x\nContent-Disposition: attachment; filename=n.txt\n\nn\n--x--\n"
             "--m--\n",
             0, dir.path());
    // The HTML inside multipart/related is the body. The plain text of the nested multipart/mixed
    // after it doesn't replace it, but can still be read from its part below.
    EXPECT_EQ(mail.GetBody(), QStringList{QStringLiteral("<p>x</p>")});
    // Attachments are collected at every depth of this mail, in the order they stand in it. The
    // image counts although it is marked inline, because it has a file name.
    EXPECT_EQ(mail.GetAttachedFileNames(),
              (QStringList{QStringLiteral("attachment.png"), QStringLiteral("n.txt")}));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("attachment.png"))), QByteArray("AAAA\r\n"));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("n.txt"))), QByteArray("n\r\n"));
    // The sizes are asserted before the indexing below, since reading a missing part would be
    // undefined behaviour and could end the whole run.
    ASSERT_EQ(mail.Parts().size(), 2u);
    ASSERT_EQ(mail.Parts()[1].Parts.size(), 2u);
    EXPECT_EQ(mail.Parts()[1].Parts[0].BodyText(), QStringList{QStringLiteral("nested")});
}

// A signed mail wraps its text and attachments in a multipart/mixed inside the signed part.
TEST(TMailAttachmentTest, SignedMailGivesItsTextAndAttachments) {
    QTemporaryDir dir;
    const TEMLMail mail(Fixture(QStringLiteral("signed-order.eml")), TParseOption(), dir.path());
    EXPECT_EQ(mail.GetBody(), QStringList{QStringLiteral("注文番号: 20261201-0001")});
    // The file inside the wrapped multipart is listed before the signature that follows it.
    EXPECT_EQ(mail.GetAttachedFileNames(),
              (QStringList{QStringLiteral("order.pdf"), QStringLiteral("signature.asc")}));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("order.pdf"))), QByteArray("%PDF-1.4\n"));
    EXPECT_TRUE(ReadFile(dir.filePath(QStringLiteral("signature.asc"))).startsWith("-----BEGIN PGP"));
}

// A signed mail whose boundary is a quoted extended value (boundary*="charset''value") is read
// through its parts, as a plain boundary would be.
TEST(TMailAttachmentTest, QuotedExtendedBoundaryFindsTheParts) {
    QTemporaryDir dir;
    const TEMLMail mail(Fixture(QStringLiteral("quoted-extended-boundary.eml")), TParseOption(), dir.path());
    // The value is free of its quotes and of the charset and language in front. Were they left on,
    // no delimiter line would match and the whole text would be the body.
    EXPECT_EQ(mail.GetBoundary(), QStringLiteral("EeQfGwPcQSOJBaQU"));
    EXPECT_EQ(mail.GetBody(), QStringList{QStringLiteral("part 1")});
    EXPECT_EQ(mail.GetAttachedFileNames(), QStringList{QStringLiteral("signature.asc")});
}

// A mail whose attachment cannot be written fails whole and leaves no file behind, so it is never
// taken as converted and its next run writes it anew.
TEST(TMailAttachmentTest, AnAttachmentThatCannotBeWrittenFailsTheMail) {
    QTemporaryDir dir;
    const QByteArray twoFiles = "Content-Type: multipart/mixed; boundary=m\n\n"
                                "--m\nContent-Disposition: attachment; filename=a.txt\n\na\n"
                                "--m\nContent-Disposition: attachment; filename=b.txt\n\nb\n--m--\n";
    const QByteArray single =
        "Content-Type: application/pdf\nContent-Disposition: attachment; filename=b.txt\n\nb";

    // The folder cannot be made: a file stands in its way.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // The blocker is an ordinary file, and "file/att" would need it to be a folder, so making the
    // folder fails for a mail with parts and for a single file alike.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(Mail(twoFiles, 0, dir.filePath(QStringLiteral("file/att"))), EInOutError);
    EXPECT_THROW(Mail(single, 0, dir.filePath(QStringLiteral("file/att"))), EInOutError);

    // Every numbered form of the second name is taken.
    const QString folder = dir.filePath(QStringLiteral("att"));
    QDir().mkpath(folder);
    for (int i = 1; i <= 9999; ++i) {
        // Creates b.txt for 1, b(2).txt for 2 and so on up to b(9999).txt. The loop has to reach
        // the highest number the mail tries: with a single one left free, the attachment would be
        // written and nothing thrown. Each file is closed at the end of its turn, so the open
        // handles don't pile up.
        QFile taken(folder + (i == 1 ? QStringLiteral("/b.txt") : QStringLiteral("/b(%1).txt").arg(i)));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(Mail(twoFiles, 0, folder), EInOutError);
    EXPECT_THROW(Mail(single, 0, folder), EInOutError);
    // The name a.txt was free, so this attachment could be written before b.txt failed; it has to
    // be removed again. The count below shows that nothing else was added and that none of the
    // files already there were deleted.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a.txt")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 9999);
}

// Saved attachments are the user's alone, whatever the umask.
TEST(TMailAttachmentTest, SavedAttachmentsAreTheUsersAlone) {
    QTemporaryDir dir;
    // A common mask that would leave new files readable by everyone. Setting it makes the result
    // independent of the user running the test, and it is put back right after the mail is built
    // because it holds for the whole process.
    const mode_t oldMask = ::umask(0022);
    const QString folder = dir.filePath(QStringLiteral("new/att"));
    Mail("Content-Type: application/pdf\nContent-Disposition: attachment; filename=r.pdf\n\nx", 0, folder);
    ::umask(oldMask);
    // Qt reports the owner's rights twice, as Owner and as User, when the running user owns the
    // file. Equality also rules out any right for the group or others.
    EXPECT_EQ(QFile::permissions(folder + QStringLiteral("/r.pdf")),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
    // The mask 0x7700 covers the owner and user bits, so what is left are the rights of the group
    // and others, which must be none. Both folders are checked, since the mail had to make the
    // outer one as well.
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("new"))) & ~QFileDevice::Permissions(0x7700),
              QFileDevice::Permissions());
    EXPECT_EQ(QFile::permissions(folder) & ~QFileDevice::Permissions(0x7700), QFileDevice::Permissions());
}

TEST(TMailBoundsTest, HostileStructureIsBounded) {
    // Multiparts nested far deeper than any real mail.
    QByteArray deep = "Content-Type: multipart/mixed; boundary=b0\n\n";
    // Each level announces the boundary of the next and none is ever closed, so the reader meets
    // 500 open multiparts inside each other. The point is that it comes back without exhausting
    // the stack.
    for (int i = 0; i < 500; ++i)
        deep += "--b" + QByteArray::number(i) + "\nContent-Type: multipart/alternative; boundary=b" +
                QByteArray::number(i + 1) + "\n\n";
    deep += "--b500\nContent-Type: text/plain\n\ndeepest\n";
    const TMail nested = Mail(deep);
    EXPECT_LE(nested.Parts().size(), 1u);

    // Very many parts.
    QByteArray many = "Content-Type: multipart/mixed; boundary=p\n\n";
    for (int i = 0; i < 5000; ++i)
        many += "--p\nContent-Type: text/plain\nContent-Disposition: attachment; filename=f.txt\n\nx\n";
    many += "--p--\n";
    const TMail wide = Mail(many);
    // The mail isn't refused: parts are read up to the limit and the rest is left out.
    EXPECT_LE(wide.Parts().size(), size_t(MailLimits::kMaxParts));

    // A header block that never ends, with an overlong line.
    QByteArray header = "Subject: " + QByteArray(1024 * 1024, 'a') + "\n";
    for (int i = 0; i < 20000; ++i)
        header += "X-H: v\n";
    const TMail longHeader = Mail(header);
    // An overlong value is cut and not dropped, and header lines beyond the limit are ignored. As
    // no empty line ends this header, there is no body either.
    EXPECT_LE(longHeader.GetHeaderValue(QStringLiteral("Subject:")).size(), MailLimits::kMaxHeaderLineBytes);
    EXPECT_LE(longHeader.GetHeaderMap().at(QStringLiteral("X-H:")).size(), MailLimits::kMaxHeaderLines);
    EXPECT_TRUE(longHeader.GetBody().isEmpty());

    // Thousands of header names, each given twice, far apart.
    QByteArray names;
    // The outer loop runs over the values, so the two lines of one name are 4000 lines apart and
    // can't be joined by looking at the neighbouring line. The 8000 lines have to stay within
    // kMaxHeaderLines, or the second values would be missing.
    for (const char* value : {"a", "b"})
        for (int i = 0; i < 4000; ++i)
            names += "X-" + QByteArray::number(i) + ": " + value + "\n";
    const TMail manyNames = Mail(names + "\nbody\n");
    // Asked for before the full map is built, so the single lookup has to find both values by
    // itself.
    EXPECT_EQ(manyNames.GetHeaders({QStringLiteral("X-3999:")}).at(QStringLiteral("X-3999:")),
              (QStringList{"a", "b"}));
    const THeaderMap all = manyNames.GetHeaderMap();
    EXPECT_EQ(all.size(), 4001u); // and the Content-Type every map has
    EXPECT_EQ(all.at(QStringLiteral("X-0:")), (QStringList{"a", "b"}));
    EXPECT_EQ(all.at(QStringLiteral("X-40:")), (QStringList{"a", "b"}));

    // Header lines made of nothing but word starts, and of many tiny words.
    const TMail starts = Mail("Subject: " + QByteArray(200000, '=').replace("==", "=?") +
                              "\nTo: " + QByteArray("=?UTF-8?Q?a?= ").repeated(15000) + "\n\n");
    EXPECT_EQ(starts.GetHeaderValue(QStringLiteral("To:")), QString(15000, QLatin1Char('a')));

    // Names and boundaries in tens of thousands of pieces, each header read in one pass; pieces with no
    // ";" between them too, whose values would otherwise each run to the end of the header.
    for (const QByteArray separator : {";", " "}) {
        SCOPED_TRACE(separator.toStdString());
        const auto pieces = [&separator](const QByteArray& key) {
            QByteArray lines;
            // Every ten-thousandth piece starts with ";" and a line break, so the 40000 pieces
            // form four folded lines. The others are separated by the separator under test alone.
            for (int i = 0; i < 40000; ++i)
                lines += (i % 10000 ? separator : ";\n ") + key + "*" + QByteArray::number(i) + "=a";
            return lines;
        };
        QElapsedTimer timer;
        timer.start();
        const TMail pieced =
            Mail("Content-Type: multipart/mixed" + pieces("boundary") + "\n\n--" + QByteArray(40000, 'a') +
                 "\nContent-Type: application/pdf" + pieces("name") + "\nContent-Disposition: attachment" +
                 pieces("filename") + "\n\nx\n");
        // A generous bound, meant to catch work that grows with the square of the number of pieces
        // and not to measure speed.
        EXPECT_LT(timer.elapsed(), 5000);
        // No folder is given, so the name is recorded in full; the cut to what a file system takes
        // is made for names that are written.
        EXPECT_EQ(pieced.GetAttachedFileNames(), QStringList{QString(40000, QLatin1Char('a'))});
    }
}

namespace {

// Turns the converter road on with a given program for one test and off again.
class NkfRoad {
public:
    explicit NkfRoad(const QString& program) {
        // The path is set before switching on, because SetUseNkf reports failure when the program
        // isn't there.
        TCharNkfConv::GetInstance().SetNkfPathForTesting(program);
        ok = TCharNkfConv::GetInstance().SetUseNkf(true);
    }
    // The converter object is shared by the whole process. Without this reset, also when a test
    // stops early at an assertion, later tests would go on decoding through the external program.
    ~NkfRoad() {
        TCharNkfConv::GetInstance().SetUseNkf(false);
        TCharNkfConv::GetInstance().SetNkfPathForTesting(QString());
    }
    // Tells whether the converter could really be switched on; a test that needs it has to check
    // this first.
    bool ok;
};

} // namespace

TEST(TCharNkfConvTest, RoadThroughTheConverter) {
    // This test needs nkf installed on the machine and stops here otherwise.
    ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/nkf")));
    {
        // The braces matter: with parentheses this would declare a function named road and create
        // no object.
        NkfRoad road{QString()};
        ASSERT_TRUE(road.ok);
        // Switching on what is already on succeeds again.
        EXPECT_TRUE(TCharNkfConv::GetInstance().SetUseNkf(true));
        EXPECT_EQ(DecodeMimeHeader(
                      "=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?= =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", 50220),
                  QStringLiteral("こんにちはテスト"));
        EXPECT_EQ(BytesToText("\x1b$B$3$s$K$A$O\x1b(B", 50220), QStringLiteral("こんにちは"));
        // No charset known: the own road.
        EXPECT_EQ(DecodeMimeHeader("plain =?X?Y?", 0xFFFF), QStringLiteral("plain =?X?Y?"));
        const TMail mail = Mail("Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\n"
                                "Content-Type: text/plain; charset=ISO-2022-JP\n\n\x1b$B$3$s$K$A$O\x1b(B\n\n"
                                "\x1b$BF|K\\8lK\\J8\x1b(B\n");
        EXPECT_EQ(mail.GetHeaderValue(QStringLiteral("Subject:")), QStringLiteral("テスト"));
        // The empty line between the two texts has to survive the way through the converter, so
        // that the body keeps its three lines.
        EXPECT_EQ(mail.GetBody(),
                  (QStringList{QStringLiteral("こんにちは"), QString(), QStringLiteral("日本語本文")}));
    }
    // The block has ended and with it the guard, so the converter is off before the next one is
    // tried.
    EXPECT_FALSE(TCharNkfConv::GetInstance().GetUseNkf());
    NkfRoad missing(QStringLiteral("/nonexistent/nkf"));
    // A missing program is reported through the return value, without an exception, and the flag
    // stays off, so decoding goes on without the converter.
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(TCharNkfConv::GetInstance().GetUseNkf());
}

TEST(TCharNkfConvTest, ConverterFailureWhileBuildingTheHeaderIsAWarning) {
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/failing-nkf");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 1\n");
    // Closed before use, so that its text is on disk when the program is started; the next call
    // makes it executable.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    NkfRoad road(program);
    // Switching on succeeds although this program always fails: the failure shows only when
    // something is converted.
    ASSERT_TRUE(road.ok);
    const TMail mail = Mail("Subject: x\nContent-Type: text/plain\n\nascii body");
    // Exactly one warning, and already from the construction, as no header has been asked for yet.
    ASSERT_EQ(ui.Records().size(), 1);
    EXPECT_EQ(ui.Records().at(0).kind, QStringLiteral("warning"));
    EXPECT_EQ(ui.Records().at(0).message, QStringLiteral("NkfConvertSafe error."));
    // The failed conversion leaves the header value empty but doesn't throw, and the body is still
    // read.
    EXPECT_EQ(mail.GetHeaderValue(QStringLiteral("Subject:")), QString());
    EXPECT_EQ(mail.GetBody(), QStringList{QStringLiteral("ascii body")});
}

TEST(TMailBodyTest, EncodedTextPartsOfAMultipart) {
    QTemporaryDir dir;
    const TMail mail =
        Mail("Content-Type: multipart/mixed; boundary=m\n\n"
             "--m\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n\n"
             "=E3=81=93=E3=82=93=\n=E3=81=AB=E3=81=A1=E3=81=AF\nline2=20\n"
             "--m\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
             "Content-Disposition: attachment; filename=b.bin\n\nYW\nJjZG\nVm\n"
             "--m--\n",
             0, dir.path());
    // A blank written as "=20" at the end of a line is text and stays, while the soft break in the
    // line before leaves nothing behind.
    EXPECT_EQ(mail.GetBody(), (QStringList{QStringLiteral("こんにちは"), QStringLiteral("line2 ")}));
    // Base64 groups that run across lines still decode to the right bytes.
    EXPECT_EQ(ReadFile(dir.path() + QStringLiteral("/b.bin")), QByteArray("abcdef"));
}

namespace {

TEST(TMailContentTypeTest, CharsetIsReadAsThePatternReadsIt) {
    // The pattern the charset was always read with, as the reference.
    const QRegularExpression pattern(QStringLiteral("charset=\"?([-_\\w]+)\"?"));
    const QString inputs[] = {
        QString(),
        QStringLiteral("text/plain"),
        QStringLiteral("text/plain; charset=ISO-2022-JP"),
        QStringLiteral("text/plain; charset=\"Shift_JIS\"; format=flowed"),
        QStringLiteral("text/plain; CHARSET=utf-8"),
        QStringLiteral("text/plain; charset="),
        QStringLiteral("text/plain; charset=\"\""),
        QStringLiteral("text/plain; charset=; x-charset=euc-jp"),
        QStringLiteral("text/plain; charset= utf-8"),
        QStringLiteral("text/plain; charset=\"x.y\""),
        QStringLiteral("text/plain; charset=ｓｊｉｓ"),
        QStringLiteral("text/plain; charset=日本語_1;"),
        QStringLiteral("text/plain; charset=\U0001D400b"),
        QStringLiteral("text/plain; charset==utf-8"),
    };
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        // The input is lowered before matching, so the function has to return lower case as well:
        // "ISO-2022-JP" is expected as "iso-2022-jp".
        const QRegularExpressionMatch m = pattern.match(input.toLower());
        EXPECT_EQ(GetCharsetFromContentType(input), m.hasMatch() ? m.captured(1) : QString());
    }
}

} // namespace

TEST(TMailContentTypeTest, MediaTypeBoundaryAndName) {
    using Reader = QString (*)(const QString&);
    // The lambda gives this function the one signature that all three readers need to share a
    // table; having no captures, it converts to a plain function pointer.
    const Reader media = [](const QString& text) { return ContentMediaType(text); };
    const Reader boundary = GetBoundaryFromContentType;
    const Reader name = GetContentTypeName;
    // A missing type, or "Text" without a subtype, is read as text/plain, but another word without
    // "/" is kept. A type ends at a blank as well as at ";". For boundaries, the plain form wins
    // over the starred one, "%2D" is decoded while "+" stays, and in a numbered series only pieces
    // marked with a second star are escaped.
    const struct {
        Reader read;
        QString contentType;
        QString value;
    } cases[] = {
        {media, QString(), QStringLiteral("text/plain")},
        {media, QStringLiteral("; charset=utf-8"), QStringLiteral("text/plain")},
        {media, QStringLiteral("Text; charset=ISO-2022-JP"), QStringLiteral("text/plain")},
        {media, QStringLiteral("TEXT/HTML; charset=utf-8"), QStringLiteral("text/html")},
        {media, QStringLiteral("multipart/related; type=\"text/html\"; boundary=x"),
         QStringLiteral("multipart/related")},
        {media, QStringLiteral(" text / plain ;format=flowed"), QStringLiteral("text/plain")},
        {media, QStringLiteral("text/plain charset=utf-8"), QStringLiteral("text/plain")},
        {media, QStringLiteral("application-x-gzip; name=\"a.gz\""), QStringLiteral("application-x-gzip")},

        {boundary, QStringLiteral("multipart/mixed; boundary=\"a b\"; charset=x"), QStringLiteral("a b")},
        {boundary, QStringLiteral("multipart/mixed; boundary=a-b ; charset=x"), QStringLiteral("a-b")},
        // A mail with two Content-Type headers, read as one text.
        {boundary, QStringLiteral("multipart/alternative; boundary=\"--b_1\"text/plain"),
         QStringLiteral("--b_1")},
        {boundary, QStringLiteral("multipart/mixed; boundary*=us-ascii'en'a%2Db+c"), QStringLiteral("a-b+c")},
        {boundary, QStringLiteral("multipart/mixed; BOUNDARY*0=\"ab\"; boundary*1=\"cd\""),
         QStringLiteral("abcd")},
        {boundary, QStringLiteral("multipart/mixed; boundary*0*=''a%3D; boundary*1=b"),
         QStringLiteral("a=b")},
        {boundary, QStringLiteral("multipart/mixed; boundary*=''x; boundary=plain"), QStringLiteral("plain")},
        {boundary, QStringLiteral("multipart/mixed; xboundary*=''x"), QString()},
        {boundary, QStringLiteral("multipart/mixed"), QString()},

        {name, QStringLiteral("application/pdf; name=\"a.pdf\""), QStringLiteral("a.pdf")},
        {name, QStringLiteral("application/pdf;name*=UTF-8''%E3%81%82+1.pdf"), QStringLiteral("あ+1.pdf")},
        {name, QStringLiteral("application/pdf; name*1=\".pdf\"; name*0=\"a\"; name*01=x"),
         QStringLiteral("a.pdf")},
        // A piece's value ends where the next piece begins, ";" or not.
        {name, QStringLiteral("application/pdf; name*0=a name*1=.pdf"), QStringLiteral("a.pdf")},
        // "name" is a parameter of its own, not the end of another one.
        {name, QStringLiteral("application/octet-stream; filename=\"f.bin\""), QString()},
        {name, QStringLiteral("application/octet-stream; x-filename=f; name=n.bin"), QStringLiteral("n.bin")},
    };
    // Name pieces are put together by their number and not by their place: ".pdf" with number 1
    // comes first in the text, yet the result is "a.pdf". The number "01" isn't accepted as 1 and
    // its piece is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(c.read(c.contentType), c.value) << c.contentType.toStdString();
}

namespace {

TEST(TMailContentTypeTest, AsciiWithoutACodePageReadsAsTheDetectionReadsIt) {
    // A tab and then the characters 20 to 7E, which is all printable ASCII; the loop stops before
    // the control character 7F.
    QByteArray all = "\t";
    for (char c = 0x20; c < 0x7F; ++c)
        all += c;
    // Some of these would change if taken for another charset: "+...-" is the escape form of
    // UTF-7, and "~" and "\" have other meanings in the Japanese variant of ASCII.
    const QByteArray inputs[] = {all, "plain words", "+AGEAYgBj-", "~\\", "=?not a word", "x"};
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const uint16_t detected = Utility::Common::TStringUtils::CheckCharset(input, 102400);
        // The expected text comes from detecting the charset first and converting with the result.
        // Reading without a code page must agree with it for ASCII, whichever way it gets there.
        EXPECT_EQ(BytesToText(input, kNoCodePage), Utility::Common::TStringUtils::ToUnicode(input, detected));
    }
}

} // namespace
