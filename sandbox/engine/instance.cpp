// One sandbox server instance: opening and creating its folder, its databases and logins, and its sessions' registry.
#include "sandbox/engine/instance.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSysInfo>
#include <QTimeZone>

#include "sandbox/engine/agent/agent.h"
#include "sandbox/engine/agent/msdb_catalog.h"
#include "sandbox/engine/catalog.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/private_files.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {
// PBKDF2 iteration count written into every new hash; verifyPassword reads the count back from the
// stored string, so changing this affects only hashes made afterwards.
constexpr int HashIterations = 20000;
// Number of rotated log copies kept, ERRORLOG.1 through ERRORLOG.6; rotateLog deletes the oldest
// before shifting the rest up.
constexpr int LogArchives = 6;

// FunctionHost handed to registerFunctions on the short-lived setup connections of initialise and
// start: it answers as master, spid 1, login sa with sysadmin rights, and returns an invalid
// QVariant for any identity request.
class NullHost : public FunctionHost {
public:
    // Set to each setup connection just before registerFunctions, so connection() returns the
    // connection being built.
    sqlite3* db = nullptr;
    QString currentDatabase() const override { return QStringLiteral("master"); }
    // Every database name maps to d1, the schema master is attached under.
    QString attachedSchema(const QString&) const override { return QStringLiteral("d1"); }
    int spid() const override { return 1; }
    QString login() const override { return QStringLiteral("sa"); }
    bool isSysadmin() const override { return true; }
    QString serverName() const override { return QString(); }
    QString dateFormat() const override { return QStringLiteral("mdy"); }
    sqlite3* connection() const override { return db; }
    QVariant nextIdentity(const QString&, qint64) override { return QVariant(); }
};

// Function-local static: one NullHost for the whole process, built on first use and shared by
// initialise and start.
NullHost& nullHost()
{
    static NullHost h;
    return h;
}

// Takes the local wall-clock date and time and labels them UTC without converting, so local 14:05
// is stored as 14:05; formatStoredDateTime then gives the catalogue's text form.
QString nowText()
{
    const QDateTime n = QDateTime::currentDateTime();
    return formatStoredDateTime(QDateTime(n.date(), n.time(), Qt::UTC));
}
} // namespace

InstanceImpl::InstanceImpl(QString folder) : m_folder(std::move(folder))
{
    // The upper-cased host name is the server name, with "SANDBOX" when the host reports none.
    m_serverName = QSysInfo::machineHostName().toUpper();
    if (m_serverName.isEmpty())
        m_serverName = QStringLiteral("SANDBOX");
}

InstanceImpl::~InstanceImpl() = default;

QString InstanceImpl::logFolder() const
{
    return m_folder + QStringLiteral("/LOG");
}

QString InstanceImpl::dataFilePath(const QString& name) const
{
    // For folder /x and name "master" this gives /x/master.mdf.
    return m_folder + u'/' + name + QStringLiteral(".mdf");
}

sqlite3* InstanceImpl::openConnection() const
{
    sqlite3* db = nullptr;
    // The main database is an in-memory one opened through privateFilesVfs; real databases are
    // attached to it later as schemas d1, d2 and so on. On failure the message is read before the
    // handle is closed, then rethrown as sql::Error.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, privateFilesVfs()) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw sql::Error(QStringLiteral("Cannot open the sandbox: %1").arg(message));
    }
    // "name" is always an identifier, never a string literal
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // A single value and an SQL text are each capped at 64 MiB (67,108,864 bytes); expression
    // nesting and compound SELECT terms at 1000 each.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 64 * 1024 * 1024);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 64 * 1024 * 1024);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 1000);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 1000);
    execSql(db, QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = ON"));
    return db;
}

