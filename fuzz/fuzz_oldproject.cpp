// Old project files of every version through the converter library's export, as the oldest format
// (any extension but ".KLX") and as a project file; Import must answer, never throw or crash.
#include "FuzzCommon.h"

#include "VantorProjectParser.h"

#include <array>

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString out = fuzz::TempDir().path() + QStringLiteral("/out.KLX");
    for (const QString& name : {QStringLiteral("in.ini"), QStringLiteral("in.KLX")}) {
        const QString in = fuzz::WriteTempFile(name, data, size);
        std::array<char16_t, 255> error{};
        const int32_t result = Import(reinterpret_cast<const char16_t*>(in.utf16()),
                                      reinterpret_cast<const char16_t*>(out.utf16()), error.data());
        // A failure always says why, within the buffer.
        if ((result == 0 && error[0] == 0) || error.back() != 0)
            abort();
        QFile::remove(out);
    }
    fuzz::ClearTempDir();
    return 0;
}
