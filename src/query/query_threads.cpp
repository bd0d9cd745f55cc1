/*
 * Runs one console request on a QThread worker and records what it produced in the worker's
 * Outcome before Done is emitted. The batch worker first selects the console's database with USE
 * and, for a parse, turns parse-only on. Each batch then goes through a StreamingSink, which fills
 * shared row caches and forwards messages and rows by queued signals. Finally the worker reads
 * @@TRANCOUNT. The Select & Edit worker sends each batch, by its command kind, either to the
 * shared recordset or to the connection. run() wraps Job, so an exception still ends in a failed
 * Outcome and a Done signal.
 */
#include "query/query_threads.h"

#include <QElapsedTimer>

#include "platform/dmo/quoting.h"
#include "platform/sql/collected_result.h"

namespace tessaly {

namespace {

// Streams a batch's result sets into row caches and its messages to the console, on the worker's
// thread. Rows are announced when the first page is there, then at most five times a second, and
// when a set ends, so a large result neither waits for its end nor floods the user interface.
class StreamingSink : public sql::ResultSink {
public:
    // A sink lives for one batch only: RunBatch makes a new one for each batch, so sets and errors
    // never carry over between batches.
    explicit StreamingSink(TQueryWorker& worker) : m_worker(worker) {}

    void columns(const QList<sql::ColumnInfo>& columns) override
    {
        // New columns start a new result set, so any set still open is first marked complete and
        // announced.
        endResultSet();
        m_current = std::make_shared<TResultSetData>();
        // Sets are numbered from 1 within the batch: the third column header of a batch gives
        // Index 3.
        m_current->Index = int(sets.size()) + 1;
        m_current->Fields = ado::FieldsOf(columns);
        sets << m_current;
        emit m_worker.ResultSetStarted(m_current);
        m_sinceAnnounce.start();
    }
    void row(const QList<QVariant>& values) override
    {
        // Rows that come without a preceding columns call have no set to go to and are dropped.
        if (!m_current)
            return;
        m_current->Rows->append(values);
        const qsizetype count = m_current->Rows->count();
        // The first announcement comes exactly at the 100th row, which fills the first page. After
        // that, rows are announced only once 200 ms have passed since the last announcement. A set
        // of 50 rows is therefore announced only by endResultSet.
        if (count == 100 || m_sinceAnnounce.elapsed() >= 200) {
            emit m_worker.RowsArrived(m_current);
            m_sinceAnnounce.restart();
        }
    }
    void endResultSet() override
    {
        if (!m_current)
            return;
        // Marking the cache complete is what lets the pager's Complete and Loading see the end of
        // the set.
        m_current->Rows->setComplete();
        emit m_worker.RowsArrived(m_current);
        m_current.reset();
    }
    void rowCount(qint64 count) override
    {
        // A row count ends the set it belongs to and is kept as the batch's last count.
        endResultSet();
        lastCount = count;
    }
    void message(const sql::ServerMessage& message) override
    {
        // Error messages are collected to become Outcome.Error once the batch ends. All other
        // messages go to the console at once.
        if (message.isError())
            errors << message.text;
        else
            emit m_worker.ServerMessageArrived(message);
    }

