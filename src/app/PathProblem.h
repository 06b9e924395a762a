#pragma once
// What is wrong with a path a run reads or writes, in the system's words, for the second line of a
// message.
#include <QString>

class TSettingFile;

// The system's reason why the path is not an existing file (or folder) that can be read; empty when
// nothing is wrong with it.
QString ReadProblem(const QString& path, bool folder);
// The same for a file about to be written: its folder, the file itself, then the free space.
QString WriteProblem(const QString& path);
// What of that is known before anything is written: the folder exists and takes new files, and the
// path is no folder itself.
QString FolderWriteProblem(const QString& path);
// The second line of a message about a file or folder: the whole path (a relative one as found from
// the working folder) and, when known, the reason.
QString PathLine(const QString& path, const QString& reason);
// A second line only when the system tells what is wrong with the path.
QString ReadProblemLine(const QString& path, bool folder);
// The path behind a project that cannot run: its mail location, else its move-to folder, checked in
// the order the converter builder checks them.
QString SourceProblemLine(const TSettingFile& project);
