#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <QList>
#include <QString>

#include "foundation/zan_object.h"
#include "server/sql_server.h"
#include "shell/registered_connection.h"

namespace tessaly::shell {

// A name listed from the catalogue with the kind it is shown as.
struct NameEntry {
    QString name;
    QString owner;
    int kind = 0;
};

// What the shell's windows ask of one server session (a TSQLServer behind it; tests script it): catalogue lists for the manager's tree, the
// role flags, and the delete and detach operations of the explorers. Operations return success and
// leave the reason in the error record.
class ServerBrowser : public TZanObject {
public:
    virtual QString ServerName() const = 0;
    virtual QString LoginName() const = 0;
    // The server session behind the browser, for windows that administer more than the tree shows;
    // none for a scripted browser.
    virtual TSQLServer* Session() const { return nullptr; }
    int VersionCode() const { return m_versionCode; }
    void SetVersionCode(int code) { m_versionCode = code; }

    std::uint8_t RoleFlags() const { return m_roleFlags; }
    bool HasRole(std::uint8_t role) const { return (m_roleFlags & role) != 0; }
    virtual bool LoadRoleFlags() = 0;

    // 0 every object, 1 system objects only, 2 user objects only.
    int SystemObjectFilter() const { return m_filter; }
    void SetSystemObjectFilter(int value) { m_filter = value; }

    virtual bool ListDatabases(QList<NameEntry>& names) = 0;
    // The objects of one folder kind (18, 20, 24, …) in a database, each of the folder's kind + 1.
    virtual bool ListObjects(const QString& database, int folderKind, QList<NameEntry>& names) = 0;
    virtual bool ListServerLogs(QList<NameEntry>& names) = 0;
    virtual bool AgentRunning(bool& running) = 0;
    virtual bool DeleteObject(const QString& database, int kind, const QString& owner, const QString& name) = 0;
    virtual bool DetachDatabase(const QString& name) = 0;
    // Whether the connected login may manage the database (full server rights, or the database's
    // management rights); false with an error when the check itself failed.
    virtual bool CanManageDatabase(const QString& name) = 0;

protected:
    std::uint8_t m_roleFlags = 0;
    int m_filter = 0;
    int m_versionCode = 0;
};

// The server's version code as the object model's probe (PingSQLServerVersion) reports it: 8 for
// 7.0, 16 for 2000 and every later version that still answers the 2000 catalogue, 4 for 6.5, 0
// unknown. Throws when the server cannot be reached or refuses the login.
int PingServerVersion(const TRegisteredConnection& connection, int loginTimeoutSeconds);

// Thrown by the session factory with its whole failure text ("Cannot create server object. …"),
// which callers show as it is.
class SessionCreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens a server session (TSQLServer) for the connection; throws SessionCreationError on failure.
std::unique_ptr<ServerBrowser> ConnectServerBrowser(const TRegisteredConnection& connection, int loginTimeoutSeconds,
                                                     bool enableBulkCopy = false, int libraryMajor = 8);

} // namespace tessaly::shell
