// Data definition: tables, constraints, indexes, views and databases, kept in step with the catalogue.
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/dependencies.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/server_paths.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

// Formats the low 32 bits of an id as eight upper-case hex digits, zero-padded on the left. For
// example, 6699 becomes "00001A2B". The quint32 cast drops any higher bits, so two ids that differ
// only above bit 31 give the same text.
QString hex8(qint64 id)
{
    return QStringLiteral("%1").arg(quint32(id), 8, 16, QLatin1Char('0')).toUpper();
}

// Accepts the integer types, and decimal or numeric with scale 0. So decimal(10,0) passes and
// decimal(10,2) does not. Nullability is not looked at here.
bool validIdentityType(const TypeSpec& t)
{
    return t.isInteger() || ((t.typeId == TI::Decimal || t.typeId == TI::Numeric) && t.scale == 0);
}

// Builds the SQLite name of a non-constraint index from the owning object's id and the index's
// indid. Object 1234, index 3 gets "ix_1234_3". createIndex, recreateIndexes and dropIndexes all
// derive the name this way, so each finds the same SQLite index from catalogue values alone.
QString indexSqliteName(qint64 objectId, int indid)
{
    return QStringLiteral("ix_%1_%2").arg(objectId).arg(indid);
}

// Returns the text trimmed and wrapped in one pair of parentheses, unless a single outer pair
// already spans all of it. "a+b" becomes "(a+b)" and "(a+b)" is kept as is. "(a) + (b)" becomes
// "((a) + (b))", because depth falls back to zero at index 2 while text still follows.
QString wrapParens(const QString& text)
{
    const QString t = text.trimmed();
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        // only when the outer parentheses enclose the whole text
        int depth = 0;
        bool whole = true;
        // Walks the text tracking nesting depth; the first closing parenthesis that brings depth
        // back to zero before the last character shows the leading '(' does not enclose
        // everything.
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == u'(')
                ++depth;
            else if (t[i] == u')' && --depth == 0 && i + 1 < t.size()) {
                whole = false;
                break;
            }
        }
        if (whole)
            return t;
    }
    return u'(' + t + u')';
}

// A computed column is computed by SQLite on every read.
QString computedColumnSql(const ColumnDef& c, const QList<ColumnDef>& columns)
{
    // The declared type comes from c.type, which typeComputedColumns has already set. The
    // expression is translated against the full column list, so it can read other columns by name.
    return QStringLiteral("%1 %2 GENERATED ALWAYS AS (%3) VIRTUAL")
        .arg(quoteId(c.name), c.type.sqliteDeclaration(), Translator::computedColumn(c.computedText, columns).sql);
}

// The type of each computed column follows from the columns its expression reads.
void typeComputedColumns(QList<ColumnDef>& columns)
{
    // Each computed column takes its type from the type hint of its translated expression and is
    // made nullable. The whole list is passed in, so an expression can read columns that come
    // later in it.
    for (ColumnDef& c : columns)
        if (!c.computedText.isEmpty()) {
            c.type = Translator::computedColumn(c.computedText, columns).hint.type;
            c.nullable = true;
        }
}

} // namespace

// Builds a generated constraint name from the prefix, the table, an optional column and the hex
// id, joined by double underscores. PK and UQ keep 16 characters of the table name, other prefixes
// keep 9, and the column keeps 9. Example: prefix "DF", table "Customers", column "CreatedAt", id
// 6699 give "DF__Customers__CreatedAt__00001A2B".
QString EngineSession::newConstraintName(const QString& prefix, const QString& table, const QString& column, qint64 id) const
{
    QString name = prefix + QStringLiteral("__") + table.left(prefix == QLatin1String("PK") || prefix == QLatin1String("UQ") ? 16 : 9);
    if (!column.isEmpty())
        name += QStringLiteral("__") + column.left(9);
    return name + QStringLiteral("__") + hex8(id);
}

// Writes the SQLite CREATE TABLE statement for a catalogue table from catalogue rows alone. It
// emits the columns, then the primary and unique keys, the checks and the foreign keys, each group
// in object-id order. So every column and constraint must already be in the catalogue when this
// runs. Plain indexes are not part of it; recreateIndexes builds those.
QString EngineSession::sqliteTableSql(const QString& schema, qint64 objectId, const QString& sqliteName)
{
    const QString q = quoteId(schema);
    QStringList defs;
    const QList<ColumnDef> columns = tableColumns(m_db, schema, objectId);
    for (const ColumnDef& c : columns) {
        // A computed column is emitted as a virtual generated column and takes no collation,
        // nullability or default.
        if (!c.computedText.isEmpty()) {
            defs.append(computedColumnSql(c, columns));
            continue;
        }
        QString d = quoteId(c.name) + u' ' + c.type.sqliteDeclaration();
        // String columns take the TSQL_CI collation; other types keep SQLite's default.
        if (c.type.isString())
            d += QStringLiteral(" COLLATE TSQL_CI");
        if (!c.nullable)
            d += QStringLiteral(" NOT NULL");
        if (!c.defaultText.isEmpty())
            d += QStringLiteral(" DEFAULT (%1)").arg(translateSchemaExpression(c.defaultText));
        defs.append(d);
    }
    {
        // A key constraint is tied to its index through a shared name: the PK or UQ row in
        // sysobjects and the sysindexes row carry the same name under the same table. The index's
        // indid then selects the key columns from sysindexkeys in keyno order.
        Statement s(m_db, QStringLiteral("SELECT o.name, o.xtype, i.indid FROM %1.sysobjects o JOIN %1.sysindexes i ON i.id = o.parent_obj "
                                         "AND i.name = o.name WHERE o.parent_obj = ?1 AND o.xtype IN ('PK','UQ') ORDER BY o.id").arg(q));
        s.bind(1, objectId);
        while (s.step()) {
            Statement k(m_db, QStringLiteral("SELECT c.name FROM %1.sysindexkeys k JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid "
                                             "WHERE k.id = ?1 AND k.indid = ?2 ORDER BY k.keyno").arg(q));
            k.bind(1, objectId).bind(2, s.integer(2));
            QStringList keys;
            while (k.step())
                keys.append(quoteId(k.text(0)));
            // xtype is trimmed before comparison, since stored values can carry a trailing space,
            // as the 'C ' and 'F ' literals in these queries show.
            defs.append(QStringLiteral("CONSTRAINT %1 %2 (%3)")
                            .arg(quoteId(s.text(0)), s.text(1).trimmed() == QLatin1String("PK") ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"),
                                 keys.join(QStringLiteral(", "))));
        }
    }
    {
        // A check's text is the concatenation of its syscomments rows. Checks and foreign keys
        // whose status has bit 2048 set are left out of the SQLite table, so SQLite does not
        // enforce them.
        Statement s(m_db, QStringLiteral("SELECT o.name, (SELECT group_concat(text, '') FROM %1.syscomments m WHERE m.id = o.id) FROM %1.sysobjects o "
                                         "WHERE o.parent_obj = ?1 AND o.xtype = 'C ' AND (o.status & 2048) = 0 ORDER BY o.id").arg(q));
        s.bind(1, objectId);
        while (s.step())
            defs.append(QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(quoteId(s.text(0)), translateSchemaExpression(s.text(1))));
    }
    {
        Statement s(m_db, QStringLiteral("SELECT o.id, o.name, t.name, o.status FROM %1.sysobjects o JOIN %1.sysreferences r ON r.constid = o.id "
                                         "JOIN %1.sysobjects t ON t.id = r.rkeyid WHERE o.parent_obj = ?1 AND o.xtype = 'F ' AND (o.status & 2048) = 0 ORDER BY o.id").arg(q));
        s.bind(1, objectId);
        while (s.step()) {
            // Referencing and referenced column names both come in keyno order, so the two lists
            // pair up position by position.
            Statement k(m_db, QStringLiteral("SELECT fc.name, rc.name FROM %1.sysforeignkeys f JOIN %1.syscolumns fc ON fc.id = f.fkeyid AND fc.colid = f.fkey "
                                             "JOIN %1.syscolumns rc ON rc.id = f.rkeyid AND rc.colid = f.rkey WHERE f.constid = ?1 ORDER BY f.keyno").arg(q));
            k.bind(1, s.integer(0));
            QStringList fk, rk;
            while (k.step()) {
                fk.append(quoteId(k.text(0)));
                rk.append(quoteId(k.text(1)));
            }
            const qint64 status = s.integer(3);
            QString def = QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
                              .arg(quoteId(s.text(1)), fk.join(QStringLiteral(", ")), quoteId(s.text(2)), rk.join(QStringLiteral(", ")));
            // These are the cascade bits addConstraints writes for ON DELETE CASCADE and ON UPDATE
            // CASCADE. Without them the clause is omitted and SQLite applies its default action.
            if (status & 0x1000)
                def += QStringLiteral(" ON DELETE CASCADE");
            if (status & 0x2000)
                def += QStringLiteral(" ON UPDATE CASCADE");
            defs.append(def);
        }
    }
    // The table is created in the given schema under sqliteName. rebuildTable passes a scratch
    // name here and createTable the real one.
    return QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(q, quoteId(sqliteName), defs.join(QStringLiteral(", ")));
}

