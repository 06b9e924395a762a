// The code-page members of TUtility.
#include "UtilityCodePage.h"
#include "EncodeDetect.h"
#include "Exceptions.h"
#include "SafeFile.h"

#include <QFile>

using Utility::Common::TCodePage;
using Utility::Common::TStringUtils;

QByteArray TUtilityCodePage::BytesToRawByteString(const TBytes& bytes) {
    return TStringUtils::BytesToRawByteString(bytes);
}
// Works like CheckEncoding below but leaves UTF-7 out of the candidates, so the two can differ on
// the same bytes.
uint16_t TUtilityCodePage::CheckCharset(const QByteArray& s, int bufferSize) {
    return TStringUtils::CheckCharset(s, bufferSize);
}
uint16_t TUtilityCodePage::CheckCharset(QIODevice& stream, int bufferSize) {
    return TStringUtils::CheckCharset(stream, bufferSize);
}
uint16_t TUtilityCodePage::EncodingToCodePage(int encodeDetectIndex) {
    return TStringUtils::EncodingToCodePage(encodeDetectIndex);
}
QByteArray TUtilityCodePage::GetPreamble(QStringConverter::Encoding encoding) {
    return TStringUtils::GetPreamble(encoding);
}
bool TUtilityCodePage::HasUtf8Bom(const QByteArray& bytes) {
    return TStringUtils::HasUtf8Bom(bytes);
}
bool TUtilityCodePage::HasUtf16LEBom(const QByteArray& bytes) {
    return TStringUtils::HasUtf16LEBom(bytes);
}
bool TUtilityCodePage::HasUtf16BEBom(const QByteArray& bytes) {
    return TStringUtils::HasUtf16BEBom(bytes);
}
// Raises EInOutError when the file cannot be opened or read to its end, so partial contents are
// not returned.
QByteArray TUtilityCodePage::LoadFromFile(const QString& fileName) {
    return TStringUtils::LoadFromFile(fileName);
}
QString TUtilityCodePage::LoadFromFile(const QString& fileName, uint16_t codePage) {
    return TStringUtils::LoadFromFile(fileName, codePage);
}
QString TUtilityCodePage::MappingFixIn(const QString& s, uint16_t codePage) {
    return TStringUtils::MappingFixIn(s, codePage);
}
QString TUtilityCodePage::MappingFixOut(const QString& s, uint16_t codePage) {
    return TStringUtils::MappingFixOut(s, codePage);
}
TUtilityCodePage::TBytes TUtilityCodePage::RawByteStringToBytes(const QByteArray& s, qsizetype size) {
    return TStringUtils::RawByteStringToBytes(s, size);
}
TUtilityCodePage::TBytes TUtilityCodePage::ReadByteFromStream(QIODevice& stream) {
    return TStringUtils::ReadByteFromStream(stream);
}
QByteArray TUtilityCodePage::StreamToRawByteString(const QBuffer& stream) {
    return TStringUtils::StreamToRawByteString(stream);
}
// Guesses the code page from the content; use the overloads with a codePage when it is known.
QString TUtilityCodePage::ToUnicode(const QByteArray& s) {
    return TStringUtils::ToUnicode(s);
}
QString TUtilityCodePage::ToUnicode(QIODevice& stream) {
    return TStringUtils::ToUnicode(stream);
}
QString TUtilityCodePage::ToUnicode(const QByteArray& s, uint16_t codePage) {
    return TStringUtils::ToUnicode(s, codePage);
}
QString TUtilityCodePage::ToUnicode(const QByteArray& s, Code codePage) {
    return TStringUtils::ToUnicode(s, codePage);
}
QByteArray TUtilityCodePage::UnicodeToAnsi(const QString& s, uint16_t codePage) {
    return TStringUtils::UnicodeToAnsi(s, codePage);
}
QByteArray TUtilityCodePage::UnicodeToUTF16LE(const QString& s) {
    return TStringUtils::UnicodeToUTF16LE(s);
}
QByteArray TUtilityCodePage::UnicodeToUTF16BE(const QString& s) {
    return TStringUtils::UnicodeToUTF16BE(s);
}

uint16_t TUtilityCodePage::CheckEncoding(const QByteArray& s, qsizetype size) {
    // Clamps to the bytes present: size 10 on a 4-byte buffer gives n = 4, and a negative size
    // gives 0. The detector is then handed n - 1, the index of the last byte to look at, which is
    // -1 for empty input.
    const qsizetype n = std::min<qsizetype>(std::max<qsizetype>(size, 0), s.size());
    return TStringUtils::EncodingToCodePage(EncodeDetect::CheckEncoding(s, n - 1));
}

uint16_t TUtilityCodePage::CheckEncoding(QIODevice& stream, qint64 size) {
    // The caller's read position is lost: detection starts at the beginning whatever was read
    // before, and the position is not restored.
    stream.seek(0);
    const qint64 n = std::min<qint64>(std::max<qint64>(size, 0), stream.size());
    // An empty stream or a size of zero or less is answered here, without calling the detector.
    if (n <= 0)
        return TCodePage::kUnknown;
    return TStringUtils::EncodingToCodePage(EncodeDetect::CheckEncoding(stream, n, {EncodeDetect::ieUTF7}));
}

uint16_t TUtilityCodePage::CheckFileBom(const QByteArray& text) {
    // Compares against the marks of UTF-8, UTF-16 little endian and UTF-16 big endian in turn. No
    // match gives 0, not the kUnknown of the detecting methods, so callers must test for a
    // different value.
    for (uint16_t cp : {uint16_t(65001), uint16_t(1200), uint16_t(1201)})
        if (text.startsWith(TCodePage::GetPreamble(cp)))
            return cp;
    return 0;
}

void TUtilityCodePage::SaveToFile(const QString& fileName, const QByteArray& bytes) {
    QString reason;
    // The writer reports failure by its return value and fills reason, which becomes the tail of
    // the message raised here.
    if (!Platform::WriteFileSafely(fileName, bytes, &reason))
        throw EInOutError(QStringLiteral("ファイル %1 に書き込めません。%2").arg(fileName, reason));
}

void TUtilityCodePage::SaveToFile(const QString& fileName, const QString& text, uint16_t codePage) {
    // The whole text is encoded before the file is touched, so the writer receives finished bytes.
    SaveToFile(fileName, UnicodeToAnsi(text, codePage));
}

// Lossless only for units up to U+00FF: U+0041 becomes 0x41, but U+3042 becomes 0x42 and its high
// byte is gone. This is not an encoding; use UnicodeToAnsi for real text.
QByteArray TUtilityCodePage::UniToRaw(const QString& text) {
    // Left uninitialized because the loop writes each byte exactly once.
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(text[i].unicode() & 0xFF);
    return out;
}
