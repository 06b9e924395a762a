/*
 * Fixes the behaviour of the byte and string helpers: base64, quoted-printable and uuencode,
 * two-byte character checks, a stream over the caller's memory, and the splitting of strings and
 * streams. The larger decoders are driven by tables of input and expected bytes, with the input
 * printed on a failure, and broken input has to give a result rather than an exception.
 * Pseudorandom supplies the long inputs. The tests share no state, so they can run in any order.
 */
#include "Base64.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <random>

namespace {

// The standard fixes the sequence of mt19937 for a seed, so a failure repeats on every platform.
// The bytes are cut from the raw numbers because the library's distributions may differ between
// implementations.
QByteArray Pseudorandom(qsizetype n, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (auto& c : out)
        c = char(gen() & 0xFF);
    return out;
}

TEST(Base64Test, EncodesSingleLineAndBrokenLines) {
    EXPECT_EQ(TBase64::Encode(QByteArray("abc"), false), "YWJj");
    EXPECT_EQ(TBase64::Encode(QByteArray("ab"), false), "YWI=");
    EXPECT_EQ(TBase64::Encode(QByteArray("a"), false), "YQ==");
    EXPECT_EQ(TBase64::Encode(QByteArray(), false), "");
    EXPECT_EQ(TBase64::Encode(QByteArray(), true), "");
    // 57 bytes are 19 groups of three and fill one line: 19 * 4 = 76 characters plus CR LF. A full
    // line gets its break even when nothing follows.
    const QByteArray line57 = TBase64::Encode(QByteArray(57, 'x'), true);
    EXPECT_EQ(line57.size(), 78);
    EXPECT_TRUE(line57.endsWith("\r\n"));
    // The 58th byte starts a second line, "eA==", which is not full and so has no break after it.
    const QByteArray line58 = TBase64::Encode(QByteArray(58, 'x'), true);
    EXPECT_EQ(line58.size(), 76 + 2 + 4);
    EXPECT_EQ(line58.indexOf("\r\n"), 76);
    // Chunks of the input never put "=" in the middle, and every line is 76 characters.
    const QByteArray big = Pseudorandom(5000, 1);
    // 5000 is 3 * 1666 + 2, so one "=" is due at the very end; padding at an inner chunk border
    // would raise the count.
    const QByteArray wrapped = TBase64::Encode(big, true);
    EXPECT_EQ(wrapped.count('='), TBase64::Encode(big, false).count('='));
    // Splitting at LF leaves the CR on the line, hence 77 and not 76.
    for (const QByteArray& l : wrapped.split('\n'))
        EXPECT_LE(l.size(), 77);
    EXPECT_EQ(wrapped.left(76), TBase64::Encode(big, false).left(76));
    QBuffer stream;
    stream.setData(QByteArray("abc"));
    stream.open(QIODevice::ReadOnly);
    // The stream is encoded from its start, wherever its position was.
    stream.seek(2);
    EXPECT_EQ(TBase64::Encode(stream), "YWJj");
}

// Characters outside the alphabet are skipped, and decoding goes on after padding, so joined texts
// come out joined. A tail without its padding still gives its whole bytes: "YWI" holds 18 bits,
// thus two bytes, while the last "Y" of "YWJjY" holds only 6 and gives none. In "Y=Jj" the
// misplaced "=" costs the whole group.
TEST(Base64Test, DecodesNoiseBreaksAndBrokenTails) {
    const struct {
        QByteArray text;
        QByteArray bytes;
    } cases[] = {
        {"YWJj", "abc"},
        {"YW\r\nJj", "abc"},
        {"  Y W J j  ", "abc"},
        {"!!YWJj**", "abc"},
        {"YQ==YQ==", "aa"},
        {"YWI=YWJj", "ababc"},
        {"YQ", "a"},
        {"YWI", "ab"},
        {"YWJjY", "abc"},
        {"====", ""},
        {"", ""},
        {"\xff\xfe\x80", ""},
        {"Y=Jj", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBase64::Decode(c.text), c.bytes) << c.text.toStdString();

    // Round trip with CR LF every 76 characters and with noise spread through the text.
    const QByteArray data = Pseudorandom(100000, 2);
    EXPECT_EQ(TBase64::Decode(TBase64::Encode(data, true)), data);
    QByteArray noisy = TBase64::Encode(data, false);
    // Going from the end leaves the positions still to come unmoved. Steps of 7 switch between odd
    // and even, so both kinds of noise take turns. The text ends in "==", as 100000 is 3 * 33333 +
    // 1, and the first insertion falls between the two.
    for (qsizetype i = noisy.size() - 1; i > 0; i -= 7)
        noisy.insert(i, (i % 2) ? " \t" : "\x01\xff");
    EXPECT_EQ(TBase64::Decode(noisy), data);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    out.write("pre");
    // Decoding into a stream writes at its current position, so what is already there stays.
    TBase64::Decode(out, QByteArray("YWJj"));
    EXPECT_EQ(out.data(), "preabc");
    EXPECT_EQ(TBase64::Decode(QString("YWJj")), "abc");
}

TEST(Base64Test, DecodesARealAttachmentAndEncodesItBack) {
    QFile f(QStringLiteral(KELTRA_CORPUS "/mail-gem/attachment_emails/attachment_pdf_lf.eml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray mail = f.readAll();
    // The part's body starts after the blank line that ends its headers: the first one past the
    // file name, with 2 added for its two LFs. The LF before the boundary is left out of the body.
    const qsizetype start = mail.indexOf("\n\n", mail.indexOf("filename=\"broken.pdf\"")) + 2;
    const qsizetype end = mail.indexOf("\n------=_Part", start);
    ASSERT_GT(end, start);
    const QByteArray text = mail.mid(start, end - start);
    const QByteArray pdf = TBase64::Decode(text);
    EXPECT_TRUE(pdf.startsWith("%PDF-1.4"));
    // Encoding without breaks gives a single line, so the mail's own line ends have to go before
    // the two can be compared.
    QByteArray bare = text;
    bare.replace("\n", "").replace("\r", "");
    EXPECT_EQ(TBase64::Encode(pdf, false), bare);
}

TEST(Base64Test, IsKanjiFollowsLeadAndTrailBytes) {
    // "a", then 0x93 0xFA (日), then 0x81 0x5C (―, whose trail byte is "\").
    const QByteArray s("a\x93\xfa\x81\x5c"
                       "b");
    // IsKanji counts from 1 and want from 0. Lead and trail bytes both answer true, so the 0x5C is
    // not taken for a backslash; positions 0 and 7 lie outside the six bytes.
    const bool want[] = {false, true, true, true, true, false};
    for (int i = 1; i <= s.size(); ++i)
        EXPECT_EQ(TBase64::IsKanji(s, i), want[i - 1]) << i;
    EXPECT_FALSE(TBase64::IsKanji(s, 0));
    EXPECT_FALSE(TBase64::IsKanji(s, 7));
    EXPECT_FALSE(TBase64::IsKanji(QByteArray("\x93"), 1)); // a lead byte without its trail
}

TEST(QuotedPrintableTest, DecodesEscapesAndKeepsBrokenOnes) {
    const struct {
        QByteArray text;
        QByteArray bytes;
    } cases[] = {
        {"a=3Db", "a=b"},
        {"a=\r\nb", "ab"},
        {"a=\nb", "ab"},
        {"=41=4a", "AJ"},
        {"x=0Dy", "xy"}, // an escaped CR is dropped: every caller decodes text and splits it into lines
        {"line=0D=0A", "line\n"},
        // An "=" that starts no escape and no soft line break is text, as the sender wrote it.
        {"=ZZ", "=ZZ"},
        {"a=Zb", "a=Zb"},
        {"ref=od_aui?ie=UTF8", "ref=od_aui?ie=UTF8"},
        {"==41", "=A"},
        {"a=4\nb", "a=4\nb"},
        {"a= x", "a= x"},
        // Blanks added in transport between the "=" and the line end still make a soft line break.
        {"a= \r\nb", "ab"},
        {"a=\t \nb", "ab"},
        {"tail=", "tail"},
        {"tail= ", "tail"},
        {"tail=4", "tail=4"},
        {"", ""},
        {"=E6=97=A5=E6=9C=AC", "\xe6\x97\xa5\xe6\x9c\xac"},
        {"plain\r\ntext", "plain\r\ntext"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQuotedPrintable::Decode(c.text), c.bytes) << c.text.toStdString();
    // Noise of every byte value never reads past the input.
    const QByteArray noise = Pseudorandom(65536, 3);
    // An escape turns three bytes into at most one, and other bytes come through singly, so the
    // result cannot be longer than the input.
    EXPECT_LE(TQuotedPrintable::Decode(noise).size(), noise.size());
}

// The first character gives the line's byte count, its code less 32: "#" is 35 - 32 = 3 and "&" is
// 38 - 32 = 6. "`" stands for a count of 0, and an empty line adds nothing either.
TEST(UuencodeTest, AppendsEachLinesBytes) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    for (const QByteArray& line :
         {QByteArray("#0V%T"), QByteArray("&86)C9&5F"), QByteArray("`"), QByteArray()})
        TUuencode::Decode(out, line);
    EXPECT_EQ(out.data(), "Catabcdef");
}

// Reading and writing share one position: after two bytes are read, "XY" lands on "c" and "d", in
// the caller's own buffer. At the end a write throws instead of returning a short count.
TEST(PointerStreamTest, ReadsAndRefusesWritesPastTheEnd) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    TPointerStream s(buffer, 4);
    ASSERT_TRUE(s.open(QIODevice::ReadWrite));
    EXPECT_EQ(s.read(2), "ab");
    EXPECT_EQ(s.write("XY", 2), 2);
    EXPECT_EQ(QByteArray(buffer, 4), "abXY");
    EXPECT_THROW(s.write("Z", 1), EInOutError);
}

// Leading, doubled and trailing separators give no empty items. Each character of the second
// argument separates on its own, as ", ;" shows, and an empty one leaves the text whole.
TEST(StringSeparatorTest, GivesNonEmptyRuns) {
    const TStringSeparator path(QString::fromUtf8("\\\\個人用フォルダ\\受信トレイ\\\\注文\\"), "\\");
    ASSERT_EQ(path.GetCount(), 3);
    EXPECT_EQ(path.GetItem(0), QString::fromUtf8("個人用フォルダ"));
    EXPECT_EQ(path.GetItem(2), QString::fromUtf8("注文"));
    EXPECT_THROW(path.GetItem(3), EStringListError);
    EXPECT_THROW(path.GetItem(-1), EStringListError);
    EXPECT_EQ(TStringSeparator("", ",").GetCount(), 0);
    EXPECT_EQ(TStringSeparator("a, b;c", ", ;").GetCount(), 3);
    const TStringSeparator whole("a,b", "");
    ASSERT_EQ(whole.GetCount(), 1);
    EXPECT_EQ(whole.GetItem(0), "a,b");
}

TEST(SplitStreamLinesTest, SplitsAtCrLfOnly) {
    QBuffer s;
    s.setData(QByteArray("a\r\nb\rc\nd\r\n"));
    s.open(QIODevice::ReadOnly);
    // The position is ignored here too: the first line "a" is still found. A lone CR or LF stays
    // inside its line, and the final CR LF gives one last empty line.
    s.seek(5);
    EXPECT_EQ(TStringUtility::SplitStreamLines(s), QList<QByteArray>({"a", "b\rc\nd", ""}));
}

} // namespace
