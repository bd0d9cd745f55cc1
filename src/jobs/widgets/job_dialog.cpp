/*
 * Builds and runs the tabbed dialog that creates or edits a job: a name field above General,
 * Steps, Schedules and Notifications pages. SetSession builds a TJobDialogModel from the server
 * session. LoadJob then reads a named job, ResetModified prepares the model's lists once and
 * copies the model into the controls, and Apply copies the controls back and applies them. Control
 * edits go through Modify, which marks the dialog modified unless ShowModel is filling it. Steps
 * and schedules are edited in sub-dialogs started through the RunStepDialog and RunScheduleDialog
 * hooks, and their lists are rebuilt after each change.
 */
#include "jobs/widgets/job_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "jobs/widgets/job_step_dialog.h"
#include "jobs/widgets/schedule_dialogs.h"
#include "server/sql_server.h"
#include "shell/kind_icons.h"
#include "shell/server_browser.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// The action is owned by owner, so it lives as long as the dialog.
QAction* makeAction(QWidget* owner, const QString& caption, const QString& hint)
{
    auto* action = new QAction(caption, owner);
    SetHint(action, hint);
    return action;
}

// Rows are flat, and a right-click shows the actions added to the list, which the Steps and
// Schedules pages share with their toolbars.
QTreeWidget* makeList(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    return list;
}

// Each entry carries its level code as data, so selectLevel and Fields go by code rather than by
// position.
QComboBox* levelCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (const auto& [text, code] : TJobDialogModel::Levels())
        combo->addItem(text, code);
    return combo;
}

void selectLevel(QComboBox* combo, int level)
{
    // findData gives -1 for an unknown code, and qMax turns that into the first entry.
    combo->setCurrentIndex(qMax(0, combo->findData(level)));
}

// Double click and Enter run the list's default action.
class ActivateFilter : public QObject {
public:
    // The filter is parented to the list, so it is deleted along with it. A double click triggers
    // the action only while the action is enabled, the same as Enter.
    ActivateFilter(QTreeWidget* list, QAction* action) : QObject(list), m_action(action)
    {
        list->installEventFilter(this);
        connect(list, &QTreeWidget::itemDoubleClicked, action, [action] {
            if (action->isEnabled())
                action->trigger();
        });
    }
    // Enter or Return is consumed only when the action runs. Other keys, and Enter while the
    // action is disabled, reach the list as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_action->isEnabled()) {
                m_action->trigger();
                return true;
            }
        }
        return false;
    }

private:
    QAction* m_action;
};

} // namespace

