// The models of the schedule dialog and the recurring-schedule dialog, and the rules of their
// time edits: what they show for a schedule and what they write back.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include "server/zan_schedule.h"

namespace tessaly {

// Time edits take digits and ":" only; on leaving, a text that is a time is rewritten "hh:mm:ss".
namespace time_text {
bool Accepts(QChar c);
// The time of "9:30", "09:30:00", "7"; invalid for anything else ("25:00:00").
QTime Parse(const QString& text);
QString Format(const QTime& time);
// "Invalid Time: '25:00:00'"
QString InvalidMessage(const QString& text);
} // namespace time_text

// The recurring-schedule dialog's fields.
struct TRecurringSchedule {
    enum Occurs { Daily, Weekly, Monthly };
    Occurs occurs = Weekly;
    int everyDays = 1;
    int everyWeeks = 1;
    int weekdays = 0;               // weekday bits (Sunday 1 … Saturday 64)
    bool monthlyByDay = true;
    int dayOfMonth = 1;
    int monthsByDay = 1;
    int ordinal = 1;                // 1st 1, 2nd 2, 3rd 4, 4th 8, Last 16
    int relativeDay = 1;            // Sunday 1 … Saturday 7, Day 8, Week Day 9, Weekend Day 10
    int monthsRelative = 1;
    bool onceADay = true;
    QTime onceAt{0, 0};
    int everyN = 1;
    int unit = SubDayUnit::Hours;
    QTime startAt{0, 0};
    QTime endAt{23, 59, 59};
    QDate startDate = QDate::currentDate();
    bool hasEndDate = false;
    QDate endDate = QDate::currentDate();

    // Weekly with no day checked checks Sunday.
    void ChooseWeekly();
    void LoadFrom(const TZanSchedule& schedule);
    // The first input error in the dialog's order, or empty.
    QString Validate() const;
    void SaveTo(TZanSchedule& schedule) const;
};

// The schedule dialog: the kind of schedule chosen by its radio buttons.
class TScheduleDialogModel {
public:
    enum Kind { AutoStart, Idle, OneTime, Recurring };
    explicit TScheduleDialogModel(TZanJobSchedule& schedule) : m_schedule(schedule) {}

    static Kind KindOf(int frequencyType);
    Kind CurrentKind() const { return KindOf(m_schedule.Schedule().FrequencyType()); }
    // Sets the frequency type at once; choosing "Recurring" on a schedule that does not recur
    // gives it the weekly defaults.
    void Choose(Kind kind);
    static bool CanApply(const QString& name) { return !name.trimmed().isEmpty(); }
    // OK: the name, whether enabled, and for one time the start date and time.
    void Save(const QString& name, bool enabled, const QDate& date, const QTime& time);
    TZanJobSchedule& Schedule() { return m_schedule; }

private:
    TZanJobSchedule& m_schedule;
};

} // namespace tessaly
