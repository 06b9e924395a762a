#include "Tdll.h"

#include "Exceptions.h"
#include "Paths.h"

#include <QDir>
#include <QFile>

#include <array>
#include <dlfcn.h>

TDll::TDll(const QString& absolutePath) {
    // A relative name would make the loader search the library path: only absolute paths load.
    if (QDir::isAbsolutePath(absolutePath))
        handle_ = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
}

TDll::~TDll() {
    if (handle_)
        dlclose(handle_);
}

void* TDll::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

QString OldProjectParserLibraryPath() {
    return Platform::ProgramDir() + QStringLiteral("/libVantorProjectParser.so");
}

void ImportOldProjectFile(const QString& oldPath, const QString& newPath, const QString& libraryPath) {
    using ImportFn = int (*)(const char16_t*, const char16_t*, char16_t*);
    QString failure;
    {
        TDll dll(libraryPath);
        const auto import = reinterpret_cast<ImportFn>(dll.Symbol("Import"));
        if (!import)
            throw Exception(QStringLiteral("libVantorProjectParser.soの読み込みに失敗しました。"));
        std::array<char16_t, 255> buffer{};
        if (import(reinterpret_cast<const char16_t*>(oldPath.utf16()),
                   reinterpret_cast<const char16_t*>(newPath.utf16()), buffer.data()) != 0)
            return;
        // The library promises a terminating zero within the buffer; do not trust it to.
        buffer.back() = 0;
        failure = QString::fromUtf16(buffer.data());
    } // the library is freed before the caller sees the failure or reads the copy
    throw Exception(failure);
}