TfrmJobDialog::TfrmJobDialog(bool isNew, QWidget* parent)
    : TfrmSQLServerDialog(parent)
    , m_isNew(isNew)
{
    // Once SetSession has a session, this title is replaced by the model's caption.
    setWindowTitle(isNew ? QStringLiteral("New Job") : QStringLiteral("Edit Job"));
    auto* top = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtJobName"));
    top->addRow(QStringLiteral("Job Name:"), m_name);
    Body()->addLayout(top);
    m_pages = new QTabWidget(this);
    Body()->addWidget(m_pages, 1);
    BuildGeneralPage();
    BuildStepsPage();
    BuildSchedulesPage();
    BuildNotificationsPage();
    resize(680, 500);

    // These hooks run the sub-dialogs and default to a modal exec. Any callable that returns
    // whether the dialog was accepted can take their place.
    RunStepDialog = [](TfrmJobStep& dialog) { return dialog.exec() == QDialog::Accepted; };
    RunScheduleDialog = [](TfrmJobSchedule& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(m_name, &QLineEdit::textChanged, this, &TfrmJobDialog::Modify);
    // With no model yet, this leaves New Step and New Schedule disabled.
    UpdateActions();
}

TfrmJobDialog::~TfrmJobDialog() = default;

void TfrmJobDialog::BuildGeneralPage()
{
    auto* page = new QWidget(m_pages);
    auto* form = new QFormLayout(page);
    m_owners = new QComboBox(page);
    m_owners->setObjectName(QStringLiteral("cbOwners"));
    // The box is editable, so an owner missing from the list can still be typed.
    m_owners->setEditable(true);
    m_categories = new QComboBox(page);
    m_categories->setObjectName(QStringLiteral("cbCategories"));
    m_description = new QPlainTextEdit(page);
    m_description->setObjectName(QStringLiteral("DescMemo"));
    m_enabled = new QCheckBox(QStringLiteral("Enabled"), page);
    m_created = new QLabel(page);
    m_modified = new QLabel(page);
    form->addRow(QStringLiteral("Owner:"), m_owners);
    form->addRow(QStringLiteral("Category:"), m_categories);
    form->addRow(QStringLiteral("Description:"), m_description);
    form->addRow(QString(), m_enabled);
    form->addRow(QStringLiteral("Created:"), m_created);
    form->addRow(QStringLiteral("Modified:"), m_modified);
    m_pages->addTab(page, QStringLiteral("General"));
    connect(m_owners, &QComboBox::currentTextChanged, this, &TfrmJobDialog::Modify);
    connect(m_categories, &QComboBox::currentTextChanged, this, &TfrmJobDialog::Modify);
    connect(m_description, &QPlainTextEdit::textChanged, this, &TfrmJobDialog::Modify);
    connect(m_enabled, &QCheckBox::toggled, this, &TfrmJobDialog::Modify);
}

void TfrmJobDialog::BuildStepsPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QToolBar(page);
    m_actNewStep = makeAction(this, QStringLiteral("NewStep ..."), QStringLiteral("New Step|Create new step"));
    m_actEditStep = makeAction(this, QStringLiteral("Edit Step ..."), QStringLiteral("Edit Step|Edit selected step"));
    m_actDeleteStep = makeAction(this, QStringLiteral("Delete Step"), QStringLiteral("Delete Step|Delete selected step"));
    m_actMoveStepUp = makeAction(this, QStringLiteral("Move Step Up"), QStringLiteral("Move Step Up|Move selected step up"));
    m_actMoveStepDown = makeAction(this, QStringLiteral("Move Step Down"), QStringLiteral("Move Step Down|Move selected step down"));
    m_actSetStartStep = makeAction(this, QStringLiteral("Start Step"), QStringLiteral("Start Step|Set start step"));
    m_steps = makeList(page, QStringLiteral("lvSteps"),
                       {QStringLiteral("ID"), QStringLiteral("Step Name"), QStringLiteral("Type"), QStringLiteral("Action on Success"),
                        QStringLiteral("Action on Failure")});
    m_steps->setColumnWidth(0, 50);
    m_steps->setColumnWidth(1, 140);
    m_steps->setColumnWidth(2, 110);
    m_steps->setColumnWidth(3, 160);
    for (QAction* a : {m_actNewStep, m_actEditStep, m_actDeleteStep, m_actMoveStepUp, m_actMoveStepDown, m_actSetStartStep}) {
        bar->addAction(a);
        m_steps->addAction(a);
    }
    layout->addWidget(bar);
    layout->addWidget(m_steps);
    m_pages->addTab(page, QStringLiteral("Steps"));
    // The filter makes Enter and a double click open the selected step for editing.
    new ActivateFilter(m_steps, m_actEditStep);
    connect(m_actNewStep, &QAction::triggered, this, &TfrmJobDialog::actNewStepExecute);
    connect(m_actEditStep, &QAction::triggered, this, &TfrmJobDialog::actEditStepExecute);
    connect(m_actDeleteStep, &QAction::triggered, this, &TfrmJobDialog::actDeleteStepExecute);
    connect(m_actMoveStepUp, &QAction::triggered, this, [this] { MoveStep(true); });
    connect(m_actMoveStepDown, &QAction::triggered, this, [this] { MoveStep(false); });
    connect(m_actSetStartStep, &QAction::triggered, this, &TfrmJobDialog::actSetStartStepExecute);
    // Changing the selected row enables or disables the step actions.
    connect(m_steps, &QTreeWidget::currentItemChanged, this, &TfrmJobDialog::UpdateActions);
}

