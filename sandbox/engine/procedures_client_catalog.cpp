// The rest of the catalogue procedures ODBC and JDBC drivers call, with SQL Server 2000's result
// columns and parameter names: keys, statistics, special columns, procedures and their columns,
// data types, privileges and databases. Name patterns are matched as data, never put into SQL.
#include <QRegularExpression>

#include "sandbox/engine/catalog_lookups.h"
#include "sandbox/engine/collect_sink.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/information_schema.h"
#include "sandbox/engine/maintenance_runner.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

using Rows = QList<QList<QVariant>>;

// One row of sp_datatype_info: a type as ODBC describes it.
struct DataTypeInfo {
    // The name also fills LOCAL_TYPE_NAME in each emitted row.
    const char* name;
    int dataType;
    int precision;
    // A null prefix, suffix or createParams pointer is emitted as SQL NULL through orNull.
    const char* prefix;
    const char* suffix;
    const char* createParams;
    int caseSensitive;
    int searchable;
    int unsignedAttribute; // -1: not a number
    int money;
    int autoIncrement;     // -1: not applicable
    int minimumScale;      // -1: NULL
    int maximumScale;
    int radix;             // 0: NULL
    // Emitted unchanged as the last column, USERTYPE.
    int usertype;
};

// Entries are listed in ascending ODBC 2 data type code. That order is emitted as it stands for
// ODBC 2 clients, and sp_datatype_info re-sorts it for ODBC 3. Both datetime entries carry code 11
// and are remapped to 93 at emit time.
const DataTypeInfo DataTypes[] = {
    {"sql_variant", -150, 8000, nullptr, nullptr, nullptr, 0, 2, -1, 0, -1, 0, 0, 10, 0},
    {"uniqueidentifier", -11, 36, "'", "'", nullptr, 0, 2, -1, 0, -1, -1, -1, 0, 0},
    {"ntext", -10, 1073741823, "N'", "'", nullptr, 0, 1, -1, 0, -1, -1, -1, 0, 0},
    {"nvarchar", -9, 4000, "N'", "'", "max length", 0, 3, -1, 0, -1, -1, -1, 0, 0},
    {"sysname", -9, 128, "N'", "'", nullptr, 0, 3, -1, 0, -1, -1, -1, 0, 18},
    {"nchar", -8, 4000, "N'", "'", "length", 0, 3, -1, 0, -1, -1, -1, 0, 0},
    {"bit", -7, 1, nullptr, nullptr, nullptr, 0, 2, -1, 0, -1, 0, 0, 0, 16},
    {"tinyint", -6, 3, nullptr, nullptr, nullptr, 0, 2, 1, 0, 0, 0, 0, 10, 5},
    {"tinyint identity", -6, 3, nullptr, nullptr, nullptr, 0, 2, 1, 0, 1, 0, 0, 10, 5},
    {"bigint", -5, 19, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, 0, 0, 10, 0},
    {"bigint identity", -5, 19, nullptr, nullptr, nullptr, 0, 2, 0, 0, 1, 0, 0, 10, 0},
    {"image", -4, 2147483647, "0x", nullptr, nullptr, 0, 0, -1, 0, -1, -1, -1, 0, 20},
    {"varbinary", -3, 8000, "0x", nullptr, "max length", 0, 2, -1, 0, -1, -1, -1, 0, 4},
    {"binary", -2, 8000, "0x", nullptr, "length", 0, 2, -1, 0, -1, -1, -1, 0, 3},
    {"timestamp", -2, 8, "0x", nullptr, nullptr, 0, 2, -1, 0, -1, -1, -1, 0, 80},
    {"text", -1, 2147483647, "'", "'", nullptr, 0, 1, -1, 0, -1, -1, -1, 0, 19},
    {"char", 1, 8000, "'", "'", "length", 0, 3, -1, 0, -1, -1, -1, 0, 1},
    {"numeric", 2, 38, nullptr, nullptr, "precision,scale", 0, 2, 0, 0, 0, 0, 38, 10, 10},
    {"numeric() identity", 2, 38, nullptr, nullptr, "precision", 0, 2, 0, 0, 1, 0, 0, 10, 10},
    {"decimal", 3, 38, nullptr, nullptr, "precision,scale", 0, 2, 0, 0, 0, 0, 38, 10, 24},
    {"money", 3, 19, "$", nullptr, nullptr, 0, 2, 0, 1, 0, 4, 4, 10, 11},
    {"smallmoney", 3, 10, "$", nullptr, nullptr, 0, 2, 0, 1, 0, 4, 4, 10, 21},
    {"decimal() identity", 3, 38, nullptr, nullptr, "precision", 0, 2, 0, 0, 1, 0, 0, 10, 24},
    {"int", 4, 10, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, 0, 0, 10, 7},
    {"int identity", 4, 10, nullptr, nullptr, nullptr, 0, 2, 0, 0, 1, 0, 0, 10, 7},
    {"smallint", 5, 5, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, 0, 0, 10, 6},
    {"smallint identity", 5, 5, nullptr, nullptr, nullptr, 0, 2, 0, 0, 1, 0, 0, 10, 6},
    {"float", 6, 15, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, -1, -1, 2, 8},
    {"real", 7, 7, nullptr, nullptr, nullptr, 0, 2, 0, 0, 0, -1, -1, 2, 23},
    {"datetime", 11, 23, "'", "'", nullptr, 0, 3, -1, 0, -1, 3, 3, 0, 12},
    {"smalldatetime", 11, 16, "'", "'", nullptr, 0, 3, -1, 0, -1, 0, 0, 0, 22},
    {"varchar", 12, 8000, "'", "'", "max length", 0, 3, -1, 0, -1, -1, -1, 0, 2},
};

