#include "platform/sql/session.h"
#include "platform/sql/transports.h"

namespace tessaly::sql {

std::unique_ptr<Session> connect(const ConnectOptions& options)
{
    std::unique_ptr<Session> session =
        options.server.startsWith(QStringLiteral("sandbox:"), Qt::CaseInsensitive) ? makeSandboxSession()
                                                                                   : makeTdsSession();
    session->open(options);
    return session;
}

} // namespace tessaly::sql
