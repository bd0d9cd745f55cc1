/*
 * Runs SQL typed in an editor against a server and keeps the console's messages, result pagers,
 * status panels and open transaction count. Execute takes the whole text, the selection or the
 * current command, splits it into batches at GO, and hands the batches to a worker thread: an ADO
 * worker for SelectEdit, a server-session worker otherwise. Worker signals arrive queued on this
 * object. DmoDone or AdoDone reports the outcome, and FinishRun clears the executing state that
 * gates Actions, ChangeDatabase and the transaction commands. OpenConsole must succeed first: it
 * opens the ADO connection, loads the database list and may start implicit transactions.
 */
#include "query/query_console.h"

#include <QCoreApplication>

#include "platform/ado/connection_string.h"
#include "server/sql_server_error.h"

namespace tessaly {

namespace {

// Sent once after opening when the settings ask for it; its success sets m_implicitTransactionOn,
// which later blocks refreshing the database list.
const QString ImplicitTransactionBatch = QStringLiteral("SET IMPLICIT_TRANSACTIONS ON\r\nSET CURSOR_CLOSE_ON_COMMIT OFF");
const QString ErrorRule = QStringLiteral("--------------------");
const QString CompletedText = QStringLiteral("The command(s) completed successfully.");

} // namespace

// Delegates to the non-owning constructor with the raw pointer, then takes ownership, so the
// session lives as long as the console.
TQueryConsole::TQueryConsole(std::unique_ptr<TSQLServer> session, TConsoleSettings settings,
                             ado::SessionFactory adoFactory, QObject* parent)
    : TQueryConsole(session.get(), std::move(settings), std::move(adoFactory), parent)
{
    m_ownedSession = std::move(session);
}

TQueryConsole::TQueryConsole(TSQLServer* session, TConsoleSettings settings, ado::SessionFactory adoFactory,
                             QObject* parent)
    : QObject(parent), TZanObject(std::make_unique<TSQLServerError>()), m_session(session),
      m_settings(std::move(settings)), m_adoConnection(std::move(adoFactory)), m_recordset(m_adoConnection),
      m_cellText(m_session ? m_session->VersionCode() : 16, m_settings.AlwaysShowTime, m_settings.DateTimeFormat)
{
    RegisterQueryWorkerTypes();
    // While a run is executing, cancel is re-sent every 250 ms; the timer stops itself once
    // m_executing is false.
    m_cancelRepeat.setInterval(250);
    connect(&m_cancelRepeat, &QTimer::timeout, this, [this] {
        if (!m_executing) {
            m_cancelRepeat.stop();
            return;
        }
        // An ADO worker is cancelled through the ADO connection, any other worker through the
        // server session.
        if (qobject_cast<TAdoCmdThread*>(m_worker.data()))
            m_adoConnection.Cancel();
        else if (sql::Session* session = RunSession())
            session->cancel();
    });
    m_adoModel.SetFormatter([this](const QVariant& value, const ado::Field& field) {
        return m_cellText.Text(value, field);
    });
}

TQueryConsole::~TQueryConsole()
{
    if (m_worker) {
        // Cutting this object's connections first keeps queued worker signals from reaching a
        // console being destroyed. The worker is then flagged, cancelled, waited for and deleted
        // here.
        disconnect(m_worker, nullptr, this, nullptr);
        m_worker->CancelRequested = true;
        CancelQuery();
        m_worker->wait();
        delete m_worker.data();
    }
    // The model lets go of the recordset before the recordset and the connection are closed.
    m_adoModel.SetRecordset(nullptr);
    m_recordset.Close();
    m_adoConnection.Close();
}

// --- opening --------------------------------------------------------------------------------------

bool TQueryConsole::OpenConsole()
{
    Error().Clear();
    // A blank database or provider name fails before any connection attempt. The
    // implicit-transaction batch starts only after both the connection and the database list
    // succeed.
    if (DatabaseName.trimmed().isEmpty()) {
        SetError(ErrorCode::NoDatabase, QStringLiteral("Query Console Error: unassigned database name"));
        return false;
    }
    if (m_settings.ProviderName.trimmed().isEmpty()) {
        SetError(ErrorCode::Failure, QStringLiteral("Query Console Error: unassigned ADO provider name"));
        return false;
    }
    SetBusy(QStringLiteral("Connecting ..."));
    const bool ok = Connect() && LoadDatabaseList();
    SetBusy(QString());
    if (ok)
        RunImplicitTransaction();
    return ok;
}

bool TQueryConsole::Connect()
{
    // Reopens the ADO connection from scratch for DatabaseName. The model, recordset and
    // connection are closed, the messages and status panel 3 are cleared, and the connection
    // string is rebuilt from the session's server and login.
    SetBusy(QStringLiteral("Connecting ..."));
    m_adoModel.SetRecordset(nullptr);
    m_recordset.Close();
    m_adoConnection.Close();
    ClearMessages();
    SetStatusPanel(3, QString());
    m_adoConnection.ConnectionString = ado::BuildConnectionString(
        m_settings.ProviderName, m_session->ServerName, DatabaseName, m_session->LoginName, m_session->Password,
        m_session->IntegratedSecurity);
    m_adoConnection.ConnectionTimeout = m_settings.AdoConnectTimeout;
    m_adoConnection.CommandTimeout = m_settings.AdoCommandTimeout;
    bool ok = true;
    try {
        m_adoConnection.Open();
    } catch (const std::exception& e) {
        const QStringList errors = m_adoConnection.Errors();
        // The joined ADO error list is preferred; the exception text is used only when that list
        // is empty.
        SetError(ErrorCode::Failure, errors.isEmpty()
                     ? QStringLiteral("Cannot open database connection. %1").arg(QString::fromStdString(e.what()))
                     : errors.join(QString()));
        ok = false;
    }
    SetBusy(QString());
    emit ActionsChanged();
    return ok;
}

bool TQueryConsole::LoadDatabaseList()
{
    // The session's names are copied and sorted case-insensitively. DatabaseChanged lets views
    // pick up the current name.
    if (!m_session->GetDatabasesList()) {
        SetError(ErrorCode::Failure, QStringLiteral("Cannot load database list: %1").arg(m_session->ErrorMessage()));
        return false;
    }
    m_databases = m_session->NameList.Names();
    m_databases.sort(Qt::CaseInsensitive);
    emit DatabaseChanged(DatabaseName);
    return true;
}

bool TQueryConsole::ChangeDatabase(const QString& name)
{
    // Returns false while executing. An exactly equal name (case-sensitive) returns true without
    // reconnecting.
    if (m_executing || name.compare(DatabaseName, Qt::CaseSensitive) == 0)
        return !m_executing;
    Error().Clear();
    ShowPage(TConsolePage::Messages);
    const QString previous = DatabaseName;
    DatabaseName = name;
    if (Connect()) {
        emit DatabaseChanged(DatabaseName);
        return true;
    }
    // On failure the previous name is restored and reconnected. The first error is kept, and the
    // second error is appended after a line break when that reconnect fails too. DatabaseChanged
    // still fires, so the selector shows the name now in effect.
    const QString first = ErrorMessage();
    DatabaseName = previous;
    if (!Connect())
        SetError(ErrorCode::Failure, first + QStringLiteral("\r\n") + ErrorMessage());
    else
        SetError(ErrorCode::Failure, first);
    emit DatabaseChanged(DatabaseName);
    return false;
}

bool TQueryConsole::RefreshDatabaseList()
{
    Error().Clear();
    // Refused with a Notice while an implicit transaction is on or the last known open transaction
    // count is above zero.
    if (m_implicitTransactionOn) {
        SetError(ErrorCode::Notice, QStringLiteral("Cannot refresh database list when there is an implicit transaction."));
        return false;
    }
    if (m_openTransactions > 0) {
        SetError(ErrorCode::Notice, QStringLiteral("Cannot refresh database list when there is an open transaction(s)."));
        return false;
    }
    return LoadDatabaseList();
}

QString TQueryConsole::Caption() const
{
    // ServerDisplayName wins when it is set. With integrated security the login is left out;
    // otherwise the caption reads login@server.
    const QString server = ServerDisplayName.isEmpty() ? m_session->ServerName : ServerDisplayName;
    if (m_session->IntegratedSecurity)
        return server;
    return m_session->LoginName + QLatin1Char('@') + server;
}

// --- the message pane, pages and status -------------------------------------------------------------

void TQueryConsole::ClearMessages()
{
    m_messages.clear();
    emit MessagesReset();
}

void TQueryConsole::AppendMessage(const QString& text)
{
    m_messages << text;
    emit MessageAppended(text);
}

void TQueryConsole::ShowPage(TConsolePage page)
{
    m_page = page;
    emit PageChanged();
}

void TQueryConsole::SetStatusPanel(int panel, const QString& text)
{
    // Out-of-range panels and unchanged text are ignored, so StatusChanged fires only on a real
    // change.
    if (panel < 0 || panel >= m_status.size() || m_status[panel] == text)
        return;
    m_status[panel] = text;
    emit StatusChanged();
}

void TQueryConsole::SetBusy(const QString& text)
{
    m_busyText = text;
    emit StatusChanged();
}

void TQueryConsole::ShowRunError(const QString& text)
{
    AppendMessage(QString());
    AppendMessage(QStringLiteral("Error(s)"));
    AppendMessage(ErrorRule);
    AppendMessage(text);
    ShowPage(TConsolePage::Messages);
}

void TQueryConsole::ResetResults()
{
    ClearMessages();
    ShowPage(TConsolePage::Messages);
    m_adoPageVisible = false;
    m_batchPageVisible = false;
    // Panels 3, 4 and 6 are cleared; panel 5 keeps the transaction count across runs.
    for (int panel : {3, 4, 6})
        SetStatusPanel(panel, QString());
    m_adoModel.SetRecordset(nullptr);
    m_recordset.Close();
    m_recordset.SQL.clear();
    // The pagers are detached before ResultsReset and deleted after it, so listeners see an empty
    // list while the pager objects still exist.
    const QList<TQueryDataPager*> pagers = m_pagers;
    m_pagers.clear();
    emit ResultsReset();
    qDeleteAll(pagers);
    emit PageChanged();
}

void TQueryConsole::MarkGutter(int line)
{
    m_gutterLine = line;
    emit GutterChanged(line);
}

// --- runs --------------------------------------------------------------------------------------------

bool TQueryConsole::GetCommandText(bool executeAll, QStringList& lines)
{
    m_extractor.Memo = Editor;
    if (!Editor) {
        ShowRunError(QStringLiteral("Unassigned editor"));
        return false;
    }
    const bool selected = Editor->SelLength() != 0;
    // With executeAll or a selection, the whole text or the selected text is split into lines.
    // Otherwise the extractor picks the command around the cursor and supplies its start line for
    // the gutter.
    if (executeAll || selected) {
        const QString text = executeAll ? Editor->Mid(0, Editor->CharCount()) : Editor->SelText();
        m_extractor.SplitLines(text);
        lines = m_extractor.Lines;
        const int first = executeAll ? 0 : Editor->LineOfPos(std::min(Editor->SelStart(), Editor->SelStart() + Editor->SelLength()));
        // The mark stays -1 when every line is blank.
        int mark = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty()) {
                mark = first + i;
                break;
            }
        MarkGutter(mark);
        return true;
    }
    if (!m_extractor.ExtractCurrent()) {
        MarkGutter(-1);
        ShowRunError(m_extractor.ErrorMessage());
        return false;
    }
    lines = m_extractor.Lines;
    MarkGutter(m_extractor.StartLine);
    return true;
}