// Turns a null pointer into a NULL value and any other pointer into a Latin-1 string.
QVariant orNull(const char* text)
{
    return text ? QVariant(QString::fromLatin1(text)) : QVariant();
}

// Maps a sentinel to NULL and keeps every other value. For example orNull(-1, -1) is NULL, while
// orNull(0, -1) is 0.
QVariant orNull(int value, int none)
{
    return value == none ? QVariant() : QVariant(value);
}

// Parses compact type strings into result columns. "varchar(254)" gives base "varchar" and length
// 254, because chopped(1) drops the closing parenthesis; "sysname" gives length 0. The QByteArray
// keeps the base text alive while resultColumn reads its pointer.
QList<sql::ColumnInfo> columns(std::initializer_list<std::pair<const char*, const char*>> names)
{
    QList<sql::ColumnInfo> out;
    for (const auto& [name, type] : names) {
        const QString t = QString::fromLatin1(type);
        const qsizetype open = t.indexOf(u'(');
        const QByteArray base = (open < 0 ? t : t.left(open)).toLatin1();
        out.append(resultColumn(base.constData(), open < 0 ? 0 : t.mid(open + 1).chopped(1).toInt(), name));
    }
    return out;
}

// Compares rows on the listed indices in turn and returns at the first difference; false for equal
// rows keeps the ordering strict. The left value's type decides the comparison: Int or LongLong
// values compare numerically, so KEY_SEQ 2 sorts before 10, where string order would put "10"
// first. Everything else compares as case-insensitive text.
bool sortByColumns(const QList<QVariant>& l, const QList<QVariant>& r, std::initializer_list<int> order)
{
    for (int i : order) {
        const bool number = l[i].typeId() == QMetaType::Int || l[i].typeId() == QMetaType::LongLong;
        const int c = number ? (l[i].toLongLong() < r[i].toLongLong() ? -1 : l[i].toLongLong() > r[i].toLongLong() ? 1 : 0)
                             : compareCaseInsensitive(l[i].toString(), r[i].toString());
        if (c != 0)
            return c < 0;
    }
    return false;
}

} // namespace

struct EngineSession::ClientCatalogProcedures : ProcedureFamily {
    const QString schema = session.schemaForDatabase(session.m_database);
    const QString q = quoteId(schema);

    // Raises error 15250 unless the qualifier argument is empty or names the current database,
    // ignoring case.
    void requireCurrentQualifier(int index, const char* name)
    {
        const QString qualifier = args.text(index, name);
        if (!qualifier.isEmpty() && compareCaseInsensitive(qualifier, session.m_database) != 0)
            throw SqlError(15250, 16, QStringLiteral("The database name component of the object qualifier must be the name of the current database."));
    }

    // An empty argument becomes "%", so leaving out a pattern matches every name.
    QRegularExpression pattern(int index, const char* name)
    {
        const QString p = args.text(index, name);
        return likePattern(p.isEmpty() ? QStringLiteral("%") : p);
    }

    QString owner(int uid) { return ownerName(session.m_db, q, uid); }

    // Visibility is checked for the principal that principalOfSchema returns for the current
    // schema.
    bool visible(const ObjectInfo& o) { return session.objectVisible(session.principalOfSchema(schema), o); }

    // The visible objects of the kinds whose name and owner match, by owner and name.
    QList<ObjectInfo> matching(const QStringList& xtypes, const QRegularExpression& nameRx, const QRegularExpression& ownerRx)
    {
        QList<ObjectInfo> out;
        // Every sysobjects row is read and filtered here in C++, so the caller's patterns never
        // reach SQL text. Each id costs one findObject lookup.
        Statement s(session.m_db, QStringLiteral("SELECT id FROM %1.sysobjects").arg(q));
        while (s.step()) {
            const ObjectInfo o = findObject(session.m_db, schema, s.integer(0));
            if (xtypes.contains(o.xtype) && nameRx.match(o.name).hasMatch() && ownerRx.match(owner(o.uid)).hasMatch() && visible(o))
                out.append(o);
        }
        // Orders by owner name, then object name, both without case. owner() is queried again on
        // each comparison.
        std::sort(out.begin(), out.end(), [&](const ObjectInfo& l, const ObjectInfo& r) {
            const int c = compareCaseInsensitive(owner(l.uid), owner(r.uid));
            return c != 0 ? c < 0 : compareCaseInsensitive(l.name, r.name) < 0;
        });
        return out;
    }

