// tessaly-cli exec: runs a script batch by batch and prints what the server answers.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>
#include <QFile>
#include <QTextStream>

#include "app/cli/cli_support.h"
#include "app/cli/server_commands.h"
#include "connections/password_store.h"
#include "platform/dmo/query_results.h"
#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "sqltext/sql_cmd_extractor.h"
#include "sqltext/sql_script_reader.h"

namespace tessaly::cli {

namespace {

// Printed by usageError under the error line whenever parsing or validation rejects the arguments.
const QString kUsage = QStringLiteral(
    "usage: tessaly-cli exec -S server [-U login] [-E] [-d database] (-i file | -Q text)\n"
    "                        [--terminator GO] [--continue] [--password-stdin]\n"
    "  -S sandbox:DIR runs on the in-process sandbox; without -U the connection uses integrated security.\n"
    "  The password comes from --password-stdin, the keyring, or a prompt; never from the command line.");

// Asks on the terminal with echo off; nothing when there is no terminal.
std::optional<QString> promptPassword(const QString& prompt)
{
    // /dev/tty reaches the controlling terminal even when stdin and stdout are redirected; with no
    // controlling terminal fopen fails and the caller gets nullopt, so obtainPassword can report
    // that no password is available.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return std::nullopt;
    const int fd = fileno(tty);
    termios saved{};
    // When tcgetattr fails the device is not a terminal, so echo is left alone, but the line is
    // still read.
    const bool haveTerminal = tcgetattr(fd, &saved) == 0;
    if (haveTerminal) {
        termios quiet = saved;
        // Only ECHO is cleared, so canonical line editing still works; TCSAFLUSH discards input
        // typed before the prompt appeared.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt.toLocal8Bit().constData(), tty);
    std::fflush(tty);
    QByteArray line;
    // Reads up to a newline or EOF and does not store the newline; EOF before any character yields
    // an empty string, not nullopt, which becomes an empty password.
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty))
        line.append(char(c));
    // Echo is restored before the newline is written, and the newline is needed because the user's
    // Enter was not echoed.
    if (haveTerminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    // Drops the carriage return that a terminal sending CR LF leaves before the newline.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Both an invalid variant (how a NULL comes back from the reader) and a null one print as NULL. CR
// and LF become spaces so each row stays on one output line and the column widths hold.
QString cellText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    QString text = dmo::ValueText(value);
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Two passes: first every cell is rendered and each column's width is the longest of its header
// and cells, then lines are printed. Example: a column "id" holding 7 and 1234 gets width 4, so
// its header prints as "id  " and its rule as "----".
void printResultSet(const sql::ResultSet& set, QTextStream& out)
{
    const qsizetype columns = set.columns.size();
    QList<qsizetype> widths(columns, 0);
    QList<QStringList> cells;
    cells.reserve(set.rows.size());
    for (qsizetype c = 0; c < columns; ++c)
        widths[c] = set.columns[c].name.size();
    for (const auto& row : set.rows) {
        QStringList texts;
        for (qsizetype c = 0; c < columns; ++c) {
            // row.value(c) returns a default QVariant for a row shorter than the column list, and
            // that prints as NULL.
            texts << cellText(row.value(c));
            widths[c] = std::max(widths[c], texts.last().size());
        }
        cells << texts;
    }
    auto printLine = [&](const QStringList& texts) {
        QString line;
        for (qsizetype c = 0; c < columns; ++c) {
            if (c > 0)
                line += QLatin1Char(' ');
            // The last column is not padded, so lines carry no trailing spaces.
            line += c + 1 < columns ? texts.value(c).leftJustified(widths[c]) : texts.value(c);
        }
        out << line << '\n';
    };
    QStringList names;
    QStringList rules;
    for (qsizetype c = 0; c < columns; ++c) {
        names << set.columns[c].name;
        // At least one dash, so a column with an empty name and empty cells still shows a rule.
        rules << QString(std::max<qsizetype>(widths[c], 1), QLatin1Char('-'));
    }
    printLine(names);
    printLine(rules);
    for (const auto& texts : cells)
        printLine(texts);
    out << '\n';
}

// As sqlcmd prints them: messages of severity 0 and 10 (PRINT, DBCC's and the server's notes) as
// bare text, all others under a "Msg" header that names the procedure or trigger they came from.
void printMessage(const sql::ServerMessage& message, QTextStream& out)
{
    if (message.severity != 0 && message.severity != 10) {
        out << "Msg " << message.number << ", Level " << message.severity << ", State " << message.state;
        if (!message.procedure.isEmpty())
            out << ", Procedure " << message.procedure;
        out << ", Line " << message.line << '\n';
    }
    out << message.text << '\n';
}

// Events keep the order in which the server sent them, and each event's index selects an entry
// from the list of its kind, so result sets, row counts and messages interleave as received.
// Return statuses and output parameters print nothing.
void printBatchResult(const sql::CollectedResult& result, QTextStream& out)
{
    for (const auto& event : result.events) {
        switch (event.kind) {
        case sql::CollectedResult::EventKind::ResultSet:
            printResultSet(result.resultSets[event.index], out);
            break;
        case sql::CollectedResult::EventKind::RowCount: {
            const qint64 count = result.rowCounts[event.index];
            // A count of 1 prints "(1 row affected)"; any other count, 0 included, uses "rows".
            out << '(' << count << (count == 1 ? " row affected)" : " rows affected)") << '\n';
            break;
        }
        case sql::CollectedResult::EventKind::Message:
            printMessage(result.messages[event.index], out);
            break;
        case sql::CollectedResult::EventKind::ReturnStatus:
        case sql::CollectedResult::EventKind::OutputParameter:
            break;
        }
    }
}

} // namespace

// Consumes the connection options shared by exec, objects and script, and passes everything else
// on in its original order through rest for the command's own parser. A repeated -S, -U or -d
// keeps the last value.
bool parseServerArguments(const QStringList& args, ServerArguments& server, QStringList& rest, QString& error)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // takeValue advances i past the value, so a value that looks like an option is not parsed
        // as one.
        auto takeValue = [&](QString& into) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == QLatin1String("-S")) {
            if (!takeValue(server.server))
                return false;
        } else if (a == QLatin1String("-U")) {
            if (!takeValue(server.login))
                return false;
        } else if (a == QLatin1String("-d")) {
            if (!takeValue(server.database))
                return false;
        } else if (a == QLatin1String("-E")) {
            server.integrated = true;
        } else if (a == QLatin1String("--password-stdin")) {
            server.passwordStdin = true;
        } else if (a == QLatin1String("-P") || a.startsWith(QLatin1String("--password="))
                   || a == QLatin1String("--password")) {
            // Every password option form is refused outright, whatever follows it.
            error = QStringLiteral("a password is never taken from the command line: use --password-stdin, "
                                   "the keyring or the prompt");
            return false;
        } else {
            rest << a;
        }
    }
    // Trimming happens after the loop, so a value of only spaces counts as missing.
    server.server = server.server.trimmed();
    server.login = server.login.trimmed();
    server.database = server.database.trimmed();
    if (server.server.isEmpty()) {
        error = QStringLiteral("-S server is required");
        return false;
    }
    // Without -U the connection is integrated even when -E was not given.
    if (server.login.isEmpty())
        server.integrated = true;
    // An integrated connection has no password to read. Because a missing -U forces integrated,
    // this also rejects --password-stdin given without -U.
    if (server.integrated && server.passwordStdin) {
        error = QStringLiteral("--password-stdin needs a login (-U) and no -E");
        return false;
    }
    return true;
}

