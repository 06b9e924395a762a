#include "Tsettingfileparserunicode.h"

#include "AnsiCodec.h"
#include "Base64.h"
#include "Exceptions.h"
#include "FileOps.h"
#include "IniFile.h"
#include "IniLines.h"
#include "SafeFile.h"
#include "StringList.h"
#include "TLoadMailCondition.h"
#include "TMailReveiveConfig.h"
#include "TSettingFile.h"
#include "UserInteraction.h"
#include "UtilityCommon.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>

using Utility::Common::TStringUtils;

namespace {

const QString kLoadCondition = QStringLiteral("LoadCondition");
const QString kPop3 = QStringLiteral("POP3");
const QString kLoadDate = QStringLiteral("LoadDate");

// Missing or unreadable files are errors: the INI reader would take them for empty documents.
void OpenProject(TMemIniFile& ini, const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("プロジェクトファイルを開けません。(%1)").arg(path));
    file.close();
    ini.Rename(path, true);
}

// A saved project, read in for a partial rewrite. A file that reads as nothing would be written back
// as nothing but the rewritten section, throwing the rest of the project away.
void OpenSavedProject(TMemIniFile& ini, const QString& path) {
    OpenProject(ini, path);
    if (QFileInfo(path).size() > 0 && ini.ReadSections().isEmpty())
        throw EInOutError(QStringLiteral("プロジェクトファイルを読み込めません。(%1)").arg(path));
}

// Text as bytes of an INI file's encoding; false when the ANSI code page lacks a character.
bool EncodeIniText(const QString& text, TMemIniFile::Encoding encoding, QByteArray* bytes) {
    switch (encoding) {
    case TMemIniFile::Encoding::Ansi: {
        bool lossless = true;
        *bytes = Platform::UnicodeToAnsi(text, &lossless);
        return lossless;
    }
    case TMemIniFile::Encoding::Utf8:
    case TMemIniFile::Encoding::Utf8NoBom:
        *bytes = text.toUtf8();
        return true;
    case TMemIniFile::Encoding::Utf16LE:
    case TMemIniFile::Encoding::Utf16BE:
        bytes->clear();
        for (const QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            bytes->append(encoding == TMemIniFile::Encoding::Utf16LE ? lo : hi);
            bytes->append(encoding == TMemIniFile::Encoding::Utf16LE ? hi : lo);
        }
        return true;
    }
    return false;
}

