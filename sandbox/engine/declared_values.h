// Values cast to a declared type (variables, parameters, function results), exact decimals kept exact.
#pragma once

#include <QString>
#include <QVariant>

#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

// A value cast to a declared type (a variable's, a parameter's, a function's result), decimal and
// money text kept exact as a column of the type keeps it.
QString castToDeclared(const QString& sql, const TypeSpec& type);

// Exact decimal text that a double holds without loss travels as a number, as a decimal column keeps
// it, so that it compares and orders by value; other values are returned as they are.
QVariant exactAsNumber(const QVariant& value, const TypeSpec& type);

} // namespace tessaly::sandbox
