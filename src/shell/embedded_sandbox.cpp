#include "shell/embedded_sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/zan_object.h"
#include "platform/sql/session.h"
#include "sandbox/demo/demo.h"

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
    if (QDir(EmbeddedSandboxFolder()).exists())
        return true;
    QDir().mkpath(QFileInfo(EmbeddedSandboxFolder()).absolutePath());
    try {
        sql::ConnectOptions options;
        options.server = EmbeddedSandboxConnection().ServerName;
        options.integrated = true;
        std::unique_ptr<sql::Session> session = sql::connect(options);
        QString reason;
        if (!sandbox::runDemoScript(*session, &reason)) {
            if (error)
                *error = QStringLiteral("Cannot create the demo database: %1").arg(reason);
            return false;
        }
        return true;
    } catch (...) {
        if (error)
            *error = QStringLiteral("Cannot create the local sandbox: %1").arg(CurrentExceptionMessage());
        return false;
    }
}

} // namespace tessaly::shell