// Tries sources in order: integrated (an empty password), stdin, keyring, terminal prompt. nullopt
// comes back only when the keyring has nothing and there is no terminal; an empty typed line is
// returned as an empty password.
std::optional<QString> obtainPassword(const ServerArguments& server, QTextStream& err)
{
    if (server.integrated)
        return QString();
    // readLineFromStdin yields an empty string when stdin cannot be opened, never nullopt, so this
    // branch always gives a password.
    if (server.passwordStdin)
        return readLineFromStdin();
    KeychainPasswordStore keyring;
    if (auto remembered = keyring.Read(server.server, server.login))
        return remembered;
    if (auto typed = promptPassword(QStringLiteral("Password for %1 on %2: ").arg(server.login, server.server)))
        return typed;
    err << "tessaly-cli: no password for " << server.login
        << ": use --password-stdin, remember it in the keyring, or run on a terminal\n";
    err.flush();
    return std::nullopt;
}

// nextBatch fills batch and returns false when there are no more batches. Returns ExitFailure if
// any batch failed, even when --continue let the run go on. A thrown sql::Error ends the whole run
// regardless of --continue, after printing whatever the batch collected before the failure.
int runBatches(sql::Session& session, const std::function<bool(QString&)>& nextBatch, bool continueOnError,
               QTextStream& out)
{
    bool failed = false;
    QString batch;
    while (nextBatch(batch)) {
        sql::CollectedResult result;
        sql::Outcome outcome = sql::Outcome::Completed;
        try {
            outcome = session.execute(batch, result);
        } catch (const sql::Error& e) {
            printBatchResult(result, out);
            out << "Connection failure: " << QString::fromUtf8(e.what()) << '\n';
            out.flush();
            return ExitFailure;
        }
        // The buffer is emptied before nextBatch is asked for the next batch.
        batch.clear();
        printBatchResult(result, out);
        // A batch fails when it produced error messages or did not complete (timeout or cancel).
        const bool batchFailed = result.hasErrors() || outcome != sql::Outcome::Completed;
        if (outcome == sql::Outcome::TimedOut)
            out << "Query timeout expired\n";
        else if (outcome == sql::Outcome::Cancelled)
            out << "Cancelled\n";
        failed = failed || batchFailed;
        // Stopping here skips the loop's flush, but the flush after the loop still runs.
        if (batchFailed && !continueOnError)
            break;
        // each batch's output leaves before the next runs, so a long script shows its progress
        out.flush();
    }
    out.flush();
    return failed ? ExitFailure : ExitSuccess;
}

