/*
 * Runs the table designer window, an MDI child that edits one table's columns through a
 * TableDesignModel. The constructor builds the actions and menus. OpenTable then connects, obtains
 * the table operations and creates the design, and only after that builds the grid and name box,
 * whose models hold references to the design; it then loads the data types and either a new or an
 * existing table. Each action calls into the design, and Refresh then resets the grid model and
 * recomputes the modified flag and the enabled actions. Saving goes through actCreateTableExecute
 * or SaveChanges, both of which pass TableInUse so the design can refuse while a data window has
 * the table open.
 */
#include "designers/table_designer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "designers/table_session.h"
#include "server/sql_server.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// Image index used for the window's tab and for the icons of the Create and Alter actions.
constexpr int TableTabImage = 4;

// Makes an action of the window with its caption, hint and window-wide shortcut.
QAction* makeAction(QWidget* owner, const QString& caption, const QString& hint, const QKeySequence& key = {})
{
    // The action is owned by the window and added to it. The WidgetWithChildrenShortcut context
    // makes its shortcut answer only while focus is inside this window, so several designer
    // windows can share the same keys.
    auto* action = new QAction(caption, owner);
    SetHint(action, hint);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    owner->addAction(action);
    return action;
}

} // namespace

TfrmTable::TfrmTable(TTabSheetMDIParent* frame, const TRegisteredConnection& connection, const QString& database)
    : TfrmSQLServerChild(frame, connection, QStringLiteral("Table")), m_database(database.trimmed())
{
    setObjectName(QStringLiteral("frmTable"));
    SetTabImage(TableTabImage);
    // The actions and menus exist before the window is first activated, so the frame merges them.
    BuildActions();
}

TfrmTable::~TfrmTable()
{
    // The grid's model refers to the design: let it go first.
    if (m_grid)
        m_grid->setModel(nullptr);
}

