// INFORMATION_SCHEMA's views over a database's catalogue tables, one builder per view.
#include "sandbox/engine/information_schema.h"

#include <QRegularExpression>

#include "sandbox/engine/catalog_lookups.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/permissions.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

// The standard's facts about a data type: lengths, precision, character set and collation.
struct TypeFacts {
    // A field left as a null QVariant becomes a NULL cell; only the facts that apply to the type
    // are set.
    QVariant charMax, octets, precision, radix, scale, datetimePrecision;
    QVariant charsetCatalog, charsetSchema, charsetName, collationCatalog, collationSchema, collationName;
};

// `bytes` is the storage length, so Unicode types count half as many characters: an nvarchar
// stored in 100 bytes gives a maximum of 50 characters and 100 octets. Binary types get lengths
// but no character set or collation, because those are set only for strings. An empty collation
// falls back to the server's default.
TypeFacts typeFacts(const TypeSpec& t, int bytes, const QString& collation)
{
    TypeFacts f;
    const bool characters = t.isString();
    if (t.typeId == TI::Text || t.typeId == TI::Image) {
        f.charMax = 2147483647;
        f.octets = 2147483647;
    } else if (t.typeId == TI::NText) {
        f.charMax = 1073741823;
        f.octets = 2147483646;
    } else if (isCharacterOrBinary(t)) {
        f.charMax = t.isUnicode() ? bytes / 2 : bytes;
        f.octets = bytes;
    }
    if (characters) {
        f.charsetCatalog = QStringLiteral("master");
        f.charsetSchema = QStringLiteral("dbo");
        f.charsetName = t.isUnicode() ? QStringLiteral("UNICODE") : QStringLiteral("iso_1");
        f.collationCatalog = QStringLiteral("master");
        f.collationSchema = QStringLiteral("dbo");
        f.collationName = collation.isEmpty() ? QString::fromLatin1(server::Collation) : collation;
    }
    // The maximum number of decimal digits each integer type holds; for example, int gives 10.
    static const QHash<int, int> integerPrecision = {{TI::TinyInt, 3}, {TI::SmallInt, 5}, {TI::Int, 10}, {TI::BigInt, 19}};
    if (integerPrecision.contains(t.typeId)) {
        f.precision = integerPrecision.value(t.typeId);
        f.radix = 10;
        f.scale = 0;
    } else if (t.typeId == TI::Real || t.typeId == TI::Float) {
        f.precision = t.typeId == TI::Real ? 24 : 53;
        f.radix = 2;
    } else if (t.typeId == TI::Money || t.typeId == TI::SmallMoney) {
        f.precision = t.typeId == TI::Money ? 19 : 10;
        f.radix = 10;
        f.scale = 4;
    } else if (t.typeId == TI::Decimal || t.typeId == TI::Numeric) {
        f.precision = t.precision;
        f.radix = 10;
        f.scale = t.scale;
    } else if (t.typeId == TI::DateTime || t.typeId == TI::SmallDateTime) {
        // Only datetime and smalldatetime get a DATETIME_PRECISION; every other type leaves it
        // NULL.
        f.datetimePrecision = t.typeId == TI::DateTime ? 3 : 0;
    }
    return f;
}

// Returns exactly 12 values: the two lengths, then the six character set and collation names in
// the order chosen, then precision, radix, scale and datetime precision. This matches
// TypeFactColumns when charsetFirst is true and RoutineTypeFactColumns when it is false.
QList<QVariant> factColumns(const TypeFacts& f, bool charsetFirst)
{
    // COLUMNS and DOMAINS list the character set before the collation; ROUTINES and PARAMETERS after
    const QList<QVariant> charset{f.charsetCatalog, f.charsetSchema, f.charsetName};
    const QList<QVariant> collation{f.collationCatalog, f.collationSchema, f.collationName};
    QList<QVariant> out{f.charMax, f.octets};
    out += charsetFirst ? charset + collation : collation + charset;
    out += QList<QVariant>{f.precision, f.radix, f.scale, f.datetimePrecision};
    return out;
}

// The declared type of every sysname column in the views' column lists.
const char* const Name = "nvarchar(128)";

// "A nvarchar(128), B nvarchar(128), …" from names that are all sysname.
QString sysnames(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out.append(QStringLiteral("%1 %2").arg(QLatin1String(n), QLatin1String(Name)));
    return out.join(QStringLiteral(", "));
}

// Declarations that line up, column for column, with factColumns(..., true).
// RoutineTypeFactColumns below lines up with factColumns(..., false).
const QString TypeFactColumns = QStringLiteral(
    "CHARACTER_MAXIMUM_LENGTH int, CHARACTER_OCTET_LENGTH int, CHARACTER_SET_CATALOG varchar(6), CHARACTER_SET_SCHEMA varchar(3), "
    "CHARACTER_SET_NAME nvarchar(128), COLLATION_CATALOG varchar(6), COLLATION_SCHEMA varchar(3), COLLATION_NAME nvarchar(128), "
    "NUMERIC_PRECISION tinyint, NUMERIC_PRECISION_RADIX smallint, NUMERIC_SCALE int, DATETIME_PRECISION smallint");

