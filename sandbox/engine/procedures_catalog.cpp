// The catalogue procedures ODBC and OLE DB clients call: sp_columns and sp_tables, with the result
// sets and ODBC type codes SQL Server 2000 returns.
#include <QSet>

#include "sandbox/engine/catalog_lookups.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

using Rows = QList<QList<QVariant>>;

} // namespace

// The schema and q members use the session that the ProcedureFamily base already holds, since
// bases are built before members; q must stay declared after schema because members are
// initialised in declaration order. Both procedures then read sysobjects in the current database's
// schema.
struct EngineSession::CatalogProcedures : ProcedureFamily {
    const QString schema = session.schemaForDatabase(session.m_database);
    const QString q = quoteId(schema);

    // Gathers the objects whose name and owner match, sorts them by name, then expands each one's
    // described columns through the column pattern. All rows are built before emitRows sends the
    // 19-column result, and the procedure returns 0.
    int sp_columns()
    {
        const QString tablePattern = args.text(0, "table_name");
        const QString ownerPattern = args.text(1, "table_owner");
        const QString qualifier = args.text(2, "table_qualifier");
        const QString columnPattern = args.text(3, "column_name");
        // ODBC 3 names date and time types by their own codes (93, 91, 92); ODBC 2 by 11 with a subcode
        const bool odbc3 = args.value(4, "ODBCVer").toInt() >= 3;
        // An empty qualifier is accepted. Any other value must equal the current database name,
        // compared without case, or error 15250 at severity 16 is raised before any lookup.
        if (!qualifier.isEmpty() && compareCaseInsensitive(qualifier, session.m_database) != 0)
            throw SqlError(15250, 16, QStringLiteral("The database name component of the object qualifier must be the name of the current database."));
        const QRegularExpression tableRx = likePattern(tablePattern);
        // An empty owner or column pattern becomes "%", so leaving out either argument filters
        // nothing on that field.
        const QRegularExpression ownerRx = likePattern(ownerPattern.isEmpty() ? QStringLiteral("%") : ownerPattern);
        const QRegularExpression columnRx = likePattern(columnPattern.isEmpty() ? QStringLiteral("%") : columnPattern);
        QList<ObjectInfo> tables;
        {
            // Besides tables and views, the one- and two-letter kinds listed here also bring in
            // objects of kind IF and TF, so their described columns are reported too.
            Statement s(session.m_db, QStringLiteral("SELECT id FROM %1.sysobjects WHERE xtype IN ('U ','S ','V ','IF','TF')").arg(q));
            while (s.step()) {
                const ObjectInfo o = findObject(session.m_db, schema, s.integer(0));
                // The owner name is looked up per object through its uid, and the owner pattern is
                // applied to that name, not to the uid.
                if (tableRx.match(o.name).hasMatch() && ownerRx.match(ownerName(session.m_db, q, o.uid)).hasMatch())
                    tables.append(o);
            }
        }
        // The order is by object name alone, case-insensitively. std::sort is not stable, so two
        // owners' objects with the same name have no fixed order between them.
        std::sort(tables.begin(), tables.end(), [&](const ObjectInfo& l, const ObjectInfo& r) { return compareCaseInsensitive(l.name, r.name) < 0; });
        Rows rows;
        for (const ObjectInfo& o : tables) {
            for (const HelpColumn& h : describedColumns(session.m_db, schema, o.id)) {
                if (!columnRx.match(h.def.name).hasMatch())
                    continue;
                const TypeSpec& t = h.def.type;
                const OdbcType odbc = odbcType(t, h.length);
                const bool datetime = t.typeId == TI::DateTime || t.typeId == TI::SmallDateTime;
                const bool chars = isCharacterOrBinary(t) || t.typeId == TI::Text || t.typeId == TI::NText || t.typeId == TI::Image;
                // Identity columns report their type name with " identity" appended, for example
                // "int identity", the same spelling sp_datatype_info lists.
                const QString typeName = h.def.identity ? h.typeName + QStringLiteral(" identity") : h.typeName;
                const int dataType = datetime && odbc3 ? 93 : odbc.dataType;
                // Values follow the declared result columns in order. REMARKS is always NULL, and
                // COLUMN_DEF is NULL when there is no default text. Both date types get
                // SQL_DATA_TYPE 9 with subcode 3 whatever ODBCVer says. CHAR_OCTET_LENGTH is
                // filled only for character, binary, text, ntext and image types. SS_DATA_TYPE
                // takes the nullable variant when the column allows NULL.
                rows.append({session.m_database, ownerName(session.m_db, q, o.uid), o.name, h.def.name, dataType, typeName, odbc.precision, odbc.length, odbc.scale, odbc.radix,
                             h.def.nullable ? 1 : 0, QVariant(), h.def.defaultText.isEmpty() ? QVariant() : QVariant(h.def.defaultText),
                             datetime ? 9 : odbc.dataType, datetime ? QVariant(3) : QVariant(), chars ? QVariant(odbc.length) : QVariant(), h.def.colid,
                             h.def.nullable ? QStringLiteral("YES") : QStringLiteral("NO"), h.def.nullable ? odbc.ssNullableType : odbc.ssDataType});
            }
        }
        session.emitRows(sink, {resultColumn("sysname", 0, "TABLE_QUALIFIER"), resultColumn("sysname", 0, "TABLE_OWNER"), resultColumn("sysname", 0, "TABLE_NAME"), resultColumn("sysname", 0, "COLUMN_NAME"),
                        resultColumn("smallint", 0, "DATA_TYPE"), resultColumn("sysname", 0, "TYPE_NAME"), resultColumn("int", 0, "PRECISION"), resultColumn("int", 0, "LENGTH"),
                        resultColumn("smallint", 0, "SCALE"), resultColumn("smallint", 0, "RADIX"), resultColumn("smallint", 0, "NULLABLE"), resultColumn("varchar", 254, "REMARKS"),
                        resultColumn("nvarchar", 4000, "COLUMN_DEF"), resultColumn("smallint", 0, "SQL_DATA_TYPE"), resultColumn("smallint", 0, "SQL_DATETIME_SUB"),
                        resultColumn("int", 0, "CHAR_OCTET_LENGTH"), resultColumn("int", 0, "ORDINAL_POSITION"), resultColumn("varchar", 254, "IS_NULLABLE"),
                        resultColumn("tinyint", 0, "SS_DATA_TYPE")},
                 rows);
        return 0;
    }

