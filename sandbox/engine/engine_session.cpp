// The session's life: opening and closing, cancel and time-outs, the databases it attaches, and the
// names, variables and identities statements ask it for.
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/login_config.h"
#include "sandbox/engine/sql_variant.h"

#include <cmath>
#include <mutex>
#include <pwd.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/collect_sink.h"
#include "sandbox/engine/cursors.h"
#include "sandbox/engine/declared_values.h"
#include "sandbox/engine/engine_functions_udf.h"
#include "sandbox/engine/instance.h"
#include "sandbox/engine/private_files.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Views of files written by earlier versions may name the alias the file was attached as; they are
// mended on a connection of their own before the first session attaches the file.
void repairStoredViewsOnce(const QString& file)
{
    // The mutex and the set are shared by every session in the process, so two sessions attaching
    // the same file at once still run the repair only once.
    static std::mutex mutex;
    static QSet<QString> checked;
    const std::lock_guard<std::mutex> lock(mutex);
    // A file is added to the set only when the repair succeeds, so a file whose repair threw is
    // tried again at its next attach.
    if (checked.contains(file))
        return;
    sqlite3* db = nullptr;
    // The repair opens its own read-write connection through the private-files VFS, so it never
    // touches the aliases of the session that asked for it.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, privateFilesVfs()) == SQLITE_OK) {
        // Waits up to 5000 ms for another connection holding the file before the repair gives up
        // with a busy error.
        sqlite3_busy_timeout(db, 5000);
        try {
            unqualifyStoredViews(db);
            checked.insert(file);
        } catch (...) {
            // the ATTACH that follows reports what is wrong with the file
        }
    }
    // Runs whether or not the open succeeded; a failed open can still hand back a handle, and
    // closing a null handle does nothing.
    sqlite3_close_v2(db);
}

// Prefers the password database entry for the real user id, then the USER environment variable,
// and falls back to the text "user" when both are missing.
QString osUserName()
{
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER", QStringLiteral("user"));
}

// The local wall-clock date and time are relabelled as UTC without any conversion, so the stored
// text shows the local clock reading.
QString nowText()
{
    const QDateTime n = QDateTime::currentDateTime();
    return formatStoredDateTime(QDateTime(n.date(), n.time(), Qt::UTC));
}