void InstanceImpl::initialise(const QString& saPassword)
{
    // All four folders are created before any database file, since the system files are written
    // straight into the instance folder.
    makePrivateFolder(m_folder);
    makePrivateFolder(logFolder());
    makePrivateFolder(m_folder + QStringLiteral("/Backup"));
    makePrivateFolder(m_folder + QStringLiteral("/Data"));
    sqlite3* db = openConnection();
    nullHost().db = db;
    registerFunctions(db, &nullHost());
    try {
        // The schema name is "d" followed by the dbid, so master is d1, tempdb d2, model d3 and
        // msdb d4.
        const struct {
            const char* name;
            int dbid;
        } system[] = {{"master", 1}, {"tempdb", 2}, {"model", 3}, {"msdb", 4}};
        for (const auto& s : system) {
            const QString name = QString::fromLatin1(s.name);
            const QString file = dataFilePath(name);
            // Any file left at this path is deleted first, so each catalogue is created in an
            // empty database.
            QFile::remove(file);
            const QString schema = QStringLiteral("d%1").arg(s.dbid);
            execSql(db, QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoteLiteral(file), schema));
            execSql(db, QStringLiteral("PRAGMA %1.journal_mode = WAL; PRAGMA %1.synchronous = FULL").arg(schema));
            // Each catalogue is built in its own transaction; only master (dbid 1) gets true as
            // the last createCatalog argument.
            execSql(db, QStringLiteral("BEGIN"));
            createCatalog(db, schema, name, file, s.dbid == 1);
            execSql(db, QStringLiteral("COMMIT"));
        }
        // Master's sysdatabases rows are written only after all four files exist, all in one
        // transaction.
        execSql(db, QStringLiteral("BEGIN"));
        for (const auto& s : system) {
            Statement ins(db, QStringLiteral("INSERT INTO d1.sysdatabases (name, dbid, sid, mode, status, status2, crdate, "
                                             "reserved, category, cmptlevel, filename, version) VALUES (?1, ?2, ?3, 0, ?4, "
                                             "1090520064, ?5, '1900-01-01 00:00:00.000', 0, 80, ?6, 539)"));
            // The sid is the single byte 0x01; status is 8 for tempdb (dbid 2) and 24 for the
            // others; filename is the absolute .mdf path from dataFilePath.
            ins.bindAll({QString::fromLatin1(s.name), s.dbid, QByteArray(1, '\x01'), s.dbid == 2 ? 8 : 24, nowText(),
                         dataFilePath(QString::fromLatin1(s.name))});
            ins.run();
        }
        Statement login(db, QStringLiteral(
            "INSERT INTO d1.syslogins (sid, status, createdate, updatedate, accdate, totcpu, totio, spacelimit, timelimit, "
            "resultlimit, name, dbname, password, language, denylogin, hasaccess, isntname, isntgroup, isntuser, sysadmin, "
            "securityadmin, serveradmin, setupadmin, processadmin, diskadmin, dbcreator, bulkadmin, loginname) VALUES "
            "(?1, 9, ?2, ?2, ?2, 0, 0, 0, 0, 0, 'sa', 'master', ?3, 'us_english', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'sa')"));
        // ?2 fills all three dates with one timestamp; the password is stored as the PBKDF2 string
        // from hashPassword, never as given.
        login.bindAll({QByteArray(1, '\x01'), nowText(), hashPassword(saPassword)});
        login.run();
        execSql(db, QStringLiteral("COMMIT"));
    } catch (const SqliteFailure& f) {
        sqlite3_close(db);
        throw sql::Error(QStringLiteral("Cannot create the sandbox instance in %1: %2").arg(m_folder, f.message));
    }
    sqlite3_close(db);
    // Rotation runs after the connection is closed, so the creation line starts a fresh ERRORLOG;
    // start rotates again when it runs next.
    rotateLog();
    log(QStringLiteral("spid1"), QStringLiteral("Sandbox instance created in %1.").arg(QDir::toNativeSeparators(m_folder)));
}

