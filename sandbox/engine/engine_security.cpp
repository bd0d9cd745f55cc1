// Authorization of every statement: database access, object and statement permissions, ownership
// chains, the catalogue's protection, and GRANT, DENY and REVOKE.
#include "sandbox/engine/engine_session.h"

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/grant_statement.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {
// Maps a table access to the permission it needs; Read and any kind not listed need Select.
PermissionAction actionOf(TableAccess::Kind kind)
{
    switch (kind) {
    case TableAccess::Insert:
        return PermissionAction::Insert;
    case TableAccess::Update:
        return PermissionAction::Update;
    case TableAccess::Delete:
        return PermissionAction::Delete;
    case TableAccess::Read:
        break;
    }
    return PermissionAction::Select;
}

// Both #local and ##global names begin with '#'.
bool isTemporaryName(const QString& name)
{
    return name.startsWith(u'#');
}

// Column lookup is case-insensitive. A missing column gives an invalid QVariant, whose toInt() is
// 0, and callers treat 0 as "no such column".
int colidOf(sqlite3* db, const QString& schema, qint64 objectId, const QString& column)
{
    return queryValue(db, QStringLiteral("SELECT colid FROM %1.syscolumns WHERE id = ?1 AND name = ?2 COLLATE TSQL_CI").arg(quoteId(schema)),
                      {objectId, column}).toInt();
}
} // namespace

// Pushes the module's owner and remembers the stack depth, so the destructor can truncate back to
// it.
EngineSession::ModuleOwnerScope::ModuleOwnerScope(EngineSession& session, const QString& schema, int ownerUid)
    : m_session(session), m_depth(session.m_moduleOwners.size())
{
    session.m_moduleOwners.append({schema, ownerUid});
}

EngineSession::ModuleOwnerScope::~ModuleOwnerScope()
{
    // Truncating to the saved depth removes this scope's entry and anything pushed after it.
    m_session.m_moduleOwners.resize(m_depth);
}

// Compares the shared security version with the session's copy and drops cached permissions on
// change, so grants made by other sessions are seen.
void EngineSession::syncSecurity()
{
    const quint64 version = m_impl.securityVersion();
    if (version != m_securityVersion) {
        m_securityVersion = version;
        m_permissions.invalidate();
    }
}

// Bumps the shared version, then resyncs, so this session's own cache is also discarded.
void EngineSession::securityChanged()
{
    m_impl.securityChanged();
    syncSecurity();
}

// The schema must be 'd' followed by the id of an existing database. For example, "d5" gives dbid
// 5. Otherwise the error names the schema. A principal without access gets the same error naming
// the database.
const DatabasePrincipal& EngineSession::principalOfSchema(const QString& schema)
{
    syncSecurity();
    DatabaseEntry entry;
    bool ok = false;
    const int dbid = schema.mid(1).toInt(&ok);
    if (!schema.startsWith(u'd') || !ok || !m_impl.findDatabase(dbid, &entry))
        throw err::noDatabaseAccess(m_login, schema);
    const DatabasePrincipal& p = m_permissions.principal(schema, entry.name);
    if (!p.hasAccess)
        throw err::noDatabaseAccess(m_login, entry.name);
    return p;
}

const DatabasePrincipal& EngineSession::principalIn(const QString& database)
{
    return principalOfSchema(schemaForDatabase(database));
}

