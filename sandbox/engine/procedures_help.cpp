// The catalogue's help procedures: sp_help, sp_helpindex, sp_helpconstraint, sp_helptext,
// sp_columns, sp_tables and sp_depends, with the result sets SQL Server 2000 returns.
#include <QRegularExpression>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/module_text.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

using Rows = QList<QList<QVariant>>;

sql::ColumnInfo col(const char* type, int length, const char* name, bool nullable = true)
{
    return (length > 0 ? TypeSpec::parse(QLatin1String(type), length) : TypeSpec::parse(QLatin1String(type))).column(QLatin1String(name), nullable);
}

// The kind of an object as the help procedures name it.
QString objectTypeName(const QString& xtype)
{
    static const QHash<QString, QString> names = {
        {"C", "check cns"}, {"D", "default (maybe cns)"}, {"F", "foreign key cns"}, {"FN", "scalar function"},
        {"IF", "inlined function"}, {"P", "stored procedure"}, {"PK", "primary key cns"}, {"R", "rule"},
        {"S", "system table"}, {"TF", "table function"}, {"TR", "trigger"}, {"U", "user table"},
        {"UQ", "unique key cns"}, {"V", "view"}, {"X", "extended stored proc"}};
    return names.value(xtype.trimmed(), xtype.trimmed());
}

// A LIKE pattern of the catalogue procedures ('%' and '_', [] classes) as a regular expression.
QRegularExpression likePattern(const QString& pattern)
{
    QString rx;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%')
            rx += QStringLiteral(".*");
        else if (c == u'_')
            rx += u'.';
        else if (c == u'[') {
            const qsizetype end = pattern.indexOf(u']', i + 1);
            if (end < 0) {
                rx += QStringLiteral("\\[");
                continue;
            }
            QString set = pattern.mid(i + 1, end - i - 1);
            if (set.startsWith(u'^'))
                set = u'^' + QRegularExpression::escape(set.mid(1));
            else
                set = QRegularExpression::escape(set);
            rx += u'[' + set.replace(QStringLiteral("\\-"), QStringLiteral("-")) + u']';
            i = end;
        } else
            rx += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::CaseInsensitiveOption);
}

// The ODBC facts sp_columns reports for a type (ODBC 2 codes, as its default @ODBCVer gives).
struct OdbcType {
    int dataType = 0;
    int precision = 0;
    int length = 0;
    QVariant scale;
    QVariant radix;
    int ssDataType = 0;
    int ssNullableType = 0;
};

OdbcType odbcType(const TypeSpec& t, int byteLength)
{
    const QVariant ten(10);
    switch (t.typeId) {
    case TI::Int: return {4, 10, 4, 0, ten, 56, 38};
    case TI::SmallInt: return {5, 5, 2, 0, ten, 52, 38};
    case TI::TinyInt: return {-6, 3, 1, 0, ten, 48, 38};
    case TI::BigInt: return {-5, 19, 8, 0, ten, 108, 108};
    case TI::Bit: return {-7, 1, 1, 0, QVariant(), 50, 104};
    case TI::Decimal: return {3, t.precision, t.precision + 2, t.scale, ten, 55, 106};
    case TI::Numeric: return {2, t.precision, t.precision + 2, t.scale, ten, 63, 108};
    case TI::Money: return {3, 19, 21, 4, ten, 60, 110};
    case TI::SmallMoney: return {3, 10, 12, 4, ten, 122, 110};
    case TI::Float: return {6, 15, 8, QVariant(), ten, 62, 109};
    case TI::Real: return {7, 7, 4, QVariant(), ten, 59, 109};
    case TI::DateTime: return {11, 23, 16, 3, QVariant(), 61, 111};
    case TI::SmallDateTime: return {11, 16, 16, 0, QVariant(), 58, 111};
    case TI::Char: return {1, byteLength, byteLength, QVariant(), QVariant(), 47, 39};
    case TI::VarChar: return {12, byteLength, byteLength, QVariant(), QVariant(), 39, 39};
    case TI::NChar: return {-8, byteLength / 2, byteLength, QVariant(), QVariant(), 47, 39};
    case TI::NVarChar: return {-9, byteLength / 2, byteLength, QVariant(), QVariant(), 39, 39};
    case TI::Text: return {-1, 2147483647, 2147483647, QVariant(), QVariant(), 35, 35};
    case TI::NText: return {-10, 1073741823, 2147483646, QVariant(), QVariant(), 35, 35};
    case TI::Image: return {-4, 2147483647, 2147483647, QVariant(), QVariant(), 34, 34};
    case TI::Binary: return {-2, byteLength, byteLength, QVariant(), QVariant(), 45, 37};
    case TI::VarBinary: return {-3, byteLength, byteLength, QVariant(), QVariant(), 37, 37};
    case TI::Timestamp: return {-2, 8, 8, QVariant(), QVariant(), 45, 45};
    case TI::UniqueIdentifier: return {-11, 36, 16, QVariant(), QVariant(), 0, 0};
    case TI::SqlVariant: return {-150, 8016, 8016, 0, ten, 39, 39};
    default: return {12, byteLength, byteLength, QVariant(), QVariant(), 39, 39};
    }
}