void InstanceImpl::start()
{
    // an instance made before folders were owner-only becomes so
    makePrivateFolder(m_folder);
    makePrivateFolder(logFolder());
    if (QFileInfo::exists(m_folder + QStringLiteral("/Backup")))
        makePrivateFolder(m_folder + QStringLiteral("/Backup"));
    // the data folder the instance reports as its default for new database files
    makePrivateFolder(m_folder + QStringLiteral("/Data"));
    sqlite3* db = openConnection();
    nullHost().db = db;
    registerFunctions(db, &nullHost());
    QString movedFrom;
    try {
        // Master is attached first because its sysdatabases rows drive both the rebasing and the
        // cached database list; rebasing must come before loadDatabases so the cache holds the
        // corrected paths.
        execSql(db, QStringLiteral("ATTACH DATABASE %1 AS d1").arg(quoteLiteral(dataFilePath(QStringLiteral("master")))));
        movedFrom = rebaseDatabaseFiles(db);
        loadDatabases(db);
        // tempdb starts empty each time
        const QString tempFile = dataFilePath(QStringLiteral("tempdb"));
        // tempdb's file and its WAL and shared-memory sidecars are all deleted, so the catalogue
        // below is created in an empty file. Unlike initialise, only journal_mode is set for it
        // here.
        QFile::remove(tempFile);
        QFile::remove(tempFile + QStringLiteral("-wal"));
        QFile::remove(tempFile + QStringLiteral("-shm"));
        execSql(db, QStringLiteral("ATTACH DATABASE %1 AS d2").arg(quoteLiteral(tempFile)));
        execSql(db, QStringLiteral("PRAGMA d2.journal_mode = WAL"));
        execSql(db, QStringLiteral("BEGIN"));
        createCatalog(db, QStringLiteral("d2"), QStringLiteral("tempdb"), tempFile, false);
        execSql(db, QStringLiteral("COMMIT"));
    } catch (const SqliteFailure& f) {
        sqlite3_close(db);
        throw sql::Error(QStringLiteral("Cannot start the sandbox instance in %1: %2").arg(m_folder, f.message));
    }
    // The setup connection is closed before logging; sessions open their own connections later.
    sqlite3_close(db);
    rotateLog();
    log(QStringLiteral("server"), QStringLiteral("Tessaly sandbox server, version %1, on SQLite %2.")
                                      .arg(server::productVersion(), QString::fromLatin1(sqlite3_libversion())));
    log(QStringLiteral("server"), QStringLiteral("Instance folder: %1").arg(QDir::toNativeSeparators(m_folder)));
    if (!movedFrom.isEmpty())
        log(QStringLiteral("server"), QStringLiteral("The instance was moved or copied from %1; its databases are the files in %2.")
                                          .arg(QDir::toNativeSeparators(movedFrom), QDir::toNativeSeparators(m_folder)));
    for (const DatabaseEntry& d : databases())
        log(QStringLiteral("spid%1").arg(d.dbid + 4), QStringLiteral("Starting up database '%1'.").arg(d.name));
    log(QStringLiteral("server"), QStringLiteral("SQL server listening on the in-process transport."));
}

