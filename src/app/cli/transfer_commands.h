#pragma once

#include <QStringList>
#include <QTextStream>

namespace tessaly::cli {

// tessaly-cli export: writes a query's or a table's rows as CSV, tab-delimited text, XML or HTML
// with the export dialog's exporters (export_command.cpp).
int runExport(const QStringList& args, QTextStream& out, QTextStream& err);
// tessaly-cli import: loads a delimited data file into a table through bulk copy, as the import
// dialog does (import_command.cpp).
int runImport(const QStringList& args, QTextStream& out, QTextStream& err);

// "owner.name" (split at the first dot) or "name", each part bracket-quoted.
QString QuotedTableName(const QString& table);

} // namespace tessaly::cli
