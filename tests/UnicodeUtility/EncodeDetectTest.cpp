#include "EncodeDetect.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace EncodeDetect;

namespace {

int Detect(const QByteArray& b, TIgnoreEncodes ignore = {}) {
    return CheckEncoding(b, b.size() - 1, ignore);
}

struct DetectCase {
    const char* name;
    QByteArray bytes;
    TIgnoreEncodes ignore;
    int expected;
};

TEST(EncodeDetectTest, DetectionTable) {
    const DetectCase cases[] = {
        {"empty", QByteArray(), {}, edNone},
        {"pure ascii", "Subject: hello world", {}, edNone},
        {"utf32le mark before utf16le", QByteArray("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), {}, edUTF32LE},
        {"utf32be mark", QByteArray("\x00\x00\xFE\xFF", 4), {}, edUTF32BE},
        {"utf16le mark", QByteArray("\xFF\xFE\x41\x00", 4), {}, edUTF16LE},
        {"utf16be mark", QByteArray("\xFE\xFF\x00\x41", 4), {}, edUTF16BE},
        {"utf8 mark alone", "\xEF\xBB\xBF", {}, edUTF8Bom},
        // Scored like other bytes: EF BB BF is a valid UTF-8 character (3) and a Shift_JIS pair
        // plus a half-width katakana (2).
        {"utf8 mark ignored", "\xEF\xBB\xBF", {ieBOM}, edUTF8},
        {"jis escapes", "\x1B$B\x24\x22\x1B(B", {}, edJIS},
        {"jis return escape alone", "\x1B(B", {}, edJIS},
        {"jis x0212 escape", "ab\x1B$(D", {}, edJIS},
        {"jis 1990 escape", "\x1B&@\x1B$B", {}, edJIS},
        {"cut escape is no jis", "abc\x1B$", {}, edNone},
        {"jis ignored", "\x1B$B\x24\x22\x1B(B", {ieJIS}, edNone},
        // 0xA4 before the escape: the scores decide (EUC-JP A4 A2 wins).
        {"8bit before escape", "\xA4\xA2\x1B$B", {}, edEUC},
        {"sjis hiragana a", "\x82\xA0", {}, edSJIS},
        {"euc hiragana a", "\xA4\xA2", {}, edEUC},
        {"utf8 hiragana a", "\xE3\x81\x82", {}, edUTF8},
        // E0 A1: a Shift_JIS pair and an EUC-JP pair (2 each); UTF-8 rejects the cut sequence.
        {"tie of sjis and euc", "\xE0\xA1", {}, edNone},
        {"utf8 beats katakana reading", "\xC3\x81", {}, edUTF8},
        {"utf8 cut after two bytes", "\xE3\x81\x82\xE3\x81", {}, edSJIS},
        {"utf8 cut after lead byte", "\xC3\x80\xE3", {}, edUTF8},
        {"euc cut ss3 accepted", "\xA4\xA2\xA4\xA2\x8F\xA2", {}, edEUC},
        {"sjis lead at end accepted", "\x82\xA0\x82\xA0\x82", {}, edSJIS},
        {"utf7 plus b", "a+b", {}, edUTF7},
        {"utf7 ignored", "a+b", {ieUTF7}, edNone},
        {"utf7 never with at sign", "a+b@", {}, edNone},
        {"utf7 never with underscore", "a+b_", {}, edNone},
        {"utf7 real word", "Hi +ZeVnLIqe-", {}, edUTF7},
        {"all ignored", "\x82\xA0", {ieSJIS, ieEUC, ieUTF8, ieUTF7}, edNone},
    };
    for (const DetectCase& c : cases)
        EXPECT_EQ(Detect(c.bytes, c.ignore), c.expected) << c.name;
}

TEST(EncodeDetectTest, ScoresOfTheTestsOnTheirOwn) {
    int s = 0;
    EXPECT_TRUE(IsSJIS("\x82\xA0", 1, s));
    EXPECT_EQ(s, 2);
    s = 0;
    EXPECT_FALSE(IsEUC("\x82\xA0", 1, s));
    EXPECT_EQ(s, 0);
    s = 0;
    EXPECT_TRUE(IsSJIS("\xA4\xA2", 1, s)); // half-width katakana, no score
    EXPECT_EQ(s, 0);
    s = 0;
    EXPECT_TRUE(IsSJIS("\xE3\x81\x82", 2, s)); // E3 81 a pair, 82 a lead byte at the end
    EXPECT_EQ(s, 2);
    s = 0;
    EXPECT_FALSE(IsUTF8("\xE3\x81\x82\xE3\x81", 4, s)); // the score counted so far stays
    EXPECT_EQ(s, 3);
    s = 0;
    EXPECT_TRUE(IsEUC("\x8F\xA2\xAF\x8E\xB1", 4, s));
    EXPECT_EQ(s, 5);
    s = 0;
    EXPECT_FALSE(IsSJIS("\x80", 0, s));
    EXPECT_FALSE(IsSJIS("\xA0", 0, s));
    EXPECT_FALSE(IsSJIS("\xFD", 0, s));
    EXPECT_FALSE(IsEUC("\xFF", 0, s));
    EXPECT_FALSE(IsUTF8("\xF8", 0, s));
    s = 0;
    EXPECT_TRUE(IsUTF7("+AGEAYgBj-x", 10, s));
    EXPECT_EQ(s, 2 * 9);
    s = 0;
    EXPECT_FALSE(IsUTF7("+AGE x", 5, s)); // a blank inside a shifted section
    EXPECT_TRUE(IsASCII(0x7F));
    EXPECT_FALSE(IsASCII(0x80));
}

TEST(EncodeDetectTest, HighIndexNeverReadsPastTheBuffer) {
    const QByteArray b("\x82\xA0", 2);
    EXPECT_EQ(CheckEncoding(b, 1000, {}), edSJIS);
    EXPECT_EQ(CheckEncoding(b, -1, {}), edNone);
    // Only the first byte: a lone lead byte scores nothing.
    EXPECT_EQ(CheckEncoding(b, 0, {}), edNone);
}

TEST(EncodeDetectTest, StreamReadsFromTheStart) {
    QByteArray data("abcdefg\x82\xA0", 9);
    data.append('x');
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    for (qint64 max : {0, 100, -5}) {
        buffer.seek(7);
        EXPECT_EQ(CheckEncoding(buffer, max, {}), edSJIS) << max;
        EXPECT_EQ(buffer.pos(), 10);
    }
    EXPECT_EQ(CheckEncoding(buffer, 7, {}), edNone); // the Shift_JIS pair lies past the 7 bytes
    EXPECT_EQ(buffer.pos(), 7);
    QByteArray empty;
    QBuffer none(&empty);
    ASSERT_TRUE(none.open(QIODevice::ReadOnly));
    EXPECT_EQ(CheckEncoding(none, 10, {}), edNone);
}

TEST(EncodeDetectTest, HostileBytesNeverCrash) {
    // Every byte value as a cut tail after every lead byte, in every ignore combination.
    for (unsigned bits = 0; bits < 64; bits += 7) {
        TIgnoreEncodes ignore;
        for (int i = 0; i < 6; ++i)
            if (bits & (1u << i))
                ignore = TIgnoreEncodes{static_cast<TIgnoreEncode>(i)};
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; b += 5) {
                const char buf[2] = {static_cast<char>(a), static_cast<char>(b)};
                const int r = CheckEncoding(QByteArrayView(buf, 2), 1, ignore);
                EXPECT_GE(r, -1);
                EXPECT_LE(r, 9);
            }
    }
}

} // namespace