// The bytes of an INI file with one section's keys set to the values `after` holds, every other line
// as it was, byte for byte: a key's first line in the section is replaced when its value changes, keys
// the section lacks follow its last line, and a missing section is added at the end. The readers of
// old projects do not read a file as our INI reader does (blanks around "=" make a line no key for
// them), so their files must not be rewritten in our form. False when the file's lines cannot be told
// apart in its bytes, or a value cannot be written in its encoding.
bool RewriteSectionInPlace(const QByteArray& bytes, const QString& section, const TMemIniFile& after,
                           QByteArray* out) {
    TMemIniFile::Encoding encoding = TMemIniFile::Encoding::Ansi;
    const QString text = TMemIniFile::DecodeBytes(bytes, &encoding);
    const bool wide =
        encoding == TMemIniFile::Encoding::Utf16LE || encoding == TMemIniFile::Encoding::Utf16BE;
    const qsizetype bom = encoding == TMemIniFile::Encoding::Utf8 ? 3 : wide ? 2 : 0;
    const qsizetype unit = wide ? 2 : 1;
    const QByteArray lf = encoding == TMemIniFile::Encoding::Utf16LE   ? QByteArray("\n\0", 2)
                          : encoding == TMemIniFile::Encoding::Utf16BE ? QByteArray("\0\n", 2)
                                                                       : QByteArray("\n");

    // The raw lines, each with its line break, beside the text lines the reader sees.
    QList<QByteArray> raw;
    for (qsizetype at = bom; at < bytes.size();) {
        qsizetype end = at;
        while (end + unit <= bytes.size() && QByteArrayView(bytes).sliced(end, unit) != lf)
            end += unit;
        end = std::min(end + unit, bytes.size());
        raw.append(bytes.mid(at, end - at));
        at = end;
    }
    QStringList lines;
    Platform::ForEachIniLine(text, [&](QStringView line) { lines.append(line.toString()); });
    if (lines.size() != raw.size())
        return false;

    // New lines end as the file's first line does, CR LF in a file of one line.
    QByteArray crlf, eol;
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (!EncodeIniText(QStringLiteral("\r\n"), encoding, &crlf))
        return false;
    eol = firstBreak > 0 && text.at(firstBreak - 1) != u'\r' ? lf : crlf;

    // The first line of each key of the section, and the section's last line that is not blank.
    QHash<QString, qsizetype> keyLines;
    qsizetype last = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Platform::IniLine parsed = Platform::ParseIniLine(lines[i]);
        if (parsed.kind == Platform::IniLine::Kind::Section) {
            inSection = parsed.name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                last = i;
        } else if (inSection && parsed.kind != Platform::IniLine::Kind::Blank) {
            last = i;
            const QString key = parsed.name.toString().toCaseFolded();
            if (parsed.kind == Platform::IniLine::Kind::Key && !keyLines.contains(key))
                keyLines.insert(key, i);
        }
    }

    QByteArray added;
    for (const QString& key : after.ReadSection(section)) {
        const QString value = after.ReadString(section, key);
        const auto found = keyLines.constFind(key.toCaseFolded());
        QByteArray line;
        if (found != keyLines.cend()) {
            const Platform::IniLine parsed = Platform::ParseIniLine(lines[*found]);
            if (parsed.value == value)
                continue;
            if (!EncodeIniText(parsed.name.toString() + u'=' + value, encoding, &line))
                return false;
            const QByteArray& was = raw[*found];
            raw[*found] = line + (was.endsWith(crlf) ? crlf : was.endsWith(lf) ? lf : QByteArray());
        } else {
            if (!EncodeIniText(key + u'=' + value, encoding, &line))
                return false;
            added += line + eol;
        }
    }
    if (!added.isEmpty()) {
        if (last < 0) {
            QByteArray header;
            if (!EncodeIniText(u'[' + section + u']', encoding, &header))
                return false;
            added = header + eol + added;
        }
        const qsizetype at = last < 0 ? raw.size() - 1 : last;
        if (at >= 0 && !raw[at].endsWith(lf))
            raw[at] += eol;
        raw.insert(at + 1, added);
    }
    *out = bytes.left(bom) + raw.join();
    return true;
}

} // namespace

QString EncodeProjectString(const QString& text) {
    if (text.isEmpty())
        return QString();
    return QString::fromLatin1(TBase64::Encode(TStringUtils::UnicodeToAnsi(text, uint16_t(65001)), false));
}

QString DecodeProjectString(const QString& text) {
    if (text.isEmpty())
        return QString();
    return TStringUtils::ToUnicode(TBase64::Decode(text), uint16_t(65001));
}

namespace {

TLoadMailCondition ReadLoadCondition(const TMemIniFile& ini) {
    // LoadDate, where present, decides the date check, and with it whether an unreadable date is an
    // error.
    std::optional<bool> loadDate;
    if (ini.ValueExists(kLoadCondition, kLoadDate))
        loadDate = ini.ReadBool(kLoadCondition, kLoadDate, false);
    return TLoadMailCondition::Read(ini, kLoadCondition, loadDate);
}

} // namespace

TLoadMailCondition ReadLoadConditionSection(const QString& path) {
    TMemIniFile ini;
    OpenProject(ini, path);
    return ReadLoadCondition(ini);
}

