#pragma once
// The code-page members of TUtility: TUtility (StringUtility.h) derives from this class, so callers
// write TUtility::ToUnicode and the like.
#include "UtilityCommon.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QBuffer;

class TUtilityCodePage {
public:
    using TBytes = Utility::Common::TBytes;
    using Code = Utility::Common::TCodePage::Code;

    // Forwarding to Utility::Common::TStringUtils.
    static QByteArray BytesToRawByteString(const TBytes& bytes);
    static uint16_t CheckCharset(const QByteArray& s, int bufferSize);
    static uint16_t CheckCharset(QIODevice& stream, int bufferSize);
    static uint16_t EncodingToCodePage(int encodeDetectIndex);
    static QByteArray GetPreamble(QStringConverter::Encoding encoding);
    static bool HasUtf8Bom(const QByteArray& bytes);
    static bool HasUtf16LEBom(const QByteArray& bytes);
    static bool HasUtf16BEBom(const QByteArray& bytes);
    static QByteArray LoadFromFile(const QString& fileName);
    static QString LoadFromFile(const QString& fileName, uint16_t codePage);
    static QString MappingFixIn(const QString& s, uint16_t codePage);
    static QString MappingFixOut(const QString& s, uint16_t codePage);
    static TBytes RawByteStringToBytes(const QByteArray& s, qsizetype size);
    static TBytes ReadByteFromStream(QIODevice& stream);
    static QByteArray StreamToRawByteString(const QBuffer& stream);
    static QString ToUnicode(const QByteArray& s);
    static QString ToUnicode(QIODevice& stream);
    static QString ToUnicode(const QByteArray& s, uint16_t codePage);
    static QString ToUnicode(const QByteArray& s, Code codePage);
    static QByteArray UnicodeToAnsi(const QString& s, uint16_t codePage);
    static QByteArray UnicodeToUTF16LE(const QString& s);
    static QByteArray UnicodeToUTF16BE(const QString& s);

    // The code page detected over the first min(size, length) bytes, UTF-7 included; 0xFFFF when
    // undecided.
    static uint16_t CheckEncoding(const QByteArray& s, qsizetype size);
    // The same over the stream's first min(size, stream size) bytes from position 0, UTF-7 not
    // considered.
    static uint16_t CheckEncoding(QIODevice& stream, qint64 size);
    // 65001, 1200 or 1201 when the bytes begin with that code page's mark, 0 otherwise.
    static uint16_t CheckFileBom(const QByteArray& text);
    // Writes the bytes as the whole file; EInOutError when it cannot be written.
    static void SaveToFile(const QString& fileName, const QByteArray& bytes);
    // The text in the code page, no byte-order mark.
    static void SaveToFile(const QString& fileName, const QString& text, uint16_t codePage);
    // One byte per UTF-16 unit: its low byte.
    static QByteArray UniToRaw(const QString& text);
};