    QList<TResultSetHandle> sets;
    QStringList errors;
    qint64 lastCount = -1;

private:
    TQueryWorker& m_worker;
    TResultSetHandle m_current;
    QElapsedTimer m_sinceAnnounce;
};

// The user-facing text for a cancelled or timed-out run. Any other outcome gives an empty string.
QString outcomeError(sql::Outcome outcome)
{
    if (outcome == sql::Outcome::Cancelled)
        return QStringLiteral("The query was cancelled.");
    if (outcome == sql::Outcome::TimedOut)
        return QStringLiteral("Query timeout expired");
    return QString();
}

} // namespace

// The registered names let queued connections between the worker thread and the console copy these
// signal arguments.
void RegisterQueryWorkerTypes()
{
    qRegisterMetaType<tessaly::sql::ServerMessage>("tessaly::sql::ServerMessage");
    qRegisterMetaType<tessaly::TResultSetHandle>("tessaly::TResultSetHandle");
}

// Runs on the worker's thread. Whatever Job throws becomes a failed Outcome with its text, and
// Done is emitted in every case, so the console always gets its report.
void TQueryWorker::run()
{
    try {
        Job();
    } catch (const std::exception& e) {
        Outcome.Succeeded = false;
        Outcome.Error = QString::fromStdString(e.what());
    } catch (...) {
        Outcome.Succeeded = false;
        Outcome.Error = QStringLiteral("Unknown error");
    }
    // Job normally sets EndTime itself. This covers a Job that threw before doing so.
    if (!Outcome.EndTime.isValid())
        Outcome.EndTime = QDateTime::currentDateTime();
    emit Done();
}

TDmoCmdThread::TDmoCmdThread(sql::Session& session, QString database, QStringList batches, bool parseOnly, QObject* parent)
    : TQueryWorker(parent), m_session(session), m_database(std::move(database)), m_batches(std::move(batches)),
      m_parseOnly(parseOnly)
{
}

bool TDmoCmdThread::RunBatch(const QString& batch, int number)
{
    // A cancel is checked before each batch starts. A batch already running is stopped only
    // through the session.
    if (CancelRequested) {
        Outcome.Cancelled = true;
        Outcome.Error = outcomeError(sql::Outcome::Cancelled);
        return false;
    }
    emit BatchStarted(number);
    StreamingSink sink(*this);
    const sql::Outcome outcome = m_session.execute(batch, sink);
    // Closes a set that the server left open, so its cache is complete before the outcome is read.
    sink.endResultSet();
    // Results is replaced only by a batch that produced sets. A later batch with no rows keeps the
    // earlier batch's sets as the last results.
    if (!sink.sets.isEmpty())
        Outcome.Results = sink.sets;
    if (outcome != sql::Outcome::Completed) {
        Outcome.Cancelled = outcome == sql::Outcome::Cancelled;
        // The server's errors come first and the outcome's own text last, joined by CRLF. For a
        // timeout with one server error, that gives "<error>\r\nQuery timeout expired".
        Outcome.Error = (sink.errors + QStringList{outcomeError(outcome)}).join(QStringLiteral("\r\n"));
        return false;
    }
    // A batch can complete and still carry server errors. Those errors end the run as well.
    if (!sink.errors.isEmpty()) {
        Outcome.Error = sink.errors.join(QStringLiteral("\r\n"));
        return false;
    }
    return true;
}

// Sets OpenTransactions only when the query completes without errors and yields exactly one row in
// one set. Otherwise, including on any exception, it stays -1 ("not read").
void TDmoCmdThread::ReadTransactionCount()
{
    try {
        if (!m_session.isOpen())
            return;
        sql::CollectedResult count;
        if (m_session.execute(QStringLiteral("SELECT @@TRANCOUNT"), count) == sql::Outcome::Completed && !count.hasErrors()
            && count.resultSets.size() == 1 && count.resultSets[0].rows.size() == 1)
            Outcome.OpenTransactions = count.scalar().toInt();
    } catch (...) {
    }
}

// Batches run in order and stop at the first one that fails. The failing batch's number is the one
// last sent through BatchStarted.
void TDmoCmdThread::Job()
{
    Outcome.StartTime = QDateTime::currentDateTime();
    bool ok = true;
    try {
        // The database the console shows is the one the batches run in; one that cannot be
        // selected fails the run.
        if (!m_database.isEmpty() && m_session.currentDatabase().compare(m_database, Qt::CaseInsensitive) != 0) {
            sql::CollectedResult use;
            const sql::Outcome outcome = m_session.execute(QStringLiteral("USE ") + dmo::QuoteName(m_database), use);
            if (use.hasErrors() || outcome != sql::Outcome::Completed) {
                Outcome.Error = use.hasErrors() ? use.errorText() : outcomeError(outcome);
                Outcome.Cancelled = outcome == sql::Outcome::Cancelled;
                ok = false;
            }
        }
        // Parse-only is switched on only after the database step succeeded.
        if (ok && m_parseOnly) {
            sql::CollectedResult on;
            m_session.execute(QStringLiteral("SET PARSEONLY ON"), on);
        }
        for (int i = 0; ok && i < m_batches.size(); ++i)
            ok = RunBatch(m_batches[i], i + 1);
        // The parse-only setting is turned off whenever a parse was asked for, even when a batch
        // failed, so the session does not stay in parse-only mode for later runs.
        if (m_parseOnly) {
            sql::CollectedResult off;
            m_session.execute(QStringLiteral("SET PARSEONLY OFF"), off);
        }
    } catch (const std::exception& e) {
        Outcome.Error = QString::fromStdString(e.what());
        ok = false;
    }
    Outcome.EndTime = QDateTime::currentDateTime();
    // The transaction count is read after EndTime is set, so the time shown does not include this
    // extra query.
    ReadTransactionCount();
    Outcome.Succeeded = ok;
}

TAdoCmdThread::TAdoCmdThread(ado::Connection& connection, ado::Recordset& recordset, QStringList batches, QObject* parent)
    : TQueryWorker(parent), m_connection(connection), m_recordset(recordset), m_batches(std::move(batches))
{
}

void TAdoCmdThread::Job()
{
    Outcome.HasRecordset = false;
    Outcome.StartTime = QDateTime::currentDateTime();
    // Server messages from the connection are forwarded only for the length of this run. The hook
    // is removed again before Job returns.
    m_connection.OnMessage = [this](const sql::ServerMessage& message) { emit ServerMessageArrived(message); };
    bool ok = true;
    for (const QString& batch : m_batches) {
        // As in the batch worker, a cancel stops the run before the next batch starts, not during
        // one.
        if (CancelRequested) {
            Outcome.Cancelled = true;
            Outcome.Error = QStringLiteral("Operation cancelled");
            ok = false;
            break;
        }
        Outcome.LastKind = TSQLCmdExtractor::ClassifyCommand(batch);
        try {
            switch (Outcome.LastKind) {
            case ckSelect:
                // The shared recordset is closed before each command, so at most the last SELECT
                // or EXEC leaves it open for the Data page.
                m_recordset.Close();
                m_recordset.SQL = batch;
                m_recordset.Prepared = true;
                m_recordset.Open();
                Outcome.HasRecordset = true;
                break;
            case ckPrint:
                break;
            case ckExecute:
                m_recordset.Close();
                m_recordset.SQL = batch;
                // An EXEC is first tried as a query. The provider's "does not return a result set"
                // error means the procedure returned no rows and is not a failure. Any other error
                // is thrown on.
                try {
                    m_recordset.Open();
                    Outcome.HasRecordset = true;
                } catch (const ado::Error& e) {
                    if (!QString::fromStdString(e.what()).contains(QStringLiteral("CommandText does not return a result set"),
                                                                   Qt::CaseInsensitive))
                        throw;
                    Outcome.HasRecordset = false;
                }
                break;
            default:
                m_recordset.Close();
                // Every other kind runs on the connection, and its affected-row count is kept.
                Outcome.RowsAffected = m_connection.Execute(batch);
                break;
            }
        } catch (const std::exception& e) {
            Outcome.Error = QString::fromStdString(e.what());
            // A cancel that reaches a running command shows up only as an error, so it is
            // recognised by its text.
            Outcome.Cancelled = Outcome.Error.contains(QStringLiteral("Operation cancelled"));
            ok = false;
            break;
        }
    }
    m_connection.OnMessage = nullptr;
    Outcome.EndTime = QDateTime::currentDateTime();
    // After a successful run, the recordset's own state decides whether the Data page has anything
    // to show.
    if (ok)
        Outcome.HasRecordset = m_recordset.Active();
    Outcome.Succeeded = ok;
}

} // namespace tessaly
