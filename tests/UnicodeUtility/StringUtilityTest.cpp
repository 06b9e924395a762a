/*
 * Pins down the exact results of TUtility's static text and byte helpers, and of TRegexUtility,
 * with literal inputs and outputs. The splitting tests run one table through several overloads, so
 * a row added there must hold for QString and QByteArray alike. Elsewhere one call mostly stands
 * for one rule, often an edge case. The tests share no changing state and can run in any order.
 */
#include "StringUtility.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct SplitCase {
    const char* text;
    // The number of entries also picks the overload: one entry tests the form for a single
    // delimiter, several test the form for a list.
    QStringList seps;
    bool ret;
    QStringList pieces;
};

TEST(SplitTest, OneOrSeveralDelimiters) {
    // The two forms differ at the end of the text. With one delimiter "a,b," leaves a last empty
    // piece and "" gives one empty piece; with a list the first gives just "a" and "b" and the
    // second nothing. An empty delimiter matches nowhere in either form.
    const SplitCase cases[] = {
        {"a,b,", {","}, false, {"a", "b", ""}},
        {"a,b", {","}, true, {"a,", "b"}},
        {"", {","}, false, {""}},
        {"abc", {""}, false, {"abc"}},
        {"a::b::", {"::"}, false, {"a", "b", ""}},
        {"a,b,", {"\r\n", ","}, false, {"a", "b"}},
        {"", {"\r\n", ","}, false, {}},
        {"a\r\nb\rc\nd", {"\r\n", "\r", "\n"}, true, {"a\r\n", "b\r", "c\n", "d"}},
        {"a\r\nb", {"\r", "\r\n"}, false, {"a", "\nb"}}, // at equal positions the first listed wins
        {"xabx", {"ab", "b", ""}, false, {"x", "x"}},
    };
    for (const auto& c : cases) {
        const QString text = U(c.text);
        const QStringList got = c.seps.size() == 1 ? TUtility::Split(text, c.seps[0], c.ret)
                                                   : TUtility::Split(text, c.seps, c.ret);
        EXPECT_EQ(got, c.pieces) << c.text;
        // The byte overloads follow the same rules.
        QList<QByteArray> seps, want;
        for (const auto& s : c.seps)
            seps.append(s.toUtf8());
        for (const auto& p : c.pieces)
            want.append(p.toUtf8());
        const QList<QByteArray> bytes = c.seps.size() == 1 ? TUtility::Split(text.toUtf8(), seps[0], c.ret)
                                                           : TUtility::Split(text.toUtf8(), seps, c.ret);
        EXPECT_EQ(bytes, want) << c.text;
    }
}

TEST(SplitTest, SplitLineOfTextsAndBytes) {
    // CR LF is one break, while CR CR and LF CR are two with an empty line between. A break at the
    // very end adds no further line, so a lone CR LF is one empty line and "" is none.
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUtility::SplitLine(U(c.text)), c.lines) << c.text;
        QList<QByteArray> want;
        for (const auto& l : c.lines)
            want.append(l.toUtf8());
        EXPECT_EQ(TUtility::SplitLine(QByteArray(c.text)), want) << c.text;
        QByteArray buffer(c.text);
        const QList<QByteArray> shared = TUtility::SplitLineShared(buffer);
        EXPECT_EQ(shared, want) << c.text;
        // The byte just after size() is read on purpose: a line lies inside a larger allocation,
        // and code that takes constData() as a C string relies on a zero where the break stood.
        for (const QByteArray& line : shared)
            EXPECT_EQ(line.constData()[line.size()], '\0') << c.text;
    }
}