    // The visible procedures and functions a name pattern and an owner pattern match; a name may
    // carry its group number, "name;1".
    QList<ObjectInfo> modules(const char* nameArgument, const char* ownerArgument)
    {
        // Only the part before ";" is used as the pattern, so "proc;1" matches "proc" and the
        // group number is ignored.
        const QString namePattern = args.text(0, nameArgument).section(u';', 0, 0);
        return matching({"P", "FN", "IF", "TF"}, likePattern(namePattern.isEmpty() ? QStringLiteral("%") : namePattern), pattern(1, ownerArgument));
    }

    // The one table a procedure names exactly (with an optional owner); invalid when none.
    ObjectInfo exactTable(int index, const char* name, int ownerIndex, const char* ownerName)
    {
        const QString table = args.text(index, name);
        const QString wantedOwner = args.text(ownerIndex, ownerName);
        // Passing "%" for both patterns makes every visible table, view and system table a
        // candidate. The name is then compared exactly, ignoring case, so LIKE wildcards in the
        // argument are treated as plain characters. With no owner given, the first match in owner
        // order wins.
        for (const ObjectInfo& o : matching({"U", "V", "S"}, likePattern(QStringLiteral("%")), likePattern(QStringLiteral("%"))))
            if (compareCaseInsensitive(o.name, table) == 0 && (wantedOwner.isEmpty() || compareCaseInsensitive(owner(o.uid), wantedOwner) == 0))
                return o;
        return {};
    }

    // ---------------------------------------------------------------- sp_pkeys
    int sp_pkeys()
    {
        requireCurrentQualifier(2, "table_qualifier");
        Rows rows;
        const ObjectInfo t = exactTable(0, "table_name", 1, "table_owner");
        if (t.valid()) {
            // Finds the PK constraint object whose parent is the table and joins it to the index
            // of the same name. Ordering by keyno makes KEY_SEQ ascend.
            Statement s(session.m_db, QStringLiteral("SELECT c.name, k.keyno, o.name FROM %1.sysobjects o JOIN %1.sysindexes i ON i.id = o.parent_obj AND i.name = o.name "
                                                     "JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid "
                                                     "WHERE o.parent_obj = ?1 AND rtrim(o.xtype) = 'PK' ORDER BY k.keyno").arg(q));
            s.bind(1, t.id);
            while (s.step())
                rows.append({session.m_database, owner(t.uid), t.name, s.text(0), s.integer(1), s.text(2)});
        }
        session.emitRows(sink, columns({{"TABLE_QUALIFIER", "sysname"}, {"TABLE_OWNER", "sysname"}, {"TABLE_NAME", "sysname"}, {"COLUMN_NAME", "sysname"},
                                        {"KEY_SEQ", "smallint"}, {"PK_NAME", "sysname"}}), rows);
        return 0;
    }

