// Permissions: sysprotects actions and types, fixed roles, and a session's principal in each database.
#include "sandbox/engine/permissions.h"

#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {
struct ActionText {
    PermissionAction action;
    const char* name;
};
// A table mapping each PermissionAction to the text shown in messages and accepted by
// actionFromName.
const ActionText ActionTexts[] = {
    {PermissionAction::References, "REFERENCES"},           {PermissionAction::CreateFunction, "CREATE FUNCTION"},
    {PermissionAction::Select, "SELECT"},                   {PermissionAction::Insert, "INSERT"},
    {PermissionAction::Delete, "DELETE"},                   {PermissionAction::Update, "UPDATE"},
    {PermissionAction::CreateTable, "CREATE TABLE"},        {PermissionAction::CreateDatabase, "CREATE DATABASE"},
    {PermissionAction::CreateView, "CREATE VIEW"},          {PermissionAction::CreateProcedure, "CREATE PROCEDURE"},
    {PermissionAction::Execute, "EXECUTE"},                 {PermissionAction::BackupDatabase, "BACKUP DATABASE"},
    {PermissionAction::CreateDefault, "CREATE DEFAULT"},    {PermissionAction::BackupLog, "BACKUP LOG"},
    {PermissionAction::CreateRule, "CREATE RULE"},
};

bool isDataChange(PermissionAction a)
{
    return a == PermissionAction::Insert || a == PermissionAction::Update || a == PermissionAction::Delete;
}

bool isDdlStatement(PermissionAction a)
{
    return a == PermissionAction::CreateTable || a == PermissionAction::CreateView || a == PermissionAction::CreateProcedure
        || a == PermissionAction::CreateFunction || a == PermissionAction::CreateDefault || a == PermissionAction::CreateRule;
}
} // namespace

QString actionName(PermissionAction action)
{
    for (const ActionText& t : ActionTexts)
        if (t.action == action)
            return QString::fromLatin1(t.name);
    // An action missing from the table is shown as its number.
    return QString::number(int(action));
}

bool actionFromName(const QString& name, PermissionAction* out)
{
    // simplified() collapses inner runs of whitespace, so "create   proc" becomes "CREATE
    // PROCEDURE" after the alias below.
    QString n = name.simplified().toUpper();
    if (n == QLatin1String("EXEC"))
        n = QStringLiteral("EXECUTE");
    if (n == QLatin1String("CREATE PROC"))
        n = QStringLiteral("CREATE PROCEDURE");
    for (const ActionText& t : ActionTexts)
        if (n == QLatin1String(t.name)) {
            *out = t.action;
            return true;
        }
    return false;
}

bool isStatementAction(PermissionAction action)
{
    return isDdlStatement(action) || action == PermissionAction::CreateDatabase || action == PermissionAction::BackupDatabase
        || action == PermissionAction::BackupLog;
}

QByteArray allColumnsMask()
{
    // A single byte with bit 0 set: the value maskCovers treats as covering every column.
    return QByteArray(1, '\x01');
}

QByteArray columnMask(const QList<int>& colids)
{
    QByteArray mask;
    for (int c : colids) {
        if (c <= 0)
            continue;
        // Bit c % 8 of byte c / 8, growing the mask as needed. Example: colids {2, 9} give bytes
        // 0x04 and 0x02. Colid 0 and negative colids are skipped, so bit 0 is never set here.
        if (mask.size() <= c / 8)
            mask.resize(c / 8 + 1, '\0');
        mask[c / 8] = char(mask[c / 8] | (1 << (c % 8)));
    }
    return mask;
}

bool maskCovers(const QByteArray& mask, int colid)
{
    // An empty mask, or one with bit 0 set, covers every column, including colid 0.
    if (mask.isEmpty() || (mask[0] & 1))
        return true;
    // A column-only mask does not cover colid 0. A whole-object check therefore ignores grants and
    // denies made on single columns.
    if (colid <= 0 || colid / 8 >= mask.size())
        return false;
    return (mask[colid / 8] >> (colid % 8)) & 1;
}

QByteArray maskUnion(const QByteArray& a, const QByteArray& b)
{
    // If either side covers the whole object, so does the union. Either side being empty gives an
    // empty mask, and otherwise bit 0 gives the all-columns mask.
    if (a.isEmpty() || b.isEmpty() || (a[0] & 1) || (b[0] & 1))
        return a.isEmpty() || b.isEmpty() ? QByteArray() : allColumnsMask();
    // The bytes are ORed into a copy of the longer mask, so columns found only in its tail are
    // kept.
    QByteArray out = a.size() >= b.size() ? a : b;
    const QByteArray& other = a.size() >= b.size() ? b : a;
    for (int i = 0; i < other.size(); ++i)
        out[i] = char(out[i] | other[i]);
    return out;
}

QByteArray maskWithout(const QByteArray& mask, const QByteArray& removed)
{
    // When either mask covers the whole object, the result is empty without any bits being
    // cleared.
    if (maskCovers(removed, 0) || maskCovers(mask, 0))
        return QByteArray();
    QByteArray out = mask;
    for (int i = 0; i < out.size() && i < removed.size(); ++i)
        out[i] = char(out[i] & ~removed[i]);
    // The result is reduced to empty when every column bit has been cleared.
    for (char c : out)
        if (c)
            return out;
    return QByteArray();
}