TEST(SplitTest, SharedLinesBehaveAsTheirOwn) {
    QByteArray buffer("first\r\nsecond\nthird");
    QList<QByteArray> lines = TUtility::SplitLineShared(buffer);
    // The copy shares its bytes with the lines, so it shows whether an edit below detaches first.
    // Growing "first" in place, for instance, would run over "second".
    const QList<QByteArray> copy = lines;
    buffer = QByteArray(); // the lines keep the allocation alive
    lines[0].append("-more");
    lines[1].replace("sec", "SEC");
    lines[2].prepend('>');
    EXPECT_EQ(lines, (QList<QByteArray>{"first-more", "SECond", ">third"}));
    EXPECT_EQ(copy, (QList<QByteArray>{"first", "second", "third"}));
    // The last holder of the allocation may grow into the room of lines already gone.
    QByteArray again("x\ny\nz");
    QByteArray middle = TUtility::SplitLineShared(again).at(1);
    // The temporary list is already gone, so clearing again leaves middle as the only holder.
    // Otherwise the append would test the shared case a second time.
    again = QByteArray();
    middle.append("123456789");
    EXPECT_EQ(middle, "y123456789");
    // A raw buffer is copied before its breaks are overwritten.
    static const char raw[] = "a\nb";
    QByteArray outside = QByteArray::fromRawData(raw, 3);
    EXPECT_EQ(TUtility::SplitLineShared(outside), (QList<QByteArray>{"a", "b"}));
    EXPECT_STREQ(raw, "a\nb");
}

TEST(SplitTest, LongInputsSplitInLinearTime) {
    // One delimiter missing from a long text must not be searched for again at every piece.
    const QByteArray lines = QByteArray("x,").repeated(200000);
    // The text is 400,000 bytes long and holds no CR LF. Looking for it afresh at each of the
    // 200,000 commas would read about 40 billion bytes. The list form gives no empty piece after
    // the last comma, hence exactly 200,000.
    EXPECT_EQ(TUtility::Split(lines, QList<QByteArray>{"\r\n", ","}, false).size(), 200000);
    const QByteArray megabyteLine(4 << 20, 'a');
    EXPECT_EQ(TUtility::SplitLine(megabyteLine).size(), 1);
}

TEST(SearchTest, PositionsAreOneBased) {
    QString found;
    // The nearest match wins over the order of the list: LF at 3 comes before the CR LF at 6,
    // though CR LF is listed first. From 4 on, CR LF at 6 beats the LF at 7 that is part of it.
    EXPECT_EQ(TUtility::MultiStrPos("ab\ncd\r\n", {"\r\n", "\n"}, 1, &found), 3);
    EXPECT_EQ(found, "\n");
    EXPECT_EQ(TUtility::MultiStrPos("ab\ncd\r\n", {"\r\n", "\n"}, 4, &found), 6);
    EXPECT_EQ(found, "\r\n");
    EXPECT_EQ(TUtility::MultiStrPos("abc", {"x", ""}, 1, &found), 0);
    EXPECT_EQ(TUtility::PosEx(QString("b"), QString("abab"), 3), 4);
    EXPECT_EQ(TUtility::PosEx(QString("b"), QString("abab"), 5), 0);
    EXPECT_EQ(TUtility::PosEx(QByteArray("b"), QByteArray("abab"), 1), 2);
    EXPECT_EQ(TUtility::RightPos("ab", "abab"), 3);
    EXPECT_EQ(TUtility::RPos("abab", "x"), 0);
    // Matches don't overlap: "aa" fits at 1, 2 and 3, but only 1 and 3 are counted.
    EXPECT_EQ(TUtility::CountString(QString("aaaa"), QString("aa")), 2);
    EXPECT_EQ(TUtility::CountString(QByteArray("abc"), QByteArray()), 0);
}

