/*
 * Ties files and folders on disk to C++ object lifetime: destroying the object deletes what it
 * names. Both CreateTempFile overloads settle the final file name first and only then build the
 * guard, since the guard's name never changes. Callers hold it through a shared pointer, so the
 * last release deletes the file.
 */
#include "TempFile.h"

#include "Exceptions.h"
#include "FileOps.h"
#include "FileUtils.h"
#include "Interrupt.h"

#include <QFile>

namespace {

class TTempFileImpl : public ITempFile {
public:
    explicit TTempFileImpl(const QString& fileName) : FFileName(fileName), FGuard(fileName) {}
    ~TTempFileImpl() override { QFile::remove(FFileName); }
    QString GetFileName() const override { return FFileName; }

private:
    // Declared before FGuard, and the destructor body runs before members are destroyed, so the
    // interrupt guard still stands while the file is removed.
    QString FFileName;
    // Job files carry passwords: an interrupted run removes them too.
    Platform::TInterruptGuard FGuard;
};

} // namespace

TTempDirectory::TTempDirectory(const QString& path, bool goTrashBox)
    : FPath(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/')), FGoTrashBox(goTrashBox) {}

TTempDirectory::~TTempDirectory() {
    try {
        TFileUtils::RemoveFile(FPath, FGoTrashBox);
    } catch (...) {
        // A destructor never raises; a folder that stays behind is left to the system's cleaning.
    }
}

namespace Utility::Common {

ITempFilePtr CreateTempFile(const QString& Ext) {
    QString name = TFileUtils::CreateTempFileName(QString(), QString());
    QString ext = Ext.startsWith(QLatin1Char('.')) ? Ext.mid(1) : Ext;
    // An Ext with a slash is ignored, since it would point the new name into another folder.
    if (!ext.isEmpty() && !ext.contains(QLatin1Char('/'))) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        // A period counts only after the last slash: "/t/ab.tmp" with "txt" gives "/t/ab.txt",
        // while "/t.d/ab" gives "/t.d/ab.txt".
        const QString renamed = (dot > slash ? name.left(dot) : name) + QLatin1Char('.') + ext;
        if (Platform::RenameNoReplace(name, renamed))
            name = renamed;
    }
    return std::make_shared<TTempFileImpl>(name);
}

ITempFilePtr CreateTempFile(const QString& SourceFileName, const QString& DestFileName) {
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    if (QFile::exists(DestFileName))
        QFile::remove(DestFileName);
    QFile source(SourceFileName);
    if (!source.copy(DestFileName))
        throw EInOutError(source.errorString());
    return std::make_shared<TTempFileImpl>(DestFileName);
}

} // namespace Utility::Common
