// Writers queue for a database's write lock before SQLite sees their statement: a busy database is
// waited for (SET LOCK_TIMEOUT), and only sessions waiting on each other in a cycle are deadlocked.
#include <sqlite3.h>

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

bool EngineSession::lockForWrite(const Plan& plan)
{
    if (plan.target.temporary || plan.target.schema == QLatin1String("temp"))
        return false; // #tables and table variables belong to the session alone
    int dbid = 0;
    if (plan.target.schema.startsWith(u'd'))
        dbid = plan.target.schema.mid(1).toInt();
    if (dbid == 0) {
        DatabaseEntry current;
        if (!m_impl.findDatabase(m_database, &current))
            return false;
        dbid = current.dbid;
    }
    DatabaseLocks& locks = m_impl.locks();
    if (locks.holds(m_spid, dbid))
        return false;
    const QByteArray schema = QStringLiteral("d%1").arg(dbid).toUtf8();
    const bool readBefore = !sqlite3_get_autocommit(m_db) && sqlite3_txn_state(m_db, schema.constData()) == SQLITE_TXN_READ;
    bool waited = false;
    switch (locks.acquire(m_spid, dbid, m_lockTimeoutMs, m_cancelled, &waited)) {
    case DatabaseLocks::Outcome::Granted:
        break;
    case DatabaseLocks::Outcome::TimedOut:
        throw SqlError(1222, 16, QStringLiteral("Lock request time out period exceeded."), Abort::Statement, 52);
    case DatabaseLocks::Outcome::Deadlock:
        throw SqlError(1205, 13, QStringLiteral("Transaction (Process ID %1) was deadlocked on lock resources with another "
                                                "process and has been chosen as the deadlock victim. Rerun the transaction.").arg(m_spid),
                       Abort::BatchAndRollback, 45);
    case DatabaseLocks::Outcome::Cancelled:
        throw SqliteFailure(SQLITE_INTERRUPT, QStringLiteral("interrupted"));
    }
    // The transaction read this database before it held the lock: another writer may have committed
    // since, and SQLite refuses a write on a stale snapshot. A transaction that has written nothing
    // yet loses nothing by starting again; its plan is rebuilt on the fresh snapshot.
    (void)waited;
    if (!readBefore || sqlite3_txn_state(m_db, nullptr) == SQLITE_TXN_WRITE)
        return false;
    execSql(m_db, QStringLiteral("COMMIT"));
    execSql(m_db, QStringLiteral("BEGIN"));
    m_tableCache.clear();
    return true;
}

void EngineSession::releaseLocksIfIdle()
{
    if (!m_db || sqlite3_get_autocommit(m_db))
        m_impl.locks().releaseAll(m_spid);
}

} // namespace tessaly::sandbox
