/*
 * Checks the way from a charset name or raw bytes to text and back. The TCodePage tests settle
 * which number a name stands for; the TStringUtils and TUtility tests convert with such numbers,
 * guess them from bytes, and load and save files. Between the tables and the caller lie character
 * fixes for the Japanese code pages, so several expectations differ from a plain table conversion.
 * 0xFFFF stands for "no code page": lookups return it, ToUnicode then widens each byte, and
 * AnsiToAnsi hands the bytes back.
 */
#include "CodePageConv.h"
#include "Exceptions.h"
#include "FileUtils.h"
#include "StringUtility.h"
#include "UtilityCommon.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Utility::Common::TCodePage;
using Utility::Common::TStringUtils;

namespace {

// The length is taken up to the first NUL, so inputs with a 0x00 inside are built with an explicit
// size instead. Literals are split where the next character is a hex digit, since "\xBF" and "A"
// written together would be read as one escape.
QByteArray B(const char* s) {
    return QByteArray(s);
}
QString U(const char16_t* s) {
    return QStringView(s).toString();
}

// The whole name has to match, whatever its case. These numbers are not those of the other two
// lookups: "euc-jp" is 20932 here and 51932 through CharsetToCodePage, and "_iso-2022-jp" is 50221
// here but 50220 when searched for inside text.
TEST(TCodePageTest, ExactLookup) {
    const struct {
        const char* name;
        uint16_t expected;
    } cases[] = {
        {"shift_jis", 932},
        {"WiNdOwS-31j", 932},
        {"windows-31J", 932},
        {"euc-jp", 20932}, // table, not 51932
        {"csISO2022JP", 50220},
        {"_iso-2022-jp", 50221},
        {"utf-8", 65001},
        {"UTF7", 65000},
        {"us-ascii", 20127},
        {"PDC", 50220},
        {"pdc", 50220},
        {"x-mac-japanese", 10001},
        {"windows-1252", 1252},
        {"no-such-charset", 0xFFFF},
        {"", 0xFFFF},
        // Labels read as browsers read them, but the names of US-ASCII stay US-ASCII.
        {"iso-8859-1", 1252},
        {"gb2312", 936},
        {"ks_c_5601-1987", 949},
        {"tis-620", 874},
        {"ansi_x3.4-1968", 20127},
        {"ANSI_X3.4-1986", 20127},
        {"x-user-defined", 0xFFFF},
    };
    const TCodePage& table = TCodePage::GetInstance();
    for (const auto& c : cases)
        EXPECT_EQ(table.GetCodePage(QString::fromLatin1(c.name)), c.expected) << c.name;
    // A charset name from a hostile header: long, non-ASCII.
    EXPECT_EQ(table.GetCodePage(QString(100000, QChar(u'あ'))), 0xFFFF);
}

// A short name of an earlier group wins over a longer name of a later one, so "shift_jis" gives
// 50220 here and 932 in the exact lookup. The order of the groups is thus part of the result, and
// a change to it shows up in this test.
TEST(TCodePageTest, SearchInsideText) {
    const struct {
        const char* text;
        uint16_t expected;
    } cases[] = {
        // The "JIS" of the earlier group is found inside "SHIFT_JIS".
        {"text/plain; charset=shift_jis", 50220},
        {"text/plain; charset=\"euc-jp\"", 20932},
        {"charset=unicode-1-1-utf-8", 20127}, // its "CODE"
        {"charset=_iso-2022-jp", 50220},      // never 50221
        {"charset=utf-7", 65000},
        {"charset=windows-31j", 932},
        {"", 0xFFFF},
        {"text/html", 0xFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCodePage::GetCodePageFromString(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// Several code pages share a name, so going to the name and back may end at another number: 20932
// gives "euc-jp", which CharsetToCodePage turns into 51932, and 50222 comes back as 50220.
TEST(TCodePageTest, CharsetNamesAndMarks) {
    const struct {
        uint16_t cp;
        const char* name;
    } cases[] = {{0, "shift_jis"},       {932, "shift_jis"},     {20932, "euc-jp"},         {51932, "euc-jp"},
                 {50220, "iso-2022-jp"}, {50221, "csISO2022JP"}, {50222, "iso-2022-jp"},    {65000, "utf-7"},
                 {65001, "utf-8"},       {20127, "us-ascii"},    {10001, "x-mac-japanese"}, {0xFFFF, ""},
                 {1252, "windows-1252"}};
    for (const auto& c : cases)
        EXPECT_EQ(TCodePage::CodePageToCharset(c.cp), QString::fromLatin1(c.name)) << c.cp;
    EXPECT_EQ(TCodePage::CharsetToCodePage("EUC-JP"), 51932);
    EXPECT_EQ(TCodePage::CharsetToCodePage("iso-2022-jp"), 50220);
    EXPECT_EQ(TCodePage::CharsetToCodePage("cp932"), 932);

    EXPECT_EQ(TCodePage::GetPreamble(65001), B("\xEF\xBB\xBF"));
    EXPECT_EQ(TCodePage::GetPreamble(1200), B("\xFF\xFE"));
    EXPECT_EQ(TCodePage::GetPreamble(1201), B("\xFE\xFF"));
    // A known code page without a mark gives an empty array; a number that is no code page, such
    // as 4, throws.
    EXPECT_TRUE(TCodePage::GetPreamble(932).isEmpty());
    EXPECT_TRUE(TCodePage::GetPreamble(0).isEmpty());
    EXPECT_THROW(TCodePage::GetPreamble(0xFFFF), EEncodingError);
    EXPECT_THROW(TCodePage::GetPreamble(4), EEncodingError);
}

TEST(TStringUtilsTest, MarksAndWidening) {
    EXPECT_EQ(TStringUtils::ToUnicode(B("\xEF\xBB\xBF"
                                        "A"),
                                      65001),
              "A");
    // A mark in the code page's own byte order is dropped. The size is given because the data
    // holds a NUL.
    EXPECT_EQ(TStringUtils::ToUnicode(QByteArray("\xFF\xFE\x41\x00", 4), 1200), "A");
    // The other byte order's mark stays and the bytes are read little-endian.
    EXPECT_EQ(TStringUtils::ToUnicode(QByteArray("\xFE\xFF\x00\x41", 4), 1200), U(u"\uFFFE\u4100"));
    // 00 41 is "A" in big-endian order; the odd byte left over becomes one U+FFFD instead of being
    // lost.
    EXPECT_EQ(TStringUtils::ToUnicode(QByteArray("\x00\x41\x00", 3), 1201), U(u"A\uFFFD"));
    // A UTF-32 mark is not removed.
    EXPECT_EQ(TStringUtils::ToUnicode(QByteArray("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), 12000),
              U(u"\uFEFFA"));
    // Without a code page the encoding is guessed from the bytes.
    EXPECT_EQ(TStringUtils::ToUnicode(B("plain ascii")), "plain ascii");
    // With 0xFFFF each byte becomes the character of the same value, so no byte is lost.
    EXPECT_EQ(TStringUtils::ToUnicode(B("\x80\xFF"), 0xFFFF), U(u"\u0080\u00FF"));
    EXPECT_EQ(TStringUtils::ToUnicode(B("")), "");
    EXPECT_EQ(TStringUtils::ToUnicode(B("\x82\xA0\x82\xA2")), U(u"あい")); // detected Shift_JIS
    // Encoding to UTF-16 adds no mark: "A" gives 41 00, and 00 41 in big-endian order.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi("A", 1200), QByteArray("A\0", 2));
    EXPECT_EQ(TStringUtils::UnicodeToUTF16BE("A"), QByteArray("\0A", 2));
}

// Windows-31J extras that must survive every Japanese code page: NEC row 13, an NEC-selected IBM
// extension, the full-width tilde and minus, parallel and not sign, and half-width katakana.
const char16_t* const kJapanese = u"あア亜①Ⅰ髙ⅰ～－∥￢￠￡ｱｶﾞ";

// A code page and the exact bytes it has to give for あ.
struct RoundTrip {
    uint16_t cp;
    QByteArray hiraganaA;
};

TEST(TStringUtilsTest, RoundTripsThroughTheJapaneseCodePages) {
    // The Japanese forms are related: 0xA4A2 of EUC-JP is the JIS code 0x2422 with both high bits
    // set. The ISO-2022-JP pages wrap that code in an escape to the two-byte set and one back to
    // ASCII. In UTF-7, U+3042 is cut into the six-bit values 12, 4 and 8, which are "M", "E" and
    // "I".
    const RoundTrip cases[] = {
        {932, B("\x82\xA0")},
        {20932, B("\xA4\xA2")},
        {51932, B("\xA4\xA2")},
        {50220, B("\x1B$B\x24\x22\x1B(B")},
        {50221, B("\x1B$B\x24\x22\x1B(B")},
        {50222, B("\x1B$B\x24\x22\x1B(B")},
        {65001, B("\xE3\x81\x82")},
        {65000, B("+MEI-")},
    };
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"あ"), c.cp), c.hiraganaA) << c.cp;
        const QString text = U(kJapanese);
        const QByteArray bytes = TStringUtils::UnicodeToAnsi(text, c.cp);
        QString expected = text;
        // ｶﾞ becomes カ and ゛, two characters and not the single ガ, so the text keeps its length.
        if (c.cp == 50220) // no half-width katakana in this code page
            expected = U(u"あア亜①Ⅰ髙ⅰ～－∥￢￠￡アカ゛");
        EXPECT_EQ(TStringUtils::ToUnicode(bytes, c.cp), expected) << c.cp;
        // Starts as false, so Encode itself has to report success. Code page 50220 counts as
        // lossless as well, although its half-width katakana come back full-width.
        bool lossless = false;
        Platform::CodePages::Encode(text, c.cp, &lossless);
        EXPECT_TRUE(lossless) << c.cp;
    }
}

// Unicode has two candidates for some JIS symbols, such as U+301C and U+FF5E for the wave dash.
// MappingFixIn settles on the form CP932 uses, and MappingFixOut picks the form the target code
// page can encode; an unmatched pair would turn such a symbol into "?" on the way out.
TEST(TStringUtilsTest, MappingFixes) {
    // The wave dash decodes to the full-width tilde from EUC-JP, ISO-2022-JP and UTF-8.
    EXPECT_EQ(TStringUtils::ToUnicode(B("\xE3\x80\x9C"), 65001), U(u"～"));
    // The same symbol in two encodings: 0xA1C1 here is JIS 0x2141, the code in the next case, with
    // the high bits set.
    EXPECT_EQ(TStringUtils::ToUnicode(B("\xA1\xC1"), 20932), U(u"～"));
    EXPECT_EQ(TStringUtils::ToUnicode(B("\x1B$B\x21\x41\x1B(B"), 50220), U(u"～"));
    // Shift_JIS stays as the table decodes it.
    EXPECT_EQ(TStringUtils::ToUnicode(B("\x81\x60"), 932), U(u"～"));
    EXPECT_EQ(TStringUtils::MappingFixIn(U(u"\u301C\u2212\u00A2"), 932), U(u"\u301C\u2212\u00A2"));
    // The same characters that 932 leaves alone are replaced one for one when the source is
    // UTF-16.
    EXPECT_EQ(TStringUtils::MappingFixIn(U(u"\u301C\u2212\u00A2\u2014"), 1200),
              U(u"\uFF5E\uFF0D\uFFE0\u2015"));
    // Encoding: the JIS form for EUC-JP, the CP932 form for 932.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"～"), 20932), B("\xA1\xC1"));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"～"), 51932), B("\xA1\xC1"));
    // The minus sign takes the code of the full-width minus, 0x817C, while the en dash falls back
    // to a plain ASCII hyphen.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"\u2212\u2013"), 932), B("\x81\x7C-"));
    // Code page 0 is the ANSI code page (932 here) but gets no fix: the minus sign has no CP932 code.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"\u2212\uFF5E"), 0), B("?\x81\x60"));
    // The opposite direction: text in the CP932 form is put into the JIS form before it is encoded
    // as ISO-2022-JP.
    EXPECT_EQ(TStringUtils::MappingFixOut(U(u"\uFF5E\u2225\uFFE2"), 50220), U(u"\u301C\u2016\u00AC"));
    // JIS X 0213 folding, a surrogate pair counted as one character.
    EXPECT_EQ(TStringUtils::MappingFixOut(U(u"\U00020B9F剝"), 932), U(u"叱剥"));
    // The folded character has to reach the encoder as well, so the pair gives the bytes of 叱 and
    // not a "?".
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"\U00020B9F"), 932), TStringUtils::UnicodeToAnsi(U(u"叱"), 932));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"\U00020B9F"), 50220),
              TStringUtils::UnicodeToAnsi(U(u"叱"), 50220));
    // UTF-8 and UTF-7 keep the pair itself.
    for (uint16_t cp : {65001, 65000})
        EXPECT_EQ(TStringUtils::ToUnicode(TStringUtils::UnicodeToAnsi(U(u"\U00020B9F"), cp), cp),
                  U(u"\U00020B9F"))
            << cp;
    // A character the code page lacks becomes one "?", a pair included.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"a\U0001F600b"), 932), B("a?b"));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"a\U0001F600b"), 20932), B("a?b"));
    // The "?" is written as plain ASCII, with no escape around it.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"\U0001F600"), 50220), B("?"));
}

