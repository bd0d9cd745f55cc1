// tessaly-cli export: a query's or a table's rows written by the exporters the export dialog uses.
#include <memory>
#include <QTextStream>

#include "app/cli/cli_support.h"
#include "app/cli/server_commands.h"
#include "app/cli/transfer_commands.h"
#include "export/dataset_exporter.h"
#include "export/export_text.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/recordset.h"
#include "platform/dmo/quoting.h"

namespace tessaly::cli {

namespace {

// Printed after every usage error of export.
const QString kUsage = QStringLiteral(
    "usage: tessaly-cli export -S server [-U login] [-E] [--password-stdin] -d database\n"
    "                          (-Q query | --table [owner.]table) --format csv|tab|xml|html --out FILE\n"
    "  Delimited values are written unquoted, with \" & ' < > as entities; XML and HTML are UTF-8.");

} // namespace

// The name is split at its first dot only when that dot is not the first character: "dbo.Orders"
// gives owner "dbo" and name "Orders", "a.b.c" gives owner "a" and name "b.c", and ".t" is quoted
// whole as one name.
QString QuotedTableName(const QString& table)
{
    const qsizetype dot = table.indexOf(u'.');
    return dot > 0 ? dmo::QuoteQualified(table.left(dot), table.mid(dot + 1)) : dmo::QuoteName(table);
}

int runExport(const QStringList& args, QTextStream& out, QTextStream& err)
{
    ServerArguments server;
    QStringList rest;
    QString error;
    // The shared server options are taken out first; only what is left is parsed as export
    // options.
    if (!parseServerArguments(args, server, rest, error))
        return usageError(err, error, kUsage);
    const Arguments a(rest, {QStringLiteral("-Q"), QStringLiteral("--table"), QStringLiteral("--format"), QStringLiteral("--out")}, {});
    if (!a.ok())
        return usageError(err, a.error(), kUsage);
    // export takes no positionals at all.
    if (!a.positionals().isEmpty())
        return usageError(err, QStringLiteral("unknown argument %1").arg(a.positionals().first()), kUsage);
    const auto query = a.value(QStringLiteral("-Q"));
    const auto table = a.value(QStringLiteral("--table"));
    // Both -Q and --table, or neither, is refused.
    if (query.has_value() == table.has_value())
        return usageError(err, QStringLiteral("give exactly one of -Q query and --table table"), kUsage);
    if (table && table->trimmed().isEmpty())
        return usageError(err, QStringLiteral("--table needs a table name"), kUsage);
    // A missing --format becomes an empty string and fails the check; "CSV" passes because the
    // value is lowercased.
    const QString format = a.value(QStringLiteral("--format")).value_or(QString()).trimmed().toLower();
    const QStringList formats{QStringLiteral("csv"), QStringLiteral("tab"), QStringLiteral("xml"), QStringLiteral("html")};
    if (!formats.contains(format))
        return usageError(err, QStringLiteral("--format must be one of csv|tab|xml|html"), kUsage);
    const QString file = a.value(QStringLiteral("--out")).value_or(QString()).trimmed();
    if (file.isEmpty())
        return usageError(err, QStringLiteral("--out FILE is required"), kUsage);
    if (server.database.isEmpty())
        return usageError(err, QStringLiteral("-d database is required"), kUsage);

    // The password is asked for only after every usage check has passed, so bad usage never
    // prompts.
    const auto password = obtainPassword(server, err);
    if (!password)
        return ExitFailure;
    ado::Connection connection;
    // With integrated security the login is left out of the connection string.
    connection.ConnectionString = ado::BuildConnectionString(QStringLiteral("SQLOLEDB.1"), server.server, server.database,
                                                             server.integrated ? QString() : server.login, *password,
                                                             server.integrated);
    connection.CommandTimeout = 0;
    ado::Recordset data(connection);
    // A table export reads all columns of the bracket-quoted table; a query is sent as given.
    data.SQL = query ? *query : QStringLiteral("SELECT * FROM ") + QuotedTableName(table->trimmed());
    // Failures to open the connection or the recordset come as exceptions and end with
    // ExitFailure.
    try {
        connection.Open();
        data.Open();
    } catch (const std::exception& e) {
        return failure(err, QStringLiteral("Cannot open the data: %1").arg(QString::fromUtf8(e.what())));
    }

    std::unique_ptr<TDataSetExporter> exporter;
    if (format == QLatin1String("xml")) {
        exporter = std::make_unique<TXmlDataSet>();
        // the table's name made a valid element name, or "recordset" for a query
        exporter->RecordsetName = table ? XmlElementName(table->trimmed(), 1) : QStringLiteral("recordset");
    } else if (format == QLatin1String("html")) {
        exporter = std::make_unique<THtmlDataSet>();
    } else {
        // csv and tab use the same base exporter and differ only in the delimiter.
        exporter = std::make_unique<TDataSetExporter>();
        exporter->Delimiter = format == QLatin1String("tab") ? QStringLiteral("\t") : QStringLiteral(",");
    }
    exporter->SetSource(&data);
    exporter->SetFileName(file);
    if (!exporter->Export())
        return failure(err, exporter->ErrorMessage());
    // Count is the exporter's number of records written.
    out << QStringLiteral("%1 record(s) have been exported.").arg(exporter->Count) << '\n';
    return ExitSuccess;
}

} // namespace tessaly::cli
