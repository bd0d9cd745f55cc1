#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "platform/sql/session.h"

namespace tessaly::ado {

// The kinds of fields a recordset hands out, by the column's server type.
enum class FieldKind {
    Unknown,
    String,     // char, varchar
    WideString, // nchar, nvarchar
    Memo,       // text, ntext
    Blob,       // image
    Bytes,      // binary, varbinary, timestamp
    SmallInt,   // smallint
    Word,       // tinyint
    Integer,    // int
    LargeInt,   // bigint
    Boolean,    // bit
    Float,      // real, float
    Currency,   // money, smallmoney
    BCD,        // decimal, numeric
    DateTime,   // datetime, smalldatetime
    Guid,       // uniqueidentifier
    Variant,    // sql_variant
};

FieldKind FieldKindOf(int typeId);

// One column of a recordset.
struct Field {
    QString FieldName;
    FieldKind Kind = FieldKind::Unknown;
    sql::ColumnInfo Column;

    // text, ntext and image: too large to compare, shown by the placeholders of the grids.
    bool IsLong() const { return Kind == FieldKind::Memo || Kind == FieldKind::Blob; }
    // The size the grid reports for the field (characters for text kinds, bytes otherwise).
    int DisplaySize() const;
};

QList<Field> FieldsOf(const QList<sql::ColumnInfo>& columns);

} // namespace tessaly::ado
