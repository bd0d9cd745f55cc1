// Parts of an expression lifted into statements of their own, so that a predicate nested deeper than
// SQLite's parser takes still runs.
#pragma once

#include <functional>
#include <sqlite3.h>
#include <QString>
#include <QStringList>

#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

// Why: SQLite's parser has a fixed stack, and each parenthesised group a statement opens at once
// takes some of it; machine-made predicates nest deeper than it holds. A group that nests deep is
// therefore evaluated by a statement of its own, "SELECT <group>", which tsql_subexpr() prepares
// once per statement and runs per row, given the column values and parameters the group reads.

// The call that evaluates `sql` (an expression in SQLite's form) in a statement of its own:
// "tsql_subexpr(<text>, <the columns and parameters it reads>)". `bind` turns the statement's text into
// a value of the outer statement (a parameter). Columns keep the comparisons of their type: their
// values are given the affinity and collation `columnType` reports for them. Empty when the
// expression cannot be moved (a subquery, an aggregate, a named parameter).
QString liftedExpression(const QString& sql, const std::function<TypeSpec(const QStringList&)>& columnType,
                         const std::function<QString(const QString&)>& bind);

// Registers tsql_subexpr() on a connection.
void registerLiftedExpressions(sqlite3* db);

} // namespace tessaly::sandbox