// An instance folder that was moved or copied still names its files where they were made. Each
// path inside that folder is re-based onto this one before any database is opened, so a copy
// uses its own files and never writes to the original's. Master's own row tells where the
// instance was made.
QString InstanceImpl::rebaseDatabaseFiles(sqlite3* db)
{
    // Master's own recorded file path tells where the instance was made; an empty or relative path
    // leaves nothing to rebase, and the empty return tells start there is nothing to log.
    const QString recorded = queryValue(db, QStringLiteral("SELECT rtrim(filename) FROM d1.sysdatabases WHERE dbid = 1")).toString();
    if (recorded.isEmpty() || QFileInfo(recorded).isRelative())
        return QString();
    // Both sides are cleaned absolute directories, so the same folder spelled two ways compares
    // equal and returns early.
    const QString from = QDir::cleanPath(QFileInfo(recorded).absolutePath());
    const QString to = QDir::cleanPath(QDir(m_folder).absolutePath());
    if (from == to)
        return QString();
    // Only paths strictly inside the old folder are mapped, since the trailing '/' keeps /a/inst2
    // from matching /a/inst. With from /old/inst and to /new/inst, /old/inst/Data/x.mdf becomes
    // /new/inst/Data/x.mdf; paths outside give an empty string and are left alone.
    auto rebased = [&](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        return clean.startsWith(from + u'/') ? to + clean.mid(from.size()) : QString();
    };
    // Rows are collected first and updated afterwards, so each SELECT is finished before its table
    // is changed.
    QList<QPair<qint64, QString>> moved;
    {
        Statement s(db, QStringLiteral("SELECT dbid, rtrim(filename) FROM d1.sysdatabases"));
        while (s.step())
            if (const QString file = rebased(s.text(1)); !file.isEmpty())
                moved.append({s.integer(0), file});
    }
    // each database's own list of files, then master's list of databases
    for (const auto& [dbid, file] : moved) {
        // A database whose file is missing at the new place keeps its own sysfiles as they were,
        // yet its row in master is still rewritten by the loop below.
        if (dbid == 2 || !QFileInfo::exists(file))
            continue; // tempdb is made afresh on every start
        // Master is already attached as d1; any other database is attached as "rebased" just for
        // its sysfiles update and detached again, so one name serves each pass.
        const QString schema = dbid == 1 ? QStringLiteral("d1") : QStringLiteral("rebased");
        if (dbid != 1)
            execSql(db, QStringLiteral("ATTACH DATABASE %1 AS rebased").arg(quoteLiteral(file)));
        QList<QPair<qint64, QString>> files;
        {
            Statement s(db, QStringLiteral("SELECT fileid, rtrim(filename) FROM %1.sysfiles").arg(schema));
            while (s.step())
                if (const QString path = rebased(s.text(1)); !path.isEmpty())
                    files.append({s.integer(0), path});
        }
        for (const auto& [fileid, path] : files) {
            Statement u(db, QStringLiteral("UPDATE %1.sysfiles SET filename = ?1 WHERE fileid = ?2").arg(schema));
            u.bindAll({path, fileid});
            u.run();
        }
        if (dbid != 1)
            execSql(db, QStringLiteral("DETACH DATABASE rebased"));
    }
    // Every collected row is rewritten, tempdb and databases with missing files included.
    for (const auto& [dbid, file] : moved) {
        Statement u(db, QStringLiteral("UPDATE d1.sysdatabases SET filename = ?1 WHERE dbid = ?2"));
        u.bindAll({file, dbid});
        u.run();
    }
    // The old folder is returned so start can log where the instance came from.
    return from;
}

void InstanceImpl::loadDatabases(sqlite3* db)
{
    // The map is rebuilt from master's rows, keyed by lower-cased name, while holding the lock;
    // relative file names are resolved against the instance folder.
    Statement s(db, QStringLiteral("SELECT name, dbid, filename FROM d1.sysdatabases"));
    std::lock_guard lock(m_mutex);
    m_databases.clear();
    while (s.step()) {
        DatabaseEntry e{s.text(0), int(s.integer(1)), s.text(2)};
        if (QFileInfo(e.file).isRelative())
            e.file = m_folder + u'/' + e.file;
        m_databases.insert(e.name.toLower(), e);
    }
}

QList<DatabaseEntry> InstanceImpl::databases() const
{
    std::lock_guard lock(m_mutex);
    QList<DatabaseEntry> list = m_databases.values();
    // The hash has no order, so the copy is sorted by dbid, giving master, tempdb, model, msdb,
    // then user databases.
    std::sort(list.begin(), list.end(), [](const DatabaseEntry& a, const DatabaseEntry& b) { return a.dbid < b.dbid; });
    return list;
}

// Lookup is case-insensitive through the lower-cased key; out may be null to test existence only.
bool InstanceImpl::findDatabase(const QString& name, DatabaseEntry* out) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_databases.constFind(name.toLower());
    if (it == m_databases.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}

// Linear scan, since the map is keyed by name; the first entry with that dbid is returned.
bool InstanceImpl::findDatabase(int dbid, DatabaseEntry* out) const
{
    std::lock_guard lock(m_mutex);
    for (const DatabaseEntry& e : m_databases)
        if (e.dbid == dbid) {
            if (out)
                *out = e;
            return true;
        }
    return false;
}

void InstanceImpl::addDatabase(const DatabaseEntry& entry)
{
    std::lock_guard lock(m_mutex);
    // An entry whose lower-cased name is already present is replaced.
    m_databases.insert(entry.name.toLower(), entry);
}

void InstanceImpl::removeDatabase(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_databases.remove(name.toLower());
}