int progressHandler(void* data)
{
    auto* flags = static_cast<std::pair<std::atomic<bool>*, EngineSession*>*>(data);
    (void)flags;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- lifetime

// Defined here rather than beside the instance so that the instance needs no session header.
std::unique_ptr<sql::Session> Instance::newSession(bool allowIntegrated)
{
    // The flag is passed through unchanged; only sessions built with it set may log in with
    // integrated security.
    return std::make_unique<EngineSession>(*this, allowIntegrated);
}

// The session always holds a shared pointer to the instance, which keeps it alive for as long as
// the session; shared_from_this needs the instance to be owned by a std::shared_ptr already.
EngineSession::EngineSession(Instance& instance, bool allowIntegrated)
    : m_instance(instance.shared_from_this()), m_impl(instance.impl()), m_allowIntegrated(allowIntegrated)
{
}

// With keepsInstance false the session keeps only the instance's impl reference, so the caller
// must keep the instance alive longer than the session.
EngineSession::EngineSession(Instance& instance, bool allowIntegrated, bool keepsInstance)
    : m_instance(keepsInstance ? instance.shared_from_this() : nullptr), m_impl(instance.impl()), m_allowIntegrated(allowIntegrated)
{
}

void EngineSession::openAsLogin(const QString& login, const QString& database, const QString& program)
{
    sql::ConnectOptions options;
    options.login = login;
    options.database = database;
    options.applicationName = program;
    // While this flag is set, open skips the password check and the login-mode refusal and also
    // matches Windows logins; it is cleared on both the success and the failure path so that no
    // later open inherits it.
    m_trustedOpen = true;
    try {
        open(options);
    } catch (...) {
        m_trustedOpen = false;
        throw;
    }
    m_trustedOpen = false;
}

EngineSession::~EngineSession()
{
    // Closing here rolls back open work, drops the session's global temporary tables and
    // unregisters the process, whose kill callback captures this session.
    close();
}

QString EngineSession::serverName() const
{
    return m_serverArg.isEmpty() ? m_impl.serverName() : m_serverArg;
}

void EngineSession::ensureOpen() const
{
    if (!m_db)
        throw sql::Error(QStringLiteral("The connection is closed."));
}

void EngineSession::open(const sql::ConnectOptions& options)
{
    // Reopening an open session first releases its old connection, transaction, cursors and locks.
    close();
    m_serverArg = options.server;
    QString login;
    bool sysadmin = false;
    sqlite3* db = m_impl.openConnection();
    // Built-in functions are registered before user functions on the new connection.
    registerFunctions(db, this);
    registerUserFunctions(db, this);
    // a transaction rolled back may take schema changes with it
    sqlite3_rollback_hook(db, [](void* self) { ++static_cast<EngineSession*>(self)->m_schemaChanges; }, this);
    // m_db is set before the master attach, because attach and the busy handler both read it.
    m_db = db;
    m_authorizer = std::make_unique<StatementAuthorizer>(db);
    m_attached.clear();
    m_attachOrder.clear();
    // another connection may be checkpointing master: wait for it, within the login time-out
    m_cancelled = false;
    m_timedOut = false;
    m_hasDeadline = true;
    // The login time-out bounds both the busy handler and the progress handler while master is
    // attached; a value of zero or below is taken as 15 seconds.
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.loginTimeoutSeconds > 0 ? options.loginTimeoutSeconds : 15);
    // This installs the busy and progress handlers on the new connection; without it the deadline
    // just set would not be checked by SQLite.
    setQueryTimeout(options.queryTimeoutSeconds);
    try {
        DatabaseEntry master;
        m_impl.findDatabase(QStringLiteral("master"), &master);
        attach(master);
        // The count proves master's catalogue is readable; the query names d1 directly, so it only
        // works when master is attached under that alias.
        queryValue(m_db, QStringLiteral("SELECT count(*) FROM d1.sysdatabases"));
    } catch (const SqliteFailure& f) {
        // Each failure path closes the half-opened connection and clears the deadline, leaving the
        // session closed exactly as before open was called.
        sqlite3_close_v2(db);
        m_db = nullptr;
        m_hasDeadline = false;
        throw sql::Error(QStringLiteral("Cannot open the sandbox's master database: %1").arg(f.message));
    } catch (const SqlError& e) {
        // say why, so a refused login can be traced
        sqlite3_close_v2(db);
        m_db = nullptr;
        m_hasDeadline = false;
        throw sql::Error(QStringLiteral("Cannot open the sandbox's master database: %1").arg(e.text));
    } catch (const std::exception&) {
        sqlite3_close_v2(db);
        m_db = nullptr;
        m_hasDeadline = false;
        throw sql::Error(QStringLiteral("Cannot open the sandbox's master database."));
    }
    // The log says why; the client hears only the server's words.
    auto refuse = [&](int number, const QString& text, const QString& reason) {
        // refuse never returns: it closes the connection and then throws, so code after a refuse
        // or fail call runs only for an accepted login.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        // The server log gets the message together with the private reason; the client's error
        // carries only the message text.
        m_impl.log(QStringLiteral("Logon"), text + u' ' + reason);
        sql::ServerMessage m;
        m.number = number;
        m.severity = 14;
        m.state = 1;
        m.line = 1;
        m.server = m_impl.serverName();
        m.text = text;
        throw sql::Error(m.text, {m});
    };
    auto fail = [&](const QString& name, const QString& reason) {
        // Every failed check sends the same message, so the client cannot tell a missing login
        // from a wrong password; only the log records which check failed.
        refuse(18456, QStringLiteral("Login failed for user '%1'.").arg(name), reason);
    };
    QString defaultDb = QStringLiteral("master");
    if (options.integrated) {
        if (!m_allowIntegrated)
            fail(QString(), QStringLiteral("Integrated security is only offered in process."));
        // The login name is built as host name, a backslash, then the OS user name, and an
        // integrated login is always made a sysadmin.
        login = QSysInfo::machineHostName() + u'\\' + osUserName();
        sysadmin = true;
        try {
            const QVariant known = queryValue(m_db, QStringLiteral("SELECT dbname FROM d1.syslogins WHERE name = ?1"), {login});
            // An unknown integrated login gets a new syslogins row with a fresh UUID as its sid,
            // master as its default database, and the same timestamp for creation, update and
            // access.
            if (!known.isValid()) {
                Statement s(m_db, QStringLiteral(
                    "INSERT INTO d1.syslogins (sid, status, createdate, updatedate, accdate, totcpu, totio, spacelimit, timelimit, "
                    "resultlimit, name, dbname, password, language, denylogin, hasaccess, isntname, isntgroup, isntuser, sysadmin, "
                    "securityadmin, serveradmin, setupadmin, processadmin, diskadmin, dbcreator, bulkadmin, loginname) VALUES "
                    "(?1, 9, ?2, ?2, ?2, 0, 0, 0, 0, 0, ?3, 'master', NULL, 'us_english', 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, ?3)"));
                s.bindAll({QUuid::createUuid().toRfc4122(), nowText(), login});
                s.run();
            } else {
                // A known integrated login keeps the default database already stored for it.
                defaultDb = known.toString();
            }
        } catch (const SqliteFailure&) {
        }
    } else {
        login = options.login;
        // Login mode 1 refuses every SQL login that did not come through openAsLogin, even a valid
        // one.
        if (serverLoginMode(m_db) == 1 && !m_trustedOpen)
            refuse(18452, QStringLiteral("Login failed for user '%1'. Reason: Not associated with a trusted SQL Server connection.").arg(login),
                   QStringLiteral("The server accepts Windows authentication only."));
        // The name is compared case-insensitively, and Windows-authenticated rows match only when
        // the open is trusted, because ?2 is then 1.
        Statement s(m_db, QStringLiteral("SELECT password, dbname, denylogin, hasaccess, sysadmin, name FROM d1.syslogins WHERE name = ?1 "
                                         "COLLATE TSQL_CI AND (isntname = 0 OR ?2)"));
        s.bind(2, m_trustedOpen ? 1 : 0);
        s.bind(1, login);
        if (!s.step())
            fail(login, QStringLiteral("The login does not exist."));
        const QByteArray stored = s.value(0).toByteArray();
        // The login is refused when it is denied, has no access, or, outside a trusted open, its
        // password does not verify against the stored value.
        if (s.integer(2) != 0 || s.integer(3) == 0 || (!m_trustedOpen && !InstanceImpl::verifyPassword(options.password, stored)))
            fail(login, QStringLiteral("The password or the login's access was refused."));
        defaultDb = s.text(1);
        sysadmin = s.integer(4) != 0;
        // The catalogue's spelling of the name replaces what the client typed, so "SA" is recorded
        // under the name as stored.
        login = s.text(5);
    }
    m_login = login;
    m_sysadmin = sysadmin;
    // Permissions and the authorizer's view of secrets are both reset from the final login and
    // sysadmin flag, so a reopened session keeps nothing of the previous login.
    m_permissions.reset(m_db, m_login, m_sysadmin);
    m_authorizer->setSecretsVisible(m_sysadmin);
    m_moduleOwners.clear();
    m_spid = m_impl.allocateSpid();
    m_database = QStringLiteral("master");
    m_trancount = 0;
    m_variables.clear();
    m_nocount = false;
    // An explicitly requested database wins over the login's default; an empty default falls back
    // to master.
    const QString initial = options.database.isEmpty() ? defaultDb : options.database;
    try {
        runUse(initial.isEmpty() ? QStringLiteral("master") : initial, nullptr);
    } catch (const SqlError&) {
        // Only a database the client asked for by name fails the login; a default database that
        // cannot be used silently leaves the session in master.
        if (!options.database.isEmpty()) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            sql::ServerMessage m;
            m.number = 4060;
            m.severity = 11;
            m.state = 1;
            m.server = m_impl.serverName();
            m.text = QStringLiteral("Cannot open database requested in login '%1'. Login fails.").arg(options.database);
            throw sql::Error(m.text, {m});
        }
        m_database = QStringLiteral("master");
    }
    // The login deadline ends here; later statements are bounded only by whatever deadline the
    // query time-out sets.
    m_hasDeadline = false;
    try {
        // Attaching tempdb up front makes every session see the same global temporary tables; any
        // failure is ignored so that it cannot refuse a login that already succeeded.
        schemaForDatabase(QStringLiteral("tempdb")); // where ##tables live for every session
    } catch (const SqlError&) {
    } catch (const SqliteFailure&) {
    }
    ProcessInfo info;
    info.spid = m_spid;
    info.login = m_login;
    info.database = m_database;
    info.program = options.applicationName;
    info.host = QSysInfo::machineHostName();
    info.loginTime = QDateTime::currentDateTime();
    info.status = QStringLiteral("sleeping");
    info.command = QStringLiteral("AWAITING COMMAND");
    // The kill callback is run from another session; it marks the session killed and cancels it,
    // and it stays valid because close unregisters the process before the session goes away.
    info.kill = [this] {
        m_killed = true;
        cancel();
    };
    m_impl.registerProcess(info);
    m_impl.log(QStringLiteral("Logon"), QStringLiteral("Login succeeded for user '%1'. Connection: %2.")
                                            .arg(m_login, m_allowIntegrated ? QStringLiteral("in-process") : QStringLiteral("network")));
}

