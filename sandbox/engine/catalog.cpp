/*
 * Creates, fills and queries the T-SQL system catalogue that the sandbox keeps as ordinary tables
 * inside each SQLite database. createCatalog builds the sys* tables from their column specs,
 * registers each in sysobjects and sysindexes, adds the engine's lookup indexes and writes the
 * fixed rows for types, users, files and, in master, the server-wide tables. addObject, addColumn,
 * addComment and removeObject keep those rows in step as objects come and go, while findObject and
 * tableColumns read them back. catalogFunction answers the built-in metadata functions by querying
 * these tables through the FunctionHost's connection. Every query names its schema through
 * quoteId, so one connection can serve several attached databases.
 */
#include "sandbox/engine/catalog.h"
#include "sandbox/engine/trigger_status.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTimeZone>
#include <unistd.h>

#include "sandbox/engine/engine_rules.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/server_messages.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace server {
QString productVersion()
{
    return QStringLiteral("8.00.2039");
}

QString versionText(const QString& sqliteVersion)
{
    return QStringLiteral("Tessaly Sandbox Server 2000 - 8.00.2039 (Intel X86) \n\tDec 12 2026 00:00:00 \n\t"
                          "Copyright (c) Tessaly\n\tSandbox Edition on SQLite %1\n").arg(sqliteVersion);
}

int microsoftVersion()
{
    // Packs the major version into the top byte and the build number into the low bits: (8 << 24)
    // | 2039 = 134217728 + 2039 = 134219767.
    return (8 << 24) | 2039;
}
} // namespace server

namespace {

// One catalogue table: its name, the object id its sysobjects row gets, and its columns as a
// comma-separated "name type" spec that sqliteColumns turns into SQLite declarations.
struct TableDef {
    const char* name;
    int id;
    const char* columns; // "name type, …" in T-SQL types
};

// Created in every database. Their ids are fixed and below 100, which is what objectProperty's
// ismsshipped test relies on.
const TableDef DatabaseTables[] = {
    {"sysobjects", 1,
     "name sysname, id int, xtype char(2), uid smallint, info smallint, status int, base_schema_ver int, "
     "replinfo int, parent_obj int, crdate datetime, ftcatid smallint, schema_ver int, stats_schema_ver int, "
     "type char(2), userstat smallint, sysstat smallint, indexdel smallint, refdate datetime, version int, "
     "deltrig int, instrig int, updtrig int, seltrig int, category int, cache smallint"},
    {"sysindexes", 2,
     "id int, status int, first binary(6), indid smallint, root binary(6), minlen smallint, keycnt smallint, "
     "groupid smallint, dpages int, reserved int, used int, rowcnt bigint, rowmodctr int, reserved3 tinyint, "
     "reserved4 tinyint, xmaxlen smallint, maxirow smallint, OrigFillFactor tinyint, StatVersion tinyint, "
     "reserved2 int, FirstIAM binary(6), impid smallint, lockflags smallint, pgmodctr int, keys varbinary(1088), "
     "name sysname, statblob image, maxlen int, rows int"},
    {"syscolumns", 3,
     "name sysname, id int, xtype tinyint, typestat tinyint, xusertype smallint, length smallint, xprec tinyint, "
     "xscale tinyint, colid smallint, xoffset smallint, bitpos tinyint, reserved tinyint, colstat smallint, "
     "cdefault int, domain int, number smallint, colorder smallint, autoval varbinary(255), offset smallint, "
     "collationid int, language int, status tinyint, type tinyint, usertype smallint, printfmt varchar(255), "
     "prec smallint, scale int, iscomputed int, isoutparam int, isnullable int, collation sysname"},
    {"systypes", 4,
     "name sysname, xtype tinyint, status tinyint, xusertype smallint, length smallint, xprec tinyint, "
     "xscale tinyint, tdefault int, domain int, uid smallint, reserved smallint, collationid int, "
     "usertype smallint, variable bit, allownulls bit, type tinyint, printfmt varchar(255), prec smallint, "
     "scale tinyint, collation sysname"},
    {"syscomments", 6,
     "id int, number smallint, colid smallint, status smallint, ctext varbinary(8000), texttype smallint, "
     "language smallint, encrypted bit, compressed bit, text nvarchar(4000)"},
    {"sysusers", 10,
     "uid smallint, status smallint, name sysname, sid varbinary(85), roles varbinary(2048), "
     "createdate datetime, updatedate datetime, altuid smallint, password varbinary(256), gid smallint, "
     "environ varchar(255), hasdbaccess int, islogin int, isntname int, isntgroup int, isntuser int, "
     "issqluser int, isaliased int, issqlrole int, isapprole int"},
    {"sysdepends", 12,
     "id int, depid int, number smallint, depnumber smallint, status smallint, deptype tinyint, "
     "depdbid smallint, depsiteid smallint, selall bit, resultobj bit, readobj bit"},
    {"sysreferences", 14,
     "constid int, fkeyid int, rkeyid int, rkeyindid smallint, keycnt smallint, forkeys varbinary(32), "
     "refkeys varbinary(32), fkeydbid smallint, rkeydbid smallint, fkey1 smallint, fkey2 smallint, "
     "fkey3 smallint, fkey4 smallint, fkey5 smallint, fkey6 smallint, fkey7 smallint, fkey8 smallint, "
     "fkey9 smallint, fkey10 smallint, fkey11 smallint, fkey12 smallint, fkey13 smallint, fkey14 smallint, "
     "fkey15 smallint, fkey16 smallint, rkey1 smallint, rkey2 smallint, rkey3 smallint, rkey4 smallint, "
     "rkey5 smallint, rkey6 smallint, rkey7 smallint, rkey8 smallint, rkey9 smallint, rkey10 smallint, "
     "rkey11 smallint, rkey12 smallint, rkey13 smallint, rkey14 smallint, rkey15 smallint, rkey16 smallint"},
    {"sysindexkeys", 17, "id int, indid smallint, colid smallint, keyno smallint"},
    {"sysforeignkeys", 18, "constid int, fkeyid int, rkeyid int, fkey smallint, rkey smallint, keyno smallint"},
    {"sysmembers", 22, "memberuid smallint, groupuid smallint"},
    {"sysprotects", 23,
     "id int, uid smallint, action tinyint, protecttype tinyint, columns varbinary(4000), grantor smallint"},
    {"sysidentities", 24, "id int, colid smallint, seed bigint, increment bigint, last_value bigint"},
    {"sysfilegroups", 96, "groupid smallint, allocpolicy smallint, status int, groupname sysname"},
    {"sysfiles", 97,
     "fileid smallint, groupid smallint, size int, maxsize int, growth int, status int, perf int, "
     "name nchar(128), filename nchar(260)"},
};

// Created only when createCatalog is called for master, in addition to DatabaseTables.
const TableDef MasterTables[] = {
    {"sysdatabases", 30,
     "name sysname, dbid smallint, sid varbinary(85), mode smallint, status int, status2 int, "
     "crdate datetime, reserved datetime, category int, cmptlevel tinyint, filename nvarchar(260), "
     "version smallint"},
    {"syslogins", 31,
     "sid varbinary(85), status smallint, createdate datetime, updatedate datetime, accdate datetime, "
     "totcpu int, totio int, spacelimit int, timelimit int, resultlimit int, name sysname, dbname sysname, "
     "password varbinary(256), language sysname, denylogin int, hasaccess int, isntname int, isntgroup int, "
     "isntuser int, sysadmin int, securityadmin int, serveradmin int, setupadmin int, processadmin int, "
     "diskadmin int, dbcreator int, bulkadmin int, loginname sysname"},
    {"syslanguages", 32,
     "langid smallint, dateformat nchar(3), datefirst tinyint, upgrade int, name sysname, alias sysname, "
     "months nvarchar(372), shortmonths nvarchar(132), days nvarchar(217), lcid int, msglangid smallint"},
    {"sysservers", 40,
     "srvid smallint, srvstatus smallint, srvname sysname, srvproduct sysname, providername nvarchar(128), "
     "datasource nvarchar(4000), location nvarchar(4000), providerstring nvarchar(4000), schemadate datetime, "
     "topologyx int, topologyy int, catalog sysname, srvcollation sysname, connecttimeout int, "
     "querytimeout int, srvnetname char(30), isremote bit, rpc bit, pub bit, sub bit, dist bit, dpub bit, "
     "rpcout bit, dataaccess bit, collationcompatible bit, system bit, useremotecollation bit, "
     "lazyschemavalidation bit, collation sysname"},
    {"spt_values", 41, "name nvarchar(35), number int, type nchar(3), low int, high int, status int"},
};

// Splits the spec on every comma and each part at its first space into name and type, so no spec
// may carry a comma inside a type such as decimal(10,2). The type goes through TypeSpec to its
// SQLite declaration, except that a column declared sysname keeps the literal word sysname; string
// types then get COLLATE with the engine's collation. For "xtype char(2)" the result is the quoted
// name xtype, the SQLite declaration for char(2), then COLLATE and the collation name.
QString sqliteColumns(const char* spec)
{
    QStringList out;
    for (const QString& part : QString::fromLatin1(spec).split(u',')) {
        const QString p = part.trimmed();
        const qsizetype space = p.indexOf(u' ');
        const QString name = p.left(space);
        const TypeSpec type = TypeSpec::fromDeclaration(p.mid(space + 1));
        QString decl = quoteId(name) + u' ' + (p.mid(space + 1) == QLatin1String("sysname") ? QStringLiteral("sysname") : type.sqliteDeclaration());
        if (type.isString())
            decl += QStringLiteral(" COLLATE ") + QLatin1String(CollationName);
        out.append(decl);
    }
    return out.join(QStringLiteral(", "));
}

// Takes the local wall-clock date and time and labels them UTC without converting, so stored
// creation dates show the local clock time.
QString now()
{
    const QDateTime n = QDateTime::currentDateTime();
    return formatStoredDateTime(QDateTime(n.date(), n.time(), Qt::UTC));
}

// One systypes row. xusertype equals xtype except for timestamp (189 and 80) and sysname (231 and
// 256); variable marks the types of varying length.
struct SysType {
    const char* name;
    int xtype;
    int xusertype;
    int length;
    int prec;
    int scale;
    bool variable;
};

const SysType SysTypes[] = {
    {"image", 34, 34, 16, 0, 0, false},          {"text", 35, 35, 16, 0, 0, false},
    {"uniqueidentifier", 36, 36, 16, 0, 0, false}, {"tinyint", 48, 48, 1, 3, 0, false},
    {"smallint", 52, 52, 2, 5, 0, false},         {"int", 56, 56, 4, 10, 0, false},
    {"smalldatetime", 58, 58, 4, 16, 0, false},   {"real", 59, 59, 4, 24, 0, false},
    {"money", 60, 60, 8, 19, 4, false},           {"datetime", 61, 61, 8, 23, 3, false},
    {"float", 62, 62, 8, 53, 0, false},           {"sql_variant", 98, 98, 8016, 0, 0, false},
    {"ntext", 99, 99, 16, 0, 0, false},           {"bit", 104, 104, 1, 1, 0, false},
    {"decimal", 106, 106, 17, 38, 38, false},     {"numeric", 108, 108, 17, 38, 38, false},
    {"smallmoney", 122, 122, 4, 10, 4, false},    {"bigint", 127, 127, 8, 19, 0, false},
    {"varbinary", 165, 165, 8000, 0, 0, true},    {"varchar", 167, 167, 8000, 0, 0, true},
    {"binary", 173, 173, 8000, 0, 0, false},      {"char", 175, 175, 8000, 0, 0, false},
    {"timestamp", 189, 80, 8, 0, 0, false},       {"nvarchar", 231, 231, 8000, 0, 0, true},
    {"sysname", 231, 256, 256, 0, 0, true},       {"nchar", 239, 239, 8000, 0, 0, false},
};

// Builds one "?" per column and binds the values by position, so values must match columns in
// count and order. The schema is quoted while the table name is inserted as given, so callers pass
// only the fixed catalogue table names.
void insertRow(sqlite3* db, const QString& schema, const QString& table, const QStringList& columns,
               const QList<QVariant>& values)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    Statement s(db, QStringLiteral("INSERT INTO %1.%2 (%3) VALUES (%4)")
                        .arg(quoteId(schema), table, columns.join(u','), marks.join(u',')));
    s.bindAll(values);
    s.run();
}

