// The schedule dialog and the recurring-schedule dialog it opens.
#pragma once

#include <functional>
#include <QDialog>
#include <QList>
#include <QPair>

#include "jobs/schedule_models.h"
#include "shell/manager_window.h" // the dialog base keeps a guarded pointer to a manager
#include "shell/zan_dialog.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace tessaly {

class TTimeEdit;

// Edits how a schedule recurs: daily, weekly or monthly, the times of day and the duration.
class TfrmJobScheduleDetails : public TfrmZanDialog {
    Q_OBJECT
public:
    TfrmJobScheduleDetails(TZanSchedule& schedule, const QString& scheduleName, QWidget* parent = nullptr);

    bool Apply() override;
    bool IsModified() const override { return true; }
    // The fields as the controls hold them.
    TRecurringSchedule Fields() const;

    QRadioButton* rbWeekly() const { return m_rbWeekly; }
    QCheckBox* WeekdayBox(int bit) const;
    QSpinBox* seWeeks() const { return m_weeks; }

private:
    void Show(const TRecurringSchedule& fields);
    void OccursChanged();
    void UpdateEnabled();

    TZanSchedule& m_schedule;
    QRadioButton* m_rbDaily = nullptr;
    QRadioButton* m_rbWeekly = nullptr;
    QRadioButton* m_rbMonthly = nullptr;
    QStackedWidget* m_occursPages = nullptr;
    QSpinBox* m_days = nullptr;
    QSpinBox* m_weeks = nullptr;
    QList<QPair<int, QCheckBox*>> m_weekdays;
    QRadioButton* m_rbDay = nullptr;
    QRadioButton* m_rbThe = nullptr;
    QSpinBox* m_dayOfMonth = nullptr;
    QSpinBox* m_monthsByDay = nullptr;
    QComboBox* m_ordinal = nullptr;
    QComboBox* m_relativeDay = nullptr;
    QSpinBox* m_monthsRelative = nullptr;
    QRadioButton* m_rbOnce = nullptr;
    QRadioButton* m_rbEvery = nullptr;
    TTimeEdit* m_onceAt = nullptr;
    QSpinBox* m_everyN = nullptr;
    QComboBox* m_unit = nullptr;
    TTimeEdit* m_startAt = nullptr;
    TTimeEdit* m_endAt = nullptr;
    QDateEdit* m_startDate = nullptr;
    QRadioButton* m_rbEndDate = nullptr;
    QRadioButton* m_rbNoEndDate = nullptr;
    QDateEdit* m_endDate = nullptr;
};

// Edits one schedule of a job: its name, whether enabled, and its kind.
class TfrmJobSchedule : public TfrmZanDialog {
    Q_OBJECT
public:
    TfrmJobSchedule(TZanJobSchedule& schedule, bool isNew, QWidget* parent = nullptr);

    bool Apply() override;
    bool CanApply() const override;
    bool IsModified() const override { return true; }
    // Opens the recurring dialog (tests replace it to drive the recurring dialog themselves).
    std::function<void(TfrmJobScheduleDetails& details)> RunDetails;

    QLineEdit* txtName() const { return m_name; }
    QRadioButton* rbRecurring() const { return m_rbRecurring; }
    QRadioButton* rbOneTime() const { return m_rbOneTime; }
    QPushButton* btnChange() const { return m_btnChange; }
    QLineEdit* Description() const { return m_description; }

private:
    void Choose(TScheduleDialogModel::Kind kind);
    void EditRecurring();
    void ShowKind();

    TZanJobSchedule& m_schedule;
    TScheduleDialogModel m_model;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_enabled = nullptr;
    QRadioButton* m_rbAuto = nullptr;
    QRadioButton* m_rbIdle = nullptr;
    QRadioButton* m_rbOneTime = nullptr;
    QRadioButton* m_rbRecurring = nullptr;
    QDateEdit* m_date = nullptr;
    TTimeEdit* m_time = nullptr;
    QLineEdit* m_description = nullptr;
    QPushButton* m_btnChange = nullptr;
};

} // namespace tessaly
