/*
 * Holds the conversion window's geometry, grid column widths and CSV save options in one shared
 * object, and moves them between memory and a project's INI section. Load starts from the defaults
 * and overlays what the file holds, while Save writes the current values back. Two flags decide
 * whether geometry and column widths take part in either direction. The CSV setters replace
 * out-of-range values by 0, so callers need not check them first.
 */
#include "Tparamformconvert.h"

#include "IniFile.h"
#include "UserInteraction.h"

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("FORM_CONVERT");
// A result never has more than 16384 field columns plus the row-number column; a larger count
// can only come from a damaged file.
constexpr int kMaxColumns = 16385;
} // namespace

TParamFormConvert& TParamFormConvert::GetInstance() {
    static TParamFormConvert instance;
    return instance;
}

TParamFormConvert::TParamFormConvert() {
    // The first GetInstance call therefore already asks UserInteraction for the screen size.
    ResetDefaults();
}

void TParamFormConvert::ResetDefaults() {
    const QSize screen = UserInteraction().PrimaryScreenSize();
    windowHeight_ = screen.height() / 2;
    windowWidth_ = screen.width() / 2;
    // Must follow the two size assignments, because the position is computed from them: a
    // 1920x1080 screen gives a 960x540 window at left 480, top 270.
    CenterWindow();
    columnWidths_.clear();
    convertFormColSize_ = false;
    convertFormSize_ = false;
    csvLinefeedCode_ = 0;
    csvFileExistConfirm_ = 0;
    csvFileBackup_ = 0;
    csvFileWriteColumn_ = 0;
}

void TParamFormConvert::CenterWindow() {
    const QSize screen = UserInteraction().PrimaryScreenSize();
    // A window wider than the screen gets a negative left edge, so it overhangs both sides
    // equally: 2000 on 1920 gives -40.
    windowLeft_ = (screen.width() - windowWidth_) / 2;
    windowTop_ = (screen.height() - windowHeight_) / 2;
}

int TParamFormConvert::GetColumnWidth(int column) const {
    // A stored 0 counts as not set, like a column beyond the list, and falls through to the
    // default: 50 for column 0, 100 for the others.
    if (column >= 0 && size_t(column) < columnWidths_.size() && columnWidths_[size_t(column)] != 0)
        return columnWidths_[size_t(column)];
    return column == 0 ? defaultColumn0Width_ : defaultColumnWidth_;
}

void TParamFormConvert::SetCsvLinefeedCode(int v) {
    csvLinefeedCode_ = v == 1 ? 1 : 0;
}

QString TParamFormConvert::GetCsvLinefeed() const {
    return csvLinefeedCode_ == 1 ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

void TParamFormConvert::SetCsvFileExistConfirm(int v) {
    // Anything outside 0 to 3 becomes 0 rather than the nearest limit, so 4 gives 0, not 3.
    csvFileExistConfirm_ = v >= 0 && v <= 3 ? v : 0;
}

void TParamFormConvert::SetCsvFileBackup(int v) {
    csvFileBackup_ = v >= 0 && v <= 2 ? v : 0;
}

void TParamFormConvert::SetCsvFileWriteColumn(int v) {
    // The sense is inverted: 0 makes IsCsvFileWriteColumn true and 1 makes it false. Other values
    // fall back to 0.
    csvFileWriteColumn_ = v == 1 ? 1 : 0;
}

void TParamFormConvert::Load(const QString& path) {
    // Clears what an earlier project left behind, and supplies the centred geometry that serves
    // below as the fallback for missing window keys.
    ResetDefaults();
    const TMemIniFile ini(path);
    convertFormSize_ = ini.ReadBool(kSection, QStringLiteral("ConvertFormSize"), false);
    if (convertFormSize_) {
        windowLeft_ = ini.ReadInteger(kSection, QStringLiteral("WindowLeft"), windowLeft_);
        windowTop_ = ini.ReadInteger(kSection, QStringLiteral("WindowTop"), windowTop_);
        windowHeight_ = ini.ReadInteger(kSection, QStringLiteral("WindowHeight"), windowHeight_);
        windowWidth_ = ini.ReadInteger(kSection, QStringLiteral("WindowWidth"), windowWidth_);
    }
    convertFormColSize_ = ini.ReadBool(kSection, QStringLiteral("ConvertFormColSize"), false);
    columnWidths_.clear();
    if (convertFormColSize_) {
        // The cap bounds the loop and the memory a bad count could claim; a negative count simply
        // reads no widths.
        const int count =
            std::min(ini.ReadInteger(kSection, QStringLiteral("GridCellCount"), 0), kMaxColumns);
        for (int i = 0; i < count; ++i)
            columnWidths_.push_back(ini.ReadInteger(kSection, QStringLiteral("GridWidth%1").arg(i), 100));
    }
    SetCsvLinefeedCode(ini.ReadInteger(kSection, QStringLiteral("CsvLinefeedCode"), 0));
    SetCsvFileExistConfirm(ini.ReadInteger(kSection, QStringLiteral("CsvFileExistConfirm"), 0));
    SetCsvFileBackup(ini.ReadInteger(kSection, QStringLiteral("CsvFileBackup"), 0));
    // Stored as read: any value other than 0 means no field-name row.
    csvFileWriteColumn_ = ini.ReadInteger(kSection, QStringLiteral("CsvFileWriteColumn"), 0);
}

void TParamFormConvert::Save(const QString& path) const {
    // Only these keys change; the rest of the project stays as the project save wrote it. One
    // read and one write of the file instead of one per key.
    TMemIniFile ini(path);
    ini.WriteBool(kSection, QStringLiteral("ConvertFormSize"), convertFormSize_);
    // With the flag off, window keys already in the file stay there, but Load ignores them because
    // it tests the same flag.
    if (convertFormSize_) {
        ini.WriteInteger(kSection, QStringLiteral("WindowLeft"), windowLeft_);
        ini.WriteInteger(kSection, QStringLiteral("WindowTop"), windowTop_);
        ini.WriteInteger(kSection, QStringLiteral("WindowHeight"), windowHeight_);
        ini.WriteInteger(kSection, QStringLiteral("WindowWidth"), windowWidth_);
    }
    ini.WriteBool(kSection, QStringLiteral("ConvertFormColSize"), convertFormColSize_);
    if (convertFormColSize_) {
        // Load reads only this many widths, so GridWidth keys left over from a longer list have no
        // effect.
        ini.WriteInteger(kSection, QStringLiteral("GridCellCount"), int(columnWidths_.size()));
        for (size_t i = 0; i < columnWidths_.size(); ++i)
            ini.WriteInteger(kSection, QStringLiteral("GridWidth%1").arg(i),
                             columnWidths_[i] == 0 ? 100 : columnWidths_[i]);
    }
    ini.WriteInteger(kSection, QStringLiteral("CsvLinefeedCode"), csvLinefeedCode_);
    ini.WriteInteger(kSection, QStringLiteral("CsvFileExistConfirm"), csvFileExistConfirm_);
    ini.WriteInteger(kSection, QStringLiteral("CsvFileBackup"), csvFileBackup_);
    ini.WriteInteger(kSection, QStringLiteral("CsvFileWriteColumn"), csvFileWriteColumn_);
    ini.UpdateFile();
}
