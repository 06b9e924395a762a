/*
 * Turns text into a date and picks or joins dates. Conversion tries the RFC 822 reader first and
 * the locale reader second, and input that neither accepts ends in EConvertError.
 */
#include "DateUtility.h"

#include "Exceptions.h"
#include "Rfc822Date.h"

#include <algorithm>

namespace Utility::Common {

TDateTime TDateUtility::ConvertDateTime(const QString& S) {
    const auto notADate = [&] {
        return EConvertError(QStringLiteral("\"%1\"は日付または時刻ではありません。").arg(S));
    };
    if (S.isEmpty())
        throw notADate();
    TDateTime dt;
    // A parsed value of 1.0 or less is not accepted here; the text goes on to the locale reader
    // instead.
    if (Platform::TryParseRfc822Date(S, &dt) && dt.Value() > 1.0)
        return dt;
    if (!TryStrToDateTime(S, &dt))
        throw notADate();
    return dt;
}

TDateTime TDateUtility::GetFromDateAndTime(TDateTime Date, TDateTime Time) {
    const QDateTime date = Date.ToQDateTime();
    const QDateTime time = Time.ToQDateTime();
    return TDateTime::FromQDateTime(QDateTime(date.date(), time.time()));
}

namespace {
void RequireDays(const QList<TDateTime>& Days) {
    if (Days.isEmpty())
        throw EArgumentException(QStringLiteral("日付が指定されていません。"));
}
} // namespace

TDateTime TDateUtility::Max(const QList<TDateTime>& Days) {
    RequireDays(Days);
    // RequireDays must run first: on an empty list max_element returns end(), which must not be
    // dereferenced.
    return *std::max_element(Days.begin(), Days.end(),
                             [](TDateTime a, TDateTime b) { return a.Value() < b.Value(); });
}

TDateTime TDateUtility::Min(const QList<TDateTime>& Days) {
    RequireDays(Days);
    return *std::min_element(Days.begin(), Days.end(),
                             [](TDateTime a, TDateTime b) { return a.Value() < b.Value(); });
}

} // namespace Utility::Common