void SaveLoadConditionSection(const QString& path, const TLoadMailCondition* condition) {
    TMemIniFile ini;
    OpenSavedProject(ini, path);
    // A project of an older version is read by the old readers again on its next load: it keeps every
    // line the condition does not change as it was.
    const bool old = ini.ReadInteger(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), 0) < 7;
    if (old && !condition)
        return;
    if (condition) {
        // LoadDate decides over IsCheckDate on reading, and old-project readers know only LoadDate: a
        // check switched on for the run (a date given on the command line) must stay on in the file.
        // A check that is off never switches a saved one off here; only a full save does that.
        if (condition->IsCheckDate)
            ini.WriteBool(kLoadCondition, kLoadDate, true);
        condition->Write(ini, kLoadCondition);
    }
    if (old) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("プロジェクトファイルを開けません。(%1)").arg(path));
        const QByteArray bytes = Platform::ReadBounded(file, TMemIniFile::kMaxFileBytes);
        file.close();
        QByteArray rewritten;
        if (bytes.size() <= TMemIniFile::kMaxFileBytes &&
            RewriteSectionInPlace(bytes, kLoadCondition, ini, &rewritten)) {
            if (rewritten == bytes)
                return;
            QString reason;
            if (!Platform::WriteFileSafely(path, rewritten, &reason))
                throw EIniFileException(QStringLiteral("%1 に書き込めません。\n%2").arg(path, reason));
            return;
        }
        // A file whose lines cannot be kept (a filter rule the code page cannot hold) is written whole,
        // so that the date is not lost.
    }
    ini.UpdateFile();
}

void SavePop3Section(const QString& path, const TMailReveiveConfig& config) {
    TMemIniFile ini;
    OpenSavedProject(ini, path);
    ini.EraseSection(kPop3);
    config.SaveToIni(ini, kPop3);
    ini.UpdateFile();
}

void SaveUidlSection(const QString& path, const TMailReveiveConfig& config) {
    TMemIniFile ini;
    OpenSavedProject(ini, path);
    config.SaveUidlToIni(ini);
    ini.UpdateFile();
}

