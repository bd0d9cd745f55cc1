// When a schedule fires: the day rules of each frequency type, then the times within a day.
#include "sandbox/engine/agent/job_schedule.h"

#include <algorithm>
#include <QStringList>

namespace tessaly::sandbox {

namespace {

// Sunday 1 … Saturday 7, the server's numbering
int weekdayNumber(const QDate& d)
{
    // Qt numbers Monday 1 to Sunday 7, so %7+1 maps Sunday 7 to 1 and Monday 1 to 2, which gives
    // Saturday 7.
    return d.dayOfWeek() % 7 + 1;
}

// Interval 1 to 7 picks one weekday, 9 picks Monday to Friday, 10 picks Saturday and Sunday, and 8
// picks any day. Relative 1, 2, 4 and 8 pick the first to fourth fitting day of the month, and 16
// picks the last. For example, interval 9 with relative 16 matches Friday the 30th when the 31st
// is a Saturday.
bool matchesRelativeDay(const QDate& d, const ScheduleFrequency& s)
{
    auto fits = [&](const QDate& day) {
        const int n = weekdayNumber(day);
        if (s.interval >= 1 && s.interval <= 7)
            return n == s.interval;
        if (s.interval == 9)
            return n >= 2 && n <= 6;
        if (s.interval == 10)
            return n == 1 || n == 7;
        return s.interval == 8;
    };
    if (!fits(d))
        return false;
    // which occurrence of a fitting day in the month this is, and whether it is the last
    int ordinal = 0;
    for (QDate day(d.year(), d.month(), 1); day <= d; day = day.addDays(1))
        if (fits(day))
            ++ordinal;
    bool last = true;
    for (QDate day = d.addDays(1); day.month() == d.month(); day = day.addDays(1))
        if (fits(day))
            last = false;
    switch (s.relativeInterval) {
    case 1: return ordinal == 1;
    case 2: return ordinal == 2;
    case 4: return ordinal == 3;
    case 8: return ordinal == 4;
    case 16: return last;
    default: return false;
    }
}

bool matchesDay(const QDate& d, const QDate& start, const ScheduleFrequency& s)
{
    // A recurrence factor below 1 is treated as 1, which keeps the modulo from dividing by zero.
    const int factor = qMax(1, s.recurrenceFactor);
    const int monthsApart = (d.year() - start.year()) * 12 + d.month() - start.month();
    switch (s.type) {
    case 4:
        // Days are counted from the start date; with interval 3 and a start on the 1st, the 1st,
        // 4th, 7th and so on match.
        return start.daysTo(d) % qMax(1, s.interval) == 0;
    case 8: {
        // Weeks begin on Sunday. Bit (weekday − 1) of interval must be set, so 0x22 (bits 1 and 5)
        // means Monday and Friday.
        const QDate startWeek = start.addDays(-(weekdayNumber(start) - 1));
        const QDate week = d.addDays(-(weekdayNumber(d) - 1));
        return (startWeek.daysTo(week) / 7) % factor == 0 && (s.interval & (1 << (weekdayNumber(d) - 1))) != 0;
    }
    case 16:
        // The day must equal interval exactly, so day 31 never fires in a 30-day month.
        return monthsApart % factor == 0 && d.day() == s.interval;
    case 32:
        return monthsApart % factor == 0 && matchesRelativeDay(d, s);
    default:
        return false;
    }
}

// The first time of day the schedule fires at on a fitting day, later than `after` (or any time when invalid).
std::optional<QTime> firstTimeAfter(const ScheduleFrequency& s, const QTime& after)
{
    // Invalid packed times fall back to 00:00:00 for the start and 23:59:59 for the end.
    const QTime start = unpackTime(s.startTime).isValid() ? unpackTime(s.startTime) : QTime(0, 0);
    const QTime end = unpackTime(s.endTime).isValid() ? unpackTime(s.endTime) : QTime(23, 59, 59);
    // Without minute or hour repeats, the schedule fires once at the start time, and only if that
    // is strictly after `after`.
    if (s.subdayType != 4 && s.subdayType != 8) {
        if (!after.isValid() || start > after)
            return start;
        return std::nullopt;
    }
    const int step = qMax(1, s.subdayInterval) * (s.subdayType == 4 ? 60 : 3600);
    int secs = start.msecsSinceStartOfDay() / 1000;
    const int last = end.msecsSinceStartOfDay() / 1000;
    const int floor = after.isValid() ? after.msecsSinceStartOfDay() / 1000 : -1;
    // This jumps to the first slot strictly after the floor. For example, a start of 08:00 every
    // 15 minutes after 09:07 gives secs 28800 and floor 32820; (4020/900 + 1) × 900 = 4500, which
    // gives 09:15.
    if (secs <= floor)
        secs += ((floor - secs) / step + 1) * step;
    // A slot past the end time, or past midnight, means no time is left on that day.
    if (secs > last || secs >= 86400)
        return std::nullopt;
    return QTime(0, 0).addSecs(secs);
}

} // namespace

int packDate(const QDate& date)
{
    // This packs the date as yyyymmdd, for example 20240305; an invalid date packs as 0.
    return date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : 0;
}

int packTime(const QTime& time)
{
    return time.isValid() ? time.hour() * 10000 + time.minute() * 100 + time.second() : 0;
}

// Negative durations become 0 and hours are capped at 9999; for example, 3725 s packs as 10205 (1
// h 02 min 05 s).
int packDuration(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    const qint64 hours = qMin<qint64>(seconds / 3600, 9999);
    return int(hours * 10000 + (seconds / 60 % 60) * 100 + seconds % 60);
}

QDate unpackDate(int packed)
{
    // Values that are out of range give an invalid QDate; 0 gives QDate(0, 0, 0), which callers
    // check with isValid.
    return QDate(packed / 10000, packed % 10000 / 100, packed % 100);
}

QTime unpackTime(int packed)
{
    // A negative value gives an invalid time, and so does an hour out of range such as 250000.
    if (packed < 0)
        return QTime();
    return QTime(packed / 10000, packed % 10000 / 100, packed % 100);
}

std::optional<QDateTime> nextRunAfter(const ScheduleFrequency& s, const QDateTime& after)
{
    const QDate startDate = unpackDate(s.startDate);
    // 99991231, or an end date that does not unpack to a valid date, makes the schedule
    // open-ended.
    const QDate endDate = s.endDate == 99991231 || !unpackDate(s.endDate).isValid() ? QDate(9999, 12, 31) : unpackDate(s.endDate);
    // A one-time schedule fires at its start date and time, and only if that moment is strictly
    // after `after`.
    if (s.type == 1) {
        const QTime at = unpackTime(s.startTime).isValid() ? unpackTime(s.startTime) : QTime(0, 0);
        const QDateTime when(startDate, at);
        if (startDate.isValid() && when > after)
            return when;
        return std::nullopt;
    }
    // Every other type, including 64 and 128, has no time on the clock and never yields a next
    // run.
    if (s.type != 4 && s.type != 8 && s.type != 16 && s.type != 32)
        return std::nullopt;
    if (!startDate.isValid())
        return std::nullopt;
    // The search begins at the later of the start date and after's date.
    QDate day = qMax(startDate, after.date());
    // long enough for a relative day every 99 months
    for (int i = 0; i < 3100 && day <= endDate; ++i, day = day.addDays(1)) {
        if (!matchesDay(day, startDate, s))
            continue;
        // On after's own date, only times later than after's time count; on later days, any time
        // counts.
        const std::optional<QTime> t = firstTimeAfter(s, day == after.date() ? after.time() : QTime());
        if (t)
            return QDateTime(day, *t);
    }
    return std::nullopt;
}

// The checks run in order and the first problem is returned; an empty string means the schedule is
// valid.
QString frequencyProblem(const ScheduleFrequency& s)
{
    auto invalid = [](const char* name, const char* values) {
        return QStringLiteral("The specified '%1' is invalid (valid values are: %2).").arg(QLatin1String(name), QLatin1String(values));
    };
    static const int types[] = {1, 4, 8, 16, 32, 64, 128};
    if (std::find(std::begin(types), std::end(types), s.type) == std::end(types))
        return invalid("@freq_type", "0x1, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80");
    if (s.type == 4 && s.interval < 1)
        return invalid("@freq_interval", "1..");
    if (s.type == 8 && (s.interval < 1 || s.interval > 127))
        return invalid("@freq_interval", "0x1 to 0x7F");
    if (s.type == 16 && (s.interval < 1 || s.interval > 31))
        return invalid("@freq_interval", "1..31");
    if (s.type == 32 && (s.interval < 1 || s.interval > 10))
        return invalid("@freq_interval", "1..10");
    if (s.type == 32 && s.relativeInterval != 1 && s.relativeInterval != 2 && s.relativeInterval != 4 && s.relativeInterval != 8
        && s.relativeInterval != 16)
        return invalid("@freq_relative_interval", "0x1, 0x2, 0x4, 0x8, 0x10");
    if ((s.type == 8 || s.type == 16 || s.type == 32) && s.recurrenceFactor < 1)
        return invalid("@freq_recurrence_factor", "1..");
    if (s.type == 4 || s.type == 8 || s.type == 16 || s.type == 32) {
        if (s.subdayType != 1 && s.subdayType != 4 && s.subdayType != 8)
            return invalid("@freq_subday_type", "0x1, 0x4, 0x8");
        if (s.subdayType != 1 && s.subdayInterval < 1)
            return invalid("@freq_subday_interval", "1..");
    }
    // A start date of 0 and an end date of 99991231 are both allowed without unpacking.
    if (s.startDate != 0 && !unpackDate(s.startDate).isValid())
        return QStringLiteral("The specified '@active_start_date' is invalid (valid values are: yyyymmdd).");
    if (s.endDate != 99991231 && !unpackDate(s.endDate).isValid())
        return QStringLiteral("The specified '@active_end_date' is invalid (valid values are: yyyymmdd).");
    if (!unpackTime(s.startTime).isValid())
        return QStringLiteral("The specified '@active_start_time' is invalid (valid values are: hhmmss).");
    if (!unpackTime(s.endTime).isValid())
        return QStringLiteral("The specified '@active_end_time' is invalid (valid values are: hhmmss).");
    // Packed yyyymmdd values sort in date order, so the packed integers can be compared directly.
    if (s.endDate < s.startDate)
        return QStringLiteral("The specified '@active_end_date' is invalid (valid values are: greater than or equal to @active_start_date).");
    return QString();
}

QString describeFrequency(const ScheduleFrequency& s)
{
    auto time = [](int packed) { return unpackTime(packed).toString(QStringLiteral("HH:mm:ss")); };
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // This table is indexed by interval − 1: entries 1 to 7 are weekdays, then "day", "weekday"
    // and "weekend day" for 8, 9 and 10.
    static const char* const relativeDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                                               "day", "weekday", "weekend day"};
    QString text;
    switch (s.type) {
    case 1:
        return QStringLiteral("Once on %1 at %2.").arg(unpackDate(s.startDate).toString(QStringLiteral("yyyy-MM-dd")), time(s.startTime));
    case 64:
        return QStringLiteral("Start whenever SQLServerAgent starts.");
    case 128:
        return QStringLiteral("Start whenever the CPU(s) become idle.");
    case 4:
        text = QStringLiteral("Occurs every %1 day(s)").arg(s.interval);
        break;
    case 8: {
        QStringList names;
        for (int i = 0; i < 7; ++i)
            if (s.interval & (1 << i))
                names << QLatin1String(days[i]);
        text = QStringLiteral("Occurs every %1 week(s) on %2").arg(s.recurrenceFactor).arg(names.join(QStringLiteral(", ")));
        break;
    }
    case 16:
        text = QStringLiteral("Occurs every %1 month(s) on day %2 of that month").arg(s.recurrenceFactor).arg(s.interval);
        break;
    case 32: {
        // Any relative interval other than 1, 2, 4 or 8 reads as "last".
        const char* ordinal = s.relativeInterval == 1 ? "first" : s.relativeInterval == 2 ? "second" : s.relativeInterval == 4 ? "third"
                            : s.relativeInterval == 8 ? "fourth" : "last";
        text = QStringLiteral("Occurs every %1 month(s) on the %2 %3 of that month")
                   .arg(s.recurrenceFactor)
                   .arg(QLatin1String(ordinal), QLatin1String(relativeDays[qBound(1, s.interval, 10) - 1]));
        break;
    }
    default:
        return QStringLiteral("Unknown");
    }
    // Schedules with minute or hour repeats state their window; any other subday type states only
    // the start time.
    if (s.subdayType == 4 || s.subdayType == 8)
        text += QStringLiteral(", every %1 %2 between %3 and %4.")
                    .arg(s.subdayInterval)
                    .arg(s.subdayType == 4 ? QStringLiteral("minute(s)") : QStringLiteral("hour(s)"), time(s.startTime), time(s.endTime));
    else
        text += QStringLiteral(", at %1.").arg(time(s.startTime));
    return text;
}

} // namespace tessaly::sandbox
