/*
 * Hosts the query console in an MDI child window built on the SQL Server memo editor. It adds the
 * console's actions, a second toolbar with the database box, the tools menu entries, a message
 * pane, the Select & Edit grid with its navigator, result-set tabs and eight status panels. Once
 * connected, it creates a TQueryConsole on the editor's own session and follows the console's
 * signals. The console decides what runs and what is shown; the window mirrors its page, status
 * texts, enabled actions, execution line and result windows, and passes user commands back to it.
 * OpenQueryConsoleWindow builds the window from the options and closes it again when opening
 * fails.
 */
#include "query/query_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

#include "export/export_dialog.h"
#include "foundation/message_box.h"
#include "foundation/options/options.h"
#include "query/query_data_window.h"
#include "server/session_factory.h"
#include "shell/main_window.h"

namespace tessaly {

namespace {

// Minimum widths of the eight status panels, in panel order. BuildLayout reads every entry.
const int PanelWidths[8] = {25, 100, 80, 140, 190, 100, 120, 50};

} // namespace

// The actions are built before the layout because the layout puts them on the toolbar and in the
// menu. UpdateActions then runs with no console, so every console command starts disabled:
// TConsoleActions defaults to all false.
TfrmQuery::TfrmQuery(TTabSheetMDIParent* frame, const TRegisteredConnection& connection, TConsoleSettings settings,
                     const grid::GridBanding& banding)
    : TfrmSQLServerMemoEditor(frame, connection, QStringLiteral("Query"), false), m_settings(std::move(settings)),
      m_banding(banding)
{
    setObjectName(QStringLiteral("frmQuery"));
    BuildActions();
    BuildLayout();
    UpdateActions();
}

TfrmQuery::~TfrmQuery()
{
    // The result windows go first, while the console and the pagers they point to still exist.
    ClearResultWindows();
    // The grid's model belongs to the console, which is destroyed next, so the grid is detached
    // from it first.
    m_dbgData->setModel(nullptr);
    m_console.reset(); // before the editor's session it works on
}

// Connects the editor's session first and only then creates the console on it. The console borrows
// that session and does not own it. An empty database name opens the console in master.
bool TfrmQuery::OpenConsole(const QString& database)
{
    Error().Clear();
    SetProcessingText(QStringLiteral("Connecting ..."));
    const bool connected = Connect();
    SetProcessingText(QString());
    if (!connected || !Session())
        return false;
    m_console = std::make_unique<TQueryConsole>(Session(), m_settings);
    m_console->DatabaseName = database.isEmpty() ? QStringLiteral("master") : database;
    m_console->ServerDisplayName = Connection().DisplayName();
    // The console reads the text to run, and the caret line, from the editor's text source.
    m_console->Editor = &TextSource();
    // The signals are hooked up before OpenConsole, so the database list, messages and status the
    // console produces while opening reach the window.
    ConnectConsole();
    if (!m_console->OpenConsole()) {
        // A console error with code 0 is still reported as a failure, so the caller never sees
        // success with a message.
        Error().SetError(m_console->ErrorCode() ? m_console->ErrorCode() : ErrorCode::Failure, m_console->ErrorMessage());
        return false;
    }
    SetDatabase(m_console->DatabaseName); // the completion list's objects; a failure there is no reason to stop
    Error().Clear();
    UpdateActions();
    return true;
}

void TfrmQuery::BuildActions()
{
    // Each action is added to the window itself, which makes its shortcut work anywhere in the
    // window. The hint is split at '|' into tooltip and status tip, as in the result window.
    auto action = [this](const QString& name, const QString& caption, const QString& hint, const QKeySequence& key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut); // the manager beside it has its own F5
        addAction(a);
        return a;
    };
    m_actParseSQLCmd = action(QStringLiteral("actParseSQLCmd"), QStringLiteral("Parse SQL Command"),
                              QStringLiteral("Parse SQL Command"), QKeySequence(Qt::Key_F4));
    m_actExecDmoCmd = action(QStringLiteral("actExecDmoCmd"), QStringLiteral("Execute"),
                             QStringLiteral("Execute|Execute SQL command"), QKeySequence(Qt::Key_F5));
    // "&&" gives a literal "&" in the caption instead of a mnemonic.
    m_actSelectEdit = action(QStringLiteral("actSelectEdit"), QStringLiteral("Select && Edit Data"),
                             QStringLiteral("Select & Edit Data|Execute SELECT command and edit selected data"),
                             QKeySequence(Qt::Key_F6));
    m_actExecDmoAllCmd = action(QStringLiteral("actExecDmoAllCmd"), QStringLiteral("Execute All"),
                                QStringLiteral("Execute All|Execute all SQL commands"), QKeySequence(Qt::Key_F7));
    m_actCancelQuery = action(QStringLiteral("actCancelQuery"), QStringLiteral("Cancel"), QStringLiteral("Cancel Query"),
                              QKeySequence(Qt::CTRL | Qt::Key_F5));
    m_actCommitTrans = action(QStringLiteral("actCommitTrans"), QStringLiteral("Co&mmit Transaction"),
                              QStringLiteral("Commit Transaction|Commit transaction(s)"), QKeySequence(Qt::CTRL | Qt::Key_M));
    m_actRollBackTrans = action(QStringLiteral("actRollBackTrans"), QStringLiteral("Roll &back Transaction"),
                                QStringLiteral("Roll back Transaction|Roll back transaction(s)"), QKeySequence(Qt::CTRL | Qt::Key_B));
    m_actExportData = action(QStringLiteral("actExportData"), QStringLiteral("Export &Data ..."),
                             QStringLiteral("Export Data|Export data"), QKeySequence());
    m_actRefreshDbList = action(QStringLiteral("actRefreshDbList"), QStringLiteral("Refresh Database List"),
                                QStringLiteral("Refresh Database List|Refresh database combo box"),
                                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    m_actRecordCount = action(QStringLiteral("actRecordCount"), QStringLiteral("Record Count"),
                              QStringLiteral("Record Count|Count number of records and display in the status bar"), QKeySequence());
    m_actCopyFieldValue = action(QStringLiteral("actCopyFieldValue"), QStringLiteral("Copy"),
                                 QStringLiteral("Copy|Copy selected field value to clipboard"), QKeySequence());
    m_actCopyMsgTextToClipboard = action(QStringLiteral("actCopyMsgTextToClipboard"), QStringLiteral("Copy Text"),
                                         QStringLiteral("Copy Text|Copy selected text to clipboard"), QKeySequence());
    m_actSelectAllMsgText = action(QStringLiteral("actSelectAllMsgText"), QStringLiteral("Select All"),
                                   QStringLiteral("Select All|Select all text"), QKeySequence());

    connect(m_actParseSQLCmd, &QAction::triggered, this, [this] { Execute(TConsoleRun::Parse); });
    connect(m_actExecDmoCmd, &QAction::triggered, this, [this] { Execute(TConsoleRun::Execute); });
    connect(m_actSelectEdit, &QAction::triggered, this, [this] { Execute(TConsoleRun::SelectEdit); });
    connect(m_actExecDmoAllCmd, &QAction::triggered, this, [this] { Execute(TConsoleRun::ExecuteAll); });
    connect(m_actCancelQuery, &QAction::triggered, this, [this] { if (m_console) m_console->CancelQuery(); });
    connect(m_actCommitTrans, &QAction::triggered, this, [this] { if (m_console) m_console->CommitTransaction(); });
    connect(m_actRollBackTrans, &QAction::triggered, this, [this] { if (m_console) m_console->RollbackTransaction(); });
    // On the Data page with an open recordset, the recordset is exported. Otherwise the current
    // result tab exports its grid. When neither applies, nothing happens.
    connect(m_actExportData, &QAction::triggered, this, [this] {
        if (!m_console)
            return;
        if (m_console->CurrentPage() == TConsolePage::AdoData && m_console->AdoQuery().Active())
            ShowExportDialog(&m_console->AdoQuery());
        else if (auto* window = qobject_cast<TfrmQueryData*>(m_pgBatchResults->currentWidget()))
            window->ExportData();
    });
    connect(m_actRefreshDbList, &QAction::triggered, this, [this] {
        if (!m_console)
            return;
        // A wait cursor is shown while the list reloads. On failure, the console's error is shown
        // to the user.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = m_console->RefreshDatabaseList();
        QApplication::restoreOverrideCursor();
        if (!ok)
            m_console->Error().Show();
    });
    connect(m_actRecordCount, &QAction::triggered, this, [this] { if (m_console) m_console->RecordCount(); });
    // Copies the display text of the current Select & Edit cell. When no cell is current, nothing
    // is copied.
    connect(m_actCopyFieldValue, &QAction::triggered, this, [this] {
        const QModelIndex current = m_dbgData->currentIndex();
        if (current.isValid())
            QApplication::clipboard()->setText(current.data().toString());
    });
}

void TfrmQuery::BuildLayout()
{
    // a row of its own below the editor's, so the database box is always in sight
    addToolBarBreak();
    m_toolBar = addToolBar(QStringLiteral("Query"));
    m_toolBar->setObjectName(QStringLiteral("ToolBarQuery"));
    m_toolBar->addAction(m_actParseSQLCmd);
    m_toolBar->addAction(m_actExecDmoCmd);
    m_toolBar->addAction(m_actSelectEdit);
    m_toolBar->addAction(m_actExecDmoAllCmd);
    m_toolBar->addAction(m_actCancelQuery);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actCommitTrans);
    m_toolBar->addAction(m_actRollBackTrans);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actExportData);
    m_toolBar->addSeparator();
    // The box's items and selection come from FillDatabaseBox. Activating an item asks the console
    // to switch databases.
    m_cbDatabase = new QComboBox(this);
    m_cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    m_cbDatabase->setFixedWidth(145);
    m_toolBar->addWidget(m_cbDatabase);

    QMenu* tools = ToolsMenu();
    tools->addSeparator();
    for (QAction* a : {m_actParseSQLCmd, m_actExecDmoCmd, m_actSelectEdit, m_actExecDmoAllCmd, m_actCancelQuery})
        tools->addAction(a);
    tools->addSeparator();
    tools->addAction(m_actCommitTrans);
    tools->addAction(m_actRollBackTrans);
    tools->addSeparator();
    tools->addAction(m_actExportData);
    tools->addSeparator();
    tools->addAction(m_actRefreshDbList);

    m_msgMemo = new QPlainTextEdit(this);
    m_msgMemo->setObjectName(QStringLiteral("MsgMemo"));
    m_msgMemo->setReadOnly(true);
    m_msgMemo->setFont(Memo()->font());
    m_msgMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_msgMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_actSelectAllMsgText, &QAction::triggered, m_msgMemo, &QPlainTextEdit::selectAll);
    connect(m_actCopyMsgTextToClipboard, &QAction::triggered, m_msgMemo, &QPlainTextEdit::copy);
    // The menu's enabled states are worked out when it opens: both commands are off while a run
    // executes, and Copy Text also needs a selection.
    connect(m_msgMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        const bool executing = m_console && m_console->Executing();
        m_actSelectAllMsgText->setEnabled(!executing);
        m_actCopyMsgTextToClipboard->setEnabled(!executing && m_msgMemo->textCursor().hasSelection());
        menu.addAction(m_actSelectAllMsgText);
        menu.addAction(m_actCopyMsgTextToClipboard);
        menu.exec(m_msgMemo->viewport()->mapToGlobal(at));
    });

    // The Messages page is the memo itself, not a container around it.
    m_tsMessages = m_msgMemo;
    m_tsAdoData = new QWidget(this);
    auto* adoLayout = new QVBoxLayout(m_tsAdoData);
    adoLayout->setContentsMargins(0, 0, 0, 0);
    adoLayout->setSpacing(0);
    auto* navigator = new QToolBar(m_tsAdoData);
    navigator->setObjectName(QStringLiteral("dbNavigator"));
    // The buttons' order matches the cases of NavigateAdo: the button at index i calls
    // NavigateAdo(i).
    const QStringList buttons{QStringLiteral("First"), QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Last"),
                              QStringLiteral("Delete"), QStringLiteral("Edit"), QStringLiteral("Post"), QStringLiteral("Cancel")};
    for (int i = 0; i < buttons.size(); ++i)
        connect(navigator->addAction(buttons[i]), &QAction::triggered, this, [this, i] { NavigateAdo(i); });
    m_dbgData = new QTableView(m_tsAdoData);
    m_dbgData->setObjectName(QStringLiteral("dbgData"));
    m_dbgData->verticalHeader()->setDefaultSectionSize(18);
    m_dbgData->horizontalHeader()->setDefaultSectionSize(100);
    m_dbgData->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_dbgData->addAction(m_actCopyFieldValue);
    m_dbgData->addAction(m_actExportData);
    m_dbgData->addAction(m_actRecordCount);
    grid::ApplyBanding(m_dbgData, m_banding);
    adoLayout->addWidget(navigator);
    adoLayout->addWidget(m_dbgData);
    m_tsAdoData->hide(); // shown as a page once a run produces data

    m_pgBatchResults = new QTabWidget(this);
    m_pgBatchResults->setObjectName(QStringLiteral("pgBatchResults"));
    m_pgBatchResults->setDocumentMode(true);
    // The batch-data page is the result tab widget itself. ShowPage adds it to the page control
    // when the console says it is visible.
    m_tsBatchData = m_pgBatchResults;
    m_tsBatchData->hide();
    // When the user switches result tabs, panel 3 shows that tab's "shown : rows".
    connect(m_pgBatchResults, &QTabWidget::currentChanged, this, [this](int index) {
        auto* window = qobject_cast<TfrmQueryData*>(m_pgBatchResults->widget(index));
        if (window && window->Pager() && m_console)
            m_console->SetStatusPanel(3, window->Pager()->StatusText());
    });

    // Only the Messages tab exists at first. ShowPage inserts the data pages behind it.
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    m_pageControl->addTab(m_tsMessages, QStringLiteral("Messages"));

    // The editor panel the base class built is taken out and put above the page control in a
    // vertical splitter. Both halves get the same stretch factor.
    QWidget* memoPanel = takeCentralWidget();
    m_hSplitter = new QSplitter(Qt::Vertical, this);
    m_hSplitter->setObjectName(QStringLiteral("HSplitter"));
    m_hSplitter->addWidget(memoPanel);
    m_hSplitter->addWidget(m_pageControl);
    m_hSplitter->setStretchFactor(0, 1);
    m_hSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_hSplitter);

    for (int i = 0; i < 8; ++i) {
        auto* panel = new QLabel(this);
        panel->setMinimumWidth(PanelWidths[i]);
        // Panels 2, 3, 4 and 6 are centred. Panel 7 alone gets a stretch factor of 1, so it takes
        // up the width left over.
        if (i == 2 || i == 3 || i == 4 || i == 6)
            panel->setAlignment(Qt::AlignCenter);
        ChildStatusBar()->addPermanentWidget(panel, i == 7 ? 1 : 0);
        m_panels << panel;
    }
}

