// T-SQL data types: reading a declaration, and its SQLite declaration and wire column.
#include "sandbox/engine/type_spec.h"

#include <QHash>
#include <QRegularExpression>

namespace tessaly::sandbox {

namespace TI = sql::TypeId;
constexpr const char* DecimalCollation = "TSQL_DECIMAL"; // registered with the engine's functions

namespace {
struct Base {
    int typeId;
    int length; // fixed length in bytes; -1: from the argument; 0: variable default
    int precision;
    int scale;
};

const QHash<QString, Base>& bases()
{
    static const QHash<QString, Base> b = {
        {"bigint", {TI::BigInt, 8, 19, 0}},
        {"int", {TI::Int, 4, 10, 0}},
        {"integer", {TI::Int, 4, 10, 0}},
        {"smallint", {TI::SmallInt, 2, 5, 0}},
        {"tinyint", {TI::TinyInt, 1, 3, 0}},
        {"bit", {TI::Bit, 1, 1, 0}},
        {"decimal", {TI::Decimal, 17, 18, 0}},
        {"dec", {TI::Decimal, 17, 18, 0}},
        {"numeric", {TI::Numeric, 17, 18, 0}},
        {"money", {TI::Money, 8, 19, 4}},
        {"smallmoney", {TI::SmallMoney, 4, 10, 4}},
        {"float", {TI::Float, 8, 53, 0}},
        {"double precision", {TI::Float, 8, 53, 0}},
        {"real", {TI::Real, 4, 24, 0}},
        {"datetime", {TI::DateTime, 8, 23, 3}},
        {"smalldatetime", {TI::SmallDateTime, 4, 16, 0}},
        {"char", {TI::Char, -1, 0, 0}},
        {"character", {TI::Char, -1, 0, 0}},
        {"varchar", {TI::VarChar, -1, 0, 0}},
        {"text", {TI::Text, 16, 0, 0}},
        {"nchar", {TI::NChar, -1, 0, 0}},
        {"nvarchar", {TI::NVarChar, -1, 0, 0}},
        {"ntext", {TI::NText, 16, 0, 0}},
        {"binary", {TI::Binary, -1, 0, 0}},
        {"varbinary", {TI::VarBinary, -1, 0, 0}},
        {"image", {TI::Image, 16, 0, 0}},
        {"uniqueidentifier", {TI::UniqueIdentifier, 16, 0, 0}},
        {"timestamp", {TI::Timestamp, 8, 0, 0}},
        {"rowversion", {TI::Timestamp, 8, 0, 0}},
        {"sql_variant", {TI::SqlVariant, 8016, 0, 0}},
        {"sysname", {TI::NVarChar, 256, 0, 0}},
    };
    return b;
}
} // namespace

TypeSpec TypeSpec::parse(const QString& rawName, int arg1, int arg2)
{
    TypeSpec t;
    QString name = rawName.simplified().toLower();
    if (name == QLatin1String("national character varying") || name == QLatin1String("national char varying"))
        name = QStringLiteral("nvarchar");
    else if (name == QLatin1String("char varying") || name == QLatin1String("character varying"))
        name = QStringLiteral("varchar");
    else if (name == QLatin1String("national character") || name == QLatin1String("national char"))
        name = QStringLiteral("nchar");
    const auto it = bases().constFind(name);
    if (it == bases().constEnd())
        return t;
    const Base b = *it;
    t.typeId = b.typeId;
    t.precision = b.precision;
    t.scale = b.scale;
    t.length = b.length;
    if (name == QLatin1String("integer"))
        name = QStringLiteral("int");
    else if (name == QLatin1String("dec"))
        name = QStringLiteral("decimal");
    else if (name == QLatin1String("character"))
        name = QStringLiteral("char");
    else if (name == QLatin1String("double precision"))
        name = QStringLiteral("float");
    else if (name == QLatin1String("rowversion"))
        name = QStringLiteral("timestamp");
    t.name = name;
    if (name == QLatin1String("sysname")) {
        t.name = QStringLiteral("nvarchar");
        return t;
    }
    if (b.length == -1) {
        int n = arg1 > 0 ? arg1 : 1;
        if (t.typeId == TI::NChar || t.typeId == TI::NVarChar) {
            if (n > 4000)
                return TypeSpec();
            t.length = n * 2;
        } else {
            if (n > 8000)
                return TypeSpec();
            t.length = n;
        }
    } else if (t.typeId == TI::Decimal || t.typeId == TI::Numeric) {
        if (arg1 > 0) {
            if (arg1 > 38)
                return TypeSpec();
            t.precision = arg1;
            t.scale = arg2 >= 0 ? arg2 : 0;
            if (t.scale > t.precision)
                return TypeSpec();
        }
        t.length = t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
    } else if (t.typeId == TI::Float && arg1 > 0) {
        if (arg1 <= 24) {
            t.typeId = TI::Real;
            t.name = QStringLiteral("real");
            t.length = 4;
            t.precision = 24;
        }
    }
    return t;
}

TypeSpec TypeSpec::fromDeclaration(const QString& declaration)
{
    // declarations repeat endlessly (every stored value is cast to its column's type): keep them
    thread_local QHash<QString, TypeSpec> cache;
    const auto hit = cache.constFind(declaration);
    if (hit != cache.constEnd())
        return *hit;
    TypeSpec parsed = parseDeclaration(declaration);
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(declaration, parsed);
    return parsed;
}

TypeSpec TypeSpec::parseDeclaration(const QString& declaration)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z_ ]+?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const auto m = re.match(declaration);
    if (!m.hasMatch())
        return TypeSpec();
    QString name = m.captured(1);
    if (name.endsWith(QLatin1String("_real"), Qt::CaseInsensitive) || name.endsWith(QLatin1String("_text"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String("_blob"), Qt::CaseInsensitive))
        name.chop(5);
    const int a1 = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
    const int a2 = m.captured(3).isEmpty() ? -1 : m.captured(3).toInt();
    return parse(name, a1, a2);
}

