/*
 * Implements a sql::Session that stands in for a database behind the test TDS listener and answers
 * a fixed set of batch texts by pushing scripted columns, rows, messages, counts and statuses into
 * the caller's ResultSink. Every entry point records what it received in the shared
 * ScriptedServerLog under the log's mutex, so the test thread can inspect it. The text-batch
 * execute also signals the log's condition variable, which lets a test wait until a batch has
 * started. Cancellation is an atomic flag: cancel() sets it from another thread, the "wait" and
 * "rows N" batches poll it, and execute clears it on entry. Parameterised statements, procedure
 * calls and bulk inserts do not parse any SQL; each has a fixed echo-like answer.
 */
#include "scripted_session.h"

#include <chrono>
#include <thread>

#include <QDateTime>
#include <QUuid>

#include "platform/sql/types.h"

namespace tessaly::tdstest {

using namespace sql;

namespace {

// State and line are always 1. Number 0 with severity 0 carries plain informational text such as
// "before"; the error cases below pass their own number and severity.
ServerMessage message(int number, int severity, const QString& text)
{
    ServerMessage m;
    m.number = number;
    m.severity = severity;
    m.state = 1;
    m.line = 1;
    m.text = text;
    return m;
}

// Precision and scale default to 0, so only the decimal and numeric columns need to pass them.
ColumnInfo column(const QString& name, int typeId, int size, int precision = 0, int scale = 0)
{
    ColumnInfo c;
    c.name = name;
    c.typeId = typeId;
    c.size = size;
    c.precision = precision;
    c.scale = scale;
    return c;
}

} // namespace

void ScriptedSession::open(const ConnectOptions& options)
{
    // A failed login is an exception carrying server message 18456 at severity 14, and its text
    // names only the login. m_login and m_open change only after the check passes.
    if (options.login != QLatin1String("tess") || options.password != QLatin1String("s3cret!"))
        throw Error(QStringLiteral("Login failed"),
                    {message(18456, 14, QStringLiteral("Login failed for user '%1'.").arg(options.login))});
    m_login = options.login;
    m_open = true;
}

void ScriptedSession::cancel()
{
    {
        // The flag is stored under the log mutex because the "wait" batch tests it as its wait
        // predicate under that same mutex. Storing it outside the lock could land between that
        // check and the sleep, and the batch would then sleep the full 30 s.
        std::lock_guard lock(m_log->mutex);
        m_cancel = true;
    }
    // cancels is atomic, so it is counted outside the lock; tests read it to confirm that a cancel
    // reached the server.
    ++m_log->cancels;
    m_log->changed.notify_all();
}

Outcome ScriptedSession::execute(const QString& batch, ResultSink& sink)
{
    // Clearing the flag on entry means a cancel that arrived while the session was idle does not
    // end this batch.
    m_cancel = false;
    {
        std::lock_guard lock(m_log->mutex);
        m_log->batches << batch;
    }
    // The notify comes after the batch is logged, so a test waiting on the log sees the batch text
    // as soon as it wakes.
    m_log->changed.notify_all();
    const QString text = batch.trimmed();
    // This batch is accepted with no result set, message or count.
    if (text.startsWith(QLatin1String("SET TEXTSIZE")))
        return Outcome::Completed;
    // Describes a table shape with no rows and a count of 0. For example, "select * from
    // dbo.t_indtbv where 1=0" keeps the text after the first "t_" up to the next space ("indtbv")
    // and yields c1 int, c2 nvarchar(80), c3 decimal(10,2), c4 datetime, c5 varbinary(16) and c6
    // varchar(20). Unknown letters are skipped, and because names come from the current shape size
    // they stay numbered without gaps.
    if (text.contains(QLatin1String("select * from"), Qt::CaseInsensitive)) {
        // The shape of a bulk copy target "dbo.t_<kinds>": i int, n nvarchar(40), d decimal(10,2),
        // t datetime, b varbinary(16), v varchar(20).
        const QString kinds = text.section(QLatin1String("t_"), 1).section(u' ', 0, 0);
        QList<ColumnInfo> shape;
        for (QChar k : kinds) {
            const QString name = QStringLiteral("c%1").arg(shape.size() + 1);
            switch (k.unicode()) {
            case 'i': shape << column(name, TypeId::Int, 4); break;
            case 'n': shape << column(name, TypeId::NVarChar, 80); break;
            case 'd': shape << column(name, TypeId::Decimal, 9, 10, 2); break;
            case 't': shape << column(name, TypeId::DateTime, 8); break;
            case 'b': shape << column(name, TypeId::VarBinary, 16); break;
            case 'v': shape << column(name, TypeId::VarChar, 20); break;
            default: break;
            }
        }
        sink.columns(shape);
        sink.endResultSet();
        sink.rowCount(0);
        return Outcome::Completed;
    }
    // "ping" answers a single unnamed int column holding 1. SUSER_SNAME answers the login name
    // saved by open() in an nvarchar column.
    if (text == QLatin1String("ping") || text.startsWith(QLatin1String("SELECT SUSER_SNAME"))) {
        sink.columns({column(QString(), text == QLatin1String("ping") ? TypeId::Int : TypeId::NVarChar, 256)});
        sink.row({text == QLatin1String("ping") ? QVariant(1) : QVariant(m_login)});
        sink.endResultSet();
        sink.rowCount(1);
    } else if (text == QLatin1String("sets")) {
        sink.message(message(0, 0, QStringLiteral("before")));
        sink.columns({column(QStringLiteral("id"), TypeId::Int, 4), column(QStringLiteral("name"), TypeId::NVarChar, 80)});
        sink.row({1, QStringLiteral("one")});
        sink.row({2, QStringLiteral("два")});
        sink.endResultSet();
        sink.rowCount(2);
        sink.message(message(0, 0, QStringLiteral("between")));
        sink.columns({column(QStringLiteral("d"), TypeId::Decimal, 17, 10, 2)});
        sink.row({QVariant::fromValue(Decimal::fromString(QStringLiteral("12345678.90")))});
        sink.endResultSet();
        sink.rowCount(1);
        // The error is reported only as a message in the stream, and the count that follows it is
        // still delivered. The batch therefore returns Completed even though it carries an error.
        sink.message(message(208, 16, QStringLiteral("Invalid object name 'nowhere'.")));
        sink.rowCount(3); // an UPDATE after the error
    } else if (text == QLatin1String("exec")) {
        sink.returnStatus(0); // EXEC of a procedure without results
        sink.columns({column(QStringLiteral("n"), TypeId::Int, 4)});
        sink.row({4});
        sink.endResultSet();
        sink.rowCount(1);
        sink.columns({column(QStringLiteral("q"), TypeId::Int, 4)}); // described, then its first row fails
        sink.endResultSet();
        sink.message(message(8134, 16, QStringLiteral("Divide by zero error encountered.")));
        sink.columns({column(QStringLiteral("goes_on"), TypeId::Int, 4)});
        sink.row({5});
        sink.endResultSet();
        sink.rowCount(1);
    } else if (text == QLatin1String("fatal")) {
        // The failure is thrown instead of being sent through the sink, so no result reaches the
        // client for this batch.
        throw sql::Error(QStringLiteral("The connection was ended by KILL."));
    } else if (text == QLatin1String("types")) {
        const QList<ColumnInfo> columns = {
            column("ti", TypeId::TinyInt, 1),       column("si", TypeId::SmallInt, 2),
            column("i", TypeId::Int, 4),            column("bi", TypeId::BigInt, 8),
            column("b", TypeId::Bit, 1),            column("r", TypeId::Real, 4),
            column("f", TypeId::Float, 8),          column("d", TypeId::Decimal, 17, 38, 9),
            column("m", TypeId::Money, 8),          column("sm", TypeId::SmallMoney, 4),
            column("dt", TypeId::DateTime, 8),      column("sdt", TypeId::SmallDateTime, 4),
            column("u", TypeId::UniqueIdentifier, 16), column("vb", TypeId::VarBinary, 10),
            column("img", TypeId::Image, 16),       column("vc", TypeId::VarChar, 20),
            column("nv", TypeId::NVarChar, 40),     column("nt", TypeId::NText, 16),
            column("n", TypeId::Numeric, 9, 18, 0), column("v", TypeId::SqlVariant, 8016),
        };
        sink.columns(columns);
        sink.row({255, -32768, int(-2147483647 - 1), qlonglong(9223372036854775807LL), true, 1.5f, 0.1,
                  QVariant::fromValue(Decimal::fromString("12345678901234567890123456789.012345678")),
                  QVariant::fromValue(Decimal::fromString("-922337203685477.5808")),
                  QVariant::fromValue(Decimal::fromString("214748.3647")),
                  QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 997), Qt::UTC),
                  QDateTime(QDate(2079, 6, 6), QTime(23, 59), Qt::UTC),
                  QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")), QByteArray("\x00\xff\x10", 3),
                  QByteArray(70000, 'z'), QStringLiteral("plain"), QStringLiteral("Grüße 世界 🙂"),
                  QString(20000, QChar(0x4e16)),
                  QVariant::fromValue(Decimal::fromString("-123456789012345678")), QVariant(qlonglong(-5))});
        QList<QVariant> nulls;
        for (int i = 0; i < columns.size(); ++i)
            nulls << QVariant();
        sink.row(nulls);
        sink.endResultSet();
        sink.rowCount(2);
    } else if (text == QLatin1String("wait")) {
        std::unique_lock lock(m_log->mutex);
        // The predicate handles spurious wake-ups as well as notifications for batches logged by
        // other sessions that share the log. Without a cancel, the wait ends after 30 s and the
        // batch counts as Completed.
        m_log->changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_cancel.load(); });
        return m_cancel ? Outcome::Cancelled : Outcome::Completed;
    } else if (text.startsWith(QLatin1String("rows "))) {
        // The text after "rows " is the row count; a non-numeric value converts to 0, which gives
        // an empty result set and a count of 0.
        const int n = text.mid(5).toInt();
        sink.columns({column("id", TypeId::Int, 4), column("name", TypeId::NVarChar, 80)});
        // The flag is checked before each row. After a cancel, the set is still closed but no row
        // count is sent, and the batch returns Cancelled.
        for (int i = 1; i <= n && !m_cancel; ++i)
            sink.row({i, QStringLiteral("row %1").arg(i)});
        sink.endResultSet();
        if (m_cancel)
            return Outcome::Cancelled;
        sink.rowCount(n);
    } else {
        // Any unrecognised text yields a syntax error (number 102, severity 15) quoting at most
        // its first 20 characters, and the outcome is still Completed.
        sink.message(message(102, 15, QStringLiteral("Incorrect syntax near '%1'.").arg(text.left(20))));
    }
    return Outcome::Completed;
}