    // ---------------------------------------------------------------- sp_fkeys
    int sp_fkeys()
    {
        requireCurrentQualifier(2, "pktable_qualifier");
        requireCurrentQualifier(5, "fktable_qualifier");
        // Either side can be named. Whichever table is left out stays a default ObjectInfo, is
        // bound as NULL below, and so drops its filter from the query.
        const bool byPrimary = args.given(0, "pktable_name");
        if (!byPrimary && !args.given(3, "fktable_name"))
            throw SqlError(15252, 16, QStringLiteral("Either the primary key table name or the foreign key table name must be specified."));
        const ObjectInfo pk = byPrimary ? exactTable(0, "pktable_name", 1, "pktable_owner") : ObjectInfo();
        const ObjectInfo fk = args.given(3, "fktable_name") ? exactTable(3, "fktable_name", 4, "fktable_owner") : ObjectInfo();
        Rows rows;
        // A table that is named but not found gives an empty result, not an error.
        if ((!byPrimary || pk.valid()) && (!args.given(3, "fktable_name") || fk.valid())) {
            // The PK_NAME subquery looks up the PK or UQ constraint on the referenced index. When
            // none exists it yields NULL.
            Statement s(session.m_db, QStringLiteral(
                                          "SELECT r.rkeyid, rc.name, r.fkeyid, fc.name, f.keyno, o.status, o.name, "
                                          "(SELECT u.name FROM %1.sysobjects u JOIN %1.sysindexes i ON i.id = u.parent_obj AND i.name = u.name "
                                          " WHERE i.id = r.rkeyid AND i.indid = r.rkeyindid AND rtrim(u.xtype) IN ('PK', 'UQ')) "
                                          "FROM %1.sysreferences r JOIN %1.sysobjects o ON o.id = r.constid JOIN %1.sysforeignkeys f ON f.constid = r.constid "
                                          "JOIN %1.syscolumns fc ON fc.id = f.fkeyid AND fc.colid = f.fkey JOIN %1.syscolumns rc ON rc.id = f.rkeyid AND rc.colid = f.rkey "
                                          "WHERE (?1 IS NULL OR r.rkeyid = ?1) AND (?2 IS NULL OR r.fkeyid = ?2)").arg(q));
            // Binding NULL makes "?1 IS NULL" or "?2 IS NULL" true, so an unnamed side does not
            // restrict the rows.
            s.bind(1, pk.valid() ? QVariant(pk.id) : QVariant()).bind(2, fk.valid() ? QVariant(fk.id) : QVariant());
            while (s.step()) {
                const ObjectInfo p = findObject(session.m_db, schema, s.integer(0));
                const ObjectInfo f = findObject(session.m_db, schema, s.integer(2));
                const qint64 status = s.integer(5);
                // UPDATE_RULE and DELETE_RULE are 0 when their status bit is set and 1 when it is
                // clear. DEFERRABILITY is always 7.
                rows.append({session.m_database, owner(p.uid), p.name, s.text(1), session.m_database, owner(f.uid), f.name, s.text(3), s.integer(4),
                             (status & 0x2000) ? 0 : 1, (status & 0x1000) ? 0 : 1, s.text(6), s.value(7), 7});
            }
        }
        // A lookup by primary table orders by the foreign-key table's qualifier, owner, name and
        // KEY_SEQ. A lookup by foreign table orders by the primary-key side's qualifier, owner and
        // name, then KEY_SEQ.
        std::sort(rows.begin(), rows.end(), [&](const auto& l, const auto& r) {
            return byPrimary ? sortByColumns(l, r, {4, 5, 6, 8}) : sortByColumns(l, r, {0, 1, 2, 8});
        });
        session.emitRows(sink, columns({{"PKTABLE_QUALIFIER", "sysname"}, {"PKTABLE_OWNER", "sysname"}, {"PKTABLE_NAME", "sysname"}, {"PKCOLUMN_NAME", "sysname"},
                                        {"FKTABLE_QUALIFIER", "sysname"}, {"FKTABLE_OWNER", "sysname"}, {"FKTABLE_NAME", "sysname"}, {"FKCOLUMN_NAME", "sysname"},
                                        {"KEY_SEQ", "smallint"}, {"UPDATE_RULE", "smallint"}, {"DELETE_RULE", "smallint"}, {"FK_NAME", "sysname"},
                                        {"PK_NAME", "sysname"}, {"DEFERRABILITY", "smallint"}}), rows);
        return 0;
    }

    // ---------------------------------------------------------------- sp_statistics
    int sp_statistics()
    {
        requireCurrentQualifier(2, "table_qualifier");
        const QRegularExpression indexRx = pattern(3, "index_name");
        // Only "Y", in any case and with surrounding spaces trimmed, restricts the result to
        // unique indexes; any other value lists all indexes.
        const bool uniqueOnly = args.text(4, "is_unique").trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
        Rows rows;
        const ObjectInfo t = exactTable(0, "table_name", 1, "table_owner");
        if (t.valid()) {
            // Rows are counted only for kind U. Views and system tables get a NULL cardinality.
            const QVariant count = t.xtype == QLatin1String("U") ? queryValue(session.m_db, QStringLiteral("SELECT count(*) FROM %1.%2").arg(q, quoteId(t.name))) : QVariant();
            // Pages are read from the sysindexes row with indid below 2. When there is no such
            // row, 0 is reported instead of NULL.
            const QVariant pages = queryValue(session.m_db, QStringLiteral("SELECT dpages FROM %1.sysindexes WHERE id = ?1 AND indid < 2").arg(q), {t.id});
            // The first row is the table's statistics row, with TYPE 0 and NULL index fields. It
            // is added before the index rows, and the sort below starts after it so it stays
            // first.
            rows.append({session.m_database, owner(t.uid), t.name, QVariant(), QVariant(), QVariant(), 0, QVariant(), QVariant(), QVariant(), count, pages.isValid() ? pages : QVariant(0), QVariant()});
            Statement s(session.m_db, QStringLiteral("SELECT i.name, i.indid, i.status, k.keyno, c.name FROM %1.sysindexes i JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
                                                     "JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid WHERE i.id = ?1 AND i.indid BETWEEN 1 AND 254").arg(q));
            s.bind(1, t.id);
            while (s.step()) {
                const bool unique = (s.integer(2) & 2) != 0;
                if ((uniqueOnly && !unique) || !indexRx.match(s.text(0)).hasMatch())
                    continue;
                // NON_UNIQUE is 0 for unique indexes. INDEX_QUALIFIER repeats the table name. TYPE
                // is 1 when indid is 1 and 3 for every other index.
                rows.append({session.m_database, owner(t.uid), t.name, unique ? 0 : 1, t.name, s.text(0), s.integer(1) == 1 ? 1 : 3, s.integer(3), s.text(4),
                             QStringLiteral("A"), count, pages.isValid() ? pages : QVariant(0), QVariant()});
            }
            // Index rows are ordered by NON_UNIQUE, TYPE, INDEX_NAME and SEQ_IN_INDEX, with the
            // integer columns compared as numbers.
            std::sort(rows.begin() + 1, rows.end(), [](const auto& l, const auto& r) { return sortByColumns(l, r, {3, 6, 5, 7}); });
        }
        session.emitRows(sink, columns({{"TABLE_QUALIFIER", "sysname"}, {"TABLE_OWNER", "sysname"}, {"TABLE_NAME", "sysname"}, {"NON_UNIQUE", "smallint"},
                                        {"INDEX_QUALIFIER", "sysname"}, {"INDEX_NAME", "sysname"}, {"TYPE", "smallint"}, {"SEQ_IN_INDEX", "smallint"},
                                        {"COLUMN_NAME", "sysname"}, {"COLLATION", "char(1)"}, {"CARDINALITY", "int"}, {"PAGES", "int"},
                                        {"FILTER_CONDITION", "varchar(128)"}}), rows);
        return 0;
    }

