// Procedures that change the schema by name: sp_rename, sp_addtype, sp_droptype, and binding rules
// and defaults to columns and types.
#include <sqlite3.h>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

// Runs schema-changing procedures that act on a name: renaming columns, indexes and objects,
// adding and dropping user types, and passing rule and default binding on to the session. A rename
// writes both SQLite's own schema (ALTER TABLE or a table rebuild) and the emulated catalog tables
// (sysobjects, syscolumns, sysindexes) in the database's schema, so the two stay in step. Writes
// run in a transaction that the procedure opens itself only when SQLite is in autocommit mode.
// Inside a caller's transaction the statements join it, and nothing is committed or rolled back
// here.
struct EngineSession::SchemaProcedures : ProcedureFamily {

    auto requireDdlRights() {
        const DatabasePrincipal& p = session.principalIn(session.m_database);
        if (!p.dbo && !p.roles.contains(dbrole::DdlAdmin))
            throw err::noPermission();
    }
    // Runs one parameterised catalog write. It opens BEGIN IMMEDIATE only when no transaction is
    // active, commits on success, and on failure rolls back before rethrowing. Inside a caller's
    // transaction it leaves control to that transaction. Returns the row count SQLite reports for
    // the statement.
    auto master(const QString& sqlText, const QList<QVariant>& values) {
        const bool own = sqlite3_get_autocommit(session.m_db) != 0;
        if (own)
            execSql(session.m_db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            Statement s(session.m_db, sqlText);
            s.bindAll(values);
            s.run();
            if (own)
                execSql(session.m_db, QStringLiteral("COMMIT"));
        } catch (...) {
            if (own)
                sqlite3_exec(session.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return sqlite3_changes(session.m_db);
    }

    int sp_rename()
    {
        const QString objname = args.text(0, "objname");
        const QString newname = args.text(1, "newname");
        const QString kind = args.text(2, "objtype").toUpper();
        // An empty new name is refused before any rights check or lookup.
        if (newname.isEmpty())
            throw SqlError(15223, 11, QStringLiteral("Error: The new name '%1' is already in use as a object name and would cause a duplicate that is not permitted.").arg(newname));
        const QStringList parts = splitName(objname);
        // For COLUMN and INDEX the last name part is the column or index, so rights are checked on
        // the table formed by the remaining parts; otherwise they are checked on the full name.
        session.requireAlterRights(kind == QLatin1String("COLUMN") || kind == QLatin1String("INDEX") ? parts.mid(0, parts.size() - 1) : parts,
                           QStringLiteral("object"));
        // own records whether this call started the transaction. begin and commit act only when it
        // did, and the catch block rolls back only then.
        const bool own = sqlite3_get_autocommit(session.m_db) != 0;
        auto begin = [&]() {
            if (own)
                execSql(session.m_db, QStringLiteral("BEGIN IMMEDIATE"));
        };
        auto commit = [&]() {
            if (own)
                execSql(session.m_db, QStringLiteral("COMMIT"));
        };
        // The caution message is sent before any lookup, so it appears even when the rename then
        // fails.
        session.reportInfo(sink, 15477, QStringLiteral("Caution: Changing any part of an object name could break scripts and stored procedures."), 10, 1, 1);
        try {
            // Without @objtype, a name of two or more parts whose last part is not an object in
            // the current database is taken as a column. So 't.c' renames column c of t unless an
            // object named c exists.
            if (kind == QLatin1String("COLUMN") || (kind.isEmpty() && parts.size() >= 2 && !findObject(session.m_db, session.schemaForDatabase(session.m_database), parts.last()).valid())) {
                const TableTarget t = session.resolveTable(parts.mid(0, parts.size() - 1), true);
                const ColumnDef* found = nullptr;
                // The last case-insensitive match wins. The second loop lets the new name equal
                // the column's own name, so changing only the case of a name passes.
                for (const ColumnDef& c : t.columns)
                    if (compareCaseInsensitive(c.name, parts.last()) == 0)
                        found = &c;
                if (!found)
                    throw SqlError(15248, 11, QStringLiteral("Either the parameter @objname is ambiguous or the claimed @objtype (COLUMN) is wrong."));
                for (const ColumnDef& c : t.columns)
                    if (compareCaseInsensitive(c.name, newname) == 0 && &c != found)
                        throw SqlError(15335, 11, QStringLiteral("Error: The new name '%1' is already in use as a COLUMN name and would cause a duplicate that is not permitted.").arg(newname));
                begin();
                execSql(session.m_db, QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(t.sqlName, quoteId(found->name), quoteId(newname)));
                // For temporary tables only SQLite's schema is renamed. For other tables the
                // syscolumns row is found by the table's object id and the column's colid.
                if (!t.temporary) {
                    Statement u(session.m_db, QStringLiteral("UPDATE %1.syscolumns SET name = ?1 WHERE id = ?2 AND colid = ?3").arg(quoteId(t.schema)));
                    u.bind(1, newname).bind(2, t.objectId).bind(3, found->colid);
                    u.run();
                }
                commit();
                session.reportInfo(sink, 15501, QStringLiteral("The COLUMN was renamed to '%1'.").arg(newname), 10, 1, 1);
                return 0;
            }
            if (kind == QLatin1String("INDEX")) {
                const TableTarget t = session.resolveTable(parts.mid(0, parts.size() - 1), false);
                const QString q = quoteId(t.schema);
                begin();
                // Only index ids 1 to 254 are renamed, and the old name matches in any case. Zero
                // changed rows means no such index on that table; the error thrown here is caught
                // below and rolls back a transaction this call opened.
                Statement u(session.m_db, QStringLiteral("UPDATE %1.sysindexes SET name = ?1 WHERE id = ?2 AND name = ?3 COLLATE TSQL_CI AND indid BETWEEN 1 AND 254").arg(q));
                u.bind(1, newname).bind(2, t.objectId).bind(3, parts.last());
                u.run();
                if (sqlite3_changes(session.m_db) == 0)
                    throw SqlError(15248, 11, QStringLiteral("Either the parameter @objname is ambiguous or the claimed @objtype (INDEX) is wrong."));
                // A PK or UQ constraint row of the same table that has the same old name is
                // renamed too, so the index and the constraint keep one name.
                Statement o(session.m_db, QStringLiteral("UPDATE %1.sysobjects SET name = ?1 WHERE parent_obj = ?2 AND name = ?3 AND xtype IN ('PK','UQ')").arg(q));
                o.bind(1, newname).bind(2, t.objectId).bind(3, parts.last());
                o.run();
                commit();
                session.reportInfo(sink, 15501, QStringLiteral("The INDEX was renamed to '%1'.").arg(newname), 10, 1, 1);
                return 0;
            }
            if (kind == QLatin1String("DATABASE"))
                throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot rename databases."));
            // Other objects are looked up in the database the name points to. The new name must
            // not already name an object there.
            const QString schema = session.schemaForDatabase(session.databaseOf(parts));
            const ObjectInfo o = findObject(session.m_db, schema, parts.last());
            if (!o.valid())
                throw SqlError(15248, 11, QStringLiteral("Either the parameter @objname is ambiguous or the claimed @objtype (%1) is wrong.").arg(kind.isEmpty() ? QStringLiteral("OBJECT") : kind));
            if (findObject(session.m_db, schema, newname).valid())
                throw SqlError(15335, 11, QStringLiteral("Error: The new name '%1' is already in use as a object name and would cause a duplicate that is not permitted.").arg(newname));
            begin();
            // Tables are renamed in SQLite first. Views throw here after begin, so the catch rolls
            // back any transaction this call opened. Other kinds change only the catalog.
            if (o.xtype == QLatin1String("U"))
                execSql(session.m_db, QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(quoteId(schema), quoteId(o.name), quoteId(newname)));
            else if (o.xtype == QLatin1String("V"))
                throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot rename views; drop and create the view instead."));
            Statement u(session.m_db, QStringLiteral("UPDATE %1.sysobjects SET name = ?1 WHERE id = ?2").arg(quoteId(schema)));
            u.bind(1, newname).bind(2, o.id);
            u.run();
            if (o.xtype == QLatin1String("U")) {
                // A table's indid 0 row in sysindexes carries the table's name and is renamed with
                // it.
                Statement h(session.m_db, QStringLiteral("UPDATE %1.sysindexes SET name = ?1 WHERE id = ?2 AND indid = 0").arg(quoteId(schema)));
                h.bind(1, newname).bind(2, o.id);
                h.run();
            }
            if (o.xtype == QLatin1String("PK") || o.xtype == QLatin1String("UQ")) {
                // Renaming a PK or UQ constraint also renames its index row on the parent table,
                // the reverse of the INDEX case.
                Statement i(session.m_db, QStringLiteral("UPDATE %1.sysindexes SET name = ?1 WHERE id = ?2 AND name = ?3").arg(quoteId(schema)));
                i.bind(1, newname).bind(2, o.parent).bind(3, o.name);
                i.run();
            }
            if (QStringList{"PK", "UQ", "C", "F"}.contains(o.xtype)) {
                // the constraint's name lives in SQLite's schema as well
                session.rebuildTable(schema, o.parent, findObject(session.m_db, schema, o.parent).name, {});
            }
            commit();
        } catch (...) {
            if (own)
                sqlite3_exec(session.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // Only the object path reaches this; column and index renames report and return inside the
        // try.
        session.reportInfo(sink, 15502, QStringLiteral("The object was renamed to '%1'.").arg(newname), 10, 1, 1);
        return 0;
    }

    int sp_addtype()
    {
        requireDdlRights();
        const QString typeName = args.text(0, "typename");
        const QString phys = args.text(1, "phystype");
        const QString nulls = args.text(2, "nulltype").trimmed().toUpper();
        const QString schema = session.schemaForDatabase(session.m_database);
        const QList<Token> tokens = tokenize(phys);
        Translator t(tokens, phys, nullptr);
        QString written;
        // The physical type is parsed with the SQL translator and must be one complete type with
        // nothing after it. 'varchar(20)' passes; 'varchar(20) x' does not.
        const TypeSpec base = t.dataType(&written);
        if (!base.valid() || !t.atEnd() || typeName.isEmpty())
            throw SqlError(15036, 16, QStringLiteral("The data type '%1' does not exist.").arg(phys));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.systypes WHERE name = ?1 COLLATE TSQL_CI").arg(quoteId(schema)), {typeName}).isValid())
            throw SqlError(15029, 16, QStringLiteral("The type '%1' already exists, or you do not have permission to create it.").arg(typeName));
        // User type ids continue from the highest xusertype and never go below 257. With an empty
        // table, max is NULL, converts to 0, and qMax gives 257; with a max of 260 the new id is
        // 261.
        const int id = qMax<int>(257, int(queryValue(session.m_db, QStringLiteral("SELECT max(xusertype) + 1 FROM %1.systypes").arg(quoteId(schema))).toLongLong()));
        // Only 'NOT NULL' or 'NONULL' (trimmed, any case) make the type refuse nulls. Empty or
        // 'NULL' allow them.
        const bool allowNulls = nulls != QLatin1String("NOT NULL") && nulls != QLatin1String("NONULL");
        // ?3 fills both xusertype and usertype, and ?2 both xtype and type. variable is 1 for
        // varchar, nvarchar and varbinary. prec takes the character length for string types and
        // the precision otherwise. String types get the server collation; other types get NULL.
        master(QStringLiteral("INSERT INTO %1.systypes (name, xtype, status, xusertype, length, xprec, xscale, tdefault, domain, uid, reserved, "
                              "collationid, usertype, variable, allownulls, type, prec, scale, collation) VALUES "
                              "(?1, ?2, 0, ?3, ?4, ?5, ?6, 0, 0, 1, 0, NULL, ?3, ?7, ?8, ?2, ?9, ?6, ?10)").arg(quoteId(schema)),
               {typeName, base.typeId, id, base.length, base.precision, base.scale,
                base.typeId == sql::TypeId::VarChar || base.typeId == sql::TypeId::NVarChar || base.typeId == sql::TypeId::VarBinary ? 1 : 0,
                allowNulls ? 1 : 0, base.isString() ? base.characterLength() : base.precision,
                base.isString() ? QVariant(QString::fromLatin1(server::Collation)) : QVariant()});
        session.reportInfo(sink, 15254, QStringLiteral("Type added."), 10, 1, 1);
        return 0;
    }

    int sp_droptype()
    {
        requireDdlRights();
        const QString typeName = args.text(0, "typename");
        const QString schema = quoteId(session.schemaForDatabase(session.m_database));
        // Only ids above 256 are searched, so a built-in type of that name is reported as not
        // existing.
        const QVariant id = queryValue(session.m_db, QStringLiteral("SELECT xusertype FROM %1.systypes WHERE name = ?1 COLLATE TSQL_CI AND xusertype > 256").arg(schema), {typeName});
        if (!id.isValid())
            throw SqlError(15040, 16, QStringLiteral("The data type '%1' does not exist.").arg(typeName));
        // A type still used by any column in this database's syscolumns cannot be dropped.
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.syscolumns WHERE xusertype = ?1").arg(schema), {id}).isValid())
            throw SqlError(15180, 16, QStringLiteral("Cannot drop. The data type is being used."));
        master(QStringLiteral("DELETE FROM %1.systypes WHERE xusertype = ?1").arg(schema), {id});
        session.reportInfo(sink, 15255, QStringLiteral("Type has been dropped."), 10, 1, 1);
        return 0;
    }

    int bindOrUnbind()
    {
        // The called procedure name and its raw arguments are passed on unchanged, so one method
        // serves all four binding procedures.
        session.callBindingProcedure(name, call.arguments, sink);
        return 0;
    }
};

void EngineSession::registerSchemaProcedures(ProcedureRegistry& registry)
{
    registry.add({"sp_rename"}, &runProcedure<SchemaProcedures, &SchemaProcedures::sp_rename>);
    registry.add({"sp_addtype"}, &runProcedure<SchemaProcedures, &SchemaProcedures::sp_addtype>);
    registry.add({"sp_droptype"}, &runProcedure<SchemaProcedures, &SchemaProcedures::sp_droptype>);
    registry.add({"sp_bindrule", "sp_bindefault", "sp_unbindrule", "sp_unbindefault"},
                 &runProcedure<SchemaProcedures, &SchemaProcedures::bindOrUnbind>);
}

} // namespace tessaly::sandbox
