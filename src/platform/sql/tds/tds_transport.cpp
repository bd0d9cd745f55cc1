/*
 * Builds a db-lib session object for the TDS transport.
 */
#include "platform/sql/transports.h"
#include "platform/sql/tds/tds_session.h"

namespace tessaly::sql {

std::unique_ptr<Session> makeTdsSession()
{
    return std::make_unique<tds::TdsSession>();
}

} // namespace tessaly::sql
