#pragma once
// Which encoding a run of bytes is in, for Japanese mail and text files that seldom declare their
// charset: a byte-order mark, ISO-2022-JP escapes, or the best score of the Shift_JIS, EUC-JP, UTF-8
// and UTF-7 validity tests.
#include <QByteArrayView>
#include <QIODevice>

#include <initializer_list>

namespace EncodeDetect {

// Results of CheckEncoding.
enum TEncodeDetectIndex : int {
    edNone = -1,
    edSJIS = 0,
    edEUC = 1,
    edJIS = 2,
    edUTF16LE = 3,
    edUTF16BE = 4,
    edUTF8 = 5,
    edUTF8Bom = 6,
    edUTF32LE = 7,
    edUTF32BE = 8,
    edUTF7 = 9,
};

enum TIgnoreEncode { ieSJIS, ieEUC, ieUTF8, ieJIS, ieBOM, ieUTF7 };

// A set of TIgnoreEncode, one bit each from bit 0.
class TIgnoreEncodes {
public:
    constexpr TIgnoreEncodes() = default;
    constexpr TIgnoreEncodes(std::initializer_list<TIgnoreEncode> items) {
        for (TIgnoreEncode i : items)
            bits_ |= 1u << i;
    }
    constexpr bool Contains(TIgnoreEncode i) const { return (bits_ >> i) & 1u; }
    constexpr unsigned Bits() const { return bits_; }

private:
    unsigned bits_ = 0;
};

enum TBOMType { btNone, btUTF8, bt16LE, bt16BE, bt32LE, bt32BE };

// The buffer functions look at bytes[0..highIndex] (highIndex = length - 1); a highIndex past the
// view's end is cut back to it.
int CheckEncoding(QByteArrayView bytes, qsizetype highIndex, TIgnoreEncodes ignore = {});

// Detection over the stream's first maxCount bytes (the whole stream when maxCount is not in
// 1..size), read from its start; the position is left after them. Raises EInOutError when the
// stream cannot deliver them.
int CheckEncoding(QIODevice& stream, qint64 maxCount, TIgnoreEncodes ignore = {});

TBOMType BOMCheck(QByteArrayView bytes, qsizetype highIndex, TIgnoreEncodes ignore = {});
bool IsJIS(QByteArrayView bytes, qsizetype highIndex, TIgnoreEncodes ignore = {});
bool IsSJIS(QByteArrayView bytes, qsizetype highIndex, int& score, TIgnoreEncodes ignore = {});
bool IsEUC(QByteArrayView bytes, qsizetype highIndex, int& score, TIgnoreEncodes ignore = {});
bool IsUTF8(QByteArrayView bytes, qsizetype highIndex, int& score, TIgnoreEncodes ignore = {});
bool IsUTF7(QByteArrayView bytes, qsizetype highIndex, int& score, TIgnoreEncodes ignore = {});
constexpr bool IsASCII(unsigned char b) {
    return b <= 0x7F;
}

// Reads `count` bytes from the stream's current position; EInOutError when fewer arrive.
QByteArray ReadStreamBytes(QIODevice& stream, qint64 count);

} // namespace EncodeDetect
