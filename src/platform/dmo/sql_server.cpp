/*
 * Holds one connection to a server and the state tied to it: session options taken from the public
 * fields, the login the server reports, a cached major version and a lazily built database
 * collection. Connect opens a session through the factory or sql::connect and wraps any failure in
 * dmo::Error. Connect and DisConnect both drop the database collection, so it is rebuilt against
 * the current session. Each command goes through requireConnection, which throws when no
 * connection is open, and then runChecked. The two static members parse version strings and open a
 * short-lived connection to read one without an SQLServer object.
 */
#include "platform/dmo/sql_server.h"

#include "platform/dmo/quoting.h"

namespace tessaly::dmo {

namespace {

std::unique_ptr<sql::Session> openSession(const SessionFactory& factory, const sql::ConnectOptions& options)
{
    try {
        // A factory that is set replaces sql::connect.
        return factory ? factory(options) : sql::connect(options);
    } catch (const sql::Error& e) {
        // The server's own refusal (18456 …) is what the user needs to read; the transport's
        // wording only when the server said nothing.
        QString text = QString::fromUtf8(e.what());
        // The loop keeps the text of the last error message. With messages [informational, error
        // A, error B] the thrown text is B's; with no error message it stays e.what().
        for (const auto& m : e.messages())
            if (m.isError())
                text = m.text;
        throw Error::fromServer(text, e.messages());
    } catch (const Error&) {
        // A dmo::Error raised by the factory passes through as it is instead of being wrapped
        // again.
        throw;
    } catch (const std::exception& e) {
        throw Error::fromServer(QString::fromUtf8(e.what()));
    }
}

sql::ConnectOptions optionsFor(const QString& serverName, const QString& login, const QString& password,
                               bool loginSecure, int loginTimeout, bool bulkCopy, const QString& application)
{
    sql::ConnectOptions options;
    options.server = serverName;
    options.integrated = loginSecure;
    // With integrated security the login and password stay unset, whatever the caller passed.
    if (!loginSecure) {
        options.login = login;
        options.password = password;
    }
    options.loginTimeoutSeconds = loginTimeout;
    options.bulkCopy = bulkCopy;
    options.applicationName = application;
    return options;
}

int versionMajorOf(const QString& productVersion)
{
    // Takes the text before the first dot: " 8.00.2039 " gives "8", then 8. Text that does not
    // start with a number gives 0.
    return productVersion.trimmed().section(QLatin1Char('.'), 0, 0).toInt();
}

const QString versionQuery = QStringLiteral("SELECT CAST(SERVERPROPERTY(N'ProductVersion') AS nvarchar(128))");

} // namespace

SQLServer::SQLServer(SessionFactory factory) : m_factory(std::move(factory)) {}

SQLServer::~SQLServer()
{
    if (m_connection)
        m_connection->close();
}

void SQLServer::Connect(const QString& serverName, const QString& login, const QString& password)
{
    // A second Connect on a live connection is refused rather than dropping the open session.
    if (isConnected())
        throw Error(QStringLiteral("The server object is already connected"));
    auto session = openSession(m_factory, optionsFor(serverName, login, password, LoginSecure, LoginTimeout,
                                                     EnableBcp, ApplicationName));
    m_connection = std::make_shared<Connection>(std::move(session));
    m_serverName = serverName;
    m_login = m_connection->session().loginName();
    // The cached version and databases belong to the previous session, so they are reset;
    // VersionMajor queries again on first use.
    m_versionMajor = -1;
    m_databases.reset();
    // Zero leaves the session's own timeout as it opened.
    if (QueryTimeout > 0)
        m_connection->session().setQueryTimeout(QueryTimeout);
}

void SQLServer::DisConnect()
{
    if (m_connection)
        m_connection->close();
    // Resetting the pointer makes isConnected false and requireConnection throw until the next
    // Connect; m_versionMajor is kept until Connect resets it.
    m_connection.reset();
    m_databases.reset();
}

void SQLServer::SetQueryTimeout(int seconds)
{
    QueryTimeout = seconds;
    // The value is stored first so a later Connect applies it, and is pushed to the session now
    // only when connected.
    if (isConnected())
        m_connection->session().setQueryTimeout(seconds);
}

Connection& SQLServer::requireConnection()
{
    if (!m_connection)
        throw Error(QStringLiteral("Server is not connected"));
    m_connection->session(); // throws when closed
    return *m_connection;
}

int SQLServer::VersionMajor()
{
    // -1 marks "not read yet". A parsed 0 is cached too, so an unparseable version is not queried
    // again.
    if (m_versionMajor < 0)
        m_versionMajor = versionMajorOf(requireConnection().runChecked(versionQuery).scalar().toString());
    return m_versionMajor;
}

Collection<Database>& SQLServer::Databases()
{
    // Built once per connection; the loader and remover capture this and call requireConnection
    // when they run.
    if (!m_databases) {
        auto loader = [this] {
            QList<std::shared_ptr<Database>> databases;
            const QueryResults rows(requireConnection().runChecked(
                QStringLiteral("SELECT d.name, SUSER_SNAME(d.sid), d.dbid FROM master.dbo.sysdatabases d "
                               "ORDER BY d.name")));
            // QueryResults rows and columns count from 1.
            for (int r = 1; r <= rows.Rows(); ++r) {
                // Each Database shares this server's connection pointer and so runs on the same
                // session.
                auto database = std::make_shared<Database>(m_connection, rows.GetColumnString(r, 1));
                database->Owner = rows.GetColumnString(r, 2);
                database->ID = int(rows.GetColumnLong(r, 3));
                // master, tempdb, model and msdb.
                database->SystemObject = database->ID >= 1 && database->ID <= 4;
                databases.append(database);
            }
            return databases;
        };
        auto remover = [this](Database& database) {
            Connection& connection = requireConnection();
            // A database cannot be dropped while it is the session's own.
            if (connection.session().currentDatabase().compare(database.Name, Qt::CaseInsensitive) == 0)
                connection.runChecked(QStringLiteral("USE [master]"));
            connection.runChecked(QStringLiteral("DROP DATABASE ") + QuoteName(database.Name));
        };
        // The middle Action is left empty; only loading and removing are wired.
        m_databases = std::make_unique<Collection<Database>>(loader, Collection<Database>::Action{}, remover);
    }
    return *m_databases;
}

QueryResults SQLServer::ExecuteWithResults(const QString& command)
{
    return QueryResults(requireConnection().runChecked(command));
}

void SQLServer::ExecuteImmediate(const QString& command)
{
    requireConnection().runChecked(command);
}

QueryResults SQLServer::EnumErrorLogs()
{
    return QueryResults(requireConnection().runChecked(QStringLiteral("EXEC master.dbo.xp_enumerrorlogs")));
}

void SQLServer::KillProcess(int processId)
{
    requireConnection().runChecked(QStringLiteral("KILL %1").arg(processId));
}

QList<bool> SQLServer::IsServerRoleMember(const QStringList& roles)
{
    QList<bool> members;
    // No roles means no query at all and an empty list.
    if (roles.isEmpty())
        return members;
    QStringList tests;
    for (const auto& role : roles)
        tests << QStringLiteral("IS_SRVROLEMEMBER(%1)").arg(QuoteString(role));
    // Builds one SELECT with an IS_SRVROLEMEMBER column per role, in the order given, each name
    // passed through QuoteString; roles {a, b} give two columns in one round trip.
    const QueryResults rows(requireConnection().runChecked(QStringLiteral("SELECT ") + tests.join(QStringLiteral(", "))));
    for (int c = 1; c <= roles.size(); ++c)
        members << (rows.Rows() > 0 && c <= rows.Columns() && rows.GetColumnLong(1, c) == 1);
    return members;
}

int SQLServer::VersionCodeOf(const QString& productVersion)
{
    const QString text = productVersion.trimmed();
    const int major = versionMajorOf(text);
    // Examples: "6.50.201" has minor 50, giving 4; "6.00.121" gives 2; "7.00.623" gives 8;
    // "8.00.194" gives 16; "" or "5.0" gives 0.
    if (major == 6)
        return text.section(QLatin1Char('.'), 1, 1).toInt() >= 50 ? 4 : 2;
    if (major == 7)
        return 8;
    if (major >= 8)
        return 16;
    return 0;
}

int SQLServer::PingSQLServerVersion(const QString& serverName, const QString& login, const QString& password,
                                    bool loginSecure, int loginTimeout, SessionFactory factory)
{
    // Bulk copy is off and the application name fixed, since the session exists only for the
    // version query.
    auto session = openSession(factory, optionsFor(serverName, login, password, loginSecure, loginTimeout, false,
                                                   QStringLiteral("Tessaly")));
    Connection connection(std::move(session));
    const QString version = connection.runChecked(versionQuery).scalar().toString();
    // The connection is local to this call and closed right after the one query.
    connection.close();
    return VersionCodeOf(version);
}

} // namespace tessaly::dmo