    int sp_tables()
    {
        const QString tablePattern = args.text(0, "table_name");
        const QString ownerPattern = args.text(1, "table_owner");
        const QString qualifier = args.text(2, "table_qualifier");
        const QString typeList = args.text(3, "table_type");
        if (!qualifier.isEmpty() && compareCaseInsensitive(qualifier, session.m_database) != 0)
            throw SqlError(15250, 16, QStringLiteral("The database name component of the object qualifier must be the name of the current database."));
        // Unlike sp_columns, an empty table pattern here also becomes "%", so calling with no
        // arguments lists every table and view.
        const QRegularExpression tableRx = likePattern(tablePattern.isEmpty() ? QStringLiteral("%") : tablePattern);
        const QRegularExpression ownerRx = likePattern(ownerPattern.isEmpty() ? QStringLiteral("%") : ownerPattern);
        // @table_type: a list such as "'TABLE','VIEW'"
        QSet<QString> wanted;
        // For example "'TABLE', 'VIEW'" splits into "'TABLE'" and " 'VIEW'". Trimming, stripping
        // the quotes and upper-casing give TABLE and VIEW. Unquoted entries are accepted as they
        // are. An empty list leaves the set empty, which turns the type filter off.
        for (QString t : typeList.split(u',', Qt::SkipEmptyParts)) {
            t = t.trimmed();
            // A lone quote character both starts and ends with a quote, so the size check is
            // needed to leave it unstripped.
            if (t.startsWith(u'\'') && t.endsWith(u'\'') && t.size() >= 2)
                t = t.mid(1, t.size() - 2);
            wanted.insert(t.trimmed().toUpper());
        }
        Rows rows;
        // Only kinds U, S and V are read here, so the functions that sp_columns describes never
        // appear in this list.
        Statement s(session.m_db, QStringLiteral("SELECT name, uid, xtype FROM %1.sysobjects WHERE xtype IN ('U ','S ','V ')").arg(q));
        while (s.step()) {
            const QString x = s.text(2).trimmed();
            // The trimmed kind maps U to TABLE and V to VIEW. Every other kind read by this query,
            // which is only S, becomes SYSTEM TABLE.
            const QString type = x == QLatin1String("U") ? QStringLiteral("TABLE") : x == QLatin1String("V") ? QStringLiteral("VIEW") : QStringLiteral("SYSTEM TABLE");
            const QString owner = ownerName(session.m_db, q, int(s.integer(1)));
            if ((!wanted.isEmpty() && !wanted.contains(type)) || !tableRx.match(s.text(0)).hasMatch() || !ownerRx.match(owner).hasMatch())
                continue;
            rows.append({session.m_database, owner, s.text(0), type, QVariant()});
        }
        // Rows are ordered by TABLE_TYPE, then owner, then name, all without case. This puts
        // SYSTEM TABLE rows first, then TABLE rows, then VIEW rows.
        std::sort(rows.begin(), rows.end(), [](const auto& l, const auto& r) {
            for (int i : {3, 1, 2}) {
                const int c = compareCaseInsensitive(l[i].toString(), r[i].toString());
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        session.emitRows(sink, {resultColumn("sysname", 0, "TABLE_QUALIFIER"), resultColumn("sysname", 0, "TABLE_OWNER"), resultColumn("sysname", 0, "TABLE_NAME"),
                        resultColumn("varchar", 32, "TABLE_TYPE"), resultColumn("varchar", 254, "REMARKS")},
                 rows);
        return 0;
    }
};

// Each procedure name is bound to a runProcedure instantiation for its member function; that
// instantiation is what the registry calls by name.
void EngineSession::registerCatalogProcedures(ProcedureRegistry& registry)
{
    registry.add({"sp_columns"}, &runProcedure<CatalogProcedures, &CatalogProcedures::sp_columns>);
    registry.add({"sp_tables"}, &runProcedure<CatalogProcedures, &CatalogProcedures::sp_tables>);
}

} // namespace tessaly::sandbox
