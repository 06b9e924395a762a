/*
 * Presents one Outlook item as a TBasicMail by asking the item's getters when a value is first
 * wanted. The header map and the body are then kept in FHeaderMap and FBody, and an empty cache
 * means not read yet; attachment names are asked for anew on each call. Both dates in the map go
 * through SplitDateTime, so they share its range and rounding and differ only in layout.
 */
#include "TOutlookMail.h"

#include "Rfc822Date.h"
#include "StringUtility.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// The calendar date and wall-clock time a date-time stands for, without passing through the local
// zone (a time in a daylight-saving gap would move). False outside the years 1 to 9999.
bool SplitDateTime(TDateTime dateTime, QDate* date, QTime* time) {
    constexpr double kFirstDay = -693593.0; // 0001-01-01
    constexpr double kLastDay = 2958466.0;  // 10000-01-01
    const double value = dateTime.Value();
    // NaN and infinity must go before the casts below. The lower limit is a day early because the
    // fraction of a negative value still counts forward: -693593.75 is 18:00 on 0001-01-01.
    if (!std::isfinite(value) || value <= kFirstDay - 1 || value >= kLastDay)
        return false;
    constexpr qint64 kMsPerDay = 86400000;
    // Truncating, not flooring, keeps date and time apart for days before 1899-12-30: -1.25 is day
    // -1 plus 0.25, so 1899-12-29 06:00.
    const double whole = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - whole) * double(kMsPerDay));
    QDate d = QDate(1899, 12, 30).addDays(qint64(whole));
    // Rounding can reach a full day: a fraction of 0.9999999999 gives 86400000 ms, which is no
    // valid time of day and becomes midnight of the next day.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        d = d.addDays(1);
    }
    // Tested again because that carry can move the last moment of 9999 into the year 10000. On
    // false, the outputs are left untouched.
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return false;
    *date = d;
    *time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return true;
}

QString FormatReceivedTime(TDateTime dateTime) {
    QDate date;
    QTime time;
    if (!SplitDateTime(dateTime, &date, &time))
        return QString();
    return date.toString(QStringLiteral("yyyy/MM/dd ")) + time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString MailAddressPairsToCommaText(const TMailAddressPairDynArray& list) {
    return MailAddressPair::ToCommaText(list);
}

// The names come from fixed tables, so the text does not change with the user's locale. A date
// that SplitDateTime refuses gives an empty string.
QString FormatOutlookDate(TDateTime dateTime) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QDate date;
    QTime time;
    if (!SplitDateTime(dateTime, &date, &time))
        return QString();
    // Qt numbers Monday 1 to Sunday 7, and the remainder by 7 moves Sunday to the 0 where the
    // table starts. Example: "Mon, 05 Feb 2024 09:03:00", then the UTC offset asked for this very
    // date-time.
    return QStringLiteral("%1, %2 %3 %4 %5 %6")
        .arg(QLatin1StringView(kDays[date.dayOfWeek() % 7]))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1StringView(kMonths[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(time.toString(QStringLiteral("HH:mm:ss")))
        .arg(Platform::FormatUtcOffset(Platform::LocalUtcOffsetMinutes(dateTime)));
}

TOutlookMail::TOutlookMail(const Outlook::TMailItem& item) : FItem(item) {}

TOutlookMail::~TOutlookMail() = default;

THeaderMap TOutlookMail::GetHeaderMap() const {
    if (FHeaderMap.empty()) {
        // Read in this order, so that a failing read stops before the later ones.
        const std::pair<const char*, std::function<QString()>> fields[] = {
            {"FROM:", [this] { return FItem.GetFrom(); }},
            {"DATE:", [this] { return FormatOutlookDate(FItem.GetSentOn()); }},
            {"REPLY-TO:", [this] { return FItem.GetReplyRecipientNames(); }},
            {"SUBJECT:", [this] { return FItem.GetSubject(); }},
            {"TO:", [this] { return MailAddressPairsToCommaText(FItem.GetTo()); }},
            {"BCC:", [this] { return MailAddressPairsToCommaText(FItem.GetBcc()); }},
            {"CC:", [this] { return MailAddressPairsToCommaText(FItem.GetCc()); }},
            {"IMPORTANCE:", [this] { return FItem.GetImportance(); }},
            {"X-RECEIVEDTIME:", [this] { return FormatReceivedTime(FItem.GetReceivedTime()); }},
            {"SENSITIVITY:", [this] { return FItem.GetSensitivity(); }},
            {"ENTRY-ID:", [this] { return FItem.GetEntryID(); }},
        };
        // Filled aside and moved in only when complete: if a getter throws, FHeaderMap stays empty
        // and the next call starts again. Each key gets a list of one string, even when that
        // string is empty, so a finished map is never taken for an unread one.
        THeaderMap map;
        for (const auto& [key, read] : fields)
            map[QString::fromLatin1(key)] = QStringList{read()};
        FHeaderMap = std::move(map);
    }
    return FHeaderMap;
}

THeaderMap TOutlookMail::GetHeaderMapWithAttachedFileNames() const {
    return TBasicMail::GetHeaderMapWithAttachedFileNames();
}

// If splitting yields no lines, the cache stays empty and the next call asks the item again.
QStringList TOutlookMail::GetBody() const {
    if (FBody.isEmpty())
        FBody = TUtility::SplitLine(FItem.GetBody());
    return FBody;
}

QString TOutlookMail::GetBoundary() const {
    return QString();
}

QString TOutlookMail::GetFilePath() const {
    return TBasicMail::GetFilePath();
}

// Names follow the order of the item's attachments, and no attachment content is requested.
QStringList TOutlookMail::GetAttachedFileNames() const {
    QStringList names;
    for (const Outlook::TAttachment& attachment : FItem.GetAttachments())
        names.append(attachment.GetFileName());
    return names;
}

QStringList TOutlookMail::GetBodyWithInlineText() const {
    return TBasicMail::GetBodyWithInlineText();
}
