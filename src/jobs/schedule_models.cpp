/*
 * Converts between a stored TZanSchedule and the fields of the recurring-schedule dialog, and
 * carries out the schedule dialog's choice of kind and its OK. LoadFrom fills the fields, Validate
 * checks them and SaveTo writes them back, so Validate is meant to pass before SaveTo runs. The
 * time_text helpers filter, parse and format the time edits. TScheduleDialogModel writes straight
 * into the schedule it wraps.
 */
#include "jobs/schedule_models.h"

#include <QStringList>

namespace tessaly {

namespace time_text {

// Filters single keystrokes only, so a text such as "99:99" passes here and then fails Parse.
bool Accepts(QChar c)
{
    return c.isDigit() || c == QLatin1Char(':');
}

// Takes one to three ':'-separated parts of at most two digits each, after trimming, and counts
// missing parts as zero. "9:30" gives 09:30:00 and "7" gives 07:00:00, while "123", "9:" and
// "1:2:3:4" are invalid.
QTime Parse(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 3)
        return QTime();
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok || parts[i].size() > 2)
            return QTime();
    }
    // An out-of-range part such as 25 hours makes the QTime invalid, and that is returned as the
    // null time.
    const QTime time(values[0], values[1], values[2]);
    return time.isValid() ? time : QTime();
}

QString Format(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString InvalidMessage(const QString& text)
{
    return QStringLiteral("Invalid Time: '") + text + QLatin1Char('\'');
}

} // namespace time_text

// An empty day set becomes Sunday alone, so Validate's weekday rule holds; days already checked
// are kept.
void TRecurringSchedule::ChooseWeekly()
{
    occurs = Weekly;
    if (weekdays == 0)
        weekdays = WeekdayBit::Sunday;
}

// Daily and both monthly types map directly, and any other type loads as weekly. Counts of zero or
// less become 1.
void TRecurringSchedule::LoadFrom(const TZanSchedule& s)
{
    switch (s.FrequencyType()) {
    case FrequencyType::Daily:
        occurs = Daily;
        everyDays = qMax(1, s.FrequencyInterval());
        break;
    case FrequencyType::Monthly:
        occurs = Monthly;
        monthlyByDay = true;
        dayOfMonth = qMax(1, s.FrequencyInterval());
        monthsByDay = qMax(1, s.FrequencyRecurrenceFactor());
        break;
    case FrequencyType::MonthlyRelative:
        occurs = Monthly;
        monthlyByDay = false;
        relativeDay = qMax(1, s.FrequencyInterval());
        ordinal = qMax(1, s.FrequencyRelativeInterval());
        monthsRelative = qMax(1, s.FrequencyRecurrenceFactor());
        break;
    default:
        occurs = Weekly;
        // Keeps the seven weekday bits, Sunday 1 through Saturday 64, whose sum is 127.
        weekdays = s.FrequencyInterval() & 127;
        everyWeeks = qMax(1, s.FrequencyRecurrenceFactor());
        break;
    }
    const QTime start = s.StartTime().isValid() ? s.StartTime() : QTime(0, 0);
    onceAt = startAt = start;
    // Only minute and hour units use an interval. Any other unit loads as once a day and leaves
    // unit and everyN as they were.
    onceADay = !(s.FrequencySubDay() == SubDayUnit::Minutes || s.FrequencySubDay() == SubDayUnit::Hours);
    if (!onceADay) {
        unit = s.FrequencySubDay();
        everyN = qMax(1, s.FrequencySubDayInterval());
    }
    // The end-of-day and NoDate markers leave endAt and startDate at their current values.
    if (s.ActiveEndTimeOfDay() != job_dates::EndOfDay && s.EndTime().isValid())
        endAt = s.EndTime();
    if (s.ActiveStartDate() != job_dates::NoDate && s.StartDate().isValid())
        startDate = s.StartDate();
    hasEndDate = s.ActiveEndDate() != job_dates::NoDate && s.EndDate().isValid();
    if (hasEndDate)
        endDate = s.EndDate();
}