QList<int> maskColumns(const QByteArray& mask)
{
    QList<int> out;
    // The loop starts at bit 1 because bit 0 is the whole-object flag, not a column.
    for (int i = 1; i < mask.size() * 8; ++i)
        if ((mask[i / 8] >> (i % 8)) & 1)
            out.append(i);
    return out;
}

void Permissions::reset(sqlite3* db, const QString& login, bool sysadmin)
{
    m_db = db;
    m_login = login;
    m_sysadmin = sysadmin;
    // Changing the session clears the app role and every cached principal, because both depend on
    // the login.
    m_appRole = ActiveAppRole();
    m_principals.clear();
}

void Permissions::setAppRole(const ActiveAppRole& role)
{
    m_appRole = role;
    m_principals.clear();
}

const DatabasePrincipal& Permissions::principal(const QString& schema, const QString& database)
{
    // Principals are cached per schema until reset, setAppRole or invalidate clears the cache.
    const auto cached = m_principals.constFind(schema);
    if (cached != m_principals.constEnd())
        return *cached;
    DatabasePrincipal p;
    p.schema = schema;
    p.database = database;
    const QString q = quoteId(schema);
    // With an active app role, the login's own user is never looked up. In other databases the
    // only fallback is guest, below.
    if (m_appRole.uid >= 0) {
        // an application role replaces the login inside its database; elsewhere only guest remains
        if (m_appRole.schema == schema) {
            p.hasAccess = true;
            p.uid = m_appRole.uid;
            p.userName = m_appRole.name;
            p.appRole = true;
        }
    } else if (m_sysadmin) {
        p.hasAccess = true;
        p.uid = 1;
        p.userName = QStringLiteral("dbo");
        p.dbo = true;
    } else {
        const QVariant sid = queryValue(m_db, QStringLiteral("SELECT sid FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI"), {m_login});
        // A login mapped to several users gets the one with the lowest uid. Role and app-role rows
        // are excluded, as are users without database access.
        Statement s(m_db, QStringLiteral("SELECT uid, name FROM %1.sysusers WHERE sid = ?1 AND issqlrole = 0 AND isapprole = 0 "
                                         "AND hasdbaccess = 1 ORDER BY uid LIMIT 1").arg(q));
        s.bind(1, sid);
        if (sid.isValid() && s.step()) {
            p.hasAccess = true;
            p.uid = int(s.integer(0));
            p.userName = s.text(1);
        }
    }
    // Guest is the fallback for every path above that found no user.
    if (!p.hasAccess) {
        const QVariant guest = queryValue(m_db, QStringLiteral("SELECT uid FROM %1.sysusers WHERE name = 'guest' AND hasdbaccess = 1").arg(q));
        if (guest.isValid()) {
            p.hasAccess = true;
            p.uid = guest.toInt();
            p.userName = QStringLiteral("guest");
        }
    }
    if (p.hasAccess) {
        p.roles.insert(dbrole::Public);
        // The recursive query follows sysmembers from the user up through nested roles. UNION
        // drops repeated uids, so a cycle of memberships still ends.
        Statement r(m_db, QStringLiteral("WITH RECURSIVE r(uid) AS (SELECT ?1 UNION SELECT m.groupuid FROM %1.sysmembers m "
                                         "JOIN r ON m.memberuid = r.uid) SELECT uid FROM r").arg(q));
        r.bind(1, p.uid);
        while (r.step())
            if (r.integer(0) != p.uid)
                p.roles.insert(int(r.integer(0)));
        // dbo status comes from being uid 1 or from reaching db_owner through any chain of role
        // memberships.
        if (p.uid == 1 || p.roles.contains(dbrole::Owner))
            p.dbo = true;
    }
    return *m_principals.insert(schema, p);
}

QList<QPair<int, QByteArray>> Permissions::protections(const DatabasePrincipal& p, qint64 id, PermissionAction action)
{
    // The uids are integers, so they are built into the IN list as text. Rows for the user and for
    // every role it reaches are read together.
    QStringList uids{QString::number(p.uid)};
    for (int r : p.roles)
        uids.append(QString::number(r));
    Statement s(m_db, QStringLiteral("SELECT protecttype, columns FROM %1.sysprotects WHERE id = ?1 AND action = ?2 AND uid IN (%3)")
                          .arg(quoteId(p.schema), uids.join(u',')));
    s.bind(1, id).bind(2, int(action));
    QList<QPair<int, QByteArray>> out;
    while (s.step())
        out.append({int(s.integer(0)), s.value(1).toByteArray()});
    return out;
}

