#include "shell/sql_server_child.h"

#include "shell/connections_window.h"
#include "shell/main_window.h"
#include "shell/object_explorer.h"

namespace tessaly {

TfrmSQLServerChild::TfrmSQLServerChild(TTabSheetMDIParent* frame, const TRegisteredConnection& connection,
                                       const QString& caption)
    : TTabSheetMDIChild(frame, caption)
    , m_connection(connection)
{
}

TfrmSQLServerChild::~TfrmSQLServerChild() = default;

bool TfrmSQLServerChild::Connect()
{
    Error().Clear();
    m_server.reset();
    // Only 7.0 and 2000 (and later servers answering its catalogue) get a session.
    if (m_connection.ServerVersion() != 8 && m_connection.ServerVersion() <= 15) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot connect to server '") + m_connection.ServerName()
                                                 + QStringLiteral("'. Version ") + m_connection.VersionText()
                                                 + QStringLiteral(" is not supported"));
        return false;
    }
    TfrmMain* main = TfrmMain::Instance();
    if (!main) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Unassigned main window"));
        return false;
    }
    m_server = main->CreateServerSession(m_connection);
    if (!m_server) {
        Error().SetError(ErrorCode::Failure, main->Error().Message);
        return false;
    }
    return true;
}

} // namespace tessaly
