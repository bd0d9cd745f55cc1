// Run once per time zone (the TZ of the test process): the last-connection time is the local
// wall clock, whatever the zone's offset and its daylight-saving changes.
#include <cmath>
#include <gtest/gtest.h>
#include <QLocale>
#include <QTimeZone>

#include "connections/registered_connection.h"

using namespace tessaly;

namespace {

// A day of 2026 on which the local clocks change, found from the zone itself.
QDate ClockChangeDay()
{
    for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
        const QDateTime start(day, QTime(0, 0));
        const QDateTime end(day, QTime(23, 59));
        if (start.offsetFromUtc() != end.offsetFromUtc())
            return day;
    }
    return {};
}

} // namespace

TEST(LastConnected, IsTheLocalWallClockAsDaysSinceDayZero)
{
    const QDate change = ClockChangeDay();
    ASSERT_TRUE(change.isValid()) << "the zone " << qgetenv("TZ").constData() << " changes its clocks in 2026";
    const QDate ordinary(2026, 7, 15);
    const qint64 changeDays = QDate(1899, 12, 30).daysTo(change);
    struct Case {
        QDate day;
        QTime time;
        double days;
    };
    const Case cases[] = {
        {ordinary, QTime(12, 0), double(QDate(1899, 12, 30).daysTo(ordinary)) + 0.5},
        {change, QTime(12, 0), double(changeDays) + 0.5},
        {change, QTime(18, 0), double(changeDays) + 0.75},
        {change, QTime(0, 0), double(changeDays)},
    };
    for (const Case& c : cases) {
        const QDateTime local(c.day, c.time);
        EXPECT_DOUBLE_EQ(DaysFromDateTime(local), c.days) << local.toString().toStdString();
        const QDateTime back = DateTimeFromDays(c.days);
        EXPECT_EQ(back.date(), c.day);
        EXPECT_EQ(back.time(), c.time) << "read back on " << c.day.toString().toStdString();
        // The same instant given in UTC is stored as the local wall clock too.
        EXPECT_DOUBLE_EQ(DaysFromDateTime(local.toUTC()), c.days);
    }
}

TEST(LastConnected, StampIsNowAndShowsInTheUserFormats)
{
    TRegisteredConnection c;
    const QDateTime before = QDateTime::currentDateTime();
    c.StampLastConnected();
    const QDateTime stamped = DateTimeFromDays(c.LastConnected());
    EXPECT_LE(std::llabs(before.msecsTo(stamped)), 60000) << stamped.toString().toStdString();

    const QLocale locale = QLocale::system();
    const QString format = locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat);
    EXPECT_EQ(c.DateTimeFormat(), format);
    c.SetLastConnected(DaysFromDateTime(QDateTime(QDate(2026, 3, 29), QTime(12, 0))));
    EXPECT_EQ(c.LastConnectedText(), locale.toString(QDateTime(QDate(2026, 3, 29), QTime(12, 0)), format));
    c.SetLastConnected(0);
    EXPECT_TRUE(c.LastConnectedText().isEmpty());
}
