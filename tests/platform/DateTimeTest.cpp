/*
 * Checks a date-time held as a number of days, with the time of day as its fraction, against
 * hand-worked values and against Qt's local-time results. The tests go from building values out of
 * parts, through conversion to and from QDateTime and Unix seconds, to text output and lenient
 * reading. Where the zone matters to the comparison, a TzGuard is held while the values are
 * computed.
 */
#include "DateTime.h"
#include "Exceptions.h"
#include "TzGuard.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

TEST(DateTimeTest, CountsDaysFromTheEpoch) {
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2, and 18:00 is 18/24 = 0.75.
    EXPECT_DOUBLE_EQ(TDateTime::EncodeDate(1899, 12, 30).Value(), 0.0);
    EXPECT_DOUBLE_EQ(TDateTime::EncodeDate(1900, 1, 1).Value(), 2.0);
    EXPECT_DOUBLE_EQ(TDateTime::EncodeDate(2024, 2, 29).Value(), 45351.0);
    EXPECT_DOUBLE_EQ(TDateTime::EncodeTime(18, 0, 0, 0).Value(), 0.75);
    // Impossible parts throw and don't roll over into March or the next day.
    EXPECT_THROW(TDateTime::EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(TDateTime::EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTimeTest, ConvertsToAndFromLocalTime) {
    const QDateTime q(QDate(2026, 12, 17), QTime(9, 5, 7));
    const TDateTime d = TDateTime::FromQDateTime(q);
    EXPECT_EQ(d.ToQDateTime(), q);
    EXPECT_EQ(d.DatePart().ToQDate(), QDate(2026, 12, 17));
    EXPECT_EQ(TDateTime::FromUnixTime(d.ToUnixTime()).ToQDateTime(), q);
    // Before the epoch the fraction is still the time of day.
    const TDateTime early(-1.25);
    // The whole part -1 is 1899-12-29 and the fraction 0.25 counts forward from its midnight,
    // giving 06:00. Plain addition would give 18:00 on the 28th.
    EXPECT_EQ(early.ToQDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(DateTimeTest, LocalTimeAcrossClockChangesIsWhatQtSays) {
    // The local offset is kept per day; days of a clock change, a switch of zone and both sides
    // of the epoch must give what a local QDateTime gives.
    const struct {
        const char* zone;
        QDate day;
    } cases[] = {
        {"Europe/Berlin", QDate(2026, 3, 29)},      {"UTC", QDate(2026, 3, 29)},
        {"Europe/Berlin", QDate(2026, 10, 25)},     {"America/New_York", QDate(2026, 3, 8)},
        {"Australia/Lord_Howe", QDate(2026, 4, 5)}, {"Asia/Tokyo", QDate(1951, 9, 8)},
        {"Asia/Tokyo", QDate(1969, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.zone, c.day.toString(Qt::ISODate)).toStdString());
        const TzGuard zone(c.zone);
        // Starting at UTC midnight a day early and running for three days covers the whole local
        // day whatever the zone's offset.
        const qint64 start = QDateTime(c.day.addDays(-1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
        // A step of 907 seconds makes the samples drift through minutes and seconds instead of
        // landing on round quarters.
        for (qint64 t = start; t < start + 3 * 86400; t += 15 * 60 + 7) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(t);
            const TDateTime d = TDateTime::FromUnixTime(t);
            // Rebuilding from date and time keeps only the wall clock. In the hour repeated in
            // autumn two instants share one wall clock, and the day count can't tell them apart.
            ASSERT_EQ(d.ToQDateTime(), QDateTime(local.date(), local.time())) << t;
            ASSERT_EQ(d.ToText(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                      local.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))
                << t;
        }
        // A local time in the gap of a clock change is written as a local date-time writes it.
        for (int minutes = 0; minutes < 24 * 60; minutes += 10) {
            // Minute 150 is 150/1440 of a day, 02:30, which Berlin skips on 2026-03-29.
            const TDateTime written(TDateTime::EncodeDate(c.day.year(), c.day.month(), c.day.day()).Value() +
                                    double(minutes) / (24 * 60));
            ASSERT_EQ(written.ToText(QStringLiteral("yyyy/MM/dd HH:mm")),
                      written.ToQDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")))
                << minutes;
        }
    }
}

TEST(DateTimeTest, FormatsTheJapaneseDefault) {
    const TDateTime d(TDateTime::EncodeDate(2026, 1, 5) + TDateTime::EncodeTime(7, 8, 9, 0));
    EXPECT_EQ(DateTimeToStr(d), "2026/01/05 7:08:09");
    // A time of exactly midnight is left out here, while FormatDateTimeFull writes it.
    EXPECT_EQ(DateTimeToStr(TDateTime::EncodeDate(2026, 1, 5)), "2026/01/05");
    EXPECT_EQ(FormatDateTimeFull(TDateTime::EncodeDate(2026, 1, 5)), "2026/01/05 0:00:00");
    // The rows' form, written digit by digit, against Qt's formatter over the years it takes and past them.
    const TzGuard zone("UTC");
    for (const int year : {1, 9, 999, 1899, 1970, 2026, 9999}) {
        // For years before the epoch the day number is negative, so adding a time moves to another
        // moment: -N plus 23:59:58 reads as two seconds past midnight on the next day. The
        // expected text therefore comes from ToQDateTime and not from the parts.
        const TDateTime at(TDateTime::EncodeDate(year, 12, 31).Value() +
                           TDateTime::EncodeTime(23, 59, 58, 0).Value());
        EXPECT_EQ(at.ToText(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                  at.ToQDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))
            << year;
    }
}

TEST(DateTimeTest, ReadsLeniently) {
    struct Case {
        const char* text;
        bool ok;
        QDateTime expected;
    };
    // Slash, dash and dot all separate dates, outer blanks are skipped, and missing time parts
    // count as zero. The fraction ".5" means 500 ms. Impossible dates and hours are refused.
    const Case cases[] = {
        {"2026/01/05 7:08:09", true, QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9))},
        {"2026/1/5", true, QDateTime(QDate(2026, 1, 5), QTime(0, 0))},
        {" 2026-12-31 23:59 ", true, QDateTime(QDate(2026, 12, 31), QTime(23, 59))},
        {"2026.2.3 1:02:03.5", true, QDateTime(QDate(2026, 2, 3), QTime(1, 2, 3, 500))},
        {"2026/02/30", false, {}},
        {"2026/01/05 25:00", false, {}},
        {"yesterday", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime d;
        ASSERT_EQ(TryStrToDateTime(QString::fromUtf8(c.text), &d), c.ok);
        if (c.ok) {
            EXPECT_EQ(d.ToQDateTime(), c.expected);
        }
    }
    EXPECT_THROW(StrToDateTime("x"), EConvertError);
}

} // namespace
