#include "platform/sql/transports.h"

namespace tessaly::sql {

// Placeholder until the sandbox engine is linked in.
std::unique_ptr<Session> makeSandboxSession()
{
    throw Error(QStringLiteral("The in-process sandbox is not available yet."));
}

} // namespace tessaly::sql