bool TypeSpec::isString() const
{
    return typeId == TI::Char || typeId == TI::VarChar || typeId == TI::Text || typeId == TI::NChar
        || typeId == TI::NVarChar || typeId == TI::NText;
}

bool TypeSpec::isUnicode() const
{
    return typeId == TI::NChar || typeId == TI::NVarChar || typeId == TI::NText;
}

bool TypeSpec::isExactNumeric() const
{
    return typeId == TI::Decimal || typeId == TI::Numeric || typeId == TI::Money || typeId == TI::SmallMoney;
}

bool TypeSpec::isInteger() const
{
    return typeId == TI::TinyInt || typeId == TI::SmallInt || typeId == TI::Int || typeId == TI::BigInt;
}

bool TypeSpec::isNumeric() const
{
    return isInteger() || isExactNumeric() || typeId == TI::Float || typeId == TI::Real || typeId == TI::Bit;
}

bool TypeSpec::isDateTime() const
{
    return typeId == TI::DateTime || typeId == TI::SmallDateTime;
}

bool TypeSpec::isBinary() const
{
    return typeId == TI::Binary || typeId == TI::VarBinary || typeId == TI::Image || typeId == TI::Timestamp;
}

int TypeSpec::characterLength() const
{
    return isUnicode() ? length / 2 : length;
}

QString TypeSpec::text() const
{
    switch (typeId) {
    case TI::Char: case TI::VarChar: case TI::Binary: case TI::VarBinary:
    case TI::NChar: case TI::NVarChar:
        return QStringLiteral("%1(%2)").arg(name).arg(characterLength());
    case TI::Decimal: case TI::Numeric:
        return QStringLiteral("%1(%2,%3)").arg(name).arg(precision).arg(scale);
    default:
        return name;
    }
}

bool TypeSpec::storesDecimalText() const
{
    return typeId == TI::Decimal || typeId == TI::Numeric || typeId == TI::Money;
}

QString TypeSpec::sqliteDeclaration() const
{
    // exact numbers are kept as decimal text (TEXT affinity) ordered by value; smallmoney fits a double
    if (storesDecimalText()) {
        const QString collate = QStringLiteral(" COLLATE ") + QLatin1String(DecimalCollation);
        if (typeId == TI::Decimal || typeId == TI::Numeric)
            return QStringLiteral("%1_text(%2,%3)").arg(name).arg(precision).arg(scale) + collate;
        return name + QStringLiteral("_text") + collate;
    }
    if (isExactNumeric())
        return name + QStringLiteral("_real");
    // no affinity: each value keeps the storage class it was given
    if (typeId == TI::SqlVariant)
        return name + QStringLiteral("_blob");
    return text();
}

sql::ColumnInfo TypeSpec::column(const QString& columnName, bool nullable) const
{
    sql::ColumnInfo c;
    c.name = columnName;
    c.typeId = typeId;
    c.size = length;
    if (isExactNumeric() || typeId == TI::Float || typeId == TI::Real) {
        c.precision = precision;
        c.scale = scale;
    }
    c.nullable = nullable;
    return c;
}

} // namespace tessaly::sandbox