void EngineSession::close()
{
    // Closing an already closed session does nothing, so the destructor and open can both call it.
    if (!m_db)
        return;
    // An open transaction is rolled back before the connection closes; the result of the rollback
    // is ignored.
    if (m_trancount > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_trancount = 0;
    if (m_tableFactsChanged) // the rollback undid this session's DDL
        m_impl.tableFactsChanged();
    m_tableFactsChanged = false;
    // Global temporary tables are dropped while the connection is still open, because dropping
    // them needs it.
    dropOwnGlobalTemporaryTables();
    m_globalCursors.clear();
    m_localCursors.clear();
    m_tableVariables.clear();
    m_impl.unregisterProcess(m_spid);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // Locks are released last, after the connection is closed, so no other session gets a database
    // this one could still write.
    m_impl.locks().releaseAll(m_spid);
}

void EngineSession::cancel()
{
    // cancel may run on another thread through the kill callback; the flag is seen by the busy
    // handler, the progress handler and checkInterrupted.
    m_cancelled = true;
    m_impl.locks().wake(); // a writer queued for a database stops waiting
    if (m_db)
        sqlite3_interrupt(m_db);
}

void EngineSession::setQueryTimeout(int seconds)
{
    // A negative time-out is stored as 0; when the connection is closed only the value is kept and
    // no handlers are installed.
    m_queryTimeout = qMax(0, seconds);
    if (!m_db)
        return;
    sqlite3_busy_handler(
        m_db,
        [](void* self, int count) -> int {
            auto* s = static_cast<EngineSession*>(self);
            // Returning 0 stops the wait, and the statement then fails with a busy error.
            if (s->m_cancelled)
                return 0;
            if (s->m_hasDeadline && std::chrono::steady_clock::now() > s->m_deadline)
                return 0;
            // Each retry sleeps 5 ms, so count * 5 approximates the milliseconds waited; with a
            // lock time-out of 1000 ms the wait ends on the 200th call and sets m_lockWaitExpired.
            // A negative lock time-out never ends the wait this way.
            if (s->m_lockTimeoutMs >= 0 && count * 5 >= s->m_lockTimeoutMs) {
                s->m_lockWaitExpired = true;
                return 0;
            }
            // without a query time-out, wait at most ten minutes for another writer
            if (!s->m_hasDeadline && count > 120000)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 1;
        },
        this);
    // SQLite calls this about every 4000 virtual-machine instructions, and a nonzero result
    // interrupts the running statement.
    sqlite3_progress_handler(
        m_db, 4000,
        [](void* self) -> int {
            auto* s = static_cast<EngineSession*>(self);
            if (s->m_cancelled)
                return 1;
            // m_timedOut lets the caller report a time-out rather than a cancel, because both
            // reach the caller as an interrupt.
            if (s->m_hasDeadline && std::chrono::steady_clock::now() > s->m_deadline) {
                s->m_timedOut = true;
                return 1;
            }
            return 0;
        },
        this);
    (void)progressHandler;
}

// Engine code that loops outside SQLite calls this to get the same cancel and deadline checks as
// the progress handler, raised as an SQLITE_INTERRUPT failure.
void EngineSession::checkInterrupted()
{
    if (m_cancelled)
        throw SqliteFailure(SQLITE_INTERRUPT, QStringLiteral("interrupted"));
    if (m_hasDeadline && std::chrono::steady_clock::now() > m_deadline) {
        m_timedOut = true;
        throw SqliteFailure(SQLITE_INTERRUPT, QStringLiteral("interrupted"));
    }
}

// ---------------------------------------------------------------- databases and names

void EngineSession::attach(const DatabaseEntry& entry)
{
    // The alias comes from the database id, so master with dbid 1 becomes d1; names map to aliases
    // in m_attached by lower-cased name.
    const QString schema = QStringLiteral("d%1").arg(entry.dbid);
    // A database already attached under its name is left as it is, even if its id has since
    // changed; schemaForDatabase is the caller that handles id changes.
    if (m_attached.contains(entry.name.toLower()))
        return;
    // the alias may still be held under the name of a database since renamed, detached or dropped
    for (auto it = m_attached.begin(); it != m_attached.end(); ++it)
        if (*it == schema && sqlite3_get_autocommit(m_db)) {
            // The stale alias is only detached outside a transaction; inside one it stays, and the
            // autocommit check below throws.
            execSql(m_db, QStringLiteral("DETACH DATABASE %1").arg(schema));
            m_attachOrder.removeOne(it.key());
            m_attached.erase(it);
            break;
        }
    // The session keeps at most nine attachments of its own; m_attachOrder runs from least to most
    // recently used, so the first entry that is not master, tempdb or the current database is
    // detached.
    if (m_attached.size() >= 9) {
        // detach the least recently used database that is not master or current
        if (m_trancount > 0 || !sqlite3_get_autocommit(m_db))
            throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot open more databases inside a transaction."));
        // When every attached database is master, tempdb or the current one, nothing is detached
        // and the attach goes ahead.
        for (int i = 0; i < m_attachOrder.size(); ++i) {
            const QString victim = m_attachOrder[i];
            if (victim == QLatin1String("master") || victim == QLatin1String("tempdb") || victim == m_database.toLower())
                continue;
            execSql(m_db, QStringLiteral("DETACH DATABASE %1").arg(m_attached.value(victim)));
            m_attached.remove(victim);
            m_attachOrder.removeAt(i);
            break;
        }
    }
    if (!sqlite3_get_autocommit(m_db))
        throw SqlError(40000, 16, QStringLiteral("Database '%1' cannot be opened inside a transaction in the sandbox server; "
                                                 "use it once before the transaction begins.").arg(entry.name));
    // The stored views are repaired before the ATTACH, because their text may name the alias the
    // file was attached as.
    repairStoredViewsOnce(entry.file);
    execSql(m_db, QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoteLiteral(entry.file), schema));
    // the file is in WAL mode since its creation; only the sync level is per connection
    execSql(m_db, QStringLiteral("PRAGMA %1.synchronous = FULL").arg(schema));
    // Both the map and the order list gain the same lower-cased key; the other methods keep the
    // two in step.
    m_attached.insert(entry.name.toLower(), schema);
    m_attachOrder.append(entry.name.toLower());
    // Decimal-column upgrades and catalogue indexes are applied on each attach, under the alias
    // just created.
    upgradeDecimalColumns(schema);
    createCatalogIndexes(m_db, schema);
}

