#pragma once
// What is wrong with a path a run reads or writes, in the system's words, for the second line of a
// message.
#include <QString>

class TSettingFile;

// The system's reason why the path is not an existing file (or folder) that can be read; empty when
// nothing is wrong with it.
QString ReadProblem(const QString& path, bool folder);
// Why the CSV at path cannot be written, known before anything is: the path is a folder, the folder
// is missing or takes no new file (an append to an existing file needs none), or the file is one the
// user may not write. *at gets the path the reason is about, the folder or the file; empty when
// nothing is wrong.
QString CsvWriteProblem(const QString& path, bool append, QString* at = nullptr);
// The same after a save failed, and then the free space.
QString WriteProblem(const QString& path, bool append, QString* at = nullptr);
// Why an existing file may not be replaced: the user may not write it. Empty when it may, or when
// there is no file.
QString ReplaceProblem(const QString& path);
// The second line of a message about a file or folder: the whole path (a relative one as found from
// the working folder) and, when known, the reason.
QString PathLine(const QString& path, const QString& reason);
// A second line only when the system tells what is wrong with the path.
QString ReadProblemLine(const QString& path, bool folder);
// The path behind a project that cannot run: its mail location, else its move-to folder, checked in
// the order the converter builder checks them.
QString SourceProblemLine(const TSettingFile& project);
