#include "ServerBytes.h"

namespace Platform {

namespace {

constexpr char16_t kRawBase = 0xDC00; // a raw byte b (0x80 to 0xFF) is kRawBase + b

// The length of the valid UTF-8 sequence at the start of the bytes and its code point; 0 when there
// is none (a stray or missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
qsizetype ValidSequence(QByteArrayView bytes, char32_t* codePoint) {
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    qsizetype length;
    char32_t cp, least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return length;
}

bool IsRaw(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    // A low surrogate after a high one is half of a character, never a raw byte.
    return c >= kRawBase + 0x80 && c <= kRawBase + 0xFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

} // namespace

QString DecodeServerBytes(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            text.append(QChar(b));
            ++i;
            continue;
        }
        char32_t cp = 0;
        if (const qsizetype n = ValidSequence(bytes.sliced(i), &cp)) {
            text.append(QChar::fromUcs4(cp));
            i += n;
        } else {
            text.append(QChar(char16_t(kRawBase + b)));
            ++i;
        }
    }
    return text;
}

QByteArray EncodeServerBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plain = 0; // start of the run of text that is not raw bytes
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsRaw(text, i))
            continue;
        bytes += text.sliced(plain, i - plain).toUtf8();
        if (i < text.size())
            bytes += char(text[i].unicode() - kRawBase);
        plain = i + 1;
    }
    return bytes;
}

bool HasRawServerBytes(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsRaw(text, i))
            return true;
    return false;
}

QString ShowServerText(QStringView text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsRaw(text, i))
            shown += QStringLiteral("\\x") +
                     QString::number(text[i].unicode() - kRawBase, 16).toUpper().rightJustified(2, u'0');
        else
            shown += text[i];
    }
    return shown;
}

} // namespace Platform
