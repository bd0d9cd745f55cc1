#pragma once

#include <functional>
#include <memory>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/dmo/collection.h"
#include "platform/dmo/connection.h"
#include "platform/dmo/database.h"
#include "platform/dmo/query_results.h"

namespace tessaly::dmo {

// Opens a session for connection options; sql::connect unless a test supplies its own.
using SessionFactory = std::function<std::unique_ptr<sql::Session>(const sql::ConnectOptions&)>;

// The server object of the object model: one connection to one server.
class SQLServer {
public:
    explicit SQLServer(SessionFactory factory = {});
    ~SQLServer();

    int LoginTimeout = 15;   // seconds
    bool LoginSecure = false; // integrated security: login and password are not used
    int QueryTimeout = 0;    // seconds; applied at once when connected
    bool EnableBcp = false;   // bulk copy on the connection
    QString ApplicationName = QStringLiteral("Tessaly");

    // Connects; throws dmo::Error with the server's message.
    void Connect(const QString& serverName, const QString& login, const QString& password);
    void DisConnect();
    bool isConnected() const { return m_connection && m_connection->isConnected(); }
    void SetQueryTimeout(int seconds);

    QString Name() const { return m_serverName; }
    // The login as the server reports it.
    QString Login() const { return m_login; }
    // The server's major version (8 for SQL Server 2000), read once per connection.
    int VersionMajor();

    Collection<Database>& Databases();

    // Runs a batch in the connection's current database.
    QueryResults ExecuteWithResults(const QString& command);
    void ExecuteImmediate(const QString& command);

    // The server's error logs: Archive #, Date, Log File Size (Byte).
    QueryResults EnumErrorLogs();
    void KillProcess(int processId);

    // Whether the connected login is a member of each named fixed server role, in one round trip.
    QList<bool> IsServerRoleMember(const QStringList& roles);

    // The server's version code: 6.x → 4 (6.5) or 2 (6.0), 7.x → 8, 8 and later → 16, else 0.
    static int VersionCodeOf(const QString& productVersion);
    // Connects briefly and returns the server's version code; throws dmo::Error when it cannot connect.
    static int PingSQLServerVersion(const QString& serverName, const QString& login, const QString& password,
                                    bool loginSecure, int loginTimeout = 15, SessionFactory factory = {});

    const ConnectionPtr& connection() const { return m_connection; }

private:
    Connection& requireConnection();

    SessionFactory m_factory;
    ConnectionPtr m_connection;
    QString m_serverName;
    QString m_login;
    int m_versionMajor = -1;
    std::unique_ptr<Collection<Database>> m_databases;
};

} // namespace tessaly::dmo
