// Base64, quoted-printable and uuencode decoding; Base64 must also give back what it encoded.
#include "FuzzCommon.h"

#include "Base64.h"
#include "Tcharnkfconv.h"
#include "UUDecoder.h"

#include <QBuffer>

// Runs the same bytes through each decoder, whole or cut into lines as the decoder takes them.
// Exception is an accepted answer to bad input, but abort in the round trip is not caught.
KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TBase64::Decode(bytes);
        TQuotedPrintable::Decode(bytes);
        DecodeBase64Text(bytes);
        DecodeQuotedPrintableText(bytes);
        DecodeQuotedPrintableLines(fuzz::SplitCrLf(bytes));
        Platform::UUDecodeLine(bytes);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        for (const QByteArray& line : fuzz::SplitCrLf(bytes))
            TUuencode::Decode(out, line);
        for (bool lineBreak : {false, true})
            if (TBase64::Decode(TBase64::Encode(bytes, lineBreak)) != bytes)
                abort();
        // The position stays within 1 to size: with 5 bytes and a first byte of 13, 13 % 5 + 1
        // gives 4. An empty input would divide by zero.
        if (size > 0)
            TBase64::IsKanji(bytes, int(data[0] % size) + 1);
    } catch (const Exception&) {
    }
    return 0;
}