namespace {

const QString kEml = QStringLiteral("EML");
const QString kParam = QStringLiteral("PARAM");
const QString kParamSection = QStringLiteral("PARAM_");
const QString kParamRepeat = QStringLiteral("ParamRepeat");
const QString kCsv = QStringLiteral("CSV");
const QString kAfterTask = QStringLiteral("AFTER_TASK");
const QString kExitOutlook = QStringLiteral("AFTER_EXIT_OUTLOOK");
const QString kErrorMail = QStringLiteral("ERROR_MAIL");
const QString kAttachedFile = QStringLiteral("ATTACHED_FILE");
const QString kTimer = QStringLiteral("TIMER");
const QString kSystem = QStringLiteral("SYSTEM");
const QString kVersion = QStringLiteral("VERSION");

// The CSV column limit: no project can use more parameters or sort keys than columns.
constexpr int kMaxColumns = 16384;

// "PARAM_<i>" with i in decimal without leading zeros, any letter case.
bool IsParamSection(const QString& name) {
    if (!name.startsWith(kParamSection, Qt::CaseInsensitive))
        return false;
    const QString digits = name.mid(kParamSection.size());
    bool ok = false;
    const int i = digits.toInt(&ok);
    return ok && i >= 0 && digits == QString::number(i);
}

void WriteParam(TMemIniFile& ini, const QString& section, const TOrderedParamString& p) {
    ini.WriteString(section, QStringLiteral("PARAM_KEY"), EncodeProjectString(p.GetParamKey()));
    ini.WriteString(section, QStringLiteral("FIELD_NAME"), EncodeProjectString(p.GetFieldName()));
    ini.WriteInteger(section, QStringLiteral("PARAM_ROW_TYPE"), p.GetRowType());
    ini.WriteInteger(section, QStringLiteral("PARAM_POS_TYPE"), p.GetPosType());
    ini.WriteInteger(section, QStringLiteral("PARAM_ORDER"), p.GetParamOrder());
    ini.WriteInteger(section, QStringLiteral("FIELD_ORDER"), p.GetFieldOrder());
    ini.WriteBool(section, QStringLiteral("PARAM_REGEXT"), p.IsRegExp());
    ini.WriteBool(section, QStringLiteral("TRIM"), p.IsTrim());
    ini.WriteBool(section, QStringLiteral("ONE_LINE"), p.IsOneLine());
    ini.WriteInteger(section, QStringLiteral("AUTO_FORMAT"), p.GetAutoFormat());
    ini.WriteBool(section, QStringLiteral("START_LINE"), p.IsStartLine());
    ini.WriteString(section, QStringLiteral("ENDSTR"), EncodeProjectString(p.GetEndString()));
    ini.WriteBool(section, QStringLiteral("ENDSTR_REGEXP"), p.IsEndStringRegExp());
    ini.WriteInteger(section, QStringLiteral("MAIL_ADDRESS"), p.GetMailAddress());
    ini.WriteBool(section, QStringLiteral("MAIL_NAME"), p.GetMailName());
    ini.WriteInteger(section, QStringLiteral("SAME_LINE"), p.GetSameLine());
    ini.WriteBool(section, QStringLiteral("ENDSTR_LEFTMATCH"), p.IsEndStringLeftMatch());
    ini.WriteBool(section, QStringLiteral("ENDSTR_LINEHEAD"), p.IsEndStringLineHead());
    ini.WriteInteger(section, QStringLiteral("START_LINE_NUMBER"), p.GetStartLineNumber());
    ini.WriteBool(section, QStringLiteral("CONTAIN_PARAMSTRING"), p.GetContainParamString());
    ini.WriteInteger(section, QStringLiteral("STRING_COUNT"), p.GetStringCount());
    ini.WriteString(section, QStringLiteral("KEY_SEARCH_RANGE"), EncodeProjectString(p.GetKeySearchRange()));
}

TOrderedParamString ReadParam(const TMemIniFile& ini, const QString& s) {
    const auto text = [&](const char* key) {
        return DecodeProjectString(ini.ReadString(s, QString::fromLatin1(key)));
    };
    const auto integer = [&](const char* key, int def) {
        return ini.ReadInteger(s, QString::fromLatin1(key), def);
    };
    const auto boolean = [&](const char* key, bool def) {
        return ini.ReadBool(s, QString::fromLatin1(key), def);
    };
    return TOrderedParamString(integer("PARAM_ORDER", -1), text("PARAM_KEY"), integer("FIELD_ORDER", -1),
                               text("FIELD_NAME"), integer("PARAM_ROW_TYPE", 1), integer("PARAM_POS_TYPE", 0),
                               boolean("PARAM_REGEXT", false), boolean("ONE_LINE", false),
                               boolean("TRIM", false), integer("AUTO_FORMAT", 0), boolean("START_LINE", true),
                               integer("MAIL_ADDRESS", 0), boolean("MAIL_NAME", false),
                               integer("SAME_LINE", 0), text("ENDSTR"), boolean("ENDSTR_REGEXP", false),
                               boolean("ENDSTR_LEFTMATCH", false), boolean("ENDSTR_LINEHEAD", false),
                               integer("START_LINE_NUMBER", 2), boolean("CONTAIN_PARAMSTRING", false),
                               integer("STRING_COUNT", 0), text("KEY_SEARCH_RANGE"));
}

// What a save of the parameters alone keeps of a saved project: every section and key except the
// parameters themselves, in their order.
void CopyAllButParams(const TMemIniFile& from, TMemIniFile& to) {
    for (const QString& section : from.ReadSections()) {
        if (IsParamSection(section))
            continue;
        const bool eml = section.compare(kEml, Qt::CaseInsensitive) == 0;
        for (const QString& key : from.ReadSection(section)) {
            if (eml && (key.compare(kParam, Qt::CaseInsensitive) == 0 ||
                        key.compare(kParamRepeat, Qt::CaseInsensitive) == 0))
                continue;
            to.WriteString(section, key, from.ReadString(section, key));
        }
    }
}

} // namespace

