// Permissions: sysprotects actions and types, fixed roles, and a session's principal in each database.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/errors.h"

struct sqlite3;

namespace tessaly::sandbox {

// sysprotects.action: what a permission allows.
enum class PermissionAction {
    References = 26,
    CreateFunction = 178,
    Select = 193,
    Insert = 195,
    Delete = 196,
    Update = 197,
    CreateTable = 198,
    CreateDatabase = 203,
    CreateView = 207,
    CreateProcedure = 222,
    Execute = 224,
    BackupDatabase = 228,
    CreateDefault = 233,
    BackupLog = 235,
    CreateRule = 236,
};

// sysprotects.protecttype.
enum class ProtectType { GrantWithGrantOption = 204, Grant = 205, Deny = 206 };

// The fixed database roles' uids in sysusers.
namespace dbrole {
inline constexpr int Public = 0;
inline constexpr int Owner = 16384;
inline constexpr int AccessAdmin = 16385;
inline constexpr int SecurityAdmin = 16386;
inline constexpr int DdlAdmin = 16387;
inline constexpr int BackupOperator = 16389;
inline constexpr int DataReader = 16390;
inline constexpr int DataWriter = 16391;
inline constexpr int DenyDataReader = 16392;
inline constexpr int DenyDataWriter = 16393;
} // namespace dbrole

QString actionName(PermissionAction action); // "SELECT", "CREATE TABLE" …
// The action named by a GRANT (one or two words, upper case); false when it names none.
bool actionFromName(const QString& name, PermissionAction* out);
bool isStatementAction(PermissionAction action);

// sysprotects.columns: bit 0 set means every column, otherwise bit n stands for colid n.
QByteArray allColumnsMask();
QByteArray columnMask(const QList<int>& colids);
bool maskCovers(const QByteArray& mask, int colid); // colid 0: the whole object
QByteArray maskUnion(const QByteArray& a, const QByteArray& b);
QByteArray maskWithout(const QByteArray& mask, const QByteArray& removed); // columns only; empty when none is left
QList<int> maskColumns(const QByteArray& mask);

// Who a login is inside one database.
struct DatabasePrincipal {
    QString schema;   // "d5"
    QString database; // T-SQL name
    bool hasAccess = false;
    int uid = -1;
    QString userName;
    QSet<int> roles;  // every role reached through sysmembers, and public
    bool dbo = false; // sysadmin, the dbo user or a member of db_owner
    bool appRole = false;

    bool inRole(int role) const { return dbo || roles.contains(role); }
};

// An application role a session has switched to with sp_setapprole.
struct ActiveAppRole {
    QString schema;
    int uid = -1;
    QString name;
};

// Permissions as SQL Server 2000 decides them, read from a database's sysusers, sysmembers and
// sysprotects. Principals are cached until `invalidate()` (the instance's security version moves).
class Permissions {
public:
    Permissions() = default;
    void reset(sqlite3* db, const QString& login, bool sysadmin);
    void invalidate() { m_principals.clear(); }
    void setAppRole(const ActiveAppRole& role);
    const ActiveAppRole& appRole() const { return m_appRole; }
    bool sysadmin() const { return m_sysadmin; }

    // The login's user (or guest) in the database attached as `schema`.
    const DatabasePrincipal& principal(const QString& schema, const QString& database);

    // Whether the principal may do `action` on `object` (on column `colid`, 0 for the whole object).
    bool objectAllowed(const DatabasePrincipal& p, const ObjectInfo& object, PermissionAction action, int colid = 0);
    // Whether a grant or deny on single columns of the object reaches the principal (so that a
    // refusal names the column).
    bool hasColumnRule(const DatabasePrincipal& p, qint64 objectId, PermissionAction action);
    bool statementAllowed(const DatabasePrincipal& p, PermissionAction action);
    // Whether the principal may grant `action` on the object to others (owner, dbo, db_securityadmin,
    // or a grant WITH GRANT OPTION).
    bool mayGrant(const DatabasePrincipal& p, const ObjectInfo& object, PermissionAction action);

    QString userName(const QString& schema, int uid);
    // A server role of the login (securityadmin, …): sysadmin holds every role.
    bool hasServerRole(const QString& role);

private:
    QList<QPair<int, QByteArray>> protections(const DatabasePrincipal& p, qint64 id, PermissionAction action);

    sqlite3* m_db = nullptr;
    QString m_login;
    bool m_sysadmin = false;
    ActiveAppRole m_appRole;
    QHash<QString, DatabasePrincipal> m_principals; // by schema
};

// The server's refusals.
namespace err {
SqlError noDatabaseAccess(const QString& login, const QString& database); // 916
SqlError objectDenied(PermissionAction action, const QString& object, const QString& database, const QString& owner); // 229
SqlError columnDenied(PermissionAction action, const QString& column, const QString& object, const QString& database,
                      const QString& owner); // 230
SqlError statementDenied(PermissionAction action, const QString& database); // 262
SqlError adHocCatalogUpdate(); // 259
SqlError noPermission();       // 15247
SqlError operationDenied(const QString& kind, const QString& name); // 3704
} // namespace err

} // namespace tessaly::sandbox
