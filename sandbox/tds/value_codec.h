#pragma once

#include <cstdint>
#include <QVariant>

#include "platform/sql/session.h"
#include "sandbox/tds/byte_buffer.h"

namespace tessaly::sandbox::tds {

// A column's or parameter's TYPE_INFO as it travels on the wire.
struct WireType {
    uint8_t wire = 0;
    uint32_t maxLength = 0; // 0xFFFF for the "max" types sent as partially length-prefixed data
    uint8_t precision = 0;
    uint8_t scale = 0;
    uint8_t collation[5] = {0, 0, 0, 0, 0};

    bool isPlp() const;
    bool isLob() const; // text, ntext, image: a text pointer precedes row values
};

// Where a value is read: rows carry a text pointer before text/ntext/image data; parameters do not.
enum class ValueContext { Row, Parameter };

// The wire type that carries a column of the given SQL Server type.
WireType wireTypeFor(const sql::ColumnInfo& column);
// The SQL Server type a wire type stands for (for parameters and bulk rows).
sql::ColumnInfo columnInfoFor(const WireType& type);
// The SQL Server type of a value whose type nobody declared.
sql::ColumnInfo columnInfoForValue(const QVariant& value);

// Reads a TYPE_INFO; throws ProtocolError on an unknown or unsupported type.
WireType readTypeInfo(ByteReader& in);
void writeTypeInfo(ByteWriter& out, const WireType& type);
// Reads one value of the given type; NULL comes back as an invalid QVariant.
QVariant readValue(ByteReader& in, const WireType& type, ValueContext context);
// Writes one value of the given type (a row value, or a RETURNVALUE's value).
void writeValue(ByteWriter& out, const WireType& type, const QVariant& value);

// Windows-1252, the code page of the default collation, for varchar/char/text.
QByteArray toCodePage(const QString& text);
QString fromCodePage(const QByteArray& bytes);

} // namespace tessaly::sandbox::tds
