// Databases, their files and their maintenance: create, read, update, delete, attach, detach,
// shrink, truncate the log, back up and restore.
#include <QSet>

#include "platform/dmo/db_files.h"
#include "platform/dmo/quoting.h"
#include "server/database_files.h"
#include "server/server_event_sinks.h"
#include "server/sql_server.h"

namespace tessaly {

namespace {

// The library file a description writes: name, primary flag and physical name only for a new file.
dmo::DBFile LibraryFileOf(const TDbZanFile& file, const dmo::DBFile* existing)
{
    // An unsaved file starts from an empty library record and a stored one from the server's
    // record, so any field this function does not set keeps its server value.
    dmo::DBFile lib = existing ? *existing : dmo::DBFile();
    // Name, physical name, primary flag and file group are written only for a new file or when
    // there is no server record; an existing file keeps them as the server has them, and only size
    // and growth change.
    if (!existing || file.New) {
        lib.Name = file.Name();
        lib.PhysicalName = file.Location();
        // Log files are plain TDbZanFile objects, so only data files carry a primary flag and a
        // file group.
        if (const auto* data = dynamic_cast<const TDbDataFile*>(&file)) {
            lib.PrimaryFile = data->PrimaryFile;
            lib.FileGroup = data->FileGroup();
        }
    }
    lib.Size = file.Size();
    if (file.AutoGrowth()) {
        // FileGrowthType 0 marks growth in MB and 1 the other unit; ReadLibraryFile reads any
        // value other than 0 as not in MB.
        lib.FileGrowthType = file.GrowthInMB() ? 0 : 1;
        lib.FileGrowth = file.Growth();
        // A maximum size of 0 is written for unrestricted growth, matching ReadLibraryFile, which
        // treats only MaximumSize > 0 as restricted.
        lib.MaximumSize = file.RestrictedGrowth() ? file.MaximumSize() : 0;
    } else {
        // With autogrowth off, growth is written as 0, and reading it back gives AutoGrowth false
        // because ReadLibraryFile tests FileGrowth > 0; growth type and maximum size keep their
        // previous values.
        lib.FileGrowth = 0;
    }
    return lib;
}

// A description read from a library file; it ends neither new nor modified.
void ReadLibraryFile(const dmo::DBFile& lib, TDbZanFile& file)
{
    if (auto* data = dynamic_cast<TDbDataFile*>(&file)) {
        data->PrimaryFile = lib.PrimaryFile;
        data->SetFileGroup(lib.FileGroup);
    }
    file.SetName(lib.Name);
    file.SetSize(lib.Size);
    file.SetLocation(lib.PhysicalName);
    file.SetAutoGrowth(lib.FileGrowth > 0);
    file.SetGrowthInMB(lib.FileGrowthType == 0);
    file.SetGrowth(lib.FileGrowth);
    // With MaximumSize 0, only restricted growth is turned off and the stored maximum size is left
    // as it was.
    file.SetRestrictedGrowth(lib.MaximumSize > 0);
    if (lib.MaximumSize > 0)
        file.SetMaximumSize(lib.MaximumSize);
    // Both flags end false, so a description just read from the server is skipped by
    // UpdateDatabase's add and modify loops.
    file.New = false;
    file.Modified = false;
}

// Matches by name, ignoring case, among data records (log false) or log records (log true), so a
// data file and a log file may share a name. The pointer points into files and is valid only while
// that list is unchanged.
const dmo::DBFile* FindLibraryFile(const QList<dmo::DBFile>& files, const QString& name, bool log)
{
    for (const dmo::DBFile& f : files)
        if (f.Log == log && f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Ignores surrounding blanks and case, so ' primary ' matches 'PRIMARY'.
bool SameGroup(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

// With no server record, every field comes from the description.
dmo::DBFile TSQLServer::WriteLibraryFile(const TDbZanFile& file)
{
    return LibraryFileOf(file, nullptr);
}

void TSQLServer::ReadLibraryFileInto(const dmo::DBFile& lib, TDbZanFile& file)
{
    ReadLibraryFile(lib, file);
}

// Reports failure only by throwing, including when not connected; the return value is always true,
// so callers wrap it in try/catch.
bool TSQLServer::RunInMaster(const QString& batch)
{
    if (!m_connected || !m_server)
        throw std::runtime_error("Server is not connected.");
    m_server->connection()->runIn(QStringLiteral("master"), batch);
    return true;
}

bool TSQLServer::CreateDatabase(const QStringList& parameters, const std::vector<std::unique_ptr<TDbDataFile>>& dataFiles,
                                const std::vector<std::unique_ptr<TDbZanFile>>& logFiles)
{
    Clear();
    const QString format = QStringLiteral("Cannot create new database. %s");
    const auto fail = [&](const QString& reason) {
        SetError(ErrorCode::Failure, FormatMessage(format, {reason}));
        return false;
    };
    // The first parameter is the database name and the optional second is a collation; a blank
    // name is refused.
    if (parameters.isEmpty() || parameters.first().trimmed().isEmpty())
        return fail(QStringLiteral("Invalid database parameters."));
    if (dataFiles.empty())
        return fail(QStringLiteral("No data files found."));
    if (logFiles.empty())
        return fail(QStringLiteral("No log files found."));
    const QString name = parameters.first().trimmed();
    // A new database has only the PRIMARY file group: every other group is refused before anything
    // reaches the server, so a failure leaves no half-made database behind.
    for (const auto& f : dataFiles)
        if (f->New && !SameGroup(f->FileGroup(), QStringLiteral("PRIMARY")))
            return fail(FormatMessage(QStringLiteral("Cannot add database data files. %s"),
                                      {QStringLiteral("Cannot find file group '") + f->FileGroup() + QLatin1Char('\'')}));
    // Only descriptions marked New become file specs; the first spec of each list goes into CREATE
    // DATABASE.
    QStringList dataSpecs, logSpecs;
    for (const auto& f : dataFiles)
        if (f->New)
            dataSpecs << dmo::FileSpec(LibraryFileOf(*f, nullptr));
    for (const auto& f : logFiles)
        if (f->New)
            logSpecs << dmo::FileSpec(LibraryFileOf(*f, nullptr));
    // Separate try blocks report which stage failed. Nothing is undone, so a failure after CREATE
    // DATABASE leaves the database with only the files added so far.
    try {
        // the primary file and the first log file make the database; the others are added to it
        RunInMaster(QStringLiteral("CREATE DATABASE %1 ON PRIMARY %2 LOG ON %3")
                        .arg(dmo::QuoteName(name), dataSpecs.first(), logSpecs.first()));
    } catch (...) {
        return fail(CurrentExceptionMessage());
    }
    try {
        // Starts at 1 because spec 0 went into CREATE DATABASE; every extra data file goes to
        // PRIMARY, as the group check above requires.
        for (qsizetype i = 1; i < dataSpecs.size(); ++i)
            RunInMaster(QStringLiteral("ALTER DATABASE %1 ADD FILE %2 TO FILEGROUP [PRIMARY]").arg(dmo::QuoteName(name), dataSpecs[i]));
    } catch (...) {
        return fail(FormatMessage(QStringLiteral("Cannot add database data files. %s"), {CurrentExceptionMessage()}));
    }
    try {
        for (qsizetype i = 1; i < logSpecs.size(); ++i)
            RunInMaster(QStringLiteral("ALTER DATABASE %1 ADD LOG FILE %2").arg(dmo::QuoteName(name), logSpecs[i]));
    } catch (...) {
        return fail(FormatMessage(QStringLiteral("Cannot add database log files. %s"), {CurrentExceptionMessage()}));
    }
    // Flags are cleared before the collation step, so a collation failure still leaves the files
    // marked saved.
    for (const auto& f : dataFiles) {
        f->New = false;
        f->Modified = false;
    }
    for (const auto& f : logFiles) {
        f->New = false;
        f->Modified = false;
    }
    // A collation is set only when the version code is 16 or more and the second parameter is not
    // blank.
    if (VersionCode() >= 16 && parameters.size() > 1 && !parameters.at(1).trimmed().isEmpty()) {
        try {
            RunInMaster(QStringLiteral("ALTER DATABASE %1 COLLATE %2").arg(dmo::QuoteName(name), parameters.at(1).trimmed()));
        } catch (...) {
            SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot update database parameters. %s."), {CurrentExceptionMessage()}));
            return false;
        }
    }
    return true;
}

bool TSQLServer::GetDatabaseFiles(const QString& database, std::vector<std::unique_ptr<TDbDataFile>>& dataFiles,
                                  std::vector<std::unique_ptr<TDbZanFile>>& logFiles)
{
    // Both lists are emptied first. If reading fails partway, they keep the files read so far and
    // false is returned.
    Clear();
    dataFiles.clear();
    logFiles.clear();
    const QString format = QStringLiteral("Cannot get database files. %s");
    if (!FindDatabase(database)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find database '") + database + QLatin1Char('\'')}));
        return false;
    }
    try {
        // Each server record goes, by its Log flag, into a TDbZanFile or a TDbDataFile, in the
        // order the server returns them.
        for (const dmo::DBFile& lib : dmo::ReadDatabaseFiles(*m_server->connection(), database)) {
            if (lib.Log) {
                auto file = std::make_unique<TDbZanFile>();
                ReadLibraryFile(lib, *file);
                logFiles.push_back(std::move(file));
            } else {
                auto file = std::make_unique<TDbDataFile>();
                ReadLibraryFile(lib, *file);
                dataFiles.push_back(std::move(file));
            }
        }
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

bool TSQLServer::GetFileGroupsList(const QString& database)
{
    Clear();
    // NameList is emptied first, so it holds only this database's groups.
    NameList.Clear();
    const QString format = QStringLiteral("Cannot get database file groups list. %s");
    if (!FindDatabase(database)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find database '") + database + QLatin1Char('\'')}));
        return false;
    }
    try {
        for (const QString& group : dmo::ReadFileGroups(*m_server->connection(), database))
            AddName(group);
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

bool TSQLServer::UpdateDatabase(const QString& database, TDbFiles& files)
{
    Clear();
    const QString format = QStringLiteral("Cannot update database. %s");
    const auto fail = [&](const QString& step, const QString& reason) {
        SetError(ErrorCode::Failure, FormatMessage(format, {FormatMessage(step, {reason})}));
        return false;
    };
    if (!FindDatabase(database)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find database '") + database + QLatin1Char('\'')}));
        return false;
    }
    const QString db = dmo::QuoteName(database);
    const QString dataStep = QStringLiteral("Cannot update data files. %s");
    // Files and groups are read once, before any change, so every lookup below sees the state
    // before this call; a file added here is not in current.
    QList<dmo::DBFile> current;
    try {
        current = dmo::ReadDatabaseFiles(*m_server->connection(), database);
    } catch (...) {
        return fail(dataStep, CurrentExceptionMessage());
    }
    QStringList groups;
    try {
        groups = dmo::ReadFileGroups(*m_server->connection(), database);
    } catch (...) {
        return fail(dataStep, CurrentExceptionMessage());
    }
    // Steps run in this order: remove data files, add data files, modify data files, add log
    // files, modify log files. Each statement runs at once, so a failure stops there, earlier
    // changes stay on the server, and the flags show what is still pending.
    try {
        // A removed file that the server does not list is skipped, not treated as an error.
        for (const auto& removed : files.RemovedDataFiles)
            if (FindLibraryFile(current, removed->Name(), false))
                RunInMaster(QStringLiteral("ALTER DATABASE %1 REMOVE FILE %2").arg(db, dmo::QuoteName(removed->Name())));
    } catch (...) {
        return fail(dataStep, FormatMessage(QStringLiteral("Cannot remove data file. %s"), {CurrentExceptionMessage()}));
    }
    for (const auto& f : files.DataFiles) {
        if (!f->New)
            continue;
        // A new file's group must already exist, since no group is created here; for example, a
        // group 'Archive' missing from groups fails the update at this file.
        const bool known = std::any_of(groups.begin(), groups.end(), [&](const QString& g) { return SameGroup(g, f->FileGroup()); });
        if (!known)
            return fail(dataStep, FormatMessage(QStringLiteral("Cannot add database data files. %s"),
                                                {QStringLiteral("Cannot find file group '") + f->FileGroup() + QLatin1Char('\'')}));
        try {
            RunInMaster(QStringLiteral("ALTER DATABASE %1 ADD FILE %2 TO FILEGROUP %3")
                            .arg(db, dmo::FileSpec(LibraryFileOf(*f, nullptr)), dmo::QuoteName(f->FileGroup())));
        } catch (...) {
            return fail(dataStep, FormatMessage(QStringLiteral("Cannot add database data files. %s"), {CurrentExceptionMessage()}));
        }
        // Clearing Modified as well keeps a file just added out of the modify loop below.
        f->New = false;
        f->Modified = false;
    }
    for (const auto& f : files.DataFiles) {
        if (!f->Modified)
            continue;
        const dmo::DBFile* existing = FindLibraryFile(current, f->Name(), false);
        if (!existing)
            return fail(dataStep, FormatMessage(QStringLiteral("Cannot get database file '%s'. %s"),
                                                {f->Name(), QStringLiteral("Cannot find file '") + f->Name() + QLatin1Char('\'')}));
        try {
            // The record starts from the server's record, so an existing file keeps its stored
            // name and location; an empty batch from ModifyFileSql is skipped.
            const QString sql = dmo::ModifyFileSql(database, *existing, LibraryFileOf(*f, existing));
            if (!sql.isEmpty())
                RunInMaster(sql);
        } catch (...) {
            return fail(dataStep, FormatMessage(QStringLiteral("Cannot update data file. %s"), {CurrentExceptionMessage()}));
        }
        f->Modified = false;
    }
    const QString logStep = QStringLiteral("Cannot update log files. %s");
    for (const auto& f : files.LogFiles) {
        if (!f->New)
            continue;
        try {
            RunInMaster(QStringLiteral("ALTER DATABASE %1 ADD LOG FILE %2").arg(db, dmo::FileSpec(LibraryFileOf(*f, nullptr))));
        } catch (...) {
            return fail(logStep, FormatMessage(QStringLiteral("Cannot add database log files. %s"), {CurrentExceptionMessage()}));
        }
        f->New = false;
        f->Modified = false;
    }
    for (const auto& f : files.LogFiles) {
        if (!f->Modified)
            continue;
        // Searches only log records, so a data file with the same name never matches.
        const dmo::DBFile* existing = FindLibraryFile(current, f->Name(), true);
        if (!existing)
            return fail(logStep, QStringLiteral("Cannot find log file '") + f->Name() + QLatin1Char('\''));
        try {
            const QString sql = dmo::ModifyFileSql(database, *existing, LibraryFileOf(*f, existing));
            if (!sql.isEmpty())
                RunInMaster(sql);
        } catch (...) {
            return fail(logStep, FormatMessage(QStringLiteral("Cannot update log file. %s"), {CurrentExceptionMessage()}));
        }
        f->Modified = false;
    }
    // Removals are forgotten only after every step succeeds; after a failure the list is kept, and
    // a retry skips files the server no longer lists.
    files.RemovedDataFiles.clear();
    return true;
}