const QString RoutineTypeFactColumns = QStringLiteral(
    "CHARACTER_MAXIMUM_LENGTH int, CHARACTER_OCTET_LENGTH int, COLLATION_CATALOG nvarchar(128), COLLATION_SCHEMA nvarchar(128), "
    "COLLATION_NAME nvarchar(128), CHARACTER_SET_CATALOG nvarchar(128), CHARACTER_SET_SCHEMA nvarchar(128), CHARACTER_SET_NAME nvarchar(128), "
    "NUMERIC_PRECISION smallint, NUMERIC_PRECISION_RADIX smallint, NUMERIC_SCALE smallint, DATETIME_PRECISION smallint");

} // namespace

// Maps the colid of every column whose name starts with '@' to whether its isoutparam is nonzero.
// The keys tell callers which of an object's described columns are parameters.
QHash<int, bool> parameterOutputs(sqlite3* db, const QString& schema, qint64 id)
{
    Statement s(db, QStringLiteral("SELECT colid, isoutparam FROM %1.syscolumns WHERE id = ?1 AND name LIKE '@%'").arg(quoteId(schema)));
    s.bind(1, id);
    QHash<int, bool> output;
    while (s.step())
        output.insert(int(s.integer(0)), s.integer(1) != 0);
    return output;
}

// Joins the object's syscomments pieces with no separator, ordered by number and then colid.
// Callers treat an empty result as having no text.
QString visibleModuleText(sqlite3* db, const QString& schema, qint64 id)
{
    return queryValue(db, QStringLiteral("SELECT group_concat(text, '') FROM (SELECT text FROM %1.syscomments WHERE id = ?1 ORDER BY number, colid)").arg(quoteId(schema)), {id})
        .toString();
}

