#pragma once
// The file members of TUtility: TUtility (StringUtility.h) derives from this class, so callers write
// TUtility::LoadArrayFromFile and the like.
#include "TempFile.h"
#include "UtilityVclUtils.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TUtilityFiles {
public:
    // The file's lines as raw bytes: CR bytes are dropped wherever they stand, LF ends a line. A file
    // ending in LF gives a last empty line; an empty file one empty line. BufferSize is in KiB.
    // Raises EInOutError when the file cannot be opened or read.
    static QList<QByteArray> LoadArrayFromFile(const QString& FileName, int BufferSize);
    // The same in two steps: the file's bytes as they stand, then their lines (which share them).
    static QByteArray LoadFileBytes(const QString& FileName, int BufferSize);
    static QList<QByteArray> SplitFileLines(QByteArray bytes);
    // The bytes of a file that is one mail. Raises EMailTooLargeError, naming the file, for one past
    // Platform::kMaxMailBytes, and EInOutError for one that is no regular file or cannot be read; its
    // kind and size are told by the open file, and a file that grows meanwhile is read no further.
    static QByteArray LoadMailFileBytes(const QString& FileName);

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

    static Utility::VclUtils::ICursorHourGlassPtr
    CreateCursorHourGlass(Utility::VclUtils::TCursor Cursor = Utility::VclUtils::TCursor::crHourGlass) {
        return Utility::VclUtils::CreateCursorHourGlass(Cursor);
    }
    // Opens a web address or a file with the desktop's handler.
    static void OpenWebSite(const QString& URL, quintptr Handle = 0);
    // The system's text for an error number (errno), trimmed; empty when it has none.
    static QString GetErrorMessage(int ErrorID);
    static QString GetLastErrorMessage();
    static QString Convert(const QString& Text, unsigned dwMapFlags);
};