// Writes catalogue rows for each constraint in list order, checking names and columns first. It
// also updates the caller's column list (default ids, default text, nullability), so later
// constraints in the same list, and the caller, see those changes. The SQLite table is not
// touched; callers build or rebuild it from the catalogue afterwards.
void EngineSession::addConstraints(const QString& schema, const QString& databaseName, qint64 tableId, const QString& tableName,
                                   QList<ColumnDef>& columns, const QList<ConstraintSpec>& constraints)
{
    (void)databaseName;
    const QString q = quoteId(schema);
    // Case-insensitive lookup returning a pointer into the caller's list, so changes made through
    // it reach that list.
    auto findColumn = [&](const QString& name) -> ColumnDef* {
        for (ColumnDef& c : columns)
            if (compareCaseInsensitive(c.name, name) == 0)
                return &c;
        return nullptr;
    };
    // Constraint names share the schema's object namespace: an existing object of any kind with
    // that name is refused.
    auto requireName = [&](const QString& name) {
        if (findObject(m_db, schema, name).valid())
            throw err::alreadyExists(name);
    };
    for (const ConstraintSpec& con : constraints) {
        // A fresh id is taken for each constraint. It only feeds generated names; the object row's
        // own id is whatever addObject returns.
        const qint64 nextId = newObjectId(m_db, schema);
        switch (con.kind) {
        case ConstraintSpec::Default: {
            ColumnDef* c = findColumn(con.forColumn);
            if (!c)
                throw err::invalidColumn(con.forColumn);
            // A column holds at most one default. defaultId is set further down once one is bound,
            // so a second DEFAULT for the same column in one list is also refused.
            if (c->defaultId)
                throw SqlError(1781, 16, QStringLiteral("Column already has a DEFAULT bound to it."));
            if (c->identity)
                throw SqlError(1754, 16, QStringLiteral("Defaults cannot be created on columns with an IDENTITY attribute. Table '%1', column '%2'.").arg(tableName, c->name));
            // Only the wrapped source text is stored, in syscomments and on the column;
            // sqliteTableSql translates it again when the SQLite table is built.
            const QString text = wrapParens(con.text);
            translateSchemaExpression(text);
            const QString name = con.name.isEmpty() ? newConstraintName(QStringLiteral("DF"), tableName, c->name, nextId) : con.name;
            requireName(name);
            const qint64 id = addObject(m_db, schema, name, QStringLiteral("D"), tableId, 1, c->colid);
            addComment(m_db, schema, id, text);
            // cdefault links the column to its default object; dropConstraints clears it by
            // matching the same id.
            Statement u(m_db, QStringLiteral("UPDATE %1.syscolumns SET cdefault = ?1 WHERE id = ?2 AND colid = ?3").arg(q));
            u.bind(1, id).bind(2, tableId).bind(3, c->colid);
            u.run();
            c->defaultId = id;
            c->defaultText = text;
            break;
        }
        case ConstraintSpec::Check: {
            const QString text = wrapParens(con.text);
            translateSchemaExpression(text);
            // A table-level check (no forColumn) carries no column in its generated name. A
            // forColumn that matches no column is treated the same way rather than refused.
            ColumnDef* c = con.forColumn.isEmpty() ? nullptr : findColumn(con.forColumn);
            const QString name = con.name.isEmpty()
                ? newConstraintName(QStringLiteral("CK"), tableName, c ? c->name : QString(), nextId) : con.name;
            requireName(name);
            const qint64 id = addObject(m_db, schema, name, QStringLiteral("C"), tableId, 1, c ? c->colid : 0);
            addComment(m_db, schema, id, text);
            break;
        }
        case ConstraintSpec::PrimaryKey:
        case ConstraintSpec::Unique: {
            const bool pk = con.kind == ConstraintSpec::PrimaryKey;
            // Only one PK object per table is allowed. The check reads the catalogue, so a primary
            // key added earlier in this same list is found too.
            if (pk && queryValue(m_db, QStringLiteral("SELECT 1 FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'PK'").arg(q), {tableId}).isValid())
                throw SqlError(1779, 16, QStringLiteral("Table '%1' already has a primary key defined on it.").arg(tableName));
            QList<int> colids;
            for (const QString& n : con.columns) {
                ColumnDef* c = findColumn(n);
                if (!c)
                    throw SqlError(1911, 16, QStringLiteral("Column name '%1' does not exist in the target table.").arg(n));
                // A nullable key column is made NOT NULL, both in the list and in syscolumns
                // (isnullable set to 0 and status bit 8 cleared). The exception is a column with a
                // positive colid that was written with an explicit NULL in this statement, as
                // recorded in m_nullGiven; for that column the key is refused.
                if (pk && c->nullable) {
                    if (c->colid > 0 && m_nullGiven.contains(c->name.toLower()))
                        throw SqlError(8111, 16, QStringLiteral("Cannot define PRIMARY KEY constraint on nullable column in table '%1'.").arg(tableName));
                    c->nullable = false;
                    Statement u(m_db, QStringLiteral("UPDATE %1.syscolumns SET isnullable = 0, status = status & ~8 WHERE id = ?1 AND colid = ?2").arg(q));
                    u.bind(1, tableId).bind(2, c->colid);
                    u.run();
                }
                colids.append(c->colid);
            }
            // indid 1 is the clustered slot in sysindexes, and indid 0 is the heap row a table
            // keeps while it has no clustered index.
            const bool hasClustered = queryValue(m_db, QStringLiteral("SELECT 1 FROM %1.sysindexes WHERE id = ?1 AND indid = 1").arg(q), {tableId}).isValid();
            // A primary key is clustered unless stated otherwise; a unique key is not. An implicit
            // clustered request quietly becomes nonclustered when the table already has a
            // clustered index, while an explicit CLUSTERED fails instead.
            bool clustered = con.clusteredGiven ? con.clustered : pk;
            if (clustered && hasClustered) {
                if (con.clusteredGiven)
                    throw SqlError(1902, 16, QStringLiteral("Cannot create more than one clustered index on table '%1'. Drop the existing clustered index before creating another.").arg(tableName));
                clustered = false;
            }
            const QString name = con.name.isEmpty() ? newConstraintName(pk ? QStringLiteral("PK") : QStringLiteral("UQ"), tableName, QString(), nextId) : con.name;
            requireName(name);
            addObject(m_db, schema, name, pk ? QStringLiteral("PK") : QStringLiteral("UQ"), tableId, 1, 0);
            int indid = 1;
            qint64 rows = 0;
            // Becoming clustered replaces the heap row: its row count is carried into the new
            // indid 1 row, and the indid 0 row is deleted.
            if (clustered) {
                rows = queryValue(m_db, QStringLiteral("SELECT rows FROM %1.sysindexes WHERE id = ?1 AND indid = 0").arg(q), {tableId}).toLongLong();
                Statement d(m_db, QStringLiteral("DELETE FROM %1.sysindexes WHERE id = ?1 AND indid = 0").arg(q));
                d.bind(1, tableId);
                d.run();
            } else {
                // A nonclustered key takes the next indid below 255, never less than 2. With rows
                // at indid 0 and 1 the query gives 2. With only the heap row it gives 1, raised to
                // 2. With no rows, max is NULL, read as 0 and raised to 2.
                indid = qMax<int>(2, int(queryValue(m_db, QStringLiteral("SELECT max(indid) + 1 FROM %1.sysindexes WHERE id = ?1 AND indid < 255").arg(q), {tableId}).toLongLong()));
            }
            // Status bits: 2 marks a unique index, which foreign-key matching and recreateIndexes
            // test. 2048 is set for a primary key, 4096 for a unique constraint, and 16 for
            // clustered.
            const int status = 2 | (pk ? 2048 : 4096) | (clustered ? 16 : 0);
            Statement ins(m_db, QStringLiteral("INSERT INTO %1.sysindexes (id, status, indid, keycnt, groupid, name, rows, rowcnt, dpages, reserved, used, "
                                               "OrigFillFactor) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?6, 0, 0, 0, ?7)").arg(q));
            ins.bindAll({tableId, status, indid, colids.size(), name, rows, con.fillFactor});
            ins.run();
            // One sysindexkeys row is written per key column, with keyno counting from 1 in the
            // order the constraint lists the columns.
            for (int i = 0; i < colids.size(); ++i) {
                Statement k(m_db, QStringLiteral("INSERT INTO %1.sysindexkeys (id, indid, colid, keyno) VALUES (?1, ?2, ?3, ?4)").arg(q));
                k.bindAll({tableId, indid, colids[i], i + 1});
                k.run();
            }
            break;
        }
        case ConstraintSpec::ForeignKey: {
            // A name of three or more parts carries a database part third from the end. An empty
            // part, or one equal to this database, is accepted; any other is refused.
            QStringList refParts = con.refTable;
            if (refParts.size() >= 3 && !refParts[refParts.size() - 3].isEmpty()
                && compareCaseInsensitive(refParts[refParts.size() - 3], databaseName) != 0)
                throw SqlError(1763, 16, QStringLiteral("Cross-database foreign key references are not supported. Foreign key '%1'.").arg(refParts.join(u'.')));
            // The referenced table is looked up by its last name part in this same schema, and it
            // must be a user table (xtype U).
            const ObjectInfo ref = findObject(m_db, schema, refParts.last());
            if (!ref.valid() || ref.xtype != QLatin1String("U"))
                throw SqlError(1767, 16, QStringLiteral("Foreign key '%1' references invalid table '%2'.")
                                             .arg(con.name.isEmpty() ? tableName : con.name, refParts.last()));
            // A self-reference reads the caller's list rather than the catalogue, so it sees the
            // changes made earlier in this call.
            QList<ColumnDef> refColumnsAll = ref.id == tableId ? columns : tableColumns(m_db, schema, ref.id);
            QStringList refCols = con.refColumns;
            // With no referenced columns named, the referenced table's primary key columns are
            // used in keyno order. A table without a primary key yields none.
            if (refCols.isEmpty()) {
                Statement k(m_db, QStringLiteral("SELECT c.name FROM %1.sysobjects o JOIN %1.sysindexes i ON i.id = o.parent_obj AND i.name = o.name "
                                                 "JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid "
                                                 "WHERE o.parent_obj = ?1 AND o.xtype = 'PK' ORDER BY k.keyno").arg(q));
                k.bind(1, ref.id);
                while (k.step())
                    refCols.append(k.text(0));
            }
            // For example, FOREIGN KEY (a, b) REFERENCES t (x) compares 2 against 1 and is
            // refused.
            if (refCols.size() != con.columns.size())
                throw SqlError(8139, 16, QStringLiteral("Number of referencing columns in foreign key differs from number of referenced columns, table '%1'.").arg(tableName));
            QList<int> fkIds, rkIds;
            for (const QString& n : con.columns) {
                ColumnDef* c = findColumn(n);
                if (!c)
                    throw SqlError(1769, 16, QStringLiteral("Foreign key '%1' references invalid column '%2' in referencing table '%3'.")
                                                 .arg(con.name, n, tableName));
                fkIds.append(c->colid);
            }
            // Names are matched case-insensitively; if two columns match, the last one wins.
            for (const QString& n : refCols) {
                int id = 0;
                for (const ColumnDef& c : refColumnsAll)
                    if (compareCaseInsensitive(c.name, n) == 0)
                        id = c.colid;
                if (!id)
                    throw SqlError(1770, 16, QStringLiteral("Foreign key '%1' references invalid column '%2' in referenced table '%3'.")
                                                 .arg(con.name, n, ref.name));
                rkIds.append(id);
            }
            // the referenced columns must be a primary key or unique constraint
            int rkeyindid = 0;
            {
                // Scans the referenced table's unique indexes (status bit 2) in slots 1 to 254 for
                // one whose set of key columns equals the referenced columns. Order is ignored, so
                // an index on (x, y) serves a reference to (y, x). Both primary and unique keys
                // qualify, and the first match found supplies rkeyindid.
                Statement s(m_db, QStringLiteral("SELECT i.indid FROM %1.sysindexes i WHERE i.id = ?1 AND (i.status & 2) <> 0 AND i.indid BETWEEN 1 AND 254").arg(q));
                s.bind(1, ref.id);
                QSet<int> wanted(rkIds.begin(), rkIds.end());
                while (s.step() && !rkeyindid) {
                    Statement k(m_db, QStringLiteral("SELECT colid FROM %1.sysindexkeys WHERE id = ?1 AND indid = ?2").arg(q));
                    k.bind(1, ref.id).bind(2, s.integer(0));
                    QSet<int> keys;
                    while (k.step())
                        keys.insert(int(k.integer(0)));
                    if (keys == wanted)
                        rkeyindid = int(s.integer(0));
                }
            }
            // The generated name uses the first referencing column. It is built before the key
            // check so that the error can name the constraint.
            const QString name = con.name.isEmpty() ? newConstraintName(QStringLiteral("FK"), tableName, con.columns.first(), nextId) : con.name;
            if (!rkeyindid)
                throw SqlError(1776, 16, QStringLiteral("There are no primary or candidate keys in the referenced table '%1' that match the referencing column list in the foreign key '%2'.")
                                             .arg(ref.name, name));
            requireName(name);
            const qint64 id = addObject(m_db, schema, name, QStringLiteral("F"), tableId, 1, 0);
            // Cascade bits are written only when at least one is set; otherwise the object row
            // stays as addObject made it.
            const int status = (con.deleteCascade ? 0x1000 : 0) | (con.updateCascade ? 0x2000 : 0);
            if (status) {
                Statement u(m_db, QStringLiteral("UPDATE %1.sysobjects SET status = ?1 WHERE id = ?2").arg(q));
                u.bind(1, status).bind(2, id);
                u.run();
            }
            // The database id is read from d1.sysdatabases by name. It is written for both the
            // referencing and the referenced side, since only same-database references get this
            // far.
            const int dbid = int(queryValue(m_db, QStringLiteral("SELECT dbid FROM d1.sysdatabases WHERE name = ?1"), {databaseName}).toLongLong());
            // sysreferences has seven fixed columns followed by sixteen fkey/rkey column pairs,
            // and unused pairs are written as 0. For a two-column key, fkey1, rkey1, fkey2 and
            // rkey2 get colids and the other 28 get 0, giving 39 parameters, ?1 to ?39. Keys
            // longer than sixteen columns keep only their first sixteen pairs here.
            QStringList cols{"constid", "fkeyid", "rkeyid", "rkeyindid", "keycnt", "fkeydbid", "rkeydbid"};
            QList<QVariant> values{id, tableId, ref.id, rkeyindid, fkIds.size(), dbid, dbid};
            for (int i = 0; i < 16; ++i) {
                cols.append(QStringLiteral("fkey%1").arg(i + 1));
                values.append(i < fkIds.size() ? fkIds[i] : 0);
                cols.append(QStringLiteral("rkey%1").arg(i + 1));
                values.append(i < rkIds.size() ? rkIds[i] : 0);
            }
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i)
                marks.append(QStringLiteral("?%1").arg(i + 1));
            Statement r(m_db, QStringLiteral("INSERT INTO %1.sysreferences (%2) VALUES (%3)").arg(q, cols.join(u','), marks.join(u',')));
            r.bindAll(values);
            r.run();
            // sysforeignkeys gets one row per column pair, numbered by keyno. sqliteTableSql reads
            // these rows back in that order to write the FOREIGN KEY clause.
            for (int i = 0; i < fkIds.size(); ++i) {
                Statement k(m_db, QStringLiteral("INSERT INTO %1.sysforeignkeys (constid, fkeyid, rkeyid, fkey, rkey, keyno) VALUES (?1, ?2, ?3, ?4, ?5, ?6)").arg(q));
                k.bindAll({id, tableId, ref.id, fkIds[i], rkIds[i], i + 1});
                k.run();
            }
            break;
        }
        }
    }
}

