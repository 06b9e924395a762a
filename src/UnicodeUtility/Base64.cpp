#include "Base64.h"

#include "AnsiCodec.h"
#include "Exceptions.h"
#include "StringUtility.h"
#include "UUDecoder.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr signed char kPad = -2;
constexpr signed char kSkip = -1;

constexpr std::array<signed char, 256> MakeDecodeTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = kSkip;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    t['='] = kPad;
    return t;
}
constexpr std::array<signed char, 256> kDecode = MakeDecodeTable();

constexpr std::array<signed char, 256> MakeHexTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i)
        t['A' + i] = t['a' + i] = static_cast<signed char>(10 + i);
    return t;
}
constexpr std::array<signed char, 256> kHex = MakeHexTable();

// Decodes the alphabet characters of `in` in groups of four. A group gives three bytes, two when its
// fourth character is "=", one when its third is; a group cut short by the end gives what its
// characters cover.
qsizetype DecodeInto(const char* in, qsizetype n, char* out) {
    char* o = out;
    int group[4];
    int filled = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* end = p + n;
    auto flush = [&](int count) {
        // Characters before the first "=" are the ones that carry bits.
        int k = 0;
        while (k < count && group[k] != kPad)
            ++k;
        if (k >= 2)
            *o++ = char((group[0] << 2) | (group[1] >> 4));
        if (k >= 3)
            *o++ = char(((group[1] & 0xF) << 4) | (group[2] >> 2));
        if (k >= 4)
            *o++ = char(((group[2] & 0x3) << 6) | group[3]);
    };
    while (p < end) {
        // Fast path: four alphabet characters in a row.
        if (filled == 0 && end - p >= 4) {
            const int a = kDecode[p[0]], b = kDecode[p[1]], c = kDecode[p[2]], d = kDecode[p[3]];
            if ((a | b | c | d) >= 0) {
                o[0] = char((a << 2) | (b >> 4));
                o[1] = char(((b & 0xF) << 4) | (c >> 2));
                o[2] = char(((c & 0x3) << 6) | d);
                o += 3;
                p += 4;
                continue;
            }
        }
        const int v = kDecode[*p++];
        if (v == kSkip)
            continue;
        group[filled++] = v;
        if (filled == 4) {
            flush(4);
            filled = 0;
        }
    }
    if (filled > 0)
        flush(filled);
    return o - out;
}

QByteArray EncodeLine(const char* in, qsizetype n) {
    QByteArray out((n + 2) / 3 * 4, Qt::Uninitialized);
    char* o = out.data();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (i < n) {
        const unsigned v = (unsigned(p[i]) << 16) | (i + 1 < n ? unsigned(p[i + 1]) << 8 : 0);
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return out;
}

constexpr qsizetype kLineChars = 76;
constexpr qint64 kChunkBytes = 510; // a multiple of 3, so "=" only ever ends the whole text

} // namespace

// ---- Base64

QByteArray TBase64::Encode(const QByteArray& Bytes, bool LineBreak) {
    if (!LineBreak)
        return EncodeLine(Bytes.constData(), Bytes.size());
    TPointerStream in(Bytes.constData(), Bytes.size());
    in.open(QIODevice::ReadOnly);
    QByteArray out;
    out.reserve((Bytes.size() + 2) / 3 * 4 * 78 / 76 + 2);
    qsizetype column = 0;
    char chunk[kChunkBytes];
    for (qint64 got; (got = in.read(chunk, kChunkBytes)) > 0;) {
        const QByteArray encoded = EncodeLine(chunk, got);
        for (qsizetype i = 0; i < encoded.size();) {
            const qsizetype take = std::min(kLineChars - column, encoded.size() - i);
            out.append(encoded.constData() + i, take);
            i += take;
            column += take;
            if (column == kLineChars) {
                out.append("\r\n", 2);
                column = 0;
            }
        }
    }
    return out;
}

QByteArray TBase64::Encode(QIODevice& Stream) {
    Stream.seek(0);
    return Encode(Stream.readAll(), false);
}

QByteArray TBase64::Decode(const QByteArray& Text) {
    QByteArray out(Text.size() / 4 * 3 + 3, Qt::Uninitialized);
    out.truncate(DecodeInto(Text.constData(), Text.size(), out.data()));
    return out;
}

void TBase64::Decode(QIODevice& Output, const QByteArray& Text) {
    const QByteArray bytes = Decode(Text);
    if (!bytes.isEmpty() && Output.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("ストリームへの書き込みに失敗しました"));
}

QByteArray TBase64::Decode(const QString& Text) {
    return Decode(Platform::UnicodeToAnsi(Text));
}