void WriteProjectParams(TMemIniFile& ini, const std::vector<TOrderedParamString>& params) {
    ini.WriteInteger(kEml, kParam, int(params.size()));
    for (size_t i = 0; i < params.size(); ++i)
        WriteParam(ini, kParamSection + QString::number(i), params[i]);
}

void WriteProjectFile(const QString& path, const TSettingFile& project, bool paramsOnly) {
    TMemIniFile ini(path); // an existing file is read in only for its encoding
    // A parameters-only save over a saved project keeps the rest of it: the CSV options, the load
    // condition, the error mail, the POP3 account and its UIDLs would otherwise be lost.
    std::unique_ptr<TMemIniFile> kept;
    if (paramsOnly && ini.ReadInteger(kSystem, kVersion, 0) >= 7) {
        kept = std::make_unique<TMemIniFile>();
        kept->SetStrings(ini.GetStrings());
    }
    ini.Clear();
    WriteProjectParams(ini, project.Params());
    ini.WriteBool(kEml, kParamRepeat, project.ParamRepeat);
    if (kept) {
        CopyAllButParams(*kept, ini);
    } else if (!paramsOnly) {
        ini.WriteInteger(kEml, QStringLiteral("MAILTYPE"), MailTypeFromInt(project.MailType));
        ini.WriteString(kEml, QStringLiteral("DIRECTORY"), project.MailDirectory);

        ini.WriteBool(kCsv, QStringLiteral("MAKEBACKUP"), project.CsvSaveParam.MakeBackup);
        ini.WriteString(kCsv, QStringLiteral("SAVEFILENAME"), project.CsvSaveParam.FileName);
        ini.WriteInteger(kCsv, QStringLiteral("SAVETYPE"), project.CsvSaveParam.SaveType);
        ini.WriteInteger(kCsv, QStringLiteral("SAVEFILEENCODING"), project.CsvSaveParam.FileEncoding);

        const TLoadMailCondition* condition = project.GetLoadCondition();
        ini.WriteBool(kLoadCondition, kLoadDate, condition->IsCheckDate);
        condition->Write(ini, kLoadCondition);

        ini.WriteBool(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_MAIL"), project.AfterTaskMoveMail);
        ini.WriteInteger(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_TYPE"), project.AfterTaskMoveType);
        ini.WriteString(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_DIR"), project.AfterTaskMoveDir);
        ini.WriteString(kAfterTask, QStringLiteral("SORT"), TCsvSorter::SaveToString(project.SortInfos));

        ini.WriteBool(kExitOutlook, QStringLiteral("EXIT"), project.ExitOutlook);

        ini.WriteBool(kErrorMail, QStringLiteral("USE_ERROR_MAIL"), project.UseErrorMail);
        project.MailServerConfig->SaveToIni(ini, kErrorMail);
        ini.WriteString(kErrorMail, QStringLiteral("FROM"), project.ErrorMail.From);
        ini.WriteString(kErrorMail, QStringLiteral("TO"), project.ErrorMail.To);
        ini.WriteString(kErrorMail, QStringLiteral("SUBJECT"), project.ErrorMail.Subject);
        ini.WriteString(kErrorMail, QStringLiteral("BODY"), Platform::CommaText(project.ErrorMail.Body));

        ini.EraseSection(kPop3);
        project.ReceiveConfig->SaveToIni(ini, kPop3);

        ini.WriteString(kAttachedFile, QStringLiteral("AttachedFileSaveDir"), project.AttachedFileSaveDir);
        ini.WriteBool(kTimer, QStringLiteral("EnableStartUp"), project.Timer.EnableStartUp);
        ini.WriteInteger(kTimer, QStringLiteral("Second"), project.Timer.Second);
        ini.WriteBool(kEml, QStringLiteral("WithInlineText"), project.WithInlineText);
        ini.WriteBool(kEml, QStringLiteral("ParseBodyHtml"), project.ParseBodyHtml);
    }
    ini.WriteInteger(kSystem, kVersion, 7);
    ini.UpdateFile();
}

void ReadSharedProjectSections(const TMemIniFile& ini, TSettingFile& project) {
    project.SetMailType(ini.ReadInteger(kEml, QStringLiteral("MAILTYPE"), 0));
    project.MailDirectory = ini.ReadString(kEml, QStringLiteral("DIRECTORY"));
    project.ParamRepeat = ini.ReadBool(kEml, kParamRepeat, false);

    project.CsvSaveParam.MakeBackup = ini.ReadBool(kCsv, QStringLiteral("MAKEBACKUP"), true);
    project.CsvSaveParam.FileName = ini.ReadString(kCsv, QStringLiteral("SAVEFILENAME"));
    project.CsvSaveParam.SaveType = ini.ReadInteger(kCsv, QStringLiteral("SAVETYPE"), 0);
    project.CsvSaveParam.SetFileEncoding(ini.ReadInteger(kCsv, QStringLiteral("SAVEFILEENCODING"), 0));

    project.SortInfos = TCsvSorter::LoadFromString(ini.ReadString(kAfterTask, QStringLiteral("SORT")));
    if (project.SortInfos.size() > size_t(kMaxColumns))
        project.SortInfos.resize(kMaxColumns);

    project.UseErrorMail = ini.ReadBool(kErrorMail, QStringLiteral("USE_ERROR_MAIL"), false);
    project.MailServerConfig->LoadFromIni(ini, kErrorMail);
    project.ErrorMail.From = ini.ReadString(kErrorMail, QStringLiteral("FROM"));
    project.ErrorMail.To = ini.ReadString(kErrorMail, QStringLiteral("TO"));
    project.ErrorMail.Subject = ini.ReadString(kErrorMail, QStringLiteral("SUBJECT"));
    project.ErrorMail.Body = Platform::SplitCommaText(ini.ReadString(kErrorMail, QStringLiteral("BODY")));

    project.ReceiveConfig->LoadFromIni(ini, kPop3);

    project.AttachedFileSaveDir = ini.ReadString(kAttachedFile, QStringLiteral("AttachedFileSaveDir"));
    project.Timer.EnableStartUp = ini.ReadBool(kTimer, QStringLiteral("EnableStartUp"), false);
    project.Timer.Second = ini.ReadInteger(kTimer, QStringLiteral("Second"), 600);
}

int ReadProjectSettings(const QString& path, TSettingFile* project) {
    TMemIniFile ini;
    OpenProject(ini, path);
    const int version = ini.ReadInteger(kSystem, kVersion, 0);
    if (!project)
        return version;

    ReadSharedProjectSections(ini, *project);
    project->WithInlineText = ini.ReadBool(kEml, QStringLiteral("WithInlineText"), false);
    project->ParseBodyHtml = ini.ReadBool(kEml, QStringLiteral("ParseBodyHtml"), false);

    project->SetLoadCondition(ReadLoadCondition(ini));

    project->AfterTaskMoveMail = ini.ReadBool(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_MAIL"), false);
    project->SetAfterTaskMoveType(ini.ReadInteger(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_TYPE"), 0));
    project->AfterTaskMoveDir = ini.ReadString(kAfterTask, QStringLiteral("AFTER_TASK_MOVE_DIR"));

    project->ExitOutlook = ini.ReadBool(kExitOutlook, QStringLiteral("EXIT"), false);
    return version;
}

void ReadProjectParams(const QString& path, std::vector<TOrderedParamString>& params) {
    TMemIniFile ini;
    OpenProject(ini, path);
    const int count = std::min(ini.ReadInteger(kEml, kParam, 0), kMaxColumns);
    QSet<QString> sections;
    for (const QString& name : ini.ReadSections())
        sections.insert(name.toLower());
    for (int i = 0; i < count; ++i) {
        const QString section = kParamSection + QString::number(i);
        if (!sections.contains(section.toLower()))
            continue;
        UserInteraction().ProcessMessages();
        params.push_back(ReadParam(ini, section));
    }
}
