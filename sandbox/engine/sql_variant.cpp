// sql_variant values: tagging, reading back and comparing values kept with their base type.
#include "sandbox/engine/sql_variant.h"

#include <cmath>
#include <cstring>
#include <sqlite3.h>

#include "platform/sql/types.h"
#include "sandbox/engine/catalog.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

// Starts with a zero byte and is followed by the type's text and a colon: no value a user stores as
// binary is read as a tagged one unless it was written as such.
constexpr char Marker[] = {'\0', 'T', 'S', 'V', '\x01'};
// The marker's byte count, taken with sizeof on the brace-initialised array, so the leading zero
// byte is counted and no terminator is added.
constexpr qsizetype MarkerSize = sizeof(Marker);

// Only exact numerics and date-times are wrapped in a tagged blob; fnVariant returns a value of
// any other base type in its own storage form.
bool taggedBase(const TypeSpec& t)
{
    return t.isExactNumeric() || t.isDateTime();
}

// Turns exceptions into SQLite function errors so none crosses SQLite's C callback: a SqlError is
// reported through resultError, and any other std::exception gets a fixed message.
template <typename F>
void guardedCall(sqlite3_context* ctx, F f)
{
    try {
        f();
    } catch (const SqlError& e) {
        resultError(ctx, e);
    } catch (const std::exception&) {
        sqlite3_result_error(ctx, "sql_variant conversion failed", -1);
    }
}

// tsql_variant(value, 'base type'): the value as a sql_variant keeps it.
void fnVariant(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guardedCall(ctx, [&] {
        const QVariant value = functionArgument(argv[0]);
        // NULL stays NULL, whatever the base type.
        if (value.isNull() || !value.isValid())
            return sqlite3_result_null(ctx);
        // A value that is already tagged is passed through unchanged, so wrapping a sql_variant
        // again never nests one tag inside another.
        if (value.typeId() == QMetaType::QByteArray && isTaggedVariant(value.toByteArray()))
            return sqlite3_result_value(ctx, argv[0]);
        const TypeSpec base = TypeSpec::fromDeclaration(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1]))));
        // An unparseable base type, or one that needs no tag, leaves the value exactly as SQLite
        // holds it.
        if (!base.valid() || !taggedBase(base))
            return sqlite3_result_value(ctx, argv[0]);
        // The host is the user data given at registration; when it is null, dates are read in mdy
        // order.
        auto* host = static_cast<FunctionHost*>(sqlite3_user_data(ctx));
        // The value is first converted to the base type, then its text is stored after the type in
        // the tagged blob.
        const QVariant stored = coerceValue(value, base, true, host ? host->dateFormat() : QStringLiteral("mdy"));
        setFunctionResult(ctx, encodeVariant(base, valueToText(stored)));
    });
}

// tsql_variant_value(v): the base value in its storage form, to compare with other values.
void fnVariantValue(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Anything other than a blob is already in its storage form and is returned as is.
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB)
        return sqlite3_result_value(ctx, argv[0]);
    const QVariant stored = functionArgument(argv[0]);
    TypeSpec base;
    QString text;
    // A tagged exact numeric is returned as a double only when the double round-trips exactly:
    // "12.50" gives 12.5, QString::number gives "12.5", and rescaled to scale 2 that equals 12.50,
    // so 12.5 is returned. A value with more significant digits than the 15 kept by 'g' fails the
    // test and falls through to its text.
    if (decodeVariant(stored.toByteArray(), &base, &text) && base.isExactNumeric()) {
        // a number a double holds exactly compares as one; a longer one as its text
        sql::Decimal exact;
        if (sql::Decimal::parse(text, &exact)) {
            const double d = exact.toDouble();
            sql::Decimal back;
            if (std::isfinite(d) && sql::Decimal::parse(QString::number(d, 'g', 15), &back) && back.rescaled(exact.scale()) == exact)
                return sqlite3_result_double(ctx, d);
        }
    }
    // Date-times, decimals that fail the round trip and untagged blobs come back through
    // variantStorageValue: tagged ones as their value text, others unchanged.
    setFunctionResult(ctx, variantStorageValue(stored));
}

