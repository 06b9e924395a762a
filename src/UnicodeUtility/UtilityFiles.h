#pragma once
// The file members of TUtility: TUtility (StringUtility.h) derives from this class, so callers write
// TUtility::LoadArrayFromFile and the like.
#include "TempFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TUtilityFiles {
public:
    // The file's lines as raw bytes: CR bytes are dropped wherever they stand, LF ends a line. A file
    // ending in LF gives a last empty line; an empty file one empty line. BufferSize is in KiB.
    // Raises EInOutError when the file cannot be opened or read.
    static QList<QByteArray> LoadArrayFromFile(const QString& FileName, int BufferSize);

    static ITempFilePtr CreateTempFile(const QString& Ext = QString()) {
        return Utility::Common::CreateTempFile(Ext);
    }
    static ITempFilePtr CreateTempFile(const QString& SourceFileName, const QString& DestFileName) {
        return Utility::Common::CreateTempFile(SourceFileName, DestFileName);
    }
    // A new folder in the private temporary folder (or inside Directory), removed on release.
    static ITempDirectoryPtr CreateTempDirectory(bool GoTrashBox);
    static ITempDirectoryPtr CreateTempDirectory(const QString& Directory, bool GoTrashBox);

    // The file name without folder and without its last extension.
    static QString ExtractFileBaseName(const QString& FileName);
};
