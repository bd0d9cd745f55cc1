// The shared state of an instance folder: databases, live sessions, locks and the error log.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "sandbox/engine/database_locks.h"

struct sqlite3;

namespace tessaly::sandbox {

class Agent;

// A database of the instance: its id and file.
struct DatabaseEntry {
    QString name;
    int dbid = 0;
    QString file; // absolute path of the SQLite file
};

// A live session as sysprocesses and KILL see it.
struct ProcessInfo {
    int spid = 0;
    QString login;
    QString database;
    QString program;
    QString host;
    QDateTime loginTime;
    QString status;
    QString command;
    std::function<void()> kill; // ends the session's running batch and closes it
};

// The shared state of one instance folder.
class InstanceImpl {
public:
    explicit InstanceImpl(QString folder);
    ~InstanceImpl();

    // Creates master, model, msdb and tempdb with the given sa password.
    void initialise(const QString& saPassword);
    // Opens an existing instance: recreates tempdb, rotates the error log, loads the databases.
    void start();

    QString folder() const { return m_folder; }
    QString serverName() const { return m_serverName; }

    // A new SQLite connection with the engine's settings and master attached as "d1".
    sqlite3* openConnection() const;

    QList<DatabaseEntry> databases() const;
    bool findDatabase(const QString& name, DatabaseEntry* out) const;
    bool findDatabase(int dbid, DatabaseEntry* out) const;
    void addDatabase(const DatabaseEntry& entry);
    void removeDatabase(const QString& name);
    QString dataFilePath(const QString& databaseName) const;

    int allocateSpid();
    void registerProcess(const ProcessInfo& info);
    void updateProcess(int spid, const QString& database, const QString& status, const QString& command);
    void unregisterProcess(int spid);
    QList<ProcessInfo> processes() const;
    // Waits until `ready` holds for the process `spid` (given null once it is gone), or `limit`
    // passes; true when it held. Wakes on every change of the live processes.
    bool waitForProcess(int spid, const std::function<bool(const ProcessInfo*)>& ready, std::chrono::milliseconds limit) const;
    bool killProcess(int spid);

    void log(const QString& source, const QString& text);
    QString logFolder() const;

    // Password hashes (PBKDF2-HMAC-SHA256, salted).
    static QByteArray hashPassword(const QString& password);
    static bool verifyPassword(const QString& password, const QByteArray& stored);

    std::mutex& ddlMutex() { return m_ddl; }
    DatabaseLocks& locks() { return m_locks; }

    // Moves on with every change of logins, users, roles or permissions, so that sessions drop
    // what they know of them.
    quint64 securityVersion() const { return m_securityVersion; }
    // Moves on each time a session commits a schema change: the others drop what they cached of it.
    quint64 schemaVersion() const { return m_schemaVersion; }
    quint64 schemaChanged() { return ++m_schemaVersion; }
    void securityChanged() { ++m_securityVersion; }

    // Moves on with every change of what the executor keeps per table (triggers, columns, bindings),
    // and when a transaction that made such a change ends, so that sessions read them again.
    quint64 tableFactsVersion() const { return m_tableFactsVersion.load(std::memory_order_relaxed); }
    void tableFactsChanged() { ++m_tableFactsVersion; }

    // The longest a WAITFOR may wait, so that no batch sleeps the sandbox away.
    int waitForLimitSeconds() const { return m_waitForLimitSeconds; }
    void setWaitForLimitSeconds(int seconds) { m_waitForLimitSeconds = seconds; }

    // The instance's job agent while it lives (the instance owns it), else none.
    Agent* agent() const { return m_agent.load(); }
    void setAgent(Agent* agent) { m_agent.store(agent); }

private:
    // Re-bases the files a moved or copied instance still names in its old folder onto this one;
    // returns the old folder, or nothing when the instance is where it was made.
    QString rebaseDatabaseFiles(sqlite3* db);
    void loadDatabases(sqlite3* db);
    void rotateLog();

    QString m_folder;
    QString m_serverName;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_processesChanged;
    std::mutex m_logMutex;
    std::mutex m_ddl;
    DatabaseLocks m_locks;
    QHash<QString, DatabaseEntry> m_databases; // by lower-case name
    QHash<int, ProcessInfo> m_processes;
    int m_nextSpid = 51;
    std::atomic<int> m_waitForLimitSeconds{600};
    std::atomic<quint64> m_securityVersion{0};
    std::atomic<quint64> m_tableFactsVersion{0};
    std::atomic<quint64> m_schemaVersion{0};
    std::atomic<Agent*> m_agent{nullptr};
};

} // namespace tessaly::sandbox
