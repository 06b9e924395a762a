#pragma once
// Settings of the conversion window and of the CSV save it performs. They belong to the open
// project and live in its FORM_CONVERT section, written key by key after the project is saved.
#include <QString>

#include <vector>

class TParamFormConvert {
public:
    static TParamFormConvert& GetInstance();

    TParamFormConvert();

    void ResetDefaults();
    void CenterWindow();
    void Load(const QString& path);
    // Raises EIniFileException when the file cannot be written; the values stay in memory.
    void Save(const QString& path) const;

    int GetWindowLeft() const { return windowLeft_; }
    int GetWindowTop() const { return windowTop_; }
    int GetWindowHeight() const { return windowHeight_; }
    int GetWindowWidth() const { return windowWidth_; }
    void SetWindowLeft(int v) { windowLeft_ = v; }
    void SetWindowTop(int v) { windowTop_ = v; }
    void SetWindowHeight(int v) { windowHeight_ = v; }
    void SetWindowWidth(int v) { windowWidth_ = v; }

    void SetColumnWidths(const std::vector<int>& widths) { columnWidths_ = widths; }
    const std::vector<int>& GetColumnWidths() const { return columnWidths_; }
    int GetColumnWidth(int column) const;

    bool GetConvertFormSize() const { return convertFormSize_; }
    void SetConvertFormSize(bool v) { convertFormSize_ = v; }
    bool GetConvertFormColSize() const { return convertFormColSize_; }
    void SetConvertFormColSize(bool v) { convertFormColSize_ = v; }

    int GetCsvLinefeedCode() const { return csvLinefeedCode_; }
    void SetCsvLinefeedCode(int v);
    QString GetCsvLinefeed() const;
    int GetCsvFileExistConfirm() const { return csvFileExistConfirm_; }
    void SetCsvFileExistConfirm(int v);
    int GetCsvFileBackup() const { return csvFileBackup_; }
    void SetCsvFileBackup(int v);
    bool IsCsvFileWriteColumn() const { return csvFileWriteColumn_ == 0; }
    void SetCsvFileWriteColumn(int v);

private:
    int windowLeft_ = 0;
    int windowTop_ = 0;
    int windowHeight_ = 0;
    int windowWidth_ = 0;
    std::vector<int> columnWidths_;
    int defaultColumnWidth_ = 100;
    int defaultColumn0Width_ = 50;
    bool convertFormColSize_ = false;
    bool convertFormSize_ = false;
    int csvLinefeedCode_ = 0;
    int csvFileExistConfirm_ = 0;
    int csvFileBackup_ = 0;
    int csvFileWriteColumn_ = 0;
};
