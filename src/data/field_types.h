#pragma once

#include <QDateTime>

#include "platform/ado/field.h"
#include "sqltext/field_type.h"

namespace tessaly {

// The data window's type code of a recordset field; an identity column reads as auto-increment.
TFieldType FieldTypeOf(const ado::Field& field, bool identity = false);

// Strings, integers, floats and dates: what can be filtered and searched.
bool IsFilterableType(TFieldType type);
bool IsSortableType(TFieldType type);
// Text fields (text, ntext) and binary large objects (image): edited in the memo window.
bool IsMemoType(TFieldType type);

bool IsStringClass(TFieldType type);
bool IsFilterIntegerClass(TFieldType type); // with boolean
bool IsSearchIntegerClass(TFieldType type); // without boolean
bool IsFloatClass(TFieldType type);
bool IsDateClass(TFieldType type);

// A date-time typed by the user: ISO ("2024-02-29", "2024-02-29 13:45:00", with a "T" or a blank)
// or the locale's short form; invalid when it is none of them.
QDateTime ParseDateTime(const QString& text);

} // namespace tessaly