    // ---------------------------------------------------------------- sp_special_columns
    int sp_special_columns()
    {
        requireCurrentQualifier(2, "qualifier");
        // Col_type "V" asks for the timestamp columns. Any other value asks for the columns of the
        // best row identifier.
        const bool version = args.text(3, "col_type").trimmed().compare(QLatin1String("V"), Qt::CaseInsensitive) == 0;
        const bool odbc3 = args.value(6, "ODBCVer").toInt() >= 3;
        Rows rows;
        const ObjectInfo t = exactTable(0, "table_name", 1, "table_owner");
        if (t.valid()) {
            QSet<int> wanted;
            if (!version) {
                // the best row identifier: the primary key, else the first unique index
                Statement s(session.m_db, QStringLiteral("SELECT k.colid FROM %1.sysindexes i JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
                                                         "WHERE i.indid = (SELECT i2.indid FROM %1.sysindexes i2 LEFT JOIN %1.sysobjects o ON o.parent_obj = i2.id AND o.name = i2.name "
                                                         "AND rtrim(o.xtype) = 'PK' WHERE i2.id = ?1 AND (i2.status & 2) <> 0 AND i2.indid BETWEEN 1 AND 254 "
                                                         "ORDER BY o.id IS NULL, i2.indid LIMIT 1) AND i.id = ?1").arg(q));
                s.bind(1, t.id);
                while (s.step())
                    wanted.insert(int(s.integer(0)));
            }
            for (const HelpColumn& h : describedColumns(session.m_db, schema, t.id)) {
                const bool timestamp = h.def.type.typeId == TI::Timestamp;
                // When the table has no unique index, the wanted set is empty and a row-identifier
                // request returns no rows.
                if (version ? !timestamp : !wanted.contains(h.def.colid))
                    continue;
                const OdbcType odbc = odbcType(h.def.type, h.length);
                const bool datetime = h.def.type.typeId == TI::DateTime || h.def.type.typeId == TI::SmallDateTime;
                // SCOPE is 0 for row-identifier columns and NULL for version columns.
                // PSEUDO_COLUMN is always 1.
                rows.append({version ? QVariant() : QVariant(0), h.def.name, datetime && odbc3 ? 93 : odbc.dataType, h.typeName, odbc.precision, odbc.length, odbc.scale, 1});
            }
        }
        session.emitRows(sink, columns({{"SCOPE", "smallint"}, {"COLUMN_NAME", "sysname"}, {"DATA_TYPE", "smallint"}, {"TYPE_NAME", "sysname"},
                                        {"PRECISION", "int"}, {"LENGTH", "int"}, {"SCALE", "smallint"}, {"PSEUDO_COLUMN", "smallint"}}), rows);
        return 0;
    }

    // ---------------------------------------------------------------- sp_stored_procedures
    int sp_stored_procedures()
    {
        requireCurrentQualifier(2, "sp_qualifier");
        Rows rows;
        for (const ObjectInfo& o : modules("sp_name", "sp_owner"))
            rows.append({session.m_database, owner(o.uid), o.name + QStringLiteral(";1"), -1, -1, -1, QVariant(), 2});
        session.emitRows(sink, columns({{"PROCEDURE_QUALIFIER", "sysname"}, {"PROCEDURE_OWNER", "sysname"}, {"PROCEDURE_NAME", "nvarchar(134)"},
                                        {"NUM_INPUT_PARAMS", "int"}, {"NUM_OUTPUT_PARAMS", "int"}, {"NUM_RESULT_SETS", "int"}, {"REMARKS", "varchar(254)"},
                                        {"PROCEDURE_TYPE", "smallint"}}), rows);
        return 0;
    }

