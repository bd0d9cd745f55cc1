#include "shell/server_browser.h"

#include <QRegularExpression>

#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "shell/object_kinds.h"

namespace tessaly::shell {

namespace {

QString QuoteName(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

QString QuoteLiteral(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("N'") + quoted + QLatin1Char('\'');
}

sql::ConnectOptions OptionsFor(const RegisteredConnection& connection, int loginTimeoutSeconds)
{
    sql::ConnectOptions options;
    options.server = connection.ServerName.trimmed();
    options.integrated = connection.UsesWindowsAuthentication();
    if (!options.integrated) {
        options.login = connection.LoginName.trimmed();
        options.password = connection.Password;
    }
    options.loginTimeoutSeconds = loginTimeoutSeconds;
    return options;
}

int VersionCodeOf(const QString& productVersion)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(productVersion);
    if (!match.hasMatch())
        return 0;
    const int major = match.captured(1).toInt();
    const int minor = match.captured(2).toInt();
    if (major >= 8)
        return 16;
    if (major == 7)
        return 8;
    if (major == 6)
        return minor >= 50 || minor == 5 ? 4 : 2;
    return 0;
}

int ProbeVersion(sql::Session& session)
{
    sql::CollectedResult result;
    session.execute(QStringLiteral("SELECT CAST(SERVERPROPERTY(N'ProductVersion') AS nvarchar(128))"), result);
    if (!result.hasErrors() && result.scalar().isValid())
        return VersionCodeOf(result.scalar().toString());
    result.clear();
    session.execute(QStringLiteral("SELECT @@VERSION"), result);
    static const QRegularExpression version(QStringLiteral("-\\s*(\\d+\\.\\d+)"));
    const QRegularExpressionMatch match = version.match(result.scalar().toString());
    return match.hasMatch() ? VersionCodeOf(match.captured(1)) : 0;
}

class SqlServerBrowser : public ServerBrowser {
public:
    SqlServerBrowser(std::unique_ptr<sql::Session> session, int versionCode)
        : m_session(std::move(session))
    {
        SetVersionCode(versionCode);
    }

    QString ServerName() const override { return m_session->serverName(); }
    QString LoginName() const override { return m_session->loginName(); }

    bool LoadRoleFlags() override
    {
        static const char* const roles[] = {"sysadmin",     "serveradmin", "setupadmin", "securityadmin",
                                            "processadmin", "dbcreator",   "diskadmin",  "bulkadmin"};
        QStringList columns;
        for (const char* role : roles)
            columns << QStringLiteral("IS_SRVROLEMEMBER(N'%1')").arg(QLatin1String(role));
        sql::ResultSet rows;
        if (!Query(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")), rows,
                   QStringLiteral("Cannot load server roles: %1")))
            return false;
        m_roleFlags = 0;
        if (!rows.rows.isEmpty())
            for (int i = 0; i < 8 && i < rows.rows.first().size(); ++i)
                if (rows.rows.first().at(i).toInt() == 1)
                    m_roleFlags |= std::uint8_t(1u << i);
        return true;
    }

    bool ListDatabases(QList<NameEntry>& names) override
    {
        names.clear();
        sql::ResultSet rows;
        if (!Query(QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE HAS_DBACCESS(name) = 1 ORDER BY name"),
                   rows, QStringLiteral("Cannot get databases: %1")))
            return false;
        static const QStringList system = {QStringLiteral("master"), QStringLiteral("model"),
                                           QStringLiteral("msdb"), QStringLiteral("tempdb")};
        for (const QList<QVariant>& row : std::as_const(rows.rows)) {
            const QString name = row.value(0).toString().trimmed();
            if (Passes(system.contains(name, Qt::CaseInsensitive)))
                names.append({name, QString(), Kind::Database});
        }
        return true;
    }