bool TSQLServer::DeleteDatabase(const QString& name)
{
    Clear();
    const QString format = QStringLiteral("Cannot delete the database '%s'. %s");
    // The reason shown is whatever error message is current after the lookup.
    if (FindDatabaseIndex(name) < 0) {
        SetError(ErrorCode::Failure, FormatMessage(format, {name, ErrorMessage()}));
        return false;
    }
    try {
        RunInMaster(QStringLiteral("DROP DATABASE ") + dmo::QuoteName(name));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {name, CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

// Trims each path, drops blanks and drops later duplicates that differ only in case, keeping the
// first spelling and the order: [' a.mdf', 'A.MDF', ''] gives ['a.mdf'].
QStringList TSQLServer::AttachFileList(const QStringList& files)
{
    QStringList list;
    QSet<QString> seen;
    for (const QString& raw : files) {
        const QString file = raw.trimmed();
        if (file.isEmpty() || seen.contains(file.toLower()))
            continue;
        seen.insert(file.toLower());
        list << file;
    }
    return list;
}

QString TSQLServer::AttachSql(const QString& name, const QStringList& files)
{
    // File parameters are numbered from 1 in list order, so two files give @filename1 and
    // @filename2 after @dbname.
    QStringList arguments{QStringLiteral("@dbname = ") + dmo::QuoteString(name.trimmed())};
    const QStringList list = AttachFileList(files);
    for (qsizetype i = 0; i < list.size(); ++i)
        arguments << QStringLiteral("@filename%1 = ").arg(i + 1) + dmo::QuoteString(list[i]);
    return QStringLiteral("EXEC master.dbo.sp_attach_db ") + arguments.join(QStringLiteral(", "));
}

bool TSQLServer::AttachDatabase(const QString& name, const QStringList& files)
{
    Clear();
    const QString format = QStringLiteral("Cannot attach database '%s'. %s.");
    const QStringList list = AttachFileList(files);
    // The 1..16 range is checked on the cleaned list, so 20 entries with 5 duplicates pass as 15;
    // AttachSql cleans the list again, which changes nothing.
    if (list.isEmpty() || list.size() > 16) {
        SetError(ErrorCode::Failure, FormatMessage(format, {name, QStringLiteral("Between 1 and 16 database files are needed")}));
        return false;
    }
    try {
        RunInMaster(AttachSql(name, list));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {name, CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

bool TSQLServer::DetachDatabase(const QString& name)
{
    Clear();
    try {
        RunInMaster(QStringLiteral("EXEC master.dbo.sp_detach_db @dbname = %1, @skipchecks = N'false'").arg(dmo::QuoteString(name)));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot detach database '%s'. %s"), {name, CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

QString TSQLServer::ShrinkSql(const TShrinkParams& params)
{
    // The free space percent is clamped to 0..100, so 150 becomes 100 and -5 becomes 0.
    QString sql = QStringLiteral("DBCC SHRINKDATABASE (%1, %2").arg(dmo::QuoteString(params.DatabaseName)).arg(qBound(0, params.FreeSpacePercent, 100));
    // Any other truncate mode adds no option.
    if (params.TruncateMode == TShrinkParams::NoTruncate)
        sql += QStringLiteral(", NOTRUNCATE");
    else if (params.TruncateMode == TShrinkParams::TruncateOnly)
        sql += QStringLiteral(", TRUNCATEONLY");
    return sql + QLatin1Char(')');
}

bool TSQLServer::ShrinkDatabase(const TShrinkParams& params)
{
    Clear();
    const QString format = QStringLiteral("Cannot shrink database '%s'. %s.");
    if (!FindDatabase(params.DatabaseName)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {params.DatabaseName, QStringLiteral("Cannot find database")}));
        return false;
    }
    try {
        RunInMaster(ShrinkSql(params));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {params.DatabaseName, CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

bool TSQLServer::TruncateLog(const QString& name)
{
    Clear();
    const QString format = QStringLiteral("Cannot truncate trunsaction log. %s.");
    if (!FindDatabase(name)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("cannot find database: ") + name}));
        return false;
    }
    try {
        RunInMaster(QStringLiteral("BACKUP LOG %1 WITH TRUNCATE_ONLY").arg(dmo::QuoteName(name)));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

bool TSQLServer::GetDatabaseSpace(const QString& name, double& sizeMB, double& availableMB)
{
    Clear();
    const QString format = QStringLiteral("Cannot load database details. %s.");
    if (!FindDatabase(name)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find database '") + name + QLatin1Char('\'')}));
        return false;
    }
    try {
        // "12.50 MB" and "3.20 MB" as the server's space report gives them
        const auto result = m_server->connection()->runIn(name, QStringLiteral("EXEC sp_spaceused"));
        // The space report runs in the database itself, not in master; the first row of the first
        // result set gives the size in column 1 and the unallocated space in column 2.
        const auto& row = result.resultSets.value(0).rows.value(0);
        // Only the text before the first space is parsed, so '12.50 MB' gives 12.5.
        sizeMB = row.value(1).toString().section(QLatin1Char(' '), 0, 0).toDouble();
        // A negative available space is reported as 0.
        availableMB = qMax(0.0, row.value(2).toString().section(QLatin1Char(' '), 0, 0).toDouble());
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

namespace {

// Each path becomes a DISK = entry with a quoted string, and the entries are joined by commas.
QString DeviceList(const QStringList& files)
{
    QStringList devices;
    for (const QString& f : files)
        devices << QStringLiteral("DISK = ") + dmo::QuoteString(f);
    return devices.join(QStringLiteral(", "));
}

} // namespace

QString TSQLServer::BackupSql(const TBackupParams& params)
{
    // INIT overwrites the backup sets already on the devices and NOINIT appends to them; STATS = 5
    // asks for progress messages at every 5 percent, which reach the sink through RunWithProgress.
    return QStringLiteral("BACKUP DATABASE %1 TO %2 WITH %3, NAME = %4, DESCRIPTION = %5, STATS = 5")
        .arg(dmo::QuoteName(params.DatabaseName), DeviceList(params.Files()), params.Init ? QStringLiteral("INIT") : QStringLiteral("NOINIT"),
             dmo::QuoteString(params.BackupSetName), dmo::QuoteString(params.BackupSetDescription));
}

QString TSQLServer::RestoreSql(const TBackupParams& params, bool replace)
{
    // Action 2 restores the log and any other value restores the database; REPLACE is added only
    // when replace is true.
    return QStringLiteral("RESTORE %1 %2 FROM %3 WITH STATS = 5%4")
        .arg(params.Action == 2 ? QStringLiteral("LOG") : QStringLiteral("DATABASE"), dmo::QuoteName(params.DatabaseName),
             DeviceList(params.Files()), replace ? QStringLiteral(", REPLACE") : QString());
}

// Unlike RunInMaster, this does not throw: the failure text goes into reason and false is
// returned.
bool TSQLServer::RunWithProgress(const QString& batch, IZanBackupSink* sink, QString& reason)
{
    if (!m_connected || !m_server) {
        reason = QStringLiteral("Server is not connected.");
        return false;
    }
    try {
        auto& connection = *m_server->connection();
        // The shared connection is left on master after the call.
        connection.useDatabase(QStringLiteral("master"));
        TBackupMessageSink messages(sink);
        connection.session().execute(batch, messages);
        // Errors can arrive as server messages without an exception; any collected error fails the
        // run, joined with CRLF.
        if (!messages.Errors.isEmpty()) {
            reason = messages.Errors.join(QStringLiteral("\r\n"));
            return false;
        }
    } catch (...) {
        reason = CurrentExceptionMessage();
        return false;
    }
    return true;
}

bool TSQLServer::BackupDatabase(const TBackupParams& params, IZanBackupSink* sink)
{
    Clear();
    QString reason;
    // With no device the batch never runs, and the error path below reports this reason.
    if (params.Files().isEmpty())
        reason = QStringLiteral("No backup file given");
    if (reason.isEmpty() && RunWithProgress(BackupSql(params), sink, reason))
        return true;
    SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot backup database '%s'. %s."), {params.DatabaseName, reason}));
    return false;
}

bool TSQLServer::RestoreDatabase(const TBackupParams& params, bool replace, IZanRestoreSink* sink)
{
    Clear();
    QString reason;
    if (params.Files().isEmpty())
        reason = QStringLiteral("No backup file given");
    if (reason.isEmpty() && RunWithProgress(RestoreSql(params, replace), sink, reason))
        return true;
    SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot restore database '%s'. %s."), {params.DatabaseName, reason}));
    return false;
}

bool TSQLServer::GetSQLRootPath(QString& path)
{
    Clear();
    path.clear();
    try {
        if (!m_connected || !m_server)
            throw std::runtime_error("Server is not connected.");
        // The registry value read through the server arrives in column 1 of the first row.
        const auto result = m_server->connection()->runIn(
            QStringLiteral("master"), QStringLiteral("EXEC master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                                                     "N'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', N'SQLDataRoot'"));
        path = result.resultSets.value(0).rows.value(0).value(1).toString().trimmed();
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot read the server's folder. %s"), {CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

// Sets result only when the chosen column of the first row equals 1; result stays false after any
// failure.
bool TSQLServer::FileExistColumn(const QString& path, int column, bool& result)
{
    Clear();
    result = false;
    try {
        if (!m_connected || !m_server)
            throw std::runtime_error("Server is not connected.");
        const auto answer = m_server->connection()->runIn(QStringLiteral("master"),
                                                          QStringLiteral("EXEC master.dbo.xp_fileexist ") + dmo::QuoteString(path));
        result = answer.resultSets.value(0).rows.value(0).value(column).toInt() == 1;
    } catch (...) {
        SetError(ErrorCode::Failure, CurrentExceptionMessage());
        return false;
    }
    return true;
}

bool TSQLServer::ServerFolderExists(const QString& folder, bool& exists)
{
    // Column 1 of the row reports a directory and column 0 a file.
    return FileExistColumn(folder, 1, exists);
}

bool TSQLServer::ServerFileExists(const QString& file, bool& exists)
{
    return FileExistColumn(file, 0, exists);
}

} // namespace tessaly
