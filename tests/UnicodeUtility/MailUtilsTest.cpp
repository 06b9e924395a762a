/*
 * Checks how mail headers are taken apart and written: addresses and display names, dates, message
 * ids and Base64 encoded words, and then the general date helpers. Most tests walk a table of
 * texts and expected answers; the address search is also held against a regular expression on
 * random text and against inputs of megabytes. Dates come back as local time, so their tests loop
 * over kTestZones, and a TzGuard must be alive both while the code converts and while the expected
 * local time is worked out. Encoded headers are checked by decoding them again with DecodeWords.
 */
#include "../platform/TzGuard.h"
#include "Base64.h"
#include "DateUtility.h"
#include "Exceptions.h"
#include "StringUtility.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <random>

using Utility::Common::TDateUtility;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(MailAddressTest, FindsTheFirstAddressAndItsName) {
    // Each text goes through both readers, so the address and the name are checked against the
    // same entry. An expected "" also accepts a null QString, as the two compare equal.
    const struct {
        const char* text;
        const char* address;
        const char* name;
    } cases[] = {
        {"\"山田 太郎\" <taro@example.jp>", "taro@example.jp", "山田 太郎"},
        {"山田 太郎 <taro@example.jp>", "taro@example.jp", "山田 太郎"},
        {"taro@example.jp (山田 太郎)", "taro@example.jp", "山田 太郎"},
        {"taro@example.jp", "taro@example.jp", ""},
        {"<taro@example.jp>", "taro@example.jp", ""},
        {"no address here\r\nsecond <x.y+z@mail.example.co.jp> line", "x.y+z@mail.example.co.jp",
         "no address here\r\nsecond"},
        {"\"quoted.local\"@example.jp", "\"quoted.local\"@example.jp", ""},
        {"a@-bad b@good.jp", "b@good.jp", "a@-bad"},
        {"nothing", "", ""},
        {"", "", ""},
        // With an address in angle brackets, the entry's bracketed address and the name in front of it.
        {"\"user@fake.example\" <real@example.org>", "real@example.org", "user@fake.example"},
        {"\"a <x@fake.example>\" <real@example.org>", "real@example.org", "a <x@fake.example>"},
        {"x@fake.example (<y@fake.example>) <real@example.org>", "real@example.org",
         "x@fake.example (<y@fake.example>)"},
        {"\"Quote \\\"inner\\\" \\\\ name\" q@example.org", "q@example.org", "Quote \"inner\" \\ name"},
        {"<real@example.org> (Taro)", "real@example.org", "Taro"},
        {"<mailto:real@example.org>", "real@example.org", ""},
        {"Doe, John <j@example.org>, k@example.org", "j@example.org", "Doe, John"},
        {"first@example.org (First), \"X\" <x@example.org>", "first@example.org", "First"},
        {"a < b, c > d <e@example.org>", "e@example.org", "a < b, c > d"},
        {", ,\r\n\"Y\" <y@example.org>", "y@example.org", "Y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TMailUtils::GetMailAddress(U(c.text)), U(c.address)) << c.text;
        EXPECT_EQ(TMailUtils::GetMailName(U(c.text)), U(c.name)) << c.text;
    }
}

TEST(MailAddressTest, MatchesTheAddressPatternOnRandomText) {
    // The hand-written matcher finds what the regular expression of the address pattern finds.
    static const QRegularExpression pattern(QStringLiteral(
        R"re(([0-9A-Za-z_!#\$%&*+\-\/=\?^_{\|}\~\.]+|"[0-9A-Za-z_!#\$%&*+\-\/=\?^_{\|}\~\.]+")@[0-9A-Za-z][0-9a-zA-Z_\.-]*)re"));
    // No "<": text with an address in angle brackets is read as an address list.
    const QString alphabet = QStringLiteral("ab1.-_\"@ >\r\n(),+");
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    for (int round = 0; round < 20000; ++round) {
        QString s;
        // Lengths run from 0 to 23, so the empty text takes part as well.
        const int len = int(gen() % 24);
        for (int i = 0; i < len; ++i)
            s += alphabet[int(gen() % alphabet.size())];
        // The leftmost match counts: in "a@-1@b" the first @ has no valid domain after it, and the
        // answer is "-1@b".
        const QRegularExpressionMatch m = pattern.match(s);
        // ASSERT ends the test at the first difference instead of reporting up to 20000 of them.
        ASSERT_EQ(TMailUtils::GetMailAddress(s), m.hasMatch() ? m.captured(0) : QString()) << s.toStdString();
    }
}

TEST(MailAddressTest, CollectsEveryAddressOnce) {
    QStringList list{"keep@example.jp"};
    TMailUtils::GetMailAddressAll(
        U("A <a@example.jp>, B <B@Example.JP>,\r\n a@example.jp, c@example.jp, KEEP@example.jp"), list);
    EXPECT_EQ(list, QStringList({"keep@example.jp", "a@example.jp", "B@Example.JP", "c@example.jp"}));
    // Of an entry with an address in angle brackets only that; bare entries as they stand.
    QStringList named;
    TMailUtils::GetMailAddressAll(U("x@fake.jp <x@real.jp> <y@real.jp>, \"Doe, z@fake.jp\" <z@real.jp>,\r\n"
                                    "w@a.jp w@b.jp"),
                                  named);
    EXPECT_EQ(named, QStringList({"x@real.jp", "y@real.jp", "z@real.jp", "w@a.jp", "w@b.jp"}));
    // A header of megabytes with no address, or with thousands, ends in time proportional to its size.
    QStringList none;
    // About four million characters that could all belong to a local part, then an @ with no
    // domain. A search that began again at each character would need time quadratic in the length.
    TMailUtils::GetMailAddressAll(QString(4 << 20, u'a') + "@", none);
    EXPECT_TRUE(none.isEmpty());
    QString many;
    // All 20000 addresses differ, so comparing each with all earlier ones would take about 200
    // million comparisons.
    for (int i = 0; i < 20000; ++i)
        many += QStringLiteral("u%1@example.jp, ").arg(i);
    QStringList all;
    TMailUtils::GetMailAddressAll(many, all);
    EXPECT_EQ(all.size(), 20000);
    QString bracketed;
    // The one arg call fills both places marked %1, so the quoted and the bracketed address share
    // their number.
    for (int i = 0; i < 20000; ++i)
        bracketed += QStringLiteral("\"u%1@fake.jp\" <u%1@example.jp>, ").arg(i);
    QStringList real;
    // A million brackets that never close and a million empty entries follow the real ones; they
    // must add nothing and cost only linear time.
    TMailUtils::GetMailAddressAll(bracketed + QString(1 << 20, u'<') + QString(1 << 20, u','), real);
    EXPECT_EQ(real.size(), 20000);
    // Empty entries in front are passed over, and the commas do not become the name.
    EXPECT_EQ(TMailUtils::GetMailName(QString(1 << 20, u',') + QStringLiteral("<a@example.jp>")), QString());
}

TEST(MailAddressTest, ChecksOneBareAddress) {
    // Here the whole text must be one address. The search pattern would find a@b inside "a@b@c",
    // yet as a bare address that text is refused.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"user.name+tag@example.co.jp", true},
                 {"a@b", true},
                 {"@example.jp", false},
                 {"user@", false},
                 {"a@b@c", false},
                 {"a b@example.jp", false},
                 {"user@exa_mple.jp", true},
                 {"ユーザ@example.jp", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TMailUtils::IsMailAddress(U(c.text)), c.valid) << c.text;
}

// Builds the expected instants in UTC, so the table does not depend on the machine's zone.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

TEST(MailDateTest, ReadsDateHeadersAsLocalTimeInEveryZone) {
    // What the header says happened at; the result must be that instant in the machine's zone.
    const struct {
        const char* text;
        // The written time minus its offset: 23:32:54 at -0330 is 03:02:54 UTC on the next day,
        // and 19:47:50 MST, seven hours behind, is 02:47:50 on the next day.
        QDateTime instant;
    } cases[] = {
        {"Fri, 15 Jan 2010 10:00:00 +0900", Utc(2010, 1, 15, 1, 0)},
        {"Fri, 21 Nov 1997 09:55:06 -0600", Utc(1997, 11, 21, 15, 55, 6)},
        {"21 Nov 97 09:55:06 GMT", Utc(1997, 11, 21, 9, 55, 6)},
        {"Thu, 13 Feb 1969 23:32:54 -0330", Utc(1969, 2, 14, 3, 2, 54)},
        {"Thu, 3 Dec 2009 10:50:22 -0800 (PST)", Utc(2009, 12, 3, 18, 50, 22)},
        {"Tue, 04 Dec 2001 17:11:25 -0459", Utc(2001, 12, 4, 22, 10, 25)},
        {"Tue, 22 Jan 2002 14:35:28 UT", Utc(2002, 1, 22, 14, 35, 28)},
        {"Wed, 9 Jan 2002 19:47:50 MST", Utc(2002, 1, 10, 2, 47, 50)},
    };
    for (const char* zone : kTestZones) {
        TzGuard tz(zone);
        // toLocalTime reads the zone in force, so the expected value is worked out here under the
        // guard and not in the table.
        for (const auto& c : cases)
            EXPECT_EQ(TMailUtils::ConvertDateTime_RFC2822(U(c.text)).ToQDateTime(), c.instant.toLocalTime())
                << zone << " " << c.text;
    }
}

TEST(MailDateTest, TakesApartWhatTheParserRejectsInTheMachinesZone) {
    // A Japanese day name keeps the parser out; the hand reading puts the zone's offset against the
    // machine's own (+0900 in Japan, where -0500 means 14 hours later).
    const struct {
        const char* text;
        // Tokyo's offset minus the written one: 9 - (-5) = 14 hours, and 9:00 - 5:30 = 3:30.
        // Without a readable offset the written time is taken as local, so nothing is added.
        int tokyoHours; // added to the written time under Asia/Tokyo
        int tokyoMinutes;
        int utcMinutes; // added under UTC
    } cases[] = {
        {"金, 15 Jan 2010 10:00:00 -0500", 14, 0, 5 * 60},
        {"金, 15 Jan 2010 10:00:00 +0530", 3, 30, -(5 * 60 + 30)},
        {"金, 15 Jan 2010 10:00:00", 0, 0, 0},
        {"金, Jan 15 2010 10:00:00 +0900", 0, 0, -9 * 60},
        {"金, 15 Jan 2010 10:00:00 +09xx", 0, 0, 0},
        {"Fri, 15 Jan 2010 10:00:00 H0500", 0, 0, 0}, // a broken zone the parser refuses is left out
    };
    const QDateTime written(QDate(2010, 1, 15), QTime(10, 0));
    for (const char* zone : kTestZones) {
        TzGuard tz(zone);
        // Any zone but Asia/Tokyo is measured by the UTC column, so a zone with another offset in
        // kTestZones would need figures of its own.
        const bool tokyo = QByteArray(zone) == "Asia/Tokyo";
        for (const auto& c : cases) {
            // For +0530 this gives 3 * 60 + 30 = 210 minutes in Tokyo, so 13:30, and -330 under
            // UTC, so 04:30.
            const int minutes = tokyo ? c.tokyoHours * 60 + c.tokyoMinutes : c.utcMinutes;
            EXPECT_EQ(TMailUtils::ConvertDateTime_RFC2822(U(c.text)).ToQDateTime(),
                      written.addSecs(minutes * 60))
                << zone << " " << c.text;
        }
    }
}

TEST(MailDateTest, ReportsTextsThatAreNoDate) {
    TzGuard tz("Asia/Tokyo");
    const char* bad[] = {"", "Wed, 15 Dec 2010    59:10 -0500", "garbage", "Tue, 32 Oct 2010 16:21:05 H0500"};
    for (const char* text : bad) {
        // ADD_FAILURE is reached only if nothing was raised, and unlike FAIL it lets the loop go
        // on to the remaining texts.
        try {
            TMailUtils::ConvertDateTime_RFC2822(U(text));
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), U("E0313:\"%1\" は日付または時刻ではありません").arg(U(text)));
        }
    }
    // This variant answers an empty text with zero, whereas ConvertDateTime_RFC2822 and
    // TDateUtility::ConvertDateTime raise an error for it.
    EXPECT_EQ(TMailUtils::ConvertDateTime("").Value(), 0.0);
}

TEST(MailDateTest, ReadsEveryCorpusDateHeader) {
    // Every well-formed Date header of the RFC 2822 examples reads without error.
    for (const char* name : {"example01", "example03", "example04", "example12", "example14"}) {
        QFile f(QStringLiteral(KELTRA_CORPUS "/mail-gem/rfc2822/%1.eml").arg(QLatin1StringView(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        // If no Date line is found this stays empty, and the conversion then raises, so a changed
        // corpus file cannot pass unnoticed.
        QString date;
        // Splitting at the line feed may leave a carriage return at the end, which trimmed removes
        // together with the blank after the colon.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Date:"))
                date = QString::fromLatin1(line.mid(5)).trimmed();
        for (const char* zone : kTestZones) {
            TzGuard tz(zone);
            EXPECT_NO_THROW(TMailUtils::ConvertDateTime_RFC2822(date)) << name << " " << date.toStdString();
        }
    }
}

TEST(MailDateTest, WritesTheLocalZone) {
    // The value is whole days plus a fraction of a day and carries no zone. The same number is
    // therefore written as 10:00:00 in both zones, and only the offset and the zone name differ.
    const TDateTime dt(TDateTime::EncodeDate(2010, 1, 15).Value() +
                       TDateTime::EncodeTime(10, 0, 0, 0).Value());
    {
        TzGuard tz("Asia/Tokyo");
        EXPECT_EQ(TMailUtils::DateToStrRFC2822(TDateTime(dt)), "Fri, 15 Jan 2010 10:00:00 +0900 (JST)");
    }
    {
        TzGuard tz("UTC");
        EXPECT_EQ(TMailUtils::DateToStrRFC2822(TDateTime(dt)), "Fri, 15 Jan 2010 10:00:00 +0000 (UTC)");
    }
    // What is written reads back as the same local time in either zone.
    for (const char* zone : kTestZones) {
        // Writing and reading must happen under the same guard, because the offset is written from
        // the local zone and taken back against it.
        TzGuard tz(zone);
        const TDateTime back =
            TMailUtils::ConvertDateTime_RFC2822(TMailUtils::DateToStrRFC2822(TDateTime(dt)));
        EXPECT_EQ(back.ToQDateTime(), TDateTime(dt).ToQDateTime()) << zone;
    }
}

TEST(MailDateTest, GeneratesMessageIds) {
    // The expected id is made of the date and time down to milliseconds (20100115 090807 006), the
    // number 0x2a as four hex digits, the Base64 form of "taro", and the address's domain.
    const TDateTime dt(TDateTime::EncodeDate(2010, 1, 15).Value() +
                       TDateTime::EncodeTime(9, 8, 7, 6).Value());
    EXPECT_EQ(TMailUtils::GenerateMessageId("taro@example.jp", 0x2a, dt),
              "<20100115090807006.002A.dGFybw==@example.jp>");
}

// Each word's payload, decoded and read back in the word's charset.
QString DecodeWords(const QString& header, uint16_t codePage) {
    QString out;
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?B\\?([^?]*)\\?="));
    // Each word is decoded by itself, so a character cut between two words would come out damaged.
    // Line breaks and blanks between words are not matched and drop out. The charset named in the
    // word is not used; codePage decides.
    for (const auto& m : word.globalMatch(header))
        out += Utility::Common::TStringUtils::ToUnicode(TBase64::Decode(m.captured(2).toLatin1()), codePage);
    return out;
}

TEST(MailHeaderEncodeTest, CutsTextIntoEncodedWordsOfOneBase64Line) {
    EXPECT_EQ(TMailUtils::B64HeaderEncode("", 50220), "");
    // Plain ASCII without a blank passes unchanged, even with = and ? in it, while the blank in "a
    // b" below is enough to have the text encoded.
    EXPECT_EQ(TMailUtils::B64HeaderEncode("Order_No-1=?", 50220), "Order_No-1=?");
    // The payload is 12 bytes: the escape into the Japanese set, two bytes for each of the three
    // characters, and the escape back to ASCII.
    EXPECT_EQ(TMailUtils::B64HeaderEncode(U("日本語"), 50220), "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=");
    EXPECT_EQ(TMailUtils::B64HeaderEncode("a b", 65001), "=?UTF-8?B?YSBi?=");

    const QString sentence =
        U("ご注文ありがとうございます。商品は明日発送いたします。到着まで今しばらくお待ちください。");
    for (uint16_t codePage : {uint16_t(50220), uint16_t(65001)}) {
        // ISO-2022-JP has no emoji; in UTF-8 its surrogate pair must stay in one word.
        const QString long_ = codePage == 50220 ? sentence : sentence + U("😀😀😀");
        const QString encoded = TMailUtils::B64HeaderEncode(long_, codePage);
        const QStringList lines = encoded.split(QStringLiteral("\r\n"));
        // With a single line the loop below would prove nothing about folding.
        ASSERT_GT(lines.size(), 1) << codePage;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A continuation line of a header has to begin with a blank, or it would be read as a
            // new header.
            EXPECT_EQ(lines[i].startsWith(u' '), i > 0) << codePage;
            // Split at the question marks, a word gives "=", charset, "B", payload, "="; index 3
            // is the payload, so the limit of 76 applies to it alone.
            EXPECT_LE(lines[i].trimmed().section(u'?', 3, 3).size(), 76) << codePage;
        }
        EXPECT_EQ(DecodeWords(encoded, codePage), long_) << codePage; // nothing lost, nothing split
    }
}

TEST(MailHeaderEncodeTest, JisMappingFixesForSendingAndReading) {
    // These literals hold look-alikes with different code points, such as the wave dash and the
    // full-width tilde, or the minus sign and the full-width hyphen. Retyping them by eye can make
    // a check meaningless.
    EXPECT_EQ(TMailUtils::ConvertCharSet(U("〜－"), 50220), U("〜−"));
    EXPECT_EQ(TMailUtils::ConvertCharSet(U("～"), 65001), U("～"));
    EXPECT_EQ(TMailUtils::ConvertJis(U("～")), U("〜"));
    // The mapping for reading runs the opposite way to the one for sending, and empty lines keep
    // their place.
    EXPECT_EQ(TMailUtils::ToBodyStringArray({U("〜"), U("−¢"), ""}), QStringList({U("～"), U("－￠"), ""}));
}

TEST(DateUtilityTest, ConvertsTextsAndPicksExtremes) {
    for (const char* zone : kTestZones) {
        TzGuard tz(zone);
        EXPECT_EQ(TDateUtility::ConvertDateTime("2010/1/15 10:00:00").ToQDateTime(),
                  QDateTime(QDate(2010, 1, 15), QTime(10, 0)));
        EXPECT_EQ(TDateUtility::ConvertDateTime("15 Jan 2010 10:00:00 +0000").ToQDateTime(),
                  Utc(2010, 1, 15, 10, 0).toLocalTime());
        // Day zero is 1899/12/30, so the day after it has the value 1.
        EXPECT_EQ(TDateUtility::ConvertDateTime("1899/12/31").Value(), 1.0);
    }
    try {
        TDateUtility::ConvertDateTime("x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), U("\"x\"は日付または時刻ではありません。"));
    }
    EXPECT_THROW(TDateUtility::ConvertDateTime(""), EConvertError);

    // Quarters and halves are exact in binary, so the values can be compared without a tolerance.
    const TDateTime a(40000.25), b(40100.5), c(39000.75);
    EXPECT_EQ(TDateUtility::Max({a}).Value(), a.Value());
    EXPECT_EQ(TDateUtility::Max({a, b, c}).Value(), b.Value());
    EXPECT_EQ(TDateUtility::Min({a, b, c}).Value(), c.Value());
    try {
        TDateUtility::Max({});
        FAIL();
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), U("日付が指定されていません。"));
    }
    // The whole days come from the first argument and the fraction from the second: 40100 + 0.75.
    EXPECT_EQ(TDateUtility::GetFromDateAndTime(b, c).Value(), 40100.75);
}

} // namespace