bool Permissions::objectAllowed(const DatabasePrincipal& p, const ObjectInfo& object, PermissionAction action, int colid)
{
    if (!p.hasAccess)
        return false;
    // The dbo and the object's owner skip every check below, including denies.
    if (p.dbo || object.uid == p.uid)
        return true;
    if ((action == PermissionAction::Select && p.roles.contains(dbrole::DenyDataReader))
        || (isDataChange(action) && p.roles.contains(dbrole::DenyDataWriter)))
        return false;
    bool granted = false;
    // Only rows whose mask covers the column count. A DENY on colid 3 blocks colid 3, but not
    // colid 2 or the whole-object check with colid 0.
    for (const auto& [type, mask] : protections(p, object.id, action)) {
        if (!maskCovers(mask, colid))
            continue;
        if (type == int(ProtectType::Deny))
            return false; // a deny anywhere wins over every grant
        granted = true;
    }
    if (granted)
        return true;
    // The fixed reader and writer roles apply only when no explicit row grants or denies the
    // action.
    return (action == PermissionAction::Select && p.roles.contains(dbrole::DataReader))
        || (isDataChange(action) && p.roles.contains(dbrole::DataWriter));
}

bool Permissions::hasColumnRule(const DatabasePrincipal& p, qint64 objectId, PermissionAction action)
{
    // A row counts when its mask is column-only, meaning it does not cover colid 0.
    for (const auto& [type, mask] : protections(p, objectId, action))
        if (!maskCovers(mask, 0))
            return true;
    return false;
}

bool Permissions::statementAllowed(const DatabasePrincipal& p, PermissionAction action)
{
    if (!p.hasAccess)
        return false;
    if (p.dbo)
        return true;
    if (isDdlStatement(action) && p.roles.contains(dbrole::DdlAdmin))
        return true;
    if ((action == PermissionAction::BackupDatabase || action == PermissionAction::BackupLog) && p.roles.contains(dbrole::BackupOperator))
        return true;
    bool granted = false;
    // Statement permissions are sysprotects rows with object id 0. A deny on the user or on any
    // role overrides every grant.
    for (const auto& row : protections(p, 0, action)) {
        if (row.first == int(ProtectType::Deny))
            return false;
        granted = true;
    }
    return granted;
}

bool Permissions::mayGrant(const DatabasePrincipal& p, const ObjectInfo& object, PermissionAction action)
{
    if (!p.hasAccess)
        return false;
    if (p.dbo || p.roles.contains(dbrole::SecurityAdmin) || (object.valid() && object.uid == p.uid))
        return true;
    // Only rows granted WITH GRANT OPTION give the right to grant; plain grants and denies are
    // ignored here.
    for (const auto& row : protections(p, object.id, action))
        if (row.first == int(ProtectType::GrantWithGrantOption))
            return true;
    return false;
}

QString Permissions::userName(const QString& schema, int uid)
{
    const QVariant name = queryValue(m_db, QStringLiteral("SELECT name FROM %1.sysusers WHERE uid = ?1").arg(quoteId(schema)), {uid});
    // An unknown uid is shown as "dbo".
    return name.isValid() ? name.toString() : QStringLiteral("dbo");
}

bool Permissions::hasServerRole(const QString& role)
{
    if (m_sysadmin)
        return true;
    // The role name is checked against this set before it is put into the SQL as a column name, so
    // only these names reach the query.
    static const QSet<QString> roles = {"sysadmin", "securityadmin", "serveradmin", "setupadmin", "processadmin",
                                        "diskadmin", "dbcreator", "bulkadmin"};
    const QString column = role.toLower();
    if (!roles.contains(column))
        return false;
    // An unknown login returns no row; the invalid value converts to 0, giving false.
    return queryValue(m_db, QStringLiteral("SELECT %1 FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI").arg(column), {m_login}).toInt() != 0;
}

namespace err {
SqlError noDatabaseAccess(const QString& login, const QString& database)
{
    // Each refusal pairs the error number listed in the header with a fixed message filled in with
    // the names passed in.
    return SqlError(916, 14, QStringLiteral("Server user '%1' is not a valid user in database '%2'.").arg(login, database));
}

SqlError objectDenied(PermissionAction action, const QString& object, const QString& database, const QString& owner)
{
    return SqlError(229, 14, QStringLiteral("%1 permission denied on object '%2', database '%3', owner '%4'.")
                                 .arg(actionName(action), object, database, owner));
}

SqlError columnDenied(PermissionAction action, const QString& column, const QString& object, const QString& database,
                      const QString& owner)
{
    return SqlError(230, 14, QStringLiteral("%1 permission denied on column '%2' of object '%3', database '%4', owner '%5'.")
                                 .arg(actionName(action), column, object, database, owner));
}

SqlError statementDenied(PermissionAction action, const QString& database)
{
    return SqlError(262, 14, QStringLiteral("%1 permission denied in database '%2'.").arg(actionName(action), database));
}

SqlError adHocCatalogUpdate()
{
    return SqlError(259, 16, QStringLiteral("Ad hoc updates to system catalogs are not enabled. The system administrator must "
                                            "reconfigure SQL Server to allow this."));
}

SqlError noPermission()
{
    return SqlError(15247, 16, QStringLiteral("User does not have permission to perform this action."));
}

SqlError operationDenied(const QString& kind, const QString& name)
{
    return SqlError(3704, 16, QStringLiteral("User does not have permission to perform this operation on %1 '%2'.").arg(kind, name));
}
} // namespace err

} // namespace tessaly::sandbox
