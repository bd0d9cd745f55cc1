// tessaly-cli import: a delimited data file loaded into a table by the import dialog's bulk copy.
#include <QFileInfo>
#include <QTextStream>

#include "app/cli/cli_support.h"
#include "app/cli/server_commands.h"
#include "app/cli/transfer_commands.h"
#include "export/data_import.h"
#include "server/session_factory.h"
#include "server/sql_server.h"
#include "server/sql_server_error.h"

namespace tessaly::cli {

namespace {

// Printed after every usage error of import.
const QString kUsage = QStringLiteral(
    "usage: tessaly-cli import -S server [-U login] [-E] [--password-stdin] -d database --table [owner.]table\n"
    "                          --file F [--first N] [--last N|0] [--batch N] [--max-errors N]\n"
    "                          [--errors FILE] [--log FILE]\n"
    "  A .txt, .tsv or .tab file is tab-delimited, any other comma-delimited; rows end with CR LF or LF.\n"
    "  Defaults: --first 1, --last 0 (to the end of the file), --batch 1000, --max-errors 10.");

// The last batch's message, as the import dialog shows it.
class LastMessageSink : public IZanBulkCopySink {
public:
    // Stays empty when no batch reports a message; runImport then prints the row total instead.
    QString lastMessage;
    // Row progress is ignored; only the batch messages are kept.
    void RowsCopied(const QString&, int) override {}
    // Each batch overwrites the previous message, so only the last one survives.
    void BatchImported(const QString& message) override { lastMessage = message.trimmed(); }
};

// Leaves `value` untouched when the option is absent, so the defaults set beforehand stand. A
// given value must be a whole number from `low` to 999999999: "--batch 0" fails because its low is
// 1, while "--last 0" passes.
bool numberOption(const Arguments& a, const QString& name, int low, int& value, QString& error)
{
    const auto text = a.value(name);
    if (!text)
        return true;
    bool ok = false;
    const int n = text->trimmed().toInt(&ok);
    if (!ok || n < low || n > 999999999) {
        error = QStringLiteral("%1 takes a number from %2 to 999999999").arg(name).arg(low);
        return false;
    }
    value = n;
    return true;
}

} // namespace

// Checks arguments, builds the bulk-copy parameters, gets the password, pings the server for its
// version, opens a bulk-copy session, runs the import and disconnects.
int runImport(const QStringList& args, QTextStream& out, QTextStream& err)
{
    ServerArguments server;
    QStringList rest;
    QString error;
    if (!parseServerArguments(args, server, rest, error))
        return usageError(err, error, kUsage);
    const Arguments a(rest,
                      {QStringLiteral("--table"), QStringLiteral("--file"), QStringLiteral("--first"), QStringLiteral("--last"),
                       QStringLiteral("--batch"), QStringLiteral("--max-errors"), QStringLiteral("--errors"), QStringLiteral("--log")},
                      {});
    if (!a.ok())
        return usageError(err, a.error(), kUsage);
    if (!a.positionals().isEmpty())
        return usageError(err, QStringLiteral("unknown argument %1").arg(a.positionals().first()), kUsage);
    const QString table = a.value(QStringLiteral("--table")).value_or(QString()).trimmed();
    const QString file = a.value(QStringLiteral("--file")).value_or(QString()).trimmed();
    if (table.isEmpty() || file.isEmpty())
        return usageError(err, QStringLiteral("--table and --file are required"), kUsage);
    if (server.database.isEmpty())
        return usageError(err, QStringLiteral("-d database is required"), kUsage);

    TZanBulkCopy params;
    params.DatabaseName = server.database;
    params.TableName = table;
    params.DataFilePath = file;
    // The suffix picks the delimiter: "data.TSV" is tab-delimited, while "data.csv" or a file
    // without a suffix is comma-delimited.
    const QString suffix = QFileInfo(file).suffix().toLower();
    params.DataFileType = suffix == QLatin1String("txt") || suffix == QLatin1String("tsv") || suffix == QLatin1String("tab")
        ? TZanBulkCopy::TabDelimited
        : TZanBulkCopy::CommaDelimited;
    // LastRow and RowsPerBatch are set here before numberOption, which overwrites them only when
    // the option is given.
    params.LastRow = 0;
    params.RowsPerBatch = 1000;
    params.ErrorFilePath = a.value(QStringLiteral("--errors")).value_or(QString());
    params.LogFilePath = a.value(QStringLiteral("--log")).value_or(QString());
    // The || chain stops at the first bad option, so only that option's error is reported.
    if (!numberOption(a, QStringLiteral("--first"), 1, params.FirstRow, error)
        || !numberOption(a, QStringLiteral("--last"), 0, params.LastRow, error)
        || !numberOption(a, QStringLiteral("--batch"), 1, params.RowsPerBatch, error)
        || !numberOption(a, QStringLiteral("--max-errors"), 0, params.MaximumErrorsBeforeAbort, error))
        return usageError(err, error, kUsage);

    const auto password = obtainPassword(server, err);
    if (!password)
        return ExitFailure;
    SessionRequest request;
    try {
        // The session request needs the server's version code, so the server is pinged before the
        // session is created; the ping's error text is cleaned before it is printed.
        request.versionCode = dmo::SQLServer::PingSQLServerVersion(server.server, server.login, *password, server.integrated);
    } catch (const std::exception& e) {
        return failure(err, QStringLiteral("Cannot connect to the server: '%1'.\r\n%2")
                                .arg(server.server, TSQLServerError::Clean(QString::fromUtf8(e.what()))));
    }
    request.serverName = server.server;
    // Under integrated security no login is sent.
    request.loginName = server.integrated ? QString() : server.login;
    request.password = *password;
    request.integratedSecurity = server.integrated;
    request.enableBulkCopy = true;
    // On a null session, `error` carries the reason that is printed.
    auto session = CreateConnectedSession(request, error);
    if (!session)
        return failure(err, error);

    LastMessageSink sink;
    TDataImport import;
    // the table is found in the database's catalogue by name; "owner.name" names its owner too
    const bool imported = import.Run(*session, params, &sink);
    // Disconnects before the result is checked, so the session is closed whether or not the import
    // succeeded.
    session->Disconnect();
    if (!imported)
        return failure(err, QStringLiteral("Cannot import data file '%1'. %2").arg(file, import.ErrorMessage()));
    // The last batch message wins; without one, the RowsImported count of params is printed.
    out << (sink.lastMessage.isEmpty() ? QStringLiteral("Total row(s) imported: %1").arg(params.RowsImported) : sink.lastMessage) << '\n';
    return ExitSuccess;
}

} // namespace tessaly::cli
