#include "DateTime.h"

#include "Exceptions.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

TDateTime FromFields(const QDate& date, const QTime& time) {
    const double days = double(kEpoch.daysTo(date));
    const double frac = double(time.msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the fraction still counts forward from midnight.
    return TDateTime(days >= 0 ? days + frac : days - frac);
}

// The local offset from UTC at a moment, in seconds. Every mail's date asks for it, and each lookup
// takes Qt's and the C library's time-zone locks, which threads converting mails side by side then
// queue on; so each thread looks a day up once and keeps its offset, unless the offset changes within
// that day. The kept offsets are dropped when TZ changes.
int LocalOffsetSeconds(qint64 utc) {
    constexpr qint64 kDay = 86400;
    constexpr int kMixed = INT32_MIN;
    struct TCache {
        std::string zone;
        bool zoneSet = false;
        std::unordered_map<qint64, int> days;
    };
    thread_local TCache cache;
    const char* zone = std::getenv("TZ");
    if (bool(zone) != cache.zoneSet || (zone && cache.zone != zone) || cache.days.size() > 8192) {
        cache.days.clear();
        cache.zoneSet = zone != nullptr;
        cache.zone = zone ? zone : "";
    }
    auto offsetAt = [](qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc(); };
    const qint64 day = utc >= 0 ? utc / kDay : -((-utc + kDay - 1) / kDay);
    auto found = cache.days.find(day);
    if (found == cache.days.end()) {
        const int first = offsetAt(day * kDay);
        const int last = offsetAt(day * kDay + kDay - 1);
        found = cache.days.emplace(day, first == last ? first : kMixed).first;
    }
    return found->second != kMixed ? found->second : offsetAt(utc);
}
} // namespace

TDateTime TDateTime::Now() {
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime TDateTime::FromQDateTime(const QDateTime& local) {
    const QDateTime l = local.toLocalTime();
    return FromFields(l.date(), l.time());
}

bool TDateTime::TryEncodeDate(int year, int month, int day, TDateTime* out) {
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    *out = TDateTime(double(kEpoch.daysTo(QDate(year, month, day))));
    return true;
}

bool TDateTime::TryEncodeTime(int hour, int minute, int second, int msec, TDateTime* out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    *out = TDateTime(double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay);
    return true;
}

TDateTime TDateTime::EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, &d))
        throw EConvertError(QStringLiteral("日付の引数が無効です"));
    return d;
}

TDateTime TDateTime::EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime d;
    if (!TryEncodeTime(hour, minute, second, msec, &d))
        throw EConvertError(QStringLiteral("時刻の引数が無効です"));
    return d;
}

QDate TDateTime::ToQDate() const {
    return kEpoch.addDays(qint64(std::trunc(value_)));
}

// The date and time fields, as a UTC date-time so that nothing looks the zone up.
static QDateTime Fields(double value) {
    const double whole = std::trunc(value);
    qint64 ms = qint64(std::llround(std::fabs(value - whole) * kMsPerDay));
    QDate date = kEpoch.addDays(qint64(whole));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), QTimeZone::utc());
}

QDateTime TDateTime::ToQDateTime() const {
    const QDateTime fields = Fields(value_);
    return QDateTime(fields.date(), fields.time());
}

QString TDateTime::ToText(const QString& format) const {
    const QDateTime fields = Fields(value_);
    // Written as they stand when that local time exists; one in a gap of a clock change is moved
    // as a local date-time moves it.
    const qint64 written = fields.toSecsSinceEpoch();
    const qint64 utc = written - LocalOffsetSeconds(written);
    if (utc + LocalOffsetSeconds(utc) != written)
        return ToQDateTime().toString(format);
    // The form every conversion writes a mail's date in, written digit by digit: the general
    // formatter reads the format anew on every call.
    const QDate date = fields.date();
    if (format == QLatin1String("yyyy/MM/dd HH:mm:ss") && date.year() >= 1 && date.year() <= 9999) {
        const QTime time = fields.time();
        char16_t text[19];
        auto put = [&text](int at, int value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                text[at + i] = char16_t(u'0' + value % 10);
        };
        put(0, date.year(), 4);
        text[4] = u'/';
        put(5, date.month(), 2);
        text[7] = u'/';
        put(8, date.day(), 2);
        text[10] = u' ';
        put(11, time.hour(), 2);
        text[13] = u':';
        put(14, time.minute(), 2);
        text[16] = u':';
        put(17, time.second(), 2);
        return QString(reinterpret_cast<const QChar*>(text), 19);
    }
    return fields.toString(format);
}

TDateTime TDateTime::DatePart() const {
    return TDateTime(std::trunc(value_));
}

TDateTime TDateTime::TimePart() const {
    return TDateTime(std::fabs(value_ - std::trunc(value_)));
}

qint64 TDateTime::ToUnixTime() const {
    return ToQDateTime().toSecsSinceEpoch();
}

TDateTime TDateTime::FromUnixTime(qint64 seconds) {
    // The local fields, without a zone lookup per call.
    const QDateTime shifted =
        QDateTime::fromSecsSinceEpoch(seconds + LocalOffsetSeconds(seconds), QTimeZone::utc());
    return FromFields(shifted.date(), shifted.time());
}

QString DateToStr(TDateTime dt) {
    return dt.ToQDate().toString(QStringLiteral("yyyy/MM/dd"));
}

QString FormatDateTimeFull(TDateTime dt) {
    return dt.ToQDateTime().toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
}

QString DateTimeToStr(TDateTime dt) {
    const QDateTime q = dt.ToQDateTime();
    if (q.time().msecsSinceStartOfDay() == 0)
        return q.toString(QStringLiteral("yyyy/MM/dd"));
    return q.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
}

bool TryStrToDateTime(const QString& text, TDateTime* out) {
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{1,4})[/\-.](\d{1,2})[/\-.](\d{1,2})(?:[\sT]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    int year = m.captured(1).toInt();
    if (m.captured(1).size() <= 2)
        year += year < 50 ? 2000 : 1900;
    TDateTime date, time;
    if (!TDateTime::TryEncodeDate(year, m.captured(2).toInt(), m.captured(3).toInt(), &date))
        return false;
    if (m.hasCaptured(4)) {
        QString msec = m.captured(7);
        while (!msec.isEmpty() && msec.size() < 3)
            msec.append(u'0');
        if (!TDateTime::TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                                      msec.toInt(), &time))
            return false;
    }
    *out = TDateTime(date.Value() + time.Value());
    return true;
}

TDateTime StrToDateTime(const QString& text) {
    TDateTime d;
    if (!TryStrToDateTime(text, &d))
        throw EConvertError(QStringLiteral("'%1' は正しい日付と時刻ではありません").arg(text));
    return d;
}