void TfrmQuery::ConnectConsole()
{
    TQueryConsole* c = m_console.get();
    // The model is set first because the view creates its selection model only then. The connect
    // on the next line needs that selection model.
    m_dbgData->setModel(c->AdoModel());
    connect(m_dbgData->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            m_console->SetStatusPanel(4, QStringLiteral("Col: %1, Row: %2").arg(current.column() + 1).arg(current.row() + 1));
    });
    // A failed post in the Select & Edit grid shows its reason in an error box.
    connect(c->AdoModel(), &ado::RecordsetModel::PostFailed, this, [](const QString& reason) {
        ShowMessageBox(MessageBoxKind::Error, reason);
    });
    connect(c, &TQueryConsole::MessagesReset, m_msgMemo, &QPlainTextEdit::clear);
    connect(c, &TQueryConsole::MessageAppended, m_msgMemo, &QPlainTextEdit::appendPlainText);
    connect(c, &TQueryConsole::PageChanged, this, &TfrmQuery::ShowPage);
    connect(c, &TQueryConsole::StatusChanged, this, &TfrmQuery::ShowStatus);
    connect(c, &TQueryConsole::ActionsChanged, this, &TfrmQuery::UpdateActions);
    connect(c, &TQueryConsole::ResultsReset, this, &TfrmQuery::ClearResultWindows);
    connect(c, &TQueryConsole::ResultSetAdded, this, &TfrmQuery::AddResultWindow);
    connect(c, &TQueryConsole::GutterChanged, this, &TfrmQuery::MarkLine);
    // Every time new Select & Edit data is ready, each column goes back to a width of 100.
    connect(c, &TQueryConsole::AdoDataReady, this, [this] {
        for (int i = 0; i < m_console->AdoModel()->columnCount(); ++i)
            m_dbgData->setColumnWidth(i, 100);
    });
    connect(c, &TQueryConsole::DatabaseChanged, this, &TfrmQuery::FillDatabaseBox);
    // activated is sent only for user choices. m_fillingBox also skips any call that happens while
    // FillDatabaseBox refills the box. A successful switch reloads the completion list's objects
    // for the new database.
    connect(m_cbDatabase, &QComboBox::activated, this, [this](int index) {
        if (m_fillingBox)
            return;
        if (!m_console->ChangeDatabase(m_cbDatabase->itemText(index)))
            m_console->Error().Show();
        else
            SetDatabase(m_console->DatabaseName);
    });
    SetTitle(c->Caption());
    FillDatabaseBox();
    ShowStatus();
}