// Storage bytes by precision band: up to 9 gives 5, up to 19 gives 9, up to 28 gives 13, anything
// higher gives 17; decimal(12,2) therefore reports 9.
int decimalBytes(int precision)
{
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// tsql_variant_property(v, 'BaseType' | 'Precision' | 'Scale' | 'TotalBytes' | 'Collation' | 'MaxLength')
void fnVariantProperty(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QVariant stored = functionArgument(argv[0]);
    if (stored.isNull() || !stored.isValid())
        return sqlite3_result_null(ctx);
    // The property name is trimmed and matched case-insensitively; a name matching none of the
    // branches below yields NULL.
    const QString property = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1]))).trimmed().toLower();
    QString baseType;
    int precision = 0, scale = 0, maxLength = 0;
    bool collated = false;
    TypeSpec base;
    QString text;
    // For a tagged value, decimal and numeric report their declared precision and scale; money and
    // smallmoney have fixed figures; any other tagged base is described as datetime.
    if (stored.typeId() == QMetaType::QByteArray && decodeVariant(stored.toByteArray(), &base, &text)) {
        baseType = base.name;
        if (base.typeId == TI::Decimal || base.typeId == TI::Numeric) {
            precision = base.precision;
            scale = base.scale;
            maxLength = decimalBytes(precision);
        } else if (base.typeId == TI::Money || base.typeId == TI::SmallMoney) {
            precision = base.typeId == TI::Money ? 19 : 10;
            scale = 4;
            maxLength = base.typeId == TI::Money ? 8 : 4;
        } else if (base.typeId == TI::SmallDateTime) {
            precision = 16;
            maxLength = 4;
        } else {
            precision = 23;
            scale = 3;
            maxLength = 8;
        }
    } else {
        // For an untagged value, the type is inferred from SQLite's storage class alone.
        switch (stored.typeId()) {
        case QMetaType::LongLong: {
            const qlonglong n = stored.toLongLong();
            // An integer outside the 32-bit range reports bigint; any other integer reports int.
            const bool big = n > INT_MAX || n < INT_MIN;
            baseType = big ? QStringLiteral("bigint") : QStringLiteral("int");
            precision = big ? 19 : 10;
            maxLength = big ? 8 : 4;
            break;
        }
        case QMetaType::Double:
            baseType = QStringLiteral("float");
            precision = 53;
            maxLength = 8;
            break;
        case QMetaType::QByteArray:
            baseType = QStringLiteral("varbinary");
            maxLength = int(stored.toByteArray().size());
            break;
        // Text, and any other storage class, is reported as nvarchar at two bytes per UTF-16 unit;
        // only this case carries a collation.
        default:
            baseType = QStringLiteral("nvarchar");
            maxLength = int(stored.toString().size() * 2);
            collated = true;
        }
    }
    if (property == QLatin1String("basetype")) {
        const QByteArray u = baseType.toUtf8();
        return sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    if (property == QLatin1String("precision"))
        return sqlite3_result_int(ctx, precision);
    if (property == QLatin1String("scale"))
        return sqlite3_result_int(ctx, scale);
    if (property == QLatin1String("maxlength"))
        return sqlite3_result_int(ctx, maxLength);
    // TotalBytes adds a header to MaxLength: 9 for collated strings, 4 for exact numerics other
    // than money, 2 otherwise. For example, decimal(12,2) gives 9 + 4 = 13, and nvarchar 'abc'
    // gives 6 + 9 = 15.
    if (property == QLatin1String("totalbytes"))
        return sqlite3_result_int(ctx, maxLength + (collated ? 9 : base.isExactNumeric() && base.typeId != TI::Money ? 4 : 2));
    // Collation is answered only for untagged strings; every other type gets NULL from the final
    // line.
    if (property == QLatin1String("collation") && collated)
        return sqlite3_result_text(ctx, server::Collation, -1, SQLITE_STATIC);
    sqlite3_result_null(ctx);
}

} // namespace

// Layout: the marker, the base type's text in UTF-8, a colon, then the value's text. decodeVariant
// splits at the first colon after the marker, so a colon may appear in the value text but must not
// appear in the type text.
QByteArray encodeVariant(const TypeSpec& base, const QString& valueText)
{
    QByteArray b(Marker, MarkerSize);
    b += base.text().toUtf8();
    b += ':';
    b += valueText.toUtf8();
    return b;
}

// The blob must be strictly longer than the marker, so a blob holding the marker alone is not a
// tagged value.
bool isTaggedVariant(const char* data, qsizetype size)
{
    return size > MarkerSize && std::memcmp(data, Marker, MarkerSize) == 0;
}

bool decodeVariant(const QByteArray& stored, TypeSpec* base, QString* valueText)
{
    if (!isTaggedVariant(stored))
        return false;
    // The search starts past the marker, so the first colon found separates the type text from the
    // value.
    const qsizetype colon = stored.indexOf(':', MarkerSize);
    if (colon < 0)
        return false;
    // If the type text no longer parses, decoding fails and callers treat the blob as plain
    // binary.
    const TypeSpec parsed = TypeSpec::fromDeclaration(QString::fromUtf8(stored.mid(MarkerSize, colon - MarkerSize)));
    if (!parsed.valid())
        return false;
    *base = parsed;
    *valueText = QString::fromUtf8(stored.mid(colon + 1));
    return true;
}

// A tagged value yields its value text as a string, without its type; any other value is returned
// unchanged.
QVariant variantStorageValue(const QVariant& stored)
{
    TypeSpec base;
    QString text;
    if (stored.typeId() != QMetaType::QByteArray || !decodeVariant(stored.toByteArray(), &base, &text))
        return stored;
    return QVariant(text);
}

// Exact numerics become sql::Decimal when their text parses; other tagged values are tried as a
// date-time read in ymd order; anything that fails both stays as text.
QVariant variantWireValue(const QVariant& stored)
{
    TypeSpec base;
    QString text;
    if (stored.typeId() != QMetaType::QByteArray || !decodeVariant(stored.toByteArray(), &base, &text))
        return stored;
    if (base.isExactNumeric()) {
        sql::Decimal exact;
        if (!sql::Decimal::parse(text, &exact))
            return QVariant(text);
        return QVariant::fromValue(exact);
    }
    QDateTime dt;
    if (parseDateTime(text, QStringLiteral("ymd"), &dt))
        return QVariant(dt);
    return QVariant(text);
}

// All three functions receive the host as user data, but only fnVariant reads it. tsql_variant is
// registered without SQLITE_DETERMINISTIC because its result can depend on the host's date format.
void registerVariantFunctions(sqlite3* db, FunctionHost* host)
{
    sqlite3_create_function_v2(db, "tsql_variant", 2, SQLITE_UTF8, host, fnVariant, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_variant_value", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, host, fnVariantValue, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_variant_property", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, host, fnVariantProperty, nullptr,
                               nullptr, nullptr);
}

} // namespace tessaly::sandbox