QString EngineSession::attachedSchema(const QString& database) const
{
    // An empty string means the database is not attached in this session.
    return m_attached.value(database.toLower());
}

bool EngineSession::inTransaction() const
{
    // Counts either an explicit BEGIN TRANSACTION or any transaction SQLite itself has open; it
    // needs an open connection.
    return m_trancount > 0 || !sqlite3_get_autocommit(m_db);
}

void EngineSession::forgetAttachment(const QString& database)
{
    // Only the bookkeeping is dropped; no DETACH is issued, so the caller must already have
    // detached or dropped the database.
    const QString key = database.toLower();
    m_attached.remove(key);
    m_attachOrder.removeOne(key);
}

void EngineSession::databaseRenamed(const QString& oldName, const QString& newName)
{
    const QString oldKey = oldName.toLower();
    if (m_attached.contains(oldKey)) {
        // The alias stays attached and only its key changes, so statements keep using the same dN
        // schema, and the renamed name keeps its place in the recently-used order.
        m_attached.insert(newName.toLower(), m_attached.take(oldKey));
        m_attachOrder.replace(m_attachOrder.indexOf(oldKey), newName.toLower());
    }
    // If the session is using the renamed database, its current database follows the new name.
    if (compareCaseInsensitive(m_database, oldName) == 0)
        m_database = newName;
    databasesChanged();
}

