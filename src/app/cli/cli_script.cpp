// tessaly-cli script: the script window's text for a database, without the window.
#include <QSaveFile>
#include <QTextStream>

#include "app/cli/cli_support.h"
#include "app/cli/server_commands.h"
#include "platform/dmo/script_generator.h"
#include "scripting/script_choice.h"
#include "server/sql_server.h"

namespace tessaly::cli {

namespace {

// Printed by usageError under the error line whenever this command's arguments are rejected.
const QString kUsage = QStringLiteral(
    "usage: tessaly-cli script -S server [-U login] [-E] [--password-stdin] -d database\n"
    "                          [--kind K ...] [--name [OWNER.]NAME ...] [--database] [--out FILE]\n"
    "  K: tables|views|procedures|defaults|rules|types|functions (the script window's kinds), users|roles|triggers.\n"
    "  Without --kind and --name every object of the window's kinds; --database alone scripts the database only.");

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves an existing file as it was. The text is written as UTF-8.
bool writeFile(const QString& path, const QString& text, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

int runScriptCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    ServerArguments server;
    QStringList rest;
    QString error;
    if (!parseServerArguments(args, server, rest, error))
        return usageError(err, error, kUsage);
    const Arguments a(rest, {QStringLiteral("--kind"), QStringLiteral("--name"), QStringLiteral("--out")},
                      {QStringLiteral("--database")});
    if (!a.ok())
        return usageError(err, a.error(), kUsage);
    if (!a.positionals().isEmpty())
        return usageError(err, QStringLiteral("unknown argument %1").arg(a.positionals().first()), kUsage);
    if (server.database.isEmpty())
        return usageError(err, QStringLiteral("-d database is required"), kUsage);
    ScriptChoice choice;
    choice.database = a.flag(QStringLiteral("--database"));
    // --name may repeat; every value is kept in order.
    choice.names = a.values(QStringLiteral("--name"));
    for (const QString& kind : a.values(QStringLiteral("--kind"))) {
        // Each --kind is mapped case- and space-insensitively, and an unknown one is a usage error
        // before any password is asked.
        const auto type = ScriptChoice::TypeNamed(kind.trimmed().toLower());
        if (!type)
            return usageError(err, QStringLiteral("unknown kind %1").arg(kind), kUsage);
        choice.types.append(*type);
    }

    const auto password = obtainPassword(server, err);
    if (!password)
        return ExitFailure;
    auto session = openServerSession(server, *password, err);
    if (!session)
        return ExitFailure;
    // Functions are included only when the version code is exactly 16.
    choice.withFunctions = session->VersionCode() == 16;
    int code = ExitSuccess;
    const auto database = session->FindDatabase(server.database);
    if (!database) {
        code = failure(err, session->ErrorMessage());
    } else {
        try {
            dmo::Scripter scripter(database->context());
            // Every object is loaded before the request is built, because the request resolves
            // names against what was loaded; names it cannot resolve are collected in missing, and
            // the script is not generated.
            scripter.LoadAll();
            QStringList missing;
            const dmo::ScriptRequest request = choice.Request(scripter, &missing);
            if (!missing.isEmpty()) {
                code = failure(err, QStringLiteral("No object named %1 in the database").arg(missing.join(QStringLiteral(", "))));
            } else {
                const QString text = dmo::GenerateScript(scripter, request);
                const auto path = a.value(QStringLiteral("--out"));
                // Without --out the script goes to stdout.
                if (!path)
                    out << text;
                else if (!writeFile(*path, text, error))
                    code = failure(err, QStringLiteral("Cannot save script file: %1").arg(error));
            }
        } catch (const std::exception& e) {
            // Any exception from loading or generating is reported through TSQLServerError::Clean,
            // and the session still disconnects.
            code = failure(err, QStringLiteral("Cannot generate the script: %1").arg(TSQLServerError::Clean(QString::fromUtf8(e.what()))));
        }
    }
    out.flush();
    session->Disconnect();
    return code;
}

} // namespace tessaly::cli
