#pragma once
// The texts, marks and colour of one row of the parameter grid.
#include <QString>
#include <QtGlobal>

class TOrderedParamString;

namespace TGridParamString {

// A colour as the project and the grid keep it: 0x00BBGGRR.
using TColor = quint32;
constexpr TColor MakeColor(int red, int green, int blue) {
    return TColor(red & 0xFF) | (TColor(green & 0xFF) << 8) | (TColor(blue & 0xFF) << 16);
}
constexpr TColor clAqua = MakeColor(0, 255, 255);
constexpr TColor clGray = MakeColor(128, 128, 128);
constexpr TColor clLime = MakeColor(0, 255, 0);

// Header rows aqua, blank columns grey, line-number columns lime, the rest the default.
TColor GetCellColor(const TOrderedParamString& param, TColor defaultColor);
QString GetKeyText(const TOrderedParamString& param);
QString GetColumnName(const TOrderedParamString& param);
QString GetFieldName(const TOrderedParamString& param);
QString GetRowTypeMark(const TOrderedParamString& param);
QString GetPositionMark(const TOrderedParamString& param);
QString GetSearchOrderText(const TOrderedParamString& param);
// Spreadsheet letters of a 0-based column: 0 "A", 25 "Z", 26 "AA"; empty outside A..XFD.
QString GetColName(int index);

} // namespace TGridParamString
