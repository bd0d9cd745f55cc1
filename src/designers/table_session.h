#pragma once

#include <memory>

#include "server/sql_server_tables.h"
#include "shell/server_browser.h"

namespace tessaly {

// The table operations over a window's session; none, with the reason in `error`, when the
// window has no server session behind it.
inline std::unique_ptr<TSQLServerTables> TableOperationsOf(shell::ServerBrowser* server, TZanError& error)
{
    TSQLServer* session = server ? server->Session() : nullptr;
    if (!session) {
        error.SetError(ErrorCode::Failure, QStringLiteral("Unassigned server session"));
        return nullptr;
    }
    return std::make_unique<TSQLServerTables>(*session);
}

} // namespace tessaly