void EngineSession::databasesChanged()
{
    // Bumping the schema-change counter and marking table facts as changing makes cached lookups
    // be redone.
    ++m_schemaChanges;
    tableFactsChanging();
}

QString EngineSession::schemaForDatabase(const QString& database, bool doAttach)
{
    const QString key = database.toLower();
    DatabaseEntry entry;
    // An unknown name also clears any leftover attachment bookkeeping for it before raising the
    // unknown-database error.
    if (!m_impl.findDatabase(database, &entry)) {
        m_attached.remove(key);
        m_attachOrder.removeOne(key);
        throw err::unknownDatabase(database);
    }
    const auto it = m_attached.constFind(key);
    // The cached alias counts only while the id still matches; a hit moves the name to the end of
    // the order list, making it the most recently used.
    if (it != m_attached.constEnd() && *it == QStringLiteral("d%1").arg(entry.dbid)) {
        m_attachOrder.removeOne(key);
        m_attachOrder.append(key);
        return *it;
    }
    if (it != m_attached.constEnd()) {
        // the name was dropped and created again: the old attachment is stale
        sqlite3_exec(m_db, QStringLiteral("DETACH DATABASE %1").arg(*it).toUtf8().constData(), nullptr, nullptr, nullptr);
        m_attached.remove(key);
        m_attachOrder.removeOne(key);
    }
    // With doAttach false the caller only learns the database exists and gets an empty schema,
    // with nothing attached.
    if (!doAttach)
        return QString();
    attach(entry);
    return m_attached.value(key);
}

QString EngineSession::databaseOf(const QStringList& parts) const
{
    // The database is the third part from the end; for example {"sales", "dbo", "orders"} gives
    // "sales", while {"", "dbo", "orders"} or a one- or two-part name gives the current database.
    if (parts.size() >= 3 && !parts[parts.size() - 3].isEmpty())
        return parts[parts.size() - 3];
    return m_database;
}

namespace {
// A table's columns as SQLite declares them, for tables the catalogue does not describe.
QList<ColumnDef> sqliteTableColumns(sqlite3* db, const QString& schema, const QString& table)
{
    QList<ColumnDef> columns;
    Statement s(db, QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?1, ?2)"));
    s.bind(1, table).bind(2, schema);
    while (s.step()) {
        ColumnDef c;
        c.name = s.text(0);
        // A declared type the engine cannot parse is reported as sql_variant, so every column has
        // a valid type.
        c.type = TypeSpec::fromDeclaration(s.text(1));
        if (!c.type.valid())
            c.type = TypeSpec::parse(QStringLiteral("sql_variant"));
        c.nullable = s.integer(2) == 0;
        c.colid = int(columns.size()) + 1;
        columns.append(c);
    }
    return columns;
}
} // namespace

