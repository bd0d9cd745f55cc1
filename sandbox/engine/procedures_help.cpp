// The catalogue's help procedures: sp_help, sp_helpindex, sp_helpconstraint, sp_helptext, sp_helptrigger
// and sp_depends, with the result sets SQL Server 2000 returns.
#include <QRegularExpression>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/catalog_lookups.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/module_text.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

using Rows = QList<QList<QVariant>>;

// The kind of an object as the help procedures name it.
QString objectTypeName(const QString& xtype)
{
    // Maps a sysobjects xtype code to the text shown in type columns. Codes are trimmed first,
    // since the catalogue stores padded codes such as 'U '. An unknown code is returned as its
    // trimmed self.
    static const QHash<QString, QString> names = {
        {"C", "check cns"}, {"D", "default (maybe cns)"}, {"F", "foreign key cns"}, {"FN", "scalar function"},
        {"IF", "inlined function"}, {"P", "stored procedure"}, {"PK", "primary key cns"}, {"R", "rule"},
        {"S", "system table"}, {"TF", "table function"}, {"TR", "trigger"}, {"U", "user table"},
        {"UQ", "unique key cns"}, {"V", "view"}, {"X", "extended stored proc"}};
    return names.value(xtype.trimmed(), xtype.trimmed());
}

// A LIKE pattern of the catalogue procedures ('%' and '_', [] classes) as a regular expression.
// A module's text split as sp_helptext returns it: each line with its line break, at most 255
// characters a row.
QStringList helpTextLines(const QString& text)
{
    QStringList rows;
    qsizetype from = 0;
    // Each pass takes one line including its '\n' (or the rest of the text when no break follows),
    // then cuts it into 255-character rows. A 600-character line gives rows of 255, 255 and 90
    // characters, the last holding the break, and "ab\ncd" gives "ab\n" and "cd". Empty text gives
    // no rows.
    while (from < text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        end = end < 0 ? text.size() : end + 1;
        const QString line = text.mid(from, end - from);
        for (qsizetype at = 0; at < line.size(); at += 255)
            rows.append(line.mid(at, 255));
        from = end;
    }
    return rows;
}

} // namespace

// schema and q are initialised when an instance is made, from the session's current database. q
// must stay declared after schema because it is initialised from it.
struct EngineSession::HelpProcedures : ProcedureFamily {
    const QString schema = session.schemaForDatabase(session.m_database);
    // q is the quoted schema spliced into every catalogue query as %1, while object ids and names
    // are bound as parameters.
    const QString q = quoteId(schema);