// Each parameter becomes one column (name, type, size, precision, scale) plus its value in a
// single row with a count of 1. An empty list gives a set with no columns and one empty row. This
// overload neither clears the cancel flag nor notifies the log.
Outcome ScriptedSession::execute(const QString& statement, const QList<Parameter>& parameters, ResultSink& sink)
{
    {
        std::lock_guard lock(m_log->mutex);
        m_log->batches << statement;
    }
    QList<ColumnInfo> columns;
    QList<QVariant> values;
    for (const Parameter& p : parameters) {
        columns << column(p.name, p.typeId, p.size, p.precision, p.scale);
        values << p.value;
    }
    sink.columns(columns);
    sink.row(values);
    sink.endResultSet();
    sink.rowCount(1);
    return Outcome::Completed;
}

Outcome ScriptedSession::callProcedure(const QString& name, const QList<Parameter>& parameters, ResultSink& sink)
{
    {
        std::lock_guard lock(m_log->mutex);
        m_log->batches << QStringLiteral("EXEC ") + name;
    }
    sink.message(message(0, 0, QStringLiteral("in %1").arg(name)));
    // With at least two parameters, the second parameter's name receives the first value converted
    // to int and doubled, so 21 gives 42. A first value that does not convert gives 0.
    if (parameters.size() >= 2)
        sink.outputParameter(parameters[1].name, parameters[0].value.toInt() * 2);
    sink.returnStatus(7);
    return Outcome::Completed;
}

// Rows are pulled until the source returns false, and each one is logged under the mutex. Progress
// fires only at exact multiples of batchSize, so 2500 rows with a batch size of 1000 report 1000
// and 2000 here. A zero batch size or no callback reports nothing. The table name is recorded only
// after the source runs dry.
qint64 ScriptedSession::bulkInsert(const QString& table, BulkRowSource& rows, const BulkOptions& options)
{
    QList<QVariant> row;
    qint64 n = 0;
    while (rows.next(row)) {
        std::lock_guard lock(m_log->mutex);
        m_log->bulkRows << row;
        ++n;
        if (options.progress && options.batchSize > 0 && n % options.batchSize == 0)
            options.progress(n);
    }
    std::lock_guard lock(m_log->mutex);
    m_log->bulkTable = table;
    return n;
}

} // namespace tessaly::tdstest
