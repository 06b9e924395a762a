// Archive extraction: the input as a zip, tar, lzh or cab file, unpacked into a fresh folder. Nothing
// may land outside that folder, and nothing but regular files and folders may land inside it.
#include "FuzzCommon.h"

#include "CommonArchiversLibrary.h"

#include <QDirIterator>

#include <cstdlib>

KELTRA_FUZZ_INIT

namespace {

// Every entry of the temporary folder must be the input itself or lie below the destination.
void CheckTree(const QString& root, const QString& input, const QString& dest) {
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (path == input)
            continue;
        if (path != dest && !path.startsWith(dest + QLatin1Char('/')))
            abort();
        if (info.isSymLink() || !(info.isDir() || info.isFile()))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool bounded = [] {
        TArchiveLimits limits;
        limits.MaxEntries = 256;
        limits.MaxTotalBytes = 16 << 20;
        TArchiveFile::SetLimits(limits);
        return true;
    }();
    (void)bounded;
    static const char* const extensions[] = {"zip", "tar", "lzh", "cab"};
    const uint8_t choice = fuzz::TakeByte(data, size) % 4;
    const QString root = fuzz::TempDir().path();
    const QString input =
        fuzz::WriteTempFile(QStringLiteral("in.") + QLatin1String(extensions[choice]), data, size);
    const QString dest = root + QStringLiteral("/out");
    try {
        TArchiver archiver;
        const bool ok = archiver.Melt(input, dest);
        CheckTree(root, input, dest);
        (void)ok;
    } catch (const Exception&) {
    }
    fuzz::ClearTempDir();
    return 0;
}
