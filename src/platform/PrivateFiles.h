#pragma once
// Received mail and its attachments are the user's alone: their files are created 0600 in folders
// made 0700, whatever the umask lets others read.
#include <QFile>
#include <QString>

namespace Platform {

// Makes the folder with its missing parents; each folder made here gets mode 0700, folders that exist
// are left as they are. On failure answers false with the system's reason in *error (when given).
bool MakePrivateDir(const QString& path, QString* error = nullptr);

// QFile::open for writing, the file created with mode 0600; an existing file that is opened is set to
// 0600 as well.
bool OpenPrivateFile(QFile& file, QIODevice::OpenMode mode);

} // namespace Platform
