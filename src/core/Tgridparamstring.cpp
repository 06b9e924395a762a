/*
 * Derives what the parameter grid shows for one TOrderedParamString: a cell colour, short marks
 * and texts. The functions keep no state and only read the parameter. The position type takes
 * precedence: ptNone turns the cell grey and empties the key, both marks and the search order,
 * while the column letters and field name are returned whatever the position.
 */
#include "Tgridparamstring.h"

#include "CSV.h"
#include "TOrderedParamString.h"

namespace TGridParamString {

TColor GetCellColor(const TOrderedParamString& param, TColor defaultColor) {
    // The order of the tests decides overlaps: a header parameter whose row type is rtLineNumber
    // is aqua, not lime, and one with ptNone is grey.
    if (param.GetPosType() == TOrderedParamString::ptHeader)
        return clAqua;
    if (param.GetPosType() == TOrderedParamString::ptNone)
        return clGray;
    if (param.GetRowType() == TOrderedParamString::rtLineNumber)
        return clLime;
    return defaultColor;
}

QString GetKeyText(const TOrderedParamString& param) {
    return param.GetPosType() == TOrderedParamString::ptNone ? QString() : param.GetParamKey();
}

QString GetColumnName(const TOrderedParamString& param) {
    return GetColName(param.GetFieldOrder());
}

QString GetFieldName(const TOrderedParamString& param) {
    return param.GetFieldName();
}

QString GetRowTypeMark(const TOrderedParamString& param) {
    if (param.GetPosType() == TOrderedParamString::ptNone)
        return QString();
    switch (param.GetRowType()) {
    case TOrderedParamString::rtMultiLine:
        return QStringLiteral("複");
    case TOrderedParamString::rtSingleLine:
        return QStringLiteral("一");
    default:
        return QString();
    }
}

QString GetPositionMark(const TOrderedParamString& param) {
    switch (param.GetPosType()) {
    case TOrderedParamString::ptBody:
        return QStringLiteral("Ｂ");
    case TOrderedParamString::ptHeader:
        return QStringLiteral("Ｈ");
    default:
        return QString();
    }
}

QString GetSearchOrderText(const TOrderedParamString& param) {
    if (param.GetPosType() == TOrderedParamString::ptNone)
        return QString();
    // Orders are stored from 0 and shown from 1, so 0 gives "1" and an unset -1 gives "0".
    // Widening before the addition keeps the largest int from overflowing.
    return QString::number(qint64(param.GetParamOrder()) + 1);
}

QString GetColName(int index) {
    return Csv::TCsvUtility::GetColName(index);
}

} // namespace TGridParamString