// The three pages differ in half-width katakana: 50221 escapes to a set of its own, 50222 uses the
// shift codes 0E and 0F, and 50220 writes the full-width letter. ｱ is 0xB1 in Shift_JIS and 0x31
// once the high bit is gone.
TEST(TStringUtilsTest, IsoTwentyTwentyTwoKanaVariants) {
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"ｱa"), 50221), B("\x1B(I\x31\x1B(Ba"));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"ｱa"), 50222), B("\x0E\x31\x0F"
                                                              "a"));
    // 0x2522 is the JIS code of the full-width ア.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(U(u"ｱ"), 50220), B("\x1B$B\x25\x22\x1B(B"));
    // Decoding takes any of the forms.
    EXPECT_EQ(TStringUtils::ToUnicode(B("\x1B(I\x31\x1B(Ba\x0E\x31\x0F\xB1"), 50220), U(u"ｱaｱｱ"));
}

// Broken input has to give text, never an exception. Leftover bytes of a cut character become one
// U+FFFD each, so A4 gives one while 8F A2 and E3 81 give two; an incomplete escape stays as
// characters. 8E B1 is a whole half-width katakana, so only the 8E after it is replaced.
TEST(TStringUtilsTest, HostileBytesDecodeWithoutFault) {
    const struct {
        uint16_t cp;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {50220, B("\x1B$B\x24"), U(u"\uFFFD")},          // cut pair
        {50220, B("a\x1B$"), U(u"a\u001B$")},            // cut escape kept as it stands
        {50220, B("\x1B$B\x24\x22\n\x41"), U(u"あ\nA")}, // line end returns to ASCII
        {50220, B("\x1B$(D\x30\x21\x1B(B"), U(u"丂")},   // JIS X 0212
        {50220, B("\x1B$B\x7F\x7F"), U(u"\x7F\x7F")},
        {20932, B("\xA4"), U(u"\uFFFD")},
        {20932, B("\x8F\xA2"), U(u"\uFFFD\uFFFD")},
        {20932, B("\x8E\xB1\x8E"), U(u"ｱ\uFFFD")},
        {20932, B("\xAD\xA1\xF9\xA1"), U(u"①纊")}, // NEC row 13, NEC-selected IBM row
        {932, B("\x82"), U(u"\uFFFD")},
        {65001, B("\xE3\x81"), U(u"\uFFFD\uFFFD")},
        {65001,
         B("\xEF\xBB\xBF\xEF\xBB\xBF"
           "A"),
         U(u"\uFEFFA")}, // one mark dropped
        {65001, B(""), QString()},
    };
    // A failure prints the bytes in hex, since most of them have no readable form.
    for (const auto& c : cases)
        EXPECT_EQ(TStringUtils::ToUnicode(c.bytes, c.cp), c.expected)
            << c.cp << " " << c.bytes.toHex().constData();

    // Random noise through every decoder; the sanitizer build checks the bounds.
    QRandomGenerator rng(42);
    // The seed is fixed, so a round that fails can be repeated. Each round has 1 to 63 bytes, as
    // the upper bound of bounded is left out.
    for (int round = 0; round < 300; ++round) {
        QByteArray noise(rng.bounded(1, 64), Qt::Uninitialized);
        for (char& ch : noise)
            ch = static_cast<char>(rng.bounded(256));
        // Random bytes seldom form an escape, so every third round starts in the two-byte set and
        // makes the ISO-2022-JP decoders handle pairs.
        if (round % 3 == 0)
            noise.prepend("\x1B$B");
        for (uint16_t cp : {932, 20932, 50220, 50221, 65001, 65000, 1200, 1201, 12000, 0xFFFF}) {
            const QString text = TStringUtils::ToUnicode(noise, cp);
            // No decoder may give more UTF-16 units than it had bytes, replacement characters
            // included.
            EXPECT_LE(text.size(), noise.size()) << cp;
            // The result is not looked at: encoding only has to cope with whatever the decoder
            // made of the noise.
            TStringUtils::UnicodeToAnsi(text, cp);
        }
        // The same noise once more through the guessing of the encoding.
        TStringUtils::ToUnicode(noise);
    }
}

