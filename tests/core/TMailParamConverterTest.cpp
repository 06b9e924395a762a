/*
 * Checks how decoded mails are turned into CSV rows. MailRun splits the parameters by position and
 * takes each mail through the converter's steps: header values, then address fields, then the
 * body, which also builds the rows. The steps of one mail share a value map, while the parameters
 * stay with the run, and line numbers go on from one mail to the next. Most tests use a fake mail
 * with fixed headers and body; the last one parses real messages. Tests that compare dates fix the
 * time zone first.
 */
#include "TMailParamConverter.h"
#include "../platform/TzGuard.h"
#include "Exceptions.h"
#include "TMail.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace {

using P = TOrderedParamString;

// The column number serves as both search order and column order, so it alone decides where a
// value lands in the row.
P Param(int pos, const QString& key, int column, int rowType = P::rtSingleLine) {
    return P(column, key, column, QStringLiteral("f%1").arg(column), rowType, pos, false, false, true, 0,
             true, 0, false, 0, QString(), false, false, false, 2, false, 0, QString());
}

// A mail as the mail model hands it over: decoded header map and body lines.
class TFakeMail : public TBasicMail {
public:
    TFakeMail(THeaderMap headers, QStringList body, QStringList attached = {})
        : FHeaders(std::move(headers)), FBody(std::move(body)), FAttached(std::move(attached)) {}
    THeaderMap GetHeaderMap() const override { return FHeaders; }
    QStringList GetBody() const override { return FBody; }
    QString GetBoundary() const override { return QString(); }
    QStringList GetAttachedFileNames() const override { return FAttached; }

private:
    THeaderMap FHeaders;
    QStringList FBody;
    QStringList FAttached;
};

// What the converter does for one mail.
struct MailRun {
    std::vector<P> all;
    std::vector<P> body;
    std::vector<P> header;
    bool repeat = false;

    explicit MailRun(std::vector<P> params, bool repeat_ = false) : all(std::move(params)), repeat(repeat_) {
        // Both lists hold copies in the order of the full list, so a later change to an entry of
        // the full list does not reach them. Parameters with another position stay only in the
        // full list.
        for (const P& p : all) {
            if (p.GetPosType() == P::ptBody)
                body.push_back(p);
            else if (p.GetPosType() == P::ptHeader)
                header.push_back(p);
        }
    }
    TParamRows Mail(const TBasicMail& mail) {
        // Values and rows start empty for each mail, so nothing found in one mail can show up in
        // the next.
        TParamValueMap values;
        TParamRows rows;
        TMailParamConverter::MakeHeaderMap(mail.GetHeaderMapWithAttachedFileNames(), header, values);
        // This works on the values already in the map, so it has to run after the headers are
        // collected and before Convert copies them into rows.
        TMailParamConverter::MakeAddressFields(values);
        TMailParamConverter::Convert(mail.GetBody(), body, all, repeat, values, rows);
        return rows;
    }
};

// The To header spans two lines and mixes three ways of writing an address. The body has three
// pairs of product and quantity, between lines that match no key.
TFakeMail Orders() {
    return TFakeMail({{"FROM:", {"山田太郎 <taro@example.jp>"}},
                      {"TO:", {"a@example.jp, Bee <b@example.jp>,", "\"C\" <c@example.jp>"}},
                      {"SUBJECT:", {"注文"}},
                      {"DATE:", {"Tue, 10 May 2005 11:26:39 -0600"}}},
                     {"ご注文ありがとうございます。", "商品：りんご", "数量：3", "商品：みかん", "数量：10",
                      "商品：ぶどう", "数量：1", "以上"},
                     {"見積書.pdf", "地図.png"});
}

} // namespace

