// Conversions the built-in functions and the conversion of values to column types both use.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tessaly::sandbox {

// Text to a number the way the server converts it implicitly to int or float (blank text is 0).
bool textToNumber(const QString& raw, QVariant* out);
// The T-SQL type name of a value in SQLite's storage form, for conversion messages.
QString typeNameOfValue(const QVariant& v);
// A number (days since 1900-01-01) or a date-time text as a date-time; throws 241.
QDateTime toDateTime(const QVariant& v, const QString& dateFormat);
// A double's 15 significant digits as plain decimal text (no exponent).
QString shortestDecimalText(double d);

} // namespace tessaly::sandbox