    // ---------------------------------------------------------------- sp_sproc_columns
    int sp_sproc_columns()
    {
        requireCurrentQualifier(2, "procedure_qualifier");
        const QRegularExpression columnRx = pattern(3, "column_name");
        const bool odbc3 = args.value(4, "ODBCVer").toInt() >= 3;
        Rows rows;
        // Applies the column pattern, then builds one 20-column row. Every entry is reported as
        // nullable, with NULLABLE 1 and IS_NULLABLE "YES", and has NULL REMARKS and COLUMN_DEF.
        auto add = [&](const ObjectInfo& o, const QString& column, int columnType, const TypeSpec& type, const QString& typeName, int bytes, int ordinal) {
            if (!columnRx.match(column).hasMatch())
                return;
            const OdbcType odbc = odbcType(type, bytes);
            const bool datetime = type.typeId == TI::DateTime || type.typeId == TI::SmallDateTime;
            const bool chars = isCharacterOrBinary(type) || type.typeId == TI::Text || type.typeId == TI::NText || type.typeId == TI::Image;
            rows.append({session.m_database, owner(o.uid), o.name + QStringLiteral(";1"), column, columnType, datetime && odbc3 ? 93 : odbc.dataType, typeName,
                         odbc.precision, odbc.length, odbc.scale, odbc.radix, 1, QVariant(), QVariant(), datetime ? 9 : odbc.dataType,
                         datetime ? QVariant(3) : QVariant(), chars ? QVariant(odbc.length) : QVariant(), ordinal, QStringLiteral("YES"), odbc.ssNullableType});
        };
        for (const ObjectInfo& o : modules("procedure_name", "procedure_owner")) {
            // Procedures return int. A function's return type is parsed from its visible module
            // text, and int is kept when that type cannot be parsed.
            if (o.xtype == QLatin1String("P") || o.xtype == QLatin1String("FN")) {
                TypeSpec result = TypeSpec::parse(QStringLiteral("int"));
                if (o.xtype == QLatin1String("FN")) {
                    const TypeSpec t = scalarReturnType(visibleModuleText(session.m_db, schema, o.id));
                    if (t.valid())
                        result = t;
                }
                add(o, QStringLiteral("@RETURN_VALUE"), 5, result, result.name, result.length, 0);
            } else {
                // Table-valued modules report a "table" return value with length 4. The int type
                // spec only fills in the numeric fields.
                add(o, QStringLiteral("@TABLE_RETURN_VALUE"), 3, TypeSpec::parse(QStringLiteral("int")), QStringLiteral("table"), 4, 0);
                rows.last()[5] = 0; // no ODBC type for a table
            }
            // Only described columns whose colid appears in the outputs map are treated as
            // parameters: COLUMN_TYPE is 2 when the map says output and 1 otherwise, and
            // ORDINAL_POSITION is the colid.
            const QHash<int, bool> output = parameterOutputs(session.m_db, schema, o.id);
            for (const HelpColumn& h : describedColumns(session.m_db, schema, o.id))
                if (output.contains(h.def.colid))
                    add(o, h.def.name, output.value(h.def.colid) ? 2 : 1, h.def.type, h.typeName, h.length, h.def.colid);
        }
        session.emitRows(sink, columns({{"PROCEDURE_QUALIFIER", "sysname"}, {"PROCEDURE_OWNER", "sysname"}, {"PROCEDURE_NAME", "nvarchar(134)"},
                                        {"COLUMN_NAME", "sysname"}, {"COLUMN_TYPE", "smallint"}, {"DATA_TYPE", "smallint"}, {"TYPE_NAME", "sysname"},
                                        {"PRECISION", "int"}, {"LENGTH", "int"}, {"SCALE", "smallint"}, {"RADIX", "smallint"}, {"NULLABLE", "smallint"},
                                        {"REMARKS", "varchar(254)"}, {"COLUMN_DEF", "nvarchar(4000)"}, {"SQL_DATA_TYPE", "smallint"},
                                        {"SQL_DATETIME_SUB", "smallint"}, {"CHAR_OCTET_LENGTH", "int"}, {"ORDINAL_POSITION", "int"},
                                        {"IS_NULLABLE", "varchar(254)"}, {"SS_DATA_TYPE", "tinyint"}}), rows);
        return 0;
    }

