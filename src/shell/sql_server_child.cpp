/*
 * Gives a tab child window a server session of its own for one registered connection. The session
 * comes from the main window, after a check of the server version.
 */
#include "shell/sql_server_child.h"

#include "shell/connections_window.h"
#include "shell/main_window.h"
#include "shell/object_explorer.h"

namespace tessaly {

TfrmSQLServerChild::TfrmSQLServerChild(TTabSheetMDIParent* frame, const shell::RegisteredConnection& connection,
                                       const QString& caption)
    : TTabSheetMDIChild(frame, caption)
    , m_connection(connection)
{
}

TfrmSQLServerChild::~TfrmSQLServerChild() = default;

std::unique_ptr<shell::ServerBrowser> TfrmSQLServerChild::OpenSession(const shell::RegisteredConnection& connection,
                                                                       TZanError& error)
{
    error.Clear();
    // Only code 8 and codes from 16 upward pass; a connection whose code is 4 or 0 is refused
    // before any connect is tried.
    if (connection.ServerVersion != 8 && connection.ServerVersion <= 15) {
        error.SetError(ErrorCode::Failure, QStringLiteral("Cannot connect to server '") + connection.ServerName
                                               + QStringLiteral("'. Version ") + connection.VersionText()
                                               + QStringLiteral(" is not supported"));
        return nullptr;
    }
    TfrmMain* main = TfrmMain::Instance();
    if (!main) {
        error.SetError(ErrorCode::Failure, QStringLiteral("Unassigned main window"));
        return nullptr;
    }
    // The main window creates the session; on failure its error message is copied into `error`.
    std::unique_ptr<shell::ServerBrowser> server = main->CreateServerSession(connection);
    if (!server)
        error.SetError(ErrorCode::Failure, main->Error().Message);
    return server;
}

bool TfrmSQLServerChild::Connect()
{
    // A failed connect leaves m_server empty, so Server() returns null until a later Connect
    // succeeds.
    m_server = OpenSession(m_connection, Error());
    return m_server != nullptr;
}

} // namespace tessaly