    bool ListObjects(const QString& database, int folderKind, QList<NameEntry>& names) override
    {
        names.clear();
        if (database.trimmed().isEmpty()) {
            SetError(ErrorCode::Failure, QStringLiteral("Cannot find database ''"));
            return false;
        }
        if (folderKind == Kind::UserDefinedFunctions && VersionCode() < 16)
            return true;
        const QString db = QuoteName(database.trimmed());
        QString query;
        const QString objects = QStringLiteral(
            "SELECT o.name, u.name, CASE WHEN o.xtype = 'S' OR (o.category & 2) = 2 THEN 1 ELSE 0 END "
            "FROM %1.dbo.sysobjects o LEFT JOIN %1.dbo.sysusers u ON u.uid = o.uid WHERE %2 ORDER BY o.name");
        switch (folderKind) {
        case Kind::Tables: query = objects.arg(db, QStringLiteral("o.xtype IN ('U', 'S')")); break;
        case Kind::Views: query = objects.arg(db, QStringLiteral("o.xtype = 'V'")); break;
        case Kind::StoredProcedures: query = objects.arg(db, QStringLiteral("o.xtype IN ('P', 'X')")); break;
        case Kind::Rules: query = objects.arg(db, QStringLiteral("o.xtype = 'R'")); break;
        case Kind::Defaults: query = objects.arg(db, QStringLiteral("o.xtype = 'D' AND o.parent_obj = 0")); break;
        case Kind::UserDefinedFunctions: query = objects.arg(db, QStringLiteral("o.xtype IN ('FN', 'IF', 'TF')")); break;
        case Kind::Users:
            query = QStringLiteral("SELECT name, NULL, CASE WHEN name IN (N'dbo', N'guest', N'INFORMATION_SCHEMA', "
                                   "N'system_function_schema') THEN 1 ELSE 0 END FROM %1.dbo.sysusers "
                                   "WHERE (issqluser = 1 OR isntuser = 1 OR isntgroup = 1) ORDER BY name").arg(db);
            break;
        case Kind::Roles:
            query = QStringLiteral("SELECT name, NULL, CASE WHEN uid = 0 OR uid BETWEEN 16384 AND 16399 THEN 1 ELSE 0 END "
                                   "FROM %1.dbo.sysusers WHERE issqlrole = 1 OR isapprole = 1 ORDER BY name").arg(db);
            break;
        case Kind::UserDefinedDataTypes:
            query = QStringLiteral("SELECT t.name, u.name, 0 FROM %1.dbo.systypes t LEFT JOIN %1.dbo.sysusers u "
                                   "ON u.uid = t.uid WHERE t.xusertype > 256 ORDER BY t.name").arg(db);
            break;
        default:
            SetError(ErrorCode::Failure, QStringLiteral("Cannot list objects: unknown object kind %1").arg(folderKind));
            return false;
        }
        sql::ResultSet rows;
        if (!Query(query, rows, QStringLiteral("Cannot get objects of database '") + database.trimmed()
                                    + QStringLiteral("': %1")))
            return false;
        for (const QList<QVariant>& row : std::as_const(rows.rows))
            if (Passes(row.value(2).toInt() == 1))
                names.append({row.value(0).toString().trimmed(), row.value(1).toString().trimmed(), folderKind + 1});
        return true;
    }

    bool ListServerLogs(QList<NameEntry>& names) override
    {
        names.clear();
        sql::ResultSet rows;
        if (!Query(QStringLiteral("EXEC master.dbo.xp_enumerrorlogs"), rows, QStringLiteral("Cannot get SQL server logs. %1")))
            return false;
        for (const QList<QVariant>& row : std::as_const(rows.rows)) {
            const int number = row.value(0).toInt();
            names.append({QStringLiteral("#%1 - %2 %3")
                              .arg(number)
                              .arg(number == 0 ? QStringLiteral("Current") : QStringLiteral("Archive"),
                                   row.value(1).toString().trimmed()),
                          QString(), Kind::ServerLog});
        }
        return true;
    }

    bool AgentRunning(bool& running) override
    {
        running = false;
        Error().Clear();
        try {
            sql::CollectedResult result;
            m_session->execute(QStringLiteral("SELECT COUNT(*) FROM master.dbo.sysprocesses WHERE program_name LIKE N'SQLAgent%'"),
                               result);
            for (const sql::ServerMessage& message : std::as_const(result.messages)) {
                // A server without a process list (the sandbox) has no agent either.
                if (message.isError() && (message.number == 208 || message.number == 207))
                    return true;
            }
            if (result.hasErrors()) {
                SetError(ErrorCode::Failure, result.errorText());
                return false;
            }
            running = result.scalar().toInt() > 0;
            return true;
        } catch (...) {
            SetError(ErrorCode::Failure, CurrentExceptionMessage());
            return false;
        }
    }

