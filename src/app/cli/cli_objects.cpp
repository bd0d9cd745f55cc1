// tessaly-cli objects: the server session's list operations, one name per line.
#include <optional>
#include <QTextStream>

#include "app/cli/cli_support.h"
#include "app/cli/server_commands.h"
#include "server/session_factory.h"
#include "server/sql_server.h"

namespace tessaly::cli {


namespace {

// Printed by usageError under the error line whenever this command's arguments are rejected.
const QString kUsage = QStringLiteral(
    "usage: tessaly-cli objects -S server [-U login] [-E] [--password-stdin] -d database\n"
    "                           --kind tables|views|procedures|functions|rules|defaults|types|users|roles\n"
    "                           [--system | --user]");

} // namespace

// The order matters: listObjects maps each index to one list call, so this list and that switch
// must change together. The static list is built once and also supplies the --kind check and the
// error text.
const QStringList& objectKinds()
{
    static const QStringList kinds{QStringLiteral("tables"),   QStringLiteral("views"),  QStringLiteral("procedures"),
                                   QStringLiteral("functions"), QStringLiteral("rules"), QStringLiteral("defaults"),
                                   QStringLiteral("types"),    QStringLiteral("users"),  QStringLiteral("roles")};
    return kinds;
}

bool listObjects(TSQLServer& session, const QString& kind, const QString& database)
{
    // indexOf returns -1 for an unknown kind, which falls to default and returns false; runObjects
    // rejects unknown kinds before this is reached.
    switch (objectKinds().indexOf(kind)) {
    case 0: return session.GetTablesList(database);
    case 1: return session.GetViewsList(database);
    case 2: return session.GetStoredProceduresList(database);
    case 3: return session.GetUserDefinedFunctionsList(database);
    case 4: return session.GetRulesList(database);
    case 5: return session.GetDefaultsList(database);
    case 6: return session.GetUserDefinedDataTypesList(database);
    case 7: return session.GetUsersList(database);
    case 8: return session.GetDatabaseRolesList(database);
    default: return false;
    }
}

// Pings first to learn the server's version code, which NewServerSession uses to pick the session;
// then the same connection details are given to the session and it connects. Either failure is
// written to err, and nullptr comes back.
std::unique_ptr<TSQLServer> openServerSession(const ServerArguments& server, const QString& password, QTextStream& err)
{
    int versionCode = 0;
    try {
        versionCode = dmo::SQLServer::PingSQLServerVersion(server.server, server.login, password, server.integrated);
    } catch (const std::exception& e) {
        failure(err, QStringLiteral("Cannot connect to the server: '%1'.\r\n%2")
                         .arg(server.server, TSQLServerError::Clean(QString::fromUtf8(e.what()))));
        return nullptr;
    }
    auto session = NewServerSession(SessionRule::BrowserOrEditor, versionCode);
    session->TakeConnection(server.server, server.login, password, server.integrated);
    if (!session->Connect()) {
        failure(err, session->ErrorMessage());
        return nullptr;
    }
    return session;
}

int runObjects(const QStringList& args, QTextStream& out, QTextStream& err)
{
    ServerArguments server;
    QStringList rest;
    QString error;
    if (!parseServerArguments(args, server, rest, error))
        return usageError(err, error, kUsage);
    const Arguments a(rest, {QStringLiteral("--kind")}, {QStringLiteral("--system"), QStringLiteral("--user")});
    if (!a.ok())
        return usageError(err, a.error(), kUsage);
    if (!a.positionals().isEmpty())
        return usageError(err, QStringLiteral("unknown argument %1").arg(a.positionals().first()), kUsage);
    // A missing --kind gives an empty string, which is not in the list, so it ends as a usage
    // error. Case and surrounding spaces are ignored.
    const QString kind = a.value(QStringLiteral("--kind")).value_or(QString()).trimmed().toLower();
    if (!objectKinds().contains(kind))
        return usageError(err, QStringLiteral("--kind must be one of %1").arg(objectKinds().join(QLatin1Char('|'))), kUsage);
    if (server.database.isEmpty())
        return usageError(err, QStringLiteral("-d database is required"), kUsage);
    if (a.flag(QStringLiteral("--system")) && a.flag(QStringLiteral("--user")))
        return usageError(err, QStringLiteral("--system and --user exclude each other"), kUsage);

    const auto password = obtainPassword(server, err);
    if (!password)
        return ExitFailure;
    auto session = openServerSession(server, *password, err);
    if (!session)
        return ExitFailure;
    // The filter is set before the list call so the listing honours it. With neither flag every
    // object is listed.
    session->SystemObjectFilter = a.flag(QStringLiteral("--system")) ? SystemFilter::SystemOnly
        : a.flag(QStringLiteral("--user"))                            ? SystemFilter::UserOnly
                                                                      : SystemFilter::All;
    const bool listed = listObjects(*session, kind, server.database);
    // On failure only the session's error is printed and out gets no names; the session
    // disconnects on both paths.
    const int code = listed ? ExitSuccess : failure(err, session->ErrorMessage());
    if (listed)
        for (const auto& entry : session->NameList)
            out << entry.name << '\n';
    out.flush();
    session->Disconnect();
    return code;
}

} // namespace tessaly::cli