TEST(TMailParamConverterTest, HeaderValues) {
    TzGuard tz("Asia/Tokyo");
    const TFakeMail mail = Orders();
    // Two parameters read the same header, one for the name and one for the address. The second
    // writes its key in lower case, which still matches.
    P from = Param(P::ptHeader, "From:", 0);
    from.SetMailName(true);
    P fromAddress = Param(P::ptHeader, "from:", 1);
    fromAddress.SetMailAddress(1);
    // X-Missing is not in the mail and Subject lacks its colon, so neither finds a value. Both
    // still take up their columns, as empty text.
    MailRun run({from, fromAddress, Param(P::ptHeader, "Date:", 2),
                 Param(P::ptHeader, "[添付ファイル名]:", 3), Param(P::ptHeader, "X-Missing:", 4),
                 Param(P::ptHeader, "Subject", 5), P::CreateBlankParam("blank")});
    run.all.back().SetFieldOrder(6);
    const TParamRows rows = run.Mail(mail);
    ASSERT_EQ(rows.size(), 1u);
    // 11:26:39 at -0600 is 17:26:39 UTC, which in Tokyo is 02:26:39 on the next day.
    EXPECT_EQ(rows[0], (TParamRow{"山田太郎", "taro@example.jp", "2005/05/11 02:26:39",
                                  "見積書.pdf\r\n地図.png", "", "", ""}));
}

TEST(TMailParamConverterTest, FormatDate) {
    TzGuard tz("Asia/Tokyo");
    EXPECT_EQ(TMailParamConverter::FormatDate("Sun, 8 May 2005 14:09:11 -0500"), "2005/05/09 04:09:11");
    EXPECT_EQ(TMailParamConverter::FormatDate("Mon, 2 Jan 2006 03:04:05 +0900"), "2006/01/02 03:04:05");
    // Text that cannot be read as a date is passed through unchanged, so the column still shows
    // what the mail said.
    EXPECT_EQ(TMailParamConverter::FormatDate("いつか"), "いつか");
    EXPECT_EQ(TMailParamConverter::FormatDate(""), "");
}

TEST(TMailParamConverterTest, AddressesAndFoldedHeaders) {
    const TFakeMail mail = Orders();
    P all = Param(P::ptHeader, "To:", 0);
    // -1 asks for all addresses. They come one to a line, without display names, and include the
    // one on the second header line.
    all.SetMailAddress(-1);
    MailRun run({all, Param(P::ptHeader, "To:", 1), Param(P::ptHeader, "Subject:", 2)});
    const TParamRows rows = run.Mail(mail);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "a@example.jp\r\nb@example.jp\r\nc@example.jp");
    EXPECT_EQ(rows[0][1].count("\r\n"), 1); // two header lines joined
    EXPECT_EQ(rows[0][2], "注文");
}

TEST(TMailParamConverterTest, RepeatGivesOneRowPerOccurrence) {
    const TFakeMail mail = Orders();
    const auto params = std::vector<P>{Param(P::ptHeader, "Subject:", 0), Param(P::ptBody, "商品：", 1),
                                       Param(P::ptBody, "数量：", 2)};

    MailRun once(params);
    // Without the repeat flag the first occurrence of each key counts.
    EXPECT_EQ(once.Mail(mail), (TParamRows{{"注文", "りんご", "3"}}));

    MailRun repeat(params, true);
    // Each product starts a row with its own quantity, and the subject, found once in the header,
    // is repeated in all three.
    EXPECT_EQ(repeat.Mail(mail),
              (TParamRows{{"注文", "りんご", "3"}, {"注文", "みかん", "10"}, {"注文", "ぶどう", "1"}}));

    // Nothing found still gives one row, with or without the repeat flag.
    MailRun none({Param(P::ptHeader, "Subject:", 0), Param(P::ptBody, "無い：", 1)}, true);
    EXPECT_EQ(none.Mail(mail), (TParamRows{{"注文", ""}}));
}

TEST(TMailParamConverterTest, RepeatWithLineNumbersEndsAndNumbersTheRows) {
    const TFakeMail mail = Orders();
    P number = P::CreateLineNumberParam("No");
    number.SetFieldOrder(0);
    // The line number column can be filled in any row, so the products alone have to end the
    // repeat: three of them, three rows.
    MailRun run({number, Param(P::ptBody, "商品：", 1)}, true);
    EXPECT_EQ(run.Mail(mail), (TParamRows{{"1", "りんご"}, {"2", "みかん"}, {"3", "ぶどう"}}));
    // The next mail goes on where this one ended.
    EXPECT_EQ(run.Mail(mail), (TParamRows{{"4", "りんご"}, {"5", "みかん"}, {"6", "ぶどう"}}));

    // Without the repeat flag every mail gives one numbered row, found or not.
    MailRun plain({number, Param(P::ptBody, "無い：", 1)});
    // The first run had counted to 6, yet this one starts at 1, because each MailRun has its own
    // copies of the parameters.
    EXPECT_EQ(plain.Mail(mail), (TParamRows{{"1", ""}}));
    EXPECT_EQ(plain.Mail(mail), (TParamRows{{"2", ""}}));
}

