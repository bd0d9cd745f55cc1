#include "shell/embedded_sandbox.h"

#include <QDir>
#include <QStandardPaths>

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

} // namespace tessaly::shell
