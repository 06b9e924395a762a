#pragma once
// File moves as the shell does them: a move never replaces an existing entry, and works across file
// systems (copy, then remove the original).
#include <QFile>
#include <QString>

namespace Platform {

// Renames `from` to `to` unless `to` exists (atomically on one file system). On failure answers false
// with the system's reason in *error (when given).
bool RenameNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// RenameNoReplace, falling back to copy-then-remove when the two paths lie on different file systems.
// Folders are copied with their contents; symbolic links are copied as links, never followed.
bool MoveNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// The system's text for an errno value.
QString SystemErrorText(int errnum);

// Received mail is private: folders made for it are owner-only (0700), existing ones keep their
// rights. True when the folder exists afterwards.
bool MakePrivatePath(const QString& dir);
// Opens a file for writing so that only its owner can read it (0600), also when it already existed.
bool OpenPrivate(QFile& file, QIODevice::OpenMode mode);

} // namespace Platform
