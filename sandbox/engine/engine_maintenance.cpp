// Backups and restores, attaching and detaching databases.
#include <chrono>
#include <memory>
#include <sqlite3.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/maintenance_runner.h"
#include "sandbox/engine/private_files.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Unit for every page count this file reports and for the sizes kept in sysfiles, whatever
// page_size SQLite uses; for example pagesOf(20000) is (20000 + 8191) / 8192 = 3.
constexpr qint64 PageBytes = 8192;

// A connection of its own to one database file, closed on every way out.
class FileConnection {
public:
    // Opens read-write, and creates the file only when asked, through the private-files VFS with
    // no mutex, so each handle must stay on one thread; an open failure becomes error 5120
    // carrying SQLite's message, or "out of memory" when SQLite gave back no handle at all.
    explicit FileConnection(const QString& path, bool create = false)
    {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
        // sqlite3_open_v2 can hand back a handle even when it fails, which is why the error text
        // is read from m_db before closing it.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, privateFilesVfs()) != SQLITE_OK) {
            const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            // A constructor that throws never runs its destructor, so the handle is closed here by
            // hand.
            sqlite3_close(m_db);
            m_db = nullptr;
            throw SqlError(5120, 16, QStringLiteral("Unable to open the physical file '%1'. %2").arg(QDir::toNativeSeparators(path), message));
        }
        // Waits up to 5 seconds for locks held by other connections to the same file before a
        // statement reports busy.
        sqlite3_busy_timeout(m_db, 5000);
        // With double-quoted string literals off in DML, "x" in a statement can only be an
        // identifier.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        // Each open rewrites old qualified views first; a file whose schema SQLite cannot read
        // fails here and is reported as 5172, not as an SQLite error.
        try {
            unqualifyStoredViews(m_db);
        } catch (const SqliteFailure& f) {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw SqlError(5172, 16, QStringLiteral("The header for file '%1' is not a valid database file header. %2").arg(QDir::toNativeSeparators(path), f.message));
        }
    }
    // Copying is deleted so exactly one object owns and closes the handle; a null handle is
    // harmless to close.
    ~FileConnection() { sqlite3_close_v2(m_db); }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// A file in the instance folder that goes away with this object.
class ScratchFile {
public:
    // Creates a uniquely named empty file in `folder` and keeps only its name; auto-removal is off
    // so the file outlives the QTemporaryFile and can be opened as a database. Creation failure is
    // error 3202.
    explicit ScratchFile(const QString& folder)
    {
        QTemporaryFile f(folder + QStringLiteral("/.scratch-XXXXXX.tmp"));
        f.setAutoRemove(false);
        if (!f.open())
            throw SqlError(3202, 16, QStringLiteral("Write on '%1' failed: %2").arg(QDir::toNativeSeparators(folder), f.errorString()));
        m_path = f.fileName();
    }
    ~ScratchFile()
    {
        // The scratch file is used as an SQLite database, so the journal and WAL siblings SQLite
        // may have made are removed along with it.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(m_path + QLatin1String(suffix));
    }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The milliseconds are floored at 1 so the rate never divides by zero; for example 128 pages in
// 250 ms gives 0.250 seconds and 1.000 MB, so "0.250 seconds (4.000 MB/sec)".
QString elapsedText(qint64 pages, qint64 ms)
{
    const double seconds = qMax<qint64>(ms, 1) / 1000.0;
    const double mb = pages * PageBytes / 1048576.0;
    return QStringLiteral("%1 seconds (%2 MB/sec)").arg(seconds, 0, 'f', 3).arg(mb / seconds, 0, 'f', 3);
}

// Exact, case-sensitive match on the option's name; it tells apart an absent option from one
// written without a value, which optionExpression cannot.
bool hasOption(const MaintenanceCommand& cmd, const char* option)
{
    for (const auto& o : cmd.options)
        if (o.first == QLatin1String(option))
            return true;
    return false;
}

// Returns the first match's expression text; an empty string means either no such option or an
// option with no value, so callers pair it with hasOption as the STATS handling does.
QString optionExpression(const MaintenanceCommand& cmd, const char* option)
{
    for (const auto& o : cmd.options)
        if (o.first == QLatin1String(option))
            return o.second;
    return QString();
}

// Builds a fresh local QDateTime from today's date and the clock's hours, minutes, seconds and
// milliseconds.
QDateTime nowLocal()
{
    const QDateTime n = QDateTime::currentDateTime();
    return QDateTime(n.date(), QTime(n.time().hour(), n.time().minute(), n.time().second(), n.time().msec()));
}

// The local wall-clock date and time are labelled UTC without conversion, so formatStoredDateTime
// writes the local reading unchanged.
QString storedNow()
{
    const QDateTime n = QDateTime::currentDateTime();
    return formatStoredDateTime(QDateTime(n.date(), n.time(), Qt::UTC));
}

// `schema` is spliced into the SQL text, so it must already be a quoted identifier or "main". Rows
// come ordered by fileid, so the primary file (fileid 1) comes first, and the LEFT JOIN keeps
// files that have no filegroup.
QList<DatabaseFile> readFiles(sqlite3* db, const QString& schema)
{
    QList<DatabaseFile> list;
    Statement s(db, QStringLiteral("SELECT f.fileid, f.groupid, f.size, f.maxsize, f.growth, f.status, rtrim(f.name), rtrim(f.filename), "
                                   "g.groupname FROM %1.sysfiles f LEFT JOIN %1.sysfilegroups g ON g.groupid = f.groupid ORDER BY f.fileid")
                        .arg(schema));
    while (s.step())
        list.append(DatabaseFile{int(s.integer(0)), int(s.integer(1)), s.integer(2), s.integer(3), s.integer(4), int(s.integer(5)),
                                 s.text(6), s.text(7), s.text(8)});
    return list;
}

} // namespace

