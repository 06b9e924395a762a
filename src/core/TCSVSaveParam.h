#pragma once
// The CSV save options of a project.
#include <QString>

#include <boost/operators.hpp>

#include <cstdint>

class TCSVSaveParam : boost::equality_comparable<TCSVSaveParam> {
public:
    enum { SaveTypeOverwrite = 0, SaveTypeAppend = 1 };
    enum { EncodingAnsi = 0, EncodingUtf8 = 1 };

    TCSVSaveParam() = default;

    // Copies every field; the encoding through SetFileEncoding.
    void Assign(const TCSVSaveParam& other);
    // Stores 0 or 1; other values leave the encoding unchanged.
    void SetFileEncoding(int value);
    // 1 gives 65001 (UTF-8), anything else 0 (the ANSI code page).
    static uint16_t EncodingToCodePage(int encoding);
    bool Equals(const TCSVSaveParam& other) const;
    bool operator==(const TCSVSaveParam& other) const { return Equals(other); }

    QString FileName;
    int SaveType = SaveTypeOverwrite; // 0 overwrite, 1 append
    bool MakeBackup = true;
    int FileEncoding = EncodingAnsi; // 0 ANSI code page, 1 UTF-8
};
