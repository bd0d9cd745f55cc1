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

// What the main window's factory needs to open a session for a registered connection.
struct SessionRequest {
    int versionCode = 0;
    int libraryMajor = 8;
    QString serverName;
    QString loginName;
    QString password;
    bool integratedSecurity = false;
    bool enableBulkCopy = false; // the factory's "bulk copy on the next session" flag
    int loginTimeout = 15;       // the "Connection Timeout" option
};

// A connected session of the variant the factory rule gives, or null with the reason in `error`:
// "Cannot create server object. %s" with the session's message. A session whose error record
// holds an error right after construction is discarded.
std::unique_ptr<TSQLServer> CreateConnectedSession(const SessionRequest& request, QString& error,
                                                   dmo::SessionFactory factory = {});

} // namespace tessaly
