/*
 * Converts between bytes and UTF-16 text, either in a code page the caller names or in one guessed
 * from the content. Guessing runs through CheckCharset, which asks EncodeDetect for an index and
 * has EncodingToCodePage turn it into a code page number; the conversion itself is left to
 * Platform::CodePages. The functions keep no state between calls, but those taking a stream move
 * its position and need one that can seek and knows its size.
 */
#include "UtilityCommon.h"

#include "CodePageConv.h"
#include "EncodeDetect.h"
#include "Exceptions.h"

#include <QBuffer>
#include <QFile>

namespace Utility::Common {

namespace {

// Detection never looks further than this into a buffer.
constexpr int kDetectBytes = 102400;

} // namespace

QString TStringUtils::ToUnicode(const QByteArray& s) {
    // Only the guess is limited to kDetectBytes; the whole of s is converted. An undecided guess
    // goes to Widen, because kUnknown names no code page that Decode could use.
    const uint16_t cp = CheckCharset(s, kDetectBytes);
    return cp == TCodePage::kUnknown ? Platform::CodePages::Widen(s) : ToUnicode(s, cp);
}

QString TStringUtils::ToUnicode(QIODevice& stream) {
    const uint16_t cp = CheckCharset(stream, kDetectBytes);
    // CheckCharset has moved the position, which does no harm here because ReadByteFromStream
    // rewinds before reading.
    const QByteArray bytes = ReadByteFromStream(stream);
    return cp == TCodePage::kUnknown ? Platform::CodePages::Widen(bytes) : ToUnicode(bytes, cp);
}

QString TStringUtils::ToUnicode(const QByteArray& s, uint16_t codePage) {
    return Platform::CodePages::Decode(s, codePage);
}

QString TStringUtils::ToUnicode(const QByteArray& s, TCodePage::Code codePage) {
    return ToUnicode(s, static_cast<uint16_t>(codePage));
}

QByteArray TStringUtils::UnicodeToAnsi(const QString& s, uint16_t codePage) {
    return Platform::CodePages::Encode(s, codePage);
}

QByteArray TStringUtils::UnicodeToAnsi(const QString& s, TCodePage::Code codePage) {
    return UnicodeToAnsi(s, static_cast<uint16_t>(codePage));
}

QByteArray TStringUtils::UnicodeToUTF16LE(const QString& s) {
    return Platform::CodePages::Encode(s, 1200);
}

QByteArray TStringUtils::UnicodeToUTF16BE(const QString& s) {
    return Platform::CodePages::Encode(s, 1201);
}

QString TStringUtils::MappingFixIn(const QString& s, uint16_t codePage) {
    return Platform::CodePages::MappingFixIn(s, codePage);
}

QString TStringUtils::MappingFixOut(const QString& s, uint16_t codePage) {
    return Platform::CodePages::MappingFixOut(s, codePage);
}

uint16_t TStringUtils::CheckCharset(const QByteArray& s, int bufferSize) {
    // With bufferSize 102400 and 5 bytes of input, n is 5 and the detector gets 4 as its last
    // index. A negative bufferSize counts as 0.
    const qsizetype n = std::min<qsizetype>(std::max(bufferSize, 0), s.size());
    return EncodingToCodePage(EncodeDetect::CheckEncoding(s, n - 1, {EncodeDetect::ieUTF7}));
}

uint16_t TStringUtils::CheckCharset(QIODevice& stream, int bufferSize) {
    const qint64 size = stream.size();
    const qint64 n = std::min<qint64>(std::max(bufferSize, 0), size);
    if (n <= 0)
        return TCodePage::kUnknown;
    stream.seek(0);
    const QByteArray bytes = EncodeDetect::ReadStreamBytes(stream, n);
    // The size actually read is passed on, so a short read does not make detection run past the
    // data.
    return CheckCharset(bytes, bytes.size());
}

uint16_t TStringUtils::EncodingToCodePage(int encodeDetectIndex) {
    // The case numbers must stay in step with the indexes EncodeDetect returns. 5 and 6 both give
    // UTF-8, so callers cannot tell them apart afterwards, and an index outside 0 to 9 gives
    // kUnknown.
    switch (encodeDetectIndex) {
    case 0:
        return 932;
    case 1:
        return 20932;
    case 2:
        return 50220;
    case 3:
        return 1200;
    case 4:
        return 1201;
    case 5:
    case 6:
        return 65001;
    case 7:
        return 12000;
    case 8:
        return 12001;
    case 9:
        return 65000;
    default:
        return TCodePage::kUnknown;
    }
}

QByteArray TStringUtils::AnsiToAnsi(const QByteArray& org, uint16_t fromCodePage, uint16_t toCodePage) {
    // 20932 and 51932 both stand for EUC-JP. Folding them into one before the comparison below
    // makes a 20932 to 51932 request return the input untouched.
    if (fromCodePage == 20932)
        fromCodePage = 51932;
    if (toCodePage == 20932)
        toCodePage = 51932;
    if (fromCodePage == toCodePage)
        return org;
    using namespace Platform::CodePages;
    const auto convertible = [](uint16_t cp) { return cp != kNone && cp != 0 && IsSupported(cp); };
    // An unusable code page on either side is not an error: the bytes come back unconverted, and
    // the caller gets no sign of it.
    if (!convertible(fromCodePage) || !convertible(toCodePage))
        return org;
    // Through UTF-16 with no fixed-size buffer: ISO-2022-JP can take far more than three bytes for one,
    // and the Japanese pairs meet on the Windows-31J table as the direct conversion does.
    return Encode(Decode(org, fromCodePage), toCodePage);
}

QByteArray TStringUtils::AnsiToAnsi(const QByteArray& org, TCodePage::Code fromCodePage,
                                    TCodePage::Code toCodePage) {
    return AnsiToAnsi(org, static_cast<uint16_t>(fromCodePage), static_cast<uint16_t>(toCodePage));
}

QByteArray TStringUtils::LoadFromFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("ファイル %1 を開けません。%2").arg(fileName, f.errorString()));
    QByteArray bytes = f.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a truncated
    // read from a complete or empty file.
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("ファイル %1 を読み込めません。%2").arg(fileName, f.errorString()));
    return bytes;
}

