#include "DateTime.h"

#include "Exceptions.h"

#include <QRegularExpression>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

TDateTime TDateTime::Now() { return FromQDateTime(QDateTime::currentDateTime()); }

TDateTime TDateTime::FromQDateTime(const QDateTime& local) {
    const QDateTime l = local.toLocalTime();
    const double days = double(kEpoch.daysTo(l.date()));
    const double frac = double(l.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the fraction still counts forward from midnight.
    return TDateTime(days >= 0 ? days + frac : days - frac);
}

bool TDateTime::TryEncodeDate(int year, int month, int day, TDateTime* out) {
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    *out = TDateTime(double(kEpoch.daysTo(QDate(year, month, day))));
    return true;
}

bool TDateTime::TryEncodeTime(int hour, int minute, int second, int msec, TDateTime* out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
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

QDate TDateTime::ToQDate() const { return kEpoch.addDays(qint64(std::trunc(value_))); }

QDateTime TDateTime::ToQDateTime() const {
    const double whole = std::trunc(value_);
    qint64 ms = qint64(std::llround(std::fabs(value_ - whole) * kMsPerDay));
    QDate date = kEpoch.addDays(qint64(whole));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime TDateTime::DatePart() const { return TDateTime(std::trunc(value_)); }

TDateTime TDateTime::TimePart() const { return TDateTime(std::fabs(value_ - std::trunc(value_))); }

qint64 TDateTime::ToUnixTime() const { return ToQDateTime().toSecsSinceEpoch(); }

TDateTime TDateTime::FromUnixTime(qint64 seconds) {
    return FromQDateTime(QDateTime::fromSecsSinceEpoch(seconds));
}

QString DateToStr(TDateTime dt) { return dt.ToQDate().toString(QStringLiteral("yyyy/MM/dd")); }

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