// The whole -Q text is split into batches up front with the same terminator as a file; the lambda
// hands them out one at a time through the index next.
int runScript(sql::Session& session, const QString& script, const QString& terminator, bool continueOnError,
              QTextStream& out)
{
    const QStringList batches = TSQLCmdExtractor::SplitScript(script, terminator);
    qsizetype next = 0;
    return runBatches(
        session,
        [&](QString& batch) {
            if (next >= batches.size())
                return false;
            batch = batches[next++];
            return true;
        },
        continueOnError, out);
}

// Steps run in a fixed order: shared server options, exec's own options, opening the input file,
// then the password and the connection. A bad path therefore fails before any prompt or connection
// attempt.
int runExec(const QStringList& args, QTextStream& out, QTextStream& err)
{
    ServerArguments server;
    QStringList rest;
    QString error;
    if (!parseServerArguments(args, server, rest, error))
        return usageError(err, error, kUsage);
    std::optional<QString> file;
    std::optional<QString> query;
    QString terminator = QStringLiteral("GO");
    bool continueOnError = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QString& option = rest[i];
        const bool takesValue = option == QLatin1String("-i") || option == QLatin1String("-Q")
            || option == QLatin1String("--terminator");
        // The value check comes before the value is consumed, so a trailing -i, -Q or --terminator
        // is a usage error and does not read past the list.
        if (takesValue && i + 1 >= rest.size())
            return usageError(err, QStringLiteral("%1 needs a value").arg(option), kUsage);
        if (option == QLatin1String("-i"))
            file = rest[++i];
        else if (option == QLatin1String("-Q"))
            query = rest[++i];
        else if (option == QLatin1String("--terminator"))
            terminator = rest[++i];
        else if (option == QLatin1String("--continue"))
            continueOnError = true;
        else
            return usageError(err, QStringLiteral("unknown argument %1").arg(option), kUsage);
    }
    // True both when both are given and when neither is.
    if (file.has_value() == query.has_value())
        return usageError(err, QStringLiteral("give exactly one of -i file and -Q text"), kUsage);

    // A file is read batch by batch while it runs, never held whole.
    QFile input;
    // The reader reads from input; input is declared first, so it is destroyed after the reader.
    std::optional<TSQLScriptReader> reader;
    if (file) {
        input.setFileName(*file);
        if (!input.open(QIODevice::ReadOnly))
            return failure(err, QStringLiteral("Cannot open the file: %1\r\n%2").arg(*file, input.errorString()));
        reader.emplace(input, terminator);
    }

    const auto password = obtainPassword(server, err);
    if (!password)
        return ExitFailure;
    sql::ConnectOptions options;
    options.server = server.server;
    // The login is dropped for integrated connections, including when -E and -U were both given.
    options.login = server.integrated ? QString() : server.login;
    options.password = *password;
    options.integrated = server.integrated;
    options.database = server.database;
    options.applicationName = QStringLiteral("tessaly-cli");
    std::unique_ptr<sql::Session> session;
    try {
        // Any std::exception while connecting is reported with the server name and ends the
        // command with ExitFailure.
        session = sql::connect(options);
    } catch (const std::exception& e) {
        return failure(err, QStringLiteral("Cannot connect to the server: '%1'.\r\n%2")
                                .arg(server.server, QString::fromUtf8(e.what())));
    }
    int code = ExitSuccess;
    if (reader) {
        code = runBatches(*session, [&](QString& batch) { return reader->Next(batch); }, continueOnError, out);
        // A read error overrides a success code; the batches read before the error have already
        // run.
        if (!reader->ErrorString().isEmpty()) {
            err << "tessaly-cli: cannot read " << *file << ": " << reader->ErrorString() << '\n';
            err.flush();
            code = ExitFailure;
        }
    } else {
        code = runScript(*session, *query, terminator, continueOnError, out);
    }
    session->close();
    return code;
}

} // namespace tessaly::cli