void TfrmTable::BuildActions()
{
    m_actCreate = makeAction(this, QStringLiteral("Create &Table"), QStringLiteral("Create Table|Create new table and primary key"),
                             QKeySequence(Qt::CTRL | Qt::Key_T));
    m_actAlter = makeAction(this, QStringLiteral("Alter &Table"), QStringLiteral("Alter Table|Alter table structure and primary key"),
                            QKeySequence(Qt::CTRL | Qt::Key_T));
    m_actAdd = makeAction(this, QStringLiteral("&Add Column"), QStringLiteral("Add Column"), QKeySequence(Qt::CTRL | Qt::Key_A));
    m_actDelete = makeAction(this, QStringLiteral("&Delete Column"), QStringLiteral("Delete Column"), QKeySequence(Qt::CTRL | Qt::Key_D));
    m_actInset = makeAction(this, QStringLiteral("Inset Column"), QStringLiteral("Insert Column|Insert new column"));
    m_actKey = makeAction(this, QStringLiteral("Change Key"), QStringLiteral("Change Key|Include/exclude selected column in primary key"),
                          QKeySequence(Qt::CTRL | Qt::Key_K));
    m_actInset->setEnabled(false);
    // Ctrl+A selects all in an edit box; Insert adds a column from anywhere in the window.
    m_actAdd->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::Key_Insert)});
    m_actCreate->setIcon(ImageListIcon(TableTabImage));
    m_actAlter->setIcon(ImageListIcon(TableTabImage));
    m_actDelete->setIcon(CommandIcon(QStringLiteral("delete")));
    connect(m_actCreate, &QAction::triggered, this, &TfrmTable::actCreateTableExecute);
    connect(m_actAlter, &QAction::triggered, this, &TfrmTable::actCreateTableExecute);
    connect(m_actAdd, &QAction::triggered, this, &TfrmTable::actAddColumnExecute);
    connect(m_actDelete, &QAction::triggered, this, &TfrmTable::actDeleteColumnExecute);
    connect(m_actKey, &QAction::triggered, this, &TfrmTable::actChangePrmKeyExecute);

    auto* tools = addToolBar(QStringLiteral("Table"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The toolbar's save button is its own action, connected to the same slot; ShowMode copies
    // into it the caption, icon and tooltip of whichever of Create or Alter fits the mode.
    m_saveButtonAction = tools->addAction(QString());
    connect(m_saveButtonAction, &QAction::triggered, this, &TfrmTable::actCreateTableExecute);
    tools->addSeparator();
    tools->addAction(m_actAdd);
    tools->addAction(m_actDelete);
    tools->addAction(m_actKey);

    auto* menu = new QMenu(QStringLiteral("&Tools"), this);
    menu->addAction(m_actCreate);
    menu->addAction(m_actAlter);
    menu->addSeparator();
    menu->addAction(m_actAdd);
    menu->addAction(m_actInset);
    menu->addAction(m_actDelete);
    menu->addSeparator();
    menu->addAction(m_actKey);
    // The Tools menu is handed to the frame through AddChildMenu.
    AddChildMenu(menu);

}

void TfrmTable::BuildControls()
{
    // Runs only from OpenTable, once m_design exists: the item model and delegate keep references
    // to the design, and the handlers below use m_design directly.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Table"), central);
    m_name = new QLineEdit(central);
    m_name->setObjectName(QStringLiteral("Name"));
    m_name->setMaxLength(128);
    label->setBuddy(m_name);
    top->addWidget(label);
    top->addWidget(m_name, 1);
    layout->addLayout(top);

    m_grid = new QTableView(central);
    m_grid->setObjectName(QStringLiteral("grdColumns"));
    // The item model is owned by the window and the delegate by the grid.
    m_items = new TableColumnsItemModel(*m_design, this);
    m_grid->setModel(m_items);
    m_grid->setItemDelegate(new TableColumnsDelegate(*m_design, m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->verticalHeader()->setVisible(false);
    // Every column sizes to its contents except Name, which the user can resize and which starts
    // 160 pixels wide.
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionResizeMode(int(TableGridColumn::Name), QHeaderView::Interactive);
    m_grid->setColumnWidth(int(TableGridColumn::Name), 160);
    // The grid's context menu lists the actions added to it below: add, delete and change key.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(m_grid, 1);
    setCentralWidget(central);

    m_grid->addAction(m_actAdd);
    m_grid->addAction(m_actDelete);
    m_grid->addAction(m_actKey);
    m_countPanel = new QLabel(this);
    statusBar()->addPermanentWidget(m_countPanel);

    // textEdited fires only when the user types, so the setText in ShowMode does not feed back
    // into the design.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_design->SetTableName(text);
        RecomputeCaptions();
        UpdateActions();
    });
    // Each cell edit recomputes the window's modified flag from the design, along with which
    // actions are enabled.
    connect(m_items, &TableColumnsItemModel::Edited, this, [this] {
        SetModified(m_design->IsModified());
        UpdateActions();
    });
    // A click on a row's image puts the column into the key or takes it out.
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == int(TableGridColumn::Icon) && m_actKey->isEnabled())
            actChangePrmKeyExecute();
    });
    // Moving the current cell re-evaluates delete and change key, which need a current row.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
}

bool TfrmTable::OpenTable(const QString& table)
{
    // Returns false only when connecting or getting the table operations fails. A table that
    // cannot be loaded still opens, with an error box and an empty grid.
    Error().Clear();
    if (!Connect())
        return false;
    m_tables = TableOperationsOf(Server(), Error());
    if (!m_tables)
        return false;
    TSQLServer* session = &m_tables->Session();
    // The design must exist before BuildControls, which hands references to it to the grid's model
    // and delegate.
    m_design = std::make_unique<TableDesignModel>(*m_tables, m_database);
    BuildControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetProcessingText(QStringLiteral("Loading ..."));
    // A failure to load data types is shown, but loading continues.
    if (!m_tables->LoadDataTypes(m_database))
        session->Error().Show();
    bool ok = true;
    if (table.trimmed().isEmpty()) {
        QStringList existing;
        // If the table list cannot be read, no names are excluded and the new table is named
        // Table1.
        if (session->GetTablesList(m_database))
            existing = session->NameList.Names();
        m_design->StartNew(existing);
    } else {
        ok = m_design->Open(table);
    }
    SetProcessingText(QString());
    QApplication::restoreOverrideCursor();
    if (!ok)
        ShowMessageBox(MessageBoxKind::Error, m_design->ErrorText());
    ShowMode();
    Refresh();
    // A new table puts focus in its name, selected for overtyping; an existing table puts focus in
    // the grid.
    if (m_design->CurrentMode() == TableDesignModel::Mode::New) {
        m_name->setFocus();
        m_name->selectAll();
    } else {
        m_grid->setFocus();
    }
    return true;
}

