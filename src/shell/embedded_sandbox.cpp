/*
 * Identifies the embedded sandbox by a server name made of "sandbox:" and the native path of the
 * per-user "sandbox" data folder. Creating the sandbox is left to the SQL layer.
 */
#include "shell/embedded_sandbox.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/sql/sandbox/embedded_sandbox.h"

namespace tessaly::shell {

QString EmbeddedSandboxFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sandbox");
}

TRegisteredConnection EmbeddedSandboxConnection()
{
    TRegisteredConnection connection;
    connection.SetServerName(QStringLiteral("sandbox:") + QDir::toNativeSeparators(EmbeddedSandboxFolder()));
    connection.SetServerVersion(16); // the sandbox answers as SQL Server 2000
    return connection;
}

bool IsEmbeddedSandbox(const TRegisteredConnection& connection)
{
    // The comparison is exact and case-sensitive, so a name that differs only in case or in path
    // separators is not the sandbox.
    return connection.ServerName().compare(EmbeddedSandboxConnection().ServerName(), Qt::CaseSensitive) == 0;
}

bool PrepareEmbeddedSandbox(QString* error)
{
    return sql::prepareEmbeddedSandbox(EmbeddedSandboxFolder(), error);
}

} // namespace tessaly::shell
