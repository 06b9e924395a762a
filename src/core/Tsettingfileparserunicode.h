#pragma once
// The project file (".KLX", version 7): reading and writing a whole project, and rewriting the load
// condition or the receive settings of a saved project alone.
#include <QString>

#include <vector>

class TLoadMailCondition;
class TMailReveiveConfig;
class TMemIniFile;
class TOrderedParamString;
class TSettingFile;

// Base64 of the UTF-8 bytes, so that any character and any blank at either end survives the ANSI
// file; empty stays empty.
QString EncodeProjectString(const QString& text);
QString DecodeProjectString(const QString& text);

// Writes the project to exactly this path, starting from an empty document. A save of the parameters
// alone keeps the other sections of a saved version-7 project and drops only its old parameters.
void WriteProjectFile(const QString& path, const TSettingFile& project, bool paramsOnly);
// [EML] PARAM and one [PARAM_<i>] section per parameter.
void WriteProjectParams(TMemIniFile& ini, const std::vector<TOrderedParamString>& params);
// The file's version; with a project, every section but the parameters read into it. Raises
// EInOutError for a file that is missing or cannot be opened, and the mail type's exception for a
// mail type no source has.
int ReadProjectSettings(const QString& path, TSettingFile* project);
// The sections every project version keeps alike: the mail source, the repeat flag, the CSV options,
// the sort keys, the error mail, POP3 receiving, the attachment folder and the timer. Raises the mail
// type's exception for a mail type no source has.
void ReadSharedProjectSections(const TMemIniFile& ini, TSettingFile& project);
// Appends the file's parameters in section order; a missing section is skipped, and no more than
// the CSV column limit are looked at.
void ReadProjectParams(const QString& path, std::vector<TOrderedParamString>& params);

// The LoadCondition section of a saved project as a load reads it (LoadDate deciding the check).
// Raises as a load does.
TLoadMailCondition ReadLoadConditionSection(const QString& path);

// Rewrites the LoadCondition section of a saved project; the other keys of the section and every
// other section stay, except that a condition whose date check is on sets LoadDate to 1. With no
// condition the file is written back unchanged. A project of an older version (VERSION below 7) keeps
// every line the condition does not change byte for byte, for the old readers that read it next.
// Raises EInOutError when the file is missing or cannot be read, so that a stray rewrite never leaves
// a stub project.
void SaveLoadConditionSection(const QString& path, const TLoadMailCondition* condition);
// Rewrites the POP3 and UIDL sections of a saved project; the rest stays. The same errors.
void SavePop3Section(const QString& path, const TMailReveiveConfig& config);
// Rewrites the UIDL section alone; the same errors.
void SaveUidlSection(const QString& path, const TMailReveiveConfig& config);
