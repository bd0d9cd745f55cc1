/*
 * Maps server type ids to FieldKind and turns a result set's column list into Field records that
 * keep each column's name, kind and full ColumnInfo.
 */
#include "platform/ado/field.h"

#include "platform/sql/types.h"

namespace tessaly::ado {

FieldKind FieldKindOf(int typeId)
{
    using namespace sql::TypeId;
    switch (typeId) {
    case Char: case VarChar: return FieldKind::String;
    case NChar: case NVarChar: return FieldKind::WideString;
    case Text: case NText: return FieldKind::Memo;
    case Image: return FieldKind::Blob;
    case Binary: case VarBinary: case Timestamp: return FieldKind::Bytes;
    case SmallInt: return FieldKind::SmallInt;
    // tinyint is mapped to Word.
    case TinyInt: return FieldKind::Word;
    case Int: return FieldKind::Integer;
    case BigInt: return FieldKind::LargeInt;
    case Bit: return FieldKind::Boolean;
    case Real: case Float: return FieldKind::Float;
    case Money: case SmallMoney: return FieldKind::Currency;
    case Decimal: case Numeric: return FieldKind::BCD;
    case DateTime: case SmallDateTime: return FieldKind::DateTime;
    case UniqueIdentifier: return FieldKind::Guid;
    case SqlVariant: return FieldKind::Variant;
    // Any other id is Unknown; the recordset leaves Unknown fields out when it locates rows by all
    // columns.
    default: return FieldKind::Unknown;
    }
}

int Field::DisplaySize() const
{
    // The reported size of nchar and nvarchar columns is halved: a size of 100 gives 50.
    if (Kind == FieldKind::WideString)
        return Column.size / 2;
    return Column.size;
}

QList<Field> FieldsOf(const QList<sql::ColumnInfo>& columns)
{
    QList<Field> fields;
    fields.reserve(columns.size());
    for (const sql::ColumnInfo& c : columns)
        fields << Field{c.name, FieldKindOf(c.typeId), c};
    return fields;
}

} // namespace tessaly::ado
