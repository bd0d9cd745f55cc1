#include "platform/sql/transports.h"

namespace tessaly::sql {

// Placeholder until the FreeTDS transport is written.
std::unique_ptr<Session> makeTdsSession()
{
    throw Error(QStringLiteral("The TDS transport is not available yet."));
}

} // namespace tessaly::sql
