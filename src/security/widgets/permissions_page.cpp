/*
 * Shows a permissions grid for one database object, with a toolbar above it. Clicking a cell or
 * pressing Space toggles it through the editor, and the editor's Changed callback refreshes the
 * grid model and the toolbar. The toolbar refresh marks the host's title with '*' and emits
 * ModifiedChanged. SetObject must come before LoadPermissions, which loads using the current
 * show-all choice. Questions go through the replaceable Ask callback, which defaults to message
 * boxes.
 */
#include "security/widgets/permissions_page.h"

#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "security/widgets/permissions_grid_model.h"
#include "shell/kind_icons.h"

namespace tessaly {

TfrmPermissions::TfrmPermissions(QWidget* owner, TSQLServer* session, QWidget* hostControl)
    : TStickForm(owner, hostControl), m_editor(session)
{
    setObjectName(QStringLiteral("frmPermissions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolBar = new QToolBar(this);
    m_actUpdate = m_toolBar->addAction(CommandIcon(QStringLiteral("save")), QStringLiteral("Update Permissions"));
    m_actUpdate->setToolTip(QStringLiteral("Update Permissions"));
    m_toolBar->addSeparator();
    auto* group = new QActionGroup(this);
    m_actShowAll = m_toolBar->addAction(QStringLiteral("Show All Objects"));
    m_actShowAll->setToolTip(QStringLiteral("Show all objects"));
    m_actShowPermissions = m_toolBar->addAction(QStringLiteral("Show Objects Permissions"));
    // Checkable actions in one action group make the two show modes exclusive; Show All starts
    // checked.
    for (QAction* a : {m_actShowAll, m_actShowPermissions}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    m_actShowAll->setChecked(true);
    layout->addWidget(m_toolBar);

    m_model = new TPermissionsGridModel(&m_editor, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdPermissions"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setDefaultSectionSize(21);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid);

    // The callback is set only after the model exists, because it refreshes m_model.
    m_editor.Changed = [this] {
        m_model->Refresh();
        UpdateActions();
    };
    connect(m_grid, &QTableView::clicked, this, &TfrmPermissions::grdPermissionsClickCell);
    connect(m_actUpdate, &QAction::triggered, this, &TfrmPermissions::actUpdatePermissionsExecute);
    connect(m_actShowAll, &QAction::triggered, this, [this] { ShowObjects(true); });
    connect(m_actShowPermissions, &QAction::triggered, this, [this] { ShowObjects(false); });
    // The default Ask uses DefaultAsk; tests can replace it.
    Ask = [this](const QString& text, bool withCancel, bool error) { return DefaultAsk(text, withCancel, error); };
    // The first ModifiedChanged is emitted here, before anything can be connected to it.
    UpdateActions();
}

TfrmPermissions::~TfrmPermissions()
{
    // The view and its model read the editor: they go before it does.
    m_editor.Changed = nullptr;
    // m_editor is a member and is destroyed before the QWidget base deletes its children, so these
    // explicit deletes are what keep the view from reading a destroyed editor.
    delete m_grid;
    delete m_model;
}

void TfrmPermissions::SetObject(int kind, const QString& database, const QString& name, const QString& owner, int functionType)
{
    m_editor.DatabaseName = database;
    m_editor.ObjectName = name;
    m_editor.ObjectOwner = owner;
    m_editor.FunctionType = functionType;
    m_editor.SetObjectKind(kind);
    // The tooltip is the part of the hint after the first '|', so "a|b" gives "b" and a hint
    // without '|' gives an empty tooltip.
    m_actShowPermissions->setToolTip(m_editor.ShowPermissionsHint().section(u'|', 1));
    m_editor.DecideReadOnly();
    // A read-only object hides the whole toolbar; a database object also hides both show-mode
    // actions.
    m_toolBar->setVisible(!m_editor.ReadOnly());
    if (kind == ObjectKind::Database) {
        m_actShowAll->setVisible(false);
        m_actShowPermissions->setVisible(false);
    }
}

bool TfrmPermissions::LoadPermissions()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The show-all choice is read from the checked action, so any earlier SetShowAll call is
    // overridden by it.
    m_editor.SetShowAll(m_actShowAll->isChecked());
    const bool ok = m_editor.LoadPermissions();
    QApplication::restoreOverrideCursor();
    // The current cell becomes row 0, column 1; with no rows, the index is invalid and there is no
    // current cell.
    m_grid->setCurrentIndex(m_model->index(0, 1));
    return ok;
}

void TfrmPermissions::ResetGrid()
{
    m_editor.ResetGrid();
    // setChecked does not emit triggered, so this resets the mode without reloading.
    m_actShowAll->setChecked(true);
}

bool TfrmPermissions::ConfirmLeave()
{
    return m_editor.ConfirmLeave(Ask);
}

void TfrmPermissions::grdPermissionsClickCell(const QModelIndex& index)
{
    // View row + 1 addresses the grid row below its header row.
    if (index.isValid())
        m_editor.Toggle(index.column(), index.row() + 1);
}

void TfrmPermissions::keyPressEvent(QKeyEvent* event)
{
    // Space toggles the current cell, like a click on it; other keys go to the base form.
    if (event->key() == Qt::Key_Space && m_grid->currentIndex().isValid()) {
        grdPermissionsClickCell(m_grid->currentIndex());
        return;
    }
    TStickForm::keyPressEvent(event);
}

void TfrmPermissions::actUpdatePermissionsExecute()
{
    // Only Yes applies the changes; no Cancel button is offered.
    if (Ask(QStringLiteral("Update Permissions ?"), false, false) != TQuestionAnswer::Yes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_editor.ApplyChanges();
    QApplication::restoreOverrideCursor();
    if (!ok)
        m_editor.Error().Show();
}

void TfrmPermissions::ShowObjects(bool all)
{
    m_editor.SetShowAll(all);
    // Switching mode reloads at once; a load failure is shown from the editor's error.
    if (!LoadPermissions())
        m_editor.Error().Show();
}

void TfrmPermissions::UpdateActions()
{
    const bool modified = m_editor.Modified();
    m_actUpdate->setEnabled(modified);
    // The show-mode actions are disabled while there are unsaved toggles, so a reload cannot
    // replace them.
    m_actShowAll->setEnabled(!modified);
    m_actShowPermissions->setEnabled(!modified);
    if (QWidget* host = HostControl()) {
        // Every '*' is removed before one is added back, so "Orders*" stays "Orders*" while
        // modified and becomes "Orders" once saved.
        QString caption = host->windowTitle().trimmed().remove(u'*');
        host->setWindowTitle(modified ? caption + u'*' : caption);
    }
    emit ModifiedChanged(modified);
}

TQuestionAnswer TfrmPermissions::DefaultAsk(const QString& text, bool withCancel, bool error)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    const auto answer = error ? QMessageBox::critical(this, QStringLiteral("Error"), text, buttons)
                              : QMessageBox::question(this, QStringLiteral("Confirm"), text, buttons);
    // Any answer other than Yes or No, such as closing the box, becomes Cancel.
    return answer == QMessageBox::Yes ? TQuestionAnswer::Yes : answer == QMessageBox::No ? TQuestionAnswer::No : TQuestionAnswer::Cancel;
}

} // namespace tessaly
