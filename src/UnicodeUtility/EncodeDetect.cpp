/*
 * Guesses the encoding of a byte run by elimination and then by score. CheckEncoding first looks
 * for a byte-order mark, then for a JIS escape, and either one settles the answer. Otherwise four
 * validity tests walk the same bytes, each adding points to its own counter for every multi-byte
 * or shifted character it recognises, and the strict highest scorer wins if its test also passed.
 * The stream overload only loads bytes and hands them to the buffer overload. An encoding in the
 * ignore set fails its test at once with its score untouched.
 */
#include "EncodeDetect.h"

#include "Exceptions.h"

#include <climits>

namespace EncodeDetect {

namespace {

// Number of bytes the tests may look at: highIndex + 1, never past the view.
qsizetype Length(QByteArrayView bytes, qsizetype highIndex) {
    // On a 4-byte view, highIndex 2 gives 3, highIndex 9 gives 4 and highIndex -1 gives 0, so the
    // walks below never read past the view.
    if (highIndex < 0)
        return 0;
    return highIndex < bytes.size() ? highIndex + 1 : bytes.size();
}

const unsigned char* Data(QByteArrayView bytes) {
    // The tests compare against values up to 0xFF; through a signed char, bytes above 0x7F would
    // be negative and miss every range.
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

inline bool In(unsigned char b, unsigned lo, unsigned hi) {
    return b >= lo && b <= hi;
}

// UTF-7 rejects these wherever they stand: the optional direct characters, backslash and tilde.
constexpr bool Utf7Rejected(unsigned char b) {
    return b > 0x7F || (b >= 0x21 && b <= 0x26) || b == 0x2A || (b >= 0x3B && b <= 0x3E) || b == 0x40 ||
           (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E);
}

constexpr bool IsBase64Char(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' || b == '/';
}

// A multi-byte sequence of `need` following bytes in [lo, hi] after the lead at i. Returns the bytes
// to skip, or 0 to reject. A sequence cut by the end is accepted when the bytes that are there fit,
// and the walk then moves on by one byte only.
inline qsizetype Follow(const unsigned char* p, qsizetype n, qsizetype i, int need, unsigned lo, unsigned hi,
                        int add, int& score) {
    // With the lead on the last byte, i = n - 1, have is 0, the loop checks nothing and the result
    // is 1 with no points added.
    const qsizetype have = std::min<qsizetype>(need, n - 1 - i);
    for (qsizetype k = 1; k <= have; ++k)
        if (!In(p[i + k], lo, hi))
            return 0;
    if (have < need)
        return 1;
    // Points are given only for a complete sequence, so a cut one cannot tip the comparison in
    // CheckEncoding.
    score += add;
    return need + 1;
}

} // namespace

TBOMType BOMCheck(QByteArrayView bytes, qsizetype highIndex, TIgnoreEncodes ignore) {
    if (ignore.Contains(ieBOM))
        return btNone;
    const qsizetype n = Length(bytes, highIndex);
    const unsigned char* p = Data(bytes);
    // The four-byte marks must be tried before the two-byte ones: FF FE 00 00 also begins with FF
    // FE and would otherwise be reported as bt16LE.
    if (n >= 4) {
        if (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)
            return bt32LE;
        if (p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF)
            return bt32BE;
    }
    if (n >= 2) {
        if (p[0] == 0xFF && p[1] == 0xFE)
            return bt16LE;
        if (p[0] == 0xFE && p[1] == 0xFF)
            return bt16BE;
    }
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return btUTF8;
    return btNone;
}

bool IsJIS(QByteArrayView bytes, qsizetype highIndex, TIgnoreEncodes ignore) {
    if (ignore.Contains(ieJIS))
        return false;
    const qsizetype n = Length(bytes, highIndex);
    const unsigned char* p = Data(bytes);
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        // The encoding is 7-bit, so a high byte met before any known escape rules it out. Bytes
        // after the first recognised escape are not examined.
        if (b > 0x7F)
            return false;
        if (b != 0x1B)
            continue;
        const qsizetype left = n - i; // bytes from the ESC on
        // Each pattern is guarded by the bytes left, which keeps the look-ahead inside the buffer.
        // An ESC that matches nothing is passed over and the search continues.
        if (left >= 3) {
            const unsigned char b1 = p[i + 1], b2 = p[i + 2];
            if (b1 == 0x28 && (b2 == 0x42 || b2 == 0x4A || b2 == 0x49))
                return true;
            if (b1 == 0x24 && (b2 == 0x40 || b2 == 0x42))
                return true;
        }
        if (left >= 4 && p[i + 1] == 0x24 && p[i + 2] == 0x28 && p[i + 3] == 0x44)
            return true;
        if (left >= 6 && p[i + 1] == 0x26 && p[i + 2] == 0x40 && p[i + 3] == 0x1B && p[i + 4] == 0x24 &&
            p[i + 5] == 0x42)
            return true;
    }
    return false;
}

bool IsSJIS(QByteArrayView bytes, qsizetype highIndex, int& score, TIgnoreEncodes ignore) {
    if (ignore.Contains(ieSJIS))
        return false;
    const qsizetype n = Length(bytes, highIndex);
    const unsigned char* p = Data(bytes);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (In(b, 0x81, 0x9F) || In(b, 0xE0, 0xFC)) {
            if (i + 1 >= n) {
                ++i; // a lead byte at the very end
                continue;
            }
            // The second byte may lie in the ASCII range: 83 5C is one character worth 2 points,
            // and skipping both bytes keeps 5C from being read on its own.
            const unsigned char t = p[i + 1];
            if (!In(t, 0x40, 0x7E) && !In(t, 0x80, 0xFC))
                return false;
            score += 2;
            i += 2;
        } else if (b <= 0x7F || In(b, 0xA1, 0xDF)) {
            // ASCII and the one-byte katakana A1..DF are valid but earn nothing. EUC pairs often
            // consist of such bytes: A4 A2 scores 0 here and 2 in IsEUC.
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

bool IsEUC(QByteArrayView bytes, qsizetype highIndex, int& score, TIgnoreEncodes ignore) {
    if (ignore.Contains(ieEUC))
        return false;
    const qsizetype n = Length(bytes, highIndex);
    const unsigned char* p = Data(bytes);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        // step is the distance to the next character, with 0 meaning rejection. 8E introduces a
        // one-byte katakana and 8F a three-byte character, which is worth 3 points instead of 2.
        qsizetype step;
        if (b <= 0x7F)
            step = 1;
        else if (In(b, 0xA1, 0xFE))
            step = Follow(p, n, i, 1, 0xA1, 0xFE, 2, score);
        else if (b == 0x8E)
            step = Follow(p, n, i, 1, 0xA1, 0xDF, 2, score);
        else if (b == 0x8F)
            step = Follow(p, n, i, 2, 0xA1, 0xFE, 3, score);
        else
            step = 0;
        if (step == 0)
            return false;
        i += step;
    }
    return true;
}

bool IsUTF8(QByteArrayView bytes, qsizetype highIndex, int& score, TIgnoreEncodes ignore) {
    if (ignore.Contains(ieUTF8))
        return false;
    const qsizetype n = Length(bytes, highIndex);
    const unsigned char* p = Data(bytes);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        // The lead byte fixes the length and the points equal that length, so E3 81 82 earns 3. A
        // byte in 80..BF where a lead is expected gives step 0 and rejects the text.
        qsizetype step;
        if (b <= 0x7F)
            step = 1;
        else if (In(b, 0xC0, 0xDF))
            step = Follow(p, n, i, 1, 0x80, 0xBF, 2, score);
        else if (In(b, 0xE0, 0xEF))
            step = Follow(p, n, i, 2, 0x80, 0xBF, 3, score);
        else if (In(b, 0xF0, 0xF7))
            step = Follow(p, n, i, 3, 0x80, 0xBF, 4, score);
        else
            step = 0;
        if (step == 0)
            return false;
        i += step;
    }
    return true;
}

bool IsUTF7(QByteArrayView bytes, qsizetype highIndex, int& score, TIgnoreEncodes ignore) {
    if (ignore.Contains(ieUTF7))
        return false;
    const qsizetype n = Length(bytes, highIndex);
    const unsigned char* p = Data(bytes);
    // Tracks whether the walk is between '+' and '-'. Inside, only Base64 characters and the
    // closing '-' are accepted, and '+' counts as Base64. "+MEI-" scores 2 for the '+' and 2 for
    // each of three letters, 8 in all. A run still open at the end is accepted.
    bool shifted = false;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (Utf7Rejected(b))
            return false;
        if (!shifted) {
            if (b == '+') {
                shifted = true;
                score += 2;
            }
        } else if (b == '-') {
            shifted = false;
        } else if (IsBase64Char(b)) {
            score += 2;
        } else {
            return false;
        }
    }
    return true;
}

