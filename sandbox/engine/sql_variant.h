// sql_variant values: a value kept with its base type in SQLite's storage.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3;

namespace tessaly::sandbox {

class FunctionHost;
struct TypeSpec;

// A sql_variant keeps its value with its base type. Integers, floats, strings and binaries keep their
// own SQLite storage form, which tells the base type. Decimal, numeric, money and date-time values
// would pass for a float or a string there, so they are stored as a tagged blob: a marker, the base
// type's text, and the value's exact text.
QByteArray encodeVariant(const TypeSpec& base, const QString& valueText);
bool isTaggedVariant(const char* data, qsizetype size);
inline bool isTaggedVariant(const QByteArray& b) { return isTaggedVariant(b.constData(), b.size()); }
bool decodeVariant(const QByteArray& stored, TypeSpec* base, QString* valueText);

// A stored sql_variant value in the storage form of its base type (decimal and datetime text), as
// functions take it.
QVariant variantStorageValue(const QVariant& stored);
// A stored sql_variant value as a client receives it: exact decimals as sql::Decimal, date-times as
// QDateTime, anything else as stored.
QVariant variantWireValue(const QVariant& stored);

// tsql_variant(value, 'base type'), tsql_variant_value(v), tsql_variant_property(v, 'property').
void registerVariantFunctions(sqlite3* db, FunctionHost* host);

} // namespace tessaly::sandbox