// The items are replaced only when their count differs from the console's list. The current item
// is then picked by name; a name not in the box gives index -1, which leaves the box with no
// selection.
void TfrmQuery::FillDatabaseBox()
{
    if (!m_console)
        return;
    m_fillingBox = true;
    if (m_cbDatabase->count() != m_console->Databases().size()) {
        m_cbDatabase->clear();
        m_cbDatabase->addItems(m_console->Databases());
    }
    m_cbDatabase->setCurrentIndex(m_cbDatabase->findText(m_console->DatabaseName));
    m_fillingBox = false;
    UpdateActions();
}

// A page is inserted at position at, or at the end when there are fewer tabs: with only Messages
// present, that is position 1. When both data pages are visible, the batch page is inserted at 1
// and pushes the Select & Edit page to 2.
void TfrmQuery::ShowPage()
{
    const auto ensure = [this](QWidget* page, bool visible, const QString& caption, int at) {
        const int index = m_pageControl->indexOf(page);
        if (visible && index < 0)
            m_pageControl->insertTab(std::min(at, m_pageControl->count()), page, caption);
        else if (!visible && index >= 0)
            m_pageControl->removeTab(index);
    };
    ensure(m_tsAdoData, m_console->AdoPageVisible(), QStringLiteral("Data"), 1);
    ensure(m_tsBatchData, m_console->BatchPageVisible(), QStringLiteral("Data"), 1);
    switch (m_console->CurrentPage()) {
    case TConsolePage::Messages: m_pageControl->setCurrentWidget(m_tsMessages); break;
    case TConsolePage::AdoData: m_pageControl->setCurrentWidget(m_tsAdoData); break;
    case TConsolePage::BatchData: m_pageControl->setCurrentWidget(m_tsBatchData); break;
    }
}

