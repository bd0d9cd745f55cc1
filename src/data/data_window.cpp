/*
 * Implements the table data window: TfrmData shows a table's rows in a TDataGrid through a
 * TDataGridModel, while TTableData loads, refreshes or counts them on a worker. Every load follows
 * one order. Detach remembers the selected field name, the row and the column layout, then unhooks
 * the model; StartJob starts the worker; OnRowsStarted shows the arriving rows read-only while a
 * timer widens them; OnJobDone attaches the query so the grid becomes editable and restores the
 * selection. Value searches run on a separate thread with the grid disabled, and Busy or
 * m_searching blocks the other commands meanwhile. OpenDataWindow builds a window from a
 * registered connection and the options.
 */
#include "data/data_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "export/export_dialog.h"
#include "data/field_types.h"
#include "data/filter_dialog.h"
#include "data/memo_cell_delegate.h"
#include "data/memo_window.h"
#include "foundation/message_box.h"
#include "foundation/options/options.h"
#include "platform/ado/connection_string.h"
#include "query/result_cell_text.h"
#include "server/object_kinds.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"

namespace tessaly {

namespace {

// Minimum widths of the five status bar panels. Panel 2 shows the record count, panel 3 the column
// and row, and panel 4 search messages.
const int PanelWidths[5] = {25, 100, 120, 190, 50};

// The current record of the data window's query, as the record clipboard reads it.
class QueryRecord : public TDataSetRecord {
public:
    // The row is the grid's zero-based row and is -1 when no cell is current; HasCurrentRecord
    // rejects that case.
    QueryRecord(TTableData& data, int row) : m_data(data), m_row(row) {}
    bool HasCurrentRecord() const override
    {
        return m_data.Query().Active() && m_row >= 0 && m_row < m_data.Query().RecordCount();
    }
    int RecordFieldCount() const override { return int(m_data.Query().Fields().size()); }
    int FieldDataType(int field) const override { return m_data.FieldType(field); }
    QString FieldName(int field) const override { return m_data.Query().Fields().value(field).FieldName; }
    // Reads the row cache directly by row and field, without moving the query's cursor.
    QVariant FieldValue(int field) const override { return m_data.Query().Rows()->value(m_row, field); }
    TFieldContent FieldContent(int field) const override
    {
        // Memo types read as memo content, the blob and byte types as binary, and all other types
        // as plain text.
        const TFieldType type = m_data.FieldType(field);
        if (type == ftMemo || type == ftFmtMemo)
            return TFieldContent::Memo;
        if (type == ftBlob || type == ftBytes || type == ftVarBytes)
            return TFieldContent::Binary;
        return TFieldContent::Plain;
    }
    QString FieldText(int field) const override
    {
        return ado::RowCacheModel::PlainText(FieldValue(field), m_data.Query().Fields().value(field));
    }

private:
    TTableData& m_data;
    int m_row;
};

} // namespace

// --- TfrmADOChild --------------------------------------------------------------------------------

TfrmADOChild::TfrmADOChild(TTabSheetMDIParent* frame, const QString& caption)
    : TTabSheetMDIChild(frame, caption)
{
}

// Closes the connection and reopens it with a connection string built from the window's provider,
// server, database and credentials. When opening throws, the connection's own error list, joined
// by CR LF, becomes the message; the exception text is used only when that list is empty. Returns
// false with the message in Error().
bool TfrmADOChild::Connect()
{
    Error().Clear();
    SetStatusText(DatabaseName);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ado::Connection& connection = AdoConnection();
    connection.Close();
    connection.ConnectionString =
        ado::BuildConnectionString(ProviderName, ServerName, DatabaseName, LoginName, Password, WindowsAuth);
    connection.ConnectionTimeout = m_connectTimeout;
    connection.CommandTimeout = m_commandTimeout;
    bool ok = true;
    try {
        connection.Open();
    } catch (const std::exception& e) {
        const QStringList errors = connection.Errors();
        Error().SetError(ErrorCode::Failure, errors.isEmpty()
                             ? QStringLiteral("Cannot connect to database: %1").arg(QString::fromStdString(e.what()))
                             : errors.join(QStringLiteral("\r\n")).trimmed());
        ok = false;
    }
    // Reached on both paths, so the wait cursor pushed above is always popped.
    QApplication::restoreOverrideCursor();
    SetStatusText(QString());
    return ok;
}

// --- TDataGrid -----------------------------------------------------------------------------------

void TDataGrid::CommitEdit()
{
    // Only an open cell editor has anything to commit.
    if (state() != EditingState)
        return;
    // The open editor is the grid's child that has the focus.
    QWidget* editor = QApplication::focusWidget();
    // The focus check makes sure the widget is this grid's editor and not a control elsewhere.
    // commitData passes the text through setData, which either posts an edited record or fills the
    // record being inserted.
    if (editor && isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDataGrid::CancelEdit()
{
    if (state() != EditingState)
        return;
    QWidget* editor = QApplication::focusWidget();
    // RevertModelCache drops the typed text without writing it to the model.
    if (editor && isAncestorOf(editor))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// --- TfrmData ------------------------------------------------------------------------------------

TfrmData::TfrmData(TTabSheetMDIParent* frame, const grid::GridBanding& banding, ado::SessionFactory factory)
    : TfrmADOChild(frame, QStringLiteral("Data")), m_data(std::move(factory)), m_banding(banding)
{
    setObjectName(QStringLiteral("frmData"));
    // A replaceable confirmation that Navigate asks for before deleting a record.
    ConfirmDelete = [this] {
        return QMessageBox::question(this, windowTitle(), QStringLiteral("Delete record?"),
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // The grid must exist before the layout object is made, because that object's constructor
    // captures the grid's columns at once.
    BuildLayout();
    BuildActions();
    m_layout = std::make_unique<TDBGridColumnsLayout>(m_grid);
    connect(&m_data, &TTableData::JobDone, this, &TfrmData::OnJobDone);
    connect(&m_data, &TTableData::RowsStarted, this, &TfrmData::OnRowsStarted);
    // Every 40 ms while a job reads rows, ShowArrivedRows widens the grid to the rows read so far.
    m_arrivalTimer = new QTimer(this);
    m_arrivalTimer->setInterval(40);
    connect(m_arrivalTimer, &QTimer::timeout, this, &TfrmData::ShowArrivedRows);
    connect(&m_data, &TTableData::RecordCountShown, this, [this](const QString& text) { SetPanel(2, text); });
    connect(&m_model, &ado::RecordsetModel::PostFailed, this, [](const QString& reason) {
        ShowMessageBox(MessageBoxKind::Error, reason);
    });
    // Main is null when the frame is not a TfrmMain; the paste action then gets no updates from
    // the record clipboard.
    if (TfrmMain* main = Main())
        connect(main, &TfrmMain::RecordClipboardChanged, this, &TfrmData::UpdateActions);
    UpdateActions();
}

TfrmData::~TfrmData()
{
    // Clearing the flag asks a running search to stop, so the wait for its thread can end. The
    // data job is waited for as well.
    m_searching = false;
    if (m_searchThread)
        m_searchThread->wait();
    m_data.WaitForJob();
    // The grid is a child widget that outlives this body, so it is unhooked from the model first.
    m_grid->setModel(nullptr);
}

TfrmMain* TfrmData::Main() const
{
    return qobject_cast<TfrmMain*>(Frame());
}

void TfrmData::BuildLayout()
{
    m_grid = new TDataGrid(this);
    m_grid->setObjectName(QStringLiteral("dbGrid"));
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows have a fixed height of the font height plus 6 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Movable sections let the user reorder columns, and the layout object keeps that order across
    // reloads.
    m_grid->horizontalHeader()->setSectionsMovable(true);
    // The actions added to the grid in BuildActions become its context menu.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // UpdateActions treats a grid with no edit triggers as read-only for copying and pasting
    // records.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    grid::ApplyBanding(m_grid, m_banding);
    m_memoDelegate = new TMemoCellDelegate(m_grid);
    m_memoDelegate->SetBanding(m_banding);
    // The memo button first makes its cell current, because EditMemo works on the current cell.
    connect(m_memoDelegate, &TMemoCellDelegate::ButtonClicked, this, [this](const QModelIndex& index) {
        m_grid->setCurrentIndex(index);
        EditMemo();
    });
    setCentralWidget(m_grid);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // While a job or a search runs the query belongs to its worker.
        if (!Busy() && !m_searching && IsMemoType(m_data.FieldType(index.column())))
            EditMemo();
    });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // A search value belongs to one column, so moving to another column forgets it and
                // disables Find Next.
                if (current.column() != previous.column())
                    m_searchValue.Clear();
                ShowPosition();
                UpdateActions();
            });
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(this);
        panel->setMinimumWidth(PanelWidths[i]);
        // Only the last panel stretches to take the spare width.
        statusBar()->addPermanentWidget(panel, i == 4 ? 1 : 0);
        m_panels << panel;
    }
}

void TfrmData::BuildActions()
{
    // The index i passed to Navigate is the action's position in this list. The order here must
    // therefore match the nb constants that Navigate switches on and that UpdateActions uses to
    // index m_navigator.
    auto* navigator = addToolBar(QStringLiteral("Navigator"));
    navigator->setObjectName(QStringLiteral("dbNavigator"));
    const QStringList names = {QStringLiteral("First"), QStringLiteral("Prior"), QStringLiteral("Next"),
                               QStringLiteral("Last"),  QStringLiteral("Insert"), QStringLiteral("Delete"),
                               QStringLiteral("Edit"),  QStringLiteral("Post"),   QStringLiteral("Cancel")};
    const QStringList glyphs = {QStringLiteral("|<"), QStringLiteral("<"), QStringLiteral(">"),
                                QStringLiteral(">|"), QStringLiteral("+"), QStringLiteral("-"),
                                QStringLiteral("^"),  QStringLiteral("\u2713"), QStringLiteral("x")};
    for (int i = 0; i < names.size(); ++i) {
        QAction* action = navigator->addAction(glyphs[i]);
        action->setToolTip(names[i]);
        action->setObjectName(QStringLiteral("nb") + names[i]);
        connect(action, &QAction::triggered, this, [this, i] { Navigate(i); });
        m_navigator << action;
    }

    auto* tools = addToolBar(QStringLiteral("Data"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    // A hint has the form "tool tip|status tip": the tool tip is the text before the first bar,
    // and the status tip is the trimmed text after the last one. For example, "Copy Value|Copy
    // selected field value to clipboard" splits into those two parts; a hint without a bar gives
    // the whole hint to both.
    auto make = [this](const QString& caption, const QString& hint, const QKeySequence& key = {}) {
        auto* action = new QAction(caption, this);
        action->setStatusTip(hint.section(u'|', -1).trimmed());
        action->setToolTip(hint.section(u'|', 0, 0));
        if (!key.isEmpty()) {
            action->setShortcut(key);
            // The shortcut fires only while the focus is inside this window, so Ctrl+C and Ctrl+V
            // typed in other windows are not taken.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // Adding the action to the window makes its shortcut work even when the action is on no
        // toolbar.
        addAction(action);
        return action;
    };
    actAddFilter = make(QStringLiteral("Add Filter"), QStringLiteral("Add Filter"), Qt::Key_F2);
    actRemove = make(QStringLiteral("Remove Filter/Sort"), QStringLiteral("Remove Filter/Sort|Remove filter and sort"), Qt::Key_F3);
    actRefresh = make(QStringLiteral("Refresh"), QStringLiteral("Refresh"), Qt::Key_F5);
    actSortAsc = make(QStringLiteral("Sort Ascending"), QStringLiteral("Sort Ascending"));
    actSortDesc = make(QStringLiteral("Sort Descending"), QStringLiteral("Sort Descending"));
    actMultiColumnsSort = make(QStringLiteral("Multiple Columns Sort"),
                               QStringLiteral("Multiple Columns Sort is OFF| Multiple columns sort is disabled"));
    actMultiColumnsSort->setCheckable(true);
    actFindFirstValue = make(QStringLiteral("Find Value"), QStringLiteral("Find First Value|Find first value in selected column"),
                             QKeySequence(Qt::CTRL | Qt::Key_F));
    actFindNextValue = make(QStringLiteral("Find Next Value"), QStringLiteral("Find Next Value|Find next value in selected column"),
                            QKeySequence(Qt::CTRL | Qt::Key_N));
    actStopSearch = make(QStringLiteral("Stop Value Search"), QStringLiteral("Stop search|Stop value search"),
                         QKeySequence(Qt::CTRL | Qt::Key_End));
    actCopyFieldValue = make(QStringLiteral("Copy Value"), QStringLiteral("Copy Value|Copy selected field value to clipboard"));
    actExport = make(QStringLiteral("Export ..."), QStringLiteral("Export Data|Export data"));
    actRecordCount = make(QStringLiteral("Record Count"),
                          QStringLiteral("Record Count|Count number of records and display in the status bar"));
    actCopyRecord = make(QStringLiteral("Copy Record"), QStringLiteral("Copy Record|Copy current record into clipboard"),
                         QKeySequence(Qt::CTRL | Qt::Key_C));
    actPasteRecord = make(QStringLiteral("Paste Record"), QStringLiteral("Paste Record|Paste record from clipboard"),
                          QKeySequence(Qt::CTRL | Qt::Key_V));
    actHideColumn = make(QStringLiteral("Hide Column"), QStringLiteral("Hide Column|Hide selected column"));
    actVisibleColumns = make(QStringLiteral("Visible Columns ..."), QStringLiteral("Visible Columns|Hide or show grid columns"));

    connect(actAddFilter, &QAction::triggered, this, &TfrmData::AddFilter);
    connect(actRemove, &QAction::triggered, this, &TfrmData::RemoveFilterSort);
    connect(actRefresh, &QAction::triggered, this, &TfrmData::Refresh);
    connect(actSortAsc, &QAction::triggered, this, &TfrmData::SortAscending);
    connect(actSortDesc, &QAction::triggered, this, &TfrmData::SortDescending);
    connect(actMultiColumnsSort, &QAction::triggered, this, &TfrmData::SetMultiColumnSort);
    connect(actFindFirstValue, &QAction::triggered, this, &TfrmData::AskFindValue);
    connect(actFindNextValue, &QAction::triggered, this, &TfrmData::FindNextValue);
    connect(actStopSearch, &QAction::triggered, this, &TfrmData::StopSearch);
    connect(actCopyFieldValue, &QAction::triggered, this, &TfrmData::CopyValue);
    connect(actExport, &QAction::triggered, this, [this] {
        // Export is offered only for an open query with no job running.
        if (m_data.Query().Active() && !m_data.Busy())
            ShowExportDialog(&m_data.Query());
    });
    connect(actRecordCount, &QAction::triggered, this, &TfrmData::CountRecords);
    connect(actCopyRecord, &QAction::triggered, this, &TfrmData::CopyRecord);
    connect(actPasteRecord, &QAction::triggered, this, &TfrmData::PasteRecord);
    connect(actHideColumn, &QAction::triggered, this, &TfrmData::HideColumn);
    connect(actVisibleColumns, &QAction::triggered, this, &TfrmData::ShowVisibleColumns);

    // The Tools menu and the grid's context menu share these groups.
    const QList<QList<QAction*>> groups = {
        {actAddFilter, actRemove, actRefresh},
        {actSortAsc, actSortDesc, actMultiColumnsSort},
        {actFindFirstValue, actFindNextValue, actStopSearch},
        {actCopyFieldValue, actExport, actRecordCount},
        {actCopyRecord, actPasteRecord},
        {actHideColumn, actVisibleColumns}};
    auto* menu = new QMenu(QStringLiteral("&Tools"), this);
    for (int g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            menu->addSeparator();
            // A menu separator belongs to its menu, so the grid gets its own separator action.
            auto* separator = new QAction(m_grid);
            separator->setSeparator(true);
            m_grid->addAction(separator);
        }
        for (QAction* action : groups[g]) {
            menu->addAction(action);
            m_grid->addAction(action);
        }
    }
    AddChildMenu(menu);
    // The toolbar carries only the filter, sort, search and count commands.
    for (QAction* action : {actAddFilter, actRemove, actRefresh, actSortAsc, actSortDesc, actMultiColumnsSort,
                            actFindFirstValue, actFindNextValue, actStopSearch, actRecordCount})
        tools->addAction(action);
}

QString TfrmData::Panel(int index) const
{
    // value() yields null for an index outside the panels, so an unknown panel reads as empty.
    return m_panels.value(index) ? m_panels[index]->text() : QString();
}

void TfrmData::SetPanel(int index, const QString& text)
{
    if (QLabel* panel = m_panels.value(index))
        panel->setText(text);
}

QString TfrmData::GetTabCaption() const
{
    return DatabaseName + u'\\' + m_data.TableName;
}

QString TfrmData::GetWindowCaption() const
{
    // With login sa, server HOST, database Sales and table Orders this gives sa@HOST\Sales\Orders.
    // Windows authentication leaves out the login and the at sign.
    const QString who = WindowsAuth ? ServerName : LoginName + u'@' + ServerName;
    return who + u'\\' + DatabaseName + u'\\' + m_data.TableName;
}

void TfrmData::RebuildCaption()
{
    SetTitle(GetTabCaption());
}

int TfrmData::SelectedField() const
{
    // While a job runs the query belongs to its worker: only the grid is asked.
    if (m_model.columnCount() == 0 || (!Busy() && !m_data.Query().Active()))
        return -1;
    // The result is the current cell's model column, which is also the header's logical index.
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.column() : -1;
}

void TfrmData::SelectField(int field)
{
    if (field < 0 || field >= m_model.columnCount())
        return;
    // The current row is kept (row 0 when there is none) and clamped to the last row.
    const int row = std::max(0, m_grid->currentIndex().row());
    m_grid->setCurrentIndex(m_model.index(std::min(row, std::max(0, m_model.rowCount() - 1)), field));
}

// Returns false only when connecting fails, with the reason in Error(). Otherwise the rows arrive
// later through OnRowsStarted and OnJobDone.
bool TfrmData::OpenTable(const QString& name)
{
    m_data.TableName = name;
    SetPanel(2, QString());
    if (!Connect())
        return false;
    Detach();
    m_data.BuildSQL(false);
    StartJob(TTableData::ModeOpen, QStringLiteral("Loading ..."));
    return true;
}

// Must run before every job. It drops an open editor or pending insert, remembers the selection by
// field name so it survives column changes, and releases the query so the grid stops reading it
// while the worker runs.
void TfrmData::Detach()
{
    m_grid->CancelEdit();
    if (m_model.Inserting())
        m_model.CancelInsert();
    const int field = SelectedField();
    if (field >= 0)
        m_selectedFieldName = m_data.Query().Fields().value(field).FieldName;
    m_selectedRow = std::max(0, m_grid->currentIndex().row());
    // The capture taken here is what Reattached restores once the new rows arrive.
    m_layout->Capture();
    m_model.SetRecordset(nullptr);
}

void TfrmData::StartJob(int mode, const QString& status)
{
    SetStatusText(status);
    SetProcessing(true);
    SetPanel(2, QString());
    m_data.StartJob(mode);
    UpdateActions();
}

void TfrmData::Reload()
{
    Detach();
    // A changed filter or sort makes the old row number meaningless, so the selection returns to
    // the first row.
    m_selectedRow = 0;
    m_data.BuildSQL(true);
    StartJob(TTableData::ModeOpen, QStringLiteral("Loading ..."));
}

void TfrmData::Refresh()
{
    // Ignored while the worker or a search holds the query.
    if (Busy() || m_searching)
        return;
    Detach();
    // Unlike Reload, this keeps the remembered row, so the refreshed grid returns to it.
    StartJob(TTableData::ModeRefresh, QStringLiteral("Loading ..."));
}

void TfrmData::RemoveFilterSort()
{
    if (Busy() || m_searching)
        return;
    Detach();
    m_selectedRow = 0;
    m_data.ClearFilterAndSort();
    m_data.BuildSQL(false);
    StartJob(TTableData::ModeOpen, QStringLiteral("Loading ..."));
}

void TfrmData::CountRecords()
{
    if (Busy() || m_searching)
        return;
    Detach();
    // A count job shows no rows while it runs, because OnRowsStarted ignores count mode. OnJobDone
    // then restores the layout and the selection in full.
    StartJob(TTableData::ModeCount, QStringLiteral("Counting ..."));
}

void TfrmData::Sort(int direction)
{
    const int field = SelectedField();
    if (field < 0) {
        // Sorting needs a current column; without one the window only beeps.
        QApplication::beep();
        return;
    }
    // AddSort reports a refusal through its own error, which is shown here. The query is reloaded
    // only when AddSort accepts.
    if (!m_data.AddSort(field, direction)) {
        m_data.Error().Show();
        return;
    }
    Reload();
}

void TfrmData::SetMultiColumnSort(bool on)
{
    m_data.MultiColumnSort = on;
    // The check mark and both tips are set here, so calling this directly leaves the action
    // consistent too.
    actMultiColumnsSort->setChecked(on);
    actMultiColumnsSort->setToolTip(on ? QStringLiteral("Multiple Columns Sort is ON") : QStringLiteral("Multiple Columns Sort is OFF"));
    actMultiColumnsSort->setStatusTip(on ? QStringLiteral("Multiple columns sort is enabled")
                                         : QStringLiteral("Multiple columns sort is disabled"));
}

void TfrmData::AddFilter()
{
    const int field = SelectedField();
    if (field < 0) {
        QApplication::beep();
        return;
    }
    const QString name = m_data.Query().Fields()[field].FieldName;
    // The filter dialog is made once and reused for later filters.
    if (!m_filterDialog)
        m_filterDialog = new TfrmFilterClause(QApplication::activeWindow());
    const QModelIndex cell = m_grid->currentIndex();
    // The raw value fills the dialog. The text shown beside it is the cell's display text, except
    // for dates.
    const QVariant value = cell.data(Qt::EditRole);
    // Dates go in a form the filter reads back whatever the display format.
    const QString text = IsDateClass(m_data.FieldType(field)) && value.isValid()
        ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        : cell.data(Qt::DisplayRole).toString();
    m_filterDialog->SetField(name, m_data.FieldType(field), m_data.ClauseFor(name), value, text);
    if (m_filterDialog->exec() == QDialog::Accepted)
        ApplyFilter(m_filterDialog->Criterion(), m_filterDialog->ClauseValue());
}

void TfrmData::ApplyFilter(const QString& criterion, const QVariant& value)
{
    const int field = SelectedField();
    if (field < 0)
        return;
    const QString name = m_data.Query().Fields()[field].FieldName;
    m_data.SetClause(name, m_data.FieldType(field), criterion, value);
    // Reload rebuilds the SQL with the new clause and returns to the first row.
    Reload();
    m_grid->setFocus();
}

void TfrmData::OnJobDone()
{
    // Stopped first so that no arrival tick runs while the job's outcome is handled.
    m_arrivalTimer->stop();
    SetProcessing(false);
    SetStatusText(QString());
    if (m_data.Succeeded()) {
        RebuildCaption();
    } else {
        // A failed job with no error code is reported as a general failure.
        Error().SetError(m_data.Error().Code ? m_data.Error().Code : ErrorCode::Failure, m_data.Error().Message);
        if (Frame())
            Frame()->ActivateChild(this);
        Error().Show();
    }
    // Any error code closes the window after the message, through its MDI sub-window when it has
    // one. JobFinished is still emitted before the close.
    if (m_data.Error().Code != ErrorCode::None) {
        emit JobFinished();
        if (SubWindow())
            SubWindow()->close();
        else
            close();
        return;
    }
    m_arrivalTimer->stop();
    // True when the rows read during the job are already on screen. In that case OnRowsStarted
    // already applied the memo buttons and the layout, so only the current cell is restored.
    // Otherwise, as after a count, Reattached applies them now.
    const bool shownWhileRead = m_model.Rows() && m_model.Rows() == m_data.Query().Rows();
    // Attaching the query as the recordset is what turns editing on.
    m_model.SetRecordset(&m_data.Query());
    if (!shownWhileRead)
        Reattached();
    else
        RestoreCurrent();
    UpdateActions();
    ShowPosition();
    emit JobFinished();
}

void TfrmData::SetMemoButtons()
{
    const QList<ado::Field>& fields = m_model.Fields();
    // Columns that are not memos get the default delegate back, so a memo button does not linger
    // after the columns change.
    for (int column = 0; column < fields.size(); ++column)
        m_grid->setItemDelegateForColumn(column, IsMemoType(FieldTypeOf(fields[column])) ? m_memoDelegate : nullptr);
}

void TfrmData::Reattached()
{
    SetMemoButtons();
    m_layout->Restore();
    RestoreCurrent();
}

void TfrmData::RestoreCurrent()
{
    int field = -1;
    // The remembered field is found by name with letter case ignored; column 0 is used when it has
    // gone.
    for (int i = 0; i < m_model.Fields().size() && field < 0; ++i)
        if (m_model.Fields()[i].FieldName.compare(m_selectedFieldName, Qt::CaseInsensitive) == 0)
            field = i;
    // Only a grid without a current cell is moved, so a user who already picked a cell while rows
    // arrive keeps it. With remembered row 500 and 120 rows in, row 119 becomes current, and later
    // ticks leave it there.
    if (m_model.rowCount() > 0 && !m_grid->currentIndex().isValid())
        m_grid->setCurrentIndex(m_model.index(std::min(m_selectedRow, m_model.rowCount() - 1), std::max(0, field)));
}

void TfrmData::OnRowsStarted()
{
    // The rows are shown, read-only, while the worker still reads them; the grid becomes editable
    // when the job is done.
    if (!Busy() || m_data.Mode() == TTableData::ModeCount)
        return;
    // The model shows the worker's growing row cache with its fields, starting with the rows
    // already read.
    m_model.SetRows(m_data.ArrivingRows(), m_data.ArrivingFields());
    Reattached();
    m_arrivalTimer->start();
}

void TfrmData::ShowArrivedRows()
{
    // Each tick widens the grid to the number of rows read so far.
    if (const auto rows = m_model.Rows())
        m_model.SetVisibleRows(rows->count());
    RestoreCurrent();
    ShowPosition();
}

void TfrmData::ShowPosition()
{
    SetPanel(4, QString());
    const QModelIndex current = m_grid->currentIndex();
    // Column and row are shown counting from 1.
    if (current.isValid())
        SetPanel(3, QStringLiteral("Col: %1, Row: %2").arg(current.column() + 1).arg(current.row() + 1));
}

void TfrmData::UpdateActions()
{
    // Commands need a finished job, an open query and the model attached to that query.
    const bool open = !Busy() && m_data.Query().Active() && m_model.GetRecordset();
    const QList<QAction*> all = {actAddFilter,    actRemove,       actRefresh,      actSortAsc,     actSortDesc,
                                 actMultiColumnsSort, actFindFirstValue, actFindNextValue, actStopSearch,
                                 actCopyFieldValue, actExport,     actRecordCount,  actCopyRecord,  actPasteRecord,
                                 actHideColumn,   actVisibleColumns};
    if (!open || m_searching) {
        for (QAction* action : all)
            action->setEnabled(false);
        for (QAction* action : m_navigator)
            action->setEnabled(false);
        // During a search only Stop Search can be used, and not for a find-first search, which
        // holds the wait cursor until it ends.
        actStopSearch->setEnabled(m_searching && !m_findFirstMode);
        return;
    }
    const int field = SelectedField();
    const bool filterable = field >= 0 && IsFilterableType(m_data.FieldType(field));
    actAddFilter->setEnabled(filterable);
    actRemove->setEnabled(m_data.SqlLines().size() > 1);
    actRefresh->setEnabled(true);
    actExport->setEnabled(true);
    actRecordCount->setEnabled(true);
    actVisibleColumns->setEnabled(true);
    actSortAsc->setEnabled(true);
    actSortDesc->setEnabled(true);
    actHideColumn->setEnabled(field >= 0);
    actCopyFieldValue->setEnabled(field >= 0);
    const bool editable = m_grid->editTriggers() != QAbstractItemView::NoEditTriggers;
    // Copying and pasting records are refused while a new record is open.
    actCopyRecord->setEnabled(editable && m_grid->currentIndex().isValid() && !m_model.Inserting());
    actPasteRecord->setEnabled(editable && Main() && !Main()->RecordClipboard().empty() && !m_model.Inserting());
    actMultiColumnsSort->setEnabled(true);
    actFindFirstValue->setEnabled(filterable);
    // Find Next needs a search value that has a known field type and parsed as valid.
    actFindNextValue->setEnabled(filterable && m_searchValue.FieldType != ftUnknown && m_searchValue.Valid);
    actStopSearch->setEnabled(false);

    const int rows = m_model.rowCount();
    const int row = m_grid->currentIndex().row();
    const bool inserting = m_model.Inserting();
    // row is -1 when no cell is current. Then First, Prior and Next stay off, while Last is on if
    // there are rows. All moves are off while a record is inserted.
    m_navigator[nbFirst]->setEnabled(!inserting && row > 0);
    m_navigator[nbPrior]->setEnabled(!inserting && row > 0);
    m_navigator[nbNext]->setEnabled(!inserting && row >= 0 && row + 1 < rows);
    m_navigator[nbLast]->setEnabled(!inserting && row + 1 < rows);
    m_navigator[nbInsert]->setEnabled(!inserting);
    m_navigator[nbDelete]->setEnabled(!inserting && rows > 0);
    m_navigator[nbEdit]->setEnabled(!inserting && rows > 0);
    // Post and Cancel apply to a pending insert or to an open cell editor.
    m_navigator[nbPost]->setEnabled(inserting || m_grid->Editing());
    m_navigator[nbCancel]->setEnabled(inserting || m_grid->Editing());
}

void TfrmData::Navigate(int action)
{
    if (Busy() || m_searching || !m_model.GetRecordset())
        return;
    // The column is kept and the row moves. For example, Next from row 4 of 10 goes to row 5, and
    // Next from the last row stays there.
    const int column = std::max(0, m_grid->currentIndex().column());
    const int rows = m_model.rowCount();
    int row = m_grid->currentIndex().row();
    switch (action) {
    case nbFirst: row = 0; break;
    case nbPrior: row = std::max(0, row - 1); break;
    // With no current cell Next goes to row 0. In an empty grid rows - 1 is -1, and nothing moves.
    case nbNext: row = std::min(rows - 1, row + 1); break;
    case nbLast: row = rows - 1; break;
    case nbInsert:
        if (m_model.BeginInsert())
            row = m_model.InsertRow();
        break;
    case nbDelete:
        // Nothing is deleted without a current row and a confirmation. Afterwards the row is
        // clamped to the new last row.
        if (row >= 0 && row < rows && ConfirmDelete && ConfirmDelete())
            m_model.DeleteRecord(row);
        row = std::min(row, m_model.rowCount() - 1);
        break;
    case nbEdit:
        m_grid->edit(m_grid->currentIndex());
        break;
    case nbPost:
        // The open editor is committed first so its value reaches the record before the post. A
        // failed post leaves the insert open, and its reason arrives through the model's
        // PostFailed signal.
        m_grid->CommitEdit();
        if (m_model.Inserting())
            m_model.PostInsert();
        row = std::min(row, m_model.rowCount() - 1);
        break;
    case nbCancel:
        m_grid->CancelEdit();
        // Cancels a pending insert; when there is none, only the editor is dropped.
        m_model.CancelInsert();
        row = std::min(row, m_model.rowCount() - 1);
        break;
    }
    // Edit keeps the cursor where it is. A row of -1 means an empty grid, so there is no move.
    if (row >= 0 && action != nbEdit) {
        m_grid->setCurrentIndex(m_model.index(row, column));
        m_grid->scrollTo(m_grid->currentIndex());
    }
    UpdateActions();
}

// --- value search --------------------------------------------------------------------------------

void TfrmData::AskFindValue()
{
    SetPanel(4, QString());
    const int field = SelectedField();
    if (field < 0)
        return;
    bool ok = false;
    // The dialog is prefilled with the current cell's displayed text.
    const QString answer = QInputDialog::getText(this, QStringLiteral("Search Column: ") + m_data.Query().Fields()[field].FieldName,
                                                 QStringLiteral("Search Value:"), QLineEdit::Normal,
                                                 m_grid->currentIndex().data(Qt::DisplayRole).toString(), &ok);
    if (ok)
        FindValue(answer);
}

void TfrmData::FindValue(const QString& answer)
{
    SetPanel(4, QString());
    const int field = SelectedField();
    // A blank answer starts no search.
    if (field < 0 || answer.trimmed().isEmpty())
        return;
    m_searchValue.Clear();
    m_searchValue.FieldName = m_data.Query().Fields()[field].FieldName.trimmed();
    // The field type is set before the value so the value is read as that type. A value that does
    // not fit leaves Valid false, and StartSearch reports it.
    m_searchValue.SetFieldType(m_data.FieldType(field));
    m_searchValue.SetValue(answer);
    StartSearch(true);
}

void TfrmData::FindNextValue()
{
    // Reuses the value of the last search and searches on from the current cell.
    StartSearch(false);
}

void TfrmData::StopSearch()
{
    // The search thread was handed this flag, and clearing it is how the search is asked to stop.
    m_searching = false;
}

void TfrmData::StartSearch(bool findFirst)
{
    // Refused while a job or another search runs, or when the query is closed.
    if (Busy() || m_searching || !m_data.Query().Active())
        return;
    if (!m_searchValue.Valid) {
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("Cannot search invalid value '") + m_searchValue.ValueText() + u'\'');
        return;
    }
    m_findFirstMode = findFirst;
    SetStatusText(QStringLiteral("Searching..."));
    Error().Clear();
    m_searching = true;
    SetPanel(4, QString());
    // The worker moves the query's cursor from the grid's current record.
    const QModelIndex current = m_grid->currentIndex();
    // RecNo counts from 1, so grid row 4 becomes record 5. With no current cell the search starts
    // at the first record.
    m_data.Query().SetRecNo(current.isValid() ? current.row() + 1 : 1);
    // The grid is disabled so the user cannot move while the worker moves the query's cursor.
    m_grid->setEnabled(false);
    UpdateActions();
    if (findFirst)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // The thread gets the query, the search value, the mode, and the m_searching flag that
    // StopSearch and the destructor clear.
    auto* thread = new TValueSearchThread(m_data.Query(), m_searchValue, findFirst, m_searching);
    m_searchThread = thread;
    // The connection is queued, so OnSearchDone runs on the interface thread after the worker
    // signals.
    connect(thread, &TValueSearchThread::Done, this, &TfrmData::OnSearchDone, Qt::QueuedConnection);
    thread->start();
}

void TfrmData::OnSearchDone()
{
    auto* thread = m_searchThread;
    // The thread must have fully finished before it is deleted.
    thread->wait();
    const TValueSearchResult result = thread->Result;
    delete thread;
    m_searchThread = nullptr;
    m_searching = false;
    SetPanel(4, QString());
    SetPanel(2, QString());
    m_grid->setEnabled(true);
    SetStatusText(QString());
    if (!result.Error.isEmpty())
        Error().SetError(ErrorCode::Failure, result.Error);
    const int column = std::max(0, m_grid->currentIndex().column());
    // The found record is where the worker left the query's cursor: RecNo 5 selects grid row 4 in
    // the same column.
    const int row = m_data.Query().RecNo() - 1;
    if (row >= 0) {
        // Blocking the selection model keeps the currentChanged handler from running for this
        // move. Position and actions are refreshed just below instead.
        const QSignalBlocker block(m_grid->selectionModel());
        m_grid->setCurrentIndex(m_model.index(row, column));
        m_grid->scrollTo(m_grid->currentIndex());
    }
    UpdateActions();
    ShowPosition();
    if (!result.Message.isEmpty())
        SetPanel(4, result.Message);
    if (result.Message.startsWith(QStringLiteral(" Reached")))
        QApplication::beep();
    // The wait cursor was pushed only for a find-first search.
    if (m_findFirstMode)
        QApplication::restoreOverrideCursor();
    m_grid->setFocus();
    emit JobFinished();
}

// --- clipboard, columns, memo --------------------------------------------------------------------

bool TfrmData::CopyRecord()
{
    TfrmMain* main = Main();
    if (!main)
        return false;
    // The record is read through QueryRecord at the grid's current row; a failed copy shows the
    // main window's error.
    const bool ok = main->CopyRecord(QueryRecord(m_data, m_grid->currentIndex().row()));
    if (!ok)
        main->Error().Show();
    UpdateActions();
    return ok;
}

bool TfrmData::PasteRecord()
{
    TfrmMain* main = Main();
    if (!main || main->RecordClipboard().empty())
        return false;
    bool began = false;
    try {
        // typing is true when the user already has a new record open, and BeginInsert then reuses
        // that record.
        const bool typing = m_model.Inserting();
        if (!m_model.BeginInsert())
            throw std::runtime_error("the record cannot be inserted");
        began = !typing;
        const auto& clipboard = main->RecordClipboard();
        const int fields = m_model.columnCount();
        // Clipboard values go into the fields by position, up to the smaller of the two counts.
        // Auto-increment fields are left for the server. The record is filled but not posted.
        for (int i = 0; i < int(clipboard.size()) && i < fields; ++i)
            if (m_data.FieldType(i) != ftAutoInc)
                m_model.SetInsertValue(i, clipboard[i]->Value);
    } catch (const std::exception& e) {
        ShowMessageBox(MessageBoxKind::Error,
                       QStringLiteral("Error while inserting new record: %1.").arg(QString::fromStdString(e.what())));
        // only the record this paste began goes: a new record the user is still typing stays
        if (began)
            m_model.CancelInsert();
        return false;
    }
    // The new row becomes current, in the same column as before.
    m_grid->setCurrentIndex(m_model.index(m_model.InsertRow(), std::max(0, m_grid->currentIndex().column())));
    m_grid->scrollTo(m_grid->currentIndex());
    UpdateActions();
    return true;
}

void TfrmData::CopyValue()
{
    if (TfrmMain* main = Main())
        main->CopyFieldToClipboard(QueryRecord(m_data, m_grid->currentIndex().row()), SelectedField());
}

void TfrmData::HideColumn()
{
    const int field = SelectedField();
    // SelectedField gives a model column, which is the logical index that hideSection takes.
    if (field >= 0)
        m_grid->horizontalHeader()->hideSection(field);
    UpdateActions();
}

void TfrmData::ShowVisibleColumns()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Visible Columns"));
    dialog.resize(231, 248);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("clbColumns"));
    QHeaderView* header = m_grid->horizontalHeader();
    // Columns are listed in their on-screen order, and each item keeps its logical index for the
    // toggle below.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        auto* item = new QListWidgetItem(m_model.headerData(logical, Qt::Horizontal).toString(), list);
        item->setData(Qt::UserRole, logical);
        item->setCheckState(header->isSectionHidden(logical) ? Qt::Unchecked : Qt::Checked);
    }
    // Ticking or unticking an item shows or hides its column at once, so the dialog needs only a
    // Close button.
    connect(list, &QListWidget::itemChanged, &dialog, [header](QListWidgetItem* item) {
        header->setSectionHidden(item->data(Qt::UserRole).toInt(), item->checkState() != Qt::Checked);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.exec();
}

void TfrmData::EditMemo()
{
    if (Busy() || m_searching)
        return;
    const int field = SelectedField();
    if (field < 0) {
        QApplication::beep();
        return;
    }
    // The memo editor runs modally on the current cell and keeps its settings in m_memoParams
    // between uses.
    TfrmMemo memo(m_grid->currentIndex(), this);
    memo.SetDataField(m_data.Query().Fields()[field].FieldName);
    memo.SetParams(&m_memoParams);
    memo.exec();
}

// --- closing -------------------------------------------------------------------------------------

void TfrmData::closeEvent(QCloseEvent* event)
{
    // Closing is refused while the worker or a search uses the query. The window is brought
    // forward so the user sees the explanation.
    if (Busy() || m_searching) {
        if (Frame())
            Frame()->ActivateChild(this);
        ShowMessageBox(MessageBoxKind::Information, Busy()
                           ? QStringLiteral("Cannot close the data window while executing command.")
                           : QStringLiteral("Cannot close the data window while searching value."));
        event->ignore();
        return;
    }
    // Any open editor and pending new record are dropped before the base class decides whether to
    // close.
    m_grid->CancelEdit();
    if (m_model.Inserting())
        m_model.CancelInsert();
    TfrmADOChild::closeEvent(event);
    // Only an accepted close unhooks the grid, then closes the query and then the connection.
    if (event->isAccepted()) {
        m_model.SetRecordset(nullptr);
        m_data.Query().Close();
        m_data.Connection().Close();
    }
}

// --- opening -------------------------------------------------------------------------------------

bool OpenDataWindow(TfrmMain& main, const TRegisteredConnection& connection, const QString& database,
                    const QString& name, int kind)
{
    // Builds a data window from a registered connection and the options, shows it, and starts
    // loading the table. Returns false when connecting fails, with the reason copied to the main
    // window and the window closed.
    const TOptions& options = main.AppOptions();
    auto* window = new TfrmData(&main, main.GridBanding());
    // A blank provider option falls back to SQLOLEDB.1.
    window->ProviderName = options.Provider.trimmed().isEmpty() ? QStringLiteral("SQLOLEDB.1") : options.Provider;
    window->ServerName = connection.ServerName();
    window->WindowsAuth = connection.UsesWindowsAuthentication();
    window->DatabaseName = database;
    window->SetConnectTimeout(options.ConnectionTimeout);
    window->SetCommandTimeout(options.CommandTimeout);
    window->LoginName = connection.LoginName();
    window->Password = connection.Password();
    window->SetTabImage(ObjectKindImageIndex(kind));
    // The cell formatter is built once from the server version and the date options, and the
    // lambda holds its own copy, so the formatter stays valid after this function returns.
    const TResultCellText cellText(connection.ServerVersion(), options.AlwaysShowTime(), options.DateTimeFormat());
    window->Model().SetFormatter([cellText](const QVariant& value, const ado::Field& field) {
        return cellText.Text(value, field);
    });
    window->SubWindow()->show();
    // true only means the load has started; its outcome is handled by OnJobDone.
    if (!window->OpenTable(name)) {
        // An error without a code is passed on as a general failure.
        main.Error().SetError(window->Error().Code ? window->Error().Code : ErrorCode::Failure, window->Error().Message);
        main.ActivateChild(window);
        window->SubWindow()->close();
        return false;
    }
    return true;
}

} // namespace tessaly
