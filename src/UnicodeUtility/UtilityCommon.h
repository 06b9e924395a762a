#pragma once
// Code pages and the byte/text conversions every byte that enters or leaves the system goes through.
// Text is QString (UTF-16); raw bytes and byte arrays are both QByteArray, so the operations the
// original kept twice (for bytes and for raw byte strings) exist once here.
#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringConverter>

#include "UtilityStrings.h"

#include <cstdint>
#include <vector>

class QBuffer;

namespace Utility::Common {

using TBytes = QByteArray;
// Byte strings of a known code page: 932, 20932, 50220 and 65000.
using SJISString = QByteArray;
using EUCString = QByteArray;
using JISString = QByteArray;
using UTF7String = QByteArray;

// Charset names and code-page numbers. One instance per process; the table never changes.
class TCodePage {
public:
    // A code page as its own type; the overloads that take it behave like those taking a number.
    enum class Code : uint16_t {};
    static constexpr uint16_t kUnknown = 0xFFFF;

    static TCodePage& GetInstance();

    // The code page of a charset name (any letter case); 0xFFFF when no lookup knows it.
    uint16_t GetCodePage(const QString& codeName) const;
    // The code page of the first alias found anywhere inside the text, groups in table order; 0xFFFF
    // when none. A text holding "SHIFT_JIS" gives 50220: the "JIS" of the earlier group wins.
    static uint16_t GetCodePageFromString(const QString& text);
    static uint16_t CharsetToCodePage(const QString& charSet);
    // The charset name of a code page, empty when none is known.
    static QString CodePageToCharset(uint16_t codePage);
    // The byte-order mark of 65001, 1200 and 1201; empty for other code pages. Raises EEncodingError
    // for a code page there is no conversion for.
    static QByteArray GetPreamble(uint16_t codePage);

    TCodePage(const TCodePage&) = delete;
    TCodePage& operator=(const TCodePage&) = delete;

private:
    TCodePage();
    struct Group {
        uint16_t codePage;
        QStringList aliases; // upper case
    };
    std::vector<Group> FCodePages; // in the order of the numbers sorted as text
    // Every alias, case-folded, with the number of the first group that has it: one lookup for the
    // charset of every mail part.
    QHash<QString, uint16_t> FAliasIndex;
};

class TStringUtils : public TStringUtilsText {
public:
    // Decoding with the encoding detected over the first 102400 bytes (UTF-7 never); undetected
    // bytes are widened one to one.
    static QString ToUnicode(const QByteArray& s);
    // The same over the whole stream, read from its start.
    static QString ToUnicode(QIODevice& stream);
    static QString ToUnicode(const QByteArray& s, uint16_t codePage);
    static QString ToUnicode(const QByteArray& s, TCodePage::Code codePage);
    // 0 is the ANSI code page, 51932 is 20932; characters the code page lacks become "?".
    static QByteArray UnicodeToAnsi(const QString& s, uint16_t codePage);
    static QByteArray UnicodeToAnsi(const QString& s, TCodePage::Code codePage);
    static QByteArray UnicodeToUTF16LE(const QString& s);
    static QByteArray UnicodeToUTF16BE(const QString& s);
    static QString MappingFixIn(const QString& s, uint16_t codePage);
    static QString MappingFixOut(const QString& s, uint16_t codePage);
    // The code page detected over the first bufferSize bytes, UTF-7 not considered; 0xFFFF when
    // undecided.
    static uint16_t CheckCharset(const QByteArray& s, int bufferSize);
    // The same over the stream's first bytes, read from its start; the position is left after them.
    static uint16_t CheckCharset(QIODevice& stream, int bufferSize);
    static uint16_t EncodingToCodePage(int encodeDetectIndex);
    // The bytes re-encoded; unchanged when a side has no conversion.
    static QByteArray AnsiToAnsi(const QByteArray& org, uint16_t fromCodePage, uint16_t toCodePage);
    static QByteArray AnsiToAnsi(const QByteArray& org, TCodePage::Code fromCodePage,
                                 TCodePage::Code toCodePage);
    // EInOutError when the file cannot be read.
    static QByteArray LoadFromFile(const QString& fileName);
    static QString LoadFromFile(const QString& fileName, uint16_t codePage);
    static QByteArray GetPreamble(QStringConverter::Encoding encoding);
    static bool HasUtf8Bom(const QByteArray& bytes);
    static bool HasUtf16LEBom(const QByteArray& bytes);
    static bool HasUtf16BEBom(const QByteArray& bytes);
    static QByteArray BytesToRawByteString(const TBytes& bytes);
    static TBytes RawByteStringToBytes(const QByteArray& s, qsizetype size);
    // All bytes of the stream from position 0; EInOutError when it cannot deliver them.
    static TBytes ReadByteFromStream(QIODevice& stream);
    // The buffer's whole memory, regardless of its position.
    static QByteArray StreamToRawByteString(const QBuffer& stream);
};

} // namespace Utility::Common