// All panels are copied from the console. The processing indicator is on exactly when the
// console's busy text is not empty.
void TfrmQuery::ShowStatus()
{
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setText(m_console->StatusPanel(i));
    const QString busy = m_console->BusyText();
    SetProcessing(!busy.isEmpty());
    SetProcessingText(busy);
}

// The enabled states come from the console's Actions. With no console, every state is false.
void TfrmQuery::UpdateActions()
{
    TfrmSQLServerMemoEditor::UpdateActions();
    if (!m_actParseSQLCmd || !m_dbgData)
        return; // the base calls in while it is built
    const TConsoleActions a = m_console ? m_console->Actions() : TConsoleActions{};
    m_actParseSQLCmd->setEnabled(a.Parse);
    m_actExecDmoCmd->setEnabled(a.Execute);
    m_actSelectEdit->setEnabled(a.SelectEdit);
    m_actExecDmoAllCmd->setEnabled(a.ExecuteAll);
    m_actCancelQuery->setEnabled(a.Cancel);
    m_actCommitTrans->setEnabled(a.Commit);
    m_actRollBackTrans->setEnabled(a.Rollback);
    m_actExportData->setEnabled(a.ExportData);
    m_actRefreshDbList->setEnabled(a.RefreshDbList);
    m_actRecordCount->setEnabled(a.RecordCount);
    // Copy needs a current cell as well as the console's permission.
    m_actCopyFieldValue->setEnabled(a.Copy && m_dbgData->currentIndex().isValid());
    m_cbDatabase->setEnabled(a.ChangeDatabase);
    // the editor's session runs the batch: nothing else may use it meanwhile
    const bool executing = m_console && m_console->Executing();
    // While a run executes, the editor's text cannot be changed and the object browser and list
    // are off.
    Memo()->setReadOnly(executing);
    actObjsBrowser->setEnabled(!executing);
    actObjsList->setEnabled(!executing);
    // Each result window refreshes its own paging commands as well.
    for (TfrmQueryData* window : ResultWindows())
        window->UpdateActions();
}

