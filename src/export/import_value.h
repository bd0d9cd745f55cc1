#pragma once

#include <QString>
#include <QVariant>

#include "platform/sql/session.h"

namespace tessaly {

// Turns a data file's field into the value its column takes: an empty field is NULL; numbers,
// dates, GUIDs, bits and hex binary are parsed without regard to the user's locale and checked
// against the column's type, length, precision and range. False with the reason when the field
// cannot go into the column.
bool ImportValue(const QString& text, const sql::ColumnInfo& column, QVariant& value, QString& reason);

} // namespace tessaly
