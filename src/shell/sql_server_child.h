#pragma once

#include <memory>

#include "shell/registered_connection.h"
#include "shell/server_browser.h"
#include "shell/tab_sheet_mdi_child.h"

namespace tessaly {

// A child window with a server session of its own for one registered connection (copied).
class TfrmSQLServerChild : public TTabSheetMDIChild {
    Q_OBJECT
public:
    TfrmSQLServerChild(TTabSheetMDIParent* frame, const shell::RegisteredConnection& connection,
                       const QString& caption);
    ~TfrmSQLServerChild() override;

    // Obtains a connected session for the connection; false with the reason in Error().
    virtual bool Connect();

    // A connected session for a window of the connection, from the main window; none with the
    // reason in `error`. Only 7.0 and 2000 (and later servers answering its catalogue) get one.
    static std::unique_ptr<shell::ServerBrowser> OpenSession(const shell::RegisteredConnection& connection,
                                                             TZanError& error);

    const shell::RegisteredConnection& Connection() const { return m_connection; }
    shell::ServerBrowser* Server() const { return m_server.get(); }

protected:
    void SetServer(std::unique_ptr<shell::ServerBrowser> server) { m_server = std::move(server); }

private:
    shell::RegisteredConnection m_connection;
    std::unique_ptr<shell::ServerBrowser> m_server;
};

} // namespace tessaly
