// The job dialog: a new or an existing job with its steps, schedules and notifications.
#pragma once

#include <functional>
#include <memory>

#include "jobs/job_dialog_model.h"
#include "shell/manager_window.h" // the dialog base keeps a guarded pointer to its manager
#include "shell/zan_dialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

namespace tessaly {

class TfrmJobSchedule;
class TfrmJobStep;

class TfrmJobDialog : public TfrmSQLServerDialog {
    Q_OBJECT
public:
    explicit TfrmJobDialog(bool isNew, QWidget* parent = nullptr);
    ~TfrmJobDialog() override;

    void SetManager(TfrmManager* manager) override;
    // Binds the dialog to a session without a server manager (tests).
    void SetSession(TSQLServer* session, const QString& serverName);
    // An existing job: loads it; false with the reason in Error().
    bool LoadJob(const QString& name);

    void ResetModified() override;
    bool CanApply() const override;
    bool Apply() override;
    bool IsModified() const override;
    void reject() override;

    TJobDialogModel* Model() const { return m_model.get(); }
    // Runs the step and schedule dialogs (tests replace them to fill the dialogs themselves).
    std::function<bool(TfrmJobStep& dialog)> RunStepDialog;
    std::function<bool(TfrmJobSchedule& dialog)> RunScheduleDialog;

    QLineEdit* txtJobName() const { return m_name; }
    QComboBox* cbOwners() const { return m_owners; }
    QComboBox* cbCategories() const { return m_categories; }
    QTabWidget* PageControl() const { return m_pages; }
    QTreeWidget* lvSteps() const { return m_steps; }
    QTreeWidget* lvSchedules() const { return m_schedules; }
    QAction* actNewStep() const { return m_actNewStep; }
    QAction* actEditStep() const { return m_actEditStep; }
    QAction* actDeleteStep() const { return m_actDeleteStep; }
    QAction* actSetStartStep() const { return m_actSetStartStep; }
    QAction* actNewSchedule() const { return m_actNewSchedule; }
    QAction* actEditSchedule() const { return m_actEditSchedule; }

private:
    void BuildGeneralPage();
    void BuildStepsPage();
    void BuildSchedulesPage();
    void BuildNotificationsPage();
    void ShowModel();
    void ShowSteps(const TJobStep* select = nullptr);
    void ShowSchedules(const TZanJobSchedule* select = nullptr);
    TJobGeneralFields Fields() const;
    void Modify();
    void UpdateActions();
    TJobStep* SelectedStep() const;
    TZanJobSchedule* SelectedSchedule() const;

    void actNewStepExecute();
    void actEditStepExecute();
    void actDeleteStepExecute();
    void MoveStep(bool up);
    void actSetStartStepExecute();
    void actNewScheduleExecute();
    void actEditScheduleExecute();
    void actDeleteScheduleExecute();

    std::unique_ptr<TJobDialogModel> m_model;
    TSQLServer* m_session = nullptr;
    QString m_serverName;
    bool m_isNew;
    bool m_prepared = false;
    bool m_showing = false;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_owners = nullptr;
    QComboBox* m_categories = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_created = nullptr;
    QLabel* m_modified = nullptr;
    QTreeWidget* m_steps = nullptr;
    QTreeWidget* m_schedules = nullptr;
    QComboBox* m_emailOperator = nullptr;
    QComboBox* m_pageOperator = nullptr;
    QComboBox* m_netSendOperator = nullptr;
    QComboBox* m_emailLevel = nullptr;
    QComboBox* m_pageLevel = nullptr;
    QComboBox* m_netSendLevel = nullptr;
    QCheckBox* m_eventLog = nullptr;
    QComboBox* m_eventLogLevel = nullptr;
    QCheckBox* m_autoDelete = nullptr;
    QComboBox* m_deleteLevel = nullptr;
    QAction* m_actNewStep = nullptr;
    QAction* m_actEditStep = nullptr;
    QAction* m_actDeleteStep = nullptr;
    QAction* m_actMoveStepUp = nullptr;
    QAction* m_actMoveStepDown = nullptr;
    QAction* m_actSetStartStep = nullptr;
    QAction* m_actNewSchedule = nullptr;
    QAction* m_actEditSchedule = nullptr;
    QAction* m_actDeleteSchedule = nullptr;
};

// Opens the job dialog on the manager's session: a new job when `job` is empty. True when the
// job was saved.
bool OpenJobDialog(TfrmManager& manager, const QString& job);

} // namespace tessaly