bool isCharacterOrBinary(const TypeSpec& t)
{
    return t.typeId == TI::Char || t.typeId == TI::VarChar || t.typeId == TI::NChar || t.typeId == TI::NVarChar
        || t.typeId == TI::Binary || t.typeId == TI::VarBinary;
}

// One column as the help procedures describe it.
struct HelpColumn {
    ColumnDef def;
    QString typeName; // the user type's name when it has one
    int length = 0;   // bytes
    QString collation;
};

// A module's text split as sp_helptext returns it: each line with its line break, at most 255
// characters a row.
QStringList helpTextLines(const QString& text)
{
    QStringList rows;
    qsizetype from = 0;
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

struct EngineSession::HelpProcedures {
    EngineSession& session;
    ProcedureCall& call;
    const QString& name = call.name;
    sql::ResultSink& sink = call.sink;
    QList<QPair<QString, QVariant>>& args = call.arguments;
    const ProcedureArguments a{args};
    const QString schema = session.schemaForDatabase(session.m_database);
    const QString q = quoteId(schema);

    auto ownerOf(int uid) {
        const QVariant n = queryValue(session.m_db, QStringLiteral("SELECT name FROM %1.sysusers WHERE uid = ?1").arg(q), {uid});
        return n.isValid() ? n.toString() : QStringLiteral("dbo");
    }
    auto requireObject(const QString& objname) {
        const QStringList parts = splitName(objname);
        if (parts.size() >= 3 && !parts[parts.size() - 3].isEmpty() && compareCaseInsensitive(parts[parts.size() - 3], session.m_database) != 0)
            throw SqlError(15250, 16, QStringLiteral("The database name component of the object qualifier must be the name of the current database."));
        const ObjectInfo o = parts.isEmpty() ? ObjectInfo() : findObject(session.m_db, schema, parts.last());
        if (!o.valid())
            throw SqlError(15009, 16, QStringLiteral("The object '%1' does not exist in database '%2'.").arg(objname, session.m_database));
        return o;
    }
    auto helpColumns(qint64 id) {
        QList<HelpColumn> out;
        QHash<int, HelpColumn> extra;
        Statement s(session.m_db, QStringLiteral("SELECT c.colid, t.name, c.length, c.collation FROM %1.syscolumns c LEFT JOIN %1.systypes t ON t.xusertype = c.xusertype "
                                         "WHERE c.id = ?1").arg(q));
        s.bind(1, id);
        while (s.step())
            extra.insert(int(s.integer(0)), HelpColumn{ColumnDef(), s.text(1), int(s.integer(2)), s.text(3)});
        for (const ColumnDef& c : tableColumns(session.m_db, schema, id)) {
            HelpColumn h = extra.value(c.colid);
            h.def = c;
            if (h.typeName.isEmpty())
                h.typeName = c.type.text().section(u'(', 0, 0);
            out.append(h);
        }
        return out;
    }
    auto info(int number, const QString& text) { session.reportInfo(sink, number, text, 10, 1, 1); }
    // the user types of the database (or the one named), as sp_help describes them
    auto userTypes(const QString& only) {
        Rows types;
        Statement t(session.m_db, QStringLiteral("SELECT t.name, b.name, t.length, t.prec, t.scale, t.allownulls, (SELECT name FROM %1.sysobjects o WHERE o.id = t.tdefault), "
                                         "(SELECT name FROM %1.sysobjects o WHERE o.id = t.domain), t.collation FROM %1.systypes t "
                                         "LEFT JOIN %1.systypes b ON b.xusertype = t.xtype WHERE t.xusertype > 256 AND (?1 IS NULL OR t.name = ?1 COLLATE TSQL_CI) "
                                         "ORDER BY t.name").arg(q));
        t.bind(1, only.isEmpty() ? QVariant() : QVariant(only));
        while (t.step())
            types.append({t.text(0), t.text(1), t.value(2), t.value(3), t.value(4), t.integer(5) ? QStringLiteral("yes") : QStringLiteral("no"),
                          t.value(6).isValid() ? t.text(6) : QStringLiteral("none"), t.value(7).isValid() ? t.text(7) : QStringLiteral("none"), t.value(8)});
        return types;
    }
    auto typeColumns(const char* first) {
        return QList<sql::ColumnInfo>{col("sysname", 0, first, false), col("sysname", 0, "Storage_type"), col("smallint", 0, "Length", false),
                                      col("int", 0, "Prec"), col("int", 0, "Scale"), col("varchar", 35, "Nullable"), col("nvarchar", 128, "Default_name"),
                                      col("nvarchar", 128, "Rule_name"), col("sysname", 0, "Collation")};
    }
    // ------------------------------------------------------------ sp_helpindex
    auto helpIndex(const ObjectInfo& o) {
        Rows rows;
        Statement s(session.m_db, QStringLiteral("SELECT i.indid, i.name, i.status, (SELECT xtype FROM %1.sysobjects c WHERE c.parent_obj = i.id AND c.name = i.name "
                                         "AND c.xtype IN ('PK','UQ')) FROM %1.sysindexes i WHERE i.id = ?1 AND i.indid BETWEEN 1 AND 254 ORDER BY i.name").arg(q));
        s.bind(1, o.id);
        while (s.step()) {
            const qint64 status = s.integer(2);
            const QString kind = s.text(3).trimmed();
            QStringList description{s.integer(0) == 1 ? QStringLiteral("clustered") : QStringLiteral("nonclustered")};
            if (status & 2)
                description.append(QStringLiteral("unique"));
            if (kind == QLatin1String("PK"))
                description.append(QStringLiteral("primary key"));
            else if (kind == QLatin1String("UQ"))
                description.append(QStringLiteral("unique key"));
            Statement k(session.m_db, QStringLiteral("SELECT c.name FROM %1.sysindexkeys k JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid "
                                             "WHERE k.id = ?1 AND k.indid = ?2 ORDER BY k.keyno").arg(q));
            k.bind(1, o.id).bind(2, s.integer(0));
            QStringList keys;
            while (k.step())
                keys.append(k.text(0));
            rows.append({s.text(1), description.join(QStringLiteral(", ")) + QStringLiteral(" located on PRIMARY"), keys.join(QStringLiteral(", "))});
        }
        if (rows.isEmpty()) {
            info(15472, QStringLiteral("The object does not have any indexes."));
            return;
        }
        session.emitRows(sink, {col("sysname", 0, "index_name", false), col("varchar", 210, "index_description"), col("nvarchar", 2078, "index_keys")}, rows);
    }
    // ------------------------------------------------------------ sp_helpconstraint
    auto helpConstraint(const ObjectInfo& o, bool withName) {
        if (withName)
            session.emitRows(sink, {col("nvarchar", 776, "Object Name")}, {{o.name}});
        const QString na = QStringLiteral("(n/a)");
        QList<QPair<QString, Rows>> found; // sort key, its rows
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
            const QString enabled = (st & 2048) ? QStringLiteral("Disabled") : QStringLiteral("Enabled");
            if (x == QLatin1String("PK") || x == QLatin1String("UQ")) {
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
                found.append({type + u'\x1f' + cname, {{type, cname, na, na, na, na, keys.join(QStringLiteral(", "))}}});
            } else if (x == QLatin1String("F")) {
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
                const QString onDelete = (st & 0x1000) ? QStringLiteral("Cascade") : QStringLiteral("No Action");
                const QString onUpdate = (st & 0x2000) ? QStringLiteral("Cascade") : QStringLiteral("No Action");
                const QString blank = QStringLiteral(" ");
                found.append({QStringLiteral("FOREIGN KEY\x1f") + cname,
                              {{QStringLiteral("FOREIGN KEY"), cname, onDelete, onUpdate, enabled, QStringLiteral("Is_For_Replication"), fk.join(QStringLiteral(", "))},
                               {blank, blank, blank, blank, blank, blank,
                                QStringLiteral("REFERENCES %1.dbo.%2 (%3)").arg(session.m_database, referenced, rk.join(QStringLiteral(", ")))}}});
            } else if (x == QLatin1String("C")) {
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
            std::sort(found.begin(), found.end(), [](const auto& l, const auto& r) { return compareCaseInsensitive(l.first, r.first) < 0; });
            Rows rows;
            for (const auto& f : found)
                rows.append(f.second);
            session.emitRows(sink, {col("nvarchar", 146, "constraint_type"), col("nvarchar", 128, "constraint_name"), col("nvarchar", 9, "delete_action"),
                            col("nvarchar", 9, "update_action"), col("varchar", 8, "status_enabled"), col("varchar", 19, "status_for_replication"),
                            col("nvarchar", 2078, "constraint_keys")},
                     rows);
        }
        Rows referencing;
        Statement r(session.m_db, QStringLiteral("SELECT t.name, c.name FROM %1.sysreferences f JOIN %1.sysobjects t ON t.id = f.fkeyid JOIN %1.sysobjects c ON c.id = f.constid "
                                         "WHERE f.rkeyid = ?1").arg(q));
        r.bind(1, o.id);
        while (r.step())
            referencing.append({QStringLiteral("%1.dbo.%2: %3").arg(session.m_database, r.text(0), r.text(1))});
        std::sort(referencing.begin(), referencing.end(), [](const auto& l, const auto& r) { return compareCaseInsensitive(l[0].toString(), r[0].toString()) < 0; });
        if (!referencing.isEmpty())
            session.emitRows(sink, {col("nvarchar", 516, "Table is referenced by foreign key")}, referencing);
    }

    int sp_helptrigger() { return session.helpTrigger(a.value(0, "tabname"), a.value(1, "triggertype"), sink); }

    int sp_helpindex()
    {
        helpIndex(requireObject(a.text(0, "objname")));
        return 0;
    }

    int sp_helpconstraint()
    {
        const ObjectInfo o = requireObject(a.text(0, "objname"));
        if (o.xtype != QLatin1String("U"))
            throw SqlError(15218, 16, QStringLiteral("Object '%1' is not a table.").arg(a.text(0, "objname")));
        helpConstraint(o, a.text(1, "nomsg").compare(QLatin1String("nomsg"), Qt::CaseInsensitive) != 0);
        return 0;
    }

    int sp_helptext()
    {
        const QString objname = a.text(0, "objname");
        const ObjectInfo o = requireObject(objname);
        if (moduleEncrypted(session.m_db, schema, o.id)) {
            session.reportInfo(sink, 15471, QStringLiteral("The object comments have been encrypted."), 10, 1, 1);
            return 0;
        }
        const QString body = queryValue(session.m_db, QStringLiteral("SELECT group_concat(text, '') FROM (SELECT text FROM %1.syscomments WHERE id = ?1 ORDER BY colid)").arg(q),
                                        {o.id}).toString();
        if (body.isEmpty() || o.xtype == QLatin1String("U") || o.xtype == QLatin1String("S")) {
            session.reportInfo(sink, 15197, QStringLiteral("There is no text for object '%1'.").arg(objname), 16, 1, 1);
            return 1;
        }
        Rows rows;
        for (const QString& line : helpTextLines(body))
            rows.append({line});
        session.emitRows(sink, {col("nvarchar", 255, "Text")}, rows);
        return 0;
    }

    int sp_help()
    {
        const QString objname = a.text(0, "objname");
        if (objname.isEmpty()) {
            Rows rows;
            Statement s(session.m_db, QStringLiteral("SELECT name, uid, xtype FROM %1.sysobjects").arg(q));
            while (s.step())
                rows.append({s.text(0), ownerOf(int(s.integer(1))), objectTypeName(s.text(2))});
            std::sort(rows.begin(), rows.end(), [](const auto& l, const auto& r) {
                const int byType = compareCaseInsensitive(l[2].toString(), r[2].toString());
                return byType != 0 ? byType > 0 : compareCaseInsensitive(l[0].toString(), r[0].toString()) < 0;
            });
            session.emitRows(sink, {col("nvarchar", 128, "Name"), col("nvarchar", 128, "Owner"), col("nvarchar", 31, "Object_type")}, rows);
            const Rows types = userTypes(QString());
            if (!types.isEmpty())
                session.emitRows(sink, typeColumns("User_type"), types);
            return 0;
        }
        // a user type's name describes the type
        if (splitName(objname).size() == 1 && !findObject(session.m_db, schema, objname).valid()) {
            const Rows type = userTypes(objname);
            if (!type.isEmpty()) {
                session.emitRows(sink, typeColumns("Type_name"), type);
                return 0;
            }
        }
        const ObjectInfo o = requireObject(objname);
        const QVariant created = queryValue(session.m_db, QStringLiteral("SELECT crdate FROM %1.sysobjects WHERE id = ?1").arg(q), {o.id});
        session.emitRows(sink, {col("nvarchar", 128, "Name"), col("nvarchar", 128, "Owner"), col("nvarchar", 31, "Type"), col("datetime", 0, "Created_datetime")},
                 {{o.name, ownerOf(o.uid), objectTypeName(o.xtype), session.toWireValue(created, TypeSpec::parse(QStringLiteral("datetime")))}});
        const bool hasColumns = o.xtype == QLatin1String("U") || o.xtype == QLatin1String("S") || o.xtype == QLatin1String("V")
            || o.xtype == QLatin1String("IF") || o.xtype == QLatin1String("TF");
        if (hasColumns) {
            static const QStringList precScale = {"tinyint", "smallint", "decimal", "int", "real", "money", "float", "numeric", "smallmoney"};
            Rows rows;
            for (const HelpColumn& h : helpColumns(o.id)) {
                const TypeSpec& t = h.def.type;
                const QString base = t.text().section(u'(', 0, 0);
                const bool numeric = precScale.contains(base);
                const OdbcType odbc = odbcType(t, h.length);
                const bool fixedLength = t.typeId == TI::Char || t.typeId == TI::Binary || t.typeId == TI::VarChar || t.typeId == TI::VarBinary;
                rows.append({h.def.name, h.typeName, QStringLiteral("no"), h.length,
                             numeric ? QString::number(odbc.precision).leftJustified(5) : QStringLiteral("     "),
                             numeric ? QString::number(odbc.scale.isValid() ? odbc.scale.toInt() : 0).leftJustified(5) : QStringLiteral("     "),
                             h.def.nullable ? QStringLiteral("yes") : QStringLiteral("no"),
                             isCharacterOrBinary(t) ? QStringLiteral("no") : QStringLiteral("(n/a)"),
                             fixedLength ? (h.def.nullable ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("(n/a)"),
                             h.collation.isEmpty() ? QVariant() : QVariant(h.collation)});
            }
            session.emitRows(sink, {col("sysname", 0, "Column_name"), col("sysname", 0, "Type"), col("varchar", 35, "Computed"), col("int", 0, "Length"),
                            col("char", 5, "Prec"), col("char", 5, "Scale"), col("varchar", 35, "Nullable"), col("varchar", 35, "TrimTrailingBlanks"),
                            col("varchar", 35, "FixedLenNullInSource"), col("sysname", 0, "Collation")},
                     rows);
        }
        if (o.xtype == QLatin1String("P") || o.xtype == QLatin1String("FN") || o.xtype == QLatin1String("IF") || o.xtype == QLatin1String("TF")) {
            Rows rows;
            Statement s(session.m_db, QStringLiteral("SELECT c.name, t.name, c.length, c.prec, c.xscale, c.colid FROM %1.syscolumns c LEFT JOIN %1.systypes t "
                                             "ON t.xusertype = c.xusertype WHERE c.id = ?1 AND c.name LIKE '@%' ORDER BY c.colid").arg(q));
            s.bind(1, o.id);
            while (s.step())
                rows.append({s.text(0), s.text(1), s.value(2), s.value(3), s.value(4), s.value(5)});
            if (!rows.isEmpty())
                session.emitRows(sink, {col("sysname", 0, "Parameter_name"), col("sysname", 0, "Type"), col("smallint", 0, "Length"), col("int", 0, "Prec"),
                                col("int", 0, "Scale"), col("int", 0, "Param_order")},
                         rows);
        }
        if (!hasColumns || o.xtype == QLatin1String("IF"))
            return 0;
        QList<QVariant> identity{QStringLiteral("No identity column defined."), QVariant(), QVariant(), QVariant()};
        QVariant rowGuid = QStringLiteral("No rowguidcol column defined.");
        for (const ColumnDef& c : tableColumns(session.m_db, schema, o.id)) {
            if (c.identity)
                identity = {c.name, QVariant::fromValue(sql::Decimal::fromString(QString::number(c.seed))),
                            QVariant::fromValue(sql::Decimal::fromString(QString::number(c.increment))), 0};
            if (c.rowGuid)
                rowGuid = c.name;
        }
        session.emitRows(sink, {col("sysname", 0, "Identity"), TypeSpec::parse(QStringLiteral("numeric"), 38, 0).column(QStringLiteral("Seed")),
                        TypeSpec::parse(QStringLiteral("numeric"), 38, 0).column(QStringLiteral("Increment")), col("int", 0, "Not For Replication")},
                 {identity});
        session.emitRows(sink, {col("sysname", 0, "RowGuidCol")}, {{rowGuid}});
        if (o.xtype != QLatin1String("U") && o.xtype != QLatin1String("S"))
            return 0;
        session.emitRows(sink, {col("sysname", 0, "Data_located_on_filegroup")}, {{QStringLiteral("PRIMARY")}});
        if (o.xtype == QLatin1String("U")) {
            helpIndex(o);
            helpConstraint(o, false);
        }
        return 0;
    }

    int sp_columns()
    {
        const QString tablePattern = a.text(0, "table_name");
        const QString ownerPattern = a.text(1, "table_owner");
        const QString qualifier = a.text(2, "table_qualifier");
        const QString columnPattern = a.text(3, "column_name");
        // ODBC 3 names date and time types by their own codes (93, 91, 92); ODBC 2 by 11 with a subcode
        const bool odbc3 = a.value(4, "ODBCVer").toInt() >= 3;
        if (!qualifier.isEmpty() && compareCaseInsensitive(qualifier, session.m_database) != 0)
            throw SqlError(15250, 16, QStringLiteral("The database name component of the object qualifier must be the name of the current database."));
        const QRegularExpression tableRx = likePattern(tablePattern);
        const QRegularExpression ownerRx = likePattern(ownerPattern.isEmpty() ? QStringLiteral("%") : ownerPattern);
        const QRegularExpression columnRx = likePattern(columnPattern.isEmpty() ? QStringLiteral("%") : columnPattern);
        QList<ObjectInfo> tables;
        {
            Statement s(session.m_db, QStringLiteral("SELECT id FROM %1.sysobjects WHERE xtype IN ('U ','S ','V ','IF','TF')").arg(q));
            while (s.step()) {
                const ObjectInfo o = findObject(session.m_db, schema, s.integer(0));
                if (tableRx.match(o.name).hasMatch() && ownerRx.match(ownerOf(o.uid)).hasMatch())
                    tables.append(o);
            }
        }
        std::sort(tables.begin(), tables.end(), [&](const ObjectInfo& l, const ObjectInfo& r) { return compareCaseInsensitive(l.name, r.name) < 0; });
        Rows rows;
        for (const ObjectInfo& o : tables) {
            for (const HelpColumn& h : helpColumns(o.id)) {
                if (!columnRx.match(h.def.name).hasMatch())
                    continue;
                const TypeSpec& t = h.def.type;
                const OdbcType odbc = odbcType(t, h.length);
                const bool datetime = t.typeId == TI::DateTime || t.typeId == TI::SmallDateTime;
                const bool chars = isCharacterOrBinary(t) || t.typeId == TI::Text || t.typeId == TI::NText || t.typeId == TI::Image;
                const QString typeName = h.def.identity ? h.typeName + QStringLiteral(" identity") : h.typeName;
                const int dataType = datetime && odbc3 ? 93 : odbc.dataType;
                rows.append({session.m_database, ownerOf(o.uid), o.name, h.def.name, dataType, typeName, odbc.precision, odbc.length, odbc.scale, odbc.radix,
                             h.def.nullable ? 1 : 0, QVariant(), h.def.defaultText.isEmpty() ? QVariant() : QVariant(h.def.defaultText),
                             datetime ? 9 : odbc.dataType, datetime ? QVariant(3) : QVariant(), chars ? QVariant(odbc.length) : QVariant(), h.def.colid,
                             h.def.nullable ? QStringLiteral("YES") : QStringLiteral("NO"), h.def.nullable ? odbc.ssNullableType : odbc.ssDataType});
            }
        }
        session.emitRows(sink, {col("sysname", 0, "TABLE_QUALIFIER"), col("sysname", 0, "TABLE_OWNER"), col("sysname", 0, "TABLE_NAME"), col("sysname", 0, "COLUMN_NAME"),
                        col("smallint", 0, "DATA_TYPE"), col("sysname", 0, "TYPE_NAME"), col("int", 0, "PRECISION"), col("int", 0, "LENGTH"),
                        col("smallint", 0, "SCALE"), col("smallint", 0, "RADIX"), col("smallint", 0, "NULLABLE"), col("varchar", 254, "REMARKS"),
                        col("nvarchar", 4000, "COLUMN_DEF"), col("smallint", 0, "SQL_DATA_TYPE"), col("smallint", 0, "SQL_DATETIME_SUB"),
                        col("int", 0, "CHAR_OCTET_LENGTH"), col("int", 0, "ORDINAL_POSITION"), col("varchar", 254, "IS_NULLABLE"),
                        col("tinyint", 0, "SS_DATA_TYPE")},
                 rows);
        return 0;
    }

    int sp_tables()
    {
        const QString tablePattern = a.text(0, "table_name");
        const QString ownerPattern = a.text(1, "table_owner");
        const QString qualifier = a.text(2, "table_qualifier");
        const QString typeList = a.text(3, "table_type");
        if (!qualifier.isEmpty() && compareCaseInsensitive(qualifier, session.m_database) != 0)
            throw SqlError(15250, 16, QStringLiteral("The database name component of the object qualifier must be the name of the current database."));
        const QRegularExpression tableRx = likePattern(tablePattern.isEmpty() ? QStringLiteral("%") : tablePattern);
        const QRegularExpression ownerRx = likePattern(ownerPattern.isEmpty() ? QStringLiteral("%") : ownerPattern);
        // @table_type: a list such as "'TABLE','VIEW'"
        QSet<QString> wanted;
        for (QString t : typeList.split(u',', Qt::SkipEmptyParts)) {
            t = t.trimmed();
            if (t.startsWith(u'\'') && t.endsWith(u'\'') && t.size() >= 2)
                t = t.mid(1, t.size() - 2);
            wanted.insert(t.trimmed().toUpper());
        }
        Rows rows;
        Statement s(session.m_db, QStringLiteral("SELECT name, uid, xtype FROM %1.sysobjects WHERE xtype IN ('U ','S ','V ')").arg(q));
        while (s.step()) {
            const QString x = s.text(2).trimmed();
            const QString type = x == QLatin1String("U") ? QStringLiteral("TABLE") : x == QLatin1String("V") ? QStringLiteral("VIEW") : QStringLiteral("SYSTEM TABLE");
            const QString owner = ownerOf(int(s.integer(1)));
            if ((!wanted.isEmpty() && !wanted.contains(type)) || !tableRx.match(s.text(0)).hasMatch() || !ownerRx.match(owner).hasMatch())
                continue;
            rows.append({session.m_database, owner, s.text(0), type, QVariant()});
        }
        std::sort(rows.begin(), rows.end(), [](const auto& l, const auto& r) {
            for (int i : {3, 1, 2}) {
                const int c = compareCaseInsensitive(l[i].toString(), r[i].toString());
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        session.emitRows(sink, {col("sysname", 0, "TABLE_QUALIFIER"), col("sysname", 0, "TABLE_OWNER"), col("sysname", 0, "TABLE_NAME"),
                        col("varchar", 32, "TABLE_TYPE"), col("varchar", 254, "REMARKS")},
                 rows);
        return 0;
    }

    int sp_depends()
    {
        const ObjectInfo o = requireObject(a.text(0, "objname"));
        Rows uses;
        {
            Statement s(session.m_db, QStringLiteral("SELECT DISTINCT r.name, r.uid, r.xtype, d.resultobj, coalesce(d.readobj, 0) | coalesce(d.selall, 0), "
                                             "d.depnumber, d.depid FROM %1.sysdepends d JOIN %1.sysobjects r ON r.id = d.depid "
                                             "WHERE d.id = ?1 AND coalesce(d.deptype, 0) < 2").arg(q));
            s.bind(1, o.id);
            while (s.step()) {
                QVariant column;
                if (s.integer(5) > 0)
                    column = queryValue(session.m_db, QStringLiteral("SELECT name FROM %1.syscolumns WHERE id = ?1 AND colid = ?2").arg(q), {s.integer(6), s.integer(5)});
                uses.append({ownerOf(int(s.integer(1))) + u'.' + s.text(0), objectTypeName(s.text(2)), s.integer(3) ? QStringLiteral("yes") : QStringLiteral("no"),
                             s.integer(4) ? QStringLiteral("yes") : QStringLiteral("no"), column});
            }
        }
        Rows usedBy;
        {
            Statement s(session.m_db, QStringLiteral("SELECT DISTINCT r.name, r.uid, r.xtype FROM %1.sysdepends d JOIN %1.sysobjects r ON r.id = d.id "
                                             "WHERE d.depid = ?1 AND coalesce(d.deptype, 0) < 2").arg(q));
            s.bind(1, o.id);
            while (s.step())
                usedBy.append({ownerOf(int(s.integer(1))) + u'.' + s.text(0), objectTypeName(s.text(2))});
        }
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
        if (uses.isEmpty() && usedBy.isEmpty()) {
            info(15461, QStringLiteral("Object does not reference any object, and no objects reference it."));
            return 0;
        }
        if (!uses.isEmpty()) {
            info(15459, QStringLiteral("In the current database, the specified object references the following:"));
            session.emitRows(sink, {col("nvarchar", 257, "name"), col("nvarchar", 16, "type"), col("nvarchar", 7, "updated"), col("nvarchar", 8, "selected"),
                            col("sysname", 0, "column")},
                     uses);
        }
        if (!usedBy.isEmpty()) {
            info(15460, QStringLiteral("In the current database, the specified object is referenced by the following:"));
            session.emitRows(sink, {col("nvarchar", 257, "name"), col("nvarchar", 16, "type")}, usedBy);
        }
        return 0;
    }
};

void EngineSession::registerHelpProcedures(ProcedureRegistry& registry)
{
    registry.add({"sp_helptrigger"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_helptrigger>);
    registry.add({"sp_helpindex"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_helpindex>);
    registry.add({"sp_helpconstraint"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_helpconstraint>);
    registry.add({"sp_helptext"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_helptext>);
    registry.add({"sp_help"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_help>);
    registry.add({"sp_columns"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_columns>);
    registry.add({"sp_tables"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_tables>);
    registry.add({"sp_depends"}, &runProcedure<HelpProcedures, &HelpProcedures::sp_depends>);
}

} // namespace tessaly::sandbox