sql::Session* TQueryConsole::RunSession() const
{
    // Null when there is no session, server object or connection, or when fetching the session
    // throws; callers treat null as not connected.
    if (!m_session || !m_session->ServerObject() || !m_session->ServerObject()->connection())
        return nullptr;
    try {
        return &m_session->ServerObject()->connection()->session();
    } catch (...) {
        return nullptr;
    }
}

void TQueryConsole::Execute(TConsoleRun run)
{
    // Ignored while a run is in progress. m_executing is set before the text is read, so every
    // early exit goes through FinishRun to undo the busy state.
    if (m_executing)
        return;
    Error().Clear();
    ResetResults();
    m_run = run;
    SetBusy(QStringLiteral("Executing ..."));
    m_executing = true;
    emit ActionsChanged();
    auto stop = [this] { FinishRun(); };
    QStringList lines;
    if (!GetCommandText(run == TConsoleRun::ExecuteAll, lines)) {
        stop();
        return;
    }
    const QStringList batches = TSQLCmdExtractor::SplitBatches(lines, QStringLiteral("GO"));
    m_extractor.Lines.clear();
    if (batches.isEmpty()) {
        stop();
        return;
    }
    // SelectEdit needs the ADO connection open. The other runs go to the server session with the
    // configured command timeout, and Parse is passed to the worker as a flag.
    if (run == TConsoleRun::SelectEdit) {
        if (!m_adoConnection.Connected()) {
            AppendMessage(QStringLiteral("There is no active connection to database ") + DatabaseName);
            stop();
            return;
        }
        StartWorker(new TAdoCmdThread(m_adoConnection, m_recordset, batches), &TQueryConsole::AdoDone);
        return;
    }
    sql::Session* session = RunSession();
    if (!session) {
        ShowRunError(QStringLiteral("Server is not connected"));
        stop();
        return;
    }
    session->setQueryTimeout(m_settings.CommandTimeout);
    StartWorker(new TDmoCmdThread(*session, DatabaseName, batches, run == TConsoleRun::Parse), &TQueryConsole::DmoDone);
}

