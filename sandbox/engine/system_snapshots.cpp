// Catalogue tables the engine answers from live state rather than from a stored table: master's
// sysmessages, syscharsets, sysxlogins and sysperfinfo, each database's syspermissions, and the
// INFORMATION_SCHEMA views. Each is copied into a temporary table of the session when a statement
// names it, so it reads like any other table.
#include "sandbox/engine/collect_sink.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/information_schema.h"
#include "sandbox/engine/maintenance_runner.h"
#include "sandbox/engine/server_messages.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

using Rows = QList<QList<QVariant>>;

// ASCII name compared case-insensitively.
bool is(const QString& name, const char* wanted)
{
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

// sysprotects' actions as syspermissions' bits
int permissionBit(int action)
{
    switch (action) {
    case 193: return 1;    // SELECT
    case 197: return 2;    // UPDATE
    case 26: return 4;     // REFERENCES
    case 195: return 8;    // INSERT
    case 196: return 16;   // DELETE
    case 224: return 32;   // EXECUTE
    case 198: return 128;  // CREATE TABLE
    case 203: return 256;  // CREATE DATABASE
    case 222: return 512;  // CREATE PROCEDURE
    case 207: return 1024; // CREATE VIEW
    case 236: return 2048; // CREATE RULE
    case 233: return 4096; // CREATE DEFAULT
    case 228: return 8192; // BACKUP DATABASE
    case 235: return 16384; // BACKUP LOG
    case 178: return 32768; // CREATE FUNCTION
    // Actions with no entry here add no bit.
    default: return 0;
    }
}

} // namespace

// The snapshot table is dropped and rebuilt each time, so it shows the state at the moment a
// statement names it. `columns` lists "name type" pairs separated by exactly ", ", so a type
// declaration must not itself contain ", " (decimal(10,2), not decimal(10, 2)).
TableTarget EngineSession::snapshotTable(const QString& key, const QString& shownName, const QString& database, const QString& columns,
                                         const QList<QList<QVariant>>& rows, bool withColumns)
{
    const QString table = quoteId(key);
    execSql(m_db, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(table));
    QStringList defs;
    QList<ColumnDef> described;
    for (const QString& part : columns.split(QStringLiteral(", "))) {
        const TypeSpec type = TypeSpec::fromDeclaration(part.section(u' ', 1));
        // String columns use the TSQL_CI collation, so they compare case-insensitively.
        defs.append(quoteId(part.section(u' ', 0, 0)) + u' ' + type.sqliteDeclaration() + (type.isString() ? QStringLiteral(" COLLATE TSQL_CI") : QString()));
        ColumnDef c;
        c.name = part.section(u' ', 0, 0);
        c.type = type;
        // Column ids are 1-based, in the order the columns are listed.
        c.colid = int(described.size()) + 1;
        described.append(c);
    }
    execSql(m_db, QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", "))));
    QStringList marks;
    for (int i = 1; i <= described.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    // Numbered parameters ?1…?n, one per column. Each row is expected to supply a value for every
    // column, since reset() keeps the previous row's bindings.
    Statement ins(m_db, QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(table, marks.join(QStringLiteral(", "))));
    for (const QList<QVariant>& row : rows) {
        ins.reset();
        ins.bindAll(row);
        ins.run();
    }
    TableTarget t;
    t.name = shownName;
    t.database = database;
    t.schema = QStringLiteral("temp");
    t.temporary = true;
    t.sqlName = QStringLiteral("temp.") + table;
    // Column descriptions are filled in only when the caller asks for them.
    if (withColumns)
        t.columns = described;
    return t;
}

bool EngineSession::objectVisible(const DatabasePrincipal& p, const ObjectInfo& object)
{
    // The database owner and the object's owner see every object; anyone else needs at least one
    // of the six object permissions.
    if (p.dbo || object.uid == p.uid)
        return true;
    for (PermissionAction a : {PermissionAction::Select, PermissionAction::Insert, PermissionAction::Update, PermissionAction::Delete,
                               PermissionAction::References, PermissionAction::Execute})
        if (m_permissions.objectAllowed(p, object, a))
            return true;
    return false;
}

