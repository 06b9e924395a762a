#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day, in local time.
#include <QDateTime>
#include <QString>

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : value_(value) {}

    constexpr double Value() const { return value_; }
    constexpr operator double() const { return value_; }

    static TDateTime Now();
    static TDateTime FromQDateTime(const QDateTime& local);
    static TDateTime EncodeDate(int year, int month, int day);            // EConvertError when invalid
    static TDateTime EncodeTime(int hour, int minute, int second, int msec); // EConvertError when invalid
    static bool TryEncodeDate(int year, int month, int day, TDateTime* out);
    static bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime* out);

    QDateTime ToQDateTime() const; // local time
    // The local date and time in a format without zone fields; unlike ToQDateTime, without a
    // zone lookup of its own.
    QString ToText(const QString& format) const;
    QDate ToQDate() const;
    TDateTime DatePart() const;
    TDateTime TimePart() const;

    // Seconds since the Unix epoch of this local time, and back.
    qint64 ToUnixTime() const;
    static TDateTime FromUnixTime(qint64 seconds);

private:
    double value_ = 0.0;
};

// "yyyy/MM/dd H:mm:ss"; the time is left out when it is exactly midnight, as the date functions do.
QString DateTimeToStr(TDateTime dt);
// "yyyy/MM/dd"
QString DateToStr(TDateTime dt);
// Always with the time.
QString FormatDateTimeFull(TDateTime dt);

// Reads the Japanese default form leniently: "/" or "-" or "." between date parts, one- or two-digit
// month and day, an optional time "H:mm" or "H:mm:ss". Answers false for anything else.
bool TryStrToDateTime(const QString& text, TDateTime* out);
// EConvertError when the text is not a date.
TDateTime StrToDateTime(const QString& text);