    auto requireObject(const QString& objname) {
        // Only the last name part is looked up, within the current database's schema, and an owner
        // part is not checked. With three or more parts, the database part (third from the end)
        // must be empty or equal the current database ignoring case, else error 15250. A name that
        // splits into nothing, or finds no object, raises 15009 quoting the name as given.
        const QStringList parts = splitName(objname);
        if (parts.size() >= 3 && !parts[parts.size() - 3].isEmpty() && compareCaseInsensitive(parts[parts.size() - 3], session.m_database) != 0)
            throw SqlError(15250, 16, QStringLiteral("The database name component of the object qualifier must be the name of the current database."));
        const ObjectInfo o = parts.isEmpty() ? ObjectInfo() : findObject(session.m_db, schema, parts.last());
        if (!o.valid())
            throw SqlError(15009, 16, QStringLiteral("The object '%1' does not exist in database '%2'.").arg(objname, session.m_database));
        return o;
    }
    // Sends a message through the session with the fixed trailing arguments 10, 1, 1. It is used
    // for the 'nothing to show' messages that take the place of a result set.
    auto info(int number, const QString& text) { session.reportInfo(sink, number, text, 10, 1, 1); }
    // the user types of the database (or the one named), as sp_help describes them
    auto userTypes(const QString& only) {
        Rows types;
        // xusertype above 256 keeps only user-defined types, and the base type is the systypes row
        // whose xusertype equals the user type's xtype. ?1 is NULL to list all types, or else a
        // name compared with the TSQL_CI collation.
        Statement t(session.m_db, QStringLiteral("SELECT t.name, b.name, t.length, t.prec, t.scale, t.allownulls, (SELECT name FROM %1.sysobjects o WHERE o.id = t.tdefault), "
                                         "(SELECT name FROM %1.sysobjects o WHERE o.id = t.domain), t.collation FROM %1.systypes t "
                                         "LEFT JOIN %1.systypes b ON b.xusertype = t.xtype WHERE t.xusertype > 256 AND (?1 IS NULL OR t.name = ?1 COLLATE TSQL_CI) "
                                         "ORDER BY t.name").arg(q));
        t.bind(1, only.isEmpty() ? QVariant() : QVariant(only));
        // allownulls becomes yes or no, and a missing default or rule object gives the text none
        // rather than NULL.
        while (t.step())
            types.append({t.text(0), t.text(1), t.value(2), t.value(3), t.value(4), t.integer(5) ? QStringLiteral("yes") : QStringLiteral("no"),
                          t.value(6).isValid() ? t.text(6) : QStringLiteral("none"), t.value(7).isValid() ? t.text(7) : QStringLiteral("none"), t.value(8)});
        return types;
    }
    // Gives the column list shared by both user-type result sets. Only the first column's title
    // changes: User_type for the full listing and Type_name for a single type.
    auto typeColumns(const char* first) {
        return QList<sql::ColumnInfo>{resultColumn("sysname", 0, first, false), resultColumn("sysname", 0, "Storage_type"), resultColumn("smallint", 0, "Length", false),
                                      resultColumn("int", 0, "Prec"), resultColumn("int", 0, "Scale"), resultColumn("varchar", 35, "Nullable"), resultColumn("nvarchar", 128, "Default_name"),
                                      resultColumn("nvarchar", 128, "Rule_name"), resultColumn("sysname", 0, "Collation")};
    }
    // ------------------------------------------------------------ sp_helpindex
    auto helpIndex(const ObjectInfo& o) {
        Rows rows;
        // indid 1 to 254 leaves out the table's 0 and 255 rows. The subquery finds a PRIMARY KEY
        // or UNIQUE constraint on the same table whose name equals the index name, which is how an
        // index is tied to its constraint.
        Statement s(session.m_db, QStringLiteral("SELECT i.indid, i.name, i.status, (SELECT xtype FROM %1.sysobjects c WHERE c.parent_obj = i.id AND c.name = i.name "
                                         "AND c.xtype IN ('PK','UQ')) FROM %1.sysindexes i WHERE i.id = ?1 AND i.indid BETWEEN 1 AND 254 ORDER BY i.name").arg(q));
        s.bind(1, o.id);
        while (s.step()) {
            const qint64 status = s.integer(2);
            const QString kind = s.text(3).trimmed();
            // indid 1 is the clustered index. Status bit 2 adds unique, and a matching constraint
            // adds its kind, so a clustered primary key with bit 2 set reads 'clustered, unique,
            // primary key located on PRIMARY'.
            QStringList description{s.integer(0) == 1 ? QStringLiteral("clustered") : QStringLiteral("nonclustered")};
            if (status & 2)
                description.append(QStringLiteral("unique"));
            if (kind == QLatin1String("PK"))
                description.append(QStringLiteral("primary key"));
            else if (kind == QLatin1String("UQ"))
                description.append(QStringLiteral("unique key"));
            // Keys come from a separate query per index, in keyno order, joined with ', '.
            Statement k(session.m_db, QStringLiteral("SELECT c.name FROM %1.sysindexkeys k JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid "
                                             "WHERE k.id = ?1 AND k.indid = ?2 ORDER BY k.keyno").arg(q));
            k.bind(1, o.id).bind(2, s.integer(0));
            QStringList keys;
            while (k.step())
                keys.append(k.text(0));
            rows.append({s.text(1), description.join(QStringLiteral(", ")) + QStringLiteral(" located on PRIMARY"), keys.join(QStringLiteral(", "))});
        }
        // With no index rows the caller gets message 15472 and no result set at all.
        if (rows.isEmpty()) {
            info(15472, QStringLiteral("The object does not have any indexes."));
            return;
        }
        session.emitRows(sink, {resultColumn("sysname", 0, "index_name", false), resultColumn("varchar", 210, "index_description"), resultColumn("nvarchar", 2078, "index_keys")}, rows);
    }
    // ------------------------------------------------------------ sp_helpconstraint
    auto helpConstraint(const ObjectInfo& o, bool withName) {
        // sp_help passes false here. So only a direct sp_helpconstraint call without 'nomsg' first
        // returns the one-row Object Name set.
        if (withName)
            session.emitRows(sink, {resultColumn("nvarchar", 776, "Object Name")}, {{o.name}});
        const QString na = QStringLiteral("(n/a)");
        // Each entry holds a sort key plus the one or two rows of one constraint. Sorting entries
        // rather than rows keeps a foreign key's REFERENCES row right after its own row.
        QList<QPair<QString, Rows>> found; // sort key, its rows
        // The last column concatenates the constraint's syscomments chunks in colid order, giving
        // the full text of CHECK and DEFAULT constraints. The xtype list uses padded codes, and
        // the value is trimmed below before comparing.
        Statement s(session.m_db, QStringLiteral("SELECT o.id, o.name, o.xtype, o.status, o.info, (SELECT group_concat(text, '') FROM (SELECT text FROM %1.syscomments m "
                                         "WHERE m.id = o.id ORDER BY colid)) FROM %1.sysobjects o WHERE o.parent_obj = ?1 AND o.xtype IN ('PK','UQ','F ','C ','D ')").arg(q));
        s.bind(1, o.id);
        const QList<ColumnDef> columns = tableColumns(session.m_db, schema, o.id);
        auto columnName = [&](qint64 colid) {
            for (const ColumnDef& c : columns)
                if (c.colid == colid)
                    return c.name;
            return QString();
        };
        while (s.step()) {
            const qint64 id = s.integer(0);
            const QString cname = s.text(1);
            const QString x = s.text(2).trimmed();
            const qint64 st = s.integer(3);
            // Status bit 2048 marks a disabled constraint. Only CHECK and FOREIGN KEY rows show
            // this status; the others get (n/a).
            const QString enabled = (st & 2048) ? QStringLiteral("Disabled") : QStringLiteral("Enabled");
            if (x == QLatin1String("PK") || x == QLatin1String("UQ")) {
                // A key constraint's columns come from the index that has the constraint's name.
                // clustered follows the indid of the last key row read, and stays false when the
                // index has no keys.
                Statement k(session.m_db, QStringLiteral("SELECT i.indid, c.name FROM %1.sysindexes i JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
                                                 "JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid WHERE i.id = ?1 AND i.name = ?2 ORDER BY k.keyno").arg(q));
                k.bind(1, o.id).bind(2, cname);
                QStringList keys;
                bool clustered = false;
                while (k.step()) {
                    clustered = k.integer(0) == 1;
                    keys.append(k.text(1));
                }
                const QString type = QStringLiteral("%1 (%2)").arg(x == QLatin1String("PK") ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"),
                                                                   clustered ? QStringLiteral("clustered") : QStringLiteral("non-clustered"));
                // The sort key is the type text, a 0x1F separator, then the name. 0x1F sorts below
                // printable characters, so 'CHECK on column a' sorts before 'CHECK on column ab'.
                // Constraints of one type group together, ordered by name.
                found.append({type + u'\x1f' + cname, {{type, cname, na, na, na, na, keys.join(QStringLiteral(", "))}}});
            } else if (x == QLatin1String("F")) {
                // Referencing and referenced columns are paired by keyno. referenced ends as the
                // referenced table's name from the last row read.
                Statement k(session.m_db, QStringLiteral("SELECT fc.name, rc.name, r.name FROM %1.sysforeignkeys f JOIN %1.syscolumns fc ON fc.id = f.fkeyid AND fc.colid = f.fkey "
                                                 "JOIN %1.syscolumns rc ON rc.id = f.rkeyid AND rc.colid = f.rkey JOIN %1.sysobjects r ON r.id = f.rkeyid "
                                                 "WHERE f.constid = ?1 ORDER BY f.keyno").arg(q));
                k.bind(1, id);
                QStringList fk, rk;
                QString referenced;
                while (k.step()) {
                    fk.append(k.text(0));
                    rk.append(k.text(1));
                    referenced = k.text(2);
                }
                // Status bit 0x1000 means ON DELETE CASCADE and 0x2000 ON UPDATE CASCADE; without
                // them the row shows No Action.
                const QString onDelete = (st & 0x1000) ? QStringLiteral("Cascade") : QStringLiteral("No Action");
                const QString onUpdate = (st & 0x2000) ? QStringLiteral("Cascade") : QStringLiteral("No Action");
                const QString blank = QStringLiteral(" ");
                // The second row fills the first six columns with a single space and carries the
                // REFERENCES clause, formatted with the current database name and the dbo owner.
                found.append({QStringLiteral("FOREIGN KEY\x1f") + cname,
                              {{QStringLiteral("FOREIGN KEY"), cname, onDelete, onUpdate, enabled, QStringLiteral("Is_For_Replication"), fk.join(QStringLiteral(", "))},
                               {blank, blank, blank, blank, blank, blank,
                                QStringLiteral("REFERENCES %1.dbo.%2 (%3)").arg(session.m_database, referenced, rk.join(QStringLiteral(", ")))}}});
            } else if (x == QLatin1String("C")) {
                // info holds the column id of a column-level CHECK, and 0 means table level. An id
                // that matches no column gives an empty column name.
                const QString on = s.integer(4) ? QStringLiteral("CHECK on column %1").arg(columnName(s.integer(4))) : QStringLiteral("CHECK Table Level");
                found.append({on + u'\x1f' + cname, {{on, cname, na, na, enabled, QStringLiteral("Is_For_Replication"), s.text(5)}}});
            } else {
                const QString on = QStringLiteral("DEFAULT on column %1").arg(columnName(s.integer(4)));
                found.append({on + u'\x1f' + cname, {{on, cname, na, na, na, na, s.text(5)}}});
            }
        }
        if (found.isEmpty()) {
            info(15469, QStringLiteral("No constraints have been defined for this object."));
        } else {
            // Sorting ignores case and uses the type-then-name key built above.
            std::sort(found.begin(), found.end(), [](const auto& l, const auto& r) { return compareCaseInsensitive(l.first, r.first) < 0; });
            Rows rows;
            for (const auto& f : found)
                rows.append(f.second);
            session.emitRows(sink, {resultColumn("nvarchar", 146, "constraint_type"), resultColumn("nvarchar", 128, "constraint_name"), resultColumn("nvarchar", 9, "delete_action"),
                            resultColumn("nvarchar", 9, "update_action"), resultColumn("varchar", 8, "status_enabled"), resultColumn("varchar", 19, "status_for_replication"),
                            resultColumn("nvarchar", 2078, "constraint_keys")},
                     rows);
        }
        // Tables whose foreign keys point at this table come after the constraints, each as
        // database.dbo.table: constraint. The set is sent only when there is at least one, even if
        // the table has no constraints of its own.
        Rows referencing;
        Statement r(session.m_db, QStringLiteral("SELECT t.name, c.name FROM %1.sysreferences f JOIN %1.sysobjects t ON t.id = f.fkeyid JOIN %1.sysobjects c ON c.id = f.constid "
                                         "WHERE f.rkeyid = ?1").arg(q));
        r.bind(1, o.id);
        while (r.step())
            referencing.append({QStringLiteral("%1.dbo.%2: %3").arg(session.m_database, r.text(0), r.text(1))});
        std::sort(referencing.begin(), referencing.end(), [](const auto& l, const auto& r) { return compareCaseInsensitive(l[0].toString(), r[0].toString()) < 0; });
        if (!referencing.isEmpty())
            session.emitRows(sink, {resultColumn("nvarchar", 516, "Table is referenced by foreign key")}, referencing);
    }

