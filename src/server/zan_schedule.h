#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include "foundation/zan_object.h"

namespace tessaly {

class TProcedureCall;

// Dates travel to and from the agent as yyyymmdd integers and times of day as hhmmss.
namespace job_dates {
constexpr int NoDate = 99991231;  // "no end date" and "start date not set"
constexpr int EndOfDay = 235959;
// 0 for an invalid date or time.
int DateToInt(const QDate& date);
int TimeToInt(const QTime& time);
// An invalid date or time for a value that is none (20230229, 250000).
QDate IntToDate(int value);
QTime IntToTime(int value);
} // namespace job_dates

// Base of the job, step and schedule models: whether the object changed since it was loaded or
// saved, and whether it exists on the server yet.
class TZanJobObject : public TZanObject {
public:
    explicit TZanJobObject(bool isNew) : m_isNew(isNew) {}

    virtual bool IsModified() const { return m_modified; }
    bool IsNew() const { return m_isNew; }
    virtual void ClearNew() { m_isNew = false; }
    virtual void ClearModified() { m_modified = false; }
    void AssignTo(TPersistent& dest) const override;

protected:
    // Stores a value and raises the modified flag.
    template <class T>
    void Set(T& field, const T& value)
    {
        field = value;
        m_modified = true;
    }
    void MarkModified() { m_modified = true; }

private:
    bool m_modified = false;
    bool m_isNew = true;
};

namespace FrequencyType {
constexpr int OneTime = 1;
constexpr int Daily = 4;
constexpr int Weekly = 8;
constexpr int Monthly = 16;
constexpr int MonthlyRelative = 32;
constexpr int AgentStart = 64;
constexpr int Idle = 128;
} // namespace FrequencyType

namespace SubDayUnit {
constexpr int Once = 1;
constexpr int Minutes = 4;
constexpr int Hours = 8;
} // namespace SubDayUnit

// Weekday bits of a weekly schedule's interval.
namespace WeekdayBit {
constexpr int Sunday = 1, Monday = 2, Tuesday = 4, Wednesday = 8, Thursday = 16, Friday = 32, Saturday = 64;
} // namespace WeekdayBit

// The frequency of one schedule.
class TZanSchedule : public TZanJobObject {
public:
    explicit TZanSchedule(bool isNew = true) : TZanJobObject(isNew) { Clear(); }
    QString ClassName() const override { return QStringLiteral("TZanSchedule"); }
    void Clear() override;
    void AssignTo(TPersistent& dest) const override;

    int ActiveEndDate() const { return m_activeEndDate; }
    int ActiveEndTimeOfDay() const { return m_activeEndTime; }
    int ActiveStartDate() const { return m_activeStartDate; }
    int ActiveStartTimeOfDay() const { return m_activeStartTime; }
    int FrequencyInterval() const { return m_interval; }
    int FrequencyRecurrenceFactor() const { return m_recurrenceFactor; }
    int FrequencyRelativeInterval() const { return m_relativeInterval; }
    int FrequencySubDay() const { return m_subDay; }
    int FrequencySubDayInterval() const { return m_subDayInterval; }
    int FrequencyType() const { return m_type; }

    void SetActiveEndDate(int value) { Set(m_activeEndDate, value); }
    void SetActiveEndTimeOfDay(int value) { Set(m_activeEndTime, value); }
    void SetActiveStartDate(int value) { Set(m_activeStartDate, value); }
    void SetActiveStartTimeOfDay(int value) { Set(m_activeStartTime, value); }
    void SetFrequencyInterval(int value) { Set(m_interval, value); }
    void SetFrequencyRecurrenceFactor(int value) { Set(m_recurrenceFactor, value); }
    void SetFrequencyRelativeInterval(int value) { Set(m_relativeInterval, value); }
    void SetFrequencySubDay(int value) { Set(m_subDay, value); }
    void SetFrequencySubDayInterval(int value) { Set(m_subDayInterval, value); }
    void SetFrequencyType(int value) { Set(m_type, value); }

    // Calendar forms of the four date and time fields.
    void SetStartDate(const QDate& date) { SetActiveStartDate(job_dates::DateToInt(date)); }
    void SetEndDate(const QDate& date) { SetActiveEndDate(job_dates::DateToInt(date)); }
    void SetStartTime(const QTime& time) { SetActiveStartTimeOfDay(job_dates::TimeToInt(time)); }
    void SetEndTime(const QTime& time) { SetActiveEndTimeOfDay(job_dates::TimeToInt(time)); }
    QDate StartDate() const { return job_dates::IntToDate(m_activeStartDate); }
    QDate EndDate() const { return job_dates::IntToDate(m_activeEndDate); }
    QTime StartTime() const { return job_dates::IntToTime(m_activeStartTime); }
    QTime EndTime() const { return job_dates::IntToTime(m_activeEndTime); }

    bool IsRecurring() const;
    // True only for a weekly schedule with the day's bit set.
    bool HasWeekday(int bit) const { return m_type == FrequencyType::Weekly && (m_interval & bit); }
    void AddWeekday(int bit, bool add)
    {
        if (add)
            SetFrequencyInterval(m_interval | bit);
    }
    // Weekly on Sundays, once a day; a schedule that has no start date yet starts today and one
    // without a recurrence factor recurs every week, so a new recurring schedule runs at all.
    void SetWeeklyDefaults();

    // Fills the frequency arguments of an add or update schedule call, in the server's order; types
    // that do not recur get no end date, and those that start with the agent or when idle no start date.
    void WriteTo(TProcedureCall& call);

private:
    int m_activeEndDate = 0;
    int m_activeEndTime = 0;
    int m_activeStartDate = 0;
    int m_activeStartTime = 0;
    int m_interval = 0;
    int m_recurrenceFactor = 0;
    int m_relativeInterval = 0;
    int m_subDay = 0;
    int m_subDayInterval = 0;
    int m_type = 0;
};

// One schedule of a job: its name, whether it is enabled, and its frequency.
class TZanJobSchedule : public TZanJobObject {
public:
    explicit TZanJobSchedule(bool isNew = true);
    QString ClassName() const override { return QStringLiteral("TZanJobSchedule"); }
    void Clear() override;
    void AssignTo(TPersistent& dest) const override;

    int ScheduleID = 0;       // meaningless while new
    QString StoredName;       // the name on the server (a rename updates it by this one)
    QString Info;             // the server's description, kept but never written back

    QString Name() const { return m_name; }
    void SetName(const QString& value) { Set(m_name, value); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { Set(m_enabled, value); }
    TZanSchedule& Schedule() { return m_schedule; }
    const TZanSchedule& Schedule() const { return m_schedule; }

    // The schedule's own fields or its frequency changed.
    bool AnyModified() const { return IsModified() || m_schedule.IsModified(); }
    void ClearNew() override;
    void ClearModified() override;
    // "Occurs weekly", "Auto start when SQL Server Agent service starts", "Unknown", …
    QString Description() const;

private:
    QString m_name;
    bool m_enabled = true;
    TZanSchedule m_schedule;
};

} // namespace tessaly