TableTarget EngineSession::resolveTable(const QStringList& parts, bool withColumns)
{
    // A one-part @name is first looked up as a table variable of the running function, then as a
    // trigger's table, before the ordinary rules apply.
    if (parts.size() == 1 && parts.first().startsWith(u'@')) {
        TableTarget returned;
        if (functionTableVariable(parts.first(), withColumns, &returned))
            return returned;
    }
    TableTarget t;
    if (triggerTable(parts, &t))
        return t;
    t.name = parts.last();
    // A four-part name with a server part is refused and aborts the batch; an empty server part
    // falls through to the database part.
    if (parts.size() > 3 && !parts.first().isEmpty())
        throw SqlError(7202, 11, QStringLiteral("Could not find server '%1' in sysservers. Execute sp_addlinkedserver to add the server to sysservers.").arg(parts.first()), Abort::Batch);
    if (t.name.startsWith(u'@') && parts.size() == 1)
        return resolveTable({tableVariableName(t.name)}, withColumns);
    // Names starting with # resolve into the session's temporary schema, keyed as tempdb, and are
    // looked up fresh on each call without using the cache.
    if (t.name.startsWith(u'#')) {
        t.temporary = true;
        t.schema = temporarySchema(t.name);
        t.database = QStringLiteral("tempdb");
        t.sqlName = quoteId(t.schema) + u'.' + quoteId(t.name);
        const QVariant exists = queryValue(m_db, QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(quoteId(t.schema)), {t.name});
        if (!exists.isValid())
            throw err::invalidObject(parts.join(u'.'));
        if (withColumns) {
            t.columns = sqliteTableColumns(m_db, t.schema, t.name);
            const auto temp = m_tempIdentity.constFind(t.name.toLower());
            // Identity facts for temporary tables come from m_tempIdentity, keyed by lower-cased
            // table name, and are matched to a column case-insensitively.
            for (ColumnDef& c : t.columns)
                if (temp != m_tempIdentity.constEnd() && compareCaseInsensitive(temp->column, c.name) == 0) {
                    c.identity = true;
                    c.seed = temp->seed;
                    c.increment = temp->increment;
                }
        }
        return t;
    }
    t.database = databaseOf(parts);
    // Only master's sysprocesses is served from the live process list; a table of that name in
    // another database resolves normally.
    if (t.name.compare(QLatin1String("sysprocesses"), Qt::CaseInsensitive) == 0
        && t.database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0)
        return liveProcesses(withColumns);
    if (TableTarget live; systemSnapshot(parts, t.database, withColumns, &live))
        return live;
    t.schema = schemaForDatabase(t.database);
    // This call raises an error when the login has no access to the database, before any name in
    // it is looked up.
    principalOfSchema(t.schema); // without access to the database, not even its names are seen
    // within a batch, tables are looked up once until a statement changes the schema
    const QString cacheKey = t.schema + u'.' + t.name.toLower() + (withColumns ? QStringLiteral("+") : QString());
    const auto cached = m_tableCache.constFind(cacheKey);
    if (cached != m_tableCache.constEnd())
        return *cached;
    const ObjectInfo o = findObject(m_db, t.schema, t.name);
    // Only user tables (U), system tables (S) and views (V) resolve; any other object, such as a
    // procedure, is an invalid object.
    if (!o.valid() || (o.xtype != QLatin1String("U") && o.xtype != QLatin1String("S") && o.xtype != QLatin1String("V")))
        throw err::invalidObject(parts.join(u'.'));
    t.objectId = o.id;
    // The catalogue's spelling of the name replaces the caller's, so later SQL and messages use
    // the stored case.
    t.name = o.name;
    t.view = o.xtype == QLatin1String("V");
    t.sqlName = quoteId(t.schema) + u'.' + quoteId(o.name);
    if (withColumns)
        t.columns = tableColumns(m_db, t.schema, o.id);
    if (withColumns && t.columns.isEmpty() && o.xtype == QLatin1String("S"))
        t.columns = sqliteTableColumns(m_db, t.schema, o.name); // the catalogue's tables describe no columns of their own
    m_tableCache.insert(cacheKey, t);
    return t;
}