TEST(TrimTest, TrimsControlsBlanksAndIdeographicSpace) {
    const QString framed = U("\t 　本文 a　 \t");
    EXPECT_EQ(TUtility::Trim(framed), U("本文 a"));
    EXPECT_EQ(TUtility::TrimLeft(framed), U("本文 a　 \t"));
    EXPECT_EQ(TUtility::TrimRight(framed), U("\t 　本文 a"));
    // The no-break space stays, whereas QString::trimmed would remove it, so the two can't be
    // exchanged.
    EXPECT_EQ(TUtility::Trim(U("\u00A0x\u00A0")), U("\u00A0x\u00A0"));
    EXPECT_EQ(TUtility::TrimMultiLine(" a \r\n\tb\t\n\n c"), "a\r\nb\n\nc");
    EXPECT_EQ(TUtility::TrimMultiLine(""), "");
    EXPECT_EQ(TUtility::DeleteLastReturn("a\r\n\n\r"), "a");
    EXPECT_EQ(TUtility::DeleteLastReturn("\r\n"), "");
    EXPECT_EQ(TUtility::DequotedStr("''a'b'", u'\''), "a'b");
    EXPECT_EQ(TUtility::DequotedStr("'''", u'\''), "");
    EXPECT_EQ(TUtility::DeleteReturn("a\r\nb\rc\n"), "abc");
    EXPECT_EQ(TUtility::TrimNullText(QString::fromLatin1("a\0b\0", 4)), "ab");
    // A run of breaks shrinks to its first one, so CR LF, CR LF, LF after "a" leaves CR LF.
    EXPECT_EQ(TUtility::DeleteBlankLine("a\r\n\r\n\nb\n\nc"), "a\r\nb\nc");
}

TEST(WidthTest, CutsAndWrapsByDisplayColumns) {
    // Each of these characters takes two columns. Two need 4 and a third would need 6, so a limit
    // of 5 leaves one column unused.
    EXPECT_EQ(TUtility::SetByteLength(U("日本語"), 5), U("日本"));
    EXPECT_EQ(TUtility::SetByteLength(U("日本語"), 6), U("日本語"));
    EXPECT_EQ(TUtility::SetByteLength(U("abc"), 0), "");
    EXPECT_EQ(TUtility::SetByteLength(U("ｱｲｳ"), 2), U("ｱｲ"));   // half-width kana count one
    EXPECT_EQ(TUtility::SetByteLength(U("○×"), 3), U("○"));     // ambiguous counts two
    EXPECT_EQ(TUtility::SetByteLength(U("a𠀋b"), 3), U("a𠀋")); // a surrogate pair is one wide character
    EXPECT_EQ(TUtility::SetByteLength(U("a𠀋b"), 2), U("a"));

    EXPECT_EQ(TUtility::WordRapSingleLine("abcdefghij", 4, "\r\n"), "abcd\r\nefgh\r\nij");
    EXPECT_EQ(TUtility::WordRapSingleLine(U("日本語"), 3, "\n"), U("日\n本\n語"));
    EXPECT_EQ(TUtility::WordRapSingleLine("ab\r\ncdef", 3, "|"), "ab\r\ncde|f");
    EXPECT_EQ(TUtility::WordRap(U("ab日"), 3, "|"), U("ab|日"));
    EXPECT_EQ(TUtility::WordRapSingleLine("abc", 0, "|"), "abc");
    // A pair is never split by an inserted line feed.
    EXPECT_EQ(TUtility::WordRapSingleLine(U("a𠀋𠀋"), 2, "|"), U("a|𠀋|𠀋"));
    EXPECT_FALSE(TUtility::IsSingleLengthChar(U'日'));
    EXPECT_TRUE(TUtility::IsSingleLengthChar(U'ｱ'));
    EXPECT_EQ(TUtility::EastAsianWidth(U'○'), eawAmbiguous);
}

