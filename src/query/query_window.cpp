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

#include "foundation/message_box.h"
#include "foundation/options/options.h"
#include "query/query_data_window.h"
#include "server/session_factory.h"
#include "shell/main_window.h"

namespace tessaly {

namespace {

const int PanelWidths[8] = {25, 100, 80, 140, 190, 100, 120, 50};

QColor colorOf(TColor color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

} // namespace

TfrmQuery::TfrmQuery(TTabSheetMDIParent* frame, std::unique_ptr<TQueryConsole> console, const grid::GridBanding& banding)
    : TTabSheetMDIChild(frame, QStringLiteral("Query")), m_console(std::move(console)), m_banding(banding)
{
    setObjectName(QStringLiteral("frmQuery"));
    BuildActions();
    BuildLayout();
    ConnectConsole();
    UpdateActions();
}

TfrmQuery::~TfrmQuery()
{
    ClearResultWindows();
    m_dbgData->setModel(nullptr);
}

void TfrmQuery::BuildActions()
{
    auto action = [this](const QString& name, const QString& caption, const QString& hint, const QKeySequence& key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    m_actParseSQLCmd = action(QStringLiteral("actParseSQLCmd"), QStringLiteral("Parse SQL Command"),
                              QStringLiteral("Parse SQL Command"), QKeySequence(Qt::Key_F4));
    m_actExecDmoCmd = action(QStringLiteral("actExecDmoCmd"), QStringLiteral("Execute"),
                             QStringLiteral("Execute|Execute SQL command"), QKeySequence(Qt::Key_F5));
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
    connect(m_actCancelQuery, &QAction::triggered, this, [this] { m_console->CancelQuery(); });
    connect(m_actCommitTrans, &QAction::triggered, this, [this] { m_console->CommitTransaction(); });
    connect(m_actRollBackTrans, &QAction::triggered, this, [this] { m_console->RollbackTransaction(); });
    connect(m_actExportData, &QAction::triggered, this, [] {
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("The export dialog is not available yet."));
    });
    connect(m_actRefreshDbList, &QAction::triggered, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = m_console->RefreshDatabaseList();
        QApplication::restoreOverrideCursor();
        if (!ok)
            m_console->Error().Show();
    });
    connect(m_actRecordCount, &QAction::triggered, this, [this] { m_console->RecordCount(); });
    connect(m_actCopyFieldValue, &QAction::triggered, this, [this] {
        const QModelIndex current = m_dbgData->currentIndex();
        if (current.isValid())
            QApplication::clipboard()->setText(current.data().toString());
    });
}

void TfrmQuery::BuildLayout()
{
    m_toolBar = addToolBar(QStringLiteral("Query"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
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
    m_cbDatabase = new QComboBox(this);
    m_cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    m_cbDatabase->setFixedWidth(145);
    m_toolBar->addWidget(m_cbDatabase);

    auto* tools = new QMenu(QStringLiteral("&Tools"), this);
    for (QAction* a : {m_actParseSQLCmd, m_actExecDmoCmd, m_actSelectEdit, m_actExecDmoAllCmd, m_actCancelQuery})
        tools->addAction(a);
    tools->addSeparator();
    tools->addAction(m_actCommitTrans);
    tools->addAction(m_actRollBackTrans);
    tools->addSeparator();
    tools->addAction(m_actExportData);
    tools->addSeparator();
    tools->addAction(m_actRefreshDbList);
    AddChildMenu(tools);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);

    m_msgMemo = new QPlainTextEdit(this);
    m_msgMemo->setObjectName(QStringLiteral("MsgMemo"));
    m_msgMemo->setReadOnly(true);
    m_msgMemo->setFont(m_memo->font());
    m_msgMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_msgMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_actSelectAllMsgText, &QAction::triggered, m_msgMemo, &QPlainTextEdit::selectAll);
    connect(m_actCopyMsgTextToClipboard, &QAction::triggered, m_msgMemo, &QPlainTextEdit::copy);
    connect(m_msgMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        m_actSelectAllMsgText->setEnabled(m_console->Actions().SelectAllMessages);
        m_actCopyMsgTextToClipboard->setEnabled(!m_console->Executing() && m_msgMemo->textCursor().hasSelection());
        menu.addAction(m_actSelectAllMsgText);
        menu.addAction(m_actCopyMsgTextToClipboard);
        menu.exec(m_msgMemo->viewport()->mapToGlobal(at));
    });