TEST(TStringUtilsTest, PlainAsciiTakesTheShortWayOnlyWhereTheTableAgrees) {
    // Tab, CR, LF and 0x20 to 0x7E; 0x7F and the other control codes are left out, as tables may
    // treat them differently.
    QByteArray ascii("\t\r\n");
    for (char c = 0x20; c < 0x7F; ++c)
        ascii.append(c);
    for (uint16_t cp : {932, 936, 949, 950, 1252, 20127})
        EXPECT_EQ(TStringUtils::ToUnicode(ascii, cp), QString::fromLatin1(ascii)) << cp;
    // Tables that read these bytes otherwise still do.
    ASSERT_TRUE(Platform::CodePages::IsSupported(37));
    EXPECT_EQ(TStringUtils::ToUnicode(B("\xC1\x81"), 37), U(u"Aa"));
    EXPECT_NE(TStringUtils::ToUnicode(B("AB"), 37), U(u"AB"));
    // All bytes here are ASCII, yet in UTF-7 the "+" opens a base64 run: "AGE" holds U+0061, the
    // letter "a".
    EXPECT_EQ(TStringUtils::ToUnicode(B("x+AGE-y"), 65000), U(u"xay"));
    // A control code an IBM table moves is left to the table.
    EXPECT_EQ(TStringUtils::ToUnicode(B("a\x1A"), 932), TStringUtils::ToUnicode(B("\x1A"), 932).prepend('a'));
}