void TfrmTable::ShowMode()
{
    // An existing table's name is read-only, unfocusable and painted in the button colour so it
    // reads as fixed.
    const bool isNew = m_design->CurrentMode() == TableDesignModel::Mode::New;
    m_name->setText(m_design->TableName());
    m_name->setReadOnly(!isNew);
    m_name->setFocusPolicy(isNew ? Qt::StrongFocus : Qt::NoFocus);
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::Base, isNew ? QApplication::palette().color(QPalette::Base)
                                           : QApplication::palette().color(QPalette::Button));
    m_name->setPalette(palette);
    // Only the action for the current mode is shown, and the toolbar button copies its text, icon
    // and tooltip.
    QAction* save = isNew ? m_actCreate : m_actAlter;
    m_actCreate->setVisible(isNew);
    m_actAlter->setVisible(!isNew);
    m_saveButtonAction->setText(save->text());
    m_saveButtonAction->setIcon(save->icon());
    m_saveButtonAction->setToolTip(save->toolTip());
    RecomputeCaptions();
}

void TfrmTable::Refresh()
{
    // Resets the grid model as a whole, then recomputes the modified flag and the actions; used
    // after any change to the column list.
    m_items->Reset();
    SetModified(m_design->IsModified());
    UpdateActions();
}

QString TfrmTable::GetWindowCaption() const
{
    const QString login = Connection().LoginName();
    const QString server = login.isEmpty() ? Connection().ServerName() : login + QLatin1Char('@') + Connection().ServerName();
    const QString table = m_design && m_design->CurrentMode() == TableDesignModel::Mode::Existing ? m_design->TableName()
                                                                                                  : QStringLiteral("New Table");
    return server + QLatin1Char('\\') + m_database + QLatin1Char('\\') + table;
}

QString TfrmTable::GetTabCaption() const
{
    // Same naming as the window caption without the server part: Sales\Orders for an existing
    // table Orders.
    const QString table = m_design && m_design->CurrentMode() == TableDesignModel::Mode::Existing ? m_design->TableName()
                                                                                                  : QStringLiteral("New Table");
    return m_database + QLatin1Char('\\') + table;
}

void TfrmTable::UpdateActions()
{
    // Does nothing until OpenTable has built the design and the grid.
    if (!m_design || !m_grid)
        return;
    const bool isNew = m_design->CurrentMode() == TableDesignModel::Mode::New;
    m_actAdd->setEnabled(m_design->CanAddColumn());
    m_actDelete->setEnabled(m_design->CanDeleteColumn() && CurrentRow() >= 0);
    m_actKey->setEnabled(m_design->CanChangeKey() && CurrentRow() >= 0);
    // Both carry Ctrl+T: only the one of the current mode may answer it.
    m_actCreate->setEnabled(isNew && m_design->CanCreate());
    m_actAlter->setEnabled(!isNew && m_design->CanAlter());
    m_saveButtonAction->setEnabled(m_design->CanSave());
    // The grid is disabled while there are no columns; this same line also re-enables it after a
    // save has disabled it.
    m_grid->setEnabled(m_design->ColumnCount() > 0);
    m_countPanel->setText(QStringLiteral("Column(s): ") + QString::number(m_design->ColumnCount()));
}

int TfrmTable::CurrentRow() const
{
    // Gives -1 when there is no current cell, or when it points past the last column.
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() && current.row() < m_design->ColumnCount() ? current.row() : -1;
}

bool TfrmTable::TableInUse()
{
    // The table is in use when the main window has a data window for the same server name,
    // database and table name.
    TfrmMain* main = TfrmMain::Instance();
    return main && main->FindDataWindow(Connection().ServerName(), m_database, m_design->TableName());
}

