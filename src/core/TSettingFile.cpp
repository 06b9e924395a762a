/*
 * Loads, saves and compares a whole project in memory, leaving the file format to the parser
 * functions. Load first asks the reader for the file's version: from 7 on it reads the path
 * directly, below that it converts the project into a temporary file and reads that copy. Save
 * derives the target name from the given path and hands it back.
 */
#include "TSettingFile.h"

#include "Exceptions.h"
#include "Tdll.h"
#include "TempFile.h"
#include "Tsettingfileparserunicode.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Empty: the library next to the program.
QString& OldProjectLibrary() {
    static QString path;
    return path;
}
} // namespace

TSettingFile::TSettingFile() {
    TSettingFile::Clear();
}

TSettingFile::~TSettingFile() = default;

bool TSettingFile::Equals(const TSettingFileBase& other) const {
    // The cast gives null for another type, and the && chain then stops before o is dereferenced.
    const auto* o = dynamic_cast<const TSettingFile*>(&other);
    return o && TSettingFileBase::Equals(other) && CsvSaveParam.Equals(o->CsvSaveParam) &&
           FParams == o->FParams && SortInfos == o->SortInfos && ParamRepeat == o->ParamRepeat &&
           WithInlineText == o->WithInlineText && ParseBodyHtml == o->ParseBodyHtml &&
           ExitOutlook == o->ExitOutlook && AttachedFileSaveDir == o->AttachedFileSaveDir;
}

void TSettingFile::Clear() {
    TSettingFileBase::Clear();
    SortInfos.clear();
    ParamRepeat = false;
    CsvSaveParam = TCSVSaveParam();
    AttachedFileSaveDir.clear();
    FParams.clear();
    ExitOutlook = false;
    WithInlineText = false;
    ParseBodyHtml = false;
}

void TSettingFile::Load(const QString& path) {
    // Clearing comes before the first read, so a load that raises has already dropped the former
    // parameters and options.
    Clear();
    FParams.clear();
    if (ReadProjectSettings(path, nullptr) >= 7) {
        ReadProjectSettings(path, this);
        ReadProjectParams(path, FParams);
        return;
    }
    // The guard deletes the converted copy on every path out of here.
    const ITempFilePtr copy = Utility::Common::CreateTempFile(QStringLiteral(".KLX"));
    ImportOldProject(path, copy->GetFileName());
    ReadProjectSettings(copy->GetFileName(), this);
    ReadProjectParams(copy->GetFileName(), FParams);
}

QString TSettingFile::ProjectFileName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString klx = QStringLiteral(".KLX");
    // A dot counts as an extension only after the last slash: "/a.b/proj" has its dot at 2 and
    // slash at 4 and becomes "/a.b/proj.KLX", while "/a/proj.ini" becomes "/a/proj.KLX".
    if (dot > slash) {
        if (path.mid(dot).toUpper() == klx)
            return path;
        return path.left(dot) + klx;
    }
    return path + klx;
}

QString TSettingFile::Save(const QString& path, bool paramsOnly) const {
    const QString target = ProjectFileName(path);
    WriteProjectFile(target, *this, paramsOnly);
    return target;
}

void TSettingFile::ImportOldProject(const QString& oldPath, const QString& newPath) {
    if (OldProjectLibrary().isEmpty())
        ImportOldProjectFile(oldPath, newPath);
    else
        ImportOldProjectFile(oldPath, newPath, OldProjectLibrary());
}

void TSettingFile::SetOldProjectLibrary(const QString& absolutePath) {
    OldProjectLibrary() = absolutePath;
}