// 300000 times three bytes give 900000 bytes and 600000 characters, with the encoding guessed. In
// ISO-2022-JP each "あa" changes sets twice and takes nine bytes, 2.7 million in all, so this also
// tries the growth of the output.
TEST(TStringUtilsTest, MegabyteLine) {
    QByteArray sjis;
    for (int i = 0; i < 300000; ++i)
        sjis.append("\x82\xA0"
                    "a",
                    3);
    const QString text = TStringUtils::ToUnicode(sjis);
    ASSERT_EQ(text.size(), 600000);
    for (uint16_t cp : {50220, 20932, 65001})
        EXPECT_EQ(TStringUtils::ToUnicode(TStringUtils::UnicodeToAnsi(text, cp), cp), text) << cp;
}

TEST(TStringUtilsTest, AnsiToAnsiGrowsPastThreeTimesTheInput) {
    // Every other character switches sets: nine ISO-2022-JP bytes for two Shift_JIS bytes.
    QByteArray sjis, expected;
    for (int i = 0; i < 100; ++i) {
        sjis.append("\xB1"
                    "a",
                    2);
        // 0x8341 is the full-width ア: 50220 cannot hold the half-width letter, so the way back
        // does not give the original bytes.
        expected.append("\x83\x41"
                        "a",
                        3);
    }
    const QByteArray jis = TStringUtils::AnsiToAnsi(sjis, 932, 50220);
    // 900 bytes against 200 * 3 + 3 = 603, so a buffer of three times the input would not hold the
    // result.
    EXPECT_GT(jis.size(), sjis.size() * 3 + 3);
    EXPECT_EQ(TStringUtils::AnsiToAnsi(jis, 50220, 932), expected);
    EXPECT_EQ(TStringUtils::AnsiToAnsi(B("\xA4\xA2"), 20932, 932), B("\x82\xA0"));
    EXPECT_EQ(TStringUtils::AnsiToAnsi(B("\xA4\xA2"), 20932, 51932), B("\xA4\xA2"));
    // No conversion for a side: the bytes come back unchanged.
    EXPECT_EQ(TStringUtils::AnsiToAnsi(B("\x82\xA0"), 932, 0xFFFF), B("\x82\xA0"));
}

