#include "TSettingFileParser.h"

#include "DateTime.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "OldParamLayouts.h"
#include "TOldIniFile.h"
#include "TSettingFile.h"
#include "Tsettingfileparserunicode.h"

#include <QFileInfo>

namespace {

const QString kEml = QStringLiteral("EML");
const QString kCsv = QStringLiteral("CSV");
const QString kSystem = QStringLiteral("SYSTEM");
const QString kVersion = QStringLiteral("VERSION");
const QString kLoadCondition = QStringLiteral("LoadCondition");
const QString kAfterTask = QStringLiteral("AFTER_TASK");

// Every project ever saved has its mail source in [EML]; a file without one (empty, binary, cut off
// at the start) is not a project, and converting it would pass off nothing as a project.
void RequireProject(bool hasEml) {
    if (!hasEml)
        throw EConvertError(QStringLiteral("プロジェクトファイルの形式が正しくありません。"));
}

// The load condition an old project starts from: off, the last 7 days, and a range of the week up
// to today.
TLoadMailCondition OldDefaultCondition() {
    const TDateTime today = TLoadMailCondition::Now().DatePart();
    TLoadMailCondition c;
    c.LoadDateValue = 7;
    c.LoadDateValueType = TLoadMailCondition::ldvDays;
    c.LoadDateFrom = TDateTime(today - 7);
    c.LoadDateTo = today;
    return c;
}

void ClearForOldFormat(TSettingFile& project) {
    project.Clear();
    project.SetLoadCondition(OldDefaultCondition());
}

TDateTime ReadDate(const TMemIniFile& ini, const QString& key, TDateTime def) {
    TDateTime value;
    return TryStrToDateTime(ini.ReadString(kLoadCondition, key), &value) ? value : def;
}

// The date condition as old releases kept it: no filter rules. Old releases had no "continue" kind,
// but the continue task writes it into the old file it runs from, and the next run must read it back.
void ReadOldLoadCondition(const TMemIniFile& ini, TSettingFile& project) {
    TLoadMailCondition c = OldDefaultCondition();
    c.IsCheckDate = ini.ReadBool(kLoadCondition, QStringLiteral("LoadDate"), false);
    const int kind = ini.ReadInteger(kLoadCondition, QStringLiteral("LoadDateType"), 0);
    if (kind >= TLoadMailCondition::ldtToday && kind <= TLoadMailCondition::ldtContinue)
        c.LoadDateType = kind;
    c.LoadDateValue = ini.ReadInteger(kLoadCondition, QStringLiteral("LoadDateValue"), 7);
    const int unit = ini.ReadInteger(kLoadCondition, QStringLiteral("LoadDateValueType"), 0);
    if (unit >= TLoadMailCondition::ldvDays && unit <= TLoadMailCondition::ldvMinutes)
        c.LoadDateValueType = unit;
    c.LoadDateFrom = ReadDate(ini, QStringLiteral("LoadDateFrom"), c.LoadDateFrom);
    c.LoadDateTo = ReadDate(ini, QStringLiteral("FLoadDateTo"), c.LoadDateTo);
    project.SetLoadCondition(c);
}

// Old releases read the move kind and folder only for a move that was switched on.
void ReadOldAfterTask(const TMemIniFile& ini, TSettingFile& project) {
    project.AfterTaskMoveMail = ini.ReadBool(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_MAIL"), false);
    if (!project.AfterTaskMoveMail)
        return;
    project.SetAfterTaskMoveType(ini.ReadInteger(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_TYPE"), 0));
    project.AfterTaskMoveDir = ini.ReadString(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_DIR"));
}

bool IsProjectExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && name.mid(dot).toUpper() == QLatin1String(".KLX");
}

} // namespace

void TSettingFileParser::ReadOldestFormat(const QString& path, const QByteArray& bytes,
                                          TSettingFile& project) {
    const TOldIniFile ini(bytes, TOldIniFile::Flavour::Profile, path);
    RequireProject(ini.SectionExists(kEml));
    project.SetMailType(ini.ReadInteger(kEml, QStringLiteral("MAILTYPE"), 0));
    project.MailDirectory = ini.ReadString(kEml, QStringLiteral("DIRECTORY"));
    const int version = ini.ReadInteger(kSystem, kVersion, 0);
    if (version >= 0 && version <= 2)
        ReadOldParams(version, ini, project.Params());
    project.CsvSaveParam.MakeBackup = ini.ReadBool(kCsv, QStringLiteral("MAKEBACKUP"), true);
    project.CsvSaveParam.FileName = ini.ReadString(kCsv, QStringLiteral("SAVEFILENAME"));
    project.CsvSaveParam.SaveType = ini.ReadInteger(kCsv, QStringLiteral("SAVETYPE"), 0);
    project.CsvSaveParam.SetFileEncoding(ini.ReadInteger(kCsv, QStringLiteral("SAVEFILEENCODING"), 0));
}

int TSettingFileParserUnicode::ReadVersion(const QString& path, const QByteArray& bytes,
                                           TSettingFile& project) {
    TMemIniFile ini;
    ini.Rename(path, false);
    ini.SetText(TMemIniFile::DecodeBytes(bytes));
    RequireProject(ini.SectionExists(kEml));
    ReadSharedProjectSections(ini, project);
    ReadOldLoadCondition(ini, project);
    ReadOldAfterTask(ini, project);
    return ini.ReadInteger(kSystem, kVersion, 0);
}

void LoadFromOldFormat(TSettingFile& project, const QString& path, const QByteArray& bytes) {
    ClearForOldFormat(project);
    if (!IsProjectExtension(path)) {
        TSettingFileParser::ReadOldestFormat(path, bytes, project);
        return;
    }
    const int version = TSettingFileParserUnicode::ReadVersion(path, bytes, project);
    if (version >= 3 && version <= 6)
        ReadOldParams(version, TOldIniFile(bytes, TOldIniFile::Flavour::OlderMemIni, path), project.Params());
    else
        ReadProjectParams(path, project.Params());
}