// Resolves a user-defined type by name to its base type through a self-join on systypes. The name
// match is case-insensitive and only xusertype values above 256 count. With no match the column
// comes back unchanged, so its type stays invalid and the caller reports it.
ColumnDef EngineSession::resolveUserType(ColumnDef column, const ColumnSpec& spec, const QString& database)
{
    const QString schema = schemaForDatabase(database);
    Statement s(m_db, QStringLiteral("SELECT t.xusertype, b.name, t.length, t.xprec, t.xscale, t.allownulls FROM %1.systypes t "
                                     "JOIN %1.systypes b ON b.xusertype = t.xtype WHERE t.name = ?1 COLLATE TSQL_CI AND t.xusertype > 256").arg(quoteId(schema)));
    s.bind(1, spec.typeName);
    if (!s.step())
        return column;
    const QString base = s.text(1);
    const int length = int(s.integer(2));
    // decimal and numeric take precision and scale from xprec and xscale. nchar and nvarchar halve
    // the stored length, so 40 gives nvarchar(20). Every other base uses the length as is.
    if (base == QLatin1String("decimal") || base == QLatin1String("numeric"))
        column.type = TypeSpec::parse(base, int(s.integer(3)), int(s.integer(4)));
    else if (base == QLatin1String("nchar") || base == QLatin1String("nvarchar"))
        column.type = TypeSpec::parse(base, length / 2);
    else
        column.type = TypeSpec::parse(base, length);
    column.userType = int(s.integer(0));
    // The type's allownulls sets nullability only when the column states neither NULL nor NOT NULL
    // and is not an identity.
    if (!spec.nullGiven && !column.identity)
        column.nullable = s.integer(5) != 0;
    return column;
}

