// Schedules of agent jobs: date and time packing, the frequency and its transfer to the server.
#include "server/zan_schedule.h"

#include "server/procedure_call.h"

namespace tessaly {

namespace job_dates {

// Packs the date as decimal digits: year, two-digit month and two-digit day, so 2024-03-05 becomes
// 20240305. An invalid date, or text that does not parse as an int, gives 0.
int DateToInt(const QDate& date)
{
    if (!date.isValid())
        return 0;
    bool ok = false;
    const int value = QString::asprintf("%d%.2d%.2d", date.year(), date.month(), date.day()).toInt(&ok);
    return ok ? value : 0;
}

int TimeToInt(const QTime& time)
{
    if (!time.isValid())
        return 0;
    // 14:05:09 gives 140509. Midnight gives 0, the same value as an invalid time.
    return time.hour() * 10000 + time.minute() * 100 + time.second();
}

QDate IntToDate(int value)
{
    // Splits yyyymmdd back into its parts: 20240305 gives 2024, 3 and 5. Both 0 and 20230229 give
    // an invalid QDate, while NoDate decodes to a valid 9999-12-31.
    const QDate date(value / 10000, (value % 10000) / 100, value % 100);
    return date.isValid() ? date : QDate();
}

QTime IntToTime(int value)
{
    // A negative value would give negative parts, so it is rejected before splitting. 250000 still
    // fails the QTime check.
    if (value < 0)
        return QTime();
    const QTime time(value / 10000, (value % 10000) / 100, value % 100);
    return time.isValid() ? time : QTime();
}

} // namespace job_dates

void TZanJobObject::AssignTo(TPersistent& dest) const
{
    TZanObject::AssignTo(dest);
    // The flags are copied only when the destination is itself a job object; any other destination
    // gets just the base assignment.
    if (auto* object = dynamic_cast<TZanJobObject*>(&dest)) {
        object->m_modified = m_modified;
        object->m_isNew = m_isNew;
    }
}

void TZanSchedule::Clear()
{
    TZanJobObject::Clear();
    // Before anything is set there is no end date, the schedule runs all day until 23:59:59, the
    // start date is unset, the interval is 1 and the recurrence factor is 0. SetWeeklyDefaults
    // replaces that zero factor.
    m_activeEndDate = job_dates::NoDate;
    m_activeEndTime = job_dates::EndOfDay;
    m_activeStartDate = job_dates::NoDate;
    m_activeStartTime = 0;
    m_interval = 1;
    m_recurrenceFactor = 0;
    m_relativeInterval = 1;
    m_subDay = SubDayUnit::Once;
    m_subDayInterval = 0;
    m_type = FrequencyType::Weekly;
}

void TZanSchedule::AssignTo(TPersistent& dest) const
{
    // The type is checked before anything is copied, so a wrong destination is left untouched when
    // the exception is thrown.
    auto* schedule = dynamic_cast<TZanSchedule*>(&dest);
    if (!schedule)
        throw EAssignToError("TZanSchedule.AssignTo Error: wrong destination type");
    TZanJobObject::AssignTo(dest);
    schedule->m_activeEndDate = m_activeEndDate;
    schedule->m_activeEndTime = m_activeEndTime;
    schedule->m_activeStartDate = m_activeStartDate;
    schedule->m_activeStartTime = m_activeStartTime;
    schedule->m_interval = m_interval;
    schedule->m_recurrenceFactor = m_recurrenceFactor;
    schedule->m_relativeInterval = m_relativeInterval;
    schedule->m_subDay = m_subDay;
    schedule->m_subDayInterval = m_subDayInterval;
    schedule->m_type = m_type;
}

bool TZanSchedule::IsRecurring() const
{
    // OneTime, AgentStart, Idle and any unlisted value count as not recurring.
    return m_type == FrequencyType::Daily || m_type == FrequencyType::Weekly || m_type == FrequencyType::Monthly
           || m_type == FrequencyType::MonthlyRelative;
}

void TZanSchedule::SetWeeklyDefaults()
{
    SetFrequencyType(FrequencyType::Weekly);
    SetFrequencyInterval(WeekdayBit::Sunday);
    SetFrequencySubDay(SubDayUnit::Once);
    // Type, interval and sub-day unit are always overwritten. Only a factor of zero or less, and
    // only a start date that is unset or not positive, are replaced.
    if (m_recurrenceFactor <= 0)
        SetFrequencyRecurrenceFactor(1);
    if (m_activeStartDate == job_dates::NoDate || m_activeStartDate <= 0)
        SetStartDate(QDate::currentDate());
}

void TZanSchedule::WriteTo(TProcedureCall& call)
{
    // These assignments change the fields themselves without raising the modified flag. Example: a
    // one-time schedule keeps its start date and sends end date 99991231; an idle one also sends
    // start date 0.
    if (!IsRecurring()) {
        m_activeEndDate = job_dates::NoDate;
        if (m_type == FrequencyType::AgentStart || m_type == FrequencyType::Idle)
            m_activeStartDate = 0;
    }
    call.Add(QStringLiteral("@active_end_date"), m_activeEndDate);
    call.Add(QStringLiteral("@active_end_time"), m_activeEndTime);
    call.Add(QStringLiteral("@active_start_date"), m_activeStartDate);
    call.Add(QStringLiteral("@active_start_time"), m_activeStartTime);
    // The interval goes only to recurring types, and the recurrence factor to weekly and both
    // monthly kinds but not daily. The relative interval goes only to monthly relative, the
    // sub-day type when positive, and its interval only for minutes or hours.
    if (IsRecurring())
        call.Add(QStringLiteral("@freq_interval"), m_interval);
    if (m_type == FrequencyType::Weekly || m_type == FrequencyType::Monthly || m_type == FrequencyType::MonthlyRelative)
        call.Add(QStringLiteral("@freq_recurrence_factor"), m_recurrenceFactor);
    if (m_type == FrequencyType::MonthlyRelative)
        call.Add(QStringLiteral("@freq_relative_interval"), m_relativeInterval);
    if (m_subDay > 0)
        call.Add(QStringLiteral("@freq_subday_type"), m_subDay);
    if (m_subDay == SubDayUnit::Minutes || m_subDay == SubDayUnit::Hours)
        call.Add(QStringLiteral("@freq_subday_interval"), m_subDayInterval);
    call.Add(QStringLiteral("@freq_type"), m_type);
}

TZanJobSchedule::TZanJobSchedule(bool isNew)
    : TZanJobObject(isNew)
    , m_schedule(isNew)
{
    // This resets only this object's own fields; the member schedule ran its own Clear in its
    // constructor.
    Clear();
    // A schedule born here recurs weekly from today; one read from the server gets its own values.
    if (isNew) {
        m_schedule.SetWeeklyDefaults();
        // Clearing the modified flag keeps the defaults from counting as an edit, so AnyModified
        // stays false until something is changed.
        m_schedule.ClearModified();
    }
}

void TZanJobSchedule::Clear()
{
    TZanJobObject::Clear();
    m_enabled = true;
}

void TZanJobSchedule::AssignTo(TPersistent& dest) const
{
    auto* schedule = dynamic_cast<TZanJobSchedule*>(&dest);
    if (!schedule)
        throw EAssignToError("TZanJobSchedule.AssignTo Error: wrong destination type");
    TZanJobObject::AssignTo(dest);
    schedule->ScheduleID = ScheduleID;
    schedule->StoredName = StoredName;
    schedule->Info = Info;
    schedule->m_name = m_name;
    schedule->m_enabled = m_enabled;
    // The member schedule is assigned through its own AssignTo, which also copies its new and
    // modified flags.
    m_schedule.AssignTo(schedule->m_schedule);
}

void TZanJobSchedule::ClearNew()
{
    // The frequency's flags are cleared together with the schedule's own.
    TZanJobObject::ClearNew();
    m_schedule.ClearNew();
}

void TZanJobSchedule::ClearModified()
{
    TZanJobObject::ClearModified();
    m_schedule.ClearModified();
}

QString TZanJobSchedule::Description() const
{
    // Monthly and monthly relative share one text. Any other value, 0 included, gives "Unknown".
    switch (m_schedule.FrequencyType()) {
    case FrequencyType::OneTime: return QStringLiteral("Occurs one time");
    case FrequencyType::Daily: return QStringLiteral("Occurs daily");
    case FrequencyType::Weekly: return QStringLiteral("Occurs weekly");
    case FrequencyType::Monthly:
    case FrequencyType::MonthlyRelative: return QStringLiteral("Occurs monthly");
    case FrequencyType::Idle: return QStringLiteral("Occurs whenever processor is idle");
    case FrequencyType::AgentStart: return QStringLiteral("Auto start when SQL Server Agent service starts");
    default: return QStringLiteral("Unknown");
    }
}

} // namespace tessaly