TEST(UrlTest, DecodesAndReportsBadEscapes) {
    EXPECT_EQ(TUtility::UrlDecode(QByteArray("%1B%24B")), QByteArray("\x1b\x24\x42"));
    EXPECT_EQ(TUtility::UrlDecode(QByteArray("a+b%%c")), QByteArray("a b%c"));
    EXPECT_EQ(TUtility::UrlDecode(QByteArray("ab\0cd", 5)), QByteArray("ab"));
    EXPECT_EQ(TUtility::UrlDecode(QByteArray()), QByteArray());
    try {
        // The escape breaks off after one digit. This and an escape with wrong digits get
        // different messages, so the text is compared and not just the exception's type.
        TUtility::UrlDecode(QByteArray("%4"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(
            e.Message(),
            U("URL 形式 (%XX) でエンコードされた文字列 (位置 1) をデコードする際にエラーが発生しました"));
    }
    try {
        TUtility::UrlDecode(QByteArray("%zz"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), U("位置 1 にある URL エンコードされた文字 (%zz) は無効です"));
    }
    EXPECT_EQ(TUtility::HTTPEncode(QByteArray("a b-_.~\x82\xa0")), QByteArray("a%20b-_.%7E%82%A0"));
    EXPECT_EQ(TUtility::HTTPEncode(QByteArray("a\0b", 3)), QByteArray("a"));
    // Text: escapes and plain characters both become bytes of the code page.
    EXPECT_EQ(TUtility::UrlDecode(U("%93%FA本"), 932), QByteArray("\x93\xfa\x96\x7b"));
    EXPECT_EQ(TUtility::UrlEncode(U("日本 a"), 932), "%93%FA%96%7B%20a");
    // The number is a Windows code page: 65001 is UTF-8 and gives three bytes where 932 above
    // gives two for the same character.
    EXPECT_EQ(TUtility::UrlEncode(U("日"), 65001), "%E6%97%A5");
}

TEST(RegexTest, CapturesAndErrors) {
    EXPECT_EQ(TRegexUtility::GetRegexText("No. 123-4", "(\\d+)-(\\d)"), "123");
    EXPECT_EQ(TRegexUtility::GetRegexText("abc", "b"), "");
    EXPECT_EQ(TRegexUtility::GetRegexText("", "(a)"), "");
    EXPECT_EQ(TRegexUtility::GetRegexText("ABC", "(b)", QRegularExpression::CaseInsensitiveOption), "B");
    EXPECT_EQ(TUtility::GetRegexTextList("k=v;", "(\\w)=(\\w)"), QStringList({"k", "v"}));
    EXPECT_TRUE(TUtility::GetRegexTextList("x", "(\\d)").isEmpty());
    EXPECT_TRUE(TUtility::IsMatchRegex(U("件名：注文"), U("注文$")));
    EXPECT_THROW(TUtility::IsMatchRegex("a", "(a"), ERegularExpressionError);
    EXPECT_FALSE(TUtility::ValidateRegexp("(a"));
    EXPECT_TRUE(TUtility::ValidateRegexp("a+"));
    EXPECT_TRUE(TUtility::IsUrl("https://example.jp/a?b=c&d=%20#x"));
    EXPECT_FALSE(TUtility::IsUrl("ftp://example.jp/"));
    EXPECT_FALSE(TUtility::IsUrl("http://example.jp/ space"));
}

TEST(SmallHelpersTest, BehaveAsDocumented) {
    EXPECT_EQ(TUtility::Capitalize("hELLO wORLD"), "Hello world");
    EXPECT_EQ(TUtility::Capitalize(""), "");
    EXPECT_EQ(TUtility::CheckReturn(QString("a\nb\nc\r\n")), IS_RETURN_LF);
    EXPECT_EQ(TUtility::CheckReturn(QByteArray("a\rb\rc")), IS_RETURN_CR);
    EXPECT_EQ(TUtility::CheckReturn(QString("a\r\nb\r\nc\n")), IS_RETURN_CRLF);
    EXPECT_EQ(TUtility::ConvertFileSystemName(U("a\\b/c:d*e?f\"g<h>i|j\tk\r\n")),
              U("a￥b／c：d＊e？f”g＜h＞i｜jk"));
    EXPECT_EQ(TUtility::Crlf2Br("a\r\nb\rc\nd"), "a<br />b<br />c<br />d");
    EXPECT_EQ(TUtility::ExtractQuoted("\"a\"\"b\"c", u'"'), "a\"b");
    EXPECT_EQ(TUtility::ExtractQuoted("x\"a\"", u'"'), "");
    EXPECT_EQ(TUtility::GetRangeText("head[body]tail", "[", "]"), "body");
    EXPECT_EQ(TUtility::GetRangeText("head[body", "(", "]"), "head[body");
    EXPECT_TRUE(TUtility::Has({1, 2, 3}, 2));
    EXPECT_TRUE(TUtility::IsAsciiOnly(QByteArray("abc")));
    EXPECT_FALSE(TUtility::IsAsciiOnly(U("abç")));
    EXPECT_TRUE(TUtility::IsInt("0123"));
    EXPECT_FALSE(TUtility::IsInt(""));
    EXPECT_FALSE(TUtility::IsInt(U("１２")));
    // Bytes beyond ASCII must stay as they are, since in a multi-byte encoding one may be part of
    // a character. 0xC1 is a capital letter in Latin-1 and would change there.
    EXPECT_EQ(TUtility::LowerCase(QByteArray("AbC\xC1")), QByteArray("abc\xC1"));
    EXPECT_EQ(TUtility::UpperCase(QByteArray("aBc\xE1")), QByteArray("ABC\xE1"));
    EXPECT_EQ(TUtility::RemoveHtmlTag("<p>a<b>b</b></p> > c <d"), "ab > c <d");
    // Every run of digits is grouped by itself, even the one behind a decimal point, so .6789
    // becomes .6,789.
    EXPECT_EQ(TUtility::ToCommaText("1234567 and -12345.6789 or 123"), "1,234,567 and -12,345.6,789 or 123");
    // A kana and its sound mark merge into one character. At the end ｶ has no form with ﾟ, so
    // those three stay separate.
    EXPECT_EQ(TUtility::ToZenkaku(U("ｶﾞｷﾞﾊﾟｳﾞｱｲｳ｡｢ｰ｣ｶﾟﾞ")), U("ガギパヴアイウ。「ー」カ゜゛"));
    EXPECT_EQ(TUtility::HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    EXPECT_EQ(TUtility::HTMLUnescape("&lt;&#x65E5;&#26412;&amp;&bogus;&"), U("<日本&&bogus;&"));

    QStringList list{"a", "b", "c"};
    TUtility::StringListSwap(list, 0, 2);
    EXPECT_EQ(list, QStringList({"c", "b", "a"}));
    // Valid indexes are 0 to 2. The failed swap must leave the list as it was, as the joined text
    // below shows.
    EXPECT_THROW(TUtility::StringListSwap(list, 0, 3), EStringListError);
    TUtility::AddStringsFromStringDynArray(list, {"d"});
    EXPECT_EQ(TUtility::Join(list, "-"), "c-b-a-d");
    TRawByteStringsEnumerator e({"x", "y"});
    EXPECT_EQ(TUtility::Join(e, ","), QByteArray("x,y"));
    TRawByteStringsEnumerator none({});
    EXPECT_EQ(TUtility::Join(none, ","), QByteArray());
}

TEST(SmallHelpersTest, ParsesCommandLinesByWindowsRules) {
    // Backslashes count only in front of a quote: two of them give one and the quote still opens a
    // quoted part, while a single one makes the quote literal. Elsewhere they stay as written. An
    // unclosed quote runs to the end of the line.
    const struct {
        const char* line;
        QStringList args;
    } cases[] = {
        {"", {}},
        {"  a  b ", {"a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -a", {"C:\\Program Files\\x.exe", "-a"}},
        {"a\\\\\"b c\" d", {"a\\b c", "d"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\b", {"a\\\\b"}},
        {"\"unterminated arg", {"unterminated arg"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUtility::ParseCommandLine(c.line), c.args) << c.line;
}

} // namespace