// The columns the engine looks catalogue rows up by, each with an index of its own so that no batch
// builds a throwaway one. They are the engine's, not objects of the database: sysindexes does not list
// them and the page-count reports leave them out.
const struct {
    const char* table;
    const char* column;
} CatalogIndexes[] = {
    {"sysobjects", "id"},      {"sysobjects", "name"},     {"sysobjects", "parent_obj"}, {"syscolumns", "id"},
    {"sysindexes", "id"},      {"systypes", "xusertype"},  {"syscomments", "id"},        {"sysusers", "uid"},
    {"sysusers", "sid"},       {"sysreferences", "constid"}, {"sysindexkeys", "id"},     {"sysmembers", "memberuid"},
    {"sysmembers", "groupuid"}, {"sysprotects", "id"},     {"sysprotects", "uid"},       {"sysidentities", "id"},
    {"sysfilegroups", "groupid"}, {"sysdepends", "id"},  {"syslogins", "sid"},         {"syslogins", "name"},
};

} // namespace

// A LIKE pattern meant for use with ESCAPE '!': each "!_" is a literal underscore, so it matches
// every name of the form "#tessaly_ix_<table>_<column>" that createCatalogIndexes makes and
// nothing where another character stands in for an underscore.
QString catalogIndexPattern()
{
    return QStringLiteral("#tessaly!_ix!_%");
}