    bool DeleteObject(const QString& database, int kind, const QString& owner, const QString& name) override
    {
        const QString object = (owner.isEmpty() ? QString() : QuoteName(owner) + QLatin1Char('.')) + QuoteName(name);
        const QString use = QStringLiteral("USE ") + QuoteName(database) + QStringLiteral("; ");
        QString batch;
        switch (kind) {
        case Kind::Database: batch = QStringLiteral("DROP DATABASE ") + QuoteName(name); break;
        case Kind::Table: batch = use + QStringLiteral("DROP TABLE ") + object; break;
        case Kind::View: batch = use + QStringLiteral("DROP VIEW ") + object; break;
        case Kind::StoredProcedure: batch = use + QStringLiteral("DROP PROCEDURE ") + object; break;
        case Kind::UserDefinedFunction: batch = use + QStringLiteral("DROP FUNCTION ") + object; break;
        case Kind::Rule: batch = use + QStringLiteral("DROP RULE ") + object; break;
        case Kind::Default: batch = use + QStringLiteral("DROP DEFAULT ") + object; break;
        case Kind::User: batch = use + QStringLiteral("EXEC sp_revokedbaccess ") + QuoteLiteral(name); break;
        case Kind::Role: batch = use + QStringLiteral("EXEC sp_droprole ") + QuoteLiteral(name); break;
        case Kind::UserDefinedDataType: batch = use + QStringLiteral("EXEC sp_droptype ") + QuoteLiteral(name); break;
        default:
            SetError(ErrorCode::Failure, QStringLiteral("Cannot delete object: unknown object kind %1").arg(kind));
            return false;
        }
        sql::ResultSet rows;
        return Query(batch, rows, QStringLiteral("Cannot delete '") + name + QStringLiteral("': %1"));
    }

    bool DetachDatabase(const QString& name) override
    {
        sql::ResultSet rows;
        return Query(QStringLiteral("EXEC master.dbo.sp_detach_db ") + QuoteLiteral(name), rows,
                     QStringLiteral("Cannot detach database '") + name + QStringLiteral("': %1"));
    }

private:
    bool Passes(bool isSystem) const
    {
        return m_filter == 0 || (m_filter == 1 && isSystem) || (m_filter == 2 && !isSystem);
    }

    // Runs a batch and keeps its first result set; server errors and transport failures become the
    // error record, filled into `format`'s %1.
    bool Query(const QString& batch, sql::ResultSet& rows, const QString& format)
    {
        Error().Clear();
        try {
            sql::CollectedResult result;
            m_session->execute(batch, result);
            if (result.hasErrors()) {
                SetError(ErrorCode::Failure, format.arg(result.errorText()));
                return false;
            }
            rows = result.resultSets.isEmpty() ? sql::ResultSet() : result.resultSets.first();
            return true;
        } catch (...) {
            SetError(ErrorCode::Failure, format.arg(CurrentExceptionMessage()));
            return false;
        }
    }

    std::unique_ptr<sql::Session> m_session;
};

} // namespace

int PingServerVersion(const RegisteredConnection& connection, int loginTimeoutSeconds)
{
    std::unique_ptr<sql::Session> session = sql::connect(OptionsFor(connection, loginTimeoutSeconds));
    return ProbeVersion(*session);
}

std::unique_ptr<ServerBrowser> ConnectServerBrowser(const RegisteredConnection& connection, int loginTimeoutSeconds)
{
    std::unique_ptr<sql::Session> session = sql::connect(OptionsFor(connection, loginTimeoutSeconds));
    session->setQueryTimeout(60);
    return MakeSqlServerBrowser(std::move(session), connection.ServerVersion);
}

std::unique_ptr<ServerBrowser> MakeSqlServerBrowser(std::unique_ptr<sql::Session> session, int versionCode)
{
    return std::make_unique<SqlServerBrowser>(std::move(session), versionCode);
}

} // namespace tessaly::shell