TEST(TStringUtilsTest, DetectionToCodePage) {
    // The place in this list is the detector's answer, so the order is fixed. Answers 5 and 6 both
    // lead to UTF-8, and anything outside 0 to 9 gives 0xFFFF.
    const int expected[] = {932, 20932, 50220, 1200, 1201, 65001, 65001, 12000, 12001, 65000};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(TStringUtils::EncodingToCodePage(i), expected[i]);
    EXPECT_EQ(TStringUtils::EncodingToCodePage(-1), 0xFFFF);
    EXPECT_EQ(TStringUtils::EncodingToCodePage(10), 0xFFFF);
    // CheckCharset never answers UTF-7; TUtility::CheckEncoding of bytes does.
    EXPECT_EQ(TStringUtils::CheckCharset(B("a+b"), 100), 0xFFFF);
    EXPECT_EQ(TUtility::CheckEncoding(B("a+b"), 100), 65000);
    // Only the first bytes are looked at.
    EXPECT_EQ(TStringUtils::CheckCharset(B("abc\x82\xA0"), 3), 0xFFFF);
    // Five bytes take in the あ that the limit of 3 above cut off, and it alone decides for
    // Shift_JIS.
    EXPECT_EQ(TUtility::CheckEncoding(B("abc\x82\xA0"), 5), 932);

    QByteArray data("xx\xA4\xA2\xA4\xA2");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The limit of 1000 lies past the data, so CheckCharset leaves the stream at its end, at 6.
    // ToUnicode starts from there and still returns the whole text, so it goes back to the start
    // itself.
    buffer.seek(4);
    EXPECT_EQ(TStringUtils::CheckCharset(buffer, 1000), 20932);
    EXPECT_EQ(buffer.pos(), data.size());
    EXPECT_EQ(TStringUtils::ToUnicode(buffer), U(u"xxああ"));
    EXPECT_EQ(TUtility::CheckEncoding(buffer, 4), 20932);
    EXPECT_EQ(TStringUtils::StreamToRawByteString(buffer), data);
}

