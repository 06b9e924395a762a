#pragma once
// General text-to-date conversion and small date helpers.
#include "DateTime.h"

#include <QList>
#include <QString>

namespace Utility::Common {

class TDateUtility {
public:
    // An RFC 822 date (later than 1899-12-31), else the Japanese locale form ("2010/1/15 10:00:00").
    // EConvertError ""<S>"は日付または時刻ではありません。" when neither reads.
    static TDateTime ConvertDateTime(const QString& S);
    // The calendar date of Date with the time of day of Time.
    static TDateTime GetFromDateAndTime(TDateTime Date, TDateTime Time);
    // The latest and earliest of the dates; EArgumentException "日付が指定されていません。" when empty.
    static TDateTime Max(const QList<TDateTime>& Days);
    static TDateTime Min(const QList<TDateTime>& Days);
};

} // namespace Utility::Common