QString TStringUtils::LoadFromFile(const QString& fileName, uint16_t codePage) {
    return ToUnicode(LoadFromFile(fileName), codePage);
}

QByteArray TStringUtils::GetPreamble(QStringConverter::Encoding encoding) {
    switch (encoding) {
    case QStringConverter::Utf8:
        // The lengths are given explicitly because the UTF-32 marks contain NUL bytes, at which a
        // plain C string would end.
        return QByteArray("\xEF\xBB\xBF", 3);
    case QStringConverter::Utf16LE:
        return QByteArray("\xFF\xFE", 2);
    case QStringConverter::Utf16BE:
        return QByteArray("\xFE\xFF", 2);
    case QStringConverter::Utf16:
        // Without a stated byte order the host's own is used: FF FE on a little-endian machine, FE
        // FF on a big-endian one.
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QByteArray("\xFF\xFE", 2)
                                                             : QByteArray("\xFE\xFF", 2);
    case QStringConverter::Utf32LE:
        return QByteArray("\xFF\xFE\x00\x00", 4);
    case QStringConverter::Utf32BE:
        return QByteArray("\x00\x00\xFE\xFF", 4);
    case QStringConverter::Utf32:
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QByteArray("\xFF\xFE\x00\x00", 4)
                                                             : QByteArray("\x00\x00\xFE\xFF", 4);
    default:
        // Encodings without a mark, such as Latin-1, give an empty array.
        return {};
    }
}

bool TStringUtils::HasUtf8Bom(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF");
}

bool TStringUtils::HasUtf16LEBom(const QByteArray& bytes) {
    return bytes.startsWith("\xFF\xFE");
}

bool TStringUtils::HasUtf16BEBom(const QByteArray& bytes) {
    return bytes.startsWith("\xFE\xFF");
}

QByteArray TStringUtils::BytesToRawByteString(const TBytes& bytes) {
    return bytes;
}

TBytes TStringUtils::RawByteStringToBytes(const QByteArray& s, qsizetype size) {
    // A size beyond the end returns all of s, and a negative one returns nothing.
    return s.left(std::max<qsizetype>(size, 0));
}

TBytes TStringUtils::ReadByteFromStream(QIODevice& stream) {
    // Reads from the start whatever the current position, and leaves the stream moved.
    stream.seek(0);
    return EncodeDetect::ReadStreamBytes(stream, stream.size());
}

QByteArray TStringUtils::StreamToRawByteString(const QBuffer& stream) {
    // Takes the buffer's full contents without reading, so the position neither matters nor
    // changes.
    return stream.data();
}

} // namespace Utility::Common
