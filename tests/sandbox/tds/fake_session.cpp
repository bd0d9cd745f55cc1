/*
 * Implements the fake engine's sessions. Each session checks the login against the shared
 * FakeServer, recognises a handful of fixed batch texts, and answers by calling the ResultSink in
 * the order a server reports things: columns, rows, end of set, count and messages. All sessions
 * of one server share its mutex, tables, batch log and counters. close() and the start and end of
 * a "wait" batch call notify() so that waitUntil rechecks. A "wait" batch sleeps on the server's
 * condition variable until cancel() sets the session's flag, while parameterised statements and
 * the one known procedure both answer through echo().
 */
#include "fake_session.h"

#include <thread>
#include <QRegularExpression>

namespace tessaly::sandbox::tds::testing {

using namespace std::chrono_literals;

namespace {
// State and line are fixed at 1. Callers use severity 0 for informational messages, such as the
// PRINT text and the database change, and 16 for errors.
sql::ServerMessage message(int number, int severity, const QString& text)
{
    sql::ServerMessage m;
    m.number = number;
    m.severity = severity;
    m.state = 1;
    m.line = 1;
    m.text = text;
    return m;
}

// Keeps the last dot-separated part, strips one pair of enclosing brackets and lower-cases the
// result, so "dbo.[Loaded]" becomes "loaded". The split happens before the brackets are looked at,
// so "[a.b]" yields "b]".
QString bareName(QString name)
{
    name = name.section(u'.', -1);
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    return name.toLower();
}
} // namespace

// Takes the first whole word "from", in any case, and captures everything after it up to
// whitespace or a semicolon. For example, "SELECT * FROM dbo.[T];" gives "t". With no from clause
// it returns an empty string, which execute treats as a batch with no result.
QString tableNamed(const QString& text)
{
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([^\\s;]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = from.match(text);
    return match.hasMatch() ? bareName(match.captured(1)) : QString();
}

FakeSession::~FakeSession()
{
    close();
}

// Only the login "sa" with the server's current password is accepted. Any other pair throws before
// any state changes, carrying message 18456 at severity 14. The database stays "master" unless the
// options name one.
void FakeSession::open(const sql::ConnectOptions& options)
{
    if (options.login != QLatin1String("sa") || options.password != m_server->password)
        throw sql::Error(QStringLiteral("Login failed"),
                         {message(18456, 14, QStringLiteral("Login failed for user '%1'.").arg(options.login))});
    m_login = options.login;
    if (!options.database.isEmpty())
        m_database = options.database;
    // The spid is taken from the server's counter under its mutex, so concurrent logins get
    // distinct ids counting up from 51.
    std::lock_guard lock(m_server->mutex);
    m_spid = m_server->nextSpid++;
    m_open = true;
    ++m_server->openSessions;
}

void FakeSession::close()
{
    // Only the first call after a successful open decrements openSessions and wakes waiters. The
    // destructor's call after an explicit close therefore does nothing.
    if (m_open) {
        m_open = false;
        --m_server->openSessions;
        m_server->notify();
    }
}

sql::Outcome FakeSession::execute(const QString& batch, sql::ResultSink& sink)
{
    // Cleared first so a cancel aimed at an earlier batch does not end this one.
    m_cancel = false;
    const QString text = batch.trimmed();
    {
        std::lock_guard lock(m_server->mutex);
        // The trimmed text is logged before it is matched, so the log includes batches that match
        // nothing.
        m_server->batches.append(text);
    }
    const QString lower = text.toLower();
    // The second row's empty QVariant stands for NULL. Each set's end is followed by its own count
    // (2, then 1), and the severity 0 message sits between the two sets.
    if (lower == QLatin1String("two results")) {
        sink.columns({{QStringLiteral("a"), sql::TypeId::Int, 4}, {QStringLiteral("b"), sql::TypeId::VarChar, 10}});
        sink.row({1, QStringLiteral("one")});
        sink.row({2, QVariant()});
        sink.endResultSet();
        sink.rowCount(2);
        sink.message(message(0, 0, QStringLiteral("between the sets")));
        sink.columns({{QStringLiteral("c"), sql::TypeId::NVarChar, 20}});
        sink.row({QStringLiteral("zwei \u00fc")});
        sink.endResultSet();
        sink.rowCount(1);
        return sql::Outcome::Completed;
    }
    if (lower == QLatin1String("statements")) {
        // A select under SET NOCOUNT ON (no count), a procedure's return status, a failed
        // statement, then a statement with a count.
        sink.columns({{QStringLiteral("n"), sql::TypeId::Int, 4}});
        sink.row({1});
        sink.endResultSet();
        // Error 547 followed by the informational 3621 stands for a failed statement. The count of
        // 4 after them belongs to the statement that follows.
        sink.returnStatus(5);
        sink.message(message(547, 16, QStringLiteral("conflict")));
        sink.message(message(3621, 0, QStringLiteral("The statement has been terminated.")));
        sink.rowCount(4);
        return sql::Outcome::Completed;
    }
    if (lower == QLatin1String("raise")) {
        // The count comes before the error, so the client sees the statement's 3 rows counted and
        // then error 50000.
        sink.rowCount(3);
        sink.message(message(50000, 16, QStringLiteral("it went wrong")));
        return sql::Outcome::Completed;
    }
    if (lower == QLatin1String("wait")) {
        // runs until cancelled: a test that never cancels it hangs rather than passes by accident
        ++m_server->runningWaits;
        m_server->notify();
        {
            std::unique_lock lock(m_server->mutex);
            // The wait holds the same mutex that cancel() takes to set the flag, so a cancel
            // cannot fall between the check and the sleep. The predicate also absorbs wakeups
            // caused by other sessions' notify calls.
            m_server->changed.wait(lock, [this] { return m_cancel.load(); });
        }
        --m_server->runningWaits;
        // Only a cancelled "wait" adds to cancels; a select stopped by a cancel does not.
        ++m_server->cancels;
        m_server->notify();
        return sql::Outcome::Cancelled;
    }
    if (lower.startsWith(QLatin1String("use "))) {
        // mid(4) keeps the original text, and bareName lower-cases it: "use [Other]" sets the
        // database to "other" and reports 5701 with that name.
        m_database = bareName(text.mid(4).trimmed());
        sink.message(message(5701, 0, QStringLiteral("Changed database context to '%1'.").arg(m_database)));
        return sql::Outcome::Completed;
    }
    const QString table = tableNamed(text);
    if (!table.isEmpty()) {
        // The lock is held while rows go to the sink, so bulk loads and other sessions' selects
        // wait until this one ends.
        std::lock_guard lock(m_server->mutex);
        const auto it = m_server->tables.constFind(table);
        if (it == m_server->tables.constEnd()) {
            sink.message(message(208, 16, QStringLiteral("Invalid object name '%1'.").arg(table)));
            return sql::Outcome::Completed;
        }
        sink.columns(it->columns);
        qint64 n = 0;
        // Any of these substrings suppresses the rows but still sends the columns, the end of the
        // set and a count of 0. This is how "where 0 = 1" or SET FMTONLY ON gets metadata only.
        // The spacing must match exactly: "0=1" still returns rows.
        if (!lower.contains(QLatin1String("0 = 1")) && !lower.contains(QLatin1String("1 = 0"))
            && !lower.contains(QLatin1String("fmtonly on")))
            for (const auto& row : it->rows) {
                // Checked before each row so a cancel from another thread stops a select between
                // rows; the set is then left without its end and count.
                if (m_cancel)
                    return sql::Outcome::Cancelled;
                sink.row(row);
                ++n;
            }
        sink.endResultSet();
        sink.rowCount(n);
    }
    return sql::Outcome::Completed;
}

// Gives each parameter one column, copying its name, type, size, precision and scale, and sends
// all values as one row with count 1. Output parameters then come back as their value times two
// through toLongLong, so @n = 21 returns 42, and a non-numeric output value returns 0. With no
// parameters it still sends an empty column list and one empty row.
sql::Outcome FakeSession::echo(const QList<sql::Parameter>& parameters, sql::ResultSink& sink)
{
    QList<sql::ColumnInfo> columns;
    QList<QVariant> row;
    for (const auto& p : parameters) {
        sql::ColumnInfo c;
        c.name = p.name;
        c.typeId = p.typeId;
        c.size = p.size;
        c.precision = p.precision;
        c.scale = p.scale;
        columns.append(c);
        row.append(p.value);
    }
    sink.columns(columns);
    sink.row(row);
    sink.endResultSet();
    sink.rowCount(1);
    for (const auto& p : parameters)
        if (p.output)
            sink.outputParameter(p.name, p.value.toLongLong() * 2);
    return sql::Outcome::Completed;
}

// The statement is logged untrimmed, unlike a batch, and otherwise ignored: the answer is always
// the echo of the parameters.
sql::Outcome FakeSession::execute(const QString& statement, const QList<sql::Parameter>& parameters,
                                  sql::ResultSink& sink)
{
    {
        std::lock_guard lock(m_server->mutex);
        m_server->batches.append(statement);
    }
    return echo(parameters, sink);
}

sql::Outcome FakeSession::callProcedure(const QString& name, const QList<sql::Parameter>& parameters,
                                        sql::ResultSink& sink)
{
    // bareName lets "dbo.[Echo_Proc]" match as well. Any other name gets error 2812 and still
    // counts as Completed.
    if (bareName(name) != QLatin1String("echo_proc")) {
        sink.message(message(2812, 16, QStringLiteral("Could not find stored procedure '%1'.").arg(name)));
        return sql::Outcome::Completed;
    }
    echo(parameters, sink);
    // The status comes after echo's output parameters, and echo's own outcome is not used.
    sink.returnStatus(7);
    return sql::Outcome::Completed;
}

void FakeSession::cancel()
{
    {
        std::lock_guard lock(m_server->mutex);
        // The flag is set under the mutex that the "wait" predicate reads under, then every waiter
        // is woken. A session that is running nothing keeps the flag until its next batch clears
        // it.
        m_cancel = true;
    }
    m_server->changed.notify_all();
}

void FakeServer::notify()
{
    // taking the lock orders the change before any waiter's check of it
    { std::lock_guard lock(mutex); }
    changed.notify_all();
}

bool FakeServer::waitUntil(const std::function<bool()>& until)
{
    std::unique_lock lock(mutex);
    // The predicate runs with the mutex held, so it must not call anything that takes the server
    // mutex, such as notify().
    return changed.wait_for(lock, std::chrono::minutes(1), until);
}

// The options are ignored. An unknown table throws 208 under its lower-cased bare name. Otherwise
// every row the source yields is appended as it comes, not checked against the columns, with the
// mutex held for the whole load, and the number appended is returned.
qint64 FakeSession::bulkInsert(const QString& table, sql::BulkRowSource& rows, const sql::BulkOptions&)
{
    const QString name = bareName(table);
    std::lock_guard lock(m_server->mutex);
    const auto it = m_server->tables.find(name);
    if (it == m_server->tables.end())
        throw sql::Error(QStringLiteral("no table"),
                         {message(208, 16, QStringLiteral("Invalid object name '%1'.").arg(name))});
    qint64 n = 0;
    QList<QVariant> row;
    while (rows.next(row)) {
        it->rows.append(row);
        ++n;
    }
    return n;
}

} // namespace tessaly::sandbox::tds::testing
