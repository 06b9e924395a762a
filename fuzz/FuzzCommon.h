#pragma once
// What every fuzz target shares: one QCoreApplication, a silent user interface, a private temporary
// folder for the files a parser writes, and the project's failure class as the only accepted way out.
#include "Exceptions.h"
#include "UserInteraction.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz {

// Warnings a parser shows for bad input are expected; printing them would only slow the run.
class TSilentUserInteraction : public THeadlessUserInteraction {
public:
    void ShowWarning(const QString&, const QString&) override {}
    void ShowError(const QString&, const QString&) override {}
    void ShowInformation(const QString&, const QString&) override {}
};

inline void Init(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static TSilentUserInteraction ui;
    SetUserInteraction(&ui);
    qputenv("KELTRA_ANSI_CODEPAGE", "932");
}

// A 0700 folder for the run, emptied after each input so attachments do not pile up.
inline QTemporaryDir& TempDir() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/keltra-fuzz-XXXXXX"));
    return dir;
}

inline void ClearTempDir() {
    QDir dir(TempDir().path());
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFileInfo info(dir.filePath(name));
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            dir.remove(name);
    }
}

// A fresh attachment folder inside the temporary folder, for parsers that save attachments.
inline QString AttachmentFolder() {
    const QString folder = TempDir().path() + QStringLiteral("/att");
    QDir().mkpath(folder);
    return folder;
}

// The input as a file in the temporary folder, for parsers that read paths.
inline QString WriteTempFile(const QString& name, const uint8_t* data, size_t size) {
    QString path = TempDir().path() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    return path;
}

// The raw bytes split at every CR LF, as the mail sources hand mails over.
inline QList<QByteArray> SplitCrLf(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        qsizetype at = bytes.indexOf("\r\n", start);
        if (at < 0) {
            lines.append(bytes.mid(start));
            return lines;
        }
        lines.append(bytes.mid(start, at - start));
        start = at + 2;
    }
}

// Takes the first byte of the input as a small number for choosing options.
inline uint8_t TakeByte(const uint8_t*& data, size_t& size) {
    if (size == 0)
        return 0;
    uint8_t b = *data;
    ++data;
    --size;
    return b;
}

} // namespace fuzz

#define KELTRA_FUZZ_INIT                                                                                     \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                                           \
        fuzz::Init(argc, argv);                                                                              \
        return 0;                                                                                            \
    }
