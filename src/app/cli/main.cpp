// tessaly-cli: Tessaly's headless companion for scripting and deployment.

#include <cstdio>
#include <QCoreApplication>
#include <QTextStream>

#include "app/cli/cli_support.h"
#include "app/cli/connections_command.h"
#include "app/cli/keywords_command.h"
#include "app/cli/server_commands.h"
#include "app/cli/transfer_commands.h"

namespace {

using tessaly::cli::ExitUsage;

// One command group: `name` is matched exactly, case included, against the first argument, and
// `run` gets the arguments after it.
struct CommandGroup {
    const char* name;
    int (*run)(const QStringList& args, QTextStream& out, QTextStream& err);
    const char* summary;
};

// One entry per command group; each group lives in a file of its own.
const CommandGroup kGroups[] = {
    {"connections", tessaly::cli::runConnections, "list, add and remove registered connections"},
    {"keywords", tessaly::cli::runKeywords, "list the highlighting keyword set"},
    {"exec", tessaly::cli::runExec, "run a script batch by batch on a server"},
    {"objects", tessaly::cli::runObjects, "list a database's objects of one kind"},
    {"script", tessaly::cli::runScriptCommand, "write the creation script of a database's objects"},
    {"export", tessaly::cli::runExport, "write a query's or a table's rows as CSV, tab, XML or HTML"},
    {"import", tessaly::cli::runImport, "load a delimited data file into a table by bulk copy"},
};

// Group names are padded to 14 columns so the summaries line up.
void printUsage(QTextStream& stream)
{
    stream << "usage: tessaly-cli GROUP COMMAND [ARGUMENTS]\n\nGroups:\n";
    for (const CommandGroup& group : kGroups)
        stream << "  " << QString::fromLatin1(group.name).leftJustified(14) << group.summary << '\n';
    stream << "\nExit codes: 0 success, 1 failure, 2 bad usage.\n";
    stream.flush();
}

} // namespace

// Dispatches on the first argument to one command group and returns that group's exit code.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tessaly"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // mid(1) drops the program path.
    QStringList args = QCoreApplication::arguments().mid(1);
    // With no arguments the usage goes to standard error with ExitUsage, while an explicit help
    // request prints it to standard output with 0.
    if (args.isEmpty()) {
        printUsage(err);
        return ExitUsage;
    }
    // The group name is taken off, so a group sees its own command ("list", "add") as its first
    // positional.
    const QString groupName = args.takeFirst();
    if (groupName == QStringLiteral("help") || groupName == QStringLiteral("--help") || groupName == QStringLiteral("-h")) {
        printUsage(out);
        return 0;
    }
    for (const CommandGroup& group : kGroups) {
        if (groupName == QLatin1String(group.name)) {
            // Both streams are flushed before the group's code is returned.
            const int code = group.run(args, out, err);
            out.flush();
            err.flush();
            return code;
        }
    }
    // An unknown group is a usage error, followed by the full usage.
    err << "tessaly-cli: unknown group " << groupName << "\n";
    printUsage(err);
    return ExitUsage;
}