bool EngineSession::systemSnapshot(const QStringList& parts, const QString& database, bool withColumns, TableTarget* out)
{
    const QString& name = parts.last();
    // INFORMATION_SCHEMA is recognised by the second-to-last name part, case-insensitively; the
    // database then decides whose catalogue the views describe.
    if (parts.size() >= 2 && is(parts[parts.size() - 2], "INFORMATION_SCHEMA")) {
        const QString schema = schemaForDatabase(database);
        const DatabasePrincipal& principal = principalOfSchema(schema);
        if (is(name, "SCHEMATA")) {
            // one row per database the login may enter
            Rows rows;
            for (const DatabaseEntry& e : m_impl.databases()) {
                try {
                    // principalIn throws SqlError for a database the login cannot enter, and such
                    // a database is left out.
                    principalIn(e.name);
                } catch (const SqlError&) {
                    continue;
                }
                rows.append({e.name, QStringLiteral("dbo"), QStringLiteral("dbo"), QStringLiteral("master"), QStringLiteral("dbo"), QStringLiteral("iso_1")});
            }
            *out = snapshotTable(QStringLiteral("INFORMATION_SCHEMA.SCHEMATA"), QStringLiteral("SCHEMATA"), database,
                                 QStringLiteral("CATALOG_NAME nvarchar(128), SCHEMA_NAME nvarchar(128), SCHEMA_OWNER nvarchar(128), DEFAULT_CHARACTER_SET_CATALOG varchar(6), "
                                                "DEFAULT_CHARACTER_SET_SCHEMA varchar(3), DEFAULT_CHARACTER_SET_NAME nvarchar(128)"),
                                 rows, withColumns);
            return true;
        }
        // The other views are built from this database's catalogue, listing only the objects its
        // principal can see; an unknown view name is an invalid object.
        InformationSchema views(m_db, schema, database, [&](const ObjectInfo& o) { return objectVisible(principal, o); });
        QString columns;
        Rows rows;
        if (!views.build(name, &columns, &rows))
            throw err::invalidObject(parts.join(u'.'));
        *out = snapshotTable(QStringLiteral("INFORMATION_SCHEMA.%1@%2").arg(name.toUpper(), schema), name.toUpper(), database, columns, rows, withColumns);
        return true;
    }
    const bool master = is(database, "master");
    // Live master tables are checked before the names handled below.
    if (master && isLiveMasterTable(name)) {
        *out = liveMasterTable(name, withColumns);
        return true;
    }
    QString columns;
    Rows rows;
    if (master && is(name, "sysmessages")) {
        columns = QStringLiteral("error int, severity tinyint, dlevel smallint, description nvarchar(255), msglangid smallint");
        // Built-in messages come first, then those stored in master. dlevel is 128 for messages
        // flagged withLog and 0 otherwise, and every row carries the same language id.
        QList<ServerMessage> all = builtInMessages();
        all.append(userMessages(m_db, schemaForDatabase(QStringLiteral("master"))));
        for (const ServerMessage& m : all)
            rows.append({m.error, m.severity, m.withLog ? 128 : 0, m.description, 1033});
    } else if (master && is(name, "syscharsets")) {
        columns = QStringLiteral("type smallint, id tinyint, csid tinyint, status smallint, name nvarchar(128), description nvarchar(255), "
                                 "binarydefinition varbinary(6000), definition image");
        // syscharsets always holds these two fixed rows.
        rows.append({1001, 1, 0, 0, QStringLiteral("iso_1"), QStringLiteral("ISO 8859-1 (Latin-1) - Western European 8-bit character set."), QVariant(), QVariant()});
        rows.append({2001, 52, 1, 0, QStringLiteral("nocase_iso"),
                     QStringLiteral("Case-insensitive dictionary sort order for use with several Western-European languages including English, French, and German. "
                                    "Uses the ISO 8859-1 character set."),
                     QVariant(), QVariant()});
    } else if (master && is(name, "sysxlogins")) {
        // the password hash is a secret: never shown
        columns = QStringLiteral("srvid smallint, sid varbinary(85), xstatus smallint, xdate1 datetime, xdate2 datetime, name nvarchar(128), "
                                 "password varbinary(256), dbid smallint, language nvarchar(128), isrpcinmap smallint, ishqoutmap smallint, selfoutmap smallint");
        // Rows come from master's syslogins in name order. dbid is looked up from the default
        // database name and is NULL when no database matches; srvid is NULL and the last three
        // columns are 0.
        const QString q = quoteId(schemaForDatabase(QStringLiteral("master")));
        Statement s(m_db, QStringLiteral("SELECT l.sid, l.status, l.createdate, l.updatedate, l.name, (SELECT dbid FROM %1.sysdatabases d WHERE d.name = l.dbname), "
                                         "l.language FROM %1.syslogins l ORDER BY l.name").arg(q));
        while (s.step())
            rows.append({QVariant(), s.value(0), s.value(1), s.value(2), s.value(3), s.value(4), QVariant(), s.value(5), s.value(6), 0, 0, 0});
    } else if (master && is(name, "sysperfinfo")) {
        columns = QStringLiteral("object_name nchar(128), counter_name nchar(128), instance_name nchar(128), cntr_value int, cntr_type int");
        // The connection count is the number of processes.
        rows.append({QStringLiteral("SQLServer:General Statistics"), QStringLiteral("User Connections"), QString(), int(m_impl.processes().size()), 65536});
        CollectSink unused;
        // The runner is used only to list database files; anything it writes goes to a sink that
        // is discarded.
        MaintenanceRunner runner(*this, unused, 1);
        for (const DatabaseEntry& e : m_impl.databases()) {
            qint64 dataKb = 0, logKb = 0;
            for (const DatabaseFile& f : runner.files(runner.schemaOf(e)))
                (f.isLog() ? logKb : dataKb) += f.size * 8;
            rows.append({QStringLiteral("SQLServer:Databases"), QStringLiteral("Data File(s) Size (KB)"), e.name, int(dataKb), 65536});
            rows.append({QStringLiteral("SQLServer:Databases"), QStringLiteral("Log File(s) Size (KB)"), e.name, int(logKb), 65536});
            // Active Transactions is always reported as 0.
            rows.append({QStringLiteral("SQLServer:Databases"), QStringLiteral("Active Transactions"), e.name, 0, 65536});
        }
    } else if (is(name, "syspermissions")) {
        columns = QStringLiteral("id int, grantee smallint, grantor smallint, actadd smallint, actmod smallint, seladd varbinary(4000), selmod varbinary(4000), "
                                 "updadd varbinary(4000), updmod varbinary(4000), refadd varbinary(4000), refmod varbinary(4000)");
        const QString schema = schemaForDatabase(database);
        principalOfSchema(schema);
        // one row per object, grantee and grantor: granted actions in actadd, denied ones in actmod
        QMap<std::tuple<qint64, int, int>, QList<QVariant>> merged;
        Statement s(m_db, QStringLiteral("SELECT id, uid, grantor, action, protecttype, columns FROM %1.sysprotects").arg(quoteId(schema)));
        while (s.step()) {
            const auto key = std::make_tuple(s.integer(0), int(s.integer(1)), int(s.integer(2)));
            QList<QVariant>& row = merged[key];
            if (row.isEmpty())
                row = {s.integer(0), int(s.integer(1)), int(s.integer(2)), 0, 0, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
            const int action = int(s.integer(3));
            const bool deny = s.integer(4) == int(ProtectType::Deny);
            const QByteArray mask = s.value(5).toByteArray();
            // A column-level SELECT, UPDATE or REFERENCES goes into its mask pair (seladd/selmod,
            // updadd/updmod, refadd/refmod; the second of each pair for a deny). It is merged with
            // any mask already there and sets no action bit. A denied UPDATE on some columns, for
            // example, lands in updmod.
            if (!mask.isEmpty() && mask != allColumnsMask() && (action == 193 || action == 197 || action == 26)) {
                const int at = (action == 193 ? 5 : action == 197 ? 7 : 9) + (deny ? 1 : 0);
                row[at] = row[at].isNull() ? mask : maskUnion(row[at].toByteArray(), mask);
                continue;
            }
            // An object-wide action adds its bit to actadd when granted or actmod when denied:
            // granting SELECT and INSERT gives actadd 1 | 8 = 9.
            const int at = deny ? 4 : 3;
            row[at] = row[at].toInt() | permissionBit(action);
        }
        for (const QList<QVariant>& row : std::as_const(merged))
            rows.append(row);
    } else {
        // Not a snapshot name: false tells the caller to look the name up as an ordinary table.
        return false;
    }
    *out = snapshotTable(name.toLower() + u'@' + database, name.toLower(), database, columns, rows, withColumns);
    return true;
}

} // namespace tessaly::sandbox
