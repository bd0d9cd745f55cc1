#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tessaly {
class TSQLServer;
namespace sql {
class Session;
}
} // namespace tessaly

namespace tessaly::cli {

// The server options that the exec and objects groups share (-S, -U, -E, -d, --password-stdin).
struct ServerArguments {
    QString server;
    QString login;
    QString database;
    bool integrated = false;
    bool passwordStdin = false;
};

// Takes the shared server options out of `args`; whatever is left is returned in `rest`.
bool parseServerArguments(const QStringList& args, ServerArguments& server, QStringList& rest, QString& error);
// The password for a login: standard input (--password-stdin), else the keyring, else a prompt on
// the terminal. Nothing when none can be had.
std::optional<QString> obtainPassword(const ServerArguments& server, QTextStream& err);
// Runs a script batch by batch on an open session, printing result sets and messages in order.
// Returns ExitSuccess, or ExitFailure when any batch reported an error.
int runScript(sql::Session& session, const QString& script, const QString& terminator, bool continueOnError,
              QTextStream& out);
// The same for batches handed out one at a time by `nextBatch` (false when there are no more), so
// that a script file is never held whole.
int runBatches(sql::Session& session, const std::function<bool(QString&)>& nextBatch, bool continueOnError,
               QTextStream& out);
// Lists the objects of one kind through a connected session into its name list.
bool listObjects(TSQLServer& session, const QString& kind, const QString& database);
// The kinds the objects group knows, in the order the usage shows them.
const QStringList& objectKinds();

// tessaly-cli exec: runs a script batch by batch on a server (cli_exec.cpp).
int runExec(const QStringList& args, QTextStream& out, QTextStream& err);
// tessaly-cli objects: lists a database's objects of one kind (cli_objects.cpp).
int runObjects(const QStringList& args, QTextStream& out, QTextStream& err);
// tessaly-cli script: writes the script window's text for a database (cli_script.cpp).
int runScriptCommand(const QStringList& args, QTextStream& out, QTextStream& err);
// A session of the server's variant, connected; null with the reason printed on `err`.
std::unique_ptr<TSQLServer> openServerSession(const ServerArguments& server, const QString& password, QTextStream& err);

} // namespace tessaly::cli