    m_tsMessages = m_msgMemo;
    m_tsAdoData = new QWidget(this);
    auto* adoLayout = new QVBoxLayout(m_tsAdoData);
    adoLayout->setContentsMargins(0, 0, 0, 0);
    adoLayout->setSpacing(0);
    auto* navigator = new QToolBar(m_tsAdoData);
    navigator->setObjectName(QStringLiteral("dbNavigator"));
    const QStringList buttons{QStringLiteral("First"), QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Last"),
                              QStringLiteral("Delete"), QStringLiteral("Edit"), QStringLiteral("Post"), QStringLiteral("Cancel")};
    for (int i = 0; i < buttons.size(); ++i)
        connect(navigator->addAction(buttons[i]), &QAction::triggered, this, [this, i] { NavigateAdo(i); });
    m_dbgData = new QTableView(m_tsAdoData);
    m_dbgData->setObjectName(QStringLiteral("dbgData"));
    m_dbgData->setModel(m_console->AdoModel());
    m_dbgData->verticalHeader()->setDefaultSectionSize(18);
    m_dbgData->horizontalHeader()->setDefaultSectionSize(100);
    m_dbgData->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_dbgData->addAction(m_actCopyFieldValue);
    m_dbgData->addAction(m_actExportData);
    m_dbgData->addAction(m_actRecordCount);
    grid::ApplyBanding(m_dbgData, m_banding);
    connect(m_dbgData->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            m_console->SetStatusPanel(4, QStringLiteral("Col: %1, Row: %2").arg(current.column() + 1).arg(current.row() + 1));
    });
    connect(m_console->AdoModel(), &ado::RecordsetModel::PostFailed, this, [](const QString& reason) {
        ShowMessageBox(MessageBoxKind::Error, reason);
    });
    adoLayout->addWidget(navigator);
    adoLayout->addWidget(m_dbgData);
    m_tsAdoData->hide(); // shown as a page once a run produces data

    m_pgBatchResults = new QTabWidget(this);
    m_pgBatchResults->setObjectName(QStringLiteral("pgBatchResults"));
    m_pgBatchResults->setDocumentMode(true);
    m_tsBatchData = m_pgBatchResults;
    m_tsBatchData->hide();
    connect(m_pgBatchResults, &QTabWidget::currentChanged, this, [this](int index) {
        auto* window = qobject_cast<TfrmQueryData*>(m_pgBatchResults->widget(index));
        if (window && window->Pager())
            m_console->SetStatusPanel(3, window->Pager()->StatusText());
    });

    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    m_pageControl->addTab(m_tsMessages, QStringLiteral("Messages"));

    m_hSplitter = new QSplitter(Qt::Vertical, this);
    m_hSplitter->setObjectName(QStringLiteral("HSplitter"));
    m_hSplitter->addWidget(m_memo);
    m_hSplitter->addWidget(m_pageControl);
    m_hSplitter->setStretchFactor(0, 1);
    m_hSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_hSplitter);

    for (int i = 0; i < 8; ++i) {
        auto* panel = new QLabel(this);
        panel->setMinimumWidth(PanelWidths[i]);
        if (i == 2 || i == 3 || i == 4 || i == 6)
            panel->setAlignment(Qt::AlignCenter);
        ChildStatusBar()->addPermanentWidget(panel, i == 7 ? 1 : 0);
        m_panels << panel;
    }
}

void TfrmQuery::ConnectConsole()
{
    TQueryConsole* c = m_console.get();
    connect(c, &TQueryConsole::MessagesReset, m_msgMemo, &QPlainTextEdit::clear);
    connect(c, &TQueryConsole::MessageAppended, m_msgMemo, &QPlainTextEdit::appendPlainText);
    connect(c, &TQueryConsole::PageChanged, this, &TfrmQuery::ShowPage);
    connect(c, &TQueryConsole::StatusChanged, this, &TfrmQuery::ShowStatus);
    connect(c, &TQueryConsole::ActionsChanged, this, &TfrmQuery::UpdateActions);
    connect(c, &TQueryConsole::ResultsReset, this, &TfrmQuery::ClearResultWindows);
    connect(c, &TQueryConsole::ResultSetAdded, this, &TfrmQuery::AddResultWindow);
    connect(c, &TQueryConsole::GutterChanged, this, &TfrmQuery::MarkLine);
    connect(c, &TQueryConsole::AdoDataReady, this, [this] {
        for (int i = 0; i < m_console->AdoModel()->columnCount(); ++i)
            m_dbgData->setColumnWidth(i, 100);
    });
    connect(c, &TQueryConsole::DatabaseChanged, this, &TfrmQuery::FillDatabaseBox);
    connect(m_cbDatabase, &QComboBox::activated, this, [this](int index) {
        if (m_fillingBox)
            return;
        if (!m_console->ChangeDatabase(m_cbDatabase->itemText(index)))
            m_console->Error().Show();
    });
    SetTitle(c->Caption());
    FillDatabaseBox();
    ShowStatus();
}

void TfrmQuery::FillDatabaseBox()
{
    m_fillingBox = true;
    if (m_cbDatabase->count() != m_console->Databases().size()) {
        m_cbDatabase->clear();
        m_cbDatabase->addItems(m_console->Databases());
    }
    m_cbDatabase->setCurrentIndex(m_cbDatabase->findText(m_console->DatabaseName));
    m_fillingBox = false;
    UpdateActions();
}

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