QString TRecurringSchedule::Validate() const
{
    if (occurs == Weekly && weekdays == 0)
        return QStringLiteral("At least one week day must be selected for a weekly job.");
    // Checked only when an interval is used, since a once-a-day schedule saves no time range.
    if (!onceADay && startAt == endAt)
        return QStringLiteral("Daily frequency start and end time cannot be equal.");
    if (hasEndDate && endDate < startDate)
        return QStringLiteral("Duration start date grater then end date.");
    return QString();
}

void TRecurringSchedule::SaveTo(TZanSchedule& s) const
{
    switch (occurs) {
    case Daily:
        s.SetFrequencyType(FrequencyType::Daily);
        s.SetFrequencyInterval(everyDays);
        break;
    case Weekly:
        s.SetFrequencyType(FrequencyType::Weekly);
        s.SetFrequencyInterval(0);
        for (int bit = WeekdayBit::Sunday; bit <= WeekdayBit::Saturday; bit <<= 1)
            s.AddWeekday(bit, weekdays & bit);
        s.SetFrequencyRecurrenceFactor(everyWeeks);
        break;
    case Monthly:
        if (monthlyByDay) {
            s.SetFrequencyType(FrequencyType::Monthly);
            s.SetFrequencyInterval(dayOfMonth);
            s.SetFrequencyRecurrenceFactor(monthsByDay);
        } else {
            s.SetFrequencyType(FrequencyType::MonthlyRelative);
            s.SetFrequencyInterval(relativeDay);
            s.SetFrequencyRelativeInterval(ordinal);
            s.SetFrequencyRecurrenceFactor(monthsRelative);
        }
        break;
    }
    // startAt overwrites this below when an interval is chosen.
    s.SetStartTime(onceAt);
    if (onceADay) {
        s.SetFrequencySubDay(SubDayUnit::Once);
    } else {
        s.SetFrequencySubDayInterval(everyN);
        s.SetFrequencySubDay(unit);
        s.SetStartTime(startAt);
        s.SetEndTime(endAt);
    }
    s.SetStartDate(startDate);
    if (hasEndDate)
        s.SetEndDate(endDate);
    else
        s.SetActiveEndDate(job_dates::NoDate);
}

// Every type other than agent start, idle and one time counts as recurring.
TScheduleDialogModel::Kind TScheduleDialogModel::KindOf(int frequencyType)
{
    switch (frequencyType) {
    case FrequencyType::AgentStart: return AutoStart;
    case FrequencyType::Idle: return Idle;
    case FrequencyType::OneTime: return OneTime;
    default: return Recurring;
    }
}

void TScheduleDialogModel::Choose(Kind kind)
{
    TZanSchedule& s = m_schedule.Schedule();
    switch (kind) {
    case AutoStart: s.SetFrequencyType(FrequencyType::AgentStart); break;
    case Idle: s.SetFrequencyType(FrequencyType::Idle); break;
    case OneTime: s.SetFrequencyType(FrequencyType::OneTime); break;
    case Recurring:
        // A schedule that already recurs keeps its settings.
        if (!s.IsRecurring())
            s.SetWeeklyDefaults();
        break;
    }
}

// The name and the flag are set only when they differ, with the name compared after trimming. The
// date and time are written only for a one-time schedule.
void TScheduleDialogModel::Save(const QString& name, bool enabled, const QDate& date, const QTime& time)
{
    if (m_schedule.Name() != name.trimmed())
        m_schedule.SetName(name.trimmed());
    if (m_schedule.Enabled() != enabled)
        m_schedule.SetEnabled(enabled);
    if (CurrentKind() == OneTime) {
        m_schedule.Schedule().SetStartDate(date);
        m_schedule.Schedule().SetStartTime(time);
    }
}

} // namespace tessaly
