#pragma once
// Calling the converter library as its callers do, and writing old project files in code page 932.
#include "../core/Pop3TestSupport.h"

#include "AnsiCodec.h"
#include "TSettingFile.h"
#include "Tdll.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

struct TImportResult {
    int result = -1;
    std::array<char16_t, 255> buffer{};
    QString Message() const { return QString::fromUtf16(buffer.data()); }
};

// One call of Import on a freshly loaded library, as the project reader makes it.
inline TImportResult CallImport(const char16_t* source, const char16_t* destination,
                                const QString& library = QStringLiteral(PROJECT_PARSER)) {
    TImportResult r;
    TDll dll(library);
    using ImportFn = int32_t (*)(const char16_t*, const char16_t*, char16_t*);
    const auto import = reinterpret_cast<ImportFn>(dll.Symbol("Import"));
    EXPECT_NE(import, nullptr);
    if (import)
        r.result = import(source, destination, r.buffer.data());
    return r;
}

inline TImportResult CallImport(const QString& source, const QString& destination) {
    return CallImport(reinterpret_cast<const char16_t*>(source.utf16()),
                      reinterpret_cast<const char16_t*>(destination.utf16()));
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QString Fixture(const QString& name) {
    return QStringLiteral(KELTRA_TEST_DATA "/projectparser/") + name;
}

class ParserTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.path() + u'/' + name; }

    // An old project written as the old releases did: code page 932, CR LF.
    QString WriteOld(const QString& name, const QString& text) {
        QString crlf = text;
        crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        WriteBytes(Path(name), Platform::UnicodeToAnsi(crlf));
        return Path(name);
    }

    // Converts through Import and reads the result back with the project reader.
    std::unique_ptr<TSettingFile> Convert(const QString& source) {
        const QString out = Path(QStringLiteral("converted.KLX"));
        QFile::remove(out);
        const TImportResult r = CallImport(source, out);
        EXPECT_EQ(r.result, 1) << r.Message().toStdString();
        auto project = std::make_unique<TSettingFile>();
        if (r.result == 1)
            project->Load(out);
        return project;
    }

    TPrivateCredentialStore store_;
    QTemporaryDir dir_;
};