// Finds the first RETURNS clause in module text. Capture 2 is the type name, capture 4 the length
// or precision and capture 6 the scale; a missing number is passed as -1. For example, "RETURNS
// decimal(10, 2)" gives parse("decimal", 10, 2). "RETURNS @t TABLE" or no match gives a default
// TypeSpec.
TypeSpec scalarReturnType(const QString& text)
{
    static const QRegularExpression returns(QStringLiteral("\\bRETURNS\\s+(@\\w+\\s+)?(\\w+)\\s*(\\(\\s*(\\d+)\\s*(,\\s*(\\d+)\\s*)?\\))?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = returns.match(text);
    if (!m.hasMatch() || m.captured(2).compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0)
        return {};
    return TypeSpec::parse(m.captured(2), m.captured(4).isEmpty() ? -1 : m.captured(4).toInt(), m.captured(6).isEmpty() ? -1 : m.captured(6).toInt());
}

// m_q is the schema quoted for splicing into SQL text, and m_visible decides which objects the
// views may show.
InformationSchema::InformationSchema(sqlite3* db, const QString& schema, const QString& database, Visible visible)
    : m_db(db), m_schema(schema), m_q(quoteId(schema)), m_database(database), m_visible(std::move(visible))
{
}

// The view name is matched case-insensitively. `columns` receives declaration text ("NAME type,
// …") and each builder appends rows whose values must line up with that list one for one, so
// changing a column here means changing its builder too. An unknown view returns false and leaves
// both outputs untouched.
bool InformationSchema::build(const QString& rawView, QString* columns, Rows* rows)
{
    const QString view = rawView.toUpper();
    const QString names3 = sysnames({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"});
    const QString constraint3 = sysnames({"CONSTRAINT_CATALOG", "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME"});
    if (view == QLatin1String("TABLES")) {
        *columns = names3 + QStringLiteral(", TABLE_TYPE varchar(10)");
        tables(*rows);
    } else if (view == QLatin1String("COLUMNS") || view == QLatin1String("ROUTINE_COLUMNS")) {
        *columns = names3 + QStringLiteral(", COLUMN_NAME nvarchar(128), ORDINAL_POSITION smallint, COLUMN_DEFAULT nvarchar(4000), IS_NULLABLE varchar(3), "
                                           "DATA_TYPE nvarchar(128), ") + TypeFactColumns + QStringLiteral(", ") + sysnames({"DOMAIN_CATALOG", "DOMAIN_SCHEMA", "DOMAIN_NAME"});
        // `this->` is needed because the parameter `columns` hides the member function of the same
        // name.
        this->columns(*rows, view == QLatin1String("ROUTINE_COLUMNS"));
    } else if (view == QLatin1String("VIEWS")) {
        *columns = names3 + QStringLiteral(", VIEW_DEFINITION nvarchar(4000), CHECK_OPTION varchar(7), IS_UPDATABLE varchar(2)");
        views(*rows);
    } else if (view == QLatin1String("VIEW_TABLE_USAGE") || view == QLatin1String("VIEW_COLUMN_USAGE")) {
        const bool withColumns = view == QLatin1String("VIEW_COLUMN_USAGE");
        *columns = sysnames({"VIEW_CATALOG", "VIEW_SCHEMA", "VIEW_NAME"}) + QStringLiteral(", ") + names3 + (withColumns ? QStringLiteral(", COLUMN_NAME nvarchar(128)") : QString());
        viewUsage(*rows, withColumns);
    } else if (view == QLatin1String("ROUTINES")) {
        *columns = sysnames({"SPECIFIC_CATALOG", "SPECIFIC_SCHEMA", "SPECIFIC_NAME", "ROUTINE_CATALOG", "ROUTINE_SCHEMA", "ROUTINE_NAME"})
                   + QStringLiteral(", ROUTINE_TYPE nvarchar(20), ") + sysnames({"MODULE_CATALOG", "MODULE_SCHEMA", "MODULE_NAME", "UDT_CATALOG", "UDT_SCHEMA", "UDT_NAME"})
                   + QStringLiteral(", DATA_TYPE nvarchar(128), ") + RoutineTypeFactColumns
                   + QStringLiteral(", INTERVAL_TYPE nvarchar(30), INTERVAL_PRECISION smallint, ")
                   + sysnames({"TYPE_UDT_CATALOG", "TYPE_UDT_SCHEMA", "TYPE_UDT_NAME", "SCOPE_CATALOG", "SCOPE_SCHEMA", "SCOPE_NAME"})
                   + QStringLiteral(", MAXIMUM_CARDINALITY bigint, DTD_IDENTIFIER nvarchar(128), ROUTINE_BODY nvarchar(30), ROUTINE_DEFINITION nvarchar(4000), "
                                    "EXTERNAL_NAME nvarchar(128), EXTERNAL_LANGUAGE nvarchar(30), PARAMETER_STYLE nvarchar(30), IS_DETERMINISTIC nvarchar(10), "
                                    "SQL_DATA_ACCESS nvarchar(30), IS_NULL_CALL nvarchar(10), SQL_PATH nvarchar(128), SCHEMA_LEVEL_ROUTINE nvarchar(10), "
                                    "MAX_DYNAMIC_RESULT_SETS smallint, IS_USER_DEFINED_CAST nvarchar(10), IS_IMPLICITLY_INVOCABLE nvarchar(10), "
                                    "CREATED datetime, LAST_ALTERED datetime");
        routines(*rows);
    } else if (view == QLatin1String("PARAMETERS")) {
        *columns = sysnames({"SPECIFIC_CATALOG", "SPECIFIC_SCHEMA", "SPECIFIC_NAME"})
                   + QStringLiteral(", ORDINAL_POSITION smallint, PARAMETER_MODE nvarchar(10), IS_RESULT nvarchar(10), AS_LOCATOR nvarchar(10), "
                                    "PARAMETER_NAME nvarchar(128), DATA_TYPE nvarchar(128), ") + RoutineTypeFactColumns
                   + QStringLiteral(", INTERVAL_TYPE nvarchar(30), INTERVAL_PRECISION smallint, ")
                   + sysnames({"USER_DEFINED_TYPE_CATALOG", "USER_DEFINED_TYPE_SCHEMA", "USER_DEFINED_TYPE_NAME", "SCOPE_CATALOG", "SCOPE_SCHEMA", "SCOPE_NAME"});
        parameters(*rows);
    } else if (view == QLatin1String("TABLE_CONSTRAINTS")) {
        *columns = constraint3 + QStringLiteral(", ") + names3 + QStringLiteral(", CONSTRAINT_TYPE varchar(11), IS_DEFERRABLE varchar(2), INITIALLY_DEFERRED varchar(2)");
        tableConstraints(*rows);
    } else if (view == QLatin1String("KEY_COLUMN_USAGE")) {
        *columns = constraint3 + QStringLiteral(", ") + names3 + QStringLiteral(", COLUMN_NAME nvarchar(128), ORDINAL_POSITION int");
        keyColumns(*rows);
    } else if (view == QLatin1String("REFERENTIAL_CONSTRAINTS")) {
        *columns = constraint3 + QStringLiteral(", ") + sysnames({"UNIQUE_CONSTRAINT_CATALOG", "UNIQUE_CONSTRAINT_SCHEMA", "UNIQUE_CONSTRAINT_NAME"})
                   + QStringLiteral(", MATCH_OPTION varchar(7), UPDATE_RULE varchar(9), DELETE_RULE varchar(9)");
        referentialConstraints(*rows);
    } else if (view == QLatin1String("CHECK_CONSTRAINTS")) {
        *columns = constraint3 + QStringLiteral(", CHECK_CLAUSE nvarchar(4000)");
        checkConstraints(*rows);
    } else if (view == QLatin1String("CONSTRAINT_TABLE_USAGE") || view == QLatin1String("CONSTRAINT_COLUMN_USAGE")) {
        const bool withColumns = view == QLatin1String("CONSTRAINT_COLUMN_USAGE");
        *columns = names3 + (withColumns ? QStringLiteral(", COLUMN_NAME nvarchar(128)") : QString()) + QStringLiteral(", ") + constraint3;
        constraintUsage(*rows, withColumns);
    } else if (view == QLatin1String("DOMAINS")) {
        *columns = sysnames({"DOMAIN_CATALOG", "DOMAIN_SCHEMA", "DOMAIN_NAME"}) + QStringLiteral(", DATA_TYPE nvarchar(128), ") + TypeFactColumns
                   + QStringLiteral(", DOMAIN_DEFAULT nvarchar(4000)");
        domains(*rows);
    } else if (view == QLatin1String("COLUMN_DOMAIN_USAGE")) {
        *columns = sysnames({"DOMAIN_CATALOG", "DOMAIN_SCHEMA", "DOMAIN_NAME"}) + QStringLiteral(", ") + names3 + QStringLiteral(", COLUMN_NAME nvarchar(128)");
        domainUsage(*rows);
    } else if (view == QLatin1String("DOMAIN_CONSTRAINTS")) {
        *columns = constraint3 + QStringLiteral(", ") + sysnames({"DOMAIN_CATALOG", "DOMAIN_SCHEMA", "DOMAIN_NAME"}) + QStringLiteral(", IS_DEFERRABLE varchar(2), INITIALLY_DEFERRED varchar(2)");
        domainConstraints(*rows);
    } else if (view == QLatin1String("TABLE_PRIVILEGES") || view == QLatin1String("COLUMN_PRIVILEGES")) {
        const bool withColumns = view == QLatin1String("COLUMN_PRIVILEGES");
        *columns = sysnames({"GRANTOR", "GRANTEE"}) + QStringLiteral(", ") + names3 + (withColumns ? QStringLiteral(", COLUMN_NAME nvarchar(128)") : QString())
                   + QStringLiteral(", PRIVILEGE_TYPE varchar(10), IS_GRANTABLE varchar(3)");
        privileges(*rows, withColumns);
    } else {
        return false;
    }
    return true;
}

// The xtype codes go in as a single JSON array bound to one parameter, so json_each can match any
// number of them; for example, {"U", "V"} becomes ["U","V"]. rtrim lets padded codes match.
// Objects failing m_visible are dropped, and the rest are sorted case-insensitively by owner name
// and then object name.
QList<ObjectInfo> InformationSchema::objects(const QStringList& xtypes)
{
    QList<ObjectInfo> out;
    Statement s(m_db, QStringLiteral("SELECT id FROM %1.sysobjects WHERE rtrim(xtype) IN (SELECT value FROM json_each(?1))").arg(m_q));
    s.bind(1, QStringLiteral("[\"%1\"]").arg(xtypes.join(QStringLiteral("\",\""))));
    while (s.step()) {
        const ObjectInfo o = findObject(m_db, m_schema, s.integer(0));
        if (m_visible(o))
            out.append(o);
    }
    std::sort(out.begin(), out.end(), [&](const ObjectInfo& l, const ObjectInfo& r) {
        const int c = compareCaseInsensitive(owner(l.uid), owner(r.uid));
        return c != 0 ? c < 0 : compareCaseInsensitive(l.name, r.name) < 0;
    });
    return out;
}

QString InformationSchema::owner(int uid)
{
    return ownerName(m_db, m_q, uid);
}

ObjectInfo InformationSchema::object(qint64 id)
{
    return findObject(m_db, m_schema, id);
}


void InformationSchema::tables(Rows& rows)
{
    // U rows are base tables and V rows are views.
    for (const ObjectInfo& o : objects({"U", "V"}))
        rows.append({m_database, owner(o.uid), o.name, o.xtype == QLatin1String("U") ? QStringLiteral("BASE TABLE") : QStringLiteral("VIEW")});
}

void InformationSchema::columns(Rows& rows, bool ofRoutines)
{
    // ROUTINE_COLUMNS lists the result columns of inline and table-valued functions (IF, TF).
    // Their parameters are skipped, and ordinal counts the result columns from 1 instead of using
    // colid, which also counts the parameters.
    for (const ObjectInfo& o : objects(ofRoutines ? QStringList{"IF", "TF"} : QStringList{"U", "V"})) {
        int ordinal = 0;
        for (const HelpColumn& h : describedColumns(m_db, m_schema, o.id)) {
            if (h.def.name.startsWith(u'@'))
                continue; // a function's parameters come first among its columns
            const TypeSpec& t = h.def.type;
            // When the described type name differs from the base type name, the column was
            // declared with a user-defined type, and the DOMAIN columns receive the database, dbo
            // and that name.
            const bool userType = compareCaseInsensitive(h.typeName, t.name) != 0;
            QList<QVariant> row{m_database, owner(o.uid), o.name, h.def.name, ofRoutines ? ++ordinal : h.def.colid,
                                h.def.defaultText.isEmpty() ? QVariant() : QVariant(h.def.defaultText), h.def.nullable ? QStringLiteral("YES") : QStringLiteral("NO"), t.name};
            row += factColumns(typeFacts(t, h.length, h.collation), true);
            row += userType ? QList<QVariant>{m_database, QStringLiteral("dbo"), h.typeName} : QList<QVariant>{QVariant(), QVariant(), QVariant()};
            rows.append(row);
        }
    }
}

void InformationSchema::views(Rows& rows)
{
    for (const ObjectInfo& o : objects({"V"})) {
        const QString text = visibleModuleText(m_db, m_schema, o.id);
        // Module text that ends in WITH CHECK OPTION, optionally followed by a semicolon and
        // whitespace, reports CASCADE.
        const bool checkOption = QRegularExpression(QStringLiteral("\\bWITH\\s+CHECK\\s+OPTION\\s*;?\\s*$"), QRegularExpression::CaseInsensitiveOption).match(text).hasMatch();
        // The definition is cut to 4000 characters to fit nvarchar(4000), and IS_UPDATABLE is
        // always NO.
        rows.append({m_database, owner(o.uid), o.name, (text.isEmpty() ? QVariant() : QVariant(text.left(4000))), checkOption ? QStringLiteral("CASCADE") : QStringLiteral("NONE"), QStringLiteral("NO")});
    }
}

void InformationSchema::viewUsage(Rows& rows, bool withColumns)
{
    for (const ObjectInfo& v : objects({"V"})) {
        // Joins the view's sysdepends rows to the tables, views and system tables it depends on.
        // With columns, depnumber picks the column. Without columns, the second column is NULL, so
        // DISTINCT leaves one row per referenced object. Rows are ordered by referenced name and
        // then column.
        Statement s(m_db, QStringLiteral("SELECT DISTINCT d.depid, %2 FROM %1.sysdepends d JOIN %1.sysobjects t ON t.id = d.depid AND rtrim(t.xtype) IN ('U', 'V', 'S') "
                                         "%3 WHERE d.id = ?1 ORDER BY t.name, 2")
                            .arg(m_q, withColumns ? QStringLiteral("c.name") : QStringLiteral("NULL"),
                                 withColumns ? QStringLiteral("JOIN %1.syscolumns c ON c.id = d.depid AND c.colid = d.depnumber").arg(m_q) : QString()));
        s.bind(1, v.id);
        while (s.step()) {
            const ObjectInfo t = object(s.integer(0));
            QList<QVariant> row{m_database, owner(v.uid), v.name, m_database, owner(t.uid), t.name};
            if (withColumns)
                row.append(s.text(1));
            rows.append(row);
        }
    }
}

// P is a procedure, FN a scalar function, and IF and TF are table functions. DATA_TYPE is TABLE
// for table functions, the parsed RETURNS type for FN and NULL for procedures. facts starts as 12
// nulls, so the row keeps its width when no type is found.
void InformationSchema::routines(Rows& rows)
{
    for (const ObjectInfo& o : objects({"P", "FN", "IF", "TF"})) {
        const QString text = visibleModuleText(m_db, m_schema, o.id);
        const bool procedure = o.xtype == QLatin1String("P");
        QVariant dataType;
        QList<QVariant> facts(12);
        if (o.xtype != QLatin1String("FN") && !procedure) {
            dataType = QStringLiteral("TABLE");
        } else if (!procedure) {
            const TypeSpec t = scalarReturnType(text);
            if (t.valid()) {
                dataType = t.name;
                facts = factColumns(typeFacts(t, t.length, QString()), false);
            }
        }
        // crdate fills both CREATED and LAST_ALTERED.
        const QVariant created = queryValue(m_db, QStringLiteral("SELECT crdate FROM %1.sysobjects WHERE id = ?1").arg(m_q), {o.id});
        QList<QVariant> row{m_database, owner(o.uid), o.name, m_database, owner(o.uid), o.name, procedure ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION"),
                            QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), dataType};
        row += facts;
        // The rest of the row follows the declared order. ROUTINE_BODY is SQL, SQL_DATA_ACCESS is
        // MODIFIES for procedures and READS for functions, and MAX_DYNAMIC_RESULT_SETS is -1 for
        // procedures and 0 for functions.
        row += QList<QVariant>{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                               QStringLiteral("SQL"), (text.isEmpty() ? QVariant() : QVariant(text.left(4000))), QVariant(), QVariant(), QVariant(), QStringLiteral("NO"),
                               procedure ? QStringLiteral("MODIFIES") : QStringLiteral("READS"), QStringLiteral("NO"), QVariant(), QStringLiteral("YES"),
                               procedure ? QVariant(-1) : QVariant(0), QStringLiteral("NO"), QStringLiteral("NO"), created, created};
        rows.append(row);
    }
}

// A described column is a parameter only when its colid is a key of parameterOutputs, that is,
// when its name starts with '@'. An output parameter reports INOUT and any other reports IN.
void InformationSchema::parameters(Rows& rows)
{
    for (const ObjectInfo& o : objects({"P", "FN", "IF", "TF"})) {
        const QHash<int, bool> output = parameterOutputs(m_db, m_schema, o.id);
        for (const HelpColumn& h : describedColumns(m_db, m_schema, o.id)) {
            if (!output.contains(h.def.colid))
                continue;
            const TypeSpec& t = h.def.type;
            const bool userType = compareCaseInsensitive(h.typeName, t.name) != 0;
            QList<QVariant> row{m_database, owner(o.uid), o.name, h.def.colid, output.value(h.def.colid) ? QStringLiteral("INOUT") : QStringLiteral("IN"),
                                QStringLiteral("NO"), QStringLiteral("NO"), h.def.name, t.name};
            row += factColumns(typeFacts(t, h.length, h.collation), false);
            // These are the two INTERVAL columns; the user-defined type triple and the three SCOPE
            // nulls follow.
            row += QList<QVariant>{QVariant(), QVariant()};
            row += userType ? QList<QVariant>{m_database, QStringLiteral("dbo"), h.typeName} : QList<QVariant>{QVariant(), QVariant(), QVariant()};
            row += QList<QVariant>{QVariant(), QVariant(), QVariant()};
            rows.append(row);
        }
    }
}

void InformationSchema::tableConstraints(Rows& rows)
{
    // Maps the trimmed xtype codes to CONSTRAINT_TYPE text.
    static const QHash<QString, QString> kinds = {{"PK", "PRIMARY KEY"}, {"UQ", "UNIQUE"}, {"F", "FOREIGN KEY"}, {"C", "CHECK"}};
    for (const ObjectInfo& t : objects({"U"})) {
        // Constraints belong to the table through parent_obj, and each one is reported with its
        // own owner.
        Statement s(m_db, QStringLiteral("SELECT name, uid, rtrim(xtype) FROM %1.sysobjects WHERE parent_obj = ?1 AND rtrim(xtype) IN ('PK', 'UQ', 'F', 'C') ORDER BY name").arg(m_q));
        s.bind(1, t.id);
        while (s.step())
            rows.append({m_database, owner(int(s.integer(1))), s.text(0), m_database, owner(t.uid), t.name, kinds.value(s.text(2)), QStringLiteral("NO"), QStringLiteral("NO")});
    }
}

// A PK or UQ constraint is tied to the index of the same name on its parent table, and the keys of
// that index give the columns and their positions. FK columns come from sysforeignkeys. Rows are
// ordered by constraint name and then key position.
void InformationSchema::keyColumns(Rows& rows)
{
    for (const ObjectInfo& t : objects({"U"})) {
        // keys of primary and unique constraints, then the referencing columns of foreign keys
        Statement s(m_db, QStringLiteral(
                              "SELECT o.name, o.uid, c.name, k.keyno FROM %1.sysobjects o JOIN %1.sysindexes i ON i.id = o.parent_obj AND i.name = o.name "
                              "JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid "
                              "WHERE o.parent_obj = ?1 AND rtrim(o.xtype) IN ('PK', 'UQ') "
                              "UNION ALL SELECT o.name, o.uid, c.name, f.keyno FROM %1.sysobjects o JOIN %1.sysforeignkeys f ON f.constid = o.id "
                              "JOIN %1.syscolumns c ON c.id = f.fkeyid AND c.colid = f.fkey WHERE o.parent_obj = ?1 AND rtrim(o.xtype) = 'F' ORDER BY 1, 4")
                              .arg(m_q));
        s.bind(1, t.id);
        while (s.step())
            rows.append({m_database, owner(int(s.integer(1))), s.text(0), m_database, owner(t.uid), t.name, s.text(2), s.integer(3)});
    }
}

// The unique constraint is found through the referenced index (rkeyid, rkeyindid) and matched by
// name to a PK or UQ object; with no match, s.value(3) stays NULL. Its owner is taken from the
// referenced table's uid.
void InformationSchema::referentialConstraints(Rows& rows)
{
    for (const ObjectInfo& t : objects({"U"})) {
        Statement s(m_db, QStringLiteral(
                              "SELECT o.name, o.uid, o.status, (SELECT u.name FROM %1.sysobjects u JOIN %1.sysindexes i ON i.id = u.parent_obj AND i.name = u.name "
                              "WHERE i.id = r.rkeyid AND i.indid = r.rkeyindid AND rtrim(u.xtype) IN ('PK', 'UQ')), "
                              "(SELECT u.uid FROM %1.sysobjects u WHERE u.id = r.rkeyid) FROM %1.sysobjects o JOIN %1.sysreferences r ON r.constid = o.id "
                              "WHERE o.parent_obj = ?1 AND rtrim(o.xtype) = 'F' ORDER BY o.name")
                              .arg(m_q));
        s.bind(1, t.id);
        while (s.step()) {
            const qint64 status = s.integer(2);
            // Status bit 0x2000 gives UPDATE_RULE CASCADE and bit 0x1000 gives DELETE_RULE
            // CASCADE. Without the bit, the rule is NO ACTION.
            rows.append({m_database, owner(int(s.integer(1))), s.text(0), m_database, owner(int(s.integer(4))), s.value(3), QStringLiteral("SIMPLE"),
                         (status & 0x2000) ? QStringLiteral("CASCADE") : QStringLiteral("NO ACTION"), (status & 0x1000) ? QStringLiteral("CASCADE") : QStringLiteral("NO ACTION")});
        }
    }
}

// CHECK_CLAUSE is the constraint object's own module text.
void InformationSchema::checkConstraints(Rows& rows)
{
    for (const ObjectInfo& t : objects({"U"})) {
        Statement s(m_db, QStringLiteral("SELECT id, name, uid FROM %1.sysobjects WHERE parent_obj = ?1 AND rtrim(xtype) = 'C' ORDER BY name").arg(m_q));
        s.bind(1, t.id);
        while (s.step())
            rows.append({m_database, owner(int(s.integer(2))), s.text(1), visibleModuleText(m_db, m_schema, s.integer(0))});
    }
}

// UNION removes duplicate rows across the three branches. A CHECK's column comes from its info
// value matched to a colid. The LEFT JOIN keeps table-level checks, whose column is NULL.
void InformationSchema::constraintUsage(Rows& rows, bool withColumns)
{
    for (const ObjectInfo& t : objects({"U"})) {
        // the columns a constraint names: keys of PK/UQ, the referencing columns of FK, the column of a column CHECK
        Statement s(m_db, QStringLiteral(
                              "SELECT o.name, o.uid, c.name FROM %1.sysobjects o JOIN %1.sysindexes i ON i.id = o.parent_obj AND i.name = o.name "
                              "JOIN %1.sysindexkeys k ON k.id = i.id AND k.indid = i.indid JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid "
                              "WHERE o.parent_obj = ?1 AND rtrim(o.xtype) IN ('PK', 'UQ') "
                              "UNION SELECT o.name, o.uid, c.name FROM %1.sysobjects o JOIN %1.sysforeignkeys f ON f.constid = o.id "
                              "JOIN %1.syscolumns c ON c.id = f.fkeyid AND c.colid = f.fkey WHERE o.parent_obj = ?1 AND rtrim(o.xtype) = 'F' "
                              "UNION SELECT o.name, o.uid, c.name FROM %1.sysobjects o LEFT JOIN %1.syscolumns c ON c.id = o.parent_obj AND c.colid = o.info "
                              "WHERE o.parent_obj = ?1 AND rtrim(o.xtype) = 'C' ORDER BY 1, 3")
                              .arg(m_q));
        s.bind(1, t.id);
        QString last;
        while (s.step()) {
            // Rows are ordered by constraint name, so skipping a name equal to the last one gives
            // table usage one row per constraint. For example, a PK over (a, b) yields two rows,
            // and only the first is kept.
            if (!withColumns && compareCaseInsensitive(s.text(0), last) == 0)
                continue;
            // `last` is updated before the NULL-column skip, so a table-level check still counts
            // as seen.
            last = s.text(0);
            if (withColumns && !s.value(2).isValid())
                continue; // a table-level check names no single column
            QList<QVariant> row{m_database, owner(t.uid), t.name};
            if (withColumns)
                row.append(s.text(2));
            row += QList<QVariant>{m_database, owner(int(s.integer(1))), s.text(0)};
            rows.append(row);
        }
    }
}

// User-defined types have xusertype above 256 and join to their base type through xtype. The typed
// spec rebuilds the declared size: an nvarchar type of 40 bytes becomes nvarchar(20), and decimal
// or numeric take prec and scale. A nonzero tdefault is the id of the object whose text becomes
// DOMAIN_DEFAULT.
void InformationSchema::domains(Rows& rows)
{
    Statement s(m_db, QStringLiteral("SELECT t.name, b.name, t.length, t.prec, t.scale, t.collation, t.tdefault FROM %1.systypes t JOIN %1.systypes b ON b.xusertype = t.xtype "
                                     "WHERE t.xusertype > 256 ORDER BY t.name").arg(m_q));
    while (s.step()) {
        const TypeSpec base = TypeSpec::parse(s.text(1));
        const int bytes = int(s.integer(2));
        const bool exact = base.typeId == TI::Decimal || base.typeId == TI::Numeric;
        const TypeSpec typed = isCharacterOrBinary(base) ? TypeSpec::parse(s.text(1), base.isUnicode() ? bytes / 2 : bytes)
                               : exact                   ? TypeSpec::parse(s.text(1), int(s.integer(3)), int(s.integer(4)))
                                                         : base;
        QList<QVariant> row{m_database, QStringLiteral("dbo"), s.text(0), s.text(1)};
        row += factColumns(typeFacts(typed, int(s.integer(2)), s.text(5)), true);
        row.append(s.integer(6) ? QVariant(visibleModuleText(m_db, m_schema, s.integer(6))) : QVariant());
        rows.append(row);
    }
}

// A column is listed when its described type name differs from its base type name, that is, when
// it uses a user-defined type.
void InformationSchema::domainUsage(Rows& rows)
{
    for (const ObjectInfo& t : objects({"U", "V"}))
        for (const HelpColumn& h : describedColumns(m_db, m_schema, t.id))
            if (compareCaseInsensitive(h.typeName, h.def.type.name) != 0)
                rows.append({m_database, QStringLiteral("dbo"), h.typeName, m_database, owner(t.uid), t.name, h.def.name});
}

// Lists the object that each user-defined type names in its domain column.
void InformationSchema::domainConstraints(Rows& rows)
{
    Statement s(m_db, QStringLiteral("SELECT r.name, r.uid, t.name FROM %1.systypes t JOIN %1.sysobjects r ON r.id = t.domain WHERE t.xusertype > 256 ORDER BY t.name").arg(m_q));
    while (s.step())
        rows.append({m_database, owner(int(s.integer(1))), s.text(0), m_database, QStringLiteral("dbo"), s.text(2), QStringLiteral("NO"), QStringLiteral("NO")});
}

// Only the action codes in `names` are reported, and rows with protecttype 206 are left out. A row
// counts for the whole object when its column mask is empty or covers bit 0.
void InformationSchema::privileges(Rows& rows, bool withColumns)
{
    static const QHash<int, QString> names = {{193, "SELECT"}, {195, "INSERT"}, {196, "DELETE"}, {197, "UPDATE"}, {26, "REFERENCES"}};
    for (const ObjectInfo& t : objects({"U", "V"})) {
        const QList<ColumnDef> columns = withColumns ? tableColumns(m_db, m_schema, t.id) : QList<ColumnDef>();
        Rows found;
        Statement s(m_db, QStringLiteral("SELECT grantor, uid, action, protecttype, columns FROM %1.sysprotects WHERE id = ?1 AND protecttype <> 206").arg(m_q));
        s.bind(1, t.id);
        while (s.step()) {
            const int action = int(s.integer(2));
            if (!names.contains(action))
                continue;
            // YES only for grants made WITH GRANT OPTION.
            const QString grantable = s.integer(3) == int(ProtectType::GrantWithGrantOption) ? QStringLiteral("YES") : QStringLiteral("NO");
            const QByteArray mask = s.value(4).toByteArray();
            const bool whole = mask.isEmpty() || maskCovers(mask, 0);
            if (!withColumns) {
                if (whole)
                    found.append({owner(int(s.integer(0))), owner(int(s.integer(1))), m_database, owner(t.uid), t.name, names.value(action), grantable});
                continue;
            }
            // Column privileges are listed only for SELECT, UPDATE and REFERENCES. Each one gives
            // a row per column the mask covers, or per column of the table for a whole-object
            // grant.
            if (action != 193 && action != 197 && action != 26)
                continue;
            for (const ColumnDef& c : columns)
                if (whole || maskCovers(mask, c.colid))
                    found.append({owner(int(s.integer(0))), owner(int(s.integer(1))), m_database, owner(t.uid), t.name, c.name, names.value(action), grantable});
        }
        // by column, privilege and grantee
        std::sort(found.begin(), found.end(), [&](const auto& l, const auto& r) {
            // Within each table, column rows sort by column (5), privilege (6) and grantee (1),
            // and table rows by privilege (5) and grantee (1).
            for (int at : withColumns ? QList<int>{5, 6, 1} : QList<int>{5, 1}) {
                const int c = compareCaseInsensitive(l[at].toString(), r[at].toString());
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        rows += found;
    }
}

} // namespace tessaly::sandbox