TableTarget EngineSession::liveProcesses(bool withColumns)
{
    // sysprocesses is the live list of sessions, copied into the session's own temporary table
    static const char* const columns =
        "spid smallint, kpid smallint, blocked smallint, waittype binary(2), waittime int, lastwaittype nchar(32), "
        "waitresource nchar(256), dbid smallint, uid smallint, cpu int, physical_io bigint, memusage int, login_time datetime, "
        "last_batch datetime, ecid smallint, open_tran smallint, status nchar(30), sid binary(86), hostname nchar(128), "
        "program_name nchar(128), hostprocess nchar(8), cmd nchar(16), nt_domain nchar(128), nt_username nchar(128), "
        "net_address nchar(12), net_library nchar(12), loginame nchar(128)";
    // The temporary table is created once per connection; later lookups reuse it.
    if (!queryValue(m_db, QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE name = 'sysprocesses'")).isValid()) {
        QStringList defs;
        for (const QString& part : QString::fromLatin1(columns).split(QStringLiteral(", "))) {
            const TypeSpec type = TypeSpec::fromDeclaration(part.section(u' ', 1));
            // Each declared type is turned into SQLite's declaration, and string columns get the
            // TSQL_CI collation so comparisons ignore case.
            defs.append(quoteId(part.section(u' ', 0, 0)) + u' ' + type.sqliteDeclaration() + (type.isString() ? QStringLiteral(" COLLATE TSQL_CI") : QString()));
        }
        execSql(m_db, QStringLiteral("CREATE TEMP TABLE sysprocesses (%1)").arg(defs.join(QStringLiteral(", "))));
    }
    // The table is emptied and refilled on each lookup, so it shows the sessions as they are at
    // resolve time.
    execSql(m_db, QStringLiteral("DELETE FROM temp.sysprocesses"));
    Statement ins(m_db, QStringLiteral("INSERT INTO temp.sysprocesses (spid, kpid, blocked, waittype, waittime, lastwaittype, waitresource, dbid, uid, "
                                       "cpu, physical_io, memusage, login_time, last_batch, ecid, open_tran, status, sid, hostname, program_name, "
                                       "hostprocess, cmd, nt_domain, nt_username, net_address, net_library, loginame) VALUES (?1, 0, ?11, X'0000', 0, "
                                       "'MISCELLANEOUS', '', ?2, 1, 0, 0, 0, ?3, ?4, 0, ?5, ?6, NULL, ?7, ?8, '', ?9, '', '', '', 'LPC', ?10)"));
    // Each registered process becomes one row; open_tran shows a transaction count only for this
    // session, and blocked comes from the lock manager.
    for (const ProcessInfo& p : m_impl.processes()) {
        DatabaseEntry db;
        m_impl.findDatabase(p.database, &db);
        // The login time is relabelled as UTC without conversion, the same way nowText stores its
        // dates.
        const QDateTime login(p.loginTime.date(), p.loginTime.time(), Qt::UTC);
        ins.reset();
        ins.bindAll({p.spid, db.dbid, formatStoredDateTime(login), formatStoredDateTime(login), p.spid == m_spid ? m_trancount : 0,
                     p.status, p.host, p.program, p.command, p.login, m_impl.locks().blockerOf(p.spid)});
        ins.run();
    }
    TableTarget t;
    t.name = QStringLiteral("sysprocesses");
    t.database = QStringLiteral("master");
    t.schema = QStringLiteral("temp");
    t.temporary = true;
    t.sqlName = QStringLiteral("temp.sysprocesses");
    if (withColumns) {
        // The reported columns come from the same declaration string as the table, numbered from
        // 1.
        int colid = 0;
        for (const QString& part : QString::fromLatin1(columns).split(QStringLiteral(", "))) {
            ColumnDef c;
            c.name = part.section(u' ', 0, 0);
            c.type = TypeSpec::fromDeclaration(part.section(u' ', 1));
            c.colid = ++colid;
            t.columns.append(c);
        }
    }
    return t;
}


QString EngineSession::variable(const QString& name)
{
    const QString key = name.toLower();
    // A substitution wins over a declared variable, and its text goes into the SQL as it is, with
    // no parameter.
    const auto substitution = m_substitutions.constFind(key);
    if (substitution != m_substitutions.constEnd())
        return substitution->first;
    const auto it = m_variables.constFind(key);
    if (it == m_variables.constEnd())
        throw err::mustDeclare(name);
    // Each variable is bound once per parameter list: the first use of @a with an empty list
    // appends its value and returns "?1", and every later use of @a returns "?1" again.
    const auto idx = m_paramIndex.constFind(key);
    if (idx != m_paramIndex.constEnd())
        return QStringLiteral("?%1").arg(*idx);
    // The value is stored as exactAsNumber gives it for the variable's declared type, not as the
    // raw stored value.
    m_params.append(exactAsNumber(it->value, it->type));
    const int index = int(m_params.size());
    m_paramIndex.insert(key, index);
    return QStringLiteral("?%1").arg(index);
}

QString EngineSession::literal(const QVariant& value)
{
    // Unlike variables, each literal becomes a new parameter, so the same value used twice takes
    // two slots; numbering starts at 1 to match SQLite's ?N.
    m_params.append(value);
    return QStringLiteral("?%1").arg(m_params.size());
}

QString EngineSession::systemVariable(const QString& rawName)
{
    // Names are matched case-insensitively, and every value goes into the SQL as a bound parameter
    // through literal.
    const QString name = rawName.toUpper();
    QVariant v;
    if (name == QLatin1String("@@VERSION"))
        v = server::versionText(QString::fromLatin1(sqlite3_libversion()));
    else if (name == QLatin1String("@@SERVERNAME"))
        v = m_impl.serverName();
    else if (name == QLatin1String("@@SERVICENAME"))
        v = QStringLiteral("MSSQLSERVER");
    else if (name == QLatin1String("@@SPID"))
        v = qlonglong(m_spid);
    else if (name == QLatin1String("@@TRANCOUNT"))
        v = qlonglong(m_trancount);
    else if (name == QLatin1String("@@ROWCOUNT"))
        v = qlonglong(m_rowcount);
    else if (name == QLatin1String("@@ERROR"))
        v = qlonglong(m_error);
    else if (name == QLatin1String("@@IDENTITY"))
        v = m_lastIdentity;
    else if (name == QLatin1String("@@MAX_PRECISION"))
        v = qlonglong(38);
    else if (name == QLatin1String("@@MICROSOFTVERSION"))
        v = qlonglong(server::microsoftVersion());
    else if (name == QLatin1String("@@LANGUAGE"))
        v = QStringLiteral("us_english");
    else if (name == QLatin1String("@@NESTLEVEL"))
        v = qlonglong(m_nestLevel);
    else if (name == QLatin1String("@@FETCH_STATUS"))
        v = qlonglong(m_fetchStatus);
    else if (name == QLatin1String("@@CURSOR_ROWS"))
        v = qlonglong(m_cursorRows);
    else if (name == QLatin1String("@@LANGID") || name == QLatin1String("@@PROCID")
             || name == QLatin1String("@@CONNECTIONS") || name == QLatin1String("@@CPU_BUSY") || name == QLatin1String("@@IDLE")
             || name == QLatin1String("@@IO_BUSY") || name == QLatin1String("@@PACK_RECEIVED") || name == QLatin1String("@@PACK_SENT")
             || name == QLatin1String("@@PACKET_ERRORS") || name == QLatin1String("@@TOTAL_ERRORS") || name == QLatin1String("@@TOTAL_READ")
             || name == QLatin1String("@@TOTAL_WRITE"))
        v = qlonglong(0);
    else if (name == QLatin1String("@@DATEFIRST"))
        v = qlonglong(7);
    else if (name == QLatin1String("@@TEXTSIZE"))
        v = qlonglong(2147483647);
    else if (name == QLatin1String("@@LOCK_TIMEOUT"))
        v = qlonglong(m_lockTimeoutMs);
    else if (name == QLatin1String("@@MAX_CONNECTIONS"))
        v = qlonglong(32767);
    else if (name == QLatin1String("@@OPTIONS"))
        v = qlonglong(5176 | (m_nocount ? 512 : 0) | (m_implicitTransactions ? 2 : 0));
    else if (name == QLatin1String("@@DBTS"))
        v = QByteArray(8, '\0');
    else if (name == QLatin1String("@@REMSERVER"))
        v = QVariant();
    else if (name == QLatin1String("@@TIMETICKS"))
        v = qlonglong(31250);
    else
        throw err::mustDeclare(rawName);
    // For example, with NOCOUNT on and implicit transactions off, @@OPTIONS is 5176 | 512 = 5688.
    return literal(v);
}

QVariant EngineSession::nextIdentity(const QString& schema, qint64 objectId)
{
    // The counter is keyed by alias and object id, for example "d5.1234", and must have been set
    // up by the insert in progress.
    const QString key = schema + u'.' + QString::number(objectId);
    auto it = m_identity.find(key);
    if (it == m_identity.end())
        throw SqlError(40000, 16, QStringLiteral("Identity value requested outside an insert."));
    // Returns the current next value and moves the counter by the increment, so seed 10 with
    // increment 5 gives 10 and then 15; last and used record the value handed out.
    const qint64 v = it->next;
    it->next += it->increment;
    it->last = v;
    it->used = true;
    return QVariant(v);
}

QVariant EngineSession::evaluate(const QString& expr)
{
    // The expression is run as a one-column SELECT, with all parameters gathered so far by
    // variable and literal bound to it.
    const auto checked = prepareChecked(QStringLiteral("SELECT ") + expr);
    Statement& s = *checked;
    s.bindAll(m_params);
    // A statement that gives no row returns an invalid QVariant rather than raising an error.
    if (!s.step())
        return QVariant();
    return s.value(0);
}

} // namespace tessaly::sandbox