// Checks the column list, then takes one of two paths. A name starting with '#' becomes a plain
// SQLite table in a temporary schema, with no catalogue rows. Any other name gets its sysobjects
// row, heap index row, columns and constraints written to the catalogue, and only then is the
// SQLite table built from them.
void EngineSession::createTable(const Plan& plan)
{
    const QStringList& parts = plan.objectName;
    const QString name = parts.last();
    if (name.isEmpty())
        throw SqlError(1038, 15, QStringLiteral("Cannot use empty object or column names. Use a single space if necessary."), Abort::Batch);
    const TableSpec& spec = *plan.table;
    QList<ColumnDef> columns;
    QSet<QString> seen;
    // m_nullGiven is per statement: it gathers the columns written with an explicit NULL, so that
    // addConstraints can refuse them as primary key columns.
    m_nullGiven.clear();
    int identities = 0;
    for (int i = 0; i < spec.columns.size(); ++i) {
        ColumnDef c = spec.columns[i].def;
        if (c.name.isEmpty())
            throw SqlError(1038, 15, QStringLiteral("Cannot use empty object or column names. Use a single space if necessary."), Abort::Batch);
        // User types are looked up only for tables whose name does not start with '#', and only
        // for columns that are not computed.
        if (!c.type.valid() && !name.startsWith(u'#') && c.computedText.isEmpty())
            c = resolveUserType(c, spec.columns[i], databaseOf(parts));
        if (!c.type.valid())
            throw SqlError(2715, 16, QStringLiteral("Column or parameter #%1: Cannot find data type %2.").arg(i + 1).arg(spec.columns[i].typeName));
        // Uniqueness is checked on the lower-cased name, so "Id" and "ID" clash.
        if (seen.contains(c.name.toLower()))
            throw SqlError(2705, 16, QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(c.name, name));
        seen.insert(c.name.toLower());
        // An identity must have an integer-like type, be the only one in the table, and have a
        // nonzero increment. The seed is not otherwise limited here.
        if (c.identity) {
            if (!validIdentityType(c.type))
                throw SqlError(2749, 16, QStringLiteral("Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable.").arg(c.name));
            if (++identities > 1)
                throw SqlError(2744, 16, QStringLiteral("Multiple identity columns specified for table '%1'. Only one identity column per table is allowed.").arg(name));
            if (c.increment == 0)
                throw SqlError(2751, 16, QStringLiteral("The increment for identity column '%1' cannot be 0.").arg(c.name));
        }
        if (spec.columns[i].nullGiven && c.nullable)
            m_nullGiven.insert(c.name.toLower());
        // colids are the columns' 1-based positions in the statement.
        c.colid = i + 1;
        columns.append(c);
    }
    // An empty column list is reported as a syntax error near the closing parenthesis and aborts
    // the batch.
    if (columns.isEmpty())
        throw SqlError(102, 15, QStringLiteral("Incorrect syntax near ')'."), Abort::Batch);
    typeComputedColumns(columns);
    if (name.startsWith(u'#')) {
        const QString tempSchema = temporarySchema(name);
        // Temporary names are checked only against that schema's sqlite_master, since temporary
        // tables have no catalogue rows.
        if (queryValue(m_db, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE name = ?1").arg(quoteId(tempSchema)), {name}).isValid())
            throw err::alreadyExists(name);
        QStringList defs;
        // A copy of the list is changed so that primary key columns are declared NOT NULL in
        // SQLite; the catalogue-side list stays as it was.
        QList<ColumnDef> cols = columns;
        for (const ConstraintSpec& con : spec.constraints)
            if (con.kind == ConstraintSpec::PrimaryKey)
                for (ColumnDef& c : cols)
                    if (con.columns.contains(c.name, Qt::CaseInsensitive))
                        c.nullable = false;
        for (const ColumnDef& c : cols) {
            if (!c.computedText.isEmpty()) {
                defs.append(computedColumnSql(c, cols));
                continue;
            }
            QString d = quoteId(c.name) + u' ' + c.type.sqliteDeclaration();
            if (c.type.isString())
                d += QStringLiteral(" COLLATE TSQL_CI");
            if (!c.nullable)
                d += QStringLiteral(" NOT NULL");
            // Defaults are written inline on each column, because no catalogue row exists to hold
            // them.
            for (const ConstraintSpec& con : spec.constraints)
                if (con.kind == ConstraintSpec::Default && compareCaseInsensitive(con.forColumn, c.name) == 0)
                    d += QStringLiteral(" DEFAULT (%1)").arg(translateSchemaExpression(wrapParens(con.text)));
            defs.append(d);
            // Temporary identity columns are tracked in m_tempIdentity under the lower-cased table
            // name, with seed and increment; dropTables removes the entry.
            if (c.identity)
                m_tempIdentity.insert(name.toLower(), TempIdentity{c.name, c.seed, c.increment, 0, false});
        }
        // Primary, unique and check constraints become table constraints, with key names quoted as
        // written. Defaults were placed on their columns above, and foreign keys are not added for
        // temporary tables.
        for (const ConstraintSpec& con : spec.constraints) {
            QStringList keys;
            for (const QString& k : con.columns)
                keys.append(quoteId(k));
            if (con.kind == ConstraintSpec::PrimaryKey)
                defs.append(QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(u',')));
            else if (con.kind == ConstraintSpec::Unique)
                defs.append(QStringLiteral("UNIQUE (%1)").arg(keys.join(u',')));
            else if (con.kind == ConstraintSpec::Check)
                defs.append(QStringLiteral("CHECK (%1)").arg(translateSchemaExpression(wrapParens(con.text))));
        }
        execSql(m_db, QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(quoteId(tempSchema), quoteId(name), defs.join(QStringLiteral(", "))));
        // Tables in any schema other than "temp" are recorded in m_globalTempTables under their
        // exact name; dropTables removes them by the same name.
        if (tempSchema != QLatin1String("temp"))
            m_globalTempTables.insert(name);
        return;
    }
    const QString database = databaseOf(parts);
    const QString schema = schemaForDatabase(database);
    // A view or any other object of the same name in this schema also blocks the table.
    if (findObject(m_db, schema, name).valid())
        throw err::alreadyExists(name);
    const qint64 id = addObject(m_db, schema, name, QStringLiteral("U"), 0, ownerForNewObject(schema, parts));
    // Every new table starts with a heap row at indid 0 named after the table. A clustered key
    // added next replaces it.
    Statement heap(m_db, QStringLiteral("INSERT INTO %1.sysindexes (id, status, indid, keycnt, groupid, name, rows, rowcnt, dpages, reserved, used, OrigFillFactor) "
                                        "VALUES (?1, 0, 0, 0, 1, ?2, 0, 0, 0, 0, 0, 0)").arg(quoteId(schema)));
    heap.bindAll({id, name});
    heap.run();
    // Columns go into syscolumns first, because addConstraints then updates their rows (cdefault,
    // isnullable) by colid.
    for (ColumnDef& c : columns)
        addColumn(m_db, schema, id, c);
    // Order matters: constraints and type bindings must be in the catalogue before sqliteTableSql
    // reads it, and rule checks are refreshed only once the SQLite table exists.
    addConstraints(schema, database, id, name, columns, spec.constraints);
    // Starting at colid 1 covers every column; addColumns passes its first added colid instead.
    inheritTypeBindings(schema, id, 1);
    execSql(m_db, sqliteTableSql(schema, id, name));
    refreshRuleChecks(schema, id, name);
}

// Recreates in SQLite every index in slots 1 to 254 that backs no PK or UQ constraint, using its
// catalogue keys. Constraint indexes are part of the table definition instead. This is needed
// after a rebuild, because dropping the old SQLite table drops its indexes with it.
void EngineSession::recreateIndexes(const QString& schema, qint64 objectId, const QString& tableName)
{
    const QString q = quoteId(schema);
    Statement s(m_db, QStringLiteral("SELECT i.indid, i.status FROM %1.sysindexes i WHERE i.id = ?1 AND i.indid BETWEEN 1 AND 254 AND "
                                     "NOT EXISTS (SELECT 1 FROM %1.sysobjects o WHERE o.parent_obj = i.id AND o.name = i.name AND o.xtype IN ('PK','UQ'))").arg(q));
    s.bind(1, objectId);
    while (s.step()) {
        const int indid = int(s.integer(0));
        Statement k(m_db, QStringLiteral("SELECT c.name FROM %1.sysindexkeys k JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid WHERE k.id = ?1 AND k.indid = ?2 ORDER BY k.keyno").arg(q));
        k.bind(1, objectId).bind(2, indid);
        QStringList keys;
        while (k.step())
            keys.append(quoteId(k.text(0)));
        // An index whose key query returns no columns is skipped, since CREATE INDEX needs at
        // least one column.
        if (keys.isEmpty())
            continue;
        // Status bit 2 makes the SQLite index unique. The table is named without a schema while
        // the index carries it, since SQLite places both in the same schema.
        execSql(m_db, QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
                          .arg((s.integer(1) & 2) ? QStringLiteral("UNIQUE ") : QString(), q, quoteId(indexSqliteName(objectId, indid)),
                               quoteId(tableName), keys.join(QStringLiteral(", "))));
    }
}

// Replaces the SQLite table with one built from the current catalogue. It creates the new table as
// tsql_rebuild_<objectId>, copies the rows, drops the old table, renames the new one into place,
// then rebuilds plain indexes and rule checks. copyExpressions maps lower-cased column names to
// SQL over the old table that yields their values.
void EngineSession::rebuildTable(const QString& schema, qint64 objectId, const QString& tableName, const QHash<QString, QString>& copyExpressions)
{
    const QString q = quoteId(schema);
    const QString temp = QStringLiteral("tsql_rebuild_%1").arg(objectId);
    QSet<QString> oldColumns;
    {
        // Old column names are read from SQLite itself, not the catalogue, because by this point
        // the catalogue may already list added columns or lack dropped ones.
        Statement s(m_db, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2)"));
        s.bind(1, tableName).bind(2, schema);
        while (s.step())
            oldColumns.insert(s.text(0).toLower());
    }
    execSql(m_db, sqliteTableSql(schema, objectId, temp));
    QStringList targets, sources;
    // A column is copied from its expression when one is given, otherwise by name if the old table
    // had it. A new column with neither gets its default or NULL, and a dropped column is not
    // copied at all.
    for (const ColumnDef& c : tableColumns(m_db, schema, objectId)) {
        const QString key = c.name.toLower();
        if (!c.computedText.isEmpty())
            continue; // computed on read
        if (copyExpressions.contains(key)) {
            targets.append(quoteId(c.name));
            sources.append(copyExpressions.value(key));
        } else if (oldColumns.contains(key)) {
            targets.append(quoteId(c.name));
            sources.append(quoteId(c.name));
        }
    }
    if (!targets.isEmpty())
        execSql(m_db, QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %4 FROM %1.%5")
                          .arg(q, quoteId(temp), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")), quoteId(tableName)));
    else
        execSql(m_db, QStringLiteral("INSERT INTO %1.%2 DEFAULT VALUES").arg(q, quoteId(temp)).left(0) + QStringLiteral("SELECT 1"));
    // Dropping the old table also removes its SQLite indexes, which recreateIndexes builds again
    // below.
    execSql(m_db, QStringLiteral("DROP TABLE %1.%2").arg(q, quoteId(tableName)));
    // The views over the table name it as before; the legacy rename neither checks nor rewrites them
    // (the modern one rejects each view while the table is briefly missing).
    execSql(m_db, QStringLiteral("PRAGMA legacy_alter_table = ON"));
    try {
        execSql(m_db, QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(q, quoteId(temp), quoteId(tableName)));
    } catch (...) {
        sqlite3_exec(m_db, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    execSql(m_db, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    recreateIndexes(schema, objectId, tableName);
    refreshRuleChecks(schema, objectId, tableName);
}

// Runs one ALTER TABLE action against the catalogue, rebuilds the SQLite table from it, then
// checks existing rows against what the statement added or enabled. Trigger actions go to
// setTriggersEnabled, and temporary tables are refused. When no transaction is open, the work runs
// in one of its own and any failure rolls it back.
void EngineSession::alterTable(const Plan& plan, sql::ResultSink& sink)
{
    (void)sink;
    if (plan.alterAction.endsWith(QLatin1String(" TRIGGER"))) {
        setTriggersEnabled(plan);
        return;
    }
    const TableTarget target = resolveTable(plan.objectName, true);
    if (target.temporary)
        throw SqlError(40000, 16, QStringLiteral("The sandbox server does not alter temporary tables."));
    const ObjectInfo object = findObject(m_db, target.schema, target.objectId);
    if (object.xtype != QLatin1String("U"))
        throw SqlError(4902, 16, QStringLiteral("Cannot alter table '%1' because this table does not exist in database '%2'.").arg(plan.objectName.last(), target.database));
    const bool own = sqlite3_get_autocommit(m_db) != 0;
    if (own) {
        execSql(m_db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        execSql(m_db, QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    }
    try {
        QList<ColumnDef> columns = target.columns;
        QHash<QString, QString> copy;
        m_nullGiven.clear();
        // The highest object id before the action. The check query below treats objects with a
        // larger id as the ones this statement added.
        const qint64 lastObject = queryValue(m_db, QStringLiteral("SELECT max(id) FROM %1.sysobjects").arg(quoteId(target.schema))).toLongLong();
        // Each action edits only the catalogue and fills copy with value expressions for
        // rebuildTable. Any other action string goes straight to the rebuild.
        if (plan.alterAction == QLatin1String("ADD"))
            addColumns(plan, target, columns, copy);
        else if (plan.alterAction == QLatin1String("DROP COLUMN"))
            dropColumns(plan, target, columns);
        else if (plan.alterAction == QLatin1String("DROP CONSTRAINT"))
            dropConstraints(plan, target);
        else if (plan.alterAction == QLatin1String("ALTER COLUMN"))
            alterColumn(plan, target, columns, copy);
        else if (plan.alterAction == QLatin1String("NOCHECK") || plan.alterAction == QLatin1String("CHECK"))
            setConstraintsChecked(plan, target);
        // the rows there are meet the checks already enforced; only what this statement adds or
        // enables WITH CHECK is checked against them
        execSql(m_db, QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        try {
            rebuildTable(target.schema, target.objectId, target.name, copy);
        } catch (...) {
            sqlite3_exec(m_db, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
            throw;
        }
        execSql(m_db, QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
        if (alterChecksExistingRows(plan)) {
            const QString q = quoteId(target.schema);
            // the constraints checked: those added, or those named (all when none are) to be enabled
            QString which = QStringLiteral("id > ?2");
            // For CHECK, "?2 = ?2" keeps parameter 2 in the text, so the same bind below still
            // works although lastObject plays no part in the filter.
            if (plan.alterAction == QLatin1String("CHECK")) {
                QStringList names;
                for (const QString& n : plan.alterNames)
                    names.append(quoteLiteral(n));
                which = names.isEmpty() ? QStringLiteral("?2 = ?2") : QStringLiteral("name IN (%1) AND ?2 = ?2").arg(names.join(u','));
            }
            Statement c(m_db, QStringLiteral("SELECT o.name, o.xtype, (SELECT group_concat(text, '') FROM %1.syscomments m WHERE m.id = o.id) "
                                             "FROM %1.sysobjects o WHERE o.parent_obj = ?1 AND o.xtype IN ('C ','F ') AND %2 ORDER BY o.id").arg(q, which));
            c.bind(1, target.objectId).bind(2, lastObject);
            QSet<QString> keys;
            while (c.step()) {
                // Foreign keys are only collected by name here. Check constraints are tested
                // directly by looking for one row where the translated expression is false. A row
                // where it is NULL does not fail, because NOT NULL is not true.
                if (c.text(1).trimmed() == QLatin1String("F")) {
                    keys.insert(c.text(0));
                    continue;
                }
                const QVariant failing = queryValue(m_db, QStringLiteral("SELECT 1 FROM %1 WHERE NOT (%2) LIMIT 1")
                                                              .arg(target.sqlName, translateSchemaExpression(c.text(2))));
                if (failing.isValid()) {
                    Plan named = plan;
                    named.target = target;
                    // The error is built as SQLite's own check failure would be, naming the
                    // constraint, with the target attached for the message.
                    throw mapSqliteError(SQLITE_CONSTRAINT_CHECK, QStringLiteral("CHECK constraint failed: ") + c.text(0), &named);
                }
            }
            if (own && !keys.isEmpty()) {
                Statement fk(m_db, QStringLiteral("SELECT DISTINCT fkid FROM pragma_foreign_key_check(?1, ?2)"));
                fk.bind(1, target.name).bind(2, target.schema);
                while (fk.step()) {
                    const ForeignKeyFacts key = foreignKeyFacts(target.schema, target.name, int(fk.integer(0)));
                    if (keys.contains(key.name))
                        throw foreignKeyConflict(QStringLiteral("ALTER TABLE"), target.database, key, true);
                }
            }
        }
        if (own) {
            execSql(m_db, QStringLiteral("COMMIT"));
            execSql(m_db, QStringLiteral("PRAGMA foreign_keys = ON"));
        }
    } catch (...) {
        if (own) {
            // sqlite3_exec is called directly with its result ignored, so the cleanup cannot
            // replace the exception being rethrown.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

// ALTER TABLE … ADD: new columns (an identity numbers the rows there are) and their constraints.
void EngineSession::addColumns(const Plan& plan, const TableTarget& target, QList<ColumnDef>& columns, QHash<QString, QString>& copy)
{
    const QString q = quoteId(target.schema);
    // The current row count decides whether a NOT NULL column without a default may be added, and
    // it sets the identity's last value.
    const qint64 rows = queryValue(m_db, QStringLiteral("SELECT count(*) FROM %1").arg(target.sqlName)).toLongLong();
    // New colids continue after the highest one in syscolumns; firstAdded marks where
    // inheritTypeBindings starts.
    int colid = int(queryValue(m_db, QStringLiteral("SELECT max(colid) FROM %1.syscolumns WHERE id = ?1").arg(q), {target.objectId}).toLongLong());
    const int firstAdded = colid + 1;
    for (const ColumnSpec& spec : plan.table->columns) {
        ColumnDef c = spec.def;
        // A computed column is typed against the existing columns plus itself, in a scratch copy,
        // so the caller's list changes only when the column is appended below.
        if (!c.computedText.isEmpty()) {
            QList<ColumnDef> with = columns;
            with.append(c);
            typeComputedColumns(with);
            c = with.last();
        }
        if (!c.type.valid())
            c = resolveUserType(c, spec, target.database);
        // Checked against the existing columns and against those added earlier in this statement,
        // since each added column is appended to columns.
        for (const ColumnDef& existing : columns)
            if (compareCaseInsensitive(existing.name, c.name) == 0)
                throw SqlError(2705, 16, QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(c.name, target.name));
        if (!c.type.valid())
            throw SqlError(2715, 16, QStringLiteral("Column or parameter #%1: Cannot find data type %2.").arg(colid + 1).arg(spec.typeName));
        bool hasDefault = false;
        for (const ConstraintSpec& con : plan.table->constraints)
            if (con.kind == ConstraintSpec::Default && compareCaseInsensitive(con.forColumn, c.name) == 0)
                hasDefault = true;
        // A NOT NULL column with no default and no identity can be added to an empty table, but
        // not to a table with, say, 3 rows.
        if (!c.nullable && !hasDefault && !c.identity && rows > 0)
            throw SqlError(4901, 16, QStringLiteral("ALTER TABLE only allows columns to be added that can contain nulls or have a DEFAULT definition specified. Column '%1' cannot be added to table '%2' because it does not allow nulls and does not specify a DEFAULT definition.").arg(c.name, target.name));
        if (c.identity) {
            if (!validIdentityType(c.type))
                throw SqlError(2749, 16, QStringLiteral("Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable.").arg(c.name));
            for (const ColumnDef& existing : columns)
                if (existing.identity)
                    throw SqlError(2744, 16, QStringLiteral("Multiple identity columns specified for table '%1'. Only one identity column per table is allowed.").arg(target.name));
            // Identity values for the existing rows are computed during the rebuild, in rowid
            // order. Seed 100 with increment 10 gives 100, 110 and 120 for three rows.
            copy.insert(c.name.toLower(), QStringLiteral("%1 + (row_number() OVER (ORDER BY rowid) - 1) * %2").arg(c.seed).arg(c.increment));
            // last_value becomes the value given to the last existing row: for three rows, 100 +
            // (3 - 1) * 10 = 120. On an empty table the CASE has no ELSE, so it sets NULL.
            Statement last(m_db, QStringLiteral("UPDATE %1.sysidentities SET last_value = CASE WHEN ?1 > 0 THEN ?2 + (?1 - 1) * ?3 END WHERE id = ?4").arg(q));
            last.bindAll({rows, c.seed, c.increment, target.objectId});
            // applied after the row is added below
            c.colid = ++colid;
            addColumn(m_db, target.schema, target.objectId, c);
            last.run();
            columns.append(c);
            continue;
        }
        c.colid = ++colid;
        // As in createTable, an explicit NULL is remembered so that a primary key in the same
        // statement can refuse the column.
        if (spec.nullGiven && c.nullable)
            m_nullGiven.insert(c.name.toLower());
        addColumn(m_db, target.schema, target.objectId, c);
        columns.append(c);
    }
    // Constraints run only after all the new columns are in the catalogue, so they can name any of
    // them. The whole column list is passed in.
    addConstraints(target.schema, target.database, target.objectId, target.name, columns, plan.table->constraints);
    inheritTypeBindings(target.schema, target.objectId, firstAdded);
}

// ALTER TABLE … DROP COLUMN: refused while a constraint, index or foreign key uses the column.
void EngineSession::dropColumns(const Plan& plan, const TableTarget& target, const QList<ColumnDef>& columns)
{
    const QString q = quoteId(target.schema);
    // Each named column is checked and then removed from the catalogue only. The rebuild in
    // alterTable leaves it out, because sqliteTableSql lists catalogue columns alone.
    for (const QString& n : plan.alterNames) {
        const ColumnDef* found = nullptr;
        for (const ColumnDef& c : columns)
            if (compareCaseInsensitive(c.name, n) == 0)
                found = &c;
        if (!found)
            throw SqlError(4924, 16, QStringLiteral("ALTER TABLE DROP COLUMN failed because column '%1' does not exist in table '%2'.").arg(n, target.name));
        // One query covers every kind of user of the column. These are checks and defaults bound
        // to it, PK or UQ keys and foreign keys of this table that include it, any index key on
        // it, and foreign keys in other tables that reference it. LIMIT 1 stops at the first hit.
        const QVariant dependent = queryValue(m_db, QStringLiteral(
            "SELECT o.name FROM %1.sysobjects o WHERE o.parent_obj = ?1 AND ((o.xtype IN ('C ','D ') AND o.info = ?2) OR "
            "(o.xtype IN ('PK','UQ') AND EXISTS (SELECT 1 FROM %1.sysindexes i JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
            "WHERE i.id = o.parent_obj AND i.name = o.name AND k.colid = ?2)) OR (o.xtype = 'F ' AND EXISTS (SELECT 1 FROM %1.sysforeignkeys f "
            "WHERE f.constid = o.id AND f.fkey = ?2))) UNION ALL SELECT i.name FROM %1.sysindexes i JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
            "WHERE i.id = ?1 AND k.colid = ?2 UNION ALL SELECT o.name FROM %1.sysforeignkeys f JOIN %1.sysobjects o ON o.id = f.constid "
            "WHERE f.rkeyid = ?1 AND f.rkey = ?2 LIMIT 1").arg(q), {target.objectId, found->colid});
        if (dependent.isValid())
            throw SqlError(4922, 16, QStringLiteral("ALTER TABLE DROP COLUMN %1 failed because one or more objects access this column.").arg(found->name));
        // The syscolumns row and any sysidentities row go; the other columns keep their colids.
        Statement d(m_db, QStringLiteral("DELETE FROM %1.syscolumns WHERE id = ?1 AND colid = ?2").arg(q));
        d.bind(1, target.objectId).bind(2, found->colid);
        d.run();
        Statement di(m_db, QStringLiteral("DELETE FROM %1.sysidentities WHERE id = ?1 AND colid = ?2").arg(q));
        di.bind(1, target.objectId).bind(2, found->colid);
        di.run();
    }
}

// ALTER TABLE … DROP CONSTRAINT: the constraint's catalogue rows; a key a foreign key references stays.
void EngineSession::dropConstraints(const Plan& plan, const TableTarget& target)
{
    const QString q = quoteId(target.schema);
    for (const QString& n : plan.alterNames) {
        // Only constraint kinds are looked up under this table, so a name belonging to another
        // kind of object is reported as not a constraint.
        Statement s(m_db, QStringLiteral("SELECT id, xtype FROM %1.sysobjects WHERE name = ?1 AND parent_obj = ?2 AND xtype IN ('C ','D ','F ','PK','UQ')").arg(q));
        s.bind(1, n).bind(2, target.objectId);
        if (!s.step()) {
            SqlError e(3728, 16, QStringLiteral("'%1' is not a constraint.").arg(n));
            throw e;
        }
        const qint64 id = s.integer(0);
        const QString x = s.text(1).trimmed();
        // The lookup statement is reset before further statements run on the connection.
        s.reset();
        if (x == QLatin1String("PK") || x == QLatin1String("UQ")) {
            // A key is found through the index of the same name. A foreign key whose rkeyindid
            // points at that index blocks the drop, since addConstraints records the matched index
            // there.
            const QVariant indid = queryValue(m_db, QStringLiteral("SELECT indid FROM %1.sysindexes WHERE id = ?1 AND name = ?2").arg(q), {target.objectId, n});
            Statement ref(m_db, QStringLiteral("SELECT t.name, o.name FROM %1.sysreferences r JOIN %1.sysobjects o ON o.id = r.constid JOIN %1.sysobjects t ON t.id = r.fkeyid "
                                               "WHERE r.rkeyid = ?1 AND r.rkeyindid = ?2").arg(q));
            ref.bind(1, target.objectId).bind(2, indid);
            if (ref.step())
                throw SqlError(3725, 16, QStringLiteral("The constraint '%1' is being referenced by table '%2', foreign key constraint '%3'.").arg(n, ref.text(0), ref.text(1)));
            for (const QString& sqlText : {QStringLiteral("DELETE FROM %1.sysindexkeys WHERE id = ?1 AND indid = ?2"),
                                           QStringLiteral("DELETE FROM %1.sysindexes WHERE id = ?1 AND indid = ?2")}) {
                Statement d(m_db, sqlText.arg(q));
                d.bind(1, target.objectId).bind(2, indid);
                d.run();
            }
            // Dropping the clustered key (indid 1) restores the heap row at indid 0 with the
            // table's current row count, the state createTable starts from.
            if (indid.toInt() == 1) {
                Statement h(m_db, QStringLiteral("INSERT INTO %1.sysindexes (id, status, indid, keycnt, groupid, name, rows, rowcnt) VALUES (?1, 0, 0, 0, 1, ?2, "
                                                 "(SELECT count(*) FROM %3), (SELECT count(*) FROM %3))").arg(q, target.sqlName));
                h.bind(1, target.objectId).bind(2, target.name);
                h.run();
            }
        }
        if (x == QLatin1String("F")) {
            // A foreign key's sysreferences and sysforeignkeys rows are deleted by its constraint
            // id.
            for (const QString& sqlText : {QStringLiteral("DELETE FROM %1.sysreferences WHERE constid = ?1"),
                                           QStringLiteral("DELETE FROM %1.sysforeignkeys WHERE constid = ?1")}) {
                Statement d(m_db, sqlText.arg(q));
                d.bind(1, id);
                d.run();
            }
        }
        if (x == QLatin1String("D")) {
            // A default is unbound from its column by clearing the cdefault that points at it.
            Statement d(m_db, QStringLiteral("UPDATE %1.syscolumns SET cdefault = 0 WHERE id = ?1 AND cdefault = ?2").arg(q));
            d.bind(1, target.objectId).bind(2, id);
            d.run();
        }
        // Every kind then loses its syscomments text and its sysobjects row. alterTable rebuilds
        // the SQLite table without the constraint afterwards.
        for (const QString& sqlText : {QStringLiteral("DELETE FROM %1.syscomments WHERE id = ?1"), QStringLiteral("DELETE FROM %1.sysobjects WHERE id = ?1")}) {
            Statement d(m_db, sqlText.arg(q));
            d.bind(1, id);
            d.run();
        }
    }
}

// ALTER TABLE … ALTER COLUMN: the column's new type; its values are cast when the table is rebuilt.
void EngineSession::alterColumn(const Plan& plan, const TableTarget& target, const QList<ColumnDef>& columns, QHash<QString, QString>& copy)
{
    const QString q = quoteId(target.schema);
    // Only the first column spec in the plan is used.
    const ColumnSpec& spec = plan.table->columns.first();
    const ColumnDef* found = nullptr;
    for (const ColumnDef& c : columns)
        if (compareCaseInsensitive(c.name, spec.def.name) == 0)
            found = &c;
    if (!found)
        throw SqlError(4924, 16, QStringLiteral("ALTER TABLE ALTER COLUMN failed because column '%1' does not exist in table '%2'.").arg(spec.def.name, target.name));
    if (!spec.def.type.valid())
        throw SqlError(2715, 16, QStringLiteral("Column or parameter #%1: Cannot find data type %2.").arg(found->colid).arg(spec.typeName));
    const TypeSpec& t = spec.def.type;
    // type and xtype both take typeId. prec takes the character length for strings and the
    // precision otherwise, and scale is NULL unless the type is exact numeric.
    Statement u(m_db, QStringLiteral("UPDATE %1.syscolumns SET xtype = ?1, xusertype = ?2, length = ?3, xprec = ?4, xscale = ?5, type = ?1, "
                                     "prec = ?6, scale = ?7, isnullable = ?8, status = (status & ~8) | ?9 WHERE id = ?10 AND colid = ?11").arg(q));
    // Without NULL or NOT NULL stated, the column becomes nullable. Status bit 8 follows
    // isnullable, as addConstraints also keeps it.
    const bool nullable = spec.nullGiven ? spec.def.nullable : true;
    u.bindAll({t.typeId, userTypeId(t), t.length, t.precision, t.scale, t.isString() ? t.characterLength() : t.precision,
               t.isExactNumeric() ? QVariant(t.scale) : QVariant(), nullable ? 1 : 0, nullable ? 8 : 0, target.objectId, found->colid});
    u.run();
    // The rebuild fills the column by passing its old value to tsql_cast with the new type's text.
    copy.insert(found->name.toLower(), QStringLiteral("tsql_cast(%1, '%2', NULL, 1)").arg(quoteId(found->name), t.text()));
}

void EngineSession::dropTables(const Plan& plan)
{
    for (const QStringList& parts : plan.objectNames) {
        const QString name = parts.last();
        // A temporary table is dropped straight from SQLite, with its identity tracking and
        // global-temp entry removed; nothing is in the catalogue.
        if (name.startsWith(u'#')) {
            const QString tempSchema = temporarySchema(name);
            if (!queryValue(m_db, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(quoteId(tempSchema)), {name}).isValid())
                throw err::cannotDrop(QStringLiteral("table"), name);
            execSql(m_db, QStringLiteral("DROP TABLE %1.%2").arg(quoteId(tempSchema), quoteId(name)));
            m_tempIdentity.remove(name.toLower());
            m_globalTempTables.remove(name);
            continue;
        }
        const QString schema = schemaForDatabase(databaseOf(parts));
        const ObjectInfo o = findObject(m_db, schema, name);
        if (!o.valid() || o.xtype != QLatin1String("U"))
            throw err::cannotDrop(QStringLiteral("table"), parts.join(u'.'));
        const QString q = quoteId(schema);
        // A reference from another table blocks the drop; a self-reference (fkeyid equal to the
        // table) does not.
        Statement ref(m_db, QStringLiteral("SELECT 1 FROM %1.sysreferences WHERE rkeyid = ?1 AND fkeyid <> ?1").arg(q));
        ref.bind(1, o.id);
        if (ref.step())
            throw SqlError(3726, 16, QStringLiteral("Could not drop object '%1' because it is referenced by a FOREIGN KEY constraint.").arg(parts.join(u'.')));
        // The SQLite table is dropped first, then removeObject clears the catalogue rows.
        execSql(m_db, QStringLiteral("DROP TABLE %1.%2").arg(q, quoteId(o.name)));
        removeObject(m_db, schema, o.id);
    }
}

// Translates the view's SELECT and creates the SQLite view. It then records the object, its source
// text and its dependencies, and finally describes the view's result columns into syscolumns,
// refusing empty or duplicate names.
void EngineSession::createView(Plan& plan, const QString& text, const QList<Token>& tokens)
{
    const QStringList& parts = plan.objectName;
    const QString database = databaseOf(parts);
    const QString schema = schemaForDatabase(database);
    if (findObject(m_db, schema, parts.last()).valid())
        throw err::alreadyExists(parts.last());
    // m_unqualifiedSchema is set only while the body is translated, and it is cleared on both
    // success and failure.
    m_unqualifiedSchema = schema;
    Plan body;
    try {
        Translator t(tokens, text, this);
        // Translation starts at the position held in plan.value; recordDependencies receives the
        // same position.
        t.setPosition(plan.value.toInt());
        body = t.select(false);
    } catch (...) {
        m_unqualifiedSchema.clear();
        throw;
    }
    m_unqualifiedSchema.clear();
    // Checked after translation: a non-empty m_params means the body used variables or parameters.
    if (!m_params.isEmpty())
        throw SqlError(4513, 16, QStringLiteral("A view cannot use variables or parameters."));
    QString columns;
    if (!plan.viewColumns.isEmpty()) {
        QStringList q;
        for (const QString& c : plan.viewColumns)
            q.append(quoteId(c));
        columns = QStringLiteral(" (%1)").arg(q.join(QStringLiteral(", ")));
    }
    execSql(m_db, QStringLiteral("CREATE VIEW %1.%2%3 AS %4").arg(quoteId(schema), quoteId(parts.last()), columns, body.sql));
    const qint64 id = addObject(m_db, schema, parts.last(), QStringLiteral("V"), 0, ownerForNewObject(schema, parts));
    addComment(m_db, schema, id, text); // the batch as sent, its comments included
    recordDependencies(m_db, schema, id, tokens, plan.value.toInt());
    // A LIMIT 0 query over the new view is prepared and stepped once, so its column metadata can
    // be read without fetching any rows.
    Statement s(m_db, QStringLiteral("SELECT * FROM %1.%2 LIMIT 0").arg(quoteId(schema), quoteId(parts.last())));
    s.step();
    const QList<sql::ColumnInfo> cols = describe(s.handle(), &body);
    QSet<QString> names;
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].name.isEmpty())
            throw SqlError(4511, 16, QStringLiteral("Create View or Function failed because no column name was specified for column %1.").arg(i + 1));
        // Duplicate names are compared lower-cased, so "a" and "A" clash.
        if (names.contains(cols[i].name.toLower()))
            throw SqlError(4506, 16, QStringLiteral("Column names in each view or function must be unique. Column name '%1' in view or function '%2' is specified more than once.").arg(cols[i].name, parts.last()));
        names.insert(cols[i].name.toLower());
        ColumnDef c;
        c.name = cols[i].name;
        // The declared type SQLite reports for the column wins. Otherwise the type is built from
        // the described column, with nvarchar and nchar sizes halved but kept at least 1: size 40
        // gives 20, and size 1 gives 1.
        const char* decl = sqlite3_column_decltype(s.handle(), i);
        c.type = decl ? TypeSpec::fromDeclaration(QString::fromUtf8(decl)) : TypeSpec();
        if (!c.type.valid()) {
            const int tid = cols[i].typeId;
            const QString n = sql::typeName(tid);
            c.type = tid == TI::Decimal || tid == TI::Numeric ? TypeSpec::parse(n, cols[i].precision, cols[i].scale)
                   : tid == TI::NVarChar || tid == TI::NChar ? TypeSpec::parse(n, qMax(1, cols[i].size / 2))
                                                             : TypeSpec::parse(n, cols[i].size);
        }
        c.nullable = cols[i].nullable;
        c.colid = i + 1;
        addColumn(m_db, schema, id, c);
    }
}

void EngineSession::dropViews(const Plan& plan)
{
    for (const QStringList& parts : plan.objectNames) {
        const QString schema = schemaForDatabase(databaseOf(parts));
        const ObjectInfo o = findObject(m_db, schema, parts.last());
        // Only views with an id of 100 or more are dropped; lower ids and non-views are reported
        // as not droppable.
        if (!o.valid() || o.xtype != QLatin1String("V") || o.id < 100)
            throw err::cannotDrop(QStringLiteral("view"), parts.join(u'.'));
        execSql(m_db, QStringLiteral("DROP VIEW %1.%2").arg(quoteId(schema), quoteId(o.name)));
        removeObject(m_db, schema, o.id);
    }
}

void EngineSession::createIndex(const Plan& plan)
{
    const TableTarget t = resolveTable(plan.objectName, true);
    // An index on a temporary table is a plain SQLite index named "<table>.<index>", so index
    // names stay per table. %5 receives the schema, the fifth argument, and dropIndexes uses the
    // same naming.
    if (t.temporary) {
        QStringList keys;
        for (const QString& c : plan.indexColumns)
            keys.append(quoteId(c));
        execSql(m_db, QStringLiteral("CREATE %1INDEX %5.%2 ON %3 (%4)")
                          .arg(plan.unique ? QStringLiteral("UNIQUE ") : QString(), quoteId(t.name + u'.' + plan.option), quoteId(t.name),
                               keys.join(u','), quoteId(t.schema)));
        return;
    }
    const QString q = quoteId(t.schema);
    // resolveTable can return a view, but only tables get indexes here.
    if (findObject(m_db, t.schema, t.objectId).xtype == QLatin1String("V"))
        throw SqlError(1939, 16, QStringLiteral("Cannot create index on view '%1' because the view is not schema bound.").arg(t.name));
    // Names are compared case-insensitively among slots 1 to 254, so the heap row at indid 0,
    // which carries the table name, never clashes.
    if (queryValue(m_db, QStringLiteral("SELECT 1 FROM %1.sysindexes WHERE id = ?1 AND name = ?2 COLLATE TSQL_CI AND indid BETWEEN 1 AND 254").arg(q), {t.objectId, plan.option}).isValid())
        throw SqlError(1913, 16, QStringLiteral("There is already an index on table '%1' named '%2'.").arg(t.name, plan.option));
    QList<int> colids;
    QStringList keys;
    // keys take the catalogue spelling of each column name, and colids keep the order given.
    for (const QString& n : plan.indexColumns) {
        int id = 0;
        for (const ColumnDef& c : t.columns)
            if (compareCaseInsensitive(c.name, n) == 0) {
                id = c.colid;
                keys.append(quoteId(c.name));
            }
        if (!id)
            throw SqlError(1911, 16, QStringLiteral("Column name '%1' does not exist in the target table.").arg(n));
        colids.append(id);
    }
    int indid;
    qint64 rows = 0;
    // Uses the same slot rules as keys in addConstraints. Clustered takes indid 1 and replaces the
    // heap row, carrying its row count; any other index takes the next indid, at least 2.
    if (plan.clustered) {
        const QVariant existing = queryValue(m_db, QStringLiteral("SELECT name FROM %1.sysindexes WHERE id = ?1 AND indid = 1").arg(q), {t.objectId});
        if (existing.isValid())
            throw SqlError(1902, 16, QStringLiteral("Cannot create more than one clustered index on table '%1'. Drop the existing clustered index '%2' before creating another.").arg(t.name, existing.toString()));
        rows = queryValue(m_db, QStringLiteral("SELECT rows FROM %1.sysindexes WHERE id = ?1 AND indid = 0").arg(q), {t.objectId}).toLongLong();
        Statement d(m_db, QStringLiteral("DELETE FROM %1.sysindexes WHERE id = ?1 AND indid = 0").arg(q));
        d.bind(1, t.objectId);
        d.run();
        indid = 1;
    } else {
        indid = qMax<int>(2, int(queryValue(m_db, QStringLiteral("SELECT max(indid) + 1 FROM %1.sysindexes WHERE id = ?1 AND indid < 255").arg(q), {t.objectId}).toLongLong()));
    }
    // The SQLite index is created before its catalogue rows are written, so a duplicate-key
    // failure leaves them unwritten. A UNIQUE failure is reported with the new indid and the first
    // key column.
    try {
        execSql(m_db, QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
                          .arg(plan.unique ? QStringLiteral("UNIQUE ") : QString(), q, quoteId(indexSqliteName(t.objectId, indid)),
                               quoteId(t.name), keys.join(QStringLiteral(", "))));
    } catch (const SqliteFailure& f) {
        if (f.message.startsWith(QLatin1String("UNIQUE constraint failed")))
            throw SqlError(1505, 16, QStringLiteral("CREATE UNIQUE INDEX terminated because a duplicate key was found for index ID %1. Most significant primary key is '%2'.").arg(indid).arg(plan.indexColumns.first()));
        throw;
    }
    Statement ins(m_db, QStringLiteral("INSERT INTO %1.sysindexes (id, status, indid, keycnt, groupid, name, rows, rowcnt, dpages, reserved, used, OrigFillFactor) "
                                       "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?6, 0, 0, 0, ?7)").arg(q));
    // Status combines 2 for unique, 16 for clustered and the plan's own indexStatus bits. keycnt
    // counts the key columns.
    ins.bindAll({t.objectId, (plan.unique ? 2 : 0) | (plan.clustered ? 16 : 0) | plan.indexStatus, indid, colids.size(), plan.option, rows,
                 plan.fillFactor});
    ins.run();
    for (int i = 0; i < colids.size(); ++i) {
        Statement k(m_db, QStringLiteral("INSERT INTO %1.sysindexkeys (id, indid, colid, keyno) VALUES (?1, ?2, ?3, ?4)").arg(q));
        k.bindAll({t.objectId, indid, colids[i], i + 1});
        k.run();
    }
}

void EngineSession::dropIndexes(const Plan& plan)
{
    for (const QStringList& parts : plan.objectNames) {
        // DROP INDEX needs at least table.index; anything shorter aborts the batch.
        if (parts.size() < 2)
            throw SqlError(159, 15, QStringLiteral("Must specify the table name and index name for the DROP INDEX statement."), Abort::Batch);
        const QString indexName = parts.last();
        const QStringList tableParts = parts.mid(0, parts.size() - 1);
        TableTarget t;
        try {
            // Any failure to resolve the table is reported as the index not existing.
            t = resolveTable(tableParts, false);
        } catch (const SqlError&) {
            throw SqlError(3703, 11, QStringLiteral("Cannot drop the index '%1', because it does not exist in the system catalog.").arg(parts.join(u'.')));
        }
        if (t.temporary) {
            // Temporary indexes use the "<table>.<index>" name that createIndex gives them.
            execSql(m_db, QStringLiteral("DROP INDEX %1.%2").arg(quoteId(t.schema), quoteId(t.name + u'.' + indexName)));
            continue;
        }
        const QString q = quoteId(t.schema);
        Statement s(m_db, QStringLiteral("SELECT indid FROM %1.sysindexes WHERE id = ?1 AND name = ?2 COLLATE TSQL_CI AND indid BETWEEN 1 AND 254").arg(q));
        s.bind(1, t.objectId).bind(2, indexName);
        if (!s.step())
            throw SqlError(3703, 11, QStringLiteral("Cannot drop the index '%1', because it does not exist in the system catalog.").arg(parts.join(u'.')));
        const int indid = int(s.integer(0));
        s.reset();
        // An index backing a PK or UQ constraint has to be removed through the constraint instead.
        const QVariant constraint = queryValue(m_db, QStringLiteral("SELECT xtype FROM %1.sysobjects WHERE parent_obj = ?1 AND name = ?2 AND xtype IN ('PK','UQ')").arg(q), {t.objectId, indexName});
        if (constraint.isValid())
            throw SqlError(3723, 16, QStringLiteral("An explicit DROP INDEX is not allowed on index '%1'. It is being used for %2 constraint enforcement.")
                                         .arg(parts.join(u'.'), constraint.toString().trimmed() == QLatin1String("PK") ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY")));
        // IF EXISTS lets the catalogue rows be removed even when no SQLite index of that name
        // exists.
        execSql(m_db, QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(q, quoteId(indexSqliteName(t.objectId, indid))));
        for (const QString& sqlText : {QStringLiteral("DELETE FROM %1.sysindexkeys WHERE id = ?1 AND indid = ?2"), QStringLiteral("DELETE FROM %1.sysindexes WHERE id = ?1 AND indid = ?2")}) {
            Statement d(m_db, sqlText.arg(q));
            d.bind(1, t.objectId).bind(2, indid);
            d.run();
        }
        // Dropping the clustered index restores the heap row at indid 0 with the current row
        // count.
        if (indid == 1) {
            Statement h(m_db, QStringLiteral("INSERT INTO %1.sysindexes (id, status, indid, keycnt, groupid, name, rows, rowcnt) VALUES (?1, 0, 0, 0, 1, ?2, "
                                             "(SELECT count(*) FROM %3), (SELECT count(*) FROM %3))").arg(q, t.sqlName));
            h.bind(1, t.objectId).bind(2, t.name);
            h.run();
        }
    }
}

// Creates or attaches a database file as schema d<dbid>, writes its catalogue for a new file, adds
// its sysdatabases row and registers it with the instance. A failure after attaching rolls back,
// detaches and, for a newly created file, deletes it.
void EngineSession::createDatabase(const Plan& plan, sql::ResultSink& sink)
{
    const QString name = plan.objectName.first();
    if (name.isEmpty())
        throw SqlError(1038, 15, QStringLiteral("Cannot use empty object or column names. Use a single space if necessary."), Abort::Batch);
    // Refused inside any transaction, whether counted by m_trancount or open in SQLite.
    if (m_trancount > 0 || !sqlite3_get_autocommit(m_db))
        throw SqlError(226, 16, QStringLiteral("CREATE DATABASE statement not allowed within multi-statement transaction."));
    // Logins other than sysadmin need a nonzero dbcreator flag. A login with no syslogins row
    // reads as 0 and is refused.
    if (!m_sysadmin) {
        const QVariant creator = queryValue(m_db, QStringLiteral("SELECT dbcreator FROM d1.syslogins WHERE name = ?1"), {m_login});
        if (creator.toInt() == 0)
            throw SqlError(262, 14, QStringLiteral("CREATE DATABASE permission denied in database 'master'."));
    }
    if (m_impl.findDatabase(name, nullptr))
        throw SqlError(1801, 16, QStringLiteral("Database '%1' already exists.").arg(name));
    // The lock is held from choosing the id through to registering the database.
    std::lock_guard lock(m_impl.ddlMutex());
    // Ids start at 5 and go one above the highest registered: with 5, 6 and 9 in use the new id is
    // 10. Ids above 32767 are refused.
    int dbid = 5;
    for (const DatabaseEntry& e : m_impl.databases())
        dbid = qMax(dbid, e.dbid + 1);
    if (dbid > 32767)
        throw SqlError(1807, 16, QStringLiteral("Could not obtain a database id for '%1'.").arg(name));
    // the data file stays inside the instance folder
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_ .-]{0,100}$"));
    // A name matching the pattern (a letter, digit or underscore, then up to 100 of those, spaces,
    // dots or hyphens) and not ending in a dot names the file directly. Otherwise database_<dbid>
    // does. "Sales" gives Sales.mdf; "a/b" with id 7 gives database_7.mdf.
    QString file = m_impl.folder() + u'/' + (safe.match(name).hasMatch() && !name.endsWith(u'.') ? name : QStringLiteral("database_%1").arg(dbid)) + QStringLiteral(".mdf");
    QString logicalData = name, logicalLog = name + QStringLiteral("_log");
    // In each file spec, f[5] equal to "log" marks the log entry, and its f[0] renames the log.
    // For other entries f[0] renames the data file, and f[1] gives a physical path that
    // ServerPaths::require resolves against the instance folder, failing with 5105.
    for (const QStringList& f : plan.files) {
        if (f[5] == QLatin1String("log")) {
            if (!f[0].isEmpty())
                logicalLog = f[0];
            continue;
        }
        if (!f[0].isEmpty())
            logicalData = f[0];
        if (!f[1].isEmpty()) {
            const ServerPaths paths(m_impl.folder());
            file = paths.require(f[1], paths.instanceFolder(), 5105,
                                 QStringLiteral("Device activation error. The physical file name '%1' may be incorrect.").arg(f[1]));
        }
    }
    const bool attachExisting = plan.option == QLatin1String("ATTACH");
    // ATTACH needs the file to exist, and a plain create needs it absent. Either mismatch fails
    // before anything is attached.
    if (attachExisting != QFile::exists(file)) {
        if (attachExisting)
            throw SqlError(5120, 16, QStringLiteral("Unable to open the physical file '%1'.").arg(QDir::toNativeSeparators(file)));
        throw SqlError(5170, 16, QStringLiteral("Cannot create file '%1' because it already exists.").arg(QDir::toNativeSeparators(file)));
    }
    const QString schema = QStringLiteral("d%1").arg(dbid);
    // No more than nine attached databases are kept. The earliest attached one other than master
    // is detached to make room, and m_attachOrder keeps that order.
    if (m_attached.size() >= 9) {
        const QString victim = m_attachOrder.first() == QLatin1String("master") ? m_attachOrder.value(1) : m_attachOrder.first();
        execSql(m_db, QStringLiteral("DETACH DATABASE %1").arg(m_attached.value(victim)));
        m_attached.remove(victim);
        m_attachOrder.removeOne(victim);
    }
    execSql(m_db, QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoteLiteral(file), schema));
    try {
        // WAL journaling and full sync are set on the newly attached schema.
        execSql(m_db, QStringLiteral("PRAGMA %1.journal_mode = WAL; PRAGMA %1.synchronous = FULL").arg(schema));
        // A new file gets its catalogue in its own transaction; an attached existing file keeps
        // the catalogue it has.
        if (!attachExisting) {
            execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
            createCatalog(m_db, schema, logicalData, file, false);
            // Only a log name different from the default "<name>_log" is written to sysfiles row
            // 2.
            if (logicalLog != name + QStringLiteral("_log")) {
                Statement u(m_db, QStringLiteral("UPDATE %1.sysfiles SET name = ?1 WHERE fileid = 2").arg(schema));
                u.bind(1, logicalLog);
                u.run();
            }
            execSql(m_db, QStringLiteral("COMMIT"));
        }
        execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
        const QVariant sid = queryValue(m_db, QStringLiteral("SELECT sid FROM d1.syslogins WHERE name = ?1"), {m_login});
        Statement ins(m_db, QStringLiteral("INSERT INTO d1.sysdatabases (name, dbid, sid, mode, status, status2, crdate, reserved, category, cmptlevel, filename, version) "
                                           "VALUES (?1, ?2, ?3, 0, 16, 1090519040, ?4, '1900-01-01 00:00:00.000', 0, 80, ?5, 539)"));
        const QDateTime n = QDateTime::currentDateTime();
        // The local clock reading is labelled as UTC, so formatStoredDateTime receives the
        // wall-clock time with no offset applied.
        ins.bindAll({name, dbid, sid, formatStoredDateTime(QDateTime(n.date(), n.time(), Qt::UTC)), file});
        ins.run();
        // For a new database created by a login other than sa, the database user with uid 1 takes
        // the creator's sid.
        if (!attachExisting && m_login != QLatin1String("sa")) {
            Statement u(m_db, QStringLiteral("UPDATE %1.sysusers SET sid = ?1 WHERE uid = 1").arg(schema));
            u.bind(1, sid);
            u.run();
        }
        execSql(m_db, QStringLiteral("COMMIT"));
    } catch (...) {
        // Cleanup ignores its own errors so the original exception is the one rethrown. The file
        // and its -wal and -shm side files are deleted only when this call created them.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, QStringLiteral("DETACH DATABASE %1").arg(schema).toUtf8().constData(), nullptr, nullptr, nullptr);
        if (!attachExisting) {
            QFile::remove(file);
            QFile::remove(file + QStringLiteral("-wal"));
            QFile::remove(file + QStringLiteral("-shm"));
        }
        throw;
    }
    // Registration happens only after both transactions commit. The attached map and order are
    // keyed by the lower-cased name.
    m_attached.insert(name.toLower(), schema);
    m_attachOrder.append(name.toLower());
    m_impl.addDatabase(DatabaseEntry{name, dbid, file});
    m_impl.log(QStringLiteral("spid%1").arg(m_spid), QStringLiteral("Starting up database '%1'.").arg(name));
    if (!attachExisting) {
        // The two messages report fixed sizes, and only for newly created databases.
        reportInfo(sink, 0, QStringLiteral("The CREATE DATABASE process is allocating 0.63 MB on disk '%1'.").arg(logicalData), 0, 1, plan.line);
        reportInfo(sink, 0, QStringLiteral("The CREATE DATABASE process is allocating 0.49 MB on disk '%1'.").arg(logicalLog), 0, 1, plan.line);
    }
}

// For each named database, runs checks on existence, system status, ownership and use. It then
// detaches the database, deletes its sysdatabases row and removes its files, reporting each
// deletion.
void EngineSession::dropDatabases(const Plan& plan, sql::ResultSink& sink)
{
    if (m_trancount > 0 || !sqlite3_get_autocommit(m_db))
        throw SqlError(226, 16, QStringLiteral("DROP DATABASE statement not allowed within multi-statement transaction."));
    for (const QStringList& parts : plan.objectNames) {
        const QString name = parts.last();
        DatabaseEntry entry;
        if (!m_impl.findDatabase(name, &entry))
            throw SqlError(3701, 11, QStringLiteral("Cannot drop the database '%1', because it does not exist in the system catalog.").arg(name));
        // Databases with ids 1 to 4 are refused as system databases.
        if (entry.dbid <= 4)
            throw SqlError(3708, 16, QStringLiteral("Cannot drop the database '%1' because it is a system database.").arg(entry.name));
        if (!m_sysadmin) {
            // A non-sysadmin login must own the database: the sid on its sysdatabases row must
            // match the login's sid.
            const QVariant owner = queryValue(m_db, QStringLiteral("SELECT 1 FROM d1.sysdatabases d JOIN d1.syslogins l ON l.sid = d.sid WHERE d.dbid = ?1 AND l.name = ?2"), {entry.dbid, m_login});
            if (!owner.isValid())
                throw SqlError(3704, 16, QStringLiteral("User does not have permission to drop the database '%1'.").arg(entry.name));
        }
        // Refused while this session, or any other process, has the database as its current one.
        if (compareCaseInsensitive(entry.name, m_database) == 0)
            throw SqlError(3702, 16, QStringLiteral("Cannot drop the database '%1' because it is currently in use.").arg(entry.name));
        for (const ProcessInfo& p : m_impl.processes())
            if (p.spid != m_spid && compareCaseInsensitive(p.database, entry.name) == 0)
                throw SqlError(3702, 16, QStringLiteral("Cannot drop the database '%1' because it is currently in use.").arg(entry.name));
        // The lock is held for the rest of each iteration, through deletion of the files.
        std::lock_guard lock(m_impl.ddlMutex());
        const QString key = entry.name.toLower();
        // The database is detached from this connection before its files are removed.
        if (m_attached.contains(key)) {
            execSql(m_db, QStringLiteral("DETACH DATABASE %1").arg(m_attached.value(key)));
            m_attached.remove(key);
            m_attachOrder.removeOne(key);
        }
        // The sysdatabases row is deleted in its own committed transaction before the instance
        // forgets the database.
        execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
        Statement d(m_db, QStringLiteral("DELETE FROM d1.sysdatabases WHERE dbid = ?1"));
        d.bind(1, entry.dbid);
        d.run();
        execSql(m_db, QStringLiteral("COMMIT"));
        m_impl.removeDatabase(entry.name);
        // The data file goes along with its -wal and -shm side files.
        QFile::remove(entry.file);
        QFile::remove(entry.file + QStringLiteral("-wal"));
        QFile::remove(entry.file + QStringLiteral("-shm"));
        m_impl.log(QStringLiteral("spid%1").arg(m_spid), QStringLiteral("Database '%1' dropped.").arg(entry.name));
        // files live in the instance folder; the message names them relative to it
        reportInfo(sink, 0, QStringLiteral("Deleting database file '%1'.").arg(QDir(m_impl.folder()).relativeFilePath(entry.file)), 0, 1, plan.line);
    }
}

} // namespace tessaly::sandbox
