// A job schedule's frequency, the dates and times the agent packs as integers, and when it next fires.
#pragma once

#include <optional>
#include <QDateTime>
#include <QString>

namespace tessaly::sandbox {

// Dates as yyyymmdd, times of day and durations as hhmmss.
int packDate(const QDate& date);
int packTime(const QTime& time);
int packDuration(qint64 seconds);
QDate unpackDate(int packed); // invalid when the value is not a date
QTime unpackTime(int packed); // invalid when the value is not a time of day

// One schedule's frequency as sysjobschedules keeps it.
struct ScheduleFrequency {
    int type = 0;               // 1 once, 4 daily, 8 weekly, 16 monthly, 32 monthly relative, 64 agent start, 128 idle
    int interval = 0;           // days; weekday bits (Sunday 1 … Saturday 64); day of month; relative day 1-10
    int subdayType = 1;         // 1 once at the start time, 4 minutes, 8 hours
    int subdayInterval = 0;
    int relativeInterval = 0;   // 1 first, 2 second, 4 third, 8 fourth, 16 last
    int recurrenceFactor = 0;   // every n weeks or months
    int startDate = 0;
    int endDate = 99991231;
    int startTime = 0;
    int endTime = 235959;
};

// The first moment after `after` at which the schedule fires, or none (types 64 and 128, a
// one-time schedule gone by, an end date passed).
std::optional<QDateTime> nextRunAfter(const ScheduleFrequency& schedule, const QDateTime& after);

// Why the frequency cannot be kept, as the server words it, or empty when it can.
QString frequencyProblem(const ScheduleFrequency& schedule);

// "Occurs every 1 week(s) on Monday, at 00:00:00." and the like.
QString describeFrequency(const ScheduleFrequency& schedule);

} // namespace tessaly::sandbox
