/*
 * Builds a two-tab dialog for one job step: General holds name, type, script language, database,
 * command and exit code, and Details holds the success and failure actions, retries, output file
 * and run-as user. The constructor fills the widgets from the model's Load() through Show, and
 * only then connects the signals, so loading triggers none of the handlers. TypeChanged shows or
 * hides the rows that fit the chosen step kind. Fields() reads the widgets back into a
 * TJobStepFields, which CanApply hands to the model for checking and Apply hands to the model's
 * Save; the model is held by reference and must outlive the dialog.
 */
#include "jobs/widgets/job_step_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>


namespace tessaly {

namespace {

// Maximum command length in characters; the textChanged handler cuts longer text down to this
// size.
constexpr int CommandLimit = 3200;

// Spin boxes built here never go below 0; the parent takes ownership of the box.
QSpinBox* spin(int high, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(0, high);
    return box;
}

} // namespace

TfrmJobStep::TfrmJobStep(TJobStepDialogModel& model, const QStringList& databases, QWidget* parent)
    : TfrmZanDialog(parent)
    , m_model(model)
{
    setWindowTitle(model.Caption());
    m_pages = new QTabWidget(this);
    Body()->addWidget(m_pages);

    auto* general = new QWidget(m_pages);
    auto* form = new QFormLayout(general);
    m_name = new QLineEdit(general);
    m_type = new QComboBox(general);
    // Show later selects the type by its text, so the loaded typeName must match one of these
    // model names exactly or no type is selected.
    m_type->addItems(model.TypeNames());
    m_languageLabel = new QLabel(QStringLiteral("Language:"), general);
    m_language = new QComboBox(general);
    // Index 0 is VB script and index 1 is JScript; Show and Fields both map jscript to index 1, so
    // this order must stay.
    m_language->addItems({QStringLiteral("Visual Basic Script"), QStringLiteral("JScript")});
    m_command = new QPlainTextEdit(general);
    m_exitCodeLabel = new QLabel(QStringLiteral("Process exit code if command is successful:"), general);
    m_exitCode = spin(999999, general);
    m_databaseLabel = new QLabel(QStringLiteral("Database:"), general);
    m_database = new QComboBox(general);
    // Show matches the stored database against these names case-insensitively, so "master" would
    // select an item listed as "MASTER".
    m_database->addItems(databases);
    form->addRow(QStringLiteral("Step Name:"), m_name);
    form->addRow(QStringLiteral("Type:"), m_type);
    form->addRow(m_languageLabel, m_language);
    form->addRow(m_databaseLabel, m_database);
    form->addRow(QStringLiteral("Command:"), m_command);
    form->addRow(m_exitCodeLabel, m_exitCode);
    m_pages->addTab(general, QStringLiteral("General"));

    auto* details = new QWidget(m_pages);
    auto* detailsForm = new QFormLayout(details);
    m_success = new QComboBox(details);
    m_failure = new QComboBox(details);
    // Both combos get the same choices in the same order, so successChoice and failureChoice are
    // plain indexes into ActionChoices().
    for (const TStepActionChoice& choice : model.ActionChoices()) {
        m_success->addItem(choice.text);
        m_failure->addItem(choice.text);
    }
    m_retryAttempts = spin(9999, details);
    m_retryInterval = spin(9999, details);
    m_retryInterval->setSuffix(QStringLiteral(" minutes"));
    m_outputFile = new QLineEdit(details);
    m_browse = new QToolButton(details);
    m_browse->setText(QStringLiteral("..."));
    auto* output = new QHBoxLayout;
    output->addWidget(m_outputFile, 1);
    output->addWidget(m_browse);
    m_overwrite = new QRadioButton(QStringLiteral("Overwrite"), details);
    m_append = new QRadioButton(QStringLiteral("Append"), details);
    auto* modes = new QHBoxLayout;
    modes->addWidget(m_overwrite);
    modes->addWidget(m_append);
    modes->addStretch(1);
    m_appendToHistory = new QCheckBox(QStringLiteral("Append output to step history"), details);
    m_runAsLabel = new QLabel(QStringLiteral("Run as user:"), details);
    m_runAs = new QComboBox(details);
    m_runAs->setEditable(true);
    m_runAs->addItems({QStringLiteral("dbo"), QStringLiteral("Self")});
    detailsForm->addRow(QStringLiteral("On success action:"), m_success);
    detailsForm->addRow(QStringLiteral("On failure action:"), m_failure);
    detailsForm->addRow(QStringLiteral("Retry attempts:"), m_retryAttempts);
    detailsForm->addRow(QStringLiteral("Retry interval:"), m_retryInterval);
    detailsForm->addRow(QStringLiteral("Output File:"), output);
    detailsForm->addRow(QString(), modes);
    detailsForm->addRow(QString(), m_appendToHistory);
    detailsForm->addRow(m_runAsLabel, m_runAs);
    m_pages->addTab(details, QStringLiteral("Details"));
    resize(560, 420);

    // Show runs before any connect below, so filling the widgets fires none of the handlers; Show
    // therefore sets the retry interval's enabled state and calls TypeChanged itself.
    Show(model.Load());
    connect(m_type, &QComboBox::currentTextChanged, this, &TfrmJobStep::TypeChanged);
    // A retry interval only matters when there is at least one retry, so 0 attempts disables it.
    connect(m_retryAttempts, &QSpinBox::valueChanged, this, [this](int value) { m_retryInterval->setEnabled(value > 0); });
    connect(m_browse, &QToolButton::clicked, this, &TfrmJobStep::ChooseOutputFile);
    // Pasting 3300 characters keeps the first 3200 and puts the cursor at the end. setPlainText
    // raises textChanged again, but that second pass finds 3200, which is not over the limit, and
    // only updates the OK button.
    connect(m_command, &QPlainTextEdit::textChanged, this, [this] {
        if (m_command->toPlainText().size() > CommandLimit) {
            QString text = m_command->toPlainText().left(CommandLimit);
            m_command->setPlainText(text);
            m_command->moveCursor(QTextCursor::End);
        }
        UpdateOkButton();
    });
    connect(m_name, &QLineEdit::textChanged, this, &TfrmJobStep::UpdateOkButton);
    connect(m_database, &QComboBox::currentTextChanged, this, &TfrmJobStep::UpdateOkButton);
}

void TfrmJobStep::Show(const TJobStepFields& f)
{
    m_name->setText(f.name);
    m_type->setCurrentIndex(m_type->findText(f.typeName));
    m_language->setCurrentIndex(f.jscript ? 1 : 0);
    m_command->setPlainText(f.command);
    m_exitCode->setValue(f.exitCode);
    // MatchFixedString makes the match case-insensitive; when no name matches, the index is -1 and
    // no database is selected.
    m_database->setCurrentIndex(m_database->findText(f.database, Qt::MatchFixedString));
    m_success->setCurrentIndex(f.successChoice);
    m_failure->setCurrentIndex(f.failureChoice);
    m_retryAttempts->setValue(f.retryAttempts);
    m_retryInterval->setValue(f.retryInterval);
    m_retryInterval->setEnabled(f.retryAttempts > 0);
    m_outputFile->setText(f.outputFile);
    (f.append ? m_append : m_overwrite)->setChecked(true);
    m_appendToHistory->setChecked(f.appendToHistory);
    // A run-as user that is not in the list is added first, so a stored name such as a custom
    // login stays selectable.
    if (m_runAs->findText(f.runAs) < 0)
        m_runAs->addItem(f.runAs);
    m_runAs->setCurrentText(f.runAs);
    TypeChanged();
}

// Script steps show the language, Command steps show the exit code and the overwrite/append
// choice, and Sql steps show append-to-history and run-as. Database visibility is decided by the
// model from the type name, apart from these kinds. The output file can be edited only for Command
// or Sql, and the OK button is rechecked because validity may depend on the type.
void TfrmJobStep::TypeChanged()
{
    const StepKind kind = StepKindOf(m_type->currentText());
    const bool script = kind == StepKind::Script;
    const bool command = kind == StepKind::Command;
    const bool sql = kind == StepKind::Sql;
    m_languageLabel->setVisible(script);
    m_language->setVisible(script);
    m_exitCodeLabel->setVisible(command);
    m_exitCode->setVisible(command);
    const bool database = TJobStepDialogModel::ShowsDatabase(m_type->currentText());
    m_databaseLabel->setVisible(database);
    m_database->setVisible(database);
    m_overwrite->setVisible(command);
    m_append->setVisible(command);
    m_appendToHistory->setVisible(sql);
    m_runAsLabel->setVisible(sql);
    m_runAs->setVisible(sql);
    m_outputFile->setEnabled(command || sql);
    m_browse->setEnabled(command || sql);
    UpdateOkButton();
}

void TfrmJobStep::ChooseOutputFile()
{
    // The folder last picked in this dialog wins; until a file has been picked, the browser starts
    // in the folder of the current output path.
    const QString folder = m_lastFolder.isEmpty() ? QFileInfo(m_outputFile->text()).absolutePath() : m_lastFolder;
    const QString file = QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("All Files (*);;Text Files (*.txt)"));
    // A cancelled browse returns an empty name and leaves the output path as it was.
    if (file.isEmpty())
        return;
    m_lastFolder = QFileInfo(file).absolutePath();
    m_outputFile->setText(file);
}