// The search starts at m_nextSpid and skips spids already registered; the next search begins one
// past the result and wraps to 51 once past 32000. With m_nextSpid 51 and spids 51 and 52
// registered, this returns 53 and leaves 54.
int InstanceImpl::allocateSpid()
{
    std::lock_guard lock(m_mutex);
    int spid = m_nextSpid;
    while (m_processes.contains(spid))
        ++spid;
    m_nextSpid = spid + 1;
    if (m_nextSpid > 32000)
        m_nextSpid = 51;
    return spid;
}

void InstanceImpl::registerProcess(const ProcessInfo& info)
{
    {
        std::lock_guard lock(m_mutex);
        m_processes.insert(info.spid, info);
    }
    // Every registry change notifies outside the lock, so waitForProcess re-checks its condition
    // without waking into a held mutex.
    m_processesChanged.notify_all();
}

void InstanceImpl::updateProcess(int spid, const QString& database, const QString& status, const QString& command)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_processes.find(spid);
        // An unknown spid changes nothing and notifies no waiter.
        if (it == m_processes.end())
            return;
        it->database = database;
        it->status = status;
        it->command = command;
    }
    m_processesChanged.notify_all();
}

void InstanceImpl::unregisterProcess(int spid)
{
    {
        std::lock_guard lock(m_mutex);
        m_processes.remove(spid);
    }
    m_processesChanged.notify_all();
}

// ready runs with the registry locked, receiving the process's entry or nullptr when the spid is
// not registered; it is re-evaluated on each notification, and false comes back when limit passes
// with ready still false.
bool InstanceImpl::waitForProcess(int spid, const std::function<bool(const ProcessInfo*)>& ready,
                                  std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_processesChanged.wait_for(lock, limit, [&] {
        const auto it = m_processes.constFind(spid);
        return ready(it == m_processes.constEnd() ? nullptr : &*it);
    });
}

QList<ProcessInfo> InstanceImpl::processes() const
{
    std::lock_guard lock(m_mutex);
    QList<ProcessInfo> list = m_processes.values();
    std::sort(list.begin(), list.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.spid < b.spid; });
    return list;
}

bool InstanceImpl::killProcess(int spid)
{
    std::function<void()> kill;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_processes.constFind(spid);
        if (it == m_processes.constEnd())
            return false;
        // The kill callback is copied under the lock and called after release, so it runs without
        // the registry held. A registered spid with no callback still yields true.
        kill = it->kill;
    }
    if (kill)
        kill();
    return true;
}

// Nothing happens without an ERRORLOG. Otherwise ERRORLOG.6 is deleted, .5 through .1 each move up
// one number, and ERRORLOG becomes .1; the next log call starts a new file.
void InstanceImpl::rotateLog()
{
    std::lock_guard lock(m_logMutex);
    const QString base = logFolder() + QStringLiteral("/ERRORLOG");
    if (!QFile::exists(base))
        return;
    QFile::remove(base + QStringLiteral(".%1").arg(LogArchives));
    for (int i = LogArchives - 1; i >= 1; --i)
        QFile::rename(base + QStringLiteral(".%1").arg(i), base + QStringLiteral(".%1").arg(i + 1));
    QFile::rename(base, base + QStringLiteral(".1"));
}

void InstanceImpl::log(const QString& source, const QString& text)
{
    std::lock_guard lock(m_logMutex);
    QFile f(logFolder() + QStringLiteral("/ERRORLOG"));
    const bool created = !f.exists();
    // A log that cannot be opened drops the line without error; a file created by this call is
    // made private to its owner.
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    if (created)
        makePrivateFile(f.fileName());
    // chopped(1) drops the last millisecond digit, so 12:34:56.789 is written as 12:34:56.78; the
    // source is padded to nine characters to align the text column.
    const QString line = QStringLiteral("%1 %2 %3\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).chopped(1),
                                  source.leftJustified(9, u' '), text);
    f.write(line.toUtf8());
}

