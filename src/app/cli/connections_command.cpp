/*
 * Implements the connections group: runConnections parses the options once, picks list, add or
 * remove from the first positional, and passes the parsed arguments and the connections file path
 * to that command. Each command builds its own storage and in-memory list through load, which
 * binds the list to a view and the storage to the list before reading the file. add and remove
 * change the list, stamp the storage with the program's version and save the whole file back.
 * Passwords are kept only in the keyring: add writes one when --password-stdin is given, and
 * remove clears it only after a successful save.
 */
#include "app/cli/connections_command.h"

#include <algorithm>
#include <cstdio>
#include <QFile>

#include "app/cli/cli_support.h"
#include "foundation/server_version.h"
#include "connections/reg_connections_storage.h"

namespace tessaly::cli {

namespace {

// Every usage error of this group prints this text after its own message.
const QString kUsage = QStringLiteral(
    "usage: tessaly-cli connections list [--file PATH]\n"
    "       tessaly-cli connections add SERVER [LOGIN] [--version CODE] [--password-stdin] [--file PATH]\n"
    "       tessaly-cli connections remove SERVER [LOGIN] [--file PATH]\n"
    "A connection without a login uses Windows authentication. CODE is 0 (unknown), 1, 2, 4, 8, 16\n"
    "or one of \"6.0\", \"6.5\", \"7.0\", \"2000\". A password read from standard input is remembered in\n"
    "the system keyring only, never in the connections file.");

// Accepts a version code or its text.
std::optional<std::int16_t> parseVersion(const QString& text)
{
    // The nonzero codes accepted; 0 (unknown) is allowed only as a number, further down.
    const int codes[] = {1, 2, 4, 8, 16};
    // Texts first: "2000" is the version text of code 16.
    for (int known : codes) {
        // Compared trimmed and case-insensitive, so " 2000 " also gives 16.
        if (text.trimmed().compare(VersionText(known), Qt::CaseInsensitive) == 0)
            return std::int16_t(known);
    }
    bool isNumber = false;
    // Otherwise the text must be a whole number that is 0 or one of the codes: "4" gives 4, while
    // "3" or "abc" give nothing.
    const int code = text.toInt(&isNumber);
    if (isNumber && (code == 0 || std::find(std::begin(codes), std::end(codes), code) != std::end(codes)))
        return std::int16_t(code);
    // add turns this into the "unknown version" usage error.
    return std::nullopt;
}

// Keeps the view and the list in one object so both live as long as the storage that is handed
// their addresses.
struct LoadedList {
    ConnectionsMemoryListView view;
    TRegisteredConnections list;
};

bool load(TRegConnectionsStorage& storage, LoadedList& loaded, const QString& file, QTextStream& err)
{
    // The list is bound to its view and the storage to the list before Load, so the file's entries
    // end up in loaded.list.
    loaded.list.SetListView(&loaded.view);
    storage.SetConnections(&loaded.list);
    if (storage.Load(file))
        return true;
    // The storage's own message follows a fixed first line; failure's return code is dropped, and
    // each caller returns ExitFailure itself.
    failure(err, QStringLiteral("Cannot load registered connections.\r\n") + storage.ErrorMessage());
    return false;
}

int list(const QString& file, QTextStream& out, QTextStream& err)
{
    TRegConnectionsStorage storage;
    LoadedList loaded;
    if (!load(storage, loaded, file, err))
        return ExitFailure;
    // One tab-separated line per connection: server, login (empty for Windows authentication),
    // version text and last-connected text.
    for (int i = 0; i < loaded.list.Count(); ++i) {
        // Items takes a 16-bit index, so the loop counter is narrowed.
        const TRegisteredConnection& c = *loaded.list.Items(std::int16_t(i));
        out << c.ServerName() << '\t' << c.LoginName() << '\t' << c.VersionText() << '\t' << c.LastConnectedText()
            << '\n';
    }
    return ExitSuccess;
}

int add(const Arguments& a, const QString& file, QTextStream& out, QTextStream& err)
{
    const QStringList& p = a.positionals();
    // Positional 0 is "add" itself, so "add srv sa" gives server "srv" and login "sa", and "add
    // srv" gives an empty login.
    if (p.size() < 2 || p.size() > 3)
        return usageError(err, QStringLiteral("add takes a server and an optional login"), kUsage);
    const QString server = p[1].trimmed();
    const QString login = p.size() > 2 ? p[2].trimmed() : QString();
    if (server.isEmpty())
        return usageError(err, QStringLiteral("blank server name"), kUsage);
    // Stays 0 (unknown) unless --version is given.
    std::int16_t version = 0;
    if (auto text = a.value(QStringLiteral("--version"))) {
        auto parsed = parseVersion(*text);
        if (!parsed)
            return usageError(err, QStringLiteral("unknown version %1").arg(*text), kUsage);
        version = *parsed;
    }
    const bool withPassword = a.flag(QStringLiteral("--password-stdin"));
    // All argument checks come before the file is loaded, so a bad command line never reads or
    // writes it.
    if (withPassword && login.isEmpty())
        return usageError(err, QStringLiteral("a password needs a login"), kUsage);

    TRegConnectionsStorage storage;
    LoadedList loaded;
    if (!load(storage, loaded, file, err))
        return ExitFailure;
    // A pair of server and login that is already registered is refused before anything changes.
    if (loaded.list.Exists(server, login))
        return failure(err, QStringLiteral("Cannot add the connection: %1 is already registered for this login.").arg(server));
    auto connection = std::make_unique<TRegisteredConnection>();
    connection->SetServerName(server);
    connection->SetLoginName(login);
    connection->SetServerVersion(version);
    // The list takes ownership; `added` is used afterwards for the keyring and the message.
    const TRegisteredConnection* added = loaded.list.Add(std::move(connection));

    KeychainPasswordStore keyring;
    // The password is read only once the entry is in the list. An empty line stores nothing, and a
    // keyring failure is only a warning: the connection is still saved.
    if (withPassword) {
        const QString password = readLineFromStdin();
        QString reason;
        if (!password.isEmpty() && !keyring.Write(added->ServerName(), added->LoginName(), password, &reason))
            err << "tessaly-cli: the password is not remembered (" << reason << "); it will be asked for.\n";
    }
    // The storage is stamped with the program's version before every save.
    storage.VersionInfo().Assign(TSSVersionInfo::Program());
    if (!storage.Save(file))
        return failure(err, QStringLiteral("Cannot save registered connections.\r\n") + storage.ErrorMessage());
    out << "Registered " << added->ServerName() << (login.isEmpty() ? QString() : QStringLiteral(" as ") + login) << '\n';
    return ExitSuccess;
}

int remove(const Arguments& a, const QString& file, QTextStream& out, QTextStream& err)
{
    const QStringList& p = a.positionals();
    // The same positional rule as add: "remove" plus a server and an optional login.
    if (p.size() < 2 || p.size() > 3)
        return usageError(err, QStringLiteral("remove takes a server and an optional login"), kUsage);
    const QString server = p[1].trimmed();
    const QString login = p.size() > 2 ? p[2].trimmed() : QString();
    TRegConnectionsStorage storage;
    LoadedList loaded;
    if (!load(storage, loaded, file, err))
        return ExitFailure;
    TRegisteredConnection* found = loaded.list.Find(server, login);
    if (!found)
        return failure(err, QStringLiteral("Cannot remove the connection: %1 is not registered for this login.").arg(server));
    // The names are copied before Delete so they can still be printed and handed to the keyring
    // once the entry is gone from the list.
    const QString foundServer = found->ServerName();
    const QString foundLogin = found->LoginName();
    loaded.list.Delete(found);
    storage.VersionInfo().Assign(TSSVersionInfo::Program());
    if (!storage.Save(file))
        return failure(err, QStringLiteral("Cannot save registered connections.\r\n") + storage.ErrorMessage());
    // The keyring is touched only after the file was saved, and only for a login, because a
    // Windows-authentication connection has no password.
    if (!foundLogin.isEmpty()) {
        KeychainPasswordStore keyring;
        keyring.Remove(foundServer, foundLogin);
    }
    out << "Removed " << foundServer << '\n';
    return ExitSuccess;
}

} // namespace

int runConnections(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // All three commands share one option set, so list has to reject --version and
    // --password-stdin itself.
    const Arguments a(args, {QStringLiteral("--file"), QStringLiteral("--version")}, {QStringLiteral("--password-stdin")});
    if (!a.ok())
        return usageError(err, a.error(), kUsage);
    if (a.positionals().isEmpty())
        return usageError(err, QStringLiteral("connections needs a command"), kUsage);
    // Without --file the storage's default file is used.
    const QString file = a.value(QStringLiteral("--file")).value_or(TRegConnectionsStorage::DefaultFileName());
    const QString command = a.positionals().first();
    if (command == QStringLiteral("list")) {
        // list accepts nothing but --file, so "list extra" or "list --version 1" is a usage error.
        if (a.positionals().size() != 1 || a.value(QStringLiteral("--version")) || a.flag(QStringLiteral("--password-stdin")))
            return usageError(err, QStringLiteral("list takes no arguments but --file"), kUsage);
        return list(file, out, err);
    }
    if (command == QStringLiteral("add"))
        return add(a, file, out, err);
    if (command == QStringLiteral("remove"))
        return remove(a, file, out, err);
    // An unknown first positional is a usage error, e.g. "connections show".
    return usageError(err, QStringLiteral("unknown connections command %1").arg(command), kUsage);
}

} // namespace tessaly::cli
