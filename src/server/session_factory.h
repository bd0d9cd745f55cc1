#pragma once

#include <memory>

#include "server/sql_server.h"

namespace tessaly {

// Which windows' rule picks the session variant from a connection's version code.
enum class SessionRule {
    Factory,        // the main window's factory: manager, script window, server dialogs
    Designer,       // table, database and object-search windows
    BrowserOrEditor // the objects browser and the object editor windows
};

// A new, unconnected session of the variant the rule gives for a version code, or null when the
// rule gives none. `libraryMajor` is the installed object model's major version.
std::unique_ptr<TSQLServer> NewServerSession(SessionRule rule, int versionCode, int libraryMajor = 8,
                                             dmo::SessionFactory factory = {});

// The text of a version code: "6.0 Pre-release", "6.0", "6.5", "7.0", "2000", else "Unknown".
QString VersionCodeText(int versionCode);

} // namespace tessaly