void TfrmQuery::ShowStatus()
{
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setText(m_console->StatusPanel(i));
    const QString busy = m_console->BusyText();
    SetProcessing(!busy.isEmpty());
    SetProcessingText(busy);
}

void TfrmQuery::UpdateActions()
{
    if (!m_console)
        return;
    const TConsoleActions a = m_console->Actions();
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
    m_actCopyFieldValue->setEnabled(a.Copy && m_dbgData->currentIndex().isValid());
    m_cbDatabase->setEnabled(a.ChangeDatabase);
    m_memo->setReadOnly(m_console->Executing());
    for (TfrmQueryData* window : ResultWindows())
        window->UpdateActions();
}

void TfrmQuery::Execute(TConsoleRun run)
{
    // The console reads a snapshot of the editor, line breaks counted as CR LF.
    const QString text = m_memo->toPlainText();
    m_snapshot.SetText(text);
    const QTextCursor cursor = m_memo->textCursor();
    auto flat = [&text](int position) { return qsizetype(position) + text.left(position).count(QLatin1Char('\n')); };
    const qsizetype anchor = flat(cursor.anchor());
    const qsizetype caret = flat(cursor.position());
    m_snapshot.SetSelection(anchor, caret - anchor);
    m_console->Editor = &m_snapshot;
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
    auto* window = new TfrmQueryData(pager, m_banding, this, m_pgBatchResults);
    connect(window, &TfrmQueryData::StatusText, this, [this, window](int panel, const QString& text) {
        if (m_pgBatchResults->currentWidget() == window)
            m_console->SetStatusPanel(panel, text);
    });
    m_pgBatchResults->addTab(window, QStringLiteral("Result - %1").arg(m_pgBatchResults->count() + 1));
}

void TfrmQuery::ClearResultWindows()
{
    while (m_pgBatchResults->count() > 0) {
        QWidget* page = m_pgBatchResults->widget(0);
        m_pgBatchResults->removeTab(0);
        delete page;
    }
}

void TfrmQuery::MarkLine(int line)
{
    QList<QTextEdit::ExtraSelection> marks;
    if (line >= 0) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_memo->document()->findBlockByNumber(line));
        mark.format.setBackground(QColor(255, 255, 204));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << mark;
    }
    m_memo->setExtraSelections(marks);
}

void TfrmQuery::NavigateAdo(int how)
{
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
    switch (m_console->CloseQuery()) {
    case TCloseAnswer::RefuseExecuting:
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
            if (!m_console->CommitTransaction())
                m_console->Error().Show();
            event->ignore();
            return;
        }
        break;
    case TCloseAnswer::Close:
        break;
    }
    TTabSheetMDIChild::closeEvent(event);
}

QWidget* OpenQueryConsoleWindow(TfrmMain& main, const shell::RegisteredConnection& connection, const QString& database)
{
    SessionRequest request;
    request.versionCode = connection.ServerVersion;
    request.serverName = connection.ServerName.trimmed();
    request.integratedSecurity = connection.UsesWindowsAuthentication();
    if (!request.integratedSecurity) {
        request.loginName = connection.LoginName.trimmed();
        request.password = connection.Password;
    }
    request.loginTimeout = main.Options().ConnectionTimeout;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    std::unique_ptr<TSQLServer> session = CreateConnectedSession(request, error);
    QApplication::restoreOverrideCursor();
    if (!session) {
        main.Error().SetError(ErrorCode::Failure, error);
        return nullptr;
    }
    const TOptions& options = main.AppOptions();
    TConsoleSettings settings;
    settings.ProviderName = options.Provider.trimmed().isEmpty() ? QStringLiteral("SQLOLEDB.1") : options.Provider;
    settings.CommandTimeout = options.CommandTimeout;
    settings.ImplicitTransaction = options.ImplicitTransaction;
    settings.AlwaysShowTime = options.AlwaysShowTime();
    settings.DateTimeFormat = options.DateTimeFormat();
    settings.ShowGridBands = options.ShowGridBands;
    grid::GridBanding banding;
    banding.enabled = options.ShowGridBands;
    banding.color1 = colorOf(options.GridBandsColor1);
    banding.color2 = colorOf(options.GridBandsColor2);

    auto console = std::make_unique<TQueryConsole>(std::move(session), settings);
    console->DatabaseName = database.isEmpty() ? QStringLiteral("master") : database;
    console->ServerDisplayName = connection.DisplayName();
    TQueryConsole* model = console.get();
    auto* window = new TfrmQuery(&main, std::move(console), banding);
    window->SubWindow()->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = model->OpenConsole();
    QApplication::restoreOverrideCursor();
    if (!opened) {
        main.Error().SetError(model->ErrorCode() ? model->ErrorCode() : ErrorCode::Failure, model->ErrorMessage());
        window->SubWindow()->close();
        return nullptr;
    }
    window->Memo()->setFocus();
    return window;
}

} // namespace tessaly