bool TBase64::IsKanji(const QByteArray& Bytes, int Index) {
    if (Index < 1 || Index > Bytes.size())
        return false;
    auto isLead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    // Walk from the start so a trail byte that looks like a lead byte is read as a trail byte.
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const bool lead = isLead(static_cast<unsigned char>(Bytes[i])) && i + 1 < Bytes.size();
        if (i == Index - 1)
            return lead;
        if (lead && ++i == Index - 1)
            return true;
    }
    return false;
}

// ---- quoted-printable

QByteArray TQuotedPrintable::Decode(const QByteArray& Text) {
    if (Text.isEmpty())
        return Text;
    QByteArray out(Text.size(), Qt::Uninitialized);
    char* o = out.data();
    const char* p = Text.constData();
    const char* end = p + Text.size();
    for (; p < end; ++p) {
        const char c = *p;
        if (c != '=') {
            *o++ = c;
            continue;
        }
        if (end - p > 2) {
            const int hi = kHex[static_cast<unsigned char>(p[1])];
            const int lo = kHex[static_cast<unsigned char>(p[2])];
            if (hi >= 0 && lo >= 0) {
                const char byte = char(hi * 16 + lo);
                if (byte != '\r')
                    *o++ = byte;
                p += 2;
                continue;
            }
        }
        // A soft line break: "=", blanks added in transport, then the line end (or the end of the text).
        const char* q = p + 1;
        while (q < end && (*q == ' ' || *q == '\t'))
            ++q;
        if (q == end)
            break;
        if (*q == '\n' || (*q == '\r' && (q + 1 == end || q[1] == '\n'))) {
            p = *q == '\r' && q + 1 < end ? q + 1 : q;
            continue;
        }
        // Anything else is no escape: the "=" stays as written, so a link such as "?ie=UTF8" survives.
        *o++ = c;
    }
    out.truncate(o - out.constData());
    return out;
}

// ---- uuencode

void TUuencode::Decode(QIODevice& Output, const QByteArray& Line) {
    const QByteArray bytes = Platform::UUDecodeLine(Line);
    if (!bytes.isEmpty() && Output.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("ストリームへの書き込みに失敗しました"));
}

// ---- pointer stream

TPointerStream::TPointerStream(char* Buffer, qint64 Size)
    : buffer_(Buffer), constBuffer_(Buffer), size_(Size) {}

TPointerStream::TPointerStream(const char* Buffer, qint64 Size) : constBuffer_(Buffer), size_(Size) {}

qint64 TPointerStream::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min(maxSize, size_ - pos());
    if (n <= 0)
        return 0;
    std::memcpy(data, constBuffer_ + pos(), size_t(n));
    return n;
}

qint64 TPointerStream::writeData(const char* data, qint64 maxSize) {
    if (!buffer_ || pos() + maxSize > size_)
        throw EInOutError(QStringLiteral("ストリームの書き込みエラー"));
    std::memcpy(buffer_ + pos(), data, size_t(maxSize));
    return maxSize;
}

// ---- tokens and stream lines

TStringSeparator::TStringSeparator(const QString& Text, const QString& Delimiters) {
    if (Delimiters.isEmpty()) {
        if (!Text.isEmpty())
            FList.append(Text);
        return;
    }
    qsizetype start = -1;
    for (qsizetype i = 0; i <= Text.size(); ++i) {
        const bool delimiter = i == Text.size() || Delimiters.contains(Text[i]);
        if (!delimiter && start < 0)
            start = i;
        else if (delimiter && start >= 0) {
            FList.append(Text.mid(start, i - start));
            start = -1;
        }
    }
}

QString TStringSeparator::GetItem(int Index) const {
    if (Index < 0 || Index >= FList.size())
        throw EStringListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
    return FList[Index];
}

QList<QByteArray> TStringUtility::SplitStreamLines(QIODevice& Stream) {
    Stream.seek(0);
    QByteArray text = Stream.readAll();
    const qsizetype n = text.size();
    char* d = text.data(); // owned before any line shares it
    if (n == 0 || !text.data_ptr().d_ptr())
        return {QByteArray()};
    // The lines share the one buffer, so a mail of many short lines costs no allocation per line.
    // Each CR of a CR LF becomes the NUL that ends the line before it.
    QList<QByteArray> lines;
    qsizetype pos = 0;
    for (qsizetype at; (at = text.indexOf("\r\n", pos)) >= 0; pos = at + 2) {
        d[at] = '\0';
        lines.append(TUtility::SharedSlice(text, pos, at - pos));
    }
    // What follows the last CR LF is a line too, an empty one included.
    lines.append(pos < n ? TUtility::SharedSlice(text, pos, n - pos) : QByteArray());
    return lines;
}