    // ---------------------------------------------------------------- sp_datatype_info
    int sp_datatype_info()
    {
        // A data_type of 0, or none at all, lists every type. Otherwise the filter runs after the
        // ODBC 3 remapping, so with ODBCVer 3 asking for 11 finds no datetime entries and asking
        // for 93 finds both.
        const int wanted = args.value(0, "data_type").toInt();
        const bool odbc3 = args.value(1, "ODBCVer").toInt() >= 3;
        Rows rows;
        for (const DataTypeInfo& d : DataTypes) {
            const bool datetime = d.dataType == 11;
            const int dataType = datetime && odbc3 ? 93 : d.dataType;
            if (wanted != 0 && wanted != dataType)
                continue;
            // NULLABLE is always 1 and INTERVAL_PRECISION always NULL. Both datetime entries get
            // SQL_DATA_TYPE 9 with subcode 3, as in sp_columns.
            rows.append({QString::fromLatin1(d.name), dataType, d.precision, orNull(d.prefix), orNull(d.suffix), orNull(d.createParams), 1, d.caseSensitive,
                         d.searchable, orNull(d.unsignedAttribute, -1), d.money, orNull(d.autoIncrement, -1), QString::fromLatin1(d.name),
                         orNull(d.minimumScale, -1), orNull(d.maximumScale, -1), datetime ? 9 : d.dataType, datetime ? QVariant(3) : QVariant(),
                         orNull(d.radix, 0), QVariant(), d.usertype});
        }
        // The stable sort moves the two datetime entries, now 93, after varchar (12) and keeps the
        // table order among equal codes: datetime stays ahead of smalldatetime, and int ahead of
        // int identity.
        if (odbc3)
            std::stable_sort(rows.begin(), rows.end(), [](const auto& l, const auto& r) { return l[1].toInt() < r[1].toInt(); });
        session.emitRows(sink, columns({{"TYPE_NAME", "sysname"}, {"DATA_TYPE", "smallint"}, {"PRECISION", "int"}, {"LITERAL_PREFIX", "varchar(32)"},
                                        {"LITERAL_SUFFIX", "varchar(32)"}, {"CREATE_PARAMS", "varchar(32)"}, {"NULLABLE", "smallint"},
                                        {"CASE_SENSITIVE", "smallint"}, {"SEARCHABLE", "smallint"}, {"UNSIGNED_ATTRIBUTE", "smallint"},
                                        {"MONEY", "smallint"}, {"AUTO_INCREMENT", "smallint"}, {"LOCAL_TYPE_NAME", "sysname"},
                                        {"MINIMUM_SCALE", "smallint"}, {"MAXIMUM_SCALE", "smallint"}, {"SQL_DATA_TYPE", "smallint"},
                                        {"SQL_DATETIME_SUB", "smallint"}, {"NUM_PREC_RADIX", "int"}, {"INTERVAL_PRECISION", "smallint"},
                                        {"USERTYPE", "smallint"}}), rows);
        return 0;
    }

    // ---------------------------------------------------------------- sp_table_privileges, sp_column_privileges
    // The owner holds every privilege on a table without a grant; grants come from sysprotects.
    Rows privilegeRows(const ObjectInfo& t, bool withColumns)
    {
        // Builds one table's privilege rows. Implicit owner rows come first, then the granted rows
        // read through the INFORMATION_SCHEMA builder.
        const DatabasePrincipal& principal = session.principalOfSchema(schema);
        // The filter narrows the view to this one table, and only when the schema's principal can
        // see it.
        InformationSchema views(session.m_db, schema, session.m_database, [&](const ObjectInfo& o) { return o.id == t.id && session.objectVisible(principal, o); });
        QString unused;
        Rows granted;
        // The builder's first output is not needed and goes into a throwaway string; its rows land
        // in granted.
        views.build(withColumns ? QStringLiteral("COLUMN_PRIVILEGES") : QStringLiteral("TABLE_PRIVILEGES"), &unused, &granted);
        Rows rows;
        const QString tableOwner = owner(t.uid);
        // A single empty placeholder makes the table-level loop run once. Column mode replaces it
        // with every column name of the table.
        QStringList implicitColumns{QString()};
        if (withColumns) {
            implicitColumns.clear();
            for (const ColumnDef& c : tableColumns(session.m_db, schema, t.id))
                implicitColumns.append(c.name);
        }
        for (const QString& column : implicitColumns)
            for (const char* privilege : {"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE"}) {
                // Column privileges leave out DELETE and INSERT. A three-column table thus gets 9
                // implicit rows, while table mode gives 5.
                if (withColumns && (qstrcmp(privilege, "DELETE") == 0 || qstrcmp(privilege, "INSERT") == 0))
                    continue;
                QList<QVariant> row{session.m_database, tableOwner, t.name};
                if (withColumns)
                    row.append(column);
                // In the implicit rows the owner is both grantor and grantee, and each is
                // grantable ("YES").
                row += QList<QVariant>{tableOwner, tableOwner, QString::fromLatin1(privilege), QStringLiteral("YES")};
                rows.append(row);
            }
        for (const QList<QVariant>& g : granted) {
            // grantor, grantee, catalog, schema, table, [column,] privilege, grantable
            QList<QVariant> row{session.m_database, tableOwner, t.name};
            if (withColumns)
                row.append(g[5]);
            // In column mode the granted row has the extra column field, so privilege and
            // grantable sit one position later: 6 and 7 instead of 5 and 6.
            row += QList<QVariant>{g[0], g[1], g[withColumns ? 6 : 5], g[withColumns ? 7 : 6]};
            rows.append(row);
        }
        return rows;
    }