// A 16-byte random salt and a 32-byte PBKDF2-HMAC-SHA256 hash are stored as "pbkdf2-sha256$20000$"
// followed by 32 hex digits of salt, "$", and 64 hex digits of hash.
QByteArray InstanceImpl::hashPassword(const QString& password)
{
    unsigned char salt[16];
    RAND_bytes(salt, sizeof salt);
    unsigned char hash[32];
    const QByteArray pw = password.toUtf8();
    PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), salt, sizeof salt, HashIterations, EVP_sha256(), sizeof hash, hash);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(HashIterations)
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(salt), sizeof salt).toHex()),
             QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex()))
        .toLatin1();
}

// Only the four-part pbkdf2-sha256 form is accepted, with an iteration count from 1 to 10,000,000;
// the hash is derived at the stored length and compared with CRYPTO_memcmp, whose time does not
// depend on where bytes differ. An empty stored hash never matches.
bool InstanceImpl::verifyPassword(const QString& password, const QByteArray& stored)
{
    const QList<QByteArray> parts = stored.split('$');
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256")
        return false;
    const int iterations = parts[1].toInt();
    if (iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2]);
    const QByteArray expected = QByteArray::fromHex(parts[3]);
    QByteArray hash(expected.size(), '\0');
    const QByteArray pw = password.toUtf8();
    PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                      int(salt.size()), iterations, EVP_sha256(), int(hash.size()), reinterpret_cast<unsigned char*>(hash.data()));
    return !expected.isEmpty() && CRYPTO_memcmp(hash.constData(), expected.constData(), size_t(hash.size())) == 0;
}

// ---------------------------------------------------------------- Instance

Instance::Instance(std::unique_ptr<InstanceImpl> impl) : m_impl(std::move(impl))
{
}

Instance::~Instance()
{
    // The agent is stopped in the body, while the instance state it uses still exists.
    m_agent.reset();
}

std::shared_ptr<Instance> Instance::open(const QString& rawFolder, const std::optional<QString>& saPassword)
{
    // The folder is normalised to a clean absolute path; an instance exists there exactly when
    // master.mdf does, and only then is the password ignored.
    const QString folder = QDir::cleanPath(QFileInfo(rawFolder).absoluteFilePath());
    auto impl = std::make_unique<InstanceImpl>(folder);
    const bool exists = QFile::exists(folder + QStringLiteral("/master.mdf"));
    if (!exists) {
        if (!saPassword)
            throw sql::Error(QStringLiteral("There is no sandbox instance in %1, and no password for its \"sa\" login was given.")
                                 .arg(QDir::toNativeSeparators(folder)));
        impl->initialise(*saPassword);
    }
    // start runs for new and existing instances alike; the agent catalogue is ensured before the
    // Agent is built on it.
    impl->start();
    // make_shared cannot reach the private constructor, so the instance is wrapped with new.
    std::shared_ptr<Instance> instance(new Instance(std::move(impl)));
    ensureAgentCatalog(*instance);
    instance->m_agent = std::make_unique<Agent>(*instance);
    return instance;
}

std::shared_ptr<Instance> Instance::shared(const QString& rawFolder, const std::optional<QString>& saPassword)
{
    // The registry holds weak pointers keyed by the cleaned absolute path: different spellings of
    // one folder share an instance, and an expired entry causes a fresh open. The lock covers the
    // open, so concurrent callers get one instance; an open that throws leaves the registry
    // unchanged.
    static std::mutex mutex;
    static QMap<QString, std::weak_ptr<Instance>> instances;
    const QString folder = QDir::cleanPath(QFileInfo(rawFolder).absoluteFilePath());
    std::lock_guard lock(mutex);
    if (auto existing = instances.value(folder).lock())
        return existing;
    auto instance = open(folder, saPassword);
    instances.insert(folder, instance);
    return instance;
}

QString Instance::folder() const
{
    return m_impl->folder();
}

QString Instance::serverName() const
{
    return m_impl->serverName();
}

void Instance::setWaitForLimit(int seconds)
{
    // Negative limits are clamped to zero.
    m_impl->setWaitForLimitSeconds(qMax(0, seconds));
}

InstanceImpl& Instance::impl()
{
    return *m_impl;
}

Agent& Instance::agent()
{
    return *m_agent;
}

} // namespace tessaly::sandbox