TJobStepFields TfrmJobStep::Fields() const
{
    TJobStepFields f;
    f.name = m_name->text();
    f.typeName = m_type->currentText();
    f.jscript = m_language->currentIndex() == 1;
    f.command = m_command->toPlainText();
    f.exitCode = m_exitCode->value();
    // isVisibleTo(this) checks visibility within the dialog even before it is on screen, so types
    // that hide the database report an empty one.
    f.database = m_database->isVisibleTo(this) ? m_database->currentText() : QString();
    f.successChoice = m_success->currentIndex();
    f.failureChoice = m_failure->currentIndex();
    f.retryAttempts = m_retryAttempts->value();
    f.retryInterval = m_retryInterval->value();
    f.outputFile = m_outputFile->text();
    f.append = m_append->isChecked();
    f.appendToHistory = m_appendToHistory->isChecked();
    f.runAs = m_runAs->currentText();
    return f;
}

bool TfrmJobStep::CanApply() const
{
    return m_model.CanApply(Fields());
}

// The error is cleared first, so a failed CanApply leaves the model unsaved and no stale message
// behind.
bool TfrmJobStep::Apply()
{
    Error().Clear();
    if (!CanApply())
        return false;
    m_model.Save(Fields());
    return true;
}

} // namespace tessaly
