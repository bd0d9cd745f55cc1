#include "platform/sql/sandbox/embedded_sandbox.h"

#include <exception>
#include <memory>

#include <QDir>
#include <QFileInfo>

#include "platform/sql/session.h"
#include "platform/sql/transports.h"
#include "sandbox/demo/demo.h"

namespace tessaly::sql {

bool prepareEmbeddedSandbox(const QString& folder, QString* error)
{
    const QString path = QDir::fromNativeSeparators(folder);
    if (QDir(path).exists())
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        ConnectOptions options;
        options.server = QStringLiteral("sandbox:") + QDir::toNativeSeparators(path);
        options.integrated = true;
        std::unique_ptr<Session> session = makeSandboxSession();
        session->open(options);
        QString reason;
        if (!sandbox::runDemoScript(*session, &reason)) {
            if (error)
                *error = QStringLiteral("Cannot create the demo database: %1").arg(reason);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("Cannot create the local sandbox: %1").arg(QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        if (error)
            *error = QStringLiteral("Cannot create the local sandbox: Unknown error");
        return false;
    }
}

} // namespace tessaly::sql
