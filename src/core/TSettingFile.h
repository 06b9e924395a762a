#pragma once
// One project in memory: the base settings plus the parameters, the CSV options, the sort keys and
// the remaining run flags; loaded from and saved to the project file.
#include "TCSVSaveParam.h"
#include "TCsvSorter.h"
#include "TOrderedParamString.h"
#include "TSettingFileBase.h"

#include <QString>

#include <vector>

class TSettingFile : public TSettingFileBase {
public:
    TSettingFile();
    ~TSettingFile() override;

    // False for an object that is not a TSettingFile.
    bool Equals(const TSettingFileBase& other) const override;
    void Clear() override;

    std::vector<TOrderedParamString> GetParams() const { return FParams; }
    std::vector<TOrderedParamString>& Params() { return FParams; }
    const std::vector<TOrderedParamString>& Params() const { return FParams; }
    void AddParam(const TOrderedParamString& param) { FParams.push_back(param); }

    // Reads a project file; one older than version 7 goes through the old-project converter library
    // first. Raises EInOutError for a file that is missing or cannot be read.
    void Load(const QString& path);
    // Writes the project under the path with its extension made ".KLX" (any case of it is kept) and
    // answers the path written, which the caller should remember as the project's. A save of the
    // parameters alone keeps the other sections of a saved project.
    QString Save(const QString& path, bool paramsOnly = false) const;
    // The path a save under this name writes.
    static QString ProjectFileName(const QString& path);
    // Converts an old project into a version-7 file at newPath through the converter library next to
    // the program.
    static void ImportOldProject(const QString& oldPath, const QString& newPath);
    // The library ImportOldProject uses; empty puts back the one next to the program.
    static void SetOldProjectLibrary(const QString& absolutePath);

    TCSVSaveParam CsvSaveParam;
    std::vector<TCsvSorter::TSortInfo> SortInfos;
    bool ParamRepeat = false;
    QString AttachedFileSaveDir;
    bool WithInlineText = false;
    bool ParseBodyHtml = false;
    bool ExitOutlook = false;

private:
    std::vector<TOrderedParamString> FParams;
};
