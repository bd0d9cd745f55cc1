// Database files and options (ALTER DATABASE), the help procedures on them, and DBCC on databases.
#include <cmath>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/maintenance_runner.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

constexpr int StatusLog = 0x40;
constexpr int StatusPercentGrowth = 0x100000;
constexpr int StatusDisk = 0x2;

// "10MB", "512KB", "1GB", "10" (MB) → 8 KB pages; "UNLIMITED" → -1. `percent` receives whether "%" was given.
qint64 parsePages(const QString& raw, bool* percent = nullptr)
{
    QString text = raw.trimmed().toUpper();
    if (percent)
        *percent = text.endsWith(u'%');
    if (text == QLatin1String("UNLIMITED"))
        return -1;
    if (text.endsWith(u'%'))
        return qint64(text.chopped(1).toDouble());
    double factor = 128; // MB
    for (const auto& [unit, f] : {std::pair{"KB", 1.0 / 8}, std::pair{"MB", 128.0}, std::pair{"GB", 131072.0}, std::pair{"TB", 134217728.0}})
        if (text.endsWith(QLatin1String(unit))) {
            factor = f;
            text.chop(2);
        }
    bool ok = false;
    const double n = text.toDouble(&ok);
    if (!ok || n < 0)
        throw err::syntaxNear(raw);
    return qint64(std::ceil(n * factor));
}

QString kb(qint64 pages)
{
    return QStringLiteral("%1 KB").arg(pages * 8);
}

QString growthText(const DatabaseFile& f)
{
    return (f.status & StatusPercentGrowth) ? QStringLiteral("%1%").arg(f.growth) : kb(f.growth);
}

QString megabytes(double pages)
{
    return QStringLiteral("%1 MB").arg(QString::number(pages * 8 / 1024.0, 'f', 2));
}

// The collations the sandbox knows by name: the server's own and its common relatives.
const QList<QPair<const char*, const char*>>& knownCollations()
{
    static const QList<QPair<const char*, const char*>> list = {
        {"Latin1_General_BIN", "Latin1-General, binary sort"},
        {"Latin1_General_CI_AI", "Latin1-General, case-insensitive, accent-insensitive, kanatype-insensitive, width-insensitive"},
        {"Latin1_General_CI_AS", "Latin1-General, case-insensitive, accent-sensitive, kanatype-insensitive, width-insensitive"},
        {"Latin1_General_CS_AS", "Latin1-General, case-sensitive, accent-sensitive, kanatype-insensitive, width-insensitive"},
        {"SQL_Latin1_General_CP1_CI_AI", "Latin1-General, case-insensitive, accent-insensitive, kanatype-insensitive, width-insensitive for Unicode Data, SQL Server Sort Order 54 on Code Page 1252 for non-Unicode Data"},
        {"SQL_Latin1_General_CP1_CI_AS", "Latin1-General, case-insensitive, accent-sensitive, kanatype-insensitive, width-insensitive for Unicode Data, SQL Server Sort Order 52 on Code Page 1252 for non-Unicode Data"},
        {"SQL_Latin1_General_CP1_CS_AS", "Latin1-General, case-sensitive, accent-sensitive, kanatype-insensitive, width-insensitive for Unicode Data, SQL Server Sort Order 51 on Code Page 1252 for non-Unicode Data"},
        {"SQL_Latin1_General_CP850_BIN", "Latin1-General, binary sort for Unicode Data, SQL Server Sort Order 40 on Code Page 850 for non-Unicode Data"},
    };
    return list;
}

// The database options ALTER DATABASE … SET changes: the sysdatabases status word and bit.
struct OptionBit {
    const char* name;
    bool second; // status2
    int bit;
};
const OptionBit OptionBits[] = {
    {"AUTO_CLOSE", false, 0x1},          {"TORN_PAGE_DETECTION", false, 0x10}, {"AUTO_SHRINK", false, 0x400000},
    {"ANSI_NULL_DEFAULT", true, 0x4000}, {"CONCAT_NULL_YIELDS_NULL", true, 0x10000}, {"RECURSIVE_TRIGGERS", true, 0x20000},
    {"QUOTED_IDENTIFIER", true, 0x800000}, {"CURSOR_CLOSE_ON_COMMIT", true, 0x2000000}, {"ANSI_NULLS", true, 0x4000000},
    {"ANSI_WARNINGS", true, 0x10000000}, {"ARITHABORT", true, 0x40}, {"NUMERIC_ROUNDABORT", true, 0x80},
    {"ANSI_PADDING", true, 0x100},
};

} // namespace

// ---------------------------------------------------------------- ALTER DATABASE

