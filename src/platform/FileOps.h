#pragma once
// File moves as the shell does them: a move never replaces an existing entry, and works across file
// systems (copy, then remove the original).
#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

namespace Platform {

// Renames `from` to `to` unless `to` exists (atomically on one file system). On failure answers false
// with the system's reason in *error (when given).
bool RenameNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// RenameNoReplace, falling back to copy-then-remove when the two paths lie on different file systems.
// Folders are copied with their contents; symbolic links are copied as links, never followed.
bool MoveNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// The system's text for an errno value.
QString SystemErrorText(int errnum);

// Opens the file for reading only when it is a regular file, and never waits on it: opening a FIFO
// for reading waits for a writer, and a device or a folder has no end to read to. On failure answers
// false with the system's reason, or "通常のファイルではありません。", in *error (when given);
// *notRegular (when given) tells the second case.
bool OpenRegularFile(QFile& file, const QString& path, QString* error = nullptr, bool* notRegular = nullptr);

// What the open device holds, up to limit + 1 bytes (more than limit: past the limit), read in
// pieces: a device or a pipe tells no size, and a buffer of the limit's size would be paid for at
// every read of a small file.
QByteArray ReadBounded(QIODevice& device, qint64 limit);

} // namespace Platform
