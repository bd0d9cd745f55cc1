#include "shell/embedded_sandbox.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/sql/sandbox/embedded_sandbox.h"

namespace tessaly::shell {

QString EmbeddedSandboxFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sandbox");
}

RegisteredConnection EmbeddedSandboxConnection()
{
    RegisteredConnection connection;
    connection.ServerName = QStringLiteral("sandbox:") + QDir::toNativeSeparators(EmbeddedSandboxFolder());
    connection.WindowsAuthentication = true;
    connection.ServerVersion = 16; // the sandbox answers as SQL Server 2000
    return connection;
}

bool IsEmbeddedSandbox(const RegisteredConnection& connection)
{
    return connection.ServerName.trimmed().compare(EmbeddedSandboxConnection().ServerName, Qt::CaseSensitive) == 0;
}

bool PrepareEmbeddedSandbox(QString* error)
{
    return sql::prepareEmbeddedSandbox(EmbeddedSandboxFolder(), error);
}

} // namespace tessaly::shell