    // Passes the raw tabname and triggertype arguments to the session's helpTrigger and returns
    // its result.
    int sp_helptrigger() { return session.helpTrigger(args.value(0, "tabname"), args.value(1, "triggertype"), sink); }

    int sp_helpindex()
    {
        helpIndex(requireObject(args.text(0, "objname")));
        return 0;
    }

    int sp_helpconstraint()
    {
        const ObjectInfo o = requireObject(args.text(0, "objname"));
        // Only user tables qualify, so views, procedures and system tables raise 15218.
        if (o.xtype != QLatin1String("U"))
            throw SqlError(15218, 16, QStringLiteral("Object '%1' is not a table.").arg(args.text(0, "objname")));
        // Any second argument other than 'nomsg' (ignoring case), including none, keeps the Object
        // Name set.
        helpConstraint(o, args.text(1, "nomsg").compare(QLatin1String("nomsg"), Qt::CaseInsensitive) != 0);
        return 0;
    }

    int sp_helptext()
    {
        const QString objname = args.text(0, "objname");
        const ObjectInfo o = requireObject(objname);
        // An encrypted module is reported with message 15471 and return status 0, before any text
        // is read.
        if (moduleEncrypted(session.m_db, schema, o.id)) {
            session.reportInfo(sink, 15471, QStringLiteral("The object comments have been encrypted."), 10, 1, 1);
            return 0;
        }
        // Module text is stored in chunks by colid. Joining them first rejoins lines split across
        // chunks, before helpTextLines cuts them again.
        const QString body = queryValue(session.m_db, QStringLiteral("SELECT group_concat(text, '') FROM (SELECT text FROM %1.syscomments WHERE id = ?1 ORDER BY colid)").arg(q),
                                        {o.id}).toString();
        // Tables (U, S) never show text, and an object with no text gets the same 15197 message
        // with return status 1.
        if (body.isEmpty() || o.xtype == QLatin1String("U") || o.xtype == QLatin1String("S")) {
            session.reportInfo(sink, 15197, QStringLiteral("There is no text for object '%1'.").arg(objname), 16, 1, 1);
            return 1;
        }
        Rows rows;
        for (const QString& line : helpTextLines(body))
            rows.append({line});
        session.emitRows(sink, {resultColumn("nvarchar", 255, "Text")}, rows);
        return 0;
    }