TEST(TMailParamConverterTest, LineNumberColumnAfterAListKeepsTheList) {
    const TFakeMail mail({}, {"Items:", "pen", "ink", "Thanks: bye"});
    P number = P::CreateLineNumberParam("No");
    number.SetFieldOrder(1);
    P items = Param(P::ptBody, "Items:", 0, P::rtMultiLine);
    items.SetStartLine(false);
    // The list runs until the line with the next key, Thanks:. The line number parameter stands
    // between the two but has no text in the body, so it must neither end the list nor empty it.
    MailRun run({items, number, Param(P::ptBody, "Thanks:", 2)});
    EXPECT_EQ(run.Mail(mail), (TParamRows{{"pen\r\nink", "1", "bye"}}));
}

TEST(TMailParamConverterTest, EqualColumnOrdersShareOneValue) {
    const TFakeMail mail = Orders();
    MailRun run(
        {Param(P::ptHeader, "Subject:", 0), Param(P::ptBody, "商品：", 1), Param(P::ptBody, "数量：", 1)});
    const TParamRows rows = run.Mail(mail);
    ASSERT_EQ(rows.size(), 1u);
    // The row keeps one cell for each parameter even though two of them claim column 1, and both
    // of those cells show the shared value.
    ASSERT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][1], rows[0][2]);
    EXPECT_EQ(rows[0][1], "3"); // the later parameter's value replaces the earlier one
}

TEST(TMailParamConverterTest, InvalidKeyExpressionFailsTheMail) {
    const TFakeMail mail = Orders();
    // The parenthesis is never closed, so the key is not a valid regular expression. The error
    // leaves the whole conversion instead of giving an empty column.
    P bad = Param(P::ptBody, "商品(", 0);
    bad.SetRegExp(true);
    MailRun run({bad});
    EXPECT_THROW(run.Mail(mail), ERegularExpressionError);
}

// Real messages through the mail model, as the converter hands them over.
TEST(TMailParamConverterTest, CorpusMails) {
    TzGuard tz("Asia/Tokyo");
    // The file is closed when the lambda returns, so the mail has to read all it needs from it
    // while being constructed.
    const auto parse = [](const char* name) {
        QFile f(QStringLiteral(KELTRA_CORPUS "/mail-gem/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return std::make_unique<TMail>(f, TParseOption{}, 0xFFFF, QString());
    };

    const auto pdf = parse("attachment_emails/attachment_pdf.eml");
    P from = Param(P::ptHeader, "From:", 0);
    from.SetMailName(true);
    P fromAddress = Param(P::ptHeader, "From:", 1);
    fromAddress.SetMailAddress(1);
    MailRun run(
        {from, fromAddress, Param(P::ptHeader, "Date:", 2), Param(P::ptHeader, "[添付ファイル名]:", 3)});
    EXPECT_EQ(run.Mail(*pdf),
              (TParamRows{{"Test Tester", "xxxx@xxxx.com", "2005/05/11 02:26:39", "broken.pdf"}}));

    const auto japanese = parse("multi_charset/japanese_iso_2022.eml");
    P to = Param(P::ptHeader, "To:", 1);
    to.SetMailName(true);
    // The last parameter has an empty key, so there is nothing to search for and the text of the
    // body itself becomes the value.
    MailRun jp({Param(P::ptHeader, "Subject:", 0), to, Param(P::ptBody, "", 2)});
    EXPECT_EQ(jp.Mail(*japanese), (TParamRows{{"まみむめも", "みける", "すみません。"}}));
}