bool EngineSession::isEngineTrigger(const QString& schema, const QString& name)
{
    // Looks for a trigger of that name first in temp, then in the given schema.
    for (const QString& where : {QStringLiteral("temp"), schema})
        if (queryValue(m_db, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'trigger' AND name = ?1").arg(quoteId(where)), {name}).isValid())
            return true;
    return false;
}

// Only the innermost module counts. It chains when its owner uid is non-negative and equals the
// object owner in the same schema.
bool EngineSession::ownershipChains(const QString& schema, int ownerUid) const
{
    if (m_moduleOwners.isEmpty())
        return false;
    const ModuleOwner& module = m_moduleOwners.last();
    return module.uid >= 0 && module.uid == ownerUid && module.schema == schema;
}

// The recording collects the tables that SQLite's authorizer reports while the statement is
// prepared. If checkAccesses throws, the unique_ptr frees the prepared statement.
std::unique_ptr<Statement> EngineSession::prepareChecked(const QString& sqlText)
{
    StatementAuthorizer::Recording recording(*m_authorizer);
    auto statement = std::make_unique<Statement>(m_db, sqlText);
    checkAccesses(recording.take());
    return statement;
}

void EngineSession::checkAccesses(const QList<TableAccess>& accesses)
{
    QSet<QString> seen;
    for (const TableAccess& a : accesses) {
        // Schemas not starting with 'd', and tables named sqlite_*, are never checked.
        if (!a.schema.startsWith(u'd') || a.table.startsWith(QLatin1String("sqlite_")))
            continue; // temporary tables, table variables, SQLite's own tables
        // A sysadmin skips every check except catalogue writes, but only while the application
        // role's uid is negative.
        if (m_sysadmin && m_permissions.appRole().uid < 0) {
            if (a.kind != TableAccess::Read && isCatalogTable(a.table))
                throw err::adHocCatalogUpdate();
            continue; // a system administrator reaches every database and object
        }
        // The key joins kind, schema, table, column and view, so an access repeated within one
        // statement is checked once.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(int(a.kind)).arg(a.schema, a.table, a.column, a.via);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // Runs before the catalogue test, so even reading a catalogue table requires access to the
        // database.
        const DatabasePrincipal& p = principalOfSchema(a.schema);
        if (isCatalogTable(a.table)) {
            if (a.kind != TableAccess::Read)
                throw err::adHocCatalogUpdate();
            continue; // the catalogue is readable by public, its secrets excepted
        }
        if (isTemporaryName(a.table))
            continue; // ##tables are everyone's
        const ObjectInfo object = findObject(m_db, a.schema, a.table);
        if (!object.valid())
            continue;
        if (!a.via.isEmpty()) {
            const ObjectInfo view = findObject(m_db, a.schema, a.via);
            // A view read by its owner's tables needs no permission on those tables.
            if (view.valid() && view.xtype == QLatin1String("V") && view.uid == object.uid)
                continue; // the view's owner owns what it reads: the chain holds
            if (!view.valid() && isEngineTrigger(a.schema, a.via))
                continue; // the engine's own triggers: rule checks, and the rows a trigger of the user's table sees
        }
        if (ownershipChains(a.schema, object.uid))
            continue;
        authorizeObject(p, object, actionOf(a.kind), a.column);
    }
}

// A column is considered only for Select and Update; other actions are checked on the whole object
// (colid 0). If the column check fails but the object is allowed, or a column-level rule exists,
// the column error is raised; otherwise the object error is.
void EngineSession::authorizeObject(const DatabasePrincipal& p, const ObjectInfo& object, PermissionAction action, const QString& column)
{
    const int colid = column.isEmpty() || (action != PermissionAction::Select && action != PermissionAction::Update)
        ? 0 : colidOf(m_db, p.schema, object.id, column);
    if (m_permissions.objectAllowed(p, object, action, colid))
        return;
    const QString owner = m_permissions.userName(p.schema, object.uid);
    if (colid > 0 && (m_permissions.objectAllowed(p, object, action, 0) || m_permissions.hasColumnRule(p, object.id, action)))
        throw err::columnDenied(action, column, object.name, p.database, owner);
    throw err::objectDenied(action, object.name, p.database, owner);
}

void EngineSession::authorizeModule(const QString& schema, const ObjectInfo& module, PermissionAction action)
{
    const DatabasePrincipal& p = principalOfSchema(schema);
    // An ownership chain from the calling module skips the check entirely.
    if (ownershipChains(schema, module.uid))
        return;
    authorizeObject(p, module, action, QString());
}

void EngineSession::requireStatementPermission(const QString& database, PermissionAction action)
{
    const DatabasePrincipal& p = principalIn(database);
    if (!m_permissions.statementAllowed(p, action))
        throw err::statementDenied(action, p.database);
}

// Temporary objects and empty names are not checked. Objects with xtype S and catalogue tables are
// refused outright. Otherwise the caller must be dbo, a member of db_ddladmin, or the object's
// owner.
void EngineSession::requireAlterRights(const QStringList& parts, const QString& kind)
{
    if (parts.isEmpty() || isTemporaryName(parts.last()))
        return;
    const QString schema = schemaForDatabase(databaseOf(parts));
    const DatabasePrincipal& p = principalOfSchema(schema);
    const ObjectInfo o = findObject(m_db, schema, parts.last());
    if (!o.valid())
        return; // the statement itself says that the object does not exist
    if (o.xtype == QLatin1String("S") || isCatalogTable(o.name))
        throw err::adHocCatalogUpdate();
    if (p.dbo || p.roles.contains(dbrole::DdlAdmin) || o.uid == p.uid)
        return;
    throw err::operationDenied(kind, o.name);
}

int EngineSession::ownerForNewObject(const QString& schema, const QStringList& parts)
{
    const DatabasePrincipal& p = principalOfSchema(schema);
    // The dbo user (uid 1) and system administrators always create objects owned by dbo.
    if (p.uid == 1 || m_sysadmin)
        return 1;
    // a member of db_owner or db_ddladmin may name dbo as the owner
    if (parts.size() >= 2 && parts[parts.size() - 2].compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0
        && (p.dbo || p.roles.contains(dbrole::DdlAdmin)))
        return 1;
    // A plain user who writes "dbo.t" does not get an error; the object is given that user's own
    // uid.
    return p.uid;
}

void EngineSession::authorizeStatement(const Plan& plan)
{
    switch (plan.kind) {
    case Plan::CreateTable:
        if (!plan.objectName.isEmpty() && !isTemporaryName(plan.objectName.last()))
            requireStatementPermission(databaseOf(plan.objectName), PermissionAction::CreateTable);
        return;
    case Plan::Select:
        if (!plan.intoName.isEmpty() && !isTemporaryName(plan.intoName.last()))
            requireStatementPermission(databaseOf(plan.intoName), PermissionAction::CreateTable);
        return;
    case Plan::CreateView:
        requireStatementPermission(databaseOf(plan.objectName), PermissionAction::CreateView);
        return;
    case Plan::CreateProcedure: {
        const QString kind = plan.option;
        const bool altering = plan.alterAction == QLatin1String("ALTER");
        // Trigger permissions are not checked here.
        if (kind == QLatin1String("TRIGGER"))
            return; // checked against the trigger's table where it is known
        if (altering) {
            requireAlterRights(plan.objectName, kind.toLower());
            return;
        }
        if (!plan.objectName.isEmpty() && isTemporaryName(plan.objectName.last()))
            return;
        const PermissionAction action = kind == QLatin1String("FUNCTION") ? PermissionAction::CreateFunction
            : kind == QLatin1String("RULE")                               ? PermissionAction::CreateRule
            : kind == QLatin1String("DEFAULT")                            ? PermissionAction::CreateDefault
                                                                          : PermissionAction::CreateProcedure;
        requireStatementPermission(databaseOf(plan.objectName), action);
        return;
    }
    case Plan::DropTable:
    case Plan::DropView:
    case Plan::DropProcedure:
        for (const QStringList& parts : plan.objectNames)
            requireAlterRights(parts, plan.kind == Plan::DropTable ? QStringLiteral("table")
                                      : plan.kind == Plan::DropView ? QStringLiteral("view")
                                                                    : plan.option.toLower());
        return;
    case Plan::DropIndex:
        for (const QStringList& parts : plan.objectNames)
            requireAlterRights(parts.mid(0, parts.size() - 1), QStringLiteral("table"));
        return;
    case Plan::AlterTable:
    case Plan::CreateIndex:
        requireAlterRights(plan.objectName, QStringLiteral("table"));
        return;
    case Plan::Truncate:
        // Temporary tables, and targets without an object id, skip the check.
        if (!plan.target.temporary && plan.target.objectId) {
            const DatabasePrincipal& p = principalOfSchema(plan.target.schema);
            const ObjectInfo o = findObject(m_db, plan.target.schema, plan.target.objectId);
            if (o.xtype == QLatin1String("S") || isCatalogTable(o.name))
                throw err::adHocCatalogUpdate();
            if (!(p.dbo || p.roles.contains(dbrole::DdlAdmin) || o.uid == p.uid))
                throw err::operationDenied(QStringLiteral("table"), o.name);
        }
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- GRANT, DENY, REVOKE

namespace {
// With no object, the statement permissions are returned, with CREATE DATABASE first only in
// master. P and X objects take Execute; FN objects take Execute and References. Any other object
// takes Select, Insert, Update, Delete and References.
QList<PermissionAction> allActionsFor(const ObjectInfo& object, bool master)
{
    using A = PermissionAction;
    if (!object.valid()) {
        QList<A> all{A::CreateTable, A::CreateView, A::CreateProcedure, A::CreateFunction, A::CreateDefault, A::CreateRule,
                     A::BackupDatabase, A::BackupLog};
        if (master)
            all.prepend(A::CreateDatabase);
        return all;
    }
    if (object.xtype == QLatin1String("P") || object.xtype == QLatin1String("X"))
        return {A::Execute};
    if (object.xtype == QLatin1String("FN"))
        return {A::Execute, A::References};
    return {A::Select, A::Insert, A::Update, A::Delete, A::References};
}

bool fits(PermissionAction action, const ObjectInfo& object)
{
    // Passes master as true so CREATE DATABASE is never refused here; runGrant refuses it outside
    // master itself.
    return allActionsFor(object, true).contains(action);
}
} // namespace

void EngineSession::runGrant(const Plan& plan)
{
    const GrantStatement& g = *plan.grant;
    // A statement with no object applies to the current database.
    const QString database = g.object.isEmpty() ? m_database : databaseOf(g.object);
    const QString schema = schemaForDatabase(database);
    const DatabasePrincipal& grantor = principalOfSchema(schema);
    const QString q = quoteId(schema);
    ObjectInfo object;
    if (!g.object.isEmpty()) {
        object = findObject(m_db, schema, g.object.last());
        if (!object.valid() || isTemporaryName(g.object.last()))
            throw err::invalidObject(g.object.join(u'.'));
        // Only a sysadmin may grant or deny on objects with xtype S; revoking is open to others.
        if (object.xtype == QLatin1String("S") && g.kind != GrantStatement::Revoke && !m_sysadmin)
            throw err::adHocCatalogUpdate();
    }
    const bool master = compareCaseInsensitive(database, QStringLiteral("master")) == 0;
    QList<PermissionAction> actions;
    if (g.all) {
        actions = allActionsFor(object, master);
    } else {
        for (const QString& name : g.permissions) {
            PermissionAction a;
            if (!actionFromName(name, &a) || !fits(a, object) || (a == PermissionAction::CreateDatabase && !master))
                throw SqlError(4606, 16, QStringLiteral("Granted or revoked privilege %1 is not compatible with object.").arg(name));
            actions.append(a);
        }
    }
    // who may give: statement permissions take dbo or db_securityadmin; objects their owner too, or a grant WITH GRANT OPTION
    for (PermissionAction a : actions) {
        const bool allowed = object.valid() ? m_permissions.mayGrant(grantor, object, a)
                                            : grantor.dbo || grantor.roles.contains(dbrole::SecurityAdmin);
        if (!allowed)
            throw SqlError(4613, 16, QStringLiteral("Grantor does not have GRANT permission."));
    }
    QByteArray mask;
    if (!g.columns.isEmpty()) {
        QList<int> colids;
        for (const QString& c : g.columns) {
            const int colid = colidOf(m_db, schema, object.id, c);
            if (colid == 0)
                throw err::invalidColumn(c);
            colids.append(colid);
        }
        // Left empty when no columns were named, which stands for the whole object.
        mask = columnMask(colids);
    }
    QList<int> grantees;
    for (const QString& name : g.grantees) {
        const QVariant uid = queryValue(m_db, QStringLiteral("SELECT uid FROM %1.sysusers WHERE name = ?1 COLLATE TSQL_CI").arg(q), {name});
        if (!uid.isValid())
            throw SqlError(4604, 16, QStringLiteral("There is no such user or group '%1'.").arg(name));
        // Uids in the fixed range from dbrole::Owner to dbrole::DenyDataWriter are refused with
        // 4617.
        if (uid.toInt() >= dbrole::Owner && uid.toInt() <= dbrole::DenyDataWriter)
            throw SqlError(4617, 16, QStringLiteral("Cannot grant, deny or revoke permissions to or from special roles."));
        grantees.append(uid.toInt());
    }
    const qint64 id = object.valid() ? object.id : 0;
    // Returns each matching row's protecttype and column mask for one grantee and action, filtered
    // by the protecttype list passed in.
    auto rows = [&](int uid, PermissionAction a, const QString& types) {
        QList<QPair<int, QByteArray>> out;
        Statement s(m_db, QStringLiteral("SELECT protecttype, columns FROM %1.sysprotects WHERE id = ?1 AND uid = ?2 AND action = ?3 "
                                         "AND protecttype IN (%4)").arg(q, types));
        s.bind(1, id).bind(2, uid).bind(3, int(a));
        while (s.step())
            out.append({int(s.integer(0)), s.value(1).toByteArray()});
        return out;
    };
    // Deletes the row of this type, then inserts a new one unless the mask is null. A non-null
    // empty mask is stored as NULL, meaning the whole object.
    auto setRow = [&](int uid, PermissionAction a, int type, const QByteArray& columns) {
        Statement del(m_db, QStringLiteral("DELETE FROM %1.sysprotects WHERE id = ?1 AND uid = ?2 AND action = ?3 AND protecttype = ?4").arg(q));
        del.bind(1, id).bind(2, uid).bind(3, int(a)).bind(4, type);
        del.run();
        if (columns.isNull())
            return;
        Statement ins(m_db, QStringLiteral("INSERT INTO %1.sysprotects (id, uid, action, protecttype, columns, grantor) VALUES (?1, ?2, ?3, ?4, ?5, ?6)").arg(q));
        ins.bind(1, id).bind(2, uid).bind(3, int(a)).bind(4, type).bind(5, columns.isEmpty() ? QVariant() : QVariant(columns)).bind(6, grantor.uid);
        ins.run();
    };
    // an empty mask is the whole object; a null one removes the row
    const bool columnar = !mask.isEmpty();
    // Uses the named columns when there are any. Otherwise Select, Update and References use the
    // all-columns mask, and other actions use the empty mask.
    auto objectMask = [&](PermissionAction a) {
        if (columnar)
            return mask;
        return a == PermissionAction::Select || a == PermissionAction::Update || a == PermissionAction::References
            ? allColumnsMask() : QByteArray("");
    };
    // A statement on the whole object deletes the row. A statement on columns takes those columns
    // off a column row and deletes the row once nothing is left. A row covering the whole object
    // is left alone.
    auto remove = [&](int uid, PermissionAction a, int type, const QByteArray& what) {
        for (const auto& row : rows(uid, a, QString::number(type))) {
            const QByteArray& current = row.second;
            if (!columnar) {
                setRow(uid, a, type, QByteArray());
            } else if (!maskCovers(current, 0)) {
                // columns come off a column row; a row on the whole object stays beside them
                const QByteArray left = maskWithout(current, what);
                setRow(uid, a, type, left.isEmpty() ? QByteArray() : left);
            }
        }
    };
    // Unions the new mask with the existing row; an existing whole-object row stays whole-object.
    // A null result becomes empty, so add never deletes.
    auto add = [&](int uid, PermissionAction a, int type, const QByteArray& what) {
        QByteArray merged = what;
        for (const auto& row : rows(uid, a, QString::number(type)))
            merged = row.second.isEmpty() ? QByteArray("") : maskUnion(row.second, what);
        if (merged.isNull())
            merged = QByteArray("");
        setRow(uid, a, type, merged);
    };
    for (int uid : grantees) {
        for (PermissionAction a : actions) {
            const QByteArray what = objectMask(a);
            switch (g.kind) {
            case GrantStatement::Grant: {
                remove(uid, a, int(ProtectType::Deny), what);
                // Rows of type 204 already present keep the option. For example, a plain grant
                // followed by GRANT WITH GRANT OPTION removes the plain row and adds the grantable
                // one.
                const bool withOption = g.withGrantOption || !rows(uid, a, QStringLiteral("204")).isEmpty();
                remove(uid, a, withOption ? int(ProtectType::Grant) : int(ProtectType::GrantWithGrantOption), what);
                add(uid, a, withOption ? int(ProtectType::GrantWithGrantOption) : int(ProtectType::Grant), what);
                break;
            }
            case GrantStatement::Deny:
                remove(uid, a, int(ProtectType::Grant), what);
                remove(uid, a, int(ProtectType::GrantWithGrantOption), what);
                add(uid, a, int(ProtectType::Deny), what);
                break;
            case GrantStatement::Revoke: {
                // Rows of type 204 are treated as grantable; revoking while any exist requires
                // CASCADE, otherwise error 4611.
                const auto grantable = rows(uid, a, QStringLiteral("204"));
                if (!grantable.isEmpty() && !g.cascade)
                    throw SqlError(4611, 16, QStringLiteral("To revoke grantable privileges, specify the CASCADE option."));
                if (g.grantOptionFor) {
                    // GRANT OPTION FOR turns each grantable row into a plain grant with the same
                    // columns and leaves deny rows untouched.
                    for (const auto& row : grantable) {
                        setRow(uid, a, int(ProtectType::GrantWithGrantOption), QByteArray());
                        add(uid, a, int(ProtectType::Grant), row.second.isEmpty() ? QByteArray("") : row.second);
                    }
                    break;
                }
                remove(uid, a, int(ProtectType::Grant), what);
                remove(uid, a, int(ProtectType::GrantWithGrantOption), what);
                remove(uid, a, int(ProtectType::Deny), what);
                break;
            }
            }
            // Deletes every row, other than type 206, that this grantee gave on the same object
            // and action, whichever of GRANT, DENY or REVOKE ran.
            if (g.cascade) {
                // what the grantee gave others goes with it
                Statement s(m_db, QStringLiteral("DELETE FROM %1.sysprotects WHERE id = ?1 AND action = ?2 AND grantor = ?3 "
                                                 "AND protecttype <> 206").arg(q));
                s.bind(1, id).bind(2, int(a)).bind(3, uid);
                s.run();
            }
        }
    }
    // Bumps the shared version so every session reloads its permissions.
    securityChanged();
}

} // namespace tessaly::sandbox