    int sp_help()
    {
        const QString objname = args.text(0, "objname");
        // With no name, every sysobjects row is listed, then the user types if there are any.
        if (objname.isEmpty()) {
            Rows rows;
            Statement s(session.m_db, QStringLiteral("SELECT name, uid, xtype FROM %1.sysobjects").arg(q));
            while (s.step())
                rows.append({s.text(0), ownerName(session.m_db, q, int(s.integer(1))), objectTypeName(s.text(2))});
            // Rows sort by type text descending, then by name ascending, both ignoring case. So
            // 'view' rows come before 'user table' rows, which come before 'stored procedure'
            // rows.
            std::sort(rows.begin(), rows.end(), [](const auto& l, const auto& r) {
                const int byType = compareCaseInsensitive(l[2].toString(), r[2].toString());
                return byType != 0 ? byType > 0 : compareCaseInsensitive(l[0].toString(), r[0].toString()) < 0;
            });
            session.emitRows(sink, {resultColumn("nvarchar", 128, "Name"), resultColumn("nvarchar", 128, "Owner"), resultColumn("nvarchar", 31, "Object_type")}, rows);
            const Rows types = userTypes(QString());
            if (!types.isEmpty())
                session.emitRows(sink, typeColumns("User_type"), types);
            return 0;
        }
        // a user type's name describes the type
        if (splitName(objname).size() == 1 && !findObject(session.m_db, schema, objname).valid()) {
            // Only a one-part name that matches no object is tried as a type. If no type matches
            // either, requireObject below raises 15009.
            const Rows type = userTypes(objname);
            if (!type.isEmpty()) {
                session.emitRows(sink, typeColumns("Type_name"), type);
                return 0;
            }
        }
        const ObjectInfo o = requireObject(objname);
        // The creation date is read separately and converted to the datetime wire form for the
        // header row.
        const QVariant created = queryValue(session.m_db, QStringLiteral("SELECT crdate FROM %1.sysobjects WHERE id = ?1").arg(q), {o.id});
        session.emitRows(sink, {resultColumn("nvarchar", 128, "Name"), resultColumn("nvarchar", 128, "Owner"), resultColumn("nvarchar", 31, "Type"), resultColumn("datetime", 0, "Created_datetime")},
                 {{o.name, ownerName(session.m_db, q, o.uid), objectTypeName(o.xtype), session.toWireValue(created, TypeSpec::parse(QStringLiteral("datetime")))}});
        // Column sets are shown for user tables, system tables, views and the two kinds of
        // table-valued function.
        const bool hasColumns = o.xtype == QLatin1String("U") || o.xtype == QLatin1String("S") || o.xtype == QLatin1String("V")
            || o.xtype == QLatin1String("IF") || o.xtype == QLatin1String("TF");
        if (hasColumns) {
            // These types get Prec and Scale filled in. The base name is the type text before any
            // '(', so 'decimal(10,2)' matches decimal.
            static const QStringList precScale = {"tinyint", "smallint", "decimal", "int", "real", "money", "float", "numeric", "smallmoney"};
            Rows rows;
            for (const HelpColumn& h : describedColumns(session.m_db, schema, o.id)) {
                const TypeSpec& t = h.def.type;
                const QString base = t.text().section(u'(', 0, 0);
                const bool numeric = precScale.contains(base);
                const OdbcType odbc = odbcType(t, h.length);
                const bool fixedLength = t.typeId == TI::Char || t.typeId == TI::Binary || t.typeId == TI::VarChar || t.typeId == TI::VarBinary;
                // Prec and Scale are padded to five characters to fill their char(5) columns, and
                // other types get five blanks; decimal(10,2) shows '10   ' and '2    '. Computed
                // is always no. TrimTrailingBlanks is no for character and binary types.
                // FixedLenNullInSource repeats nullability for char, binary, varchar and
                // varbinary. An empty collation becomes NULL.
                rows.append({h.def.name, h.typeName, QStringLiteral("no"), h.length,
                             numeric ? QString::number(odbc.precision).leftJustified(5) : QStringLiteral("     "),
                             numeric ? QString::number(odbc.scale.isValid() ? odbc.scale.toInt() : 0).leftJustified(5) : QStringLiteral("     "),
                             h.def.nullable ? QStringLiteral("yes") : QStringLiteral("no"),
                             isCharacterOrBinary(t) ? QStringLiteral("no") : QStringLiteral("(n/a)"),
                             fixedLength ? (h.def.nullable ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("(n/a)"),
                             h.collation.isEmpty() ? QVariant() : QVariant(h.collation)});
            }
            session.emitRows(sink, {resultColumn("sysname", 0, "Column_name"), resultColumn("sysname", 0, "Type"), resultColumn("varchar", 35, "Computed"), resultColumn("int", 0, "Length"),
                            resultColumn("char", 5, "Prec"), resultColumn("char", 5, "Scale"), resultColumn("varchar", 35, "Nullable"), resultColumn("varchar", 35, "TrimTrailingBlanks"),
                            resultColumn("varchar", 35, "FixedLenNullInSource"), resultColumn("sysname", 0, "Collation")},
                     rows);
        }
        // Parameters of procedures and functions are the syscolumns rows whose names start with
        // '@', in colid order. The set is skipped when there are none.
        if (o.xtype == QLatin1String("P") || o.xtype == QLatin1String("FN") || o.xtype == QLatin1String("IF") || o.xtype == QLatin1String("TF")) {
            Rows rows;
            Statement s(session.m_db, QStringLiteral("SELECT c.name, t.name, c.length, c.prec, c.xscale, c.colid FROM %1.syscolumns c LEFT JOIN %1.systypes t "
                                             "ON t.xusertype = c.xusertype WHERE c.id = ?1 AND c.name LIKE '@%' ORDER BY c.colid").arg(q));
            s.bind(1, o.id);
            while (s.step())
                rows.append({s.text(0), s.text(1), s.value(2), s.value(3), s.value(4), s.value(5)});
            if (!rows.isEmpty())
                session.emitRows(sink, {resultColumn("sysname", 0, "Parameter_name"), resultColumn("sysname", 0, "Type"), resultColumn("smallint", 0, "Length"), resultColumn("int", 0, "Prec"),
                                resultColumn("int", 0, "Scale"), resultColumn("int", 0, "Param_order")},
                         rows);
        }
        // Procedures, scalar functions and inline functions stop here. Tables, system tables,
        // views and table functions go on to the identity and rowguid sets.
        if (!hasColumns || o.xtype == QLatin1String("IF"))
            return 0;
        // When no column has the identity property, the message fills the first column and the
        // rest stay NULL.
        QList<QVariant> identity{QStringLiteral("No identity column defined."), QVariant(), QVariant(), QVariant()};
        QVariant rowGuid = QStringLiteral("No rowguidcol column defined.");
        for (const ColumnDef& c : tableColumns(session.m_db, schema, o.id)) {
            // Seed and increment pass through text into sql::Decimal to fit the numeric(38,0)
            // columns, and Not For Replication is always 0.
            if (c.identity)
                identity = {c.name, QVariant::fromValue(sql::Decimal::fromString(QString::number(c.seed))),
                            QVariant::fromValue(sql::Decimal::fromString(QString::number(c.increment))), 0};
            if (c.rowGuid)
                rowGuid = c.name;
        }
        session.emitRows(sink, {resultColumn("sysname", 0, "Identity"), TypeSpec::parse(QStringLiteral("numeric"), 38, 0).column(QStringLiteral("Seed")),
                        TypeSpec::parse(QStringLiteral("numeric"), 38, 0).column(QStringLiteral("Increment")), resultColumn("int", 0, "Not For Replication")},
                 {identity});
        session.emitRows(sink, {resultColumn("sysname", 0, "RowGuidCol")}, {{rowGuid}});
        // Views and table functions stop after the rowguid set. Only tables get the filegroup set,
        // always PRIMARY.
        if (o.xtype != QLatin1String("U") && o.xtype != QLatin1String("S"))
            return 0;
        session.emitRows(sink, {resultColumn("sysname", 0, "Data_located_on_filegroup")}, {{QStringLiteral("PRIMARY")}});
        // System tables stop at the filegroup. User tables add the index and constraint sets,
        // without the Object Name set.
        if (o.xtype == QLatin1String("U")) {
            helpIndex(o);
            helpConstraint(o, false);
        }
        return 0;
    }

    int sp_depends()
    {
        const ObjectInfo o = requireObject(args.text(0, "objname"));
        Rows uses;
        {
            // Lists the objects this one depends on, with deptype 0 or 1 (NULL counts as 0).
            // updated comes from resultobj and selected from readobj or selall. A positive
            // depnumber is a column id in the referenced object, looked up with depid.
            Statement s(session.m_db, QStringLiteral("SELECT DISTINCT r.name, r.uid, r.xtype, d.resultobj, coalesce(d.readobj, 0) | coalesce(d.selall, 0), "
                                             "d.depnumber, d.depid FROM %1.sysdepends d JOIN %1.sysobjects r ON r.id = d.depid "
                                             "WHERE d.id = ?1 AND coalesce(d.deptype, 0) < 2").arg(q));
            s.bind(1, o.id);
            while (s.step()) {
                QVariant column;
                if (s.integer(5) > 0)
                    column = queryValue(session.m_db, QStringLiteral("SELECT name FROM %1.syscolumns WHERE id = ?1 AND colid = ?2").arg(q), {s.integer(6), s.integer(5)});
                uses.append({ownerName(session.m_db, q, int(s.integer(1))) + u'.' + s.text(0), objectTypeName(s.text(2)), s.integer(3) ? QStringLiteral("yes") : QStringLiteral("no"),
                             s.integer(4) ? QStringLiteral("yes") : QStringLiteral("no"), column});
            }
        }
        Rows usedBy;
        {
            // Lists the objects that depend on this one, one row per distinct name, owner and
            // type.
            Statement s(session.m_db, QStringLiteral("SELECT DISTINCT r.name, r.uid, r.xtype FROM %1.sysdepends d JOIN %1.sysobjects r ON r.id = d.id "
                                             "WHERE d.depid = ?1 AND coalesce(d.deptype, 0) < 2").arg(q));
            s.bind(1, o.id);
            while (s.step())
                usedBy.append({ownerName(session.m_db, q, int(s.integer(1))) + u'.' + s.text(0), objectTypeName(s.text(2))});
        }
        // Compares rows field by field as text, ignoring case, and the first differing field
        // decides. Equal rows compare false, as std::sort requires.
        auto byText = [](const QList<QVariant>& l, const QList<QVariant>& r) {
            for (int i = 0; i < l.size(); ++i) {
                const int c = compareCaseInsensitive(l[i].toString(), r[i].toString());
                if (c != 0)
                    return c < 0;
            }
            return false;
        };
        std::sort(uses.begin(), uses.end(), byText);
        std::sort(usedBy.begin(), usedBy.end(), byText);
        // Message 15461 is sent alone when nothing links either way. Otherwise each direction that
        // has rows gets its own message followed by its result set.
        if (uses.isEmpty() && usedBy.isEmpty()) {
            info(15461, QStringLiteral("Object does not reference any object, and no objects reference it."));
            return 0;
        }
        if (!uses.isEmpty()) {
            info(15459, QStringLiteral("In the current database, the specified object references the following:"));
            session.emitRows(sink, {resultColumn("nvarchar", 257, "name"), resultColumn("nvarchar", 16, "type"), resultColumn("nvarchar", 7, "updated"), resultColumn("nvarchar", 8, "selected"),
                            resultColumn("sysname", 0, "column")},
                     uses);
        }
        if (!usedBy.isEmpty()) {
            info(15460, QStringLiteral("In the current database, the specified object is referenced by the following:"));
            session.emitRows(sink, {resultColumn("nvarchar", 257, "name"), resultColumn("nvarchar", 16, "type")}, usedBy);
        }
        return 0;
    }
};

void EngineSession::registerHelpProcedures(ProcedureRegistry& registry)
{
    // Each name maps to one HelpProcedures member through runProcedure.
    registry.add({"sp_helptrigger"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_helptrigger>);
    registry.add({"sp_helpindex"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_helpindex>);
    registry.add({"sp_helpconstraint"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_helpconstraint>);
    registry.add({"sp_helptext"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_helptext>);
    registry.add({"sp_help"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_help>);
    registry.add({"sp_depends"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_depends>);
}

} // namespace tessaly::sandbox
