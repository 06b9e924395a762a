// The project-file reader: an INI file in the ANSI code page with Base64 texts.
#include "FuzzCommon.h"

#include "TSettingFile.h"
#include "Tsettingfileparserunicode.h"

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteTempFile(QStringLiteral("in.KLX"), data, size);
    // The converter for old projects is not next to the fuzzer, so they end in an error.
    TSettingFile::SetOldProjectLibrary(fuzz::TempDir().path() + QStringLiteral("/missing.so"));
    try {
        TSettingFile project;
        project.Load(path);
        project.Params();
    } catch (const Exception&) {
    }
    try {
        std::vector<TOrderedParamString> params;
        ReadProjectParams(path, params);
    } catch (const Exception&) {
    }
    try {
        const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
        DecodeProjectString(text);
    } catch (const Exception&) {
    }
    fuzz::ClearTempDir();
    return 0;
}
