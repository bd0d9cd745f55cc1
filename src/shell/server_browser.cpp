/*
 * Adapts a connected TSQLServer session to the shell's ServerBrowser interface, and opens such
 * sessions from registered connections. Each list call clears the error record, pushes the
 * browser's system-object filter into the session, runs a session catalogue call and copies the
 * session's NameList into NameEntry rows. A failing call copies the session's error message into
 * the error record through Fail. ConnectServerBrowser builds a SessionRequest, asks the session
 * factory for a connected session and wraps it, throwing SessionCreationError when none comes
 * back. PingServerVersion probes a server's version without building a session.
 */
#include "shell/server_browser.h"

#include <algorithm>

#include "platform/dmo/sql_server.h"
#include "server/session_factory.h"
#include "server/sql_server.h"
#include "shell/kind_icons.h"

namespace tessaly::shell {

namespace {

// Brackets an identifier and doubles each closing bracket inside it: "a]b" becomes "[a]]b]".
QString QuoteName(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

// Makes a Unicode string literal and doubles each quote inside it: O'Neil becomes N'O''Neil'.
QString QuoteLiteral(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("N'") + quoted + QLatin1Char('\'');
}

// The shell's view of a connected server session: the catalogue lists, role flags and delete
// operations come from TSQLServer, so every window administers the server through one session.
class SessionServerBrowser : public ServerBrowser {
public:
    explicit SessionServerBrowser(std::unique_ptr<TSQLServer> server) : m_server(std::move(server))
    {
        // The browser's version code is read once from the session, when the browser is built.
        SetVersionCode(m_server->VersionCode());
    }

    QString ServerName() const override { return m_server->ServerName; }
    QString LoginName() const override { return m_server->LoginName; }
    TSQLServer* Session() const override { return m_server.get(); }

    bool LoadRoleFlags() override
    {
        Error().Clear();
        const bool ok = m_server->RefreshServerRoleFlags();
        // The flags are copied even when the refresh failed, so they then hold whatever the
        // session still has.
        m_roleFlags = m_server->RoleFlags;
        return ok || Fail();
    }

    bool ListDatabases(QList<NameEntry>& names) override
    {
        names.clear();
        Error().Clear();
        // The session reads the filter when it lists, so the filter is set before every list call.
        m_server->SystemObjectFilter = std::uint8_t(m_filter);
        // Only the databases the connected login can use: the others would fail on expanding.
        if (!m_server->GetLoginDatabases(m_server->LoginName))
            return Fail();
        Take(names, ObjectKind::Database);
        return true;
    }

    bool ListObjects(const QString& database, int folderKind, QList<NameEntry>& names) override
    {
        names.clear();
        Error().Clear();
        // Kinds marked Since2000 have nothing to list on a server whose code is below 16; that
        // counts as success with an empty list.
        if (HasKindFlag(folderKind, KindFlag::Since2000) && VersionCode() < 16)
            return true;
        m_server->SystemObjectFilter = std::uint8_t(m_filter);
        // The kind table gives a TSQLServer member function that fills the session's NameList; a
        // kind without one is refused with an error.
        const CatalogueCall list = ObjectKindInfoOf(folderKind).listCall;
        if (!list) {
            SetError(ErrorCode::Failure, QStringLiteral("Cannot list objects: unknown object kind %1").arg(folderKind));
            return false;
        }
        const bool ok = (m_server.get()->*list)(database);
        if (!ok)
            return Fail();
        // Each entry takes the folder's kind plus one, so a folder of kind 18 lists entries of
        // kind 19.
        Take(names, folderKind + 1);
        return true;
    }

    bool ListServerLogs(QList<NameEntry>& names) override
    {
        names.clear();
        Error().Clear();
        if (!m_server->GetServerLogsList())
            return Fail();
        // The server's numbering, not the list's sorting by caption: "#10" after "#9".
        Take(names, ObjectKind::ServerLog);
        // A stable sort keeps captions that share a number in their listed order.
        std::stable_sort(names.begin(), names.end(), [](const NameEntry& a, const NameEntry& b) {
            return LogNumber(a.name) < LogNumber(b.name);
        });
        return true;
    }

    bool AgentRunning(bool& running) override
    {
        Error().Clear();
        return m_server->GetAgentRunning(running) || Fail();
    }

    // Each kind maps to its own session call. Databases are dropped through plain SQL run in
    // master, with the name bracketed. The owner is not used.
    bool DeleteObject(const QString& database, int kind, const QString& /*owner*/, const QString& name) override
    {
        Error().Clear();
        bool ok = false;
        switch (kind) {
        case ObjectKind::Table: ok = m_server->DeleteTable(database, name); break;
        case ObjectKind::View: ok = m_server->DeleteView(database, name); break;
        case ObjectKind::StoredProcedure: ok = m_server->DeleteStoredProcedure(database, name); break;
        case ObjectKind::UserDefinedFunction: ok = m_server->DeleteUserDefinedFunction(database, name); break;
        case ObjectKind::Rule: ok = m_server->DeleteRule(database, name); break;
        case ObjectKind::Default: ok = m_server->DeleteDefault(database, name); break;
        case ObjectKind::UserDefinedDataType: ok = m_server->DeleteUserDefinedDataType(database, name); break;
        case ObjectKind::Database:
            ok = m_server->ExecuteSQL(QStringLiteral("master"), QStringLiteral("DROP DATABASE ") + QuoteName(name));
            break;
        case ObjectKind::User: ok = m_server->DeleteDatabaseUser(database, name); break;
        case ObjectKind::Role: ok = m_server->DeleteDatabaseRole(database, name); break;
        default:
            SetError(ErrorCode::Failure, QStringLiteral("Cannot delete object: unknown object kind %1").arg(kind));
            return false;
        }
        return ok || Fail();
    }

    // Runs sp_detach_db in master, with the database name passed as a quoted literal.
    bool DetachDatabase(const QString& name) override
    {
        Error().Clear();
        return m_server->ExecuteSQL(QStringLiteral("master"), QStringLiteral("EXEC sp_detach_db ") + QuoteLiteral(name))
               || Fail();
    }

    bool CanManageDatabase(const QString& name) override
    {
        Error().Clear();
        // A false answer is a plain refusal when the session reports no error; only when it
        // reports one is its message copied into the error record.
        const bool can = m_server->CanManageDatabase(name);
        if (!can && m_server->ErrorCode() != ErrorCode::None)
            Fail();
        return can;
    }

private:
    // Skips leading '#' signs and reads the digits after them: "#10 ..." gives 10. A caption with
    // no digits there gives 0.
    static int LogNumber(const QString& caption)
    {
        int i = 0;
        while (i < caption.size() && caption.at(i) == QLatin1Char('#'))
            ++i;
        int j = i;
        while (j < caption.size() && caption.at(j).isDigit())
            ++j;
        return caption.mid(i, j - i).toInt();
    }

    // Appends the session's NameList as the last catalogue call left it, each entry with an empty
    // owner.
    void Take(QList<NameEntry>& names, int kind) const
    {
        for (const TNameList::Entry& entry : m_server->NameList)
            names.append({entry.name, QString(), kind});
    }

    // Always returns false, so a caller can write `ok || Fail()`.
    bool Fail()
    {
        SetError(ErrorCode::Failure, m_server->ErrorMessage());
        return false;
    }

    std::unique_ptr<TSQLServer> m_server;
};

} // namespace

int PingServerVersion(const TRegisteredConnection& connection, int loginTimeoutSeconds)
{
    // With Windows authentication the login and password are passed empty.
    const bool integrated = connection.UsesWindowsAuthentication();
    return dmo::SQLServer::PingSQLServerVersion(connection.ServerName(),
                                                integrated ? QString() : connection.LoginName(),
                                                integrated ? QString() : connection.Password(), integrated,
                                                loginTimeoutSeconds);
}

std::unique_ptr<ServerBrowser> ConnectServerBrowser(const TRegisteredConnection& connection, int loginTimeoutSeconds,
                                                    bool enableBulkCopy, int libraryMajor)
{
    SessionRequest request;
    request.versionCode = connection.ServerVersion();
    request.libraryMajor = libraryMajor;
    request.serverName = connection.ServerName();
    request.integratedSecurity = connection.UsesWindowsAuthentication();
    // Login and password go into the request only when Windows authentication is not used.
    if (!request.integratedSecurity) {
        request.loginName = connection.LoginName();
        request.password = connection.Password();
    }
    request.enableBulkCopy = enableBulkCopy;
    request.loginTimeout = loginTimeoutSeconds;
    QString error;
    std::unique_ptr<TSQLServer> server = CreateConnectedSession(request, error);
    // The factory's error text is thrown as it stands.
    if (!server)
        throw SessionCreationError(error.toStdString());
    return std::make_unique<SessionServerBrowser>(std::move(server));
}

} // namespace tessaly::shell
