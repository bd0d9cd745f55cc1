/*
 * Holds two schedule dialogs. TfrmJobSchedule edits a schedule's name, enabled flag and kind
 * (automatic start, idle, one time or recurring) through a TScheduleDialogModel, and its Change
 * button opens TfrmJobScheduleDetails on the schedule's inner TZanSchedule. The details dialog
 * loads that schedule into a TRecurringSchedule, spreads it over the Occurs, Daily Frequency and
 * Duration groups, and on Apply validates the fields and writes them back. Both dialogs keep
 * references to the schedule objects passed in, so those objects must outlive them; after the
 * details dialog closes, the outer dialog refreshes its description.
 */
#include "jobs/widgets/schedule_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "jobs/widgets/time_edit.h"

namespace tessaly {

namespace {

// Builds a spin box limited to low..high, owned by the parent.
QSpinBox* spin(int low, int high, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    return box;
}

// Starts on today's date with a popup calendar; Show and the one-time setup overwrite this date
// when they have a value.
QDateEdit* dateEdit(QWidget* parent)
{
    auto* edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setCalendarPopup(true);
    return edit;
}

// Packs the widgets left to right in one borderless strip, with a trailing stretch. Adding a
// widget here reparents it to the strip, so radios placed in different strips no longer share a
// parent.
QWidget* row(QWidget* parent, const QList<QWidget*>& widgets)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch(1);
    return box;
}

// When no item carries the value, the combo keeps its current item. For example, ordinal 3 matches
// none of 1, 2, 4, 8 and 16, so the ordinal combo stays on its first item.
void selectData(QComboBox* combo, int value)
{
    const int index = combo->findData(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace

// --- the recurring dialog ------------------------------------------------------------------------

TfrmJobScheduleDetails::TfrmJobScheduleDetails(TZanSchedule& schedule, const QString& scheduleName, QWidget* parent)
    : TfrmZanDialog(parent)
    , m_schedule(schedule)
{
    // The name is trimmed, and a blank name adds nothing; " Nightly " gives "Edit Recurring Job
    // Schedule: Nightly".
    setWindowTitle(QStringLiteral("Edit Recurring Job Schedule")
                   + (scheduleName.trimmed().isEmpty() ? QString() : QStringLiteral(": ") + scheduleName.trimmed()));

    auto* occurs = new QGroupBox(QStringLiteral("Occurs"), this);
    auto* occursLayout = new QHBoxLayout(occurs);
    auto* kinds = new QVBoxLayout;
    m_rbDaily = new QRadioButton(QStringLiteral("Daily"), occurs);
    m_rbWeekly = new QRadioButton(QStringLiteral("Weekly"), occurs);
    m_rbMonthly = new QRadioButton(QStringLiteral("Monthly"), occurs);
    for (QRadioButton* b : {m_rbDaily, m_rbWeekly, m_rbMonthly}) {
        kinds->addWidget(b);
        // toggled fires for the button losing the check as well as the one gaining it; reacting
        // only to on runs OccursChanged once per switch.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                OccursChanged();
        });
    }
    kinds->addStretch(1);
    occursLayout->addLayout(kinds);
    // Pages are added in Daily, Weekly, Monthly order and chosen with int(f.occurs), so this order
    // must match the values of TRecurringSchedule's occurs kinds.
    m_occursPages = new QStackedWidget(occurs);
    occursLayout->addWidget(m_occursPages, 1);

    m_days = spin(1, 999, this);
    m_occursPages->addWidget(row(this, {new QLabel(QStringLiteral("Every"), this), m_days, new QLabel(QStringLiteral("day(s)"), this)}));

    auto* weekly = new QWidget(this);
    auto* weeklyLayout = new QVBoxLayout(weekly);
    m_weeks = spin(1, 99, this);
    weeklyLayout->addWidget(row(this, {new QLabel(QStringLiteral("Every"), this), m_weeks, new QLabel(QStringLiteral("week(s) on"), this)}));
    auto* days = new QGridLayout;
    const QList<QPair<QString, int>> names{{QStringLiteral("Monday"), WeekdayBit::Monday},       {QStringLiteral("Tuesday"), WeekdayBit::Tuesday},
                                           {QStringLiteral("Wednesday"), WeekdayBit::Wednesday}, {QStringLiteral("Thursday"), WeekdayBit::Thursday},
                                           {QStringLiteral("Friday"), WeekdayBit::Friday},       {QStringLiteral("Saturday"), WeekdayBit::Saturday},
                                           {QStringLiteral("Sunday"), WeekdayBit::Sunday}};
    // The grid is four columns wide (row i/4, column i%4): Monday to Thursday fill row 0 and
    // Friday to Sunday fill row 1. Each box is stored with its weekday bit.
    for (int i = 0; i < names.size(); ++i) {
        auto* box = new QCheckBox(names[i].first, weekly);
        days->addWidget(box, i / 4, i % 4);
        m_weekdays.append({names[i].second, box});
    }
    weeklyLayout->addLayout(days);
    m_occursPages->addWidget(weekly);

    auto* monthly = new QWidget(this);
    auto* monthlyLayout = new QVBoxLayout(monthly);
    m_rbDay = new QRadioButton(QStringLiteral("Day"), monthly);
    m_rbThe = new QRadioButton(QStringLiteral("The"), monthly);
    m_dayOfMonth = spin(1, 31, monthly);
    m_monthsByDay = spin(1, 99, monthly);
    m_ordinal = new QComboBox(monthly);
    // Fields reads and Show matches the item data, 1, 2, 4, 8 and 16, never the row index.
    for (const auto& [text, code] : QList<QPair<QString, int>>{{QStringLiteral("1st"), 1}, {QStringLiteral("2nd"), 2},
                                                                {QStringLiteral("3rd"), 4}, {QStringLiteral("4th"), 8},
                                                                {QStringLiteral("Last"), 16}})
        m_ordinal->addItem(text, code);
    m_relativeDay = new QComboBox(monthly);
    const QStringList dayNames{QStringLiteral("Sunday"), QStringLiteral("Monday"),   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                               QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Day"),
                               QStringLiteral("Week Day"), QStringLiteral("Weekend Day")};
    // The data runs 1 to 10 in list order, so Sunday carries 1 and Weekend Day carries 10.
    for (int i = 0; i < dayNames.size(); ++i)
        m_relativeDay->addItem(dayNames[i], i + 1);
    m_monthsRelative = spin(1, 99, monthly);
    monthlyLayout->addWidget(row(monthly, {m_rbDay, m_dayOfMonth, new QLabel(QStringLiteral("of every"), monthly), m_monthsByDay,
                                           new QLabel(QStringLiteral("month(s)"), monthly)}));
    monthlyLayout->addWidget(row(monthly, {m_rbThe, m_ordinal, m_relativeDay, new QLabel(QStringLiteral("of every"), monthly),
                                           m_monthsRelative, new QLabel(QStringLiteral("month(s)"), monthly)}));
    m_occursPages->addWidget(monthly);
    Body()->addWidget(occurs);

    auto* daily = new QGroupBox(QStringLiteral("Daily Frequency"), this);
    auto* dailyLayout = new QVBoxLayout(daily);
    m_rbOnce = new QRadioButton(QStringLiteral("Occurs once at:"), daily);
    m_onceAt = new TTimeEdit(daily);
    m_rbEvery = new QRadioButton(QStringLiteral("Occurs"), daily);
    m_everyN = spin(1, 99, daily);
    m_unit = new QComboBox(daily);
    m_unit->addItem(QStringLiteral("Minute(s)"), SubDayUnit::Minutes);
    m_unit->addItem(QStringLiteral("Hour(s)"), SubDayUnit::Hours);
    m_startAt = new TTimeEdit(daily);
    m_endAt = new TTimeEdit(daily);
    dailyLayout->addWidget(row(daily, {m_rbOnce, m_onceAt}));
    dailyLayout->addWidget(row(daily, {m_rbEvery, m_everyN, m_unit, new QLabel(QStringLiteral("Starting at:"), daily), m_startAt,
                                       new QLabel(QStringLiteral("Ending at:"), daily), m_endAt}));
    Body()->addWidget(daily);

    auto* duration = new QGroupBox(QStringLiteral("Duration"), this);
    auto* durationLayout = new QHBoxLayout(duration);
    m_startDate = dateEdit(duration);
    m_rbEndDate = new QRadioButton(QStringLiteral("End Date"), duration);
    m_endDate = dateEdit(duration);
    m_rbNoEndDate = new QRadioButton(QStringLiteral("No End Date"), duration);
    durationLayout->addWidget(new QLabel(QStringLiteral("Start Date:"), duration));
    durationLayout->addWidget(m_startDate);
    auto* ends = new QVBoxLayout;
    ends->addWidget(row(duration, {m_rbEndDate, m_endDate}));
    ends->addWidget(m_rbNoEndDate);
    durationLayout->addLayout(ends);
    Body()->addWidget(duration);

    // Any change to the month, daily-frequency or end-date choice re-runs the enabling rules.
    for (QRadioButton* b : {m_rbDay, m_rbThe, m_rbOnce, m_rbEvery, m_rbEndDate, m_rbNoEndDate})
        connect(b, &QRadioButton::toggled, this, &TfrmJobScheduleDetails::UpdateEnabled);
    // Each radio pair below sits in separate row strips or parents, so the automatic exclusivity
    // among siblings does not apply; these button groups make each pair mutually exclusive.
    auto* monthGroup = new QButtonGroup(this);
    monthGroup->addButton(m_rbDay);
    monthGroup->addButton(m_rbThe);
    auto* dailyGroup = new QButtonGroup(this);
    dailyGroup->addButton(m_rbOnce);
    dailyGroup->addButton(m_rbEvery);
    auto* endGroup = new QButtonGroup(this);
    endGroup->addButton(m_rbEndDate);
    endGroup->addButton(m_rbNoEndDate);

    // Loading happens after every widget and connection exists, so Show's setChecked calls run
    // OccursChanged and UpdateEnabled as it fills the form.
    TRecurringSchedule fields;
    fields.LoadFrom(schedule);
    Show(fields);
}

// Linear search through the stored boxes; an unknown bit yields nullptr.
QCheckBox* TfrmJobScheduleDetails::WeekdayBox(int bit) const
{
    for (const auto& [day, box] : m_weekdays)
        if (day == bit)
            return box;
    return nullptr;
}

void TfrmJobScheduleDetails::Show(const TRecurringSchedule& f)
{
    (f.occurs == TRecurringSchedule::Daily ? m_rbDaily : f.occurs == TRecurringSchedule::Weekly ? m_rbWeekly : m_rbMonthly)->setChecked(true);
    m_occursPages->setCurrentIndex(int(f.occurs));
    m_days->setValue(f.everyDays);
    m_weeks->setValue(f.everyWeeks);
    // Each box is checked when its bit is set in the mask; weekdays set here also replace the
    // Sunday default that OccursChanged may have ticked earlier in Show.
    for (const auto& [bit, box] : m_weekdays)
        box->setChecked(f.weekdays & bit);
    (f.monthlyByDay ? m_rbDay : m_rbThe)->setChecked(true);
    m_dayOfMonth->setValue(f.dayOfMonth);
    m_monthsByDay->setValue(f.monthsByDay);
    selectData(m_ordinal, f.ordinal);
    selectData(m_relativeDay, f.relativeDay);
    m_monthsRelative->setValue(f.monthsRelative);
    (f.onceADay ? m_rbOnce : m_rbEvery)->setChecked(true);
    m_onceAt->SetTime(f.onceAt);
    m_everyN->setValue(f.everyN);
    selectData(m_unit, f.unit);
    m_startAt->SetTime(f.startAt);
    m_endAt->SetTime(f.endAt);
    m_startDate->setDate(f.startDate);
    m_endDate->setDate(f.endDate);
    (f.hasEndDate ? m_rbEndDate : m_rbNoEndDate)->setChecked(true);
    // Runs once more so the enabled states match the loaded values even if no radio changed state.
    UpdateEnabled();
}

TRecurringSchedule TfrmJobScheduleDetails::Fields() const
{
    TRecurringSchedule f;
    // When neither Daily nor Weekly is checked, the result is Monthly.
    f.occurs = m_rbDaily->isChecked() ? TRecurringSchedule::Daily
               : m_rbWeekly->isChecked() ? TRecurringSchedule::Weekly
                                         : TRecurringSchedule::Monthly;
    f.everyDays = m_days->value();
    f.everyWeeks = m_weeks->value();
    f.weekdays = 0;
    for (const auto& [bit, box] : m_weekdays)
        if (box->isChecked())
            f.weekdays |= bit;
    f.monthlyByDay = m_rbDay->isChecked();
    f.dayOfMonth = m_dayOfMonth->value();
    f.monthsByDay = m_monthsByDay->value();
    f.ordinal = m_ordinal->currentData().toInt();
    f.relativeDay = m_relativeDay->currentData().toInt();
    f.monthsRelative = m_monthsRelative->value();
    f.onceADay = m_rbOnce->isChecked();
    f.onceAt = m_onceAt->Time();
    f.everyN = m_everyN->value();
    f.unit = m_unit->currentData().toInt();
    f.startAt = m_startAt->Time();
    f.endAt = m_endAt->Time();
    f.startDate = m_startDate->date();
    f.hasEndDate = m_rbEndDate->isChecked();
    // The end date is read even when No End Date is chosen; hasEndDate tells the two cases apart.
    f.endDate = m_endDate->date();
    return f;
}

// Switching to Weekly with no day ticked ticks Sunday, so a weekly schedule never starts with an
// empty day set. The page is then switched to the chosen kind.
void TfrmJobScheduleDetails::OccursChanged()
{
    TRecurringSchedule f = Fields();
    if (f.occurs == TRecurringSchedule::Weekly && f.weekdays == 0)
        WeekdayBox(WeekdayBit::Sunday)->setChecked(true);
    m_occursPages->setCurrentIndex(int(f.occurs));
}

// The day-of-month fields and the ordinal/relative-day fields are enabled as opposites. A single
// time excludes the repeat interval and its start and end times, and the end date can be edited
// only when End Date is chosen.
void TfrmJobScheduleDetails::UpdateEnabled()
{
    const bool byDay = m_rbDay->isChecked();
    m_dayOfMonth->setEnabled(byDay);
    m_monthsByDay->setEnabled(byDay);
    m_ordinal->setEnabled(!byDay);
    m_relativeDay->setEnabled(!byDay);
    m_monthsRelative->setEnabled(!byDay);
    const bool once = m_rbOnce->isChecked();
    m_onceAt->setEnabled(once);
    for (QWidget* w : std::initializer_list<QWidget*>{m_everyN, m_unit, m_startAt, m_endAt})
        w->setEnabled(!once);
    m_endDate->setEnabled(m_rbEndDate->isChecked());
}

// Validate returns an empty string when the fields are valid. Otherwise its message becomes the
// dialog error and the schedule is left untouched; only valid fields reach SaveTo.
bool TfrmJobScheduleDetails::Apply()
{
    Error().Clear();
    const TRecurringSchedule f = Fields();
    const QString problem = f.Validate();
    if (!problem.isEmpty()) {
        Error().SetError(ErrorCode::Failure, problem);
        return false;
    }
    f.SaveTo(m_schedule);
    return true;
}

// --- the schedule dialog -------------------------------------------------------------------------

TfrmJobSchedule::TfrmJobSchedule(TZanJobSchedule& schedule, bool isNew, QWidget* parent)
    : TfrmZanDialog(parent)
    , m_schedule(schedule)
    , m_model(schedule)
{
    setWindowTitle(isNew ? QStringLiteral("New Schedule") : QStringLiteral("Edit Schedule"));
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    // A new schedule with no name is offered "Schedule_1"; an existing one keeps its name, even an
    // empty one.
    m_name->setText(isNew && schedule.Name().isEmpty() ? QStringLiteral("Schedule_1") : schedule.Name());
    form->addRow(QStringLiteral("Name:"), m_name);
    m_enabled = new QCheckBox(QStringLiteral("Enabled"), this);
    m_enabled->setChecked(schedule.Enabled());
    form->addRow(QString(), m_enabled);
    Body()->addLayout(form);

    auto* group = new QGroupBox(QStringLiteral("Schedule Type"), this);
    auto* layout = new QVBoxLayout(group);
    m_rbAuto = new QRadioButton(QStringLiteral("Start automatically"), group);
    m_rbIdle = new QRadioButton(QStringLiteral("Start whenever processor is idle"), group);
    m_rbOneTime = new QRadioButton(QStringLiteral("One time"), group);
    m_rbRecurring = new QRadioButton(QStringLiteral("Recurring"), group);
    m_date = dateEdit(group);
    m_time = new TTimeEdit(group);
    m_description = new QLineEdit(group);
    m_description->setReadOnly(true);
    m_btnChange = new QPushButton(QStringLiteral("Change..."), group);
    m_btnChange->setToolTip(QStringLiteral("Edit Schedule"));
    m_btnChange->setStatusTip(QStringLiteral("Edit recurring job schedule"));
    layout->addWidget(m_rbAuto);
    layout->addWidget(m_rbIdle);
    layout->addWidget(row(group, {m_rbOneTime, new QLabel(QStringLiteral("Date:"), group), m_date,
                                  new QLabel(QStringLiteral("Time:"), group), m_time}));
    layout->addWidget(m_rbRecurring);
    auto* recurring = new QHBoxLayout;
    recurring->addWidget(m_description, 1);
    recurring->addWidget(m_btnChange);
    layout->addLayout(recurring);
    Body()->addWidget(group);
    // The width is fixed at 520, while the height follows the laid-out contents.
    resize(520, sizeHint().height());

    // Pairs each radio with its kind; this one list drives the grouping, the initial check and the
    // toggle connections.
    const QList<QPair<QRadioButton*, TScheduleDialogModel::Kind>> kinds{{m_rbAuto, TScheduleDialogModel::AutoStart},
                                                                        {m_rbIdle, TScheduleDialogModel::Idle},
                                                                        {m_rbOneTime, TScheduleDialogModel::OneTime},
                                                                        {m_rbRecurring, TScheduleDialogModel::Recurring}};
    // The one-time radio lives in a row strip while the others sit in the group box, so only a
    // button group keeps the four exclusive.
    auto* kindGroup = new QButtonGroup(this);
    for (const auto& entry : kinds)
        kindGroup->addButton(entry.first);
    const TScheduleDialogModel::Kind current = m_model.CurrentKind();
    // The initial check happens before the toggles are connected, so opening the dialog never
    // calls Choose or changes the model.
    for (const auto& [button, kind] : kinds)
        button->setChecked(kind == current);
    if (current == TScheduleDialogModel::OneTime) {
        // An invalid stored date leaves the editor on today's date, and an invalid stored time
        // shows 00:00.
        if (schedule.Schedule().StartDate().isValid())
            m_date->setDate(schedule.Schedule().StartDate());
        m_time->SetTime(schedule.Schedule().StartTime().isValid() ? schedule.Schedule().StartTime() : QTime(0, 0));
    }
    for (const auto& [button, kind] : kinds)
        connect(button, &QRadioButton::toggled, this, [this, k = kind](bool on) {
            if (on)
                Choose(k);
        });
    connect(m_btnChange, &QPushButton::clicked, this, &TfrmJobSchedule::EditRecurring);
    connect(m_name, &QLineEdit::textChanged, this, &TfrmJobSchedule::UpdateOkButton);
    // By default the details dialog runs modally; a caller can replace RunDetails to drive it
    // another way.
    RunDetails = [](TfrmJobScheduleDetails& details) { details.exec(); };
    ShowKind();
}

void TfrmJobSchedule::Choose(TScheduleDialogModel::Kind kind)
{
    m_model.Choose(kind);
    ShowKind();
}

// The date and time can be edited only for a one-time schedule, and Change only for a recurring
// one. The description shows the schedule's text only for the recurring kind.
void TfrmJobSchedule::ShowKind()
{
    const TScheduleDialogModel::Kind kind = m_model.CurrentKind();
    m_date->setEnabled(kind == TScheduleDialogModel::OneTime);
    m_time->setEnabled(kind == TScheduleDialogModel::OneTime);
    m_btnChange->setEnabled(kind == TScheduleDialogModel::Recurring);
    m_description->setText(kind == TScheduleDialogModel::Recurring ? m_schedule.Description() : QString());
}

void TfrmJobSchedule::EditRecurring()
{
    // The details dialog edits the schedule's own TZanSchedule and takes the current, possibly
    // unsaved, name for its title.
    TfrmJobScheduleDetails details(m_schedule.Schedule(), m_name->text(), this);
    RunDetails(details);
    // Refreshes the description whether or not the details were applied.
    ShowKind();
}

bool TfrmJobSchedule::CanApply() const
{
    // Only the name decides whether the schedule can be applied.
    return TScheduleDialogModel::CanApply(m_name->text());
}

bool TfrmJobSchedule::Apply()
{
    Error().Clear();
    if (!CanApply())
        return false;
    // The date and time are passed whatever kind is chosen.
    m_model.Save(m_name->text(), m_enabled->isChecked(), m_date->date(), m_time->Time());
    return true;
}

} // namespace tessaly
