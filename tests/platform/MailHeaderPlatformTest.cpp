/*
 * Feeds fixed mail header text to the readers of mailboxes, dates and uuencoded lines and compares
 * the results with values written out by hand. The address tests go from one mailbox to a list and
 * then to the envelope address, and they also write items as text and read them back. Date results
 * depend on the time zone of the process, so the tests that compare them hold a TzGuard while they
 * parse or format. Two tests also read recorded fuzz inputs below KELTRA_TEST_DATA, a path set at
 * compile time, and fail if the file can't be opened.
 */
#include "EMailAddress.h"
#include "Rfc822Date.h"
#include "TzGuard.h"
#include "UUDecoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>

using namespace Platform;

namespace {

// --- mailboxes and address lists

struct MailboxCase {
    // UTF-8, like the two expected fields: the test decodes them with fromUtf8, so Japanese names
    // can stand here as they are.
    const char* text;
    const char* name;
    const char* address;
};

// Builds one item from the raw text of each row and checks both halves of it. c.text is streamed
// into the failure message, because the line number is the same for every row.
TEST(EMailAddressTest, ReadsOneMailboxInEachForm) {
    // A comment in parentheses serves as the name, and a nested one keeps its inner parentheses.
    // Broken input still yields an address: a missing closing bracket lets the address run to the
    // end of the text, and a quote that never closes stays in the name as an ordinary character.
    const MailboxCase cases[] = {
        {"user@example.com", "", "user@example.com"},
        {"  <user@example.com> ", "", "user@example.com"},
        {"Taro Yamada <taro@example.jp>", "Taro Yamada", "taro@example.jp"},
        {"\"Yamada, Taro\" <taro@example.jp>", "Yamada, Taro", "taro@example.jp"},
        {"\"say \\\"hi\\\"\" <a@b.c>", "say \"hi\"", "a@b.c"},
        {"taro@example.jp (山田 太郎)", "山田 太郎", "taro@example.jp"},
        {"taro@example.jp (outer (inner))", "outer (inner)", "taro@example.jp"},
        {"山田太郎 <taro@example.jp>", "山田太郎", "taro@example.jp"},
        {"Name <unterminated@example.jp", "Name", "unterminated@example.jp"},
        {"\"unterminated quote <a@b.c>", "\"unterminated quote", "a@b.c"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const TIdEMailAddressItem item(QString::fromUtf8(c.text));
        EXPECT_EQ(item.Name(), QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(item.Address(), QString::fromUtf8(c.address)) << c.text;
    }
}

TEST(EMailAddressTest, WritesTextQuotingNamesThatNeedIt) {
    EXPECT_EQ(TIdEMailAddressItem("", "a@b.c").Text(), "a@b.c");
    // A name that differs from the address in case alone adds nothing, so the address is written
    // bare.
    EXPECT_EQ(TIdEMailAddressItem("A@B.C", "a@b.c").Text(), "a@b.c");
    EXPECT_EQ(TIdEMailAddressItem("Taro Yamada", "a@b.c").Text(), "Taro Yamada <a@b.c>");
    EXPECT_EQ(TIdEMailAddressItem("山田 太郎", "a@b.c").Text(), QString::fromUtf8("山田 太郎 <a@b.c>"));
    // Without the quotes the comma would split this mailbox in two when read back as part of a
    // list.
    EXPECT_EQ(TIdEMailAddressItem("Yamada, T.", "a@b.c").Text(), "\"Yamada, T.\" <a@b.c>");
    // Inside quotes a backslash goes before both the quote and the backslash, so a"b\c becomes
    // "a\"b\\c".
    EXPECT_EQ(TIdEMailAddressItem("a\"b\\c", "a@b.c").Text(), "\"a\\\"b\\\\c\" <a@b.c>");
    // What Text writes reads back as the same item.
    for (const auto& item :
         {TIdEMailAddressItem("a\"b\\c", "x@y.z"), TIdEMailAddressItem("Yamada, T.", "x@y.z")})
        EXPECT_EQ(TIdEMailAddressItem(item.Text()), item);
    const TIdEMailAddressItem item("", "user.name@mail.example.jp");
    EXPECT_EQ(item.User(), "user.name");
    EXPECT_EQ(item.Domain(), "mail.example.jp");
}

// Commas and semicolons both separate mailboxes, but not inside quotes or a comment, as the first
// two entries show. The group label "team:" is dropped and its members count as ordinary entries.
TEST(EMailAddressTest, SplitsListsOutsideQuotesBracketsAndComments) {
    TIdEMailAddressList list(
        QString::fromUtf8("\"Yamada, Taro\" <taro@example.jp>, hanako@example.jp (Hanako, S.); ,"
                          "team: a@x.jp, \"b\" <b@x.jp>; <c@x.jp>, 佐藤 <sato@example.jp>"));
    // The empty piece between "; ," gives no item. An ASSERT, because the lines below index up to
    // 5; Items counts from 0.
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Items(0).Name(), "Yamada, Taro");
    EXPECT_EQ(list.Items(1).Name(), "Hanako, S.");
    EXPECT_EQ(list.Items(1).Address(), "hanako@example.jp");
    EXPECT_EQ(list.Items(2).Address(), "a@x.jp");
    EXPECT_EQ(list.Items(3).Name(), "b");
    EXPECT_EQ(list.Items(4).Address(), "c@x.jp");
    EXPECT_EQ(list.Items(5).Name(), QString::fromUtf8("佐藤"));
    // The list is written in one form whatever it was read from: commas between items, the comment
    // moved to the front as a name, and no quotes around b, which doesn't need them. The replace
    // puts quotes around "Hanako, S." in the expected text, because its comma does.
    EXPECT_EQ(list.EMailAddresses(),
              QString::fromUtf8("\"Yamada, Taro\" <taro@example.jp>, Hanako, S. "
                                "<hanako@example.jp>, a@x.jp, b <b@x.jp>, c@x.jp, 佐藤 "
                                "<sato@example.jp>")
                  .replace("Hanako, S. <", "\"Hanako, S.\" <"));
    EXPECT_EQ(TIdEMailAddressList("").Count(), 0);
    EXPECT_EQ(TIdEMailAddressList("undisclosed-recipients:;").Count(), 0);
}

// Unlike the mailbox reader, EnvelopeAddress takes no name, brackets or list: such text gives an
// empty string.
TEST(EMailAddressTest, EnvelopeAddressIsExactlyOneAddressInAscii) {
    const struct {
        const char* text;
        const char* envelope; // empty: not one address
    } cases[] = {
        {"taro@example.jp", "taro@example.jp"},
        {"  Taro.Yamada+x@Example.JP ", "Taro.Yamada+x@Example.JP"},
        {"taro..x.@docomo.ne.jp", "taro..x.@docomo.ne.jp"},
        {"\"taro yamada\"@example.jp", "\"taro yamada\"@example.jp"},
        {"taro@例え.jp", "taro@xn--r8jz45g.jp"},
        {"taro@[192.0.2.1]", "taro@[192.0.2.1]"},
        {"root@localhost", "root@localhost"},
        {"hanako", ""},
        {"a@example.jp,c@example.jp", ""},
        {"a@example.jp c@example.jp", ""},
        {"山田@example.jp", ""},
        {"<taro@example.jp>", ""},
        {"taro@", ""},
        {"@example.jp", ""},
        {"taro@-bad.jp", ""},
        {"taro@exa_mple.jp", ""},
        {"taro@example..jp", ""},
        {"taro\r\n@example.jp", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnvelopeAddress(QString::fromUtf8(c.text)), QString::fromUtf8(c.envelope)) << c.text;
    // 65 letters are one more than the 64 octets SMTP allows before the at sign.
    EXPECT_EQ(EnvelopeAddress(QString(65, u'a') + "@example.jp"), "");
}

// The counts are upper bounds, not exact values: how an unclosed parenthesis or a run of quotes is
// read is left open, as long as the parse ends and doesn't multiply items.
TEST(EMailAddressTest, HostileListsEndQuickly) {
    const QString open = QString(200000, u'(') + "a@b.c";
    const QString quotes = QString(200000, u'"') + ",a@b.c";
    const QString commas = QString(200000, u',');
    EXPECT_LE(TIdEMailAddressList(open).Count(), 1);
    EXPECT_LE(TIdEMailAddressList(quotes).Count(), 2);
    EXPECT_EQ(TIdEMailAddressList(commas).Count(), 0);

    // A fuzzer's input that once ran past its time limit (on a loaded machine): parsed, written
    // back and parsed again, as the fuzz target does.
    QFile f(QStringLiteral(KELTRA_TEST_DATA "/platform/address-list-fuzz.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TIdEMailAddressList list(QString::fromUtf8(f.readAll()));
    const TIdEMailAddressList again(list.EMailAddresses());
    // Text written from a damaged list needn't read back as the same items, so up to twice as many
    // are accepted.
    EXPECT_LE(again.Count(), list.Count() * 2);
}

// --- RFC 822 dates

QDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

struct DateCase {
    const char* text;
    // The moment meant by the text. It is turned into local time inside the loop, under the zone
    // being tested.
    QDateTime utc;
};

// Parses each text under each zone of kTestZones. The result must be the same moment shown as
// local time, so an offset in the text has to be applied first and the zone of the process after
// it.
TEST(Rfc822DateTest, ReadsDialectsAsLocalTimeInEveryZone) {
    // For example, 10:00 at -0500 is 15:00 UTC. Short years are widened: 10 is 2010, 99 is 1999,
    // and 110 counts from 1900 and gives 2010. A leap second is held at 59, and an unknown zone
    // such as XYZ or no zone at all reads as UTC.
    const DateCase cases[] = {
        {"Fri, 15 Jan 2010 10:00:00 +0900", Utc(2010, 1, 15, 1, 0, 0)},
        {"15 Jan 2010 10:00 +0900 (JST)", Utc(2010, 1, 15, 1, 0, 0)},
        {"Friday, 15 January 2010 10:00:00 GMT", Utc(2010, 1, 15, 10, 0, 0)},
        {"Fri, 15 Jan 10 10:00:00 -0500", Utc(2010, 1, 15, 15, 0, 0)},
        {"Fri, 15 Jan 99 10:00:00 EST", Utc(1999, 1, 15, 15, 0, 0)},
        {"Fri, 15 Jan 110 10:00:00 +0000", Utc(2010, 1, 15, 10, 0, 0)},
        {"15-Jan-2010 10:00:00 +05:30", Utc(2010, 1, 15, 4, 30, 0)},
        {"Fri Jan 15 10:00:00 2010", Utc(2010, 1, 15, 10, 0, 0)},
        {"Fri Jan 15 10:00:00 JST 2010", Utc(2010, 1, 15, 1, 0, 0)},
        {"fri, 1 jan 2010 9:05:03 +0900 JST", Utc(2010, 1, 1, 0, 5, 3)},
        {"Thu, 31 Dec 2015 23:59:60 +0000", Utc(2015, 12, 31, 23, 59, 59)},
        {"Sat, 1 Mar 2014 00:00:00 XYZ", Utc(2014, 3, 1, 0, 0, 0)},
        {"1 Mar 2014", Utc(2014, 3, 1, 0, 0, 0)},
        {"15 Sept. 2010 10:00 +0900", Utc(2010, 9, 15, 1, 0, 0)},
        {"Fri, 15 Jan... 2010 10:00:00 +0900", Utc(2010, 1, 15, 1, 0, 0)},
    };
    for (const char* zone : kTestZones) {
        // Must come before both the parse and toLocalTime, which have to see the same zone.
        TzGuard tz(zone);
        for (const auto& c : cases) {
            TDateTime dt;
            ASSERT_TRUE(TryParseRfc822Date(QString::fromLatin1(c.text), &dt)) << zone << " " << c.text;
            EXPECT_EQ(dt.ToQDateTime(), c.utc.toLocalTime()) << zone << " " << c.text;
        }
    }
}

TEST(Rfc822DateTest, RejectsWhatIsNoDate) {
    // These are near misses: 2010 has no 29 February, hour 24 is refused although second 60 is
    // accepted above, and words after the offset are not ignored.
    const char* bad[] = {"",
                         "   ",
                         "金, 15 Jan 2010 10:00:00 +0900",
                         "32 Jan 2010 10:00:00 +0900",
                         "29 Feb 2010 10:00:00 +0900",
                         "15 Foo 2010 10:00:00",
                         "15 Jan 2010 24:00:00",
                         "15 Jan 2010 10:00:00 +0900 trailing words",
                         "2010/01/15 10:00:00",
                         "15 Jan 2010 10:00:00 +2500",
                         "15 Jan 12345 10:00"};
    TzGuard tz("Asia/Tokyo");
    for (const char* text : bad) {
        // A value no parse would leave by chance: it shows that a refused text doesn't touch the
        // caller's variable.
        TDateTime dt(42.0);
        EXPECT_FALSE(TryParseRfc822Date(QString::fromUtf8(text), &dt)) << text;
        EXPECT_EQ(dt.Value(), 42.0);
    }
}

TEST(Rfc822DateTest, LongRunsOfDotsAreNoMonth) {
    // A fuzzer's input: a word of 32,000 dots overflowed the stack while the dots were dropped one
    // call at a time. A megabyte of them would do so in any build.
    QFile f(QStringLiteral(KELTRA_TEST_DATA "/platform/rfc822date-dots-fuzz.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TDateTime dt;
    EXPECT_FALSE(TryParseRfc822Date(QString::fromUtf8(f.readAll()), &dt));
    // The dots stand between a day and a year, where the month belongs; 1 << 20 is 1,048,576 of
    // them.
    EXPECT_FALSE(
        TryParseRfc822Date(QStringLiteral("15 ") + QString(1 << 20, u'.') + QStringLiteral(" 2010"), &dt));
}

TEST(Rfc822DateTest, LocalOffsetFollowsTheZone) {
    const struct {
        const char* zone;
        const char* offset;
        const char* abbreviation;
    } cases[] = {{"Asia/Tokyo", "+0900", "JST"},
                 {"UTC", "+0000", "UTC"},
                 {"Asia/Kolkata", "+0530", "IST"},
                 {"America/New_York", "-0500", "EST"}};
    for (const auto& c : cases) {
        TzGuard tz(c.zone);
        // A January date, because New York is at -0500 and EST in winter but not in summer. The
        // offset passes through as minutes: -300 is written "-0500", and Kolkata's 330 "+0530".
        const TDateTime winter = TDateTime::EncodeDate(2010, 1, 15);
        EXPECT_EQ(FormatUtcOffset(LocalUtcOffsetMinutes(winter)), c.offset) << c.zone;
        EXPECT_EQ(LocalZoneAbbreviation(winter), c.abbreviation) << c.zone;
    }
}

// --- uudecode

TEST(UUDecoderTest, DecodesLinesAndCutsShortOnes) {
    // The first character is the byte count: '#' is 35 - 32 = 3. The next four give six bits each
    // in the same way, 16, 54, 5 and 52, and together make the three bytes 67, 97 and 116, "Cat".
    EXPECT_EQ(UUDecodeLine("#0V%T"), "Cat");
    EXPECT_EQ(UUDecodeLine("&86)C9&5F"), "abcdef");
    // A backquote as the count means zero bytes, the usual last line of a uuencoded block.
    EXPECT_EQ(UUDecodeLine("`"), "");
    EXPECT_EQ(UUDecodeLine(""), "");
    // The count says 6 but only one group follows: three bytes come out.
    EXPECT_EQ(UUDecodeLine("&86)C"), "abc");
    // A group cut after two characters still gives its first byte.
    EXPECT_EQ(UUDecodeLine("!80"), "a");
    // Blank and backquote both mean zero.
    EXPECT_EQ(UUDecodeLine("#````"), QByteArray(3, '\0'));
    // Blank is 32 - 32 = 0. Backquote is 96 - 32 = 64, which is also 0 in its low six bits.
    EXPECT_EQ(UUDecodeLine("#    "), QByteArray(3, '\0'));
    // Noise bytes never read past the line.
    const QByteArray noise("M\xff\x80\x01\n\r", 6);
    // 'M' is 77 - 32 = 45, the count this line claims, so no more than 45 bytes may come out
    // however bad the rest is.
    EXPECT_LE(UUDecodeLine(noise).size(), 45);
}

} // namespace