void MaintenanceRunner::alterDatabase(const MaintenanceCommand& cmd)
{
    const DatabaseEntry entry = requireDatabase(value(cmd.database));
    requireDatabaseOwner(entry, 5011, QStringLiteral("User does not have permission to alter database '%1'.").arg(entry.name));
    requireNoTransaction(QStringLiteral("ALTER DATABASE"));
    if (cmd.action == QLatin1String("MODIFY NAME")) {
        renameDatabase(entry, cmd.target);
        return;
    }
    if (cmd.action == QLatin1String("SET")) {
        alterOptions(cmd, entry);
        return;
    }
    const QString schema = schemaOf(entry);
    if (cmd.action == QLatin1String("COLLATE")) {
        QString known;
        for (const auto& c : knownCollations())
            if (cmd.target.compare(QLatin1String(c.first), Qt::CaseInsensitive) == 0)
                known = QString::fromLatin1(c.first);
        if (known.isEmpty())
            throw SqlError(448, 16, QStringLiteral("Invalid collation '%1'.").arg(cmd.target));
        if (entry.dbid <= 4)
            throw SqlError(3708, 16, QStringLiteral("Cannot alter the database '%1' because it is a system database.").arg(entry.name));
        setDatabaseOption(schema, QStringLiteral("collation"), known);
        return;
    }
    std::lock_guard lock(m_s.instance().ddlMutex());
    execSql(m_s.connection(), QStringLiteral("BEGIN IMMEDIATE"));
    try {
        alterFiles(cmd, schema);
        execSql(m_s.connection(), QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(m_s.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void MaintenanceRunner::alterFiles(const MaintenanceCommand& cmd, const QString& schema)
{
    const QList<DatabaseFile> current = files(schema);
    auto findFile = [&](const QString& logical) -> const DatabaseFile* {
        for (const DatabaseFile& f : current)
            if (f.name.compare(logical, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    };
    auto groupId = [&](const QString& group) {
        return queryValue(m_s.connection(), QStringLiteral("SELECT groupid FROM %1.sysfilegroups WHERE groupname = ?1").arg(schema), {group});
    };
    const ServerPaths p = paths();

    if (cmd.action == QLatin1String("ADD FILE") || cmd.action == QLatin1String("ADD LOG FILE")) {
        const bool log = cmd.action == QLatin1String("ADD LOG FILE");
        int group = 0;
        if (!log) {
            const QVariant g = groupId(cmd.target.isEmpty() ? QStringLiteral("PRIMARY") : cmd.target);
            if (!g.isValid())
                throw SqlError(5043, 16, QStringLiteral("The filegroup '%1' cannot be found in sysfilegroups.").arg(cmd.target));
            group = g.toInt();
        }
        int fileid = queryValue(m_s.connection(), QStringLiteral("SELECT max(fileid) FROM %1.sysfiles").arg(schema)).toInt();
        QStringList added;
        for (const auto& f : cmd.files) {
            const QString logical = f.value(QStringLiteral("NAME"));
            if (findFile(logical) || added.contains(logical, Qt::CaseInsensitive))
                throw SqlError(1828, 16, QStringLiteral("The file named '%1' is already in use. Choose another name.").arg(logical));
            const QString requested = f.contains(QStringLiteral("FILENAME")) ? f.value(QStringLiteral("FILENAME"))
                                                                             : logical + (log ? QStringLiteral(".ldf") : QStringLiteral(".ndf"));
            const QString path = p.require(requested, p.instanceFolder(), 5105,
                                           QStringLiteral("Device activation error. The physical file name '%1' may be incorrect.").arg(requested));
            bool taken = QFile::exists(path);
            for (const DatabaseEntry& e : m_s.instance().databases())
                taken = taken || QFileInfo(e.file).absoluteFilePath() == path;
            for (const DatabaseFile& c : current)
                taken = taken || QDir::cleanPath(c.filename) == path;
            if (taken)
                throw SqlError(5170, 16, QStringLiteral("Cannot create file '%1' because it already exists.").arg(requested));
            const qint64 size = f.contains(QStringLiteral("SIZE")) ? qMax<qint64>(parsePages(f.value(QStringLiteral("SIZE"))), 64) : 128;
            const qint64 maxsize = f.contains(QStringLiteral("MAXSIZE")) ? parsePages(f.value(QStringLiteral("MAXSIZE"))) : -1;
            bool percent = true;
            const qint64 growth = f.contains(QStringLiteral("FILEGROWTH")) ? parsePages(f.value(QStringLiteral("FILEGROWTH")), &percent) : 10;
            if (maxsize >= 0 && maxsize < size)
                throw SqlError(1836, 16, QStringLiteral("The maximum file size %1 MB must be greater than or equal to the file size %2 MB.")
                                             .arg(maxsize / 128).arg(size / 128));
            Statement ins(m_s.connection(), QStringLiteral("INSERT INTO %1.sysfiles (fileid, groupid, size, maxsize, growth, status, perf, name, filename) "
                                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8)").arg(schema));
            ins.bindAll({++fileid, group, size, maxsize, growth, StatusDisk | (log ? StatusLog : 0) | (percent ? StatusPercentGrowth : 0), logical, path});
            ins.run();
            added.append(logical);
            info(0, QStringLiteral("Extending database by %1 MB on disk '%2'.").arg(QString::number(size / 128.0, 'f', 2), logical));
        }
        return;
    }
    if (cmd.action == QLatin1String("REMOVE FILE")) {
        const DatabaseFile* f = findFile(cmd.target);
        if (!f)
            throw SqlError(5009, 16, QStringLiteral("One or more files listed in the statement could not be found or could not be initialized."));
        int logs = 0;
        for (const DatabaseFile& c : current)
            logs += c.isLog() ? 1 : 0;
        if (f->fileid == 1 || (f->isLog() && logs == 1))
            throw SqlError(5020, 16, QStringLiteral("The primary data or log file cannot be removed from a database."));
        Statement d(m_s.connection(), QStringLiteral("DELETE FROM %1.sysfiles WHERE fileid = ?1").arg(schema));
        d.bind(1, f->fileid);
        d.run();
        info(0, QStringLiteral("The file '%1' has been removed.").arg(f->name));
        return;
    }
    if (cmd.action == QLatin1String("MODIFY FILE")) {
        const auto& f = cmd.files.first();
        const DatabaseFile* existing = findFile(f.value(QStringLiteral("NAME")));
        if (!existing)
            throw SqlError(5041, 16, QStringLiteral("MODIFY FILE failed. File '%1' does not exist.").arg(f.value(QStringLiteral("NAME"))));
        qint64 size = existing->size, maxsize = existing->maxsize, growth = existing->growth;
        int status = existing->status;
        QString path = existing->filename;
        if (f.contains(QStringLiteral("SIZE"))) {
            size = parsePages(f.value(QStringLiteral("SIZE")));
            if (size <= existing->size)
                throw SqlError(5039, 16, QStringLiteral("MODIFY FILE failed. Specified size is less than current size."));
        }
        if (f.contains(QStringLiteral("MAXSIZE")))
            maxsize = parsePages(f.value(QStringLiteral("MAXSIZE")));
        if (maxsize >= 0 && maxsize < size)
            throw SqlError(5040, 16, QStringLiteral("MODIFY FILE failed. Size is greater than MAXSIZE."));
        if (f.contains(QStringLiteral("FILEGROWTH"))) {
            bool percent = false;
            growth = parsePages(f.value(QStringLiteral("FILEGROWTH")), &percent);
            status = percent ? (status | StatusPercentGrowth) : (status & ~StatusPercentGrowth);
        }
        if (f.contains(QStringLiteral("FILENAME"))) {
            if (existing->fileid == 1)
                throw SqlError(5037, 16, QStringLiteral("MODIFY FILE failed. Do not specify physical name."));
            const QString requested = f.value(QStringLiteral("FILENAME"));
            path = p.require(requested, p.instanceFolder(), 5105,
                             QStringLiteral("Device activation error. The physical file name '%1' may be incorrect.").arg(requested));
        }
        Statement u(m_s.connection(), QStringLiteral("UPDATE %1.sysfiles SET size = ?1, maxsize = ?2, growth = ?3, status = ?4, filename = ?5 WHERE fileid = ?6").arg(schema));
        u.bindAll({size, maxsize, growth, status, path, existing->fileid});
        u.run();
        return;
    }
    if (cmd.action == QLatin1String("ADD FILEGROUP")) {
        if (groupId(cmd.target).isValid())
            throw SqlError(5035, 16, QStringLiteral("Filegroup '%1' already exists in this database.").arg(cmd.target));
        const int id = queryValue(m_s.connection(), QStringLiteral("SELECT max(groupid) + 1 FROM %1.sysfilegroups").arg(schema)).toInt();
        Statement ins(m_s.connection(), QStringLiteral("INSERT INTO %1.sysfilegroups (groupid, allocpolicy, status, groupname) VALUES (?1, 0, 0, ?2)").arg(schema));
        ins.bindAll({id, cmd.target});
        ins.run();
        return;
    }
    const QVariant group = groupId(cmd.target);
    if (!group.isValid())
        throw SqlError(5043, 16, QStringLiteral("The filegroup '%1' cannot be found in sysfilegroups.").arg(cmd.target));
    if (cmd.action == QLatin1String("REMOVE FILEGROUP")) {
        if (group.toInt() == 1)
            throw SqlError(5042, 16, QStringLiteral("The filegroup 'PRIMARY' cannot be removed."));
        for (const DatabaseFile& c : current)
            if (!c.isLog() && c.groupid == group.toInt())
                throw SqlError(5042, 16, QStringLiteral("The filegroup '%1' cannot be removed because it is not empty.").arg(cmd.target));
        Statement d(m_s.connection(), QStringLiteral("DELETE FROM %1.sysfilegroups WHERE groupid = ?1").arg(schema));
        d.bind(1, group);
        d.run();
        info(0, QStringLiteral("The filegroup '%1' has been removed.").arg(cmd.target));
        return;
    }
    // MODIFY FILEGROUP
    const QString property = cmd.options.value(0).first;
    if (property == QLatin1String("NAME")) {
        const QString newName = cmd.options.value(0).second;
        if (groupId(newName).isValid())
            throw SqlError(5035, 16, QStringLiteral("Filegroup '%1' already exists in this database.").arg(newName));
        Statement u(m_s.connection(), QStringLiteral("UPDATE %1.sysfilegroups SET groupname = ?1 WHERE groupid = ?2").arg(schema));
        u.bindAll({newName, group});
        u.run();
        info(0, QStringLiteral("The filegroup name '%1' has been set.").arg(newName));
        return;
    }
    // status bits of sysfilegroups: 0x8 read-only, 0x10 default
    if (property == QLatin1String("DEFAULT")) {
        execSql(m_s.connection(), QStringLiteral("UPDATE %1.sysfilegroups SET status = status & ~16").arg(schema));
        Statement u(m_s.connection(), QStringLiteral("UPDATE %1.sysfilegroups SET status = status | 16 WHERE groupid = ?1").arg(schema));
        u.bind(1, group);
        u.run();
    } else if (property == QLatin1String("READONLY") || property == QLatin1String("READ_ONLY")
               || property == QLatin1String("READWRITE") || property == QLatin1String("READ_WRITE")) {
        const bool readOnly = property.startsWith(QLatin1String("READO")) || property == QLatin1String("READ_ONLY");
        Statement u(m_s.connection(), QStringLiteral("UPDATE %1.sysfilegroups SET status = CASE WHEN ?1 THEN status | 8 ELSE status & ~8 END WHERE groupid = ?2").arg(schema));
        u.bindAll({readOnly ? 1 : 0, group});
        u.run();
    } else {
        throw err::syntaxNear(property);
    }
    info(0, QStringLiteral("The filegroup property '%1' has been set.").arg(property));
}

void MaintenanceRunner::alterOptions(const MaintenanceCommand& cmd, const DatabaseEntry& entry)
{
    int statusWord = status(entry, false);
    int status2 = status(entry, true);
    for (const auto& [option, value] : cmd.options) {
        const bool on = value == QLatin1String("ON");
        if (option == QLatin1String("RECOVERY")) {
            statusWord &= ~(4 | 8);
            if (value == QLatin1String("SIMPLE"))
                statusWord |= 8;
            else if (value == QLatin1String("BULK_LOGGED"))
                statusWord |= 4;
            else if (value != QLatin1String("FULL"))
                throw err::syntaxNear(value);
            if (entry.name.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0 && value != QLatin1String("SIMPLE"))
                throw SqlError(5058, 16, QStringLiteral("Option 'RECOVERY' cannot be set in database 'tempdb'."));
            continue;
        }
        if (option == QLatin1String("SINGLE_USER") || option == QLatin1String("RESTRICTED_USER") || option == QLatin1String("MULTI_USER")) {
            if (option == QLatin1String("SINGLE_USER") && usedByOthers(entry.name))
                throw SqlError(5070, 16, QStringLiteral("Database state cannot be changed while other users are using the database '%1'").arg(entry.name));
            statusWord &= ~(4096 | 2048);
            statusWord |= option == QLatin1String("SINGLE_USER") ? 4096 : option == QLatin1String("RESTRICTED_USER") ? 2048 : 0;
            continue;
        }
        if (option == QLatin1String("READ_ONLY") || option == QLatin1String("READ_WRITE")) {
            statusWord = option == QLatin1String("READ_ONLY") ? (statusWord | 1024) : (statusWord & ~1024);
            continue;
        }
        if (option == QLatin1String("OFFLINE") || option == QLatin1String("ONLINE")) {
            if (option == QLatin1String("OFFLINE") && (usedByOthers(entry.name) || compareCaseInsensitive(m_s.currentDatabase(), entry.name) == 0))
                throw SqlError(5070, 16, QStringLiteral("Database state cannot be changed while other users are using the database '%1'").arg(entry.name));
            statusWord = option == QLatin1String("OFFLINE") ? (statusWord | 512) : (statusWord & ~512);
            continue;
        }
        if (option == QLatin1String("CURSOR_DEFAULT")) {
            status2 = value == QLatin1String("LOCAL") ? (status2 | 0x100000) : (status2 & ~0x100000);
            continue;
        }
        if (option == QLatin1String("AUTO_CREATE_STATISTICS") || option == QLatin1String("AUTO_UPDATE_STATISTICS"))
            continue;
        const OptionBit* bit = nullptr;
        for (const OptionBit& b : OptionBits)
            if (option == QLatin1String(b.name))
                bit = &b;
        if (!bit || (value != QLatin1String("ON") && value != QLatin1String("OFF")))
            throw err::syntaxNear(bit ? value : option);
        int& word = bit->second ? status2 : statusWord;
        word = on ? (word | bit->bit) : (word & ~bit->bit);
    }
    Statement u(m_s.connection(), QStringLiteral("UPDATE d1.sysdatabases SET status = ?1, status2 = ?2 WHERE dbid = ?3"));
    u.bindAll({statusWord, status2, entry.dbid});
    u.run();
}

void MaintenanceRunner::renameDatabase(const DatabaseEntry& entry, const QString& newName)
{
    if (newName.trimmed().isEmpty())
        throw SqlError(1038, 15, QStringLiteral("Cannot use empty object or column names. Use a single space if necessary."));
    if (entry.dbid <= 4)
        throw SqlError(15227, 16, QStringLiteral("The database '%1' cannot be renamed.").arg(entry.name));
    DatabaseEntry other;
    if (m_s.instance().findDatabase(newName, &other) && other.dbid != entry.dbid)
        throw SqlError(1801, 16, QStringLiteral("Database '%1' already exists.").arg(newName));
    if (usedByOthers(entry.name))
        throw SqlError(5030, 16, QStringLiteral("The database could not be exclusively locked to perform the operation."));
    std::lock_guard lock(m_s.instance().ddlMutex());
    Statement u(m_s.connection(), QStringLiteral("UPDATE d1.sysdatabases SET name = ?1 WHERE dbid = ?2"));
    u.bindAll({newName, entry.dbid});
    u.run();
    m_s.instance().removeDatabase(entry.name);
    m_s.instance().addDatabase(DatabaseEntry{newName, entry.dbid, entry.file});
    m_s.databaseRenamed(entry.name, newName);
    info(0, QStringLiteral("The database name '%1' has been set.").arg(newName));
}

// ---------------------------------------------------------------- help procedures

void MaintenanceRunner::helpDb(const QString& name)
{
    QList<DatabaseEntry> list;
    if (name.isEmpty()) {
        list = m_s.instance().databases();
        std::sort(list.begin(), list.end(), [](const DatabaseEntry& a, const DatabaseEntry& b) { return compareCaseInsensitive(a.name, b.name) < 0; });
    } else {
        DatabaseEntry e;
        if (!m_s.instance().findDatabase(name, &e))
            throw SqlError(15010, 16, QStringLiteral("The database '%1' does not exist. Use sp_helpdb to show available databases.").arg(name));
        list.append(e);
    }
    QList<QList<QVariant>> rows;
    for (const DatabaseEntry& e : list) {
        const QString schema = schemaOf(e);
        qint64 pages = 0;
        for (const DatabaseFile& f : files(schema))
            pages += f.fileid == 1 ? qMax(f.size, dataFilePages(e)) : f.size;
        Statement s(m_s.connection(), QStringLiteral("SELECT l.name, d.crdate, d.cmptlevel, d.status FROM d1.sysdatabases d LEFT JOIN d1.syslogins l ON l.sid = d.sid WHERE d.dbid = ?1"));
        s.bind(1, e.dbid);
        s.step();
        QDateTime created;
        parseDateTime(s.text(1), QStringLiteral("ymd"), &created);
        QString collation = databaseOption(schema, QStringLiteral("collation"));
        if (collation.isEmpty())
            collation = QString::fromLatin1(server::Collation);
        QStringList status;
        for (const char* property : {"Status", "Updateability", "UserAccess", "Recovery"})
            status.append(QStringLiteral("%1=%2").arg(QLatin1String(property), valueToText(catalogFunction(m_s.functionHost(), QStringLiteral("databasepropertyex"), {e.name, QLatin1String(property)}))));
        status.append(QStringLiteral("Version=539"));
        status.append(QStringLiteral("Collation=%1").arg(collation));
        status.append(QStringLiteral("SQLSortOrder=52"));
        for (const char* flag : {"IsAutoClose", "IsAutoShrink", "IsTornPageDetectionEnabled", "IsAutoCreateStatistics", "IsAutoUpdateStatistics"})
            if (catalogFunction(m_s.functionHost(), QStringLiteral("databasepropertyex"), {e.name, QLatin1String(flag)}).toInt() == 1)
                status.append(QLatin1String(flag));
        rows.append({e.name, megabytes(double(pages)).rightJustified(13, u' '), s.value(0), e.dbid,
                     QLocale::c().toString(created.date(), QStringLiteral("MMM d yyyy")), status.join(QStringLiteral(", ")), s.value(2)});
    }
    m_s.emitRows(m_sink, {TypeSpec::parse("sysname").column(QStringLiteral("name")),
                          TypeSpec::parse("nvarchar", 13).column(QStringLiteral("db_size")),
                          TypeSpec::parse("sysname").column(QStringLiteral("owner")),
                          TypeSpec::parse("smallint").column(QStringLiteral("dbid"), false),
                          TypeSpec::parse("nvarchar", 11).column(QStringLiteral("created")),
                          TypeSpec::parse("nvarchar", 600).column(QStringLiteral("status")),
                          TypeSpec::parse("tinyint").column(QStringLiteral("compatibility_level"))},
                 rows);
    if (!name.isEmpty()) {
        const DatabaseEntry e = list.first();
        QList<QList<QVariant>> fileRows;
        for (const DatabaseFile& f : files(schemaOf(e)))
            fileRows.append({f.name, f.fileid, f.filename, f.isLog() ? QVariant() : QVariant(f.groupname),
                             kb(f.fileid == 1 ? qMax(f.size, dataFilePages(e)) : f.size),
                             f.maxsize < 0 ? QStringLiteral("Unlimited") : kb(f.maxsize), growthText(f),
                             f.isLog() ? QStringLiteral("log only") : QStringLiteral("data only")});
        m_s.emitRows(m_sink, {TypeSpec::parse("nchar", 128).column(QStringLiteral("name"), false),
                              TypeSpec::parse("smallint").column(QStringLiteral("fileid"), false),
                              TypeSpec::parse("nchar", 260).column(QStringLiteral("filename"), false),
                              TypeSpec::parse("nvarchar", 128).column(QStringLiteral("filegroup")),
                              TypeSpec::parse("nvarchar", 18).column(QStringLiteral("size")),
                              TypeSpec::parse("nvarchar", 18).column(QStringLiteral("maxsize")),
                              TypeSpec::parse("nvarchar", 18).column(QStringLiteral("growth")),
                              TypeSpec::parse("varchar", 9).column(QStringLiteral("usage"))},
                     fileRows);
    }
}

void MaintenanceRunner::helpFile(const QString& name)
{
    const DatabaseEntry e = requireDatabase(m_s.currentDatabase());
    QList<QList<QVariant>> rows;
    for (const DatabaseFile& f : files(schemaOf(e))) {
        if (!name.isEmpty() && f.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        rows.append({f.name, f.fileid, f.filename, f.isLog() ? QVariant() : QVariant(f.groupname),
                     kb(f.fileid == 1 ? qMax(f.size, dataFilePages(e)) : f.size),
                     f.maxsize < 0 ? QStringLiteral("Unlimited") : kb(f.maxsize), growthText(f),
                     f.isLog() ? QStringLiteral("log only") : QStringLiteral("data only")});
    }
    m_s.emitRows(m_sink, {TypeSpec::parse("sysname").column(QStringLiteral("name"), false),
                          TypeSpec::parse("smallint").column(QStringLiteral("fileid"), false),
                          TypeSpec::parse("nchar", 260).column(QStringLiteral("filename"), false),
                          TypeSpec::parse("sysname").column(QStringLiteral("filegroup")),
                          TypeSpec::parse("nvarchar", 15).column(QStringLiteral("size")),
                          TypeSpec::parse("nvarchar", 15).column(QStringLiteral("maxsize")),
                          TypeSpec::parse("nvarchar", 15).column(QStringLiteral("growth")),
                          TypeSpec::parse("varchar", 9).column(QStringLiteral("usage"))},
                 rows);
}

void MaintenanceRunner::spaceUsed(const QString& object)
{
    const DatabaseEntry e = requireDatabase(m_s.currentDatabase());
    const QString schema = schemaOf(e);
    const qint64 pageSize = queryValue(m_s.connection(), QStringLiteral("PRAGMA %1.page_size").arg(schema)).toLongLong();
    // pages of each SQLite table and index, in 8 KB pages
    auto pagesOf = [&](const QString& where, const QList<QVariant>& args) {
        const qint64 bytes = queryValue(m_s.connection(), QStringLiteral("SELECT coalesce(sum(pgsize), 0) FROM dbstat(?1) WHERE %1").arg(where),
                                        QList<QVariant>{m_s.attachedSchema(e.name.toLower())} + args).toLongLong();
        return (bytes + 8191) / 8192;
    };
    if (object.isEmpty()) {
        qint64 sizePages = 0, logPages = 0;
        for (const DatabaseFile& f : files(schema)) {
            const qint64 pages = f.fileid == 1 ? qMax(f.size, dataFilePages(e)) : f.size;
            (f.isLog() ? logPages : sizePages) += pages;
        }
        const qint64 used = usedPages(schema);
        const qint64 data = pagesOf(QStringLiteral("name NOT LIKE 'ix!_%' ESCAPE '!' AND name NOT LIKE 'sqlite!_autoindex!_%' ESCAPE '!' "
                                                   "AND name NOT LIKE '%1' ESCAPE '!'").arg(catalogIndexPattern()), {});
        const qint64 index = pagesOf(QStringLiteral("(name LIKE 'ix!_%' ESCAPE '!' OR name LIKE 'sqlite!_autoindex!_%' ESCAPE '!')"), {});
        (void)pageSize;
        m_s.emitRows(m_sink, {TypeSpec::parse("sysname").column(QStringLiteral("database_name")),
                              TypeSpec::parse("varchar", 18).column(QStringLiteral("database_size")),
                              TypeSpec::parse("varchar", 18).column(QStringLiteral("unallocated space"))},
                     {{e.name, megabytes(double(sizePages + logPages)), megabytes(double(qMax<qint64>(0, sizePages - used)))}});
        m_s.emitRows(m_sink, {TypeSpec::parse("varchar", 18).column(QStringLiteral("reserved")),
                              TypeSpec::parse("varchar", 18).column(QStringLiteral("data")),
                              TypeSpec::parse("varchar", 18).column(QStringLiteral("index_size")),
                              TypeSpec::parse("varchar", 18).column(QStringLiteral("unused"))},
                     {{kb(used), kb(data), kb(index), kb(qMax<qint64>(0, used - data - index))}});
        return;
    }
    const QStringList parts = splitName(object);
    const ObjectInfo o = findObject(m_s.connection(), m_s.schemaForDatabase(e.name), parts.last());
    if (!o.valid() || (o.xtype != QLatin1String("U") && o.xtype != QLatin1String("S")))
        throw SqlError(15009, 16, QStringLiteral("The object '%1' does not exist in database '%2'.").arg(object, e.name));
    const qint64 rows = queryValue(m_s.connection(), QStringLiteral("SELECT count(*) FROM %1.%2").arg(schema, quoteId(o.name))).toLongLong();
    const qint64 data = pagesOf(QStringLiteral("name = ?2"), {o.name});
    const qint64 index = pagesOf(QStringLiteral("(name LIKE ?2 ESCAPE '!' OR name LIKE ?3 ESCAPE '!')"),
                                 {QStringLiteral("ix!_%1!_%").arg(o.id), QStringLiteral("sqlite!_autoindex!_%1!_%").arg(QString(o.name).replace(u'!', QStringLiteral("!!")).replace(u'_', QStringLiteral("!_")).replace(u'%', QStringLiteral("!%")))});
    m_s.emitRows(m_sink, {TypeSpec::parse("nvarchar", 20).column(QStringLiteral("name")),
                          TypeSpec::parse("char", 11).column(QStringLiteral("rows")),
                          TypeSpec::parse("varchar", 18).column(QStringLiteral("reserved")),
                          TypeSpec::parse("varchar", 18).column(QStringLiteral("data")),
                          TypeSpec::parse("varchar", 18).column(QStringLiteral("index_size")),
                          TypeSpec::parse("varchar", 18).column(QStringLiteral("unused"))},
                 {{o.name, QString::number(rows).leftJustified(11, u' '), kb(data + index), kb(data), kb(index), kb(0)}});
}

// ---------------------------------------------------------------- DBCC

void MaintenanceRunner::dbcc(const MaintenanceCommand& cmd)
{
    if (cmd.command == QLatin1String("CHECKDB")) {
        checkDb(cmd);
        return;
    }
    if (cmd.command == QLatin1String("DBREINDEX")) {
        dbReindex(cmd);
        return;
    }
    requireNoTransaction(QStringLiteral("DBCC ") + cmd.command);
    QString mode;
    for (int i = 1; i < cmd.arguments.size(); ++i) {
        const QString a = value(cmd.arguments[i]).toUpper();
        if (a == QLatin1String("NOTRUNCATE") || a == QLatin1String("TRUNCATEONLY") || a == QLatin1String("EMPTYFILE"))
            mode = a;
    }
    if (cmd.command == QLatin1String("SHRINKDATABASE")) {
        const QVariant which = rawValue(cmd.arguments.value(0));
        DatabaseEntry entry;
        if (which.typeId() == QMetaType::LongLong || which.typeId() == QMetaType::Int) {
            if (which.toInt() == 0 ? !m_s.instance().findDatabase(m_s.currentDatabase(), &entry) : !m_s.instance().findDatabase(which.toInt(), &entry))
                throw err::unknownDatabase(which.toString());
        } else {
            entry = requireDatabase(value(cmd.arguments.value(0)));
        }
        requireDatabaseOwner(entry, 2571, QStringLiteral("User '%1' does not have permission to run DBCC SHRINKDATABASE.").arg(m_s.login()));
        int percent = 0;
        if (cmd.arguments.size() > 1) {
            const QVariant p = rawValue(cmd.arguments[1]);
            if (p.typeId() != QMetaType::QString)
                percent = p.toInt();
        }
        if (percent < 0 || percent > 100)
            throw SqlError(5038, 16, QStringLiteral("Shrink percentage %1 is invalid; it must be between 0 and 100.").arg(percent));
        shrink(entry, schemaOf(entry), 0, percent, -1, mode);
    } else {
        const DatabaseEntry entry = requireDatabase(m_s.currentDatabase());
        requireDatabaseOwner(entry, 2571, QStringLiteral("User '%1' does not have permission to run DBCC SHRINKFILE.").arg(m_s.login()));
        const QString schema = schemaOf(entry);
        const QVariant which = rawValue(cmd.arguments.value(0));
        int fileid = 0;
        for (const DatabaseFile& f : files(schema))
            if ((which.typeId() == QMetaType::QString && f.name.compare(which.toString(), Qt::CaseInsensitive) == 0)
                || (which.typeId() != QMetaType::QString && f.fileid == which.toInt()))
                fileid = f.fileid;
        if (fileid == 0)
            throw SqlError(8985, 16, QStringLiteral("Could not locate file '%1' in sysfiles.").arg(value(cmd.arguments.value(0))));
        qint64 target = -1;
        if (cmd.arguments.size() > 1) {
            const QVariant t = rawValue(cmd.arguments[1]);
            if (t.typeId() != QMetaType::QString)
                target = t.toLongLong() * 128;
        }
        shrink(entry, schema, fileid, 0, target, mode);
    }
    info(2528, QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator."));
}

// Compacts the database file (VACUUM) and truncates its log (a WAL checkpoint), then records the
// new sizes in sysfiles. `fileid` 0 shrinks every file.
void MaintenanceRunner::shrink(const DatabaseEntry& entry, const QString& schema, int fileid, int percent, qint64 targetPages, const QString& mode)
{
    const QString bare = m_s.attachedSchema(entry.name.toLower());
    const QList<DatabaseFile> before = files(schema);
    bool data = fileid == 0, log = fileid == 0;
    for (const DatabaseFile& f : before)
        if (f.fileid == fileid)
            (f.isLog() ? log : data) = true;
    if (data && mode != QLatin1String("TRUNCATEONLY") && (fileid == 0 || fileid == 1))
        execSql(m_s.connection(), QStringLiteral("VACUUM %1").arg(schema));
    m_s.checkInterrupted();
    if (mode != QLatin1String("NOTRUNCATE"))
        sqlite3_wal_checkpoint_v2(m_s.connection(), bare.toUtf8().constData(), SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    const qint64 used = usedPages(schema);
    const qint64 walPages = filePages(entry.file + QStringLiteral("-wal"));
    QList<QList<QVariant>> rows;
    execSql(m_s.connection(), QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const DatabaseFile& f : before) {
            if (fileid != 0 && f.fileid != fileid)
                continue;
            const qint64 minimum = f.isLog() ? qMax<qint64>(walPages, 63) : f.fileid == 1 ? used : 8;
            qint64 size = f.size;
            const qint64 estimated = qMin(qMax(f.size, minimum), percent > 0 && percent < 100 ? minimum * 100 / (100 - percent) : minimum);
            if (mode != QLatin1String("NOTRUNCATE")) {
                size = qMax(targetPages >= 0 ? targetPages : estimated, minimum);
                size = qMin(size, qMax(f.size, minimum));
            }
            Statement u(m_s.connection(), QStringLiteral("UPDATE %1.sysfiles SET size = ?1 WHERE fileid = ?2").arg(schema));
            u.bindAll({size, f.fileid});
            u.run();
            rows.append({entry.dbid, f.fileid, int(size), int(minimum), int(f.isLog() ? walPages : f.fileid == 1 ? used : 0), int(estimated)});
        }
        execSql(m_s.connection(), QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(m_s.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_s.emitRows(m_sink, {TypeSpec::parse("smallint").column(QStringLiteral("DbId"), false),
                          TypeSpec::parse("smallint").column(QStringLiteral("FileId"), false),
                          TypeSpec::parse("int").column(QStringLiteral("CurrentSize"), false),
                          TypeSpec::parse("int").column(QStringLiteral("MinimumSize"), false),
                          TypeSpec::parse("int").column(QStringLiteral("UsedPages"), false),
                          TypeSpec::parse("int").column(QStringLiteral("EstimatedPages"), false)},
                 rows);
}

void MaintenanceRunner::checkDb(const MaintenanceCommand& cmd)
{
    const DatabaseEntry entry = cmd.arguments.isEmpty() ? requireDatabase(m_s.currentDatabase()) : requireDatabase(value(cmd.arguments.first()));
    requireDatabaseOwner(entry, 2571, QStringLiteral("User '%1' does not have permission to run DBCC CHECKDB.").arg(m_s.login()));
    bool quiet = false;
    for (const auto& o : cmd.options)
        quiet = quiet || o.first == QLatin1String("NO_INFOMSGS");
    const QString schema = schemaOf(entry);
    const QString bare = m_s.attachedSchema(entry.name.toLower());
    int errors = 0;
    auto problem = [&](int number, const QString& text) {
        ++errors;
        m_s.reportError(SqlError(number, 16, text), m_line, m_sink);
    };
    if (!quiet)
        info(2536, QStringLiteral("DBCC results for '%1'.").arg(entry.name));
    Statement check(m_s.connection(), QStringLiteral("PRAGMA %1.integrity_check(100)").arg(schema));
    while (check.step()) {
        m_s.checkInterrupted();
        if (check.text(0) != QLatin1String("ok"))
            problem(8939, QStringLiteral("Table error: %1").arg(check.text(0)));
    }
    QList<ObjectInfo> tables;
    {
        Statement s(m_s.connection(), QStringLiteral("SELECT id, name, rtrim(xtype) FROM %1.sysobjects WHERE xtype IN ('U', 'S') ORDER BY id").arg(schema));
        while (s.step()) {
            ObjectInfo o;
            o.id = s.integer(0);
            o.name = s.text(1);
            o.xtype = s.text(2);
            tables.append(o);
        }
    }
    for (const ObjectInfo& o : tables) {
        m_s.checkInterrupted();
        const QVariant stored = queryValue(m_s.connection(), QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(schema), {o.name});
        if (!stored.isValid()) {
            problem(8906, QStringLiteral("Table error: Object ID %1, object '%2' has no storage in the database file.").arg(o.id).arg(o.name));
            continue;
        }
        const qint64 rows = queryValue(m_s.connection(), QStringLiteral("SELECT count(*) FROM %1.%2").arg(schema, quoteId(o.name))).toLongLong();
        const qint64 bytes = queryValue(m_s.connection(), QStringLiteral("SELECT coalesce(sum(pgsize), 0) FROM dbstat(?1) WHERE name = ?2"), {bare, o.name}).toLongLong();
        if (!quiet) {
            info(2536, QStringLiteral("DBCC results for '%1'.").arg(o.name));
            info(2593, QStringLiteral("There are %1 rows in %2 pages for object '%3'.").arg(rows).arg((bytes + 8191) / 8192).arg(o.name));
        }
    }
    if (!quiet || errors > 0)
        info(8989, QStringLiteral("CHECKDB found 0 allocation errors and %1 consistency errors in database '%2'.").arg(errors).arg(entry.name));
    if (!quiet)
        info(2528, QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator."));
}

void MaintenanceRunner::dbReindex(const MaintenanceCommand& cmd)
{
    const QString tableName = value(cmd.arguments.value(0));
    const QStringList parts = splitName(tableName);
    const DatabaseEntry entry = requireDatabase(parts.size() >= 3 && !parts[parts.size() - 3].isEmpty() ? parts[parts.size() - 3] : m_s.currentDatabase());
    const QString schema = schemaOf(entry);
    const ObjectInfo o = parts.isEmpty() ? ObjectInfo() : findObject(m_s.connection(), m_s.schemaForDatabase(entry.name), parts.last());
    if (!o.valid() || o.xtype != QLatin1String("U"))
        throw SqlError(2501, 16, QStringLiteral("Could not find a table or object named '%1'. Check sysobjects.").arg(tableName));
    requireDatabaseOwner(entry, 2571, QStringLiteral("User '%1' does not have permission to run DBCC DBREINDEX.").arg(m_s.login()));
    const QString index = cmd.arguments.size() > 1 ? value(cmd.arguments[1]) : QString();
    if (!index.isEmpty()) {
        const QVariant exists = queryValue(m_s.connection(), QStringLiteral("SELECT 1 FROM %1.sysindexes WHERE id = ?1 AND name = ?2 AND indid > 0").arg(schema), {o.id, index});
        if (!exists.isValid())
            throw SqlError(2591, 16, QStringLiteral("Could not find a row in sysindexes for index '%1'.").arg(index));
    }
    if (cmd.arguments.size() > 2) {
        const int fill = value(cmd.arguments[2]).toInt();
        if (fill < 0 || fill > 100)
            throw SqlError(2537, 16, QStringLiteral("The fill factor %1 is not valid; it must be between 0 and 100.").arg(fill));
    }
    execSql(m_s.connection(), QStringLiteral("REINDEX %1.%2").arg(schema, quoteId(o.name)));
    info(2528, QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator."));
}

} // namespace tessaly::sandbox

namespace tessaly::sandbox {

QString systemTableFunction(const QString& name)
{
    if (name.compare(QLatin1String("fn_helpcollations"), Qt::CaseInsensitive) != 0)
        throw err::invalidObject(QStringLiteral("::") + name);
    QStringList rows;
    for (const auto& c : knownCollations())
        rows.append(QStringLiteral("SELECT %1 AS name, %2 AS description").arg(quoteLiteral(QString::fromLatin1(c.first)), quoteLiteral(QString::fromLatin1(c.second))));
    return QStringLiteral("(%1)").arg(rows.join(QStringLiteral(" UNION ALL ")));
}

} // namespace tessaly::sandbox