void TQueryConsole::StartWorker(TQueryWorker* worker, void (TQueryConsole::*done)())
{
    m_worker = worker;
    // Every worker signal is queued, so its handler runs on this object's thread. The worker
    // deletes itself through deleteLater once its thread finishes.
    connect(worker, &TQueryWorker::ServerMessageArrived, this,
            [this](const sql::ServerMessage& message) { AppendMessage(message.text); }, Qt::QueuedConnection);
    connect(worker, &TQueryWorker::BatchStarted, this, &TQueryConsole::OnBatchStarted, Qt::QueuedConnection);
    connect(worker, &TQueryWorker::ResultSetStarted, this, &TQueryConsole::OnResultSetStarted, Qt::QueuedConnection);
    connect(worker, &TQueryWorker::RowsArrived, this, &TQueryConsole::OnRowsArrived, Qt::QueuedConnection);
    connect(worker, &TQueryWorker::Done, this, done, Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TQueryConsole::RunImplicitTransaction()
{
    // Skipped when the setting is off, the batch already succeeded, or no session is connected.
    // m_implicitRun tells DmoDone that this run is the setup batch, not a user run.
    if (!m_settings.ImplicitTransaction || m_implicitTransactionOn)
        return;
    sql::Session* session = RunSession();
    if (!session)
        return;
    m_implicitRun = true;
    m_executing = true;
    SetBusy(QStringLiteral("Executing ..."));
    emit ActionsChanged();
    StartWorker(new TExecSQLCmdThread(*session, DatabaseName, ImplicitTransactionBatch), &TQueryConsole::DmoDone);
}

void TQueryConsole::CancelQuery()
{
    if (!m_executing)
        return;
    // Sets the worker's cancel flag and sends one cancel at once; the timer then repeats it until
    // the run ends.
    SetBusy(QStringLiteral("Cancelling ..."));
    if (m_worker)
        m_worker->CancelRequested = true;
    if (qobject_cast<TAdoCmdThread*>(m_worker.data()))
        m_adoConnection.Cancel();
    else if (sql::Session* session = RunSession())
        session->cancel();
    if (!m_cancelRepeat.isActive())
        m_cancelRepeat.start();
}

void TQueryConsole::WaitForWorker()
{
    if (!m_worker)
        return;
    // Blocks until the worker thread ends, then delivers the events already posted to this
    // console, so queued worker signals are handled before return.
    m_worker->wait();
    QCoreApplication::sendPostedEvents(this);
}

void TQueryConsole::OnBatchStarted(int batch)
{
    // Only the last batch's result sets are kept.
    if (batch > 1 && !m_pagers.isEmpty()) {
        const QList<TQueryDataPager*> pagers = m_pagers;
        m_pagers.clear();
        m_batchPageVisible = false;
        emit ResultsReset();
        qDeleteAll(pagers);
        emit PageChanged();
    }
}

void TQueryConsole::OnResultSetStarted(const TResultSetHandle& set)
{
    // Each result set gets a pager owned by the console and formatted like the ADO grid. Only the
    // first pager updates status panel 3, and the first result set shown switches to the BatchData
    // page.
    auto* pager = new TQueryDataPager(set, this);
    pager->Model()->SetFormatter([this](const QVariant& value, const ado::Field& field) {
        return m_cellText.Text(value, field);
    });
    m_pagers << pager;
    connect(pager, &TQueryDataPager::Changed, this, [this, pager] {
        if (!m_pagers.isEmpty() && m_pagers.first() == pager)
            SetStatusPanel(3, pager->StatusText());
        emit ActionsChanged();
    });
    pager->LoadFirstPage();
    emit ResultSetAdded(pager);
    if (!m_batchPageVisible) {
        m_batchPageVisible = true;
        ShowPage(TConsolePage::BatchData);
    }
}

void TQueryConsole::OnRowsArrived(const TResultSetHandle& set)
{
    // Rows go to every pager whose data handle equals the set.
    for (TQueryDataPager* pager : m_pagers)
        if (pager->Data() == set)
            pager->RowsArrived();
}

void TQueryConsole::DmoDone()
{
    auto* worker = qobject_cast<TQueryWorker*>(sender());
    if (!worker)
        return;
    const TQueryRunOutcome outcome = worker->Outcome;
    // A negative count means the worker did not learn it, so the last known count stays.
    if (outcome.OpenTransactions >= 0)
        m_openTransactions = outcome.OpenTransactions;
    SetStatusPanel(5, QStringLiteral("Transaction(s): %1").arg(m_openTransactions));
    const qint64 elapsed = outcome.StartTime.msecsTo(outcome.EndTime);
    // For the implicit setup batch, success only sets the flag and failure shows the error. For a
    // user run, success adds one row-count line per result set and shows BatchData when there are
    // any; a cancelled run shows the worker's message and the exec time.
    if (m_implicitRun) {
        m_implicitRun = false;
        if (outcome.Succeeded)
            m_implicitTransactionOn = true;
        else
            ShowRunError(outcome.Error);
    } else if (outcome.Succeeded) {
        AppendMessage(QString());
        AppendMessage(CompletedText);
        SetStatusPanel(6, QStringLiteral("Exec Time: ") + FormatExecTime(elapsed));
        if (!outcome.Results.isEmpty()) {
            AppendMessage(QString());
            AppendMessage(QStringLiteral("Data Result(s): %1").arg(outcome.Results.size()));
            for (const TResultSetHandle& set : outcome.Results) {
                AppendMessage(QString());
                AppendMessage(QStringLiteral("(%1 row(s) affected)").arg(set->Rows->count()));
            }
            m_batchPageVisible = true;
            ShowPage(TConsolePage::BatchData);
        }
    } else if (outcome.Cancelled) {
        AppendMessage(QString());
        AppendMessage(outcome.Error);
        SetStatusPanel(6, QStringLiteral("Exec Time: ") + FormatExecTime(elapsed));
        ShowPage(TConsolePage::Messages);
    } else {
        ShowRunError(outcome.Error);
    }
    FinishRun();
}

void TQueryConsole::AdoDone()
{
    auto* worker = qobject_cast<TQueryWorker*>(sender());
    if (!worker)
        return;
    const TQueryRunOutcome outcome = worker->Outcome;
    if (outcome.Succeeded) {
        SetStatusPanel(6, QStringLiteral("Exec Time: ") + FormatExecTime(outcome.StartTime.msecsTo(outcome.EndTime)));
        // The last statement's kind picks the page. SELECT binds the recordset to the grid.
        // INSERT, UPDATE and DELETE replace the messages with the affected count, clamped so a
        // negative count reads 0 (status "1 row" or "5 rows"). EXECUTE shows the grid only when a
        // recordset came back.
        switch (outcome.LastKind) {
        case ckSelect:
            m_adoModel.SetRecordset(&m_recordset);
            AppendMessage(QString());
            AppendMessage(CompletedText);
            m_adoPageVisible = true;
            ShowPage(TConsolePage::AdoData);
            emit AdoDataReady();
            break;
        case ckInsert:
        case ckUpdate:
        case ckDelete: {
            const qint64 count = std::max<qint64>(0, outcome.RowsAffected);
            ClearMessages();
            AppendMessage(QString());
            AppendMessage(QStringLiteral("(%1 row(s) affected)").arg(count));
            SetStatusPanel(3, QString::number(count) + (count == 1 ? QStringLiteral(" row") : QStringLiteral(" rows")));
            ShowPage(TConsolePage::Messages);
            break;
        }
        default:
            if (outcome.LastKind == ckExecute && outcome.HasRecordset) {
                m_adoModel.SetRecordset(&m_recordset);
                AppendMessage(QString());
                AppendMessage(QStringLiteral("(%1 row(s) returned)").arg(m_recordset.RecordCount()));
                m_adoPageVisible = true;
                ShowPage(TConsolePage::AdoData);
                emit AdoDataReady();
            } else {
                AppendMessage(QString());
                AppendMessage(CompletedText);
                ShowPage(TConsolePage::Messages);
            }
            break;
        }
    } else if (outcome.Cancelled) {
        AppendMessage(QString());
        AppendMessage(QStringLiteral("The query was cancelled."));
        ShowPage(TConsolePage::Messages);
    } else {
        // The ADO connection's errors, one per line, are preferred over the worker's error text.
        const QStringList errors = m_adoConnection.Errors();
        ShowRunError(errors.isEmpty() ? outcome.Error : errors.join(QStringLiteral("\r\n")));
    }
    FinishRun();
}

void TQueryConsole::FinishRun()
{
    // Single exit for every run: it stops the cancel repeat, clears the extracted lines and the
    // busy state, then tells listeners.
    m_cancelRepeat.stop();
    m_extractor.Lines.clear();
    m_executing = false;
    SetBusy(QString());
    emit ActionsChanged();
    emit RunFinished();
}

// --- transactions and closing ------------------------------------------------------------------------

bool TQueryConsole::CommitTransaction()
{
    return EndTransaction(QStringLiteral("IF @@TRANCOUNT > 0 COMMIT TRANSACTION"), false);
}

bool TQueryConsole::RollbackTransaction()
{
    return EndTransaction(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"), true);
}

bool TQueryConsole::EndTransaction(const QString& statement, bool showFailure)
{
    // Refused while executing or without a session. The guarded statement and SELECT @@TRANCOUNT
    // go in one batch, so the IF makes it a no-op with no open transaction. Only rollback
    // (showFailure) puts a failure into the messages; a commit failure stays in Error().
    Error().Clear();
    if (m_executing)
        return false;
    sql::Session* session = RunSession();
    if (!session)
        return false;
    bool ok = true;
    try {
        sql::CollectedResult result;
        session->execute(statement + QStringLiteral("\r\nSELECT @@TRANCOUNT"), result);
        if (result.hasErrors()) {
            SetError(ErrorCode::Failure, result.errorText());
            ok = false;
        }
        // the count the server keeps, whether the statement worked or not
        const QVariant count = result.scalar();
        if (count.isValid())
            m_openTransactions = count.toInt();
    } catch (...) {
        SetError(ErrorCode::Failure, CurrentExceptionMessage());
        ok = false;
    }
    SetStatusPanel(5, QStringLiteral("Transaction(s): %1").arg(m_openTransactions));
    if (!ok && showFailure) {
        ClearMessages();
        AppendMessage(ErrorMessage());
        ShowPage(TConsolePage::Messages);
    }
    emit ActionsChanged();
    return ok;
}

TCloseAnswer TQueryConsole::CloseQuery() const
{
    // Closing is refused while running, and it asks about committing while transactions are open.
    if (m_executing)
        return TCloseAnswer::RefuseExecuting;
    if (m_openTransactions > 0)
        return TCloseAnswer::AskCommit;
    return TCloseAnswer::Close;
}

void TQueryConsole::ClearResults()
{
    if (!m_executing)
        ResetResults();
}

bool TQueryConsole::RecordCount()
{
    // False when no recordset is open; otherwise status panel 3 shows its record count.
    if (!m_recordset.Active())
        return false;
    SetStatusPanel(3, QStringLiteral("Records: %1").arg(m_recordset.RecordCount()));
    return true;
}

TConsoleActions TQueryConsole::Actions() const
{
    TConsoleActions a;
    bool loading = false;
    for (const TQueryDataPager* pager : m_pagers)
        loading = loading || pager->Loading();
    // Busy means executing or any pager still loading. While busy, only Cancel, SelectAllMessages,
    // RefreshDbList, ChangeDatabase and Close are computed, and the rest keep their defaults.
    const bool busy = m_executing || loading;
    a.Cancel = m_executing;
    a.SelectAllMessages = !m_executing;
    a.RefreshDbList = m_session != nullptr && !busy;
    a.ChangeDatabase = !busy;
    a.Close = !busy;
    if (busy)
        return a;
    const bool database = !DatabaseName.isEmpty();
    a.Execute = database && m_session && m_session->Connected();
    // SelectEdit also needs no open transaction, while Commit and Rollback need at least one.
    a.SelectEdit = database && m_adoConnection.Connected() && m_openTransactions == 0;
    a.Parse = a.Execute;
    a.ExecuteAll = a.Execute;
    a.Commit = a.Execute && m_openTransactions > 0;
    a.Rollback = a.Commit;
    a.ExportData = m_recordset.Active() || (m_batchPageVisible && !m_pagers.isEmpty());
    a.RecordCount = m_recordset.Active();
    a.Copy = m_recordset.Active();
    return a;
}

} // namespace tessaly
