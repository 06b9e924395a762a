/*
 * Copies, compares and translates the CSV save options, with the encoding check kept in one setter
 * that the copy also goes through.
 */
#include "TCSVSaveParam.h"

void TCSVSaveParam::Assign(const TCSVSaveParam& other) {
    FileName = other.FileName;
    SaveType = other.SaveType;
    MakeBackup = other.MakeBackup;
    // An encoding outside 0 and 1 is not copied, so the two objects then still differ.
    SetFileEncoding(other.FileEncoding);
}

void TCSVSaveParam::SetFileEncoding(int value) {
    if (value == EncodingAnsi || value == EncodingUtf8)
        FileEncoding = value;
}

uint16_t TCSVSaveParam::EncodingToCodePage(int encoding) {
    return encoding == EncodingUtf8 ? 65001 : 0;
}

bool TCSVSaveParam::Equals(const TCSVSaveParam& other) const {
    return FileName == other.FileName && SaveType == other.SaveType && MakeBackup == other.MakeBackup &&
           FileEncoding == other.FileEncoding;
}