// Reads the schema's existing tables and indexes first so that it can run again on an existing
// database: a table that is absent is skipped, as are the master-only tables in a user database,
// and an index already present is not made twice.
void createCatalogIndexes(sqlite3* db, const QString& schema)
{
    const QString q = quoteId(schema);
    QStringList present; // tables and indexes
    {
        Statement s(db, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type IN ('table', 'index')").arg(q));
        while (s.step())
            present.append(s.text(0));
    }
    for (const auto& ix : CatalogIndexes) {
        const QString table = QLatin1String(ix.table);
        // For example "#tessaly_ix_sysobjects_id" for the sysobjects id column.
        const QString name = QStringLiteral("#tessaly_ix_%1_%2").arg(table, QLatin1String(ix.column));
        if (!present.contains(table) || present.contains(name))
            continue;
        // SQLite puts the schema on the index name, and the unqualified table is then looked up in
        // that same schema.
        execSql(db, QStringLiteral("CREATE INDEX %1.%2 ON %3 (%4)").arg(q, quoteId(name), table, QLatin1String(ix.column)));
    }
}

// Returns the bytes the engine's own catalogue indexes take, so that space reports can leave them
// out. The schema may come bare or already double-quoted; quotes are stripped and doubled quotes
// undone, because dbstat takes the plain schema name as a bound value.
qint64 catalogIndexBytes(sqlite3* db, const QString& schema)
{
    QString bare = schema;
    if (bare.startsWith(u'"') && bare.endsWith(u'"'))
        bare = bare.mid(1, bare.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    const QString q = quoteId(bare);
    const QString pattern = catalogIndexPattern();
    // by name, so that dbstat reads those small trees only and not the whole file
    auto bytesOf = [&](const QString& name) {
        return queryValue(db, QStringLiteral("SELECT coalesce(sum(pgsize), 0) FROM dbstat(?1) WHERE name = ?2"), {bare, name}).toLongLong();
    };
    qint64 indexBytes = 0;
    {
        Statement names(db, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'index' AND name LIKE '%2' ESCAPE '!'").arg(q, pattern));
        while (names.step())
            indexBytes += bytesOf(names.text(0));
    }
    // With no engine indexes there is nothing to subtract, so no scratch database is opened.
    if (indexBytes == 0)
        return 0;
    // Their definitions also take room in the schema table: the pages it would have without them are
    // found by writing the other rows, in the same order, into an empty database of the same page size.
    const qint64 pageSize = queryValue(db, QStringLiteral("PRAGMA %1.page_size").arg(q)).toLongLong();
    // qMax keeps a zero page size from dividing by zero.
    const qint64 schemaPages = bytesOf(QStringLiteral("sqlite_schema")) / qMax<qint64>(1, pageSize);
    sqlite3* scratch = nullptr;
    // If the in-memory database cannot be opened, only the index pages are counted and the schema
    // table's share is left out; sqlite3_close also accepts the handle a failed open leaves
    // behind.
    if (sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(scratch);
        return indexBytes;
    }
    qint64 schemaPagesWithout = schemaPages;
    try {
        // The page size has to be set before anything is written so that the scratch pages match
        // the original's; writable_schema lets rows go straight into sqlite_master, and one
        // transaction holds all the copies.
        execSql(scratch, QStringLiteral("PRAGMA page_size = %1; PRAGMA writable_schema = ON; BEGIN").arg(pageSize));
        // Every schema row except the engine's indexes is copied with its own rowid and in rowid
        // order, so the scratch schema table fills as the original would without them.
        Statement rows(db, QStringLiteral("SELECT rowid, type, name, tbl_name, rootpage, sql FROM %1.sqlite_master WHERE name NOT LIKE '%2' ESCAPE '!' "
                                          "ORDER BY rowid").arg(q, pattern));
        Statement copy(scratch, QStringLiteral("INSERT INTO sqlite_master (rowid, type, name, tbl_name, rootpage, sql) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
        while (rows.step()) {
            for (int i = 0; i < 6; ++i)
                sqlite3_bind_value(copy.handle(), i + 1, sqlite3_column_value(rows.handle(), i));
            copy.run();
            copy.reset();
        }
        execSql(scratch, QStringLiteral("COMMIT"));
        // Pages in use are page_count minus freelist_count; in a database that holds nothing but
        // schema rows, that is the schema table's size.
        schemaPagesWithout = queryValue(scratch, QStringLiteral("PRAGMA page_count")).toLongLong()
            - queryValue(scratch, QStringLiteral("PRAGMA freelist_count")).toLongLong();
    } catch (const SqliteFailure&) {
    }
    sqlite3_close(scratch);
    // Example: 40960 bytes of index pages, a 4096-byte page, a 3-page schema table and 2 pages
    // without the index definitions give 40960 + 1 × 4096 = 45056. qMax stops a negative
    // difference from lowering the total.
    return indexBytes + qMax<qint64>(0, schemaPages - schemaPagesWithout) * pageSize;
}

// Builds a database's whole catalogue in a fixed order: tables, their sysobjects and sysindexes
// rows, the lookup indexes, the sysconstraints view, types, users, file group and files, and then
// the master-only rows. dataFile names the data file and also gives the log file's name.
void createCatalog(sqlite3* db, const QString& schema, const QString& dbName, const QString& dataFile, bool master)
{
    const QString q = quoteId(schema);
    const QString created = now();
    for (const TableDef& t : DatabaseTables)
        execSql(db, QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(q, QLatin1String(t.name), sqliteColumns(t.columns)));
    if (master)
        for (const TableDef& t : MasterTables)
            execSql(db, QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(q, QLatin1String(t.name), sqliteColumns(t.columns)));
    // Each catalogue table gets a sysobjects row of type "S ", padded to two characters as the
    // char(2) column holds it, and a sysindexes row with indid 1 under the table's own name.
    auto createTables = [&](const auto& defs) {
        for (const TableDef& t : defs) {
            insertRow(db, schema, QStringLiteral("sysobjects"),
                      {"name", "id", "xtype", "type", "uid", "info", "status", "parent_obj", "crdate", "refdate",
                       "base_schema_ver", "replinfo", "ftcatid", "schema_ver", "stats_schema_ver", "userstat",
                       "sysstat", "indexdel", "version", "deltrig", "instrig", "updtrig", "seltrig", "category", "cache"},
                      {QString::fromLatin1(t.name), t.id, "S ", "S ", 1, 0, 0, 0, created, created, 0, 0, 0, 0, 0, 1,
                       113, 0, 0, 0, 0, 0, 0, 2, 0});
            insertRow(db, schema, QStringLiteral("sysindexes"), {"id", "indid", "name", "rows", "rowcnt", "groupid", "status"},
                      {t.id, 1, QString::fromLatin1(t.name), 0, 0, 1, 16});
        }
    };
    createTables(DatabaseTables);
    if (master)
        createTables(MasterTables);
    // Runs after every catalogue table exists, because createCatalogIndexes skips tables it cannot
    // find.
    createCatalogIndexes(db, schema);
    // Lists constraint rows of sysobjects. status is a kind code (PK 1, UQ 2, F 3, C 4, anything
    // else such as a default 5), plus 16 when info names a column or 32 when it is zero, plus
    // 16384 for a foreign key or check whose status has the 2048 bit. A disabled table-level check
    // gives 4 + 32 + 16384 = 16420.
    execSql(db, QStringLiteral("CREATE VIEW %1.sysconstraints AS SELECT id AS constid, parent_obj AS id, "
                               "CAST(info AS smallint) AS colid, 0 AS spare1, CASE xtype WHEN 'PK' THEN 1 WHEN 'UQ' THEN 2 "
                               "WHEN 'F ' THEN 3 WHEN 'C ' THEN 4 ELSE 5 END + CASE WHEN info <> 0 THEN 16 ELSE 32 END "
                               "+ CASE WHEN xtype IN ('F ','C ') AND (status & 2048) <> 0 THEN 16384 ELSE 0 END AS status, 0 AS actions, 0 AS error "
                               "FROM sysobjects WHERE xtype IN ('C ','D ','F ','PK','UQ')").arg(q));
    // The view gets its own sysobjects row, id 25, so that OBJECT_ID and findObject can find it.
    insertRow(db, schema, QStringLiteral("sysobjects"),
              {"name", "id", "xtype", "type", "uid", "info", "status", "parent_obj", "crdate", "refdate", "category"},
              {QStringLiteral("sysconstraints"), 25, "V ", "V ", 1, 0, 0, 0, created, created, 2});
    for (const SysType& t : SysTypes) {
        const QString name = QString::fromLatin1(t.name);
        // String types are told apart by name: containing "char", sysname, or ending in "text"
        // (text and ntext). Only those get a collation id and name; the others store NULL there.
        const bool isString = name.contains(QLatin1String("char")) || name == QLatin1String("sysname")
            || name.endsWith(QLatin1String("text"));
        insertRow(db, schema, QStringLiteral("systypes"),
                  {"name", "xtype", "status", "xusertype", "length", "xprec", "xscale", "tdefault", "domain", "uid",
                   "reserved", "collationid", "usertype", "variable", "allownulls", "type", "printfmt", "prec", "scale",
                   "collation"},
                  {name, t.xtype, 0, t.xusertype, t.length, t.prec, t.scale, 0, 0, 4, 0,
                   isString ? QVariant(872468488) : QVariant(), t.xusertype == 256 ? 18 : 0, t.variable ? 1 : 0,
                   name == QLatin1String("sysname") ? 0 : 1, t.xtype, QVariant(), t.prec, t.scale,
                   isString ? QVariant(QString::fromLatin1(server::Collation)) : QVariant()});
    }
    // as the server ships: guest may enter master, tempdb and msdb, and no other database
    const bool guestAccess = master || dbName.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0
        || dbName.compare(QLatin1String("msdb"), Qt::CaseInsensitive) == 0;
    // role marks a database role rather than a user; access becomes hasdbaccess.
    struct User {
        int uid;
        const char* name;
        bool role;
        int status;
        bool access;
    };
    const User users[] = {
        {0, "public", true, 0, false},       {1, "dbo", false, 2, true},
        {2, "guest", false, 0, guestAccess},      {3, "INFORMATION_SCHEMA", false, 0, false},
        {4, "system_function_schema", false, 0, false},
        {16384, "db_owner", true, 0, false}, {16385, "db_accessadmin", true, 0, false},
        {16386, "db_securityadmin", true, 0, false}, {16387, "db_ddladmin", true, 0, false},
        {16389, "db_backupoperator", true, 0, false}, {16390, "db_datareader", true, 0, false},
        {16391, "db_datawriter", true, 0, false}, {16392, "db_denydatareader", true, 0, false},
        {16393, "db_denydatawriter", true, 0, false},
    };
    // Roles get altuid 1, gid equal to their own uid and issqlrole 1; non-roles get islogin and
    // issqluser 1. Only dbo (uid 1) gets a sid, one byte long; the others leave it NULL.
    for (const User& u : users) {
        insertRow(db, schema, QStringLiteral("sysusers"),
                  {"uid", "status", "name", "sid", "createdate", "updatedate", "altuid", "gid", "hasdbaccess",
                   "islogin", "isntname", "isntgroup", "isntuser", "issqluser", "isaliased", "issqlrole", "isapprole"},
                  {u.uid, u.status, QString::fromLatin1(u.name),
                   u.uid == 1 ? QVariant(QByteArray(1, '\x01')) : QVariant(), created, created,
                   u.role ? QVariant(1) : QVariant(0), u.role ? u.uid : 0, u.access ? 1 : 0, u.role ? 0 : 1, 0, 0, 0,
                   u.role ? 0 : 1, 0, u.role ? 1 : 0, 0});
    }
    // Makes dbo a member of db_owner (uid 16384).
    insertRow(db, schema, QStringLiteral("sysmembers"), {"memberuid", "groupuid"}, {1, 16384});
    insertRow(db, schema, QStringLiteral("sysfilegroups"), {"groupid", "allocpolicy", "status", "groupname"},
              {1, 0, 0, QStringLiteral("PRIMARY")});
    // "sales.mdf" becomes "sales_log.ldf", matched case-insensitively; a data file with any other
    // ending is also used as the log file's name.
    QString logFile = dataFile;
    if (logFile.endsWith(QLatin1String(".mdf"), Qt::CaseInsensitive))
        logFile = logFile.left(logFile.size() - 4) + QStringLiteral("_log.ldf");
    // The data file (fileid 1, filegroup 1) and the log file (fileid 2, no filegroup) are named
    // after the database, the log with "_log" appended.
    insertRow(db, schema, QStringLiteral("sysfiles"),
              {"fileid", "groupid", "size", "maxsize", "growth", "status", "perf", "name", "filename"},
              {1, 1, 128, -1, 10, 1048578, 0, dbName, dataFile});
    insertRow(db, schema, QStringLiteral("sysfiles"),
              {"fileid", "groupid", "size", "maxsize", "growth", "status", "perf", "name", "filename"},
              {2, 0, 64, -1, 10, 1048642, 0, dbName + QStringLiteral("_log"), logFile});
    // Only master gets the language row and spt_values: names for the object-type and server-role
    // entries, with the role numbers as distinct bits, then 2048 unnamed rows of type P numbered 0
    // through 2047.
    if (master) {
        insertRow(db, schema, QStringLiteral("syslanguages"),
                  {"langid", "dateformat", "datefirst", "upgrade", "name", "alias", "months", "shortmonths", "days",
                   "lcid", "msglangid"},
                  {0, "mdy", 7, 0, "us_english", "English",
                   "January,February,March,April,May,June,July,August,September,October,November,December",
                   "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec",
                   "Monday,Tuesday,Wednesday,Thursday,Friday,Saturday,Sunday", 1033, 1033});
        const struct { const char* name; int number; const char* type; } values[] = {
            {"SYSTEM TABLE", 0, "O9T"}, {"USER TABLE", 0, "O9T"}, {"VIEW", 0, "O9T"},
            {"sysadmin", 16, "SRV"}, {"securityadmin", 32, "SRV"}, {"serveradmin", 64, "SRV"},
            {"setupadmin", 128, "SRV"}, {"processadmin", 256, "SRV"}, {"diskadmin", 512, "SRV"},
            {"dbcreator", 1024, "SRV"}, {"bulkadmin", 4096, "SRV"},
        };
        for (const auto& v : values)
            insertRow(db, schema, QStringLiteral("spt_values"), {"name", "number", "type", "status"},
                      {QString::fromLatin1(v.name), v.number, QString::fromLatin1(v.type), 0});
        for (int i = 0; i <= 2047; ++i)
            insertRow(db, schema, QStringLiteral("spt_values"), {"name", "number", "type", "status"},
                      {QVariant(), i, QStringLiteral("P"), 0});
    }
}

// Matches case-insensitively against both table lists whatever database is meant, and also counts
// the sysconstraints view as a catalogue table.
bool isCatalogTable(const QString& name)
{
    for (const TableDef& t : DatabaseTables)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return true;
    for (const TableDef& t : MasterTables)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return true;
    return name.compare(QLatin1String("sysconstraints"), Qt::CaseInsensitive) == 0;
}

// Splits a multi-part name on dots outside [ ] or " " delimiters, drops the delimiters, and reads
// a doubled closing character as one literal. "[my.db].dbo.[t]]x]" gives "my.db", "dbo" and "t]x";
// "a..b" gives "a", "" and "b". The result always has at least one part, even for an empty name,
// so callers may take last(). An unclosed delimiter takes the rest of the name.
QStringList splitName(const QString& name)
{
    QStringList parts;
    QString current;
    qsizetype i = 0;
    const qsizetype n = name.size();
    while (i < n) {
        const QChar c = name[i];
        if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            ++i;
            while (i < n) {
                if (name[i] == close) {
                    if (i + 1 < n && name[i + 1] == close) {
                        current += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                current += name[i++];
            }
            continue;
        }
        if (c == u'.') {
            parts.append(current);
            current.clear();
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    parts.append(current);
    return parts;
}

namespace {
// Reads only the first row. With no row it returns a default ObjectInfo, which callers test with
// valid(). xtype is trimmed, so "U " comes back as "U", which is the form objectProperty compares
// against.
ObjectInfo readObject(Statement& s)
{
    ObjectInfo o;
    if (!s.step())
        return o;
    o.id = s.integer(0);
    o.name = s.text(1);
    o.xtype = s.text(2).trimmed();
    o.uid = int(s.integer(3));
    o.parent = s.integer(4);
    return o;
}
} // namespace

// Matches the name case-insensitively through TSQL_CI. When several objects share the name, the
// lowest parent_obj wins, so an object with parent 0 comes before a constraint or trigger that is
// attached to a table with a positive id.
ObjectInfo findObject(sqlite3* db, const QString& schema, const QString& name)
{
    Statement s(db, QStringLiteral("SELECT id, name, xtype, uid, parent_obj FROM %1.sysobjects WHERE name = ?1 "
                                   "COLLATE TSQL_CI ORDER BY parent_obj LIMIT 1").arg(quoteId(schema)));
    s.bind(1, name);
    return readObject(s);
}

ObjectInfo findObject(sqlite3* db, const QString& schema, qint64 id)
{
    Statement s(db, QStringLiteral("SELECT id, name, xtype, uid, parent_obj FROM %1.sysobjects WHERE id = ?1")
                        .arg(quoteId(schema)));
    s.bind(1, id);
    return readObject(s);
}

// An empty sysobjects gives a NULL max, which reads as 0. The first id is never below the floor
// and each later one is the highest id plus 16: with a maximum of 1977058079 the next is
// 1977058095. The fixed catalogue ids stay far below the floor.
qint64 newObjectId(sqlite3* db, const QString& schema)
{
    const qint64 last = queryValue(db, QStringLiteral("SELECT max(id) FROM %1.sysobjects").arg(quoteId(schema))).toLongLong();
    // user objects get large ids, as the server gives them
    return last < 1977058079 ? 1977058079 : last + 16;
}

// Inserts a sysobjects row and returns its new id. xtype is padded to two characters ("U" is
// stored as "U "), but the userstat and sysstat tests compare the unpadded argument, so a user
// table must be passed as "U" to get userstat 1 and sysstat 3.
qint64 addObject(sqlite3* db, const QString& schema, const QString& name, const QString& xtype, qint64 parent, int uid,
                 int info)
{
    const qint64 id = newObjectId(db, schema);
    const QString x = xtype.leftJustified(2, u' ');
    const QString created = now();
    insertRow(db, schema, QStringLiteral("sysobjects"),
              {"name", "id", "xtype", "type", "uid", "info", "status", "parent_obj", "crdate", "refdate",
               "base_schema_ver", "replinfo", "ftcatid", "schema_ver", "stats_schema_ver", "userstat", "sysstat",
               "indexdel", "version", "deltrig", "instrig", "updtrig", "seltrig", "category", "cache"},
              {name, id, x, x, uid, info, 0, parent, created, created, 0, 0, 0, 0, 0, xtype == QLatin1String("U") ? 1 : 0,
               xtype == QLatin1String("U") ? 3 : 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return id;
}

// Splits the text into 4000-character chunks, one syscomments row each, with colid counting from
// 1. 9000 characters give rows of 4000, 4000 and 1000 characters with colid 1, 2 and 3. qMax makes
// empty text still store one empty row. ctext holds the UTF-8 bytes of each chunk.
void addComment(sqlite3* db, const QString& schema, qint64 id, const QString& text)
{
    int colid = 1;
    for (qsizetype at = 0; at < qMax<qsizetype>(text.size(), 1); at += 4000) {
        const QString chunk = text.mid(at, 4000);
        insertRow(db, schema, QStringLiteral("syscomments"),
                  {"id", "number", "colid", "status", "ctext", "texttype", "language", "encrypted", "compressed", "text"},
                  {id, 0, colid++, 0, chunk.toUtf8(), 2, 0, 0, 0, chunk});
    }
}

// The order matters. Comments, references and foreign-key rows of the object's children are
// removed while those children are still in sysobjects, since the subqueries find them through
// parent_obj. Then the children go, except those that are user tables, and then the object and its
// per-table rows. Splitting on ';' works because no statement contains a semicolon, and each
// statement binds the id as ?1.
void removeObject(sqlite3* db, const QString& schema, qint64 id)
{
    const QString q = quoteId(schema);
    const QString sql = QStringLiteral(
        "DELETE FROM %1.syscomments WHERE id IN (SELECT id FROM %1.sysobjects WHERE id = ?1 OR parent_obj = ?1);"
        "DELETE FROM %1.sysreferences WHERE constid IN (SELECT id FROM %1.sysobjects WHERE parent_obj = ?1);"
        "DELETE FROM %1.sysforeignkeys WHERE constid IN (SELECT id FROM %1.sysobjects WHERE parent_obj = ?1);"
        "DELETE FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype <> 'U ';"
        "DELETE FROM %1.sysobjects WHERE id = ?1;"
        "DELETE FROM %1.syscolumns WHERE id = ?1;"
        "DELETE FROM %1.sysindexes WHERE id = ?1;"
        "DELETE FROM %1.sysindexkeys WHERE id = ?1;"
        "DELETE FROM %1.sysidentities WHERE id = ?1;"
        "DELETE FROM %1.sysdepends WHERE id = ?1 OR depid = ?1;"
        "DELETE FROM %1.sysprotects WHERE id = ?1;").arg(q);
    for (const QString& one : sql.split(u';', Qt::SkipEmptyParts)) {
        Statement s(db, one);
        s.bind(1, id);
        s.run();
    }
}

// Timestamp's user type id, 80, differs from its type id, as its systypes row has it; every other
// type uses its type id unchanged.
int userTypeId(const TypeSpec& type)
{
    if (type.typeId == sql::TypeId::Timestamp)
        return 80;
    return type.typeId;
}

// Returns one ColumnDef per syscolumns row in colid order, reversing what addColumn writes. The
// type name comes first from the base-type row matching xtype (leaving out sysname's row 256) and
// otherwise from the row matching xusertype. A column is an identity exactly when the LEFT JOIN
// finds a sysidentities row. A computed column's text is read from the syscomments rows numbered
// by its colid under the table's id.
QList<ColumnDef> tableColumns(sqlite3* db, const QString& schema, qint64 objectId)
{
    QList<ColumnDef> out;
    Statement s(db, QStringLiteral("SELECT c.name, coalesce(b.name, t.name), c.length, c.xprec, c.xscale, c.isnullable, c.colid, "
                                   "i.seed, i.increment, c.colstat, c.cdefault, "
                                   "(SELECT group_concat(text, '') FROM %1.syscomments m WHERE m.id = c.cdefault), c.xusertype, "
                                   "CASE WHEN c.iscomputed = 1 THEN (SELECT group_concat(text, '') FROM %1.syscomments m "
                                   "WHERE m.id = c.id AND m.number = c.colid) END "
                                   "FROM %1.syscolumns c LEFT JOIN %1.systypes t ON t.xusertype = c.xusertype "
                                   "LEFT JOIN %1.systypes b ON b.xusertype = c.xtype AND b.xusertype <> 256 "
                                   "LEFT JOIN %1.sysidentities i ON i.id = c.id AND i.colid = c.colid "
                                   "WHERE c.id = ?1 ORDER BY c.colid").arg(quoteId(schema)));
    s.bind(1, objectId);
    while (s.step()) {
        ColumnDef c;
        c.name = s.text(0);
        const QString typeName = s.text(1);
        const int length = int(s.integer(2));
        int arg1 = -1, arg2 = -1;
        if (typeName == QLatin1String("decimal") || typeName == QLatin1String("numeric")) {
            arg1 = int(s.integer(3));
            arg2 = int(s.integer(4));
        } else if (typeName == QLatin1String("float")) {
            arg1 = int(s.integer(3)); // float(n) by its precision, not its 8 bytes
        } else if (typeName == QLatin1String("nchar") || typeName == QLatin1String("nvarchar")) {
            // nchar and nvarchar store their length in bytes, two per character: a stored length
            // of 100 gives nvarchar(50).
            arg1 = length / 2;
        } else {
            arg1 = length;
        }
        c.type = TypeSpec::parse(typeName, arg1, arg2);
        c.nullable = s.integer(5) != 0;
        c.colid = int(s.integer(6));
        c.identity = s.value(7).isValid();
        c.seed = s.integer(7);
        c.increment = s.integer(8);
        // Counts as a row guid only when colstat has 0x20 and the type is uniqueidentifier.
        c.rowGuid = (s.integer(9) & 0x20) != 0 && c.type.typeId == sql::TypeId::UniqueIdentifier;
        c.defaultId = s.integer(10);
        c.defaultText = bindableExpression(s.text(11)); // a bound default keeps its CREATE DEFAULT text
        c.userType = int(s.integer(12));
        c.computedText = s.text(13);
        out.append(c);
    }
    return out;
}

// Writes the syscolumns row that tableColumns reads back. xusertype is c.userType when nonzero,
// otherwise userTypeId. colstat has 1 for identity and 0x20 for row guid; status has 8 for
// nullable and 128 for identity. prec holds the character length for string types, and scale is
// set only for exact numerics. The sysidentities row starts with a NULL last_value, which
// ident_current replaces with the seed.
void addColumn(sqlite3* db, const QString& schema, qint64 objectId, const ColumnDef& c)
{
    const TypeSpec& t = c.type;
    const int colstat = (c.identity ? 1 : 0) | (c.rowGuid ? 0x20 : 0);
    insertRow(db, schema, QStringLiteral("syscolumns"),
              {"name", "id", "xtype", "typestat", "xusertype", "length", "xprec", "xscale", "colid", "xoffset",
               "bitpos", "reserved", "colstat", "cdefault", "domain", "number", "colorder", "offset", "collationid",
               "language", "status", "type", "usertype", "prec", "scale", "iscomputed", "isoutparam", "isnullable",
               "collation"},
              {c.name, objectId, t.typeId, 0, c.userType ? c.userType : userTypeId(t), t.length, t.precision, t.scale, c.colid,
               0, 0, 0, colstat, c.defaultId, 0, 0, 0, 0, t.isString() ? QVariant(872468488) : QVariant(), 0,
               (c.nullable ? 8 : 0) | (c.identity ? 128 : 0), t.typeId, 0,
               t.isString() ? t.characterLength() : t.precision, t.isExactNumeric() ? QVariant(t.scale) : QVariant(),
               c.computedText.isEmpty() ? 0 : 1, 0, c.nullable ? 1 : 0, t.isString() ? QVariant(QString::fromLatin1(server::Collation)) : QVariant()});
    // a computed column's text is kept as the server keeps it: under the table's id, numbered by column
    if (!c.computedText.isEmpty())
        insertRow(db, schema, QStringLiteral("syscomments"),
                  {"id", "number", "colid", "status", "ctext", "texttype", "language", "encrypted", "compressed", "text"},
                  {objectId, c.colid, 1, 0, c.computedText.toUtf8(), 2, 0, 0, 0, c.computedText});
    if (c.identity)
        insertRow(db, schema, QStringLiteral("sysidentities"), {"id", "colid", "seed", "increment", "last_value"},
                  {objectId, c.colid, c.seed, c.increment, QVariant()});
}

// ---------------------------------------------------------------- catalogue functions

namespace {

// Runs a single-value query on the host's connection.
QVariant one(FunctionHost& h, const QString& sql, const QList<QVariant>& args = {})
{
    return queryValue(h.connection(), sql, args);
}

QString masterSchema(FunctionHost& h)
{
    return h.attachedSchema(QStringLiteral("master"));
}

// The schema of the database a multi-part name names (current database when absent).
QString schemaOfName(FunctionHost& h, const QStringList& parts, QString* object)
{
    *object = parts.last();
    // With three or more parts, the database is third from the end, so both "db.owner.t" and
    // "server.db.owner.t" give db. An empty database part, as in "..t", falls back to the current
    // database. The schema that comes back is empty when the database is not attached, which
    // callers check.
    QString db = parts.size() >= 3 ? parts[parts.size() - 3] : QString();
    if (db.isEmpty())
        db = h.currentDatabase();
    return h.attachedSchema(db);
}

bool isTempName(const QString& name)
{
    return name.startsWith(u'#');
}

// Returns NULL for more than four parts, an unattached database, an unknown name or a type that
// does not match. Temporary tables are looked up in sqlite_master rather than sysobjects, with the
// exact stored name, and their ids are negative so they cannot clash with catalogue ids: tempdb
// rowid 3 for "##t" gives -500003, and temp rowid 3 for "#t" gives -1003. The type filter does not
// apply to them.
QVariant objectId(FunctionHost& h, const QString& rawName, const QString& type)
{
    const QStringList parts = splitName(rawName);
    if (parts.size() > 4)
        return QVariant();
    QString object;
    if (parts.last().startsWith(QLatin1String("##"))) {
        // global temporary tables live in tempdb, which every session keeps attached
        const QString tempdb = h.attachedSchema(QStringLiteral("tempdb"));
        if (tempdb.isEmpty())
            return QVariant();
        const QVariant r = one(h, QStringLiteral("SELECT rowid FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(quoteId(tempdb)), {parts.last()});
        return r.isValid() ? QVariant(-r.toLongLong() - 500000) : QVariant();
    }
    if (isTempName(parts.last())) {
        const QVariant r = one(h, QStringLiteral("SELECT rowid FROM temp.sqlite_master WHERE type = 'table' AND name = ?1"), {parts.last()});
        return r.isValid() ? QVariant(-r.toLongLong() - 1000) : QVariant();
    }
    const QString schema = schemaOfName(h, parts, &object);
    if (schema.isEmpty())
        return QVariant();
    ObjectInfo o = findObject(h.connection(), schema, object);
    if (!o.valid())
        return QVariant();
    // The type argument is trimmed and compared case-insensitively, so OBJECT_ID('t', 'u') matches
    // the stored xtype "U".
    if (!type.isEmpty() && o.xtype.compare(type.trimmed(), Qt::CaseInsensitive) != 0)
        return QVariant();
    return QVariant(o.id);
}

// A sysadmin is always dbo. Otherwise the login is mapped to its sid in master's syslogins, and
// that sid to a user of the current database. If there is no current schema or no matching user,
// the result is guest.
QString currentUserName(FunctionHost& h)
{
    if (h.isSysadmin())
        return QStringLiteral("dbo");
    const QString schema = h.attachedSchema(h.currentDatabase());
    if (schema.isEmpty())
        return QStringLiteral("guest");
    const QVariant sid = one(h, QStringLiteral("SELECT sid FROM %1.syslogins WHERE name = ?1").arg(quoteId(masterSchema(h))), {h.login()});
    const QVariant name = one(h, QStringLiteral("SELECT name FROM %1.sysusers WHERE sid = ?1").arg(quoteId(schema)), {sid});
    return name.isValid() ? name.toString() : QStringLiteral("guest");
}

// Looks up the object by id in the current database, and an unknown id gives NULL. The checks run
// in a fixed order: type tests, then counts over related rows, then trigger status bits, the
// triggers a table or view has, cascade and disabled flags, then properties reported as always 1,
// then a list of recognised properties that default to 0. Anything else gives NULL.
QVariant objectProperty(FunctionHost& h, qint64 id, const QString& rawProperty)
{
    const QString schema = h.attachedSchema(h.currentDatabase());
    const ObjectInfo o = findObject(h.connection(), schema, id);
    if (!o.valid())
        return QVariant();
    const QString p = rawProperty.toLower();
    const QString q = quoteId(schema);
    const QString x = o.xtype;
    auto b = [](bool v) { return QVariant(v ? 1 : 0); };
    // Binds the id as ?1 and returns the first column as an integer. It also reads status words,
    // not only counts.
    auto count = [&](const QString& sql) { return one(h, sql.arg(q), {id}).toLongLong(); };
    if (p == QLatin1String("isusertable")) return b(x == QLatin1String("U"));
    if (p == QLatin1String("issystemtable")) return b(x == QLatin1String("S"));
    if (p == QLatin1String("istable")) return b(x == QLatin1String("U") || x == QLatin1String("S"));
    if (p == QLatin1String("isview")) return b(x == QLatin1String("V"));
    if (p == QLatin1String("isprocedure")) return b(x == QLatin1String("P"));
    if (p == QLatin1String("isextendedproc")) return b(x == QLatin1String("X"));
    if (p == QLatin1String("istrigger")) return b(x == QLatin1String("TR"));
    if (p == QLatin1String("isscalarfunction")) return b(x == QLatin1String("FN"));
    if (p == QLatin1String("istablefunction")) return b(x == QLatin1String("TF") || x == QLatin1String("IF"));
    if (p == QLatin1String("isinlinefunction")) return b(x == QLatin1String("IF"));
    if (p == QLatin1String("isprimarykey")) return b(x == QLatin1String("PK"));
    if (p == QLatin1String("isforeignkey")) return b(x == QLatin1String("F"));
    if (p == QLatin1String("ischeckcnst")) return b(x == QLatin1String("C"));
    // A default with a parent is a default constraint; one without is a standalone default made by
    // CREATE DEFAULT.
    if (p == QLatin1String("isdefaultcnst")) return b(x == QLatin1String("D") && o.parent != 0);
    if (p == QLatin1String("isdefault")) return b(x == QLatin1String("D") && o.parent == 0);
    if (p == QLatin1String("isrule")) return b(x == QLatin1String("R"));
    if (p == QLatin1String("isuniquecnst")) return b(x == QLatin1String("UQ"));
    if (p == QLatin1String("isconstraint"))
        return b(QStringList{"C", "D", "F", "PK", "UQ"}.contains(x) && o.parent != 0);
    // The fixed catalogue ids are all below 100, so every catalogue table and the sysconstraints
    // view count as shipped.
    if (p == QLatin1String("ismsshipped")) return b(x == QLatin1String("S") || o.id < 100);
    if (p == QLatin1String("ownerid")) return QVariant(o.uid);
    if (p == QLatin1String("tablehasprimarykey"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'PK'")) > 0);
    if (p == QLatin1String("tablehasforeignkey"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'F '")) > 0);
    if (p == QLatin1String("tablehasforeignref"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.sysreferences WHERE rkeyid = ?1")) > 0);
    if (p == QLatin1String("tablehasidentity"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.sysidentities WHERE id = ?1")) > 0);
    if (p == QLatin1String("tablehasclustindex"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.sysindexes WHERE id = ?1 AND indid = 1")) > 0);
    if (p == QLatin1String("tablehasindex") || p == QLatin1String("isindexed"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.sysindexes WHERE id = ?1 AND indid BETWEEN 1 AND 254")) > 0);
    if (p == QLatin1String("tablehasrowguidcol"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.syscolumns WHERE id = ?1 AND (colstat & 32) <> 0")) > 0);
    if (p == QLatin1String("tablehastextimage"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.syscolumns WHERE id = ?1 AND xtype IN (34, 35, 99)")) > 0);
    if (p == QLatin1String("tablehastimestamp"))
        return b(count(QStringLiteral("SELECT count(*) FROM %1.syscolumns WHERE id = ?1 AND xtype = 189")) > 0);
    // For a trigger the status word is read once and its bits tested. An "execis…trigger" name
    // outside these five falls through, and the generic "execis" rule below returns 0 for it.
    if (x == QLatin1String("TR") && p.startsWith(QLatin1String("execis")) && p.endsWith(QLatin1String("trigger"))) {
        const int status = int(count(QStringLiteral("SELECT status FROM %1.sysobjects WHERE id = ?1")));
        if (p == QLatin1String("execisinserttrigger")) return b(status & trigger_status::Insert);
        if (p == QLatin1String("execisupdatetrigger")) return b(status & trigger_status::Update);
        if (p == QLatin1String("execisdeletetrigger")) return b(status & trigger_status::Delete);
        if (p == QLatin1String("execisaftertrigger")) return b(!(status & trigger_status::InsteadOf));
        if (p == QLatin1String("execisinsteadoftrigger")) return b(status & trigger_status::InsteadOf);
    }
    if (x == QLatin1String("U") || x == QLatin1String("V")) {
        // the triggers a table or view has, of an action or kind
        static const QHash<QString, QPair<int, int>> has = {
            {"hasinserttrigger", {trigger_status::Insert, 0}}, {"tablehasinserttrigger", {trigger_status::Insert, 0}},
            {"hasupdatetrigger", {trigger_status::Update, 0}}, {"tablehasupdatetrigger", {trigger_status::Update, 0}},
            {"hasdeletetrigger", {trigger_status::Delete, 0}}, {"tablehasdeletetrigger", {trigger_status::Delete, 0}},
            {"hasinsteadoftrigger", {trigger_status::InsteadOf, trigger_status::InsteadOf}},
            {"hasaftertrigger", {trigger_status::Insert | trigger_status::Update | trigger_status::Delete, -1}}};
        // Each entry pairs the action bits to test with a mode. A negative mode adds a filter that
        // leaves out INSTEAD OF triggers, so hasaftertrigger counts triggers with any action bit
        // and no InsteadOf bit. hasinserttrigger simply tests "(status & Insert) <> 0".
        const auto it = has.constFind(p);
        if (it != has.constEnd()) {
            const QString extra = it->second < 0 ? QStringLiteral(" AND (status & %1) = 0").arg(trigger_status::InsteadOf) : QString();
            return b(count(QStringLiteral("SELECT count(*) FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'TR' AND (status & ")
                           + QString::number(it->first) + QStringLiteral(") <> 0") + extra) > 0);
        }
    }
    // a foreign key keeps its cascade actions in its status: 0x1000 on delete, 0x2000 on update
    if (x == QLatin1String("F") && (p == QLatin1String("cnstisdeletecascade") || p == QLatin1String("cnstisupdatecascade")))
        return b(count(QStringLiteral("SELECT status FROM %1.sysobjects WHERE id = ?1"))
                 & (p == QLatin1String("cnstisdeletecascade") ? 0x1000 : 0x2000));
    // a foreign key or check switched off by NOCHECK CONSTRAINT keeps 2048 in its status
    if ((x == QLatin1String("F") || x == QLatin1String("C")) && p == QLatin1String("cnstisdisabled"))
        return b(count(QStringLiteral("SELECT status FROM %1.sysobjects WHERE id = ?1")) & 2048);
    // Gives NULL for anything that is not a trigger, before the generic "execis" rule would turn
    // it into 0.
    if (p == QLatin1String("execistriggerdisabled"))
        return x == QLatin1String("TR") ? b(count(QStringLiteral("SELECT status FROM %1.sysobjects WHERE id = ?1")) & trigger_status::Disabled) : QVariant();
    if (p == QLatin1String("execisquotedidenton") || p == QLatin1String("execisansinullson")
        || p == QLatin1String("isquotedidenton") || p == QLatin1String("isansinullson")
        || p == QLatin1String("isdeterministic") || p == QLatin1String("isprecise"))
        return QVariant(1);
    // Recognised properties that matched nothing above, such as a cascade flag asked of a check
    // constraint, give 0 rather than NULL.
    if (p.startsWith(QLatin1String("tablehas")) || p.startsWith(QLatin1String("execis")) || p.startsWith(QLatin1String("has"))
        || p == QLatin1String("cnstisdisabled") || p == QLatin1String("cnstisnotrepl") || p == QLatin1String("isencrypted")
        || p == QLatin1String("cnstisnotrusted") || p == QLatin1String("isreplproc") || p == QLatin1String("isschemabound")
        || p == QLatin1String("isstartup") || p == QLatin1String("cnstiscolumn") || p == QLatin1String("cnstisupdatecascade")
        || p == QLatin1String("cnstisdeletecascade") || p == QLatin1String("cnstisclustkey")
        || p == QLatin1String("cnstisnonclustkey"))
        return QVariant(0);
    return QVariant();
}

// Loads every column of the object and matches the name case-insensitively. An unknown column or
// property gives NULL. precision is the character length for string types, and scale is NULL for
// anything but exact numerics, as addColumn stores them.
QVariant columnProperty(FunctionHost& h, qint64 id, const QString& column, const QString& rawProperty)
{
    const QString schema = h.attachedSchema(h.currentDatabase());
    const QList<ColumnDef> cols = tableColumns(h.connection(), schema, id);
    const QString p = rawProperty.toLower();
    for (const ColumnDef& c : cols) {
        if (compareCaseInsensitive(c.name, column) != 0)
            continue;
        if (p == QLatin1String("allowsnull")) return QVariant(c.nullable ? 1 : 0);
        if (p == QLatin1String("isidentity")) return QVariant(c.identity ? 1 : 0);
        if (p == QLatin1String("isrowguidcol")) return QVariant(c.rowGuid ? 1 : 0);
        if (p == QLatin1String("iscomputed")) return QVariant(c.computedText.isEmpty() ? 0 : 1);
        if (p == QLatin1String("isoutparam") || p == QLatin1String("isfulltextindexed")
            || p == QLatin1String("isidnotforrepl"))
            return QVariant(0);
        if (p == QLatin1String("precision"))
            return QVariant(c.type.isString() ? c.type.characterLength() : c.type.precision);
        if (p == QLatin1String("scale")) return c.type.isExactNumeric() ? QVariant(c.type.scale) : QVariant();
        if (p == QLatin1String("columnid")) return QVariant(c.colid);
        if (p == QLatin1String("usesansitrim")) return QVariant(1);
        return QVariant();
    }
    return QVariant();
}

// Finds the index by object id and a case-insensitive name; no row gives NULL. Only indid 1 counts
// as clustered, and bit 2 of status marks a unique index.
QVariant indexProperty(FunctionHost& h, qint64 id, const QString& index, const QString& rawProperty)
{
    const QString schema = quoteId(h.attachedSchema(h.currentDatabase()));
    Statement s(h.connection(), QStringLiteral("SELECT indid, status FROM %1.sysindexes WHERE id = ?1 AND name = ?2 COLLATE TSQL_CI").arg(schema));
    s.bind(1, id).bind(2, index);
    if (!s.step())
        return QVariant();
    const qint64 indid = s.integer(0), status = s.integer(1);
    const QString p = rawProperty.toLower();
    if (p == QLatin1String("isclustered")) return QVariant(indid == 1 ? 1 : 0);
    if (p == QLatin1String("isunique")) return QVariant((status & 2) ? 1 : 0);
    if (p == QLatin1String("indexdepth")) return QVariant(1);
    if (p == QLatin1String("indexfillfactor")) return QVariant(0);
    if (p == QLatin1String("isstatistics") || p == QLatin1String("isautostatistics") || p == QLatin1String("isfulltextkey")
        || p == QLatin1String("ispadindex") || p == QLatin1String("ispagelockdisallowed")
        || p == QLatin1String("isrowlockdisallowed") || p == QLatin1String("ishypothetical"))
        return QVariant(0);
    return QVariant();
}

// A database missing from master's sysdatabases gives NULL. status and status2 are each fetched by
// a query of their own and tested bit by bit: for recovery, 8 gives SIMPLE, otherwise 4 gives
// BULK_LOGGED, otherwise FULL.
QVariant databaseProperty(FunctionHost& h, const QString& db, const QString& rawProperty, bool ex)
{
    const QVariant exists = one(h, QStringLiteral("SELECT dbid FROM %1.sysdatabases WHERE name = ?1").arg(quoteId(masterSchema(h))), {db});
    if (!exists.isValid())
        return QVariant();
    const qint64 status = one(h, QStringLiteral("SELECT status FROM %1.sysdatabases WHERE name = ?1").arg(quoteId(masterSchema(h))), {db}).toLongLong();
    const qint64 status2 = one(h, QStringLiteral("SELECT status2 FROM %1.sysdatabases WHERE name = ?1").arg(quoteId(masterSchema(h))), {db}).toLongLong();
    const QString p = rawProperty.toLower();
    auto flag = [](qint64 word, qint64 bit) { return QVariant((word & bit) ? 1 : 0); };
    if (p == QLatin1String("status")) return (status & 512) ? QStringLiteral("OFFLINE") : QStringLiteral("ONLINE");
    if (p == QLatin1String("updateability")) return (status & 1024) ? QStringLiteral("READ_ONLY") : QStringLiteral("READ_WRITE");
    if (p == QLatin1String("useraccess"))
        return (status & 4096) ? QStringLiteral("SINGLE_USER") : (status & 2048) ? QStringLiteral("RESTRICTED_USER") : QStringLiteral("MULTI_USER");
    if (p == QLatin1String("recovery"))
        return (status & 8) ? QStringLiteral("SIMPLE") : (status & 4) ? QStringLiteral("BULK_LOGGED") : QStringLiteral("FULL");
    if (p == QLatin1String("version")) return QVariant(539);
    if (p == QLatin1String("collation")) {
        // a collation set by ALTER DATABASE … COLLATE is kept in the database's own file
        const QString schema = h.attachedSchema(db);
        // The options table is read only if it exists in that database's schema, and only a
        // non-NULL collation value there overrides the server's default.
        if (!schema.isEmpty() && one(h, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE name = '#tessaly_options'").arg(quoteId(schema)), {}).isValid()) {
            const QVariant c = one(h, QStringLiteral("SELECT value FROM %1.\"#tessaly_options\" WHERE name = 'collation'").arg(quoteId(schema)), {});
            if (c.isValid() && !c.isNull())
                return c.toString();
        }
        return QString::fromLatin1(server::Collation);
    }
    if (p == QLatin1String("isautoclose")) return flag(status, 0x1);
    if (p == QLatin1String("isautoshrink")) return flag(status, 0x400000);
    if (p == QLatin1String("istornpagedetectionenabled")) return flag(status, 0x10);
    if (p == QLatin1String("istrunclog")) return flag(status, 0x8);
    if (p == QLatin1String("isbulkcopy") || p == QLatin1String("isselectintobulkcopy")) return flag(status, 0x4);
    if (p == QLatin1String("isoffline")) return flag(status, 0x200);
    if (p == QLatin1String("isreadonly")) return flag(status, 0x400);
    if (p == QLatin1String("issingleuser")) return flag(status, 0x1000);
    if (p == QLatin1String("isdboonly")) return flag(status, 0x800);
    if (p == QLatin1String("isansinulldefault")) return flag(status2, 0x4000);
    if (p == QLatin1String("isnullconcat")) return flag(status2, 0x10000);
    if (p == QLatin1String("isrecursivetriggersenabled")) return flag(status2, 0x20000);
    if (p == QLatin1String("islocalcursorsdefault")) return flag(status2, 0x100000);
    if (p == QLatin1String("isquotedidentifiersenabled")) return flag(status2, 0x800000);
    if (p == QLatin1String("isclosecursorsoncommitenabled")) return flag(status2, 0x2000000);
    if (p == QLatin1String("isansinullsenabled")) return flag(status2, 0x4000000);
    if (p == QLatin1String("isansiwarningsenabled")) return flag(status2, 0x10000000);
    if (p == QLatin1String("isarithmeticabortenabled")) return flag(status2, 0x40);
    if (p == QLatin1String("isnumericroundabortenabled")) return flag(status2, 0x80);
    if (p == QLatin1String("isansipaddingenabled")) return flag(status2, 0x100);
    if (p == QLatin1String("sqlsortorder")) return QVariant(52);
    if (p == QLatin1String("lcid")) return QVariant(1033);
    if (p == QLatin1String("comparisonstyle")) return QVariant(196609);
    if (p == QLatin1String("isautocreatestatistics") || p == QLatin1String("isautoupdatestatistics"))
        return QVariant(1);
    // Any other property starting with "is" gives 0; anything else gives NULL.
    if (p.startsWith(QLatin1String("is")))
        return QVariant(0);
    (void)ex;
    return QVariant();
}

// Answers server-level properties from fixed values, the host machine's name, the host's server
// name and the process id; unknown names give NULL.
QVariant serverProperty(FunctionHost& h, const QString& rawProperty)
{
    const QString p = rawProperty.toLower();
    if (p == QLatin1String("productversion")) return server::productVersion();
    if (p == QLatin1String("productlevel")) return QStringLiteral("SP4");
    if (p == QLatin1String("edition")) return QStringLiteral("Sandbox Edition");
    if (p == QLatin1String("engineedition")) return QVariant(3);
    if (p == QLatin1String("machinename")) return QSysInfo::machineHostName();
    if (p == QLatin1String("servername")) return h.serverName();
    if (p == QLatin1String("instancename")) return QVariant();
    if (p == QLatin1String("collation")) return QString::fromLatin1(server::Collation);
    if (p == QLatin1String("licensetype")) return QStringLiteral("DISABLED");
    if (p == QLatin1String("processid")) return QVariant(qlonglong(::getpid()));
    if (p == QLatin1String("isclustered") || p == QLatin1String("isintegratedsecurityonly")
        || p == QLatin1String("isfulltextinstalled") || p == QLatin1String("issingleuser"))
        return QVariant(0);
    return QVariant();
}

} // namespace

// Dispatches a metadata function by lower-cased name and throws notRecognizedFunction for any
// other. arg gives an invalid QVariant past the last argument, and has is true only for a present,
// non-NULL argument. That keeps a call with no arguments apart from one with NULL: DB_NAME() gives
// the current database, while DB_NAME(NULL) gives NULL.
QVariant catalogFunction(FunctionHost& h, const QString& rawName, const QList<QVariant>& a)
{
    const QString name = rawName.toLower();
    auto arg = [&](int i) { return i < a.size() ? a[i] : QVariant(); };
    auto has = [&](int i) { return i < a.size() && a[i].isValid() && !a[i].isNull(); };
    const QString master = quoteId(masterSchema(h));
    const QString cur = quoteId(h.attachedSchema(h.currentDatabase()));
    if (name == QLatin1String("object_id"))
        return has(0) ? objectId(h, arg(0).toString(), arg(1).toString()) : QVariant();
    if (name == QLatin1String("object_name"))
        return has(0) ? one(h, QStringLiteral("SELECT name FROM %1.sysobjects WHERE id = ?1").arg(cur), {arg(0)}) : QVariant();
    const bool noArgs = a.isEmpty();
    if (name == QLatin1String("db_name")) {
        if (noArgs)
            return h.currentDatabase();
        if (!has(0))
            return QVariant();
        return one(h, QStringLiteral("SELECT name FROM %1.sysdatabases WHERE dbid = ?1").arg(master), {arg(0)});
    }
    if (name == QLatin1String("db_id")) {
        if (!noArgs && !has(0))
            return QVariant();
        const QString db = has(0) ? arg(0).toString() : h.currentDatabase();
        return one(h, QStringLiteral("SELECT dbid FROM %1.sysdatabases WHERE name = ?1").arg(master), {db});
    }
    if (name == QLatin1String("type_name"))
        return has(0) ? one(h, QStringLiteral("SELECT name FROM %1.systypes WHERE xusertype = ?1").arg(cur), {arg(0)}) : QVariant();
    if (name == QLatin1String("type_id"))
        return has(0) ? one(h, QStringLiteral("SELECT xusertype FROM %1.systypes WHERE name = ?1").arg(cur), {arg(0)}) : QVariant();
    // A missing or NULL argument is bound as NULL and matches no row, so the result is NULL.
    if (name == QLatin1String("col_name"))
        return one(h, QStringLiteral("SELECT name FROM %1.syscolumns WHERE id = ?1 AND colid = ?2").arg(cur), {arg(0), arg(1)});
    if (name == QLatin1String("col_length")) {
        // The table name goes through objectId; an unknown table binds a NULL id and the query
        // gives NULL.
        const QVariant id = objectId(h, arg(0).toString(), QString());
        return one(h, QStringLiteral("SELECT length FROM %1.syscolumns WHERE id = ?1 AND name = ?2 COLLATE TSQL_CI").arg(cur), {id, arg(1)});
    }
    if (name == QLatin1String("user_name")) {
        if (noArgs)
            return currentUserName(h);
        if (!has(0))
            return QVariant();
        return one(h, QStringLiteral("SELECT name FROM %1.sysusers WHERE uid = ?1").arg(cur), {arg(0)});
    }
    if (name == QLatin1String("user_id")) {
        const QString user = has(0) ? arg(0).toString() : currentUserName(h);
        return one(h, QStringLiteral("SELECT uid FROM %1.sysusers WHERE name = ?1").arg(cur), {user});
    }
    if (name == QLatin1String("suser_sname") || name == QLatin1String("suser_name")) {
        if (noArgs)
            return h.login();
        if (!has(0))
            return QVariant();
        if (name == QLatin1String("suser_name"))
            return one(h, QStringLiteral("SELECT name FROM %1.syslogins WHERE rowid = ?1").arg(master), {arg(0)});
        return one(h, QStringLiteral("SELECT name FROM %1.syslogins WHERE sid = ?1").arg(master), {arg(0)});
    }
    if (name == QLatin1String("suser_sid")) {
        const QString login = has(0) ? arg(0).toString() : h.login();
        return one(h, QStringLiteral("SELECT sid FROM %1.syslogins WHERE name = ?1").arg(master), {login});
    }
    // The role must be one of the eight listed, because it is written into the query as a column
    // name of syslogins. A sysadmin asking about itself gets 1 for every role. An unknown login
    // gives NULL when named and 0 when it is the caller's own.
    if (name == QLatin1String("is_srvrolemember")) {
        static const QStringList roles = {"sysadmin", "securityadmin", "serveradmin", "setupadmin", "processadmin",
                                          "diskadmin", "dbcreator", "bulkadmin"};
        const QString role = arg(0).toString().toLower();
        if (!roles.contains(role))
            return QVariant();
        const QString login = has(1) ? arg(1).toString() : h.login();
        if (!has(1) && h.isSysadmin())
            return QVariant(1);
        const QVariant v = one(h, QStringLiteral("SELECT %2 FROM %1.syslogins WHERE name = ?1").arg(master, role), {login});
        if (!v.isValid())
            return has(1) ? QVariant() : QVariant(0);
        return QVariant(v.toInt() != 0 ? 1 : 0);
    }
    // A sysadmin is always in db_owner and everyone is in public. Any other name must be a SQL
    // role of the current database, or the result is NULL; membership is then looked up in
    // sysmembers under the current user's name.
    if (name == QLatin1String("is_member")) {
        const QString role = arg(0).toString();
        const QString user = currentUserName(h);
        if (h.isSysadmin() && role.compare(QLatin1String("db_owner"), Qt::CaseInsensitive) == 0)
            return QVariant(1);
        if (role.compare(QLatin1String("public"), Qt::CaseInsensitive) == 0)
            return QVariant(1);
        const QVariant roleId = one(h, QStringLiteral("SELECT uid FROM %1.sysusers WHERE name = ?1 AND issqlrole = 1").arg(cur), {role});
        if (!roleId.isValid())
            return QVariant();
        const QVariant n = one(h, QStringLiteral("SELECT count(*) FROM %1.sysmembers m JOIN %1.sysusers u ON u.uid = m.memberuid "
                                                 "WHERE m.groupuid = ?1 AND u.name = ?2").arg(cur), {roleId, user});
        return QVariant(n.toInt() > 0 ? 1 : 0);
    }
    if (name == QLatin1String("objectproperty"))
        return has(0) && has(1) ? objectProperty(h, arg(0).toLongLong(), arg(1).toString()) : QVariant();
    if (name == QLatin1String("columnproperty"))
        return has(0) ? columnProperty(h, arg(0).toLongLong(), arg(1).toString(), arg(2).toString()) : QVariant();
    if (name == QLatin1String("indexproperty"))
        return has(0) ? indexProperty(h, arg(0).toLongLong(), arg(1).toString(), arg(2).toString()) : QVariant();
    if (name == QLatin1String("databasepropertyex") || name == QLatin1String("databaseproperty"))
        return databaseProperty(h, arg(0).toString(), arg(1).toString(), name.endsWith(QLatin1String("ex")));
    if (name == QLatin1String("serverproperty"))
        return serverProperty(h, arg(0).toString());
    if (name == QLatin1String("filegroup_name"))
        return one(h, QStringLiteral("SELECT groupname FROM %1.sysfilegroups WHERE groupid = ?1").arg(cur), {arg(0)});
    if (name == QLatin1String("filegroup_id"))
        return one(h, QStringLiteral("SELECT groupid FROM %1.sysfilegroups WHERE groupname = ?1").arg(cur), {arg(0)});
    if (name == QLatin1String("file_name"))
        return one(h, QStringLiteral("SELECT rtrim(name) FROM %1.sysfiles WHERE fileid = ?1").arg(cur), {arg(0)});
    if (name == QLatin1String("file_id"))
        return one(h, QStringLiteral("SELECT fileid FROM %1.sysfiles WHERE rtrim(name) = ?1").arg(cur), {arg(0)});
    // The table name is resolved through objectId. ident_current gives last_value, or the seed
    // while no value has been taken yet.
    if (name == QLatin1String("ident_seed") || name == QLatin1String("ident_incr") || name == QLatin1String("ident_current")) {
        const QVariant id = objectId(h, arg(0).toString(), QString());
        const QString col = name == QLatin1String("ident_seed") ? QStringLiteral("seed")
            : name == QLatin1String("ident_incr") ? QStringLiteral("increment") : QStringLiteral("coalesce(last_value, seed)");
        return one(h, QStringLiteral("SELECT %2 FROM %1.sysidentities WHERE id = ?1").arg(cur, col), {id});
    }
    if (name == QLatin1String("host_name"))
        return QSysInfo::machineHostName();
    if (name == QLatin1String("app_name"))
        return QStringLiteral("Tessaly");
    // Gives 1 when the database is listed in master's sysdatabases, and NULL otherwise.
    if (name == QLatin1String("has_dbaccess"))
        return one(h, QStringLiteral("SELECT 1 FROM %1.sysdatabases WHERE name = ?1").arg(master), {arg(0)});
    if (name == QLatin1String("permissions"))
        return QVariant(h.isSysadmin() ? 0x7fffffff : 0);
    if (name == QLatin1String("formatmessage"))
        return formatMessage(h.connection(), masterSchema(h), a);
    throw err::notRecognizedFunction(rawName);
}

} // namespace tessaly::sandbox
