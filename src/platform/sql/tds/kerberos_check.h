#pragma once

#include <QString>

namespace tessaly::sql::tds {

// Why an integrated (Kerberos) login could not start on this machine, asked of the system's
// GSSAPI library, which FreeTDS uses for it: the library missing, or no ticket to log in with.
// Empty when a ticket is there (the server then turned it down).
QString missingKerberosPiece();

} // namespace tessaly::sql::tds
