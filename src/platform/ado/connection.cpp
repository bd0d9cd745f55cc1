/*
 * Wraps a sql::Session behind an ADO-style Open, Run, Execute and Cancel. Every failing call
 * throws Error whose text is m_errors joined by "\r\n", so Errors() holds the same messages one by
 * one. Open turns the connection string into sql::ConnectOptions and asks the factory for a
 * session. Run sends all output through CheckingSink, which collects error messages, passes
 * informational ones to OnMessage and forwards everything to the caller's sink. Execute is Run
 * with a sink that keeps only the last row count. Open and Run both clear m_errors first.
 */
#include "platform/ado/connection.h"

#include "platform/ado/connection_string.h"
#include "platform/ado/sql_scan.h"

namespace tessaly::ado {

namespace {

// Passes everything on and keeps the error messages and the last row count.
class CheckingSink : public sql::ResultSink {
public:
    // The observer is held by reference, so the sink must not outlive the function it was given;
    // Run passes the connection's own OnMessage member.
    CheckingSink(sql::ResultSink& target, const std::function<void(const sql::ServerMessage&)>& observer)
        : m_target(target), m_observer(observer) {}

    void columns(const QList<sql::ColumnInfo>& columns) override { m_target.columns(columns); }
    void row(const QList<QVariant>& values) override { m_target.row(values); }
    void endResultSet() override { m_target.endResultSet(); }
    void rowCount(qint64 count) override
    {
        lastCount = count;
        m_target.rowCount(count);
    }
    void message(const sql::ServerMessage& message) override
    {
        // Error messages go to `errors` and never to the observer; every message, error or not,
        // still reaches the target.
        if (message.isError())
            errors << message.text;
        else if (m_observer)
            m_observer(message);
        m_target.message(message);
    }
    void returnStatus(int status) override { m_target.returnStatus(status); }
    void outputParameter(const QString& name, const QVariant& value) override { m_target.outputParameter(name, value); }

    QStringList errors;
    // Stays -1 when the statement reported no row count.
    qint64 lastCount = -1;

private:
    sql::ResultSink& m_target;
    const std::function<void(const sql::ServerMessage&)>& m_observer;
};

// Discards columns, rows, counts and messages; Execute's counting sink builds on it.
class NullSink : public sql::ResultSink {
public:
    void columns(const QList<sql::ColumnInfo>&) override {}
    void row(const QList<QVariant>&) override {}
    void rowCount(qint64) override {}
    void message(const sql::ServerMessage&) override {}
};

} // namespace

Connection::Connection(SessionFactory factory)
    : m_factory(std::move(factory))
{
    // An empty factory falls back to sql::connect, so a default-built connection opens real
    // sessions.
    if (!m_factory)
        m_factory = [](const sql::ConnectOptions& options) { return sql::connect(options); };
}

Connection::~Connection()
{
    // Close swallows the session's exceptions, so destruction does not throw.
    Close();
}

void Connection::Open()
{
    m_errors.clear();
    // Any earlier session is dropped before parsing, so it is gone even when the new string is
    // rejected.
    Close();
    ado::ConnectionString attributes;
    if (!attributes.Parse(ConnectionString)) {
        m_errors << QStringLiteral("The connection string is not valid: a quoted value is not closed.");
        throw Error(m_errors.join(QStringLiteral("\r\n")));
    }
    sql::ConnectOptions options;
    options.server = attributes.Value(QStringLiteral("Data Source"));
    options.database = attributes.Value(QStringLiteral("Initial Catalog"));
    const QString integrated = attributes.Value(QStringLiteral("Integrated Security"));
    // Only "SSPI" or "true" in any letter case counts; "Integrated Security=yes" leaves a login
    // with "User ID" and "Password".
    options.integrated = integrated.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0
        || integrated.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (!options.integrated) {
        options.login = attributes.Value(QStringLiteral("User ID"));
        options.password = attributes.Value(QStringLiteral("Password"));
    }
    // The timeouts are read here, when the session is opened.
    options.loginTimeoutSeconds = ConnectionTimeout;
    options.queryTimeoutSeconds = CommandTimeout;
    try {
        m_session = m_factory(options);
        // A null or closed session becomes an Error; it derives from std::runtime_error and lands
        // in the std::exception handler below, giving "Unknown error".
        if (!m_session || !m_session->isOpen())
            throw Error(QStringLiteral("Unknown error"));
    } catch (const sql::Error& e) {
        m_session.reset();
        // Only error-severity messages are kept; the exception's own text is used when there were
        // none.
        for (const sql::ServerMessage& m : e.messages())
            if (m.isError())
                m_errors << m.text;
        if (m_errors.isEmpty())
            m_errors << QString::fromStdString(e.what());
        throw Error(m_errors.join(QStringLiteral("\r\n")));
    } catch (const std::exception& e) {
        m_session.reset();
        m_errors << QString::fromStdString(e.what());
        throw Error(m_errors.join(QStringLiteral("\r\n")));
    }
}

void Connection::Close()
{
    if (m_session) {
        try {
            // Failures while closing are ignored and the session is released anyway, so
            // Connected() is false afterwards.
            m_session->close();
        } catch (...) {
        }
        m_session.reset();
    }
}

bool Connection::Connected() const
{
    return m_session && m_session->isOpen();
}

QString Connection::DefaultDatabase() const
{
    return m_session ? m_session->currentDatabase() : QString();
}

void Connection::Run(const QString& statement, const QList<QVariant>& parameters, sql::ResultSink& sink)
{
    m_errors.clear();
    if (!Connected()) {
        m_errors << QStringLiteral("Operation is not allowed when the object is closed.");
        throw Error(m_errors.first());
    }
    CheckingSink checking(sink, OnMessage);
    sql::Outcome outcome = sql::Outcome::Completed;
    try {
        // With parameters, the statement goes through NumberPlaceholders and the values are named
        // @p1, @p2, … in list order, so the first value is @p1.
        if (parameters.isEmpty()) {
            outcome = m_session->execute(statement, checking);
        } else {
            int count = 0;
            const QString numbered = NumberPlaceholders(statement, &count);
            QList<sql::Parameter> list;
            for (int i = 0; i < parameters.size(); ++i) {
                sql::Parameter p;
                p.name = QStringLiteral("@p%1").arg(i + 1);
                p.value = parameters[i];
                list << p;
            }
            outcome = m_session->execute(numbered, list, checking);
        }
    } catch (const std::exception& e) {
        // Server errors gathered before the exception come first, then the exception's text.
        m_errors << checking.errors << QString::fromStdString(e.what());
        throw Error(m_errors.join(QStringLiteral("\r\n")));
    }
    // The sink may already have received rows and counts when Run throws here, since errors are
    // checked only after the statement ends.
    m_errors = checking.errors;
    if (outcome == sql::Outcome::Cancelled)
        m_errors << QStringLiteral("Operation cancelled");
    else if (outcome == sql::Outcome::TimedOut)
        m_errors << QStringLiteral("Query timeout expired");
    if (!m_errors.isEmpty())
        throw Error(m_errors.join(QStringLiteral("\r\n")));
}

qint64 Connection::Execute(const QString& statement, const QList<QVariant>& parameters)
{
    class CountSink : public NullSink {
    public:
        void rowCount(qint64 count) override { last = count; }
        qint64 last = -1;
    } sink;
    Run(statement, parameters, sink);
    // The last count the server reported, or -1 when it reported none.
    return sink.last;
}

void Connection::Cancel()
{
    // Without a session there is nothing to cancel.
    if (m_session)
        m_session->cancel();
}

} // namespace tessaly::ado