int CheckEncoding(QByteArrayView bytes, qsizetype highIndex, TIgnoreEncodes ignore) {
    if (Length(bytes, highIndex) <= 0)
        return edNone;
    switch (BOMCheck(bytes, highIndex, ignore)) {
    case btUTF8:
        return edUTF8Bom;
    case bt16LE:
        return edUTF16LE;
    case bt16BE:
        return edUTF16BE;
    case bt32LE:
        return edUTF32LE;
    case bt32BE:
        return edUTF32BE;
    case btNone:
        break;
    }
    // This must come before scoring: JIS text is 7-bit, so the tests for high-byte encodings would
    // earn no points from it.
    if (IsJIS(bytes, highIndex, ignore))
        return edJIS;
    // The tests only add, so the counters must start at 0. For E3 81 82, sjis gets 2 (one pair,
    // then a lone lead), utf8 gets 3 and the others 0, giving edUTF8. Plain ASCII without '+'
    // leaves all four at 0, and with no strict winner the result is edNone.
    int sjis = 0, euc = 0, utf8 = 0, utf7 = 0;
    const bool sjisValid = IsSJIS(bytes, highIndex, sjis, ignore);
    const bool eucValid = IsEUC(bytes, highIndex, euc, ignore);
    const bool utf8Valid = IsUTF8(bytes, highIndex, utf8, ignore);
    const bool utf7Valid = IsUTF7(bytes, highIndex, utf7, ignore);
    // A winner is valid and strictly above every other score, failed tests' scores included.
    if (eucValid && euc > sjis && euc > utf8 && euc > utf7)
        return edEUC;
    if (sjisValid && sjis > euc && sjis > utf8 && sjis > utf7)
        return edSJIS;
    if (utf8Valid && utf8 > sjis && utf8 > euc && utf8 > utf7)
        return edUTF8;
    if (utf7Valid && utf7 > sjis && utf7 > euc && utf7 > utf8)
        return edUTF7;
    return edNone;
}

QByteArray ReadStreamBytes(QIODevice& stream, qint64 count) {
    QByteArray bytes;
    if (count <= 0)
        return bytes;
    bytes.resize(count);
    qint64 done = 0;
    // A device may deliver less than asked for in one read, so the loop continues from where the
    // last one stopped. Zero or a negative result before count is reached is an error.
    while (done < count) {
        const qint64 got = stream.read(bytes.data() + done, count - done);
        if (got <= 0)
            throw EInOutError(QStringLiteral("ストリームの読み込みエラーです。"));
        done += got;
    }
    return bytes;
}

int CheckEncoding(QIODevice& stream, qint64 maxCount, TIgnoreEncodes ignore) {
    const qint64 size = stream.size();
    if (size <= 0)
        return edNone;
    stream.seek(0);
    // For a 100-byte stream, maxCount 40 reads 40 bytes, while 0 or 200 reads all 100. Only the
    // whole-stream case is capped at INT_MAX.
    const qint64 count = maxCount > 0 && maxCount <= size ? maxCount : std::min<qint64>(size, INT_MAX);
    const QByteArray bytes = ReadStreamBytes(stream, count);
    return CheckEncoding(bytes, bytes.size() - 1, ignore);
}

} // namespace EncodeDetect