    int sp_table_privileges()
    {
        requireCurrentQualifier(2, "table_qualifier");
        Rows rows;
        // Tables are chosen by pattern, not by exact name as in sp_column_privileges, so one call
        // can cover many tables.
        for (const ObjectInfo& t : matching({"U", "V", "S"}, pattern(0, "table_name"), pattern(1, "table_owner")))
            rows += privilegeRows(t, false);
        // Orders by owner, table name, privilege and then grantee.
        std::sort(rows.begin(), rows.end(), [](const auto& l, const auto& r) { return sortByColumns(l, r, {1, 2, 5, 4}); });
        session.emitRows(sink, columns({{"TABLE_QUALIFIER", "sysname"}, {"TABLE_OWNER", "sysname"}, {"TABLE_NAME", "sysname"}, {"GRANTOR", "sysname"},
                                        {"GRANTEE", "sysname"}, {"PRIVILEGE", "varchar(32)"}, {"IS_GRANTABLE", "varchar(3)"}}), rows);
        return 0;
    }

    int sp_column_privileges()
    {
        requireCurrentQualifier(2, "table_qualifier");
        const QRegularExpression columnRx = pattern(3, "column_name");
        Rows rows;
        const ObjectInfo t = exactTable(0, "table_name", 1, "table_owner");
        if (t.valid())
            for (const QList<QVariant>& row : privilegeRows(t, true))
                if (columnRx.match(row[3].toString()).hasMatch())
                    rows.append(row);
        // Orders by column name, privilege and then grantee. Every row belongs to the one exact
        // table, so the leading fields are equal.
        std::sort(rows.begin(), rows.end(), [](const auto& l, const auto& r) { return sortByColumns(l, r, {3, 6, 5}); });
        session.emitRows(sink, columns({{"TABLE_QUALIFIER", "sysname"}, {"TABLE_OWNER", "sysname"}, {"TABLE_NAME", "sysname"}, {"COLUMN_NAME", "sysname"},
                                        {"GRANTOR", "sysname"}, {"GRANTEE", "sysname"}, {"PRIVILEGE", "varchar(32)"}, {"IS_GRANTABLE", "varchar(3)"}}), rows);
        return 0;
    }

    // ---------------------------------------------------------------- sp_databases
    int sp_databases()
    {
        CollectSink unused;
        // The runner is used only for schemaOf and files. Anything it writes goes into a sink that
        // is never read.
        MaintenanceRunner runner(session, unused, 1);
        Rows rows;
        for (const DatabaseEntry& e : session.m_impl.databases()) {
            try {
                // principalIn throws SqlError for a database the login cannot enter. Catching it
                // skips that database instead of failing the whole call.
                session.principalIn(e.name);
            } catch (const SqlError&) {
                continue; // a database the login cannot enter is not listed
            }
            qint64 kb = 0;
            // Sums each file's size times 8; for example, files of 128 and 64 give (128 + 64) * 8
            // = 1536.
            for (const DatabaseFile& f : runner.files(runner.schemaOf(e)))
                kb += f.size * 8;
            rows.append({e.name, int(kb), QVariant()});
        }
        // Databases are listed by name, compared without case.
        std::sort(rows.begin(), rows.end(), [](const auto& l, const auto& r) { return sortByColumns(l, r, {0}); });
        session.emitRows(sink, columns({{"DATABASE_NAME", "sysname"}, {"DATABASE_SIZE", "int"}, {"REMARKS", "varchar(254)"}}), rows);
        return 0;
    }
};

// Maps each catalogue procedure name to a runProcedure instantiation for the matching
// ClientCatalogProcedures member, which the registry invokes by that name.
void EngineSession::registerClientCatalogProcedures(ProcedureRegistry& registry)
{
    using F = ClientCatalogProcedures;
    registry.add({"sp_pkeys"}, &runProcedure<F, &F::sp_pkeys>);
    registry.add({"sp_fkeys"}, &runProcedure<F, &F::sp_fkeys>);
    registry.add({"sp_statistics"}, &runProcedure<F, &F::sp_statistics>);
    registry.add({"sp_special_columns"}, &runProcedure<F, &F::sp_special_columns>);
    registry.add({"sp_stored_procedures"}, &runProcedure<F, &F::sp_stored_procedures>);
    registry.add({"sp_sproc_columns"}, &runProcedure<F, &F::sp_sproc_columns>);
    registry.add({"sp_datatype_info"}, &runProcedure<F, &F::sp_datatype_info>);
    registry.add({"sp_table_privileges"}, &runProcedure<F, &F::sp_table_privileges>);
    registry.add({"sp_column_privileges"}, &runProcedure<F, &F::sp_column_privileges>);
    registry.add({"sp_databases"}, &runProcedure<F, &F::sp_databases>);
}

} // namespace tessaly::sandbox