void TfrmJobDialog::BuildSchedulesPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QToolBar(page);
    m_actNewSchedule = makeAction(this, QStringLiteral("New Schedule ..."), QStringLiteral("New Schedule|Create new schedule"));
    m_actEditSchedule = makeAction(this, QStringLiteral("Edit Schedule ..."), QStringLiteral("Edit Schedule|Edit selected schedule"));
    m_actDeleteSchedule = makeAction(this, QStringLiteral("Delete Schedule"), QStringLiteral("Delete Schedule|Delete selected schedule"));
    m_schedules = makeList(page, QStringLiteral("lvSchedules"),
                           {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Enabled"), QStringLiteral("Description")});
    m_schedules->setColumnWidth(1, 160);
    for (QAction* a : {m_actNewSchedule, m_actEditSchedule, m_actDeleteSchedule}) {
        bar->addAction(a);
        m_schedules->addAction(a);
    }
    layout->addWidget(bar);
    layout->addWidget(m_schedules);
    m_pages->addTab(page, QStringLiteral("Schedules"));
    new ActivateFilter(m_schedules, m_actEditSchedule);
    connect(m_actNewSchedule, &QAction::triggered, this, &TfrmJobDialog::actNewScheduleExecute);
    connect(m_actEditSchedule, &QAction::triggered, this, &TfrmJobDialog::actEditScheduleExecute);
    connect(m_actDeleteSchedule, &QAction::triggered, this, &TfrmJobDialog::actDeleteScheduleExecute);
    connect(m_schedules, &QTreeWidget::currentItemChanged, this, &TfrmJobDialog::UpdateActions);
}

void TfrmJobDialog::BuildNotificationsPage()
{
    auto* page = new QWidget(m_pages);
    auto* grid = new QGridLayout(page);
    // Builds one operator row: an editable operator box and its level combo, both of which mark
    // the dialog modified when changed.
    const auto operatorRow = [&](int row, const QString& label, QComboBox*& edit, QComboBox*& level) {
        edit = new QComboBox(page);
        edit->setEditable(true);
        level = levelCombo(page);
        grid->addWidget(new QLabel(label, page), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(level, row, 2);
        connect(edit, &QComboBox::currentTextChanged, this, &TfrmJobDialog::Modify);
        connect(level, &QComboBox::currentIndexChanged, this, &TfrmJobDialog::Modify);
    };
    operatorRow(0, QStringLiteral("Email operator:"), m_emailOperator, m_emailLevel);
    operatorRow(1, QStringLiteral("Page operator:"), m_pageOperator, m_pageLevel);
    operatorRow(2, QStringLiteral("Net send operator:"), m_netSendOperator, m_netSendLevel);
    m_eventLog = new QCheckBox(QStringLiteral("Write to Windows event log"), page);
    m_eventLogLevel = levelCombo(page);
    m_autoDelete = new QCheckBox(QStringLiteral("Automatically delete job"), page);
    m_deleteLevel = levelCombo(page);
    grid->addWidget(m_eventLog, 3, 0, 1, 2);
    grid->addWidget(m_eventLogLevel, 3, 2);
    grid->addWidget(m_autoDelete, 4, 0, 1, 2);
    grid->addWidget(m_deleteLevel, 4, 2);
    // The empty last row takes the spare height, which keeps the rows at the top.
    grid->setRowStretch(5, 1);
    m_pages->addTab(page, QStringLiteral("Notifications"));
    for (QCheckBox* box : {m_eventLog, m_autoDelete})
        connect(box, &QCheckBox::toggled, this, &TfrmJobDialog::Modify);
    for (QComboBox* combo : {m_eventLogLevel, m_deleteLevel})
        connect(combo, &QComboBox::currentIndexChanged, this, &TfrmJobDialog::Modify);
}

// With no server the session is null, which clears the model and disables the job actions.
void TfrmJobDialog::SetManager(TfrmManager* manager)
{
    TfrmSQLServerDialog::SetManager(manager);
    SetSession(Server() ? Server()->Session() : nullptr, manager ? manager->Connection().ServerName() : QString());
}

void TfrmJobDialog::SetSession(TSQLServer* session, const QString& serverName)
{
    m_session = session;
    m_serverName = serverName;
    // Replaces any previous model and clears m_prepared, so the next ResetModified prepares the
    // new model.
    m_model = session ? std::make_unique<TJobDialogModel>(*session, m_isNew) : nullptr;
    m_prepared = false;
    if (m_model)
        setWindowTitle(m_model->Caption(serverName));
}

// Returns false and sets an error when no session has been set or when the model fails to load the
// job. The wait cursor is restored before either result is reported.
bool TfrmJobDialog::LoadJob(const QString& name)
{
    Error().Clear();
    if (!m_model) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot load job. Unassigned server session."));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_model->Load(name);
    QApplication::restoreOverrideCursor();
    if (!ok)
        Error().SetError(ErrorCode::Failure, m_model->Error().Message);
    return ok;
}

// Prepare runs once per model. m_prepared is set even when Prepare fails, after its error is
// shown, so the controls are still filled.
void TfrmJobDialog::ResetModified()
{
    if (!m_model)
        return;
    if (!m_prepared) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = m_model->Prepare();
        QApplication::restoreOverrideCursor();
        if (!ok)
            m_model->Error().Show();
        m_prepared = true;
    }
    ShowModel();
    TfrmSQLServerDialog::ResetModified();
}

void TfrmJobDialog::ShowModel()
{
    // Filling the controls fires their change signals. m_showing makes Modify ignore them, so
    // loading does not mark the dialog modified.
    m_showing = true;
    const TJobGeneralFields f = m_model->General();
    m_owners->clear();
    m_owners->addItems(m_model->Owners);
    // An owner not in the list, matched without regard to case, is added first so that the index
    // lookup below finds it.
    if (m_owners->findText(f.owner, Qt::MatchFixedString) < 0 && !f.owner.isEmpty())
        m_owners->addItem(f.owner);
    m_owners->setCurrentIndex(m_owners->findText(f.owner, Qt::MatchFixedString));
    m_categories->clear();
    m_categories->addItems(m_model->Categories);
    m_categories->setCurrentIndex(m_model->CategoryIndex(f.category));
    m_name->setText(f.name);
    m_description->setPlainText(f.description);
    m_enabled->setChecked(f.enabled);
    m_created->setText(m_model->Job().DateCreated);
    m_modified->setText(m_model->Job().DateLastModified);
    // The operator boxes are editable, so setCurrentText shows the stored name even when it is not
    // among the operators.
    for (QComboBox* edit : {m_emailOperator, m_pageOperator, m_netSendOperator}) {
        edit->clear();
        edit->addItems(m_model->Operators);
    }
    m_emailOperator->setCurrentText(f.emailOperator);
    m_pageOperator->setCurrentText(f.pageOperator);
    m_netSendOperator->setCurrentText(f.netSendOperator);
    selectLevel(m_emailLevel, f.emailLevel);
    selectLevel(m_pageLevel, f.pageLevel);
    selectLevel(m_netSendLevel, f.netSendLevel);
    m_eventLog->setChecked(f.writeEventLog);
    selectLevel(m_eventLogLevel, f.eventLogLevel);
    m_autoDelete->setChecked(f.autoDelete);
    selectLevel(m_deleteLevel, f.deleteLevel);
    ShowSteps();
    ShowSchedules();
    m_showing = false;
    UpdateActions();
}

// Items are created in the job's step order, so a row's index is the step's index, which
// SelectedStep depends on. select is found by pointer, and a null select leaves no current item.
void TfrmJobDialog::ShowSteps(const TJobStep* select)
{
    m_steps->clear();
    const TSQLServerJob& job = m_model->Job();
    for (const auto& step : job.Steps()) {
        auto* item = new QTreeWidgetItem(m_steps, m_model->StepRow(*step));
        // The start step is marked with an icon in the ID column.
        if (step->StepID() == job.StartStepID())
            item->setIcon(0, ImageListIcon(5));
        if (step.get() == select)
            m_steps->setCurrentItem(item);
    }
    UpdateActions();
}

void TfrmJobDialog::ShowSchedules(const TZanJobSchedule* select)
{
    m_schedules->clear();
    for (const auto& schedule : m_model->Job().Schedules()) {
        auto* item = new QTreeWidgetItem(m_schedules, TJobDialogModel::ScheduleRow(*schedule));
        if (schedule.get() == select)
            m_schedules->setCurrentItem(item);
    }
    UpdateActions();
}

// Levels are read as the codes stored in the combos, not as indexes.
TJobGeneralFields TfrmJobDialog::Fields() const
{
    TJobGeneralFields f;
    f.name = m_name->text();
    f.owner = m_owners->currentText();
    f.category = m_categories->currentText();
    f.description = m_description->toPlainText();
    f.enabled = m_enabled->isChecked();
    f.emailOperator = m_emailOperator->currentText();
    f.pageOperator = m_pageOperator->currentText();
    f.netSendOperator = m_netSendOperator->currentText();
    f.emailLevel = m_emailLevel->currentData().toInt();
    f.pageLevel = m_pageLevel->currentData().toInt();
    f.netSendLevel = m_netSendLevel->currentData().toInt();
    f.writeEventLog = m_eventLog->isChecked();
    f.eventLogLevel = m_eventLogLevel->currentData().toInt();
    f.autoDelete = m_autoDelete->isChecked();
    f.deleteLevel = m_deleteLevel->currentData().toInt();
    return f;
}

void TfrmJobDialog::Modify()
{
    if (m_showing)
        return;
    SetModified(true);
    UpdateActions();
}

// Step and schedule actions need a selection, and the New actions need a model. All of them are
// recomputed after every selection change or edit.
void TfrmJobDialog::UpdateActions()
{
    const bool step = SelectedStep() != nullptr;
    for (QAction* a : {m_actEditStep, m_actDeleteStep, m_actMoveStepUp, m_actMoveStepDown, m_actSetStartStep})
        a->setEnabled(step);
    const bool schedule = SelectedSchedule() != nullptr;
    m_actEditSchedule->setEnabled(schedule);
    m_actDeleteSchedule->setEnabled(schedule);
    m_actNewStep->setEnabled(m_model != nullptr);
    m_actNewSchedule->setEnabled(m_model != nullptr);
    // A level is offered only while its operator or box is set.
    m_emailLevel->setEnabled(!m_emailOperator->currentText().trimmed().isEmpty());
    m_pageLevel->setEnabled(!m_pageOperator->currentText().trimmed().isEmpty());
    m_netSendLevel->setEnabled(!m_netSendOperator->currentText().trimmed().isEmpty());
    m_eventLogLevel->setEnabled(m_eventLog->isChecked());
    m_deleteLevel->setEnabled(m_autoDelete->isChecked());
    UpdateOkButton();
}

// Maps the current row to the step at that index. No current item, no model or an index past the
// end gives null.
TJobStep* TfrmJobDialog::SelectedStep() const
{
    const int index = m_steps->currentItem() ? m_steps->indexOfTopLevelItem(m_steps->currentItem()) : -1;
    if (!m_model || index < 0 || index >= int(m_model->Job().Steps().size()))
        return nullptr;
    // The index was checked against Steps() just above, so the cast and the lookup stay in range.
    return m_model->Job().Steps()[std::size_t(index)].get();
}

TZanJobSchedule* TfrmJobDialog::SelectedSchedule() const
{
    const int index = m_schedules->currentItem() ? m_schedules->indexOfTopLevelItem(m_schedules->currentItem()) : -1;
    if (!m_model || index < 0 || index >= int(m_model->Job().Schedules().size()))
        return nullptr;
    return m_model->Job().Schedules()[std::size_t(index)].get();
}

// The new step lives outside the job while its dialog runs, so Cancel simply frees it. Its
// modified flag is read before the move, since step is empty afterwards, and only a modified step
// marks the dialog modified.
void TfrmJobDialog::actNewStepExecute()
{
    auto step = std::make_unique<TJobStep>(true);
    TJobStepDialogModel model(m_model->Job(), *step, m_model->StepTypes, true);
    TfrmJobStep dialog(model, m_model->Databases, this);
    if (!RunStepDialog(dialog))
        return;
    const bool modified = step->IsModified();
    // AddStep takes ownership and returns the step's address in the job, which is used to select
    // it.
    TJobStep* added = m_model->Job().AddStep(std::move(step));
    ShowSteps(added);
    if (modified)
        Modify();
}

void TfrmJobDialog::actEditStepExecute()
{
    TJobStep* step = SelectedStep();
    if (!step)
        return;
    // The dialog edits the step in place. After OK, the list is redrawn, and the dialog is marked
    // modified only if the step reports a change.
    TJobStepDialogModel model(m_model->Job(), *step, m_model->StepTypes, false);
    TfrmJobStep dialog(model, m_model->Databases, this);
    if (!RunStepDialog(dialog))
        return;
    ShowSteps(step);
    if (step->IsModified())
        Modify();
}

void TfrmJobDialog::actDeleteStepExecute()
{
    TJobStep* step = SelectedStep();
    if (!step || AskQuestion(QStringLiteral("Delete step '%1' ?").arg(step->Name()), QMessageBox::Yes | QMessageBox::No)
                     != QMessageBox::Yes)
        return;
    // A failed delete shows the job's error, and the list is rebuilt and the dialog marked
    // modified either way.
    if (!m_model->Job().DeleteStep(step))
        m_model->Job().Error().Show();
    ShowSteps();
    Modify();
}

void TfrmJobDialog::MoveStep(bool up)
{
    TJobStep* step = SelectedStep();
    if (!step)
        return;
    // The moved step stays selected after the list is rebuilt.
    const bool ok = up ? m_model->Job().MoveStepUp(step) : m_model->Job().MoveStepDown(step);
    if (!ok)
        m_model->Job().Error().Show();
    ShowSteps(step);
    Modify();
}

void TfrmJobDialog::actSetStartStepExecute()
{
    if (TJobStep* step = SelectedStep()) {
        // The start-step icon moves to the new start step when the list is redrawn.
        m_model->Job().SetStartStep(step);
        ShowSteps(step);
        Modify();
    }
}

// Unlike a new step, an accepted new schedule always marks the dialog modified.
void TfrmJobDialog::actNewScheduleExecute()
{
    auto schedule = std::make_unique<TZanJobSchedule>(true);
    TfrmJobSchedule dialog(*schedule, true, this);
    if (!RunScheduleDialog(dialog))
        return;
    // The job takes ownership of the schedule, and the returned pointer selects it in the list.
    TZanJobSchedule* added = m_model->Job().AddSchedule(std::move(schedule));
    ShowSchedules(added);
    Modify();
}

void TfrmJobDialog::actEditScheduleExecute()
{
    TZanJobSchedule* schedule = SelectedSchedule();
    if (!schedule)
        return;
    // The dialog edits the schedule itself; Cancel puts back the copy, flags and all.
    TZanJobSchedule copy(schedule->IsNew());
    // The copy is taken with the same new flag before the dialog touches the schedule.
    schedule->AssignTo(copy);
    TfrmJobSchedule dialog(*schedule, false, this);
    if (!RunScheduleDialog(dialog)) {
        copy.AssignTo(*schedule);
        return;
    }
    ShowSchedules(schedule);
    // AnyModified decides whether an accepted edit counts as a change.
    if (schedule->AnyModified())
        Modify();
}

void TfrmJobDialog::actDeleteScheduleExecute()
{
    TZanJobSchedule* schedule = SelectedSchedule();
    if (!schedule
        || AskQuestion(QStringLiteral("Delete schedule '%1' ?").arg(schedule->Name()), QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    if (!m_model->Job().DeleteSchedule(schedule))
        m_model->Job().Error().Show();
    ShowSchedules();
    Modify();
}

bool TfrmJobDialog::IsModified() const
{
    return TfrmSQLServerDialog::IsModified();
}

// OK needs a model, a pending change and fields that the model accepts.
bool TfrmJobDialog::CanApply() const
{
    return m_model && IsModified() && TJobDialogModel::CanApply(Fields());
}

// The fields are copied into the model's job before Apply runs. On failure, the model's message
// becomes the dialog's error and the dialog stays modified.
bool TfrmJobDialog::Apply()
{
    Error().Clear();
    if (!m_model)
        return false;
    m_model->CopyToJob(Fields());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_model->Apply();
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Error().SetError(ErrorCode::Failure, m_model->Error().Message);
        return false;
    }
    // After a successful apply, the dialog no longer counts as new.
    m_isNew = false;
    SetModified(false);
    return true;
}

// Closing with unsaved changes that could be applied asks whether to save. Yes applies them: a
// failure shows the error and keeps the dialog open, and success closes it as accepted. No, or
// changes that cannot be applied, fall through to the base reject.
void TfrmJobDialog::reject()
{
    if (IsModified() && CanApply()
        && AskQuestion(QStringLiteral("Save job '%1' ?").arg(m_name->text().trimmed()), QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes) {
        if (!Apply()) {
            Error().Show();
            return;
        }
        // done(Accepted) bypasses the base reject, so the caller sees the save as an accepted
        // dialog.
        QDialog::done(QDialog::Accepted);
        return;
    }
    TfrmSQLServerDialog::reject();
}

// A blank or all-space job name opens a new job. Otherwise the job is loaded first, and a load
// failure shows the error and returns false without showing the dialog. The result is whether the
// dialog was accepted.
bool OpenJobDialog(TfrmManager& manager, const QString& job)
{
    TfrmJobDialog dialog(job.trimmed().isEmpty(), &manager);
    dialog.SetManager(&manager);
    if (!job.trimmed().isEmpty() && !dialog.LoadJob(job)) {
        dialog.Error().Show();
        return false;
    }
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tessaly
