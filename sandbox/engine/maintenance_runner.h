// Runs maintenance statements and the procedures on database files for a session.
#pragma once

#include <functional>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "platform/sql/session.h"
#include "sandbox/engine/backup_file.h"
#include "sandbox/engine/execution_context.h"
#include "sandbox/engine/maintenance_statement.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/server_paths.h"

struct sqlite3;

namespace tessaly::sandbox {

// A row of a database's sysfiles with its file group's name.
struct DatabaseFile {
    int fileid = 0;
    int groupid = 0;
    qint64 size = 0;    // 8 KB pages
    qint64 maxsize = -1;
    qint64 growth = 0;
    int status = 0;
    QString name;
    QString filename;
    QString groupname;
    bool isLog() const { return (status & 0x40) != 0; }
};

// Runs one maintenance statement or procedure for a session: backups and restores, attaching and
// detaching, database files and options, and the DBCC commands on them.
class MaintenanceRunner {
public:
    MaintenanceRunner(ExecutionContext& session, sql::ResultSink& sink, int line);

    void run(const MaintenanceCommand& cmd);
    // the procedures on database files
    void attachDatabase(const QString& name, const QStringList& files);
    void detachDatabase(const QString& name);
    void helpDb(const QString& name);
    void helpFile(const QString& name);
    void spaceUsed(const QString& object);

private:
    // engine_maintenance.cpp: backups, restores, attach and detach
    void backup(const MaintenanceCommand& cmd);
    void restore(const MaintenanceCommand& cmd);
    void restoreListing(const MaintenanceCommand& cmd);
    QString restoreTarget(const MaintenanceCommand& cmd, const BackupSet& set, const QString& name, const DatabaseEntry* existing,
                          QHash<QString, QString>* moved);
    QString backupDevice(const MaintenanceCommand& cmd);
    QList<BackupSet> readSets(const QString& path, const QString& device);
    // copies the main database of `from` into `to` with SQLite's online backup, reporting STATS
    void copyDatabase(sqlite3* from, sqlite3* to, int stats, const QString& what);

    // engine_database_files.cpp: ALTER DATABASE, the help procedures, DBCC
    void alterDatabase(const MaintenanceCommand& cmd);
    void alterFiles(const MaintenanceCommand& cmd, const QString& schema);
    void alterOptions(const MaintenanceCommand& cmd, const DatabaseEntry& entry);
    void renameDatabase(const DatabaseEntry& entry, const QString& newName);
    void dbcc(const MaintenanceCommand& cmd);
    void shrink(const DatabaseEntry& entry, const QString& schema, int fileid, int percent, qint64 targetPages, const QString& mode);
    void checkDb(const MaintenanceCommand& cmd);
    void dbReindex(const MaintenanceCommand& cmd);

public:
    // shared helpers
    QString value(const QString& expression);
    QVariant rawValue(const QString& expression);
    DatabaseEntry requireDatabase(const QString& name);
    QString schemaOf(const DatabaseEntry& entry);
    bool usedByOthers(const QString& database) const;
    void detachEverywhereHere(const QString& database);
    void info(int number, const QString& text);
    void requireNoTransaction(const QString& statement);
    void requireDatabaseOwner(const DatabaseEntry& entry, int number, const QString& text);
    bool canCreateDatabases();
    QList<DatabaseFile> files(const QString& schema);
    qint64 usedPages(const QString& schema); // 8 KB pages the SQLite file uses (free pages excluded)
    qint64 filePages(const QString& path);   // 8 KB pages of a file on disk
    qint64 dataFilePages(const DatabaseEntry& entry); // its data file's, the engine's own indexes left out
    static qint64 pagesOf(qint64 bytes);
    QString databaseOption(const QString& schema, const QString& key);
    void setDatabaseOption(const QString& schema, const QString& key, const QString& value);
    int status(const DatabaseEntry& entry, bool second);
    ServerPaths paths() const;

private:
    ExecutionContext& m_s;
    sql::ResultSink& m_sink;
    int m_line;
};

} // namespace tessaly::sandbox