// Database files written before the catalogue's views named their tables unqualified carry the schema
// they were attached as ("d5".sysobjects); such a view stops the file from opening under any other name.
void unqualifyStoredViews(sqlite3* db)
{
    // Matches only the quoted form, as in "d5".sysobjects, which becomes sysobjects.
    static const QRegularExpression qualifier(QStringLiteral("\"d[0-9]+\"\\."));
    // SQLite accepts UPDATEs to sqlite_master only while writable_schema is on; it is switched off
    // again once the rewrites are done.
    execSql(db, QStringLiteral("PRAGMA writable_schema = ON"));
    // Rewrites are gathered first and applied after the reading statement's scope closes, so
    // sqlite_master is not updated while a SELECT over it is still stepping.
    QList<QPair<QString, QString>> fixes;
    {
        Statement s(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'view'"));
        while (s.step())
            if (s.text(1).contains(qualifier))
                fixes.append({s.text(0), s.text(1).replace(qualifier, QString())});
    }
    // Each view's stored CREATE VIEW text is replaced by the same text with every "dN". qualifier
    // removed.
    for (const auto& [name, sql] : fixes) {
        Statement u(db, QStringLiteral("UPDATE sqlite_master SET sql = ?1 WHERE type = 'view' AND name = ?2"));
        u.bindAll({sql, name});
        u.run();
    }
    execSql(db, QStringLiteral("PRAGMA writable_schema = OFF"));
    // The schema cookie is bumped only when a view changed; this makes SQLite re-read the schema
    // instead of keeping its old parse of the views.
    if (!fixes.isEmpty()) {
        const qint64 version = queryValue(db, QStringLiteral("PRAGMA schema_version")).toLongLong();
        execSql(db, QStringLiteral("PRAGMA schema_version = %1").arg(version + 1));
    }
}


// ---------------------------------------------------------------- shared helpers

MaintenanceRunner::MaintenanceRunner(ExecutionContext& session, sql::ResultSink& sink, int line)
    : m_s(session), m_sink(sink), m_line(line)
{
}

// Dispatches on the command kind; the three RESTORE listing forms share restoreListing, and any
// other kind falls through and does nothing.
void MaintenanceRunner::run(const MaintenanceCommand& cmd)
{
    switch (cmd.kind) {
    case MaintenanceCommand::Backup:
        backup(cmd);
        return;
    case MaintenanceCommand::Restore:
        restore(cmd);
        return;
    case MaintenanceCommand::RestoreHeaderOnly:
    case MaintenanceCommand::RestoreFileListOnly:
    case MaintenanceCommand::RestoreVerifyOnly:
        restoreListing(cmd);
        return;
    case MaintenanceCommand::AlterDatabase:
        alterDatabase(cmd);
        return;
    case MaintenanceCommand::Dbcc:
        dbcc(cmd);
        return;
    }
}

// An empty expression (option absent or written bare) yields an invalid QVariant without
// evaluating anything.
QVariant MaintenanceRunner::rawValue(const QString& expression)
{
    return expression.isEmpty() ? QVariant() : m_s.evaluate(expression);
}

// Both NULL and an absent expression come back as an empty string, so callers read empty as "not
// given"; backupDevice, for example, rejects a blank device name.
QString MaintenanceRunner::value(const QString& expression)
{
    const QVariant v = rawValue(expression);
    return v.isValid() && !v.isNull() ? valueToText(v) : QString();
}

DatabaseEntry MaintenanceRunner::requireDatabase(const QString& name)
{
    DatabaseEntry entry;
    if (!m_s.instance().findDatabase(name, &entry))
        throw err::unknownDatabase(name);
    return entry;
}

// Quoted name of the schema this session's connection reaches the database under, ready to splice
// into SQL.
QString MaintenanceRunner::schemaOf(const DatabaseEntry& entry)
{
    return quoteId(m_s.schemaForDatabase(entry.name));
}

// True when any other session, matched by spid, has this database as its current one, compared
// case-insensitively.
bool MaintenanceRunner::usedByOthers(const QString& database) const
{
    for (const ProcessInfo& p : m_s.instance().processes())
        if (p.spid != m_s.spid() && compareCaseInsensitive(p.database, database) == 0)
            return true;
    return false;
}

// Affects only this session's connection and does nothing when the database is not attached there;
// forgetAttachment keeps the session's attachment map in step with the connection.
void MaintenanceRunner::detachEverywhereHere(const QString& database)
{
    const QString schema = m_s.attachedSchema(database);
    if (schema.isEmpty())
        return;
    execSql(m_s.connection(), QStringLiteral("DETACH DATABASE %1").arg(schema));
    m_s.forgetAttachment(database);
}

// Number 0 goes out with severity 0 and any other number with severity 10, always with state 1 and
// the statement's line.
void MaintenanceRunner::info(int number, const QString& text)
{
    m_s.reportInfo(m_sink, number, text, number == 0 ? 0 : 10, 1, m_line);
}

// Statements starting with BACKUP or RESTORE get 3021 and a fixed text; any other statement gets
// 226 naming it, for example "sp_detach_db statement not allowed within multi-statement
// transaction.".
void MaintenanceRunner::requireNoTransaction(const QString& statement)
{
    if (m_s.inTransaction())
        throw SqlError(statement.startsWith(QLatin1String("BACKUP")) || statement.startsWith(QLatin1String("RESTORE")) ? 3021 : 226, 16,
                       statement.startsWith(QLatin1String("BACKUP")) || statement.startsWith(QLatin1String("RESTORE"))
                           ? QStringLiteral("Cannot perform a backup or restore operation within a transaction.")
                           : QStringLiteral("%1 statement not allowed within multi-statement transaction.").arg(statement));
}

// Outside sysadmin, the login's dbcreator flag in master's syslogins decides; a login with no row
// yields an invalid QVariant, so toInt gives 0 and the answer is false.
bool MaintenanceRunner::canCreateDatabases()
{
    if (m_s.isSysadmin())
        return true;
    return queryValue(m_s.connection(), QStringLiteral("SELECT dbcreator FROM d1.syslogins WHERE name = ?1"), {m_s.login()}).toInt() != 0;
}

// Passes sysadmins, then the database's owner via sysdatabases.sid, then role members inside the
// database. ?2 is bound to 3201 only when the caller passes 262, as backup does, so the second
// role counts for backups alone; restore passes 3110. Refusal uses severity 14.
void MaintenanceRunner::requireDatabaseOwner(const DatabaseEntry& entry, int number, const QString& text)
{
    if (m_s.isSysadmin())
        return;
    const QVariant owner = queryValue(m_s.connection(), QStringLiteral("SELECT 1 FROM d1.sysdatabases d JOIN d1.syslogins l ON l.sid = d.sid "
                                                               "WHERE d.dbid = ?1 AND l.name = ?2"), {entry.dbid, m_s.login()});
    if (owner.isValid())
        return;
    // members of db_owner (and, for backups, db_backupoperator) in the database itself
    const QString schema = schemaOf(entry);
    const QVariant member = queryValue(m_s.connection(), QStringLiteral(
        "SELECT 1 FROM %1.sysusers u JOIN %1.sysmembers m ON m.memberuid = u.uid JOIN d1.syslogins l ON l.sid = u.sid "
        "WHERE l.name = ?1 AND (m.groupuid = 16384 OR (?2 = 3201 AND m.groupuid = 16389))").arg(schema), {m_s.login(), number == 262 ? 3201 : 0});
    if (!member.isValid())
        throw SqlError(number, 14, text);
}

QList<DatabaseFile> MaintenanceRunner::files(const QString& schema)
{
    return readFiles(m_s.connection(), schema);
}

// Counts pages in use, (page_count - freelist_count) * page_size, less catalogIndexBytes, then
// rounds up to 8 KB pages; for example 100 pages, 10 free, 4096 bytes each gives 368640 bytes,
// which is 45 pages when no catalogue bytes are subtracted.
qint64 MaintenanceRunner::usedPages(const QString& schema)
{
    const qint64 count = queryValue(m_s.connection(), QStringLiteral("PRAGMA %1.page_count").arg(schema)).toLongLong();
    const qint64 free = queryValue(m_s.connection(), QStringLiteral("PRAGMA %1.freelist_count").arg(schema)).toLongLong();
    const qint64 size = queryValue(m_s.connection(), QStringLiteral("PRAGMA %1.page_size").arg(schema)).toLongLong();
    return pagesOf((count - free) * size - catalogIndexBytes(m_s.connection(), schema));
}

qint64 MaintenanceRunner::filePages(const QString& path)
{
    return pagesOf(QFileInfo(path).size());
}

// Measures the main file on disk alone, so anything still held in the -wal file is not counted.
qint64 MaintenanceRunner::dataFilePages(const DatabaseEntry& entry)
{
    return pagesOf(QFileInfo(entry.file).size() - catalogIndexBytes(m_s.connection(), schemaOf(entry)));
}

// Negative byte counts clamp to zero and partial pages round up, so 8192 bytes is 1 page and 8193
// is 2.
qint64 MaintenanceRunner::pagesOf(qint64 bytes)
{
    return (qMax<qint64>(0, bytes) + PageBytes - 1) / PageBytes;
}

// Checks for the options table first, so a database that never stored an option returns an empty
// string rather than failing; a missing key also comes back empty.
QString MaintenanceRunner::databaseOption(const QString& schema, const QString& key)
{
    const QVariant exists = queryValue(m_s.connection(), QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE name = '#tessaly_options'").arg(schema));
    if (!exists.isValid())
        return QString();
    return queryValue(m_s.connection(), QStringLiteral("SELECT value FROM %1.\"#tessaly_options\" WHERE name = ?1").arg(schema), {key}).toString();
}

void MaintenanceRunner::setDatabaseOption(const QString& schema, const QString& key, const QString& value)
{
    // the database's own settings travel with its file (backups, detach and attach); a name that
    // starts with # is never a permanent T-SQL table, so it cannot meet a user's table
    execSql(m_s.connection(), QStringLiteral("CREATE TABLE IF NOT EXISTS %1.\"#tessaly_options\" (name TEXT PRIMARY KEY, value TEXT)").arg(schema));
    // The primary key on name makes INSERT OR REPLACE keep one row per key, with the last value
    // written winning.
    Statement s(m_s.connection(), QStringLiteral("INSERT OR REPLACE INTO %1.\"#tessaly_options\" (name, value) VALUES (?1, ?2)").arg(schema));
    s.bindAll({key, value});
    s.run();
}

// Reads status, or status2 when `second` is set, from master's sysdatabases; a missing row reads
// as 0.
int MaintenanceRunner::status(const DatabaseEntry& entry, bool second)
{
    return queryValue(m_s.connection(), QStringLiteral("SELECT %1 FROM d1.sysdatabases WHERE dbid = ?1").arg(second ? QStringLiteral("status2") : QStringLiteral("status")),
                      {entry.dbid}).toInt();
}

ServerPaths MaintenanceRunner::paths() const
{
    return ServerPaths(m_s.instance().folder());
}

// ---------------------------------------------------------------- backup

void MaintenanceRunner::copyDatabase(sqlite3* from, sqlite3* to, int stats, const QString& what)
{
    // Copies the "main" database of `from` into the "main" of `to`; on failure SQLite leaves the
    // error on the destination handle, which is where the message is read from.
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw SqlError(3202, 16, QStringLiteral("Write on '%1' failed: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(to))));
    // `reported` is the last percentage announced; `busy` counts consecutive BUSY or LOCKED steps.
    int reported = 0;
    int rc = SQLITE_OK;
    int busy = 0;
    while (true) {
        // The backup handle is finished before checkInterrupted so that it is released if the copy
        // is abandoned there.
        if (m_s.cancelRequested()) {
            sqlite3_backup_finish(b);
            m_s.checkInterrupted();
        }
        // The page count is only known after the first step, so it starts at 1. Each step copies
        // about 1% of the pages and at least one; 5000 pages go 50 at a time.
        const int total = qMax(1, sqlite3_backup_pagecount(b));
        rc = sqlite3_backup_step(b, qMax(1, total / 100));
        // Another connection holding a lock is retried every 25 ms up to 200 times, about five
        // seconds in all, before giving up with 3101.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++busy > 200) {
                sqlite3_backup_finish(b);
                throw SqlError(3101, 16, QStringLiteral("Exclusive access could not be obtained because the database is in use."));
            }
            sqlite3_sleep(25);
            continue;
        }
        // Any other failure leaves the loop with rc kept; once the handle is finished, that rc
        // becomes error 3202 with SQLite's text for the code.
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            break;
        // Emits one message for each STATS step crossed since the last report; with STATS 10 and
        // progress jumping from 5% to 37%, it reports 10, 20 and 30. At SQLITE_DONE progress
        // counts as 100, so STATS 30 ends at 90 and never prints 100.
        if (stats > 0) {
            const int done = rc == SQLITE_DONE ? 100 : int(qint64(sqlite3_backup_pagecount(b) - sqlite3_backup_remaining(b)) * 100 / qMax(1, sqlite3_backup_pagecount(b)));
            while (reported + stats <= done) {
                reported += stats;
                info(3211, QStringLiteral("%1 percent processed.").arg(reported));
            }
        }
        if (rc == SQLITE_DONE)
            break;
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw SqlError(3202, 16, QStringLiteral("Write on '%1' failed: %2").arg(what, QString::fromUtf8(sqlite3_errstr(rc))));
}

// Exactly one DISK device is accepted. No device is a syntax error near WITH, a named DEVICE gives
// 3206, and TAPE or a blank name gives 3201.
QString MaintenanceRunner::backupDevice(const MaintenanceCommand& cmd)
{
    if (cmd.devices.isEmpty())
        throw err::syntaxNearKeyword(QStringLiteral("WITH"));
    if (cmd.devices.size() > 1)
        throw SqlError(40000, 16, QStringLiteral("The sandbox server keeps a backup in one file: name a single DISK device."));
    const auto& device = cmd.devices.first();
    const QString requested = value(device.second);
    if (device.first == QLatin1String("DEVICE"))
        throw SqlError(3206, 16, QStringLiteral("No entry in sysdevices for backup device '%1'. Update sysdevices and rerun statement.").arg(requested));
    if (device.first == QLatin1String("TAPE") || requested.trimmed().isEmpty())
        throw SqlError(3201, 16, QStringLiteral("Cannot open backup device '%1'. Device error or device off-line. See the SQL Server error log for more details.").arg(requested));
    const ServerPaths p = paths();
    // The name is resolved by ServerPaths::require against the backup folder, with 3201 and this
    // text as its error. The loop after it then refuses any path equal to a database file of the
    // server or one of its -wal, -shm and -journal siblings, compared both as absolute and as
    // canonical paths.
    const QString path = p.require(requested, p.backupFolder(), 3201, QStringLiteral("Cannot open backup device '%1'.").arg(requested));
    // the server's own files are never a backup device
    for (const DatabaseEntry& e : m_s.instance().databases())
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            if (QFileInfo(e.file + QLatin1String(suffix)).absoluteFilePath() == path
                || QFileInfo(e.file + QLatin1String(suffix)).canonicalFilePath() == path)
                throw SqlError(3201, 16, QStringLiteral("Cannot open backup device '%1'. It is a database file of the server.").arg(requested));
    // A directory, or a file whose folder does not exist, cannot hold a backup.
    if (QFileInfo(path).isDir() || !QFileInfo(path).dir().exists())
        throw SqlError(3201, 16, QStringLiteral("Cannot open backup device '%1'. Device error or device off-line. See the SQL Server error log for more details.").arg(requested));
    return path;
}

// Checks run in order: the database exists, no transaction is open, it is not tempdb, and the
// caller has permission. Every SqlError with a nonzero number is reported to the client and then
// replaced by 3013 "terminating abnormally"; number 0 passes through untouched.
void MaintenanceRunner::backup(const MaintenanceCommand& cmd)
{
    const QString statement = cmd.log ? QStringLiteral("BACKUP LOG") : QStringLiteral("BACKUP DATABASE");
    try {
        const DatabaseEntry entry = requireDatabase(value(cmd.database));
        requireNoTransaction(statement);
        if (entry.name.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0)
            throw SqlError(3147, 16, QStringLiteral("Backup and restore operations are not allowed on database tempdb."));
        requireDatabaseOwner(entry, 262, QStringLiteral("%1 permission denied in database '%2'.").arg(statement, entry.name));
        const QString schema = schemaOf(entry);
        // TRUNCATE_ONLY and NO_LOG write no backup file. They truncate the WAL through the
        // session's attachment and reset log_chain to "0", so the next BACKUP LOG fails with 4214
        // until a database backup is made.
        if (cmd.log && (hasOption(cmd, "TRUNCATE_ONLY") || hasOption(cmd, "NO_LOG"))) {
            sqlite3_wal_checkpoint_v2(m_s.connection(), m_s.attachedSchema(entry.name.toLower()).toUtf8().constData(), SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            setDatabaseOption(schema, QStringLiteral("log_chain"), QStringLiteral("0"));
            return;
        }
        if (cmd.log) {
            // A database with bit 8 set in its status refuses log backups with 4208.
            if ((status(entry, false) & 8) != 0)
                throw SqlError(4208, 16, QStringLiteral("The statement BACKUP LOG is not allowed while the recovery model is SIMPLE. "
                                                        "Use BACKUP DATABASE or change the recovery model using ALTER DATABASE."));
            // log_chain is set to "1" only by a successful database backup or a restore, so a log
            // backup needs one of those first.
            if (databaseOption(schema, QStringLiteral("log_chain")) != QLatin1String("1"))
                throw SqlError(4214, 16, QStringLiteral("BACKUP LOG cannot be performed because there is no current database backup."));
        }
        const QString path = backupDevice(cmd);
        QList<BackupSet> existing;
        // A device file that exists but is not in the backup format is overwritten only under
        // FORMAT; otherwise it is refused with 3241.
        const BackupFile::State state = BackupFile::read(path, &existing);
        const bool format = hasOption(cmd, "FORMAT");
        if (state == BackupFile::State::Foreign && !format)
            throw SqlError(3241, 16, QStringLiteral("The media family on device '%1' is incorrectly formed. SQL Server cannot process this media family.")
                                         .arg(value(cmd.devices.first().second)));
        // FORMAT implies INIT; the combined flag is passed on to BackupFile::write.
        const bool initialise = format || hasOption(cmd, "INIT");
        const QString statsExpression = optionExpression(cmd, "STATS");
        // No STATS means no progress messages, a bare STATS means every 10%, and STATS = n is
        // clamped to 1..100, so STATS = 0 or a non-number gives 1 and STATS = 250 gives 100.
        const int stats = !hasOption(cmd, "STATS") ? 0 : statsExpression.isEmpty() ? 10 : qBound(1, value(statsExpression).toInt(), 100);

        QElapsedTimer timer;
        timer.start();
        BackupSet set;
        set.name = value(optionExpression(cmd, "NAME"));
        set.description = value(optionExpression(cmd, "DESCRIPTION"));
        set.type = cmd.log ? 2 : 1;
        set.databaseName = entry.name;
        set.serverName = m_s.instance().serverName();
        set.userName = m_s.login();
        set.startDate = nowLocal();
        // A database that never stored its own collation reports the server's default.
        const QString collation = databaseOption(schema, QStringLiteral("collation"));
        set.collation = collation.isEmpty() ? QString::fromLatin1(server::Collation) : collation;
        const QList<DatabaseFile> dbFiles = files(schema);
        const QString walFile = entry.file + QStringLiteral("-wal");
        // a database backup carries the one log page its restore needs; a log backup carries the log
        const qint64 logPages = cmd.log ? qMax<qint64>(1, filePages(walFile)) : 1;

        // The image is built next to the device file and deleted when this scope ends, whether the
        // backup succeeds or fails.
        ScratchFile image(QFileInfo(path).absolutePath());
        qint64 engineBytes = 0;
        {
            // Both connections are private to this backup, so the session's own connection and its
            // attachments are not involved in the copy.
            FileConnection source(entry.file);
            FileConnection target(image.path(), true);
            // one read transaction: the copy is of one moment, whatever other sessions write meanwhile
            execSql(source.get(), QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master"));
            copyDatabase(source.get(), target.get(), stats, QDir::toNativeSeparators(path));
            execSql(source.get(), QStringLiteral("COMMIT"));
            // Leaving WAL mode makes the image a single self-contained file before its bytes are
            // stored in the backup.
            execSql(target.get(), QStringLiteral("PRAGMA journal_mode = DELETE"));
            // Bytes of the catalogue's own indexes are measured in the copy and left out of the
            // reported page counts.
            engineBytes = catalogIndexBytes(target.get(), QStringLiteral("main"));
        }
        // For example, a 1,048,576-byte image with 65,536 catalogue bytes is reported as 120 data
        // pages.
        const qint64 dataPages = pagesOf(QFileInfo(image.path()).size() - engineBytes);
        // Sizes are stored in bytes. The primary file records at least the image's data pages, and
        // a negative maxsize is stored as 0.
        for (const DatabaseFile& f : dbFiles)
            set.files.append(BackupFileEntry{f.name, f.filename, f.isLog() ? QStringLiteral("L") : QStringLiteral("D"),
                                             f.isLog() ? QString() : f.groupname,
                                             (f.fileid == 1 ? qMax(f.size, dataPages) : f.size) * PageBytes,
                                             f.maxsize < 0 ? 0 : f.maxsize * PageBytes});
        set.finishDate = nowLocal();
        // Checked before anything is written, so a cancelled backup leaves the device file as it
        // was.
        m_s.checkInterrupted();
        // Returns an error text, which is empty on success, rather than throwing.
        const QString error = BackupFile::write(path, set, image.path(), initialise);
        if (!error.isEmpty())
            throw SqlError(3202, 16, QStringLiteral("Write on '%1' failed: %2").arg(value(cmd.devices.first().second), error));

        // The total starts with the log pages and adds the primary file's data pages for a
        // database backup only. One 4035 message is printed per data file counted and one for the
        // first log file.
        qint64 total = logPages;
        for (const DatabaseFile& f : dbFiles)
            if (!cmd.log && f.fileid == 1) {
                info(4035, QStringLiteral("Processed %1 pages for database '%2', file '%3' on file %4.").arg(dataPages).arg(entry.name, f.name).arg(set.position));
                total += dataPages;
            }
        for (const DatabaseFile& f : dbFiles)
            if (f.isLog()) {
                info(4035, QStringLiteral("Processed %1 pages for database '%2', file '%3' on file %4.").arg(logPages).arg(entry.name, f.name).arg(set.position));
                break;
            }
        // After the log has been stored it is truncated; a database backup instead starts the log
        // chain that BACKUP LOG requires.
        if (cmd.log)
            sqlite3_wal_checkpoint_v2(m_s.connection(), m_s.attachedSchema(entry.name.toLower()).toUtf8().constData(), SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        else
            setDatabaseOption(schema, QStringLiteral("log_chain"), QStringLiteral("1"));
        info(3014, QStringLiteral("%1 successfully processed %2 pages in %3.").arg(statement).arg(total).arg(elapsedText(total, timer.elapsed())));
        m_s.instance().log(QStringLiteral("backup"), QStringLiteral("%1 backed up: database %2, device '%3', position %4.")
                                                     .arg(cmd.log ? QStringLiteral("Log") : QStringLiteral("Database"), entry.name, QDir::toNativeSeparators(path))
                                                     .arg(set.position));
    } catch (const SqlError& e) {
        // Errors numbered 0 are rethrown as they are, without the 3013 wrapper.
        if (e.number == 0)
            throw;
        m_s.reportError(e, m_line, m_sink);
        throw SqlError(3013, 16, QStringLiteral("%1 is terminating abnormally.").arg(statement));
    }
}

// ---------------------------------------------------------------- restore

QList<BackupSet> MaintenanceRunner::readSets(const QString& path, const QString& device)
{
    // A missing device is 3201; an empty file or one in another format is 3241. Only a valid file
    // returns its sets.
    QList<BackupSet> sets;
    switch (BackupFile::read(path, &sets)) {
    case BackupFile::State::Missing:
        throw SqlError(3201, 16, QStringLiteral("Cannot open backup device '%1'. Device error or device off-line. See the SQL Server error log for more details.").arg(device));
    case BackupFile::State::Empty:
    case BackupFile::State::Foreign:
        throw SqlError(3241, 16, QStringLiteral("The media family on device '%1' is incorrectly formed. SQL Server cannot process this media family.").arg(device));
    case BackupFile::State::Valid:
        break;
    }
    return sets;
}

// HEADERONLY lists every set and ignores FILE. FILELISTONLY lists the files of set FILE, default
// 1. VERIFYONLY checks every set's image and reports once for the whole device.
void MaintenanceRunner::restoreListing(const MaintenanceCommand& cmd)
{
    const QString statement = cmd.kind == MaintenanceCommand::RestoreHeaderOnly ? QStringLiteral("RESTORE HEADERONLY")
                            : cmd.kind == MaintenanceCommand::RestoreFileListOnly ? QStringLiteral("RESTORE FILELIST")
                                                                                 : QStringLiteral("VERIFY DATABASE");
    try {
        // Kept as written for messages; with no device, value(0) is an empty pair and backupDevice
        // throws before it is used.
        const QString device = value(cmd.devices.value(0).second);
        const QString path = backupDevice(cmd);
        const QList<BackupSet> sets = readSets(path, device);
        // A FILE value that is not a number reads as 0, which fails the range check that follows.
        const int position = hasOption(cmd, "FILE") ? value(optionExpression(cmd, "FILE")).toInt() : 1;
        // Builds numeric values by way of their decimal text, so large byte counts keep every
        // digit.
        auto decimal = [](qint64 v) { return QVariant::fromValue(sql::Decimal::fromString(QString::number(v))); };
        if (cmd.kind == MaintenanceCommand::RestoreHeaderOnly) {
            QList<QList<QVariant>> rows;
            // Each row must list its values in the same order as the columns passed to emitRows.
            // An empty name or description becomes NULL, BackupSize is the image size plus 1024,
            // and the LSN columns come from the position; for position 2 they are 2000000,
            // 2000001, 2000000 and 2000000.
            for (const BackupSet& s : sets)
                rows.append({s.name.isEmpty() ? QVariant() : QVariant(s.name), s.description.isEmpty() ? QVariant() : QVariant(s.description),
                             s.type, QVariant(), 0, s.position, 2, s.userName, s.serverName, s.databaseName, 539,
                             QVariant(), decimal(s.imageSize + 1024), decimal(qint64(s.position) * 1000000), decimal(qint64(s.position) * 1000000 + 1),
                             decimal(qint64(s.position) * 1000000), QVariant(), s.startDate, s.finishDate, 52, 0, 1033, 196609, 80, 4608, 8, 0, 2039,
                             s.serverName, 0, s.collation});
            m_s.emitRows(m_sink, {TypeSpec::parse("nvarchar", 128).column(QStringLiteral("BackupName")),
                                  TypeSpec::parse("nvarchar", 255).column(QStringLiteral("BackupDescription")),
                                  TypeSpec::parse("smallint").column(QStringLiteral("BackupType")),
                                  TypeSpec::parse("datetime").column(QStringLiteral("ExpirationDate")),
                                  TypeSpec::parse("tinyint").column(QStringLiteral("Compressed")),
                                  TypeSpec::parse("smallint").column(QStringLiteral("Position")),
                                  TypeSpec::parse("tinyint").column(QStringLiteral("DeviceType")),
                                  TypeSpec::parse("nvarchar", 128).column(QStringLiteral("UserName")),
                                  TypeSpec::parse("nvarchar", 128).column(QStringLiteral("ServerName")),
                                  TypeSpec::parse("nvarchar", 128).column(QStringLiteral("DatabaseName")),
                                  TypeSpec::parse("int").column(QStringLiteral("DatabaseVersion")),
                                  TypeSpec::parse("datetime").column(QStringLiteral("DatabaseCreationDate")),
                                  TypeSpec::parse("numeric", 20, 0).column(QStringLiteral("BackupSize")),
                                  TypeSpec::parse("numeric", 25, 0).column(QStringLiteral("FirstLsn")),
                                  TypeSpec::parse("numeric", 25, 0).column(QStringLiteral("LastLsn")),
                                  TypeSpec::parse("numeric", 25, 0).column(QStringLiteral("CheckpointLsn")),
                                  TypeSpec::parse("numeric", 25, 0).column(QStringLiteral("DatabaseBackupLsn")),
                                  TypeSpec::parse("datetime").column(QStringLiteral("BackupStartDate")),
                                  TypeSpec::parse("datetime").column(QStringLiteral("BackupFinishDate")),
                                  TypeSpec::parse("smallint").column(QStringLiteral("SortOrder")),
                                  TypeSpec::parse("smallint").column(QStringLiteral("CodePage")),
                                  TypeSpec::parse("int").column(QStringLiteral("UnicodeLocaleId")),
                                  TypeSpec::parse("int").column(QStringLiteral("UnicodeComparisonStyle")),
                                  TypeSpec::parse("tinyint").column(QStringLiteral("CompatibilityLevel")),
                                  TypeSpec::parse("int").column(QStringLiteral("SoftwareVendorId")),
                                  TypeSpec::parse("int").column(QStringLiteral("SoftwareVersionMajor")),
                                  TypeSpec::parse("int").column(QStringLiteral("SoftwareVersionMinor")),
                                  TypeSpec::parse("int").column(QStringLiteral("SoftwareVersionBuild")),
                                  TypeSpec::parse("nvarchar", 128).column(QStringLiteral("MachineName")),
                                  TypeSpec::parse("int").column(QStringLiteral("Flags")),
                                  TypeSpec::parse("nvarchar", 128).column(QStringLiteral("Collation"))},
                       rows);
            return;
        }
        // Positions count from 1, so FILE = 3 on a device holding two sets gives 3246.
        if (position < 1 || position > sets.size())
            throw SqlError(3246, 16, QStringLiteral("The backup set at position %1 on device '%2' does not exist. Use RESTORE HEADERONLY to list the backup sets.").arg(position).arg(device));
        const BackupSet& set = sets[position - 1];
        if (cmd.kind == MaintenanceCommand::RestoreFileListOnly) {
            QList<QList<QVariant>> rows;
            for (const BackupFileEntry& f : set.files)
                rows.append({f.logicalName, f.physicalName, f.type, f.fileGroup.isEmpty() ? QVariant() : QVariant(f.fileGroup),
                             decimal(f.size), decimal(f.maxSize == 0 ? qint64(35184372080640) : f.maxSize)});
            m_s.emitRows(m_sink, {TypeSpec::parse("nvarchar", 128).column(QStringLiteral("LogicalName")),
                                  TypeSpec::parse("nvarchar", 260).column(QStringLiteral("PhysicalName")),
                                  TypeSpec::parse("char", 1).column(QStringLiteral("Type")),
                                  TypeSpec::parse("nvarchar", 128).column(QStringLiteral("FileGroupName")),
                                  TypeSpec::parse("numeric", 20, 0).column(QStringLiteral("Size")),
                                  TypeSpec::parse("numeric", 20, 0).column(QStringLiteral("MaxSize"))},
                         rows);
            return;
        }
        // VERIFYONLY: every set's image must be a whole database
        for (const BackupSet& s : sets) {
            // A file that cannot be opened, or an offset beyond its end, leaves `head` empty, and
            // that also fails the comparison below.
            QFile f(path);
            QByteArray head;
            if (f.open(QIODevice::ReadOnly) && f.seek(s.imageOffset))
                head = f.read(16);
            // Each image must begin with SQLite's 16-byte file header, including its closing NUL.
            if (head != QByteArray("SQLite format 3\0", 16))
                throw SqlError(3241, 16, QStringLiteral("The media family on device '%1' is incorrectly formed. SQL Server cannot process this media family.").arg(device));
        }
        info(3262, QStringLiteral("The backup set is valid."));
    } catch (const SqlError& e) {
        if (e.number == 0)
            throw;
        m_s.reportError(e, m_line, m_sink);
        throw SqlError(3013, 16, QStringLiteral("%1 is terminating abnormally.").arg(statement));
    }
}

// Where a restored database's main file goes: MOVE first, then the database's current file, then
// the backup's path (or a new file in the instance folder when that one is taken); fills `moved`
// with the MOVE targets by lower-case logical name.
QString MaintenanceRunner::restoreTarget(const MaintenanceCommand& cmd, const BackupSet& set, const QString& name,
                                         const DatabaseEntry* existing, QHash<QString, QString>* moved)
{
    // Each MOVE must name a logical file of the set, compared case-insensitively, or it fails with
    // 3234. Its target is resolved against the instance folder, with 5105 when it cannot be.
    const ServerPaths p = paths();
    for (const auto& m : cmd.moves) {
        const QString logical = value(m.first);
        const QString target = value(m.second);
        bool known = false;
        for (const BackupFileEntry& f : set.files)
            known = known || f.logicalName.compare(logical, Qt::CaseInsensitive) == 0;
        if (!known)
            throw SqlError(3234, 16, QStringLiteral("Logical file '%1' is not part of database '%2'. Use RESTORE FILELISTONLY to list the logical file names.").arg(logical, name));
        moved->insert(logical.toLower(), p.require(target, p.instanceFolder(), 5105,
                                                  QStringLiteral("Device activation error. The physical file name '%1' may be incorrect.").arg(target)));
    }
    // The first file entry is taken as the primary; an empty file list yields a default entry with
    // empty names.
    const BackupFileEntry primary = set.files.value(0);
    QString dataFile;
    // An existing database is always restored over its current file; a MOVE of the primary to any
    // other absolute path is refused with 40000.
    if (existing) {
        dataFile = existing->file;
        const QString wanted = moved->value(primary.logicalName.toLower());
        if (!wanted.isEmpty() && QFileInfo(wanted).absoluteFilePath() != QFileInfo(existing->file).canonicalFilePath()
            && QFileInfo(wanted).absoluteFilePath() != QFileInfo(existing->file).absoluteFilePath())
            throw SqlError(40000, 16, QStringLiteral("The sandbox server restores an existing database in place; drop database '%1' first to restore it to '%2'.")
                                          .arg(existing->name, QDir::toNativeSeparators(wanted)));
    } else {
        // For a new database, a MOVE target comes first, then the backup's physical path resolved
        // against the instance folder. An unresolvable or already existing path counts as taken.
        dataFile = moved->value(primary.logicalName.toLower());
        if (dataFile.isEmpty()) {
            dataFile = p.resolve(primary.physicalName, p.instanceFolder());
            bool taken = dataFile.isEmpty() || QFile::exists(dataFile);
            // A backup path that belongs to another database is reported as 1834 and the restore
            // fails with 3156.
            for (const DatabaseEntry& e : m_s.instance().databases())
                if (!dataFile.isEmpty() && QFileInfo(e.file).absoluteFilePath() == dataFile) {
                    m_s.reportError(SqlError(1834, 16, QStringLiteral("The file '%1' cannot be overwritten. It is being used by database '%2'.").arg(primary.physicalName, e.name)), m_line, m_sink);
                    throw SqlError(3156, 16, QStringLiteral("File '%1' cannot be restored to '%2'. Use WITH MOVE to identify a valid location for the file.").arg(primary.logicalName, primary.physicalName));
                }
            // A taken path falls back to <instance folder>/<name>.mdf when the name starts with a
            // letter, digit or underscore, runs at most 101 characters of letters, digits,
            // underscores, spaces, dots and dashes, and does not end in a dot; "Sales 2" gives
            // "Sales 2.mdf", while "a/b" gives restored_<qHash of the name>.mdf.
            if (taken) {
                static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_ .-]{0,100}$"));
                dataFile = p.instanceFolder() + u'/' + (safe.match(name).hasMatch() && !name.endsWith(u'.') ? name : QStringLiteral("restored_%1").arg(qHash(name))) + QStringLiteral(".mdf");
            }
        }
        // The final path is checked again against every database, which also covers MOVE targets
        // and the fallback name.
        for (const DatabaseEntry& e : m_s.instance().databases())
            if (QFileInfo(e.file).absoluteFilePath() == dataFile) {
                m_s.reportError(SqlError(1834, 16, QStringLiteral("The file '%1' cannot be overwritten. It is being used by database '%2'.").arg(QDir::toNativeSeparators(dataFile), e.name)), m_line, m_sink);
                throw SqlError(3156, 16, QStringLiteral("File '%1' cannot be restored to '%2'. Use WITH MOVE to identify a valid location for the file.").arg(primary.logicalName, QDir::toNativeSeparators(dataFile)));
            }
        // Overwriting a file that is not a database's requires REPLACE; otherwise 5170 is reported
        // and the restore fails with 3156.
        if (QFile::exists(dataFile) && !hasOption(cmd, "REPLACE")) {
            m_s.reportError(SqlError(5170, 16, QStringLiteral("Cannot create file '%1' because it already exists.").arg(QDir::toNativeSeparators(dataFile))), m_line, m_sink);
            throw SqlError(3156, 16, QStringLiteral("File '%1' cannot be restored to '%2'. Use WITH MOVE to identify a valid location for the file.").arg(primary.logicalName, QDir::toNativeSeparators(dataFile)));
        }
    }
    return dataFile;
}

// Checks come before any file is touched: a non-blank name, no open transaction, a device and set
// that exist, a set of the matching kind, and not tempdb or master. Then come permission, name
// mismatch and use by sessions.
void MaintenanceRunner::restore(const MaintenanceCommand& cmd)
{
    const QString statement = cmd.log ? QStringLiteral("RESTORE LOG") : QStringLiteral("RESTORE DATABASE");
    try {
        const QString name = value(cmd.database).trimmed();
        if (name.isEmpty())
            throw SqlError(1038, 15, QStringLiteral("Cannot use empty object or column names. Use a single space if necessary."));
        requireNoTransaction(statement);
        const QString device = value(cmd.devices.value(0).second);
        const QString path = backupDevice(cmd);
        const QList<BackupSet> sets = readSets(path, device);
        const int position = hasOption(cmd, "FILE") ? value(optionExpression(cmd, "FILE")).toInt() : 1;
        if (position < 1 || position > sets.size())
            throw SqlError(3246, 16, QStringLiteral("The backup set at position %1 on device '%2' does not exist. Use RESTORE HEADERONLY to list the backup sets.").arg(position).arg(device));
        const BackupSet set = sets[position - 1];
        // RESTORE LOG takes only type-2 sets and RESTORE DATABASE only other sets; either mismatch
        // is 3135, which names the statement that made the set.
        if (cmd.log != (set.type == 2))
            throw SqlError(3135, 16, QStringLiteral("The backup set in file '%1' was created by %2 and cannot be used for this restore operation.")
                                         .arg(device, set.type == 2 ? QStringLiteral("BACKUP LOG") : QStringLiteral("BACKUP DATABASE")));
        if (name.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0)
            throw SqlError(3147, 16, QStringLiteral("Backup and restore operations are not allowed on database tempdb."));
        if (name.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0)
            throw SqlError(3108, 16, QStringLiteral("RESTORE DATABASE must be used in single user mode when trying to restore the master database."));

        DatabaseEntry existing;
        const bool exists = m_s.instance().findDatabase(name, &existing);
        // A log can only be restored onto a database that already exists.
        if (cmd.log && !exists)
            throw err::unknownDatabase(name);
        // An existing database needs its owner or a db_owner member; a new one needs
        // database-creation rights. Both refuse with 3110.
        if (exists)
            requireDatabaseOwner(existing, 3110, QStringLiteral("User does not have permission to RESTORE database '%1'.").arg(existing.name));
        else if (!canCreateDatabases())
            throw SqlError(3110, 14, QStringLiteral("User does not have permission to RESTORE database '%1'.").arg(name));
        // Without REPLACE, an existing database accepts only a backup taken from a database of the
        // same name, compared case-insensitively.
        if (exists && !hasOption(cmd, "REPLACE") && set.databaseName.compare(existing.name, Qt::CaseInsensitive) != 0)
            throw SqlError(3154, 16, QStringLiteral("The backup set holds a backup of a database other than the existing '%1' database.").arg(existing.name));
        // The session's own current database is refused with 3102; other sessions using it give
        // 3101 below.
        if (exists && compareCaseInsensitive(m_s.currentDatabase(), existing.name) == 0)
            throw SqlError(3102, 16, QStringLiteral("RESTORE cannot process database '%1' because it is in use by this session. "
                                                    "It is recommended that the master database be used when performing this operation.").arg(existing.name));
        if (exists && usedByOthers(existing.name))
            throw SqlError(3101, 16, QStringLiteral("Exclusive access could not be obtained because the database is in use."));

        const ServerPaths p = paths();
        QHash<QString, QString> moved; // logical name (lower case) → path
        const QString dataFile = restoreTarget(cmd, set, name, exists ? &existing : nullptr, &moved);

        const QString statsExpression = optionExpression(cmd, "STATS");
        const int stats = !hasOption(cmd, "STATS") ? 0 : statsExpression.isEmpty() ? 10 : qBound(1, value(statsExpression).toInt(), 100);
        QElapsedTimer timer;
        timer.start();
        // The DDL mutex is held until the end of the try block, covering detach, extraction, copy
        // and the catalogue insert, so no other session changes the database list meanwhile.
        std::lock_guard lock(m_s.instance().ddlMutex());
        // Detaching first keeps this session's connection from holding the file open while it is
        // overwritten.
        if (exists)
            detachEverywhereHere(existing.name);
        ScratchFile image(p.instanceFolder());
        // Copies the chosen set's image out of the device into a scratch file in the instance
        // folder; the callback lets a cancel request stop the extraction.
        const QString extractError = BackupFile::extractImage(path, set, image.path(), [this] { return m_s.cancelRequested(); });
        // Cancellation is checked before the extraction's own error, so an interrupted restore
        // reports the interruption.
        m_s.checkInterrupted();
        if (!extractError.isEmpty())
            throw SqlError(3203, 16, QStringLiteral("Read on '%1' failed: %2").arg(device, extractError));
        // Recorded before the copy so that cleanup on failure deletes only files this restore
        // created.
        const bool created = !QFile::exists(dataFile);
        int dbid = existing.dbid;
        qint64 engineBytes = 0;
        try {
            FileConnection source(image.path());
            engineBytes = catalogIndexBytes(source.get(), QStringLiteral("main"));
            // The target is created if absent; an existing file with content is switched to WAL
            // before the copy, and WAL is set again afterwards so the restored file ends in WAL
            // mode whatever journal mode the image held.
            FileConnection target(dataFile, true);
            if (QFileInfo(dataFile).size() > 0)
                execSql(target.get(), QStringLiteral("PRAGMA journal_mode = WAL"));
            copyDatabase(source.get(), target.get(), stats, device);
            execSql(target.get(), QStringLiteral("PRAGMA journal_mode = WAL"));
            // the restored catalogue names the files where they now are
            execSql(target.get(), QStringLiteral("BEGIN IMMEDIATE"));
            // For example, for C:/data/Sales.mdf the base is C:/data/Sales: log fileid 2 becomes
            // Sales_log.ldf, log fileid 3 Sales_log3.ldf, and data fileid 3 Sales_3.ndf. MOVE
            // targets win for every file except fileid 1, which is always the data file.
            const QString base = dataFile.endsWith(QLatin1String(".mdf"), Qt::CaseInsensitive) ? dataFile.chopped(4) : dataFile;
            for (const DatabaseFile& f : readFiles(target.get(), QStringLiteral("main"))) {
                QString where = moved.value(f.name.toLower());
                if (f.fileid == 1)
                    where = dataFile;
                else if (where.isEmpty())
                    where = f.isLog() ? base + (f.fileid == 2 ? QStringLiteral("_log.ldf") : QStringLiteral("_log%1.ldf").arg(f.fileid))
                                      : base + QStringLiteral("_%1.ndf").arg(f.fileid);
                Statement u(target.get(), QStringLiteral("UPDATE sysfiles SET filename = ?1 WHERE fileid = ?2"));
                u.bindAll({where, f.fileid});
                u.run();
            }
            execSql(target.get(), QStringLiteral("COMMIT"));
            // A new database gets the smallest dbid that is at least 5 and above every existing
            // one, so dbids 1 to 4 and 7 give 8. Its master row is inserted on the session's
            // connection.
            if (!exists) {
                dbid = 5;
                for (const DatabaseEntry& e : m_s.instance().databases())
                    dbid = qMax(dbid, e.dbid + 1);
                Statement ins(m_s.connection(), QStringLiteral("INSERT INTO d1.sysdatabases (name, dbid, sid, mode, status, status2, crdate, reserved, category, cmptlevel, filename, version) "
                                                       "VALUES (?1, ?2, (SELECT sid FROM d1.syslogins WHERE name = ?3), 0, 16, 1090519040, ?4, '1900-01-01 00:00:00.000', 0, 80, ?5, 539)"));
                ins.bindAll({name, dbid, m_s.login(), storedNow(), dataFile});
                ins.run();
            }
        } catch (...) {
            if (created) {
                for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                    QFile::remove(dataFile + QLatin1String(suffix));
            }
            throw;
        }
        // The instance learns of a new database only after its file and master row are in place.
        if (!exists)
            m_s.instance().addDatabase(DatabaseEntry{name, dbid, dataFile});
        m_s.databasesChanged();

        // Looked up again after databasesChanged; any earlier attachment was detached above, so
        // the schema is taken afresh.
        const DatabaseEntry restored = requireDatabase(name);
        const QString schema = schemaOf(restored);
        // A restore starts a new log chain, so BACKUP LOG is allowed straight after it.
        setDatabaseOption(schema, QStringLiteral("log_chain"), QStringLiteral("1"));
        // Data pages come from the stored image size less the catalogue bytes measured in the
        // image.
        const qint64 dataPages = pagesOf(set.imageSize - engineBytes);
        // Starts at 1 for the single log page that every restore reports.
        qint64 total = 1;
        const QList<DatabaseFile> restoredFiles = files(schema);
        for (const DatabaseFile& f : restoredFiles)
            if (!f.isLog() && f.fileid == 1 && !cmd.log) {
                info(4035, QStringLiteral("Processed %1 pages for database '%2', file '%3' on file %4.").arg(dataPages).arg(restored.name, f.name).arg(position));
                total += dataPages;
            }
        for (const DatabaseFile& f : restoredFiles)
            if (f.isLog()) {
                info(4035, QStringLiteral("Processed 1 pages for database '%1', file '%2' on file %3.").arg(restored.name, f.name).arg(position));
                break;
            }
        info(3014, QStringLiteral("%1 successfully processed %2 pages in %3.").arg(statement).arg(total).arg(elapsedText(total, timer.elapsed())));
        m_s.instance().log(QStringLiteral("backup"), QStringLiteral("Database restored: database %1, device '%2', position %3.")
                                                     .arg(restored.name, QDir::toNativeSeparators(path)).arg(position));
    } catch (const SqlError& e) {
        if (e.number == 0)
            throw;
        m_s.reportError(e, m_line, m_sink);
        throw SqlError(3013, 16, QStringLiteral("%1 is terminating abnormally.").arg(statement));
    }
}

// ---------------------------------------------------------------- attach and detach

void MaintenanceRunner::detachDatabase(const QString& name)
{
    // Only sysadmins may detach; a missing database is 15010 and dbids up to 4 are refused with
    // 7940.
    if (!m_s.isSysadmin())
        throw SqlError(15247, 16, QStringLiteral("User does not have permission to perform this action."));
    DatabaseEntry entry;
    if (!m_s.instance().findDatabase(name, &entry))
        throw SqlError(15010, 16, QStringLiteral("The database '%1' does not exist. Use sp_helpdb to show available databases.").arg(name));
    if (entry.dbid <= 4)
        throw SqlError(7940, 16, QStringLiteral("System databases master, model, msdb, and tempdb cannot be detached."));
    requireNoTransaction(QStringLiteral("sp_detach_db"));
    // The database must be neither this session's current database nor in use by any other
    // session.
    if (compareCaseInsensitive(m_s.currentDatabase(), entry.name) == 0 || usedByOthers(entry.name))
        throw SqlError(3703, 16, QStringLiteral("Cannot detach the database '%1' because it is currently in use.").arg(entry.name));
    std::lock_guard lock(m_s.instance().ddlMutex());
    {
        // the data file alone holds the whole database once detached
        FileConnection c(entry.file);
        // A separate connection checkpoints and truncates the WAL, so the data file holds every
        // committed change; that connection closes when the block ends.
        sqlite3_wal_checkpoint_v2(c.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    // The session's attachment goes before the master row is deleted.
    detachEverywhereHere(entry.name);
    // The COMMIT sits inside the try block, so a commit that fails also rolls back and rethrows.
    execSql(m_s.connection(), QStringLiteral("BEGIN IMMEDIATE"));
    try {
        Statement d(m_s.connection(), QStringLiteral("DELETE FROM d1.sysdatabases WHERE dbid = ?1"));
        d.bind(1, entry.dbid);
        d.run();
        execSql(m_s.connection(), QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(m_s.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // The instance's list is updated only after the master row's removal has committed.
    m_s.instance().removeDatabase(entry.name);
    m_s.databasesChanged();
    m_s.instance().log(QStringLiteral("spid%1").arg(m_s.spid()), QStringLiteral("Database '%1' detached.").arg(entry.name));
}

// Checks in order: creation rights (262), a non-blank name (1038), a first file (15004), no
// transaction, and no database already of that name (1801). Every file name is then resolved
// against the instance folder.
void MaintenanceRunner::attachDatabase(const QString& name, const QStringList& requestedFiles)
{
    if (!canCreateDatabases())
        throw SqlError(262, 14, QStringLiteral("CREATE DATABASE permission denied in database 'master'."));
    if (name.trimmed().isEmpty())
        throw SqlError(1038, 15, QStringLiteral("Cannot use empty object or column names. Use a single space if necessary."));
    if (requestedFiles.isEmpty() || requestedFiles.first().trimmed().isEmpty())
        throw SqlError(15004, 16, QStringLiteral("Name cannot be NULL."));
    requireNoTransaction(QStringLiteral("CREATE DATABASE"));
    if (m_s.instance().findDatabase(name, nullptr))
        throw SqlError(1801, 16, QStringLiteral("Database '%1' already exists.").arg(name));
    const ServerPaths p = paths();
    QStringList resolved;
    for (const QString& f : requestedFiles)
        resolved.append(p.require(f, p.instanceFolder(), 5105,
                                  QStringLiteral("Device activation error. The physical file name '%1' may be incorrect.").arg(f)));
    // The first file is the data file; it must not belong to a database already and must be an
    // existing regular file.
    const QString dataFile = resolved.first();
    for (const DatabaseEntry& e : m_s.instance().databases())
        if (QFileInfo(e.file).absoluteFilePath() == dataFile)
            throw SqlError(1834, 16, QStringLiteral("The file '%1' cannot be overwritten. It is being used by database '%2'.").arg(requestedFiles.first(), e.name));
    if (!QFileInfo(dataFile).isFile())
        throw SqlError(5120, 16, QStringLiteral("Unable to open the physical file '%1'. Operating system error 2: \"2(The system cannot find the file specified.)\".")
                                     .arg(requestedFiles.first()));
    std::lock_guard lock(m_s.instance().ddlMutex());
    // Uses the same dbid rule as restore: the next number above every existing dbid, starting at
    // 5.
    int dbid = 5;
    for (const DatabaseEntry& e : m_s.instance().databases())
        dbid = qMax(dbid, e.dbid + 1);
    {
        // Held by pointer because the constructor may throw; any open error, whether 5120 or 5172,
        // is reported as 5172.
        std::unique_ptr<FileConnection> opened;
        try {
            opened = std::make_unique<FileConnection>(dataFile);
        } catch (const SqlError&) {
            throw SqlError(5172, 16, QStringLiteral("The header for file '%1' is not a valid database file header. The PageAudit property is incorrect.").arg(requestedFiles.first()));
        }
        FileConnection& c = *opened;
        QVariant catalogue;
        try {
            // The file must contain all three catalogue tables; a query failure leaves the value
            // invalid, which counts as 0 and gives 5172.
            catalogue = queryValue(c.get(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('sysobjects', 'sysfiles', 'sysusers')"));
        } catch (const SqliteFailure&) {
        }
        if (catalogue.toInt() != 3)
            throw SqlError(5172, 16, QStringLiteral("The header for file '%1' is not a valid database file header. The PageAudit property is incorrect.").arg(requestedFiles.first()));
        // WAL first, then one write transaction for every path update, rolled back on any failure.
        execSql(c.get(), QStringLiteral("PRAGMA journal_mode = WAL; BEGIN IMMEDIATE"));
        try {
            const QList<DatabaseFile> known = readFiles(c.get(), QStringLiteral("main"));
            auto setPath = [&](int fileid, const QString& path) {
                Statement u(c.get(), QStringLiteral("UPDATE sysfiles SET filename = ?1 WHERE fileid = ?2"));
                u.bindAll({path, fileid});
                u.run();
            };
            // fileid 1 always takes the data file's new path.
            setPath(1, dataFile);
            // further files name where the database's other files now are: by file name, else a log file by its extension
            for (int i = 1; i < resolved.size(); ++i) {
                // A further file is matched to a stored file other than fileid 1 by file name,
                // after turning backslashes in the stored path into slashes and ignoring case; the
                // last match wins. So C:\old\Sales_log.ldf matches /new/Sales_log.ldf.
                const QString fileName = QFileInfo(resolved[i]).fileName();
                int match = 0;
                for (const DatabaseFile& f : known)
                    if (f.fileid != 1 && QFileInfo(QString(f.filename).replace(u'\\', u'/')).fileName().compare(fileName, Qt::CaseInsensitive) == 0)
                        match = f.fileid;
                // An unmatched .ldf file is given to the first log file in fileid order; any other
                // unmatched file is ignored.
                if (match == 0 && fileName.endsWith(QLatin1String(".ldf"), Qt::CaseInsensitive))
                    for (const DatabaseFile& f : known)
                        if (f.isLog() && match == 0)
                            match = f.fileid;
                if (match != 0)
                    setPath(match, resolved[i]);
            }
            execSql(c.get(), QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(c.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // The master row is written only after the file's own transaction has committed and its
    // connection has closed.
    Statement ins(m_s.connection(), QStringLiteral("INSERT INTO d1.sysdatabases (name, dbid, sid, mode, status, status2, crdate, reserved, category, cmptlevel, filename, version) "
                                           "VALUES (?1, ?2, (SELECT sid FROM d1.syslogins WHERE name = ?3), 0, 16, 1090519040, ?4, '1900-01-01 00:00:00.000', 0, 80, ?5, 539)"));
    ins.bindAll({name, dbid, m_s.login(), storedNow(), dataFile});
    ins.run();
    m_s.instance().addDatabase(DatabaseEntry{name, dbid, dataFile});
    m_s.databasesChanged();
    m_s.instance().log(QStringLiteral("spid%1").arg(m_s.spid()), QStringLiteral("Starting up database '%1'.").arg(name));
}

// ---------------------------------------------------------------- procedures

// ---------------------------------------------------------------- EngineSession entry points

void EngineSession::runMaintenance(const Plan& plan, sql::ResultSink& sink)
{
    // A fresh runner is built for each plan; plan.maintenance is dereferenced, so the plan must
    // carry a command.
    MaintenanceRunner(*this, sink, plan.line).run(*plan.maintenance);
}

} // namespace tessaly::sandbox
