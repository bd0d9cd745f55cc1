// The step dialog: one step of a job, its command and what follows it.
#pragma once

#include "jobs/job_step_model.h"
#include "shell/manager_window.h" // the dialog base keeps a guarded pointer to a manager
#include "shell/zan_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace tessaly {

// A modal dialog that edits one job step through a TJobStepDialogModel and writes to the model
// only on Apply.
class TfrmJobStep : public TfrmZanDialog {
    Q_OBJECT
public:
    TfrmJobStep(TJobStepDialogModel& model, const QStringList& databases, QWidget* parent = nullptr);

    bool Apply() override;
    bool CanApply() const override;
    // Always reports a change, whatever the user edited.
    bool IsModified() const override { return true; }
    // Reads the current widget values; the database is empty when the step type hides it.
    TJobStepFields Fields() const;

    // These accessors expose the widgets so that a caller running the dialog, such as a replaced
    // RunStepDialog, can fill them directly.
    QLineEdit* txtName() const { return m_name; }
    QComboBox* cbType() const { return m_type; }
    QComboBox* cbDatabase() const { return m_database; }
    QPlainTextEdit* Command() const { return m_command; }
    QComboBox* cbSuccess() const { return m_success; }
    QComboBox* cbFailure() const { return m_failure; }

private:
    void Show(const TJobStepFields& fields);
    void TypeChanged();
    void ChooseOutputFile();

    // Not owned by the dialog; the model must outlive it.
    TJobStepDialogModel& m_model;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QLabel* m_languageLabel = nullptr;
    QComboBox* m_language = nullptr;
    QPlainTextEdit* m_command = nullptr;
    QLabel* m_exitCodeLabel = nullptr;
    QSpinBox* m_exitCode = nullptr;
    QLabel* m_databaseLabel = nullptr;
    QComboBox* m_database = nullptr;
    QComboBox* m_success = nullptr;
    QComboBox* m_failure = nullptr;
    QSpinBox* m_retryAttempts = nullptr;
    QSpinBox* m_retryInterval = nullptr;
    QLineEdit* m_outputFile = nullptr;
    QToolButton* m_browse = nullptr;
    QRadioButton* m_overwrite = nullptr;
    QRadioButton* m_append = nullptr;
    QCheckBox* m_appendToHistory = nullptr;
    QLabel* m_runAsLabel = nullptr;
    QComboBox* m_runAs = nullptr;
    // Empty until the user picks an output file; after that, browsing starts in that file's
    // folder.
    QString m_lastFolder;
};

} // namespace tessaly
