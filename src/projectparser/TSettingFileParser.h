#pragma once
// Reading a project saved by an older release into a project object.
#include <QByteArray>
#include <QString>

class TSettingFile;

// Fills the project from the old file's content (bytes) saved under path: a ".KLX" file (any letter
// case) by its [SYSTEM] VERSION, any other as the oldest format. The project is cleared first, to
// the values an old project starts from. Raises Exception with the message for the user when the
// file holds no project or a value no project can have; the project is then half filled.
void LoadFromOldFormat(TSettingFile& project, const QString& path, const QByteArray& bytes);

// The oldest format: an INI file of another extension, read as the system's profile functions did.
class TSettingFileParser {
public:
    static void ReadOldestFormat(const QString& path, const QByteArray& bytes, TSettingFile& project);
};

// ".KLX" files of versions 3 to 6 (and the current layout for any other version).
class TSettingFileParserUnicode {
public:
    // [SYSTEM] VERSION (0 when missing), with the sections all versions share read into the project.
    static int ReadVersion(const QString& path, const QByteArray& bytes, TSettingFile& project);
};
