#pragma once

#include <QString>

namespace tessaly::ado {

// Replaces each "?" placeholder outside strings, bracketed names and comments by @p1, @p2, …;
// `count` receives the number of placeholders.
QString NumberPlaceholders(const QString& statement, int* count);

// The table a single-table SELECT reads, as written ("dbo.Orders", "[a]]b]"); empty when the
// statement reads no table, several (a join or a list), or is not a SELECT.
QString SingleBaseTable(const QString& select);

} // namespace tessaly::ado
