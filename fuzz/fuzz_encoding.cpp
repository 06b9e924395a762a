// Encoding detection and decoding of bytes in the code pages mail and project files use.
#include "FuzzCommon.h"

#include "EncodeDetect.h"
#include "StringUtility.h"
#include "Tcharnkfconv.h"

#include <QBuffer>

// The first byte steers the run and the rest is the text, which goes through detection from memory
// and from a stream, then through decoding by the detected code page and by a chosen one.
KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint16_t codePages[] = {932,  50220, 50221, 50222, 51932, 65001, 65000, 1200,
                                         1201, 12000, 12001, 20127, 28591, 1252,  936,   0xFFFF};
    const uint8_t choice = fuzz::TakeByte(data, size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        // An empty input passes -1 here, so that edge is tried as well.
        const int detected = EncodeDetect::CheckEncoding(bytes, bytes.size() - 1);
        EncodeDetect::CheckEncoding(bytes, qsizetype(choice),
                                    EncodeDetect::TIgnoreEncodes{EncodeDetect::ieUTF7});
        QBuffer stream;
        stream.setData(bytes);
        stream.open(QIODevice::ReadOnly);
        EncodeDetect::CheckEncoding(stream, choice);
        TUtility::CheckEncoding(bytes, bytes.size());
        TUtility::CheckFileBom(bytes);
        const uint16_t codePage = TUtility::EncodingToCodePage(detected);
        const QString text = TUtility::ToUnicode(bytes, codePage);
        // The remainder keeps the index inside the table of 16: a first byte of 20 gives 4, which
        // is 51932.
        const uint16_t chosen = codePages[choice % std::size(codePages)];
        const QString other = TUtility::ToUnicode(bytes, chosen);
        TUtility::MappingFixIn(other, chosen);
        // The text was decoded by the detected page but is encoded to the chosen one, so it may
        // hold characters that page lacks.
        TUtility::UnicodeToAnsi(text, chosen);
        BytesToTextDetect(bytes);
        BytesToText(bytes, chosen);
        DecodeMimeHeader(bytes, chosen);
    } catch (const Exception&) {
    }
    return 0;
}