void TfrmQuery::Execute(TConsoleRun run)
{
    if (!m_console)
        return;
    // The completion popup is closed before the run starts.
    HideCompletion();
    m_console->Execute(run);
}

QList<TfrmQueryData*> TfrmQuery::ResultWindows() const
{
    QList<TfrmQueryData*> windows;
    for (int i = 0; i < m_pgBatchResults->count(); ++i)
        if (auto* window = qobject_cast<TfrmQueryData*>(m_pgBatchResults->widget(i)))
            windows << window;
    return windows;
}

void TfrmQuery::AddResultWindow(TQueryDataPager* pager)
{
    // The window is parented to this form and hosted in the result tab widget.
    auto* window = new TfrmQueryData(pager, m_banding, this, m_pgBatchResults);
    connect(window, &TfrmQueryData::StatusText, this, [this, window](int panel, const QString& text) {
        // A window's status texts reach the status bar only while its tab is the current one.
        if (m_pgBatchResults->currentWidget() == window)
            m_console->SetStatusPanel(panel, text);
    });
    // Tabs are numbered from 1 in the order they are added: the third set of a run gets "Result -
    // 3".
    m_pgBatchResults->addTab(window, QStringLiteral("Result - %1").arg(m_pgBatchResults->count() + 1));
}

// removeTab does not delete the page, so each page is deleted after it is removed. Index 0 is
// taken every time because removing a tab shifts the rest down.
void TfrmQuery::ClearResultWindows()
{
    while (m_pgBatchResults->count() > 0) {
        QWidget* page = m_pgBatchResults->widget(0);
        m_pgBatchResults->removeTab(0);
        delete page;
    }
}

