// Lookups the help procedures and the clients' catalogue procedures share.
#include "sandbox/engine/catalog_lookups.h"

#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

// Each row gives the ODBC 2 data type code, precision, length, scale, radix and two further codes
// in OdbcType's field order. Character and binary sizes come from byteLength, and any type not
// listed gets the varchar row.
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
    // Precision is counted in characters and length in bytes. For example, an nchar column of 20
    // bytes reports precision 10 and length 20.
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

// A positive length is passed to the parser, for example a varchar of 30. Zero or less leaves the
// type at the parser's own length.
sql::ColumnInfo resultColumn(const char* type, int length, const char* name, bool nullable)
{
    return (length > 0 ? TypeSpec::parse(QLatin1String(type), length) : TypeSpec::parse(QLatin1String(type))).column(QLatin1String(name), nullable);
}

// Translates the pattern character by character. Text outside sets is regex-escaped, so dots and
// plus signs stay literal.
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
            // An unmatched '[' has no closing bracket, so it is kept as a literal bracket rather
            // than opening a set.
            const qsizetype end = pattern.indexOf(u']', i + 1);
            if (end < 0) {
                rx += QStringLiteral("\\[");
                continue;
            }
            QString set = pattern.mid(i + 1, end - i - 1);
            // The leading '^' is kept outside the escaping so that it still negates the set.
            if (set.startsWith(u'^'))
                set = u'^' + QRegularExpression::escape(set.mid(1));
            else
                set = QRegularExpression::escape(set);
            // Escaping turns '-' into "\-", and this undoes it so ranges keep working. For
            // example, "A[0-9]%" becomes "A[0-9].*".
            rx += u'[' + set.replace(QStringLiteral("\\-"), QStringLiteral("-")) + u']';
            // Skips past the closing ']' so the set's contents are not translated again.
            i = end;
        } else
            rx += QRegularExpression::escape(QString(c));
    }
    // The pattern is anchored to the whole string, matching how LIKE compares the full value.
    return QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::CaseInsensitiveOption);
}

QString ownerName(sqlite3* db, const QString& q, int uid)
{
    // `q` is spliced into the SQL as it stands, so it must already be quoted.
    const QVariant n = queryValue(db, QStringLiteral("SELECT name FROM %1.sysusers WHERE uid = ?1").arg(q), {uid});
    // A uid with no sysusers row gives an invalid value and falls back to "dbo".
    return n.isValid() ? n.toString() : QStringLiteral("dbo");
}

QList<HelpColumn> describedColumns(sqlite3* db, const QString& schema, qint64 id)
{
    const QString q = quoteId(schema);
    QList<HelpColumn> out;
    QHash<int, HelpColumn> extra;
    // The first pass maps colid to the user type name, the stored length and the collation. The
    // LEFT JOIN keeps columns whose user type has no systypes row.
    Statement s(db, QStringLiteral("SELECT c.colid, t.name, c.length, c.collation FROM %1.syscolumns c LEFT JOIN %1.systypes t ON t.xusertype = c.xusertype "
                                     "WHERE c.id = ?1").arg(q));
    s.bind(1, id);
    while (s.step())
        extra.insert(int(s.integer(0)), HelpColumn{ColumnDef(), s.text(1), int(s.integer(2)), s.text(3)});
    // Output follows tableColumns' order. A column missing from the map keeps HelpColumn's
    // defaults, such as length 0.
    for (const ColumnDef& c : tableColumns(db, schema, id)) {
        HelpColumn h = extra.value(c.colid);
        h.def = c;
        // With no user type name, the name is the type text before any '('. For example,
        // "varchar(20)" gives "varchar".
        if (h.typeName.isEmpty())
            h.typeName = c.type.text().section(u'(', 0, 0);
        out.append(h);
    }
    return out;
}

} // namespace tessaly::sandbox
