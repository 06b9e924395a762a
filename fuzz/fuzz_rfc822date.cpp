// Date header texts, as read for the load condition and written into rows.
#include "FuzzCommon.h"

#include "Rfc822Date.h"
#include "TMailParamConverter.h"

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TDateTime when;
        Platform::TryParseRfc822Date(text, &when);
        TMailParamConverter::FormatDate(text);
    } catch (const Exception&) {
    }
    return 0;
}