// Loading another file is refused while a run executes. Otherwise the last run's results and
// messages are cleared before the file loads.
void TfrmQuery::OpenRecentFile(int index)
{
    if (m_console && m_console->Executing())
        return;
    if (m_console)
        m_console->ClearResults();
    TfrmSQLServerMemoEditor::OpenRecentFile(index);
}

// The grid banding is read again from the main window and applied to the Select & Edit grid and to
// every result grid. This is skipped before the layout exists or when there is no main window.
void TfrmQuery::OptionsChanged()
{
    TfrmSQLServerMemoEditor::OptionsChanged();
    if (!m_dbgData || !Main())
        return;
    m_banding = Main()->GridBanding();
    grid::ApplyBanding(m_dbgData, m_banding);
    for (TfrmQueryData* window : ResultWindows())
        grid::ApplyBanding(window->DataGrid(), m_banding);
}

bool TfrmQuery::LoadAssistantFields(const QString& name, int kind, QStringList& fields)
{
    // the session is the running batch's while the console executes
    if (m_console && m_console->Executing())
        return false;
    // Returning false while executing gives the completion no fields, rather than querying the
    // busy session.
    return TfrmSQLServerMemoEditor::LoadAssistantFields(name, kind, fields);
}

void TfrmQuery::MarkLine(int line)
{
    Memo()->SetExecutionLine(line);
}