TEST(TUtilityTest, BytesFilesAndMarks) {
    // These four bytes are also the UTF-32 little-endian mark, but the answer is UTF-16: only the
    // first two decide.
    EXPECT_EQ(TUtility::CheckFileBom(QByteArray("\xFF\xFE\x00\x00", 4)), 1200);
    EXPECT_EQ(TUtility::CheckFileBom(B("\xEF\xBB\xBF"
                                       "x")),
              65001);
    EXPECT_EQ(TUtility::CheckFileBom(B("\xFE\xFF")), 1201);
    // No mark gives 0 here, not the 0xFFFF of the charset lookups.
    EXPECT_EQ(TUtility::CheckFileBom(B("")), 0);
    EXPECT_TRUE(TUtility::HasUtf8Bom(B("\xEF\xBB\xBF")));
    EXPECT_FALSE(TUtility::HasUtf8Bom(B("\xEF\xBB")));
    EXPECT_TRUE(TUtility::HasUtf16LEBom(B("\xFF\xFE")));
    EXPECT_FALSE(TUtility::HasUtf16BEBom(B("\xFE")));
    // Only the low byte of each character is kept, so U+3042 becomes 0x42. This is for strings
    // that carry raw bytes, not for real text.
    EXPECT_EQ(TUtility::UniToRaw(U(u"A\u3042\u00FF")), B("A\x42\xFF"));
    EXPECT_EQ(TUtility::RawByteStringToBytes(B("abcdef"), 3), B("abc"));
    // A length past the end is cut to the data and adds no filling.
    EXPECT_EQ(TUtility::RawByteStringToBytes(B("ab"), 30), B("ab"));
    EXPECT_EQ(TUtility::GetPreamble(QStringConverter::Utf8), B("\xEF\xBB\xBF"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.txt");
    // Text is encoded with the same fixes as UnicodeToAnsi, so ～ is stored as A1 C1, and no mark
    // is written.
    TUtility::SaveToFile(path, U(u"あ～"), 20932);
    // Without a code page the file comes back as bytes, with one as text.
    EXPECT_EQ(TUtility::LoadFromFile(path), B("\xA4\xA2\xA1\xC1"));
    EXPECT_EQ(TUtility::LoadFromFile(path, 20932), U(u"あ～"));
    EXPECT_EQ(TFileUtils::GetFileEncodingFromBom(path), 0);
    TUtility::SaveToFile(path, B("\xFF\xFE"));
    EXPECT_EQ(TFileUtils::GetFileEncodingFromBom(path), 1200);
    // Saving replaces the old contents: the mark of the previous save is gone, and an empty file
    // answers 0.
    TUtility::SaveToFile(path, B(""));
    EXPECT_EQ(TFileUtils::GetFileEncodingFromBom(path), 0);
    EXPECT_THROW(TUtility::LoadFromFile(dir.filePath("missing")), EInOutError);
    EXPECT_THROW(TFileUtils::GetFileEncodingFromBom(dir.filePath("missing")), EInOutError);
    // A missing folder is not created; saving into it throws, as loading a missing file does.
    EXPECT_THROW(TUtility::SaveToFile(dir.filePath("no/such/dir/f"), B("x")), EInOutError);
}

TEST(TStringUtilsTest, CorpusMailDecodes) {
    // A real ISO-2022-JP mail from another library's test suite: detected and decoded whole.
    QFile f(QStringLiteral(KELTRA_CORPUS "/mail-gem/multi_charset/japanese_iso_2022.eml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(TStringUtils::CheckCharset(bytes, 102400), 50220);
    const QString text = TStringUtils::ToUnicode(bytes);
    EXPECT_TRUE(text.contains(U(u"\r\nすみません。\r\n"))) << text.toStdString();
    // Identical bytes are expected only because this mail places its escapes as the encoder does.
    // Another mail could decode correctly and still differ here.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(text, 50220), bytes);
}

} // namespace