void TfrmTable::actCreateTableExecute()
{
    if (!m_design->CanSave())
        return;
    // Whatever the grid's editor holds goes into the design first.
    if (QWidget* editor = QApplication::focusWidget(); editor && m_grid->isAncestorOf(editor))
        m_grid->setFocus();
    const bool isNew = m_design->CurrentMode() == TableDesignModel::Mode::New;
    const QString question = isNew ? QStringLiteral("Create new table '") + m_design->TableName() + QStringLiteral("' ?")
                                   : QStringLiteral("Alter table '") + m_design->TableName() + QStringLiteral("' ?");
    if (AskQuestion(question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The current cell is remembered because Refresh resets the model; it is restored if its row
    // still exists.
    const QModelIndex previous = m_grid->currentIndex();
    m_grid->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetProcessingText(isNew ? QStringLiteral("Creating ...") : QStringLiteral("Altering ..."));
    // Whatever Save returns, ShowMode and Refresh below redraw the mode and columns the design now
    // holds.
    const bool ok = m_design->Save([this] { return TableInUse(); });
    SetProcessingText(QString());
    QApplication::restoreOverrideCursor();
    ShowMode();
    Refresh();
    if (previous.isValid() && previous.row() < m_design->ColumnCount())
        m_grid->setCurrentIndex(m_items->index(previous.row(), previous.column()));
    // After a success, any warnings the session reported are still shown, in an error box.
    if (!ok)
        ShowMessageBox(MessageBoxKind::Error, m_design->ErrorText());
    else if (!m_design->Warnings().isEmpty())
        ShowMessageBox(MessageBoxKind::Error, m_design->Warnings());
}

void TfrmTable::actAddColumnExecute()
{
    // The new column is last; its Name cell gets focus and is scrolled into view.
    if (!m_design->CanAddColumn() || !m_design->AddColumn())
        return;
    Refresh();
    const QModelIndex cell = m_items->index(m_design->ColumnCount() - 1, int(TableGridColumn::Name));
    m_grid->setFocus();
    m_grid->setCurrentIndex(cell);
    m_grid->scrollTo(cell);
}

void TfrmTable::actDeleteColumnExecute()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    const QString name = m_design->Column(row).Name();
    if (AskQuestion(QStringLiteral("Delete the column '") + name + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    SetProcessingText(QStringLiteral("Deleting ..."));
    // The result is not checked: on refusal DeleteColumn has already told the user, and Refresh
    // redraws either way.
    m_design->DeleteColumn(row, [this] { return TableInUse(); });
    SetProcessingText(QString());
    Refresh();
    // With no columns left, focus goes to the table name. Otherwise it goes to the Name cell of
    // the same row, or of the new last row when the deleted row was last.
    if (m_design->ColumnCount() == 0)
        m_name->setFocus();
    else
        m_grid->setCurrentIndex(m_items->index(std::min(row, m_design->ColumnCount() - 1), int(TableGridColumn::Name)));
}

void TfrmTable::actChangePrmKeyExecute()
{
    const int row = CurrentRow();
    if (row < 0 || !m_design->ToggleKey(row))
        return;
    // Reports only this row as changed rather than resetting the whole model.
    m_items->RowChanged(row);
    SetModified(m_design->IsModified());
    UpdateActions();
}

bool TfrmTable::SaveChanges()
{
    // With nothing to save this succeeds without a server call. On failure the design's message
    // goes into the window's error, and the view is redrawn from the design.
    Error().Clear();
    if (!m_design || !m_design->CanSave())
        return true;
    if (m_design->Save([this] { return TableInUse(); }))
        return true;
    Error().SetError(ErrorCode::Failure, m_design->ErrorText());
    ShowMode();
    Refresh();
    return false;
}

void TfrmTable::closeEvent(QCloseEvent* event)
{
    // A new table without a name has nothing worth keeping.
    if (m_design && m_design->CurrentMode() == TableDesignModel::Mode::New && m_design->TableName().isEmpty())
        SetModified(false);
    TfrmSQLServerChild::closeEvent(event);
}

bool OpenTableDesigner(TfrmMain& main, const TRegisteredConnection& connection, const QString& database, const QString& table)
{
    // The sub-window is shown before loading. On failure the window's error code, or Failure when
    // it is zero, and its message move to the main window, and the window is marked unmodified so
    // closing it is not treated as dropping edits.
    auto* window = new TfrmTable(&main, connection, database);
    window->SubWindow()->show();
    if (!window->OpenTable(table)) {
        main.Error().SetError(window->Error().Code ? window->Error().Code : ErrorCode::Failure, window->Error().Message);
        window->SetModified(false);
        window->SubWindow()->close();
        return false;
    }
    return true;
}

} // namespace tessaly