// With no current cell, row 0 and column 0 are used. Prior stops at row 0 and Next at the last
// row. Delete and Edit need a current cell. Post only moves focus back to the grid and sets the
// same index again. Cancel resets the view.
void TfrmQuery::NavigateAdo(int how)
{
    if (!m_console)
        return;
    auto* model = m_console->AdoModel();
    const int rows = model->rowCount();
    QModelIndex current = m_dbgData->currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const int row = current.isValid() ? current.row() : 0;
    switch (how) {
    case 0: m_dbgData->setCurrentIndex(model->index(0, column)); break;
    case 1: m_dbgData->setCurrentIndex(model->index(std::max(0, row - 1), column)); break;
    case 2: m_dbgData->setCurrentIndex(model->index(std::min(rows - 1, row + 1), column)); break;
    case 3: m_dbgData->setCurrentIndex(model->index(rows - 1, column)); break;
    case 4:
        if (current.isValid())
            model->DeleteRecord(row);
        break;
    case 5:
        if (current.isValid())
            m_dbgData->edit(current);
        break;
    case 6: // post: the open cell editor hands its value to the model, which posts it
        m_dbgData->setFocus();
        m_dbgData->setCurrentIndex(current);
        break;
    case 7:
        m_dbgData->reset();
        break;
    }
}

void TfrmQuery::closeEvent(QCloseEvent* event)
{
    // Without a console the window closes as the base class decides.
    if (!m_console) {
        TfrmSQLServerMemoEditor::closeEvent(event);
        return;
    }
    switch (m_console->CloseQuery()) {
    case TCloseAnswer::RefuseExecuting:
        // The window is brought to the front so the user sees which console refuses to close.
        if (SubWindow())
            SubWindow()->raise();
        ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Cannot close the SQL console while executing command."));
        event->ignore();
        return;
    case TCloseAnswer::AskCommit:
        if (SubWindow())
            SubWindow()->raise();
        if (QMessageBox::question(this, QApplication::applicationName(),
                                  QStringLiteral("Commit transaction(s) associated with the current connection ?"),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            // After a commit the close is still ignored, so the user closes again once the
            // transaction is gone. Answering No closes without committing.
            if (!m_console->CommitTransaction())
                m_console->Error().Show();
            event->ignore();
            return;
        }
        break;
    case TCloseAnswer::Close:
        break;
    }
    TfrmSQLServerMemoEditor::closeEvent(event);
}

// Builds the window from the application options and shows its sub-window before connecting, so
// the wait cursor has a window behind it. On failure, the window's error moves to the main window
// (reported as a failure when its code is 0), the window is closed and nullptr is returned.
QWidget* OpenQueryConsoleWindow(TfrmMain& main, const TRegisteredConnection& connection, const QString& database)
{
    const TOptions& options = main.AppOptions();
    TConsoleSettings settings;
    // A blank provider option falls back to the same provider as the settings' default.
    settings.ProviderName = options.Provider.trimmed().isEmpty() ? QStringLiteral("SQLOLEDB.1") : options.Provider;
    settings.CommandTimeout = options.CommandTimeout;
    settings.ImplicitTransaction = options.ImplicitTransaction;
    settings.AlwaysShowTime = options.AlwaysShowTime();
    settings.DateTimeFormat = options.DateTimeFormat();
    settings.ShowGridBands = options.ShowGridBands;
    auto* window = new TfrmQuery(&main, connection, settings, main.GridBanding());
    window->SubWindow()->show();
    // The current options are applied to the fresh window before it connects.
    window->OptionsChanged();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = window->OpenConsole(database);
    QApplication::restoreOverrideCursor();
    if (!opened) {
        main.Error().SetError(window->Error().Code ? window->Error().Code : ErrorCode::Failure, window->Error().Message);
        window->SubWindow()->close();
        return nullptr;
    }
    window->Memo()->setFocus();
    return window;
}

} // namespace tessaly
