// Per-database write locks with waiting, time-outs and deadlock detection over the wait-for graph.
#include "sandbox/engine/database_locks.h"

namespace tessaly::sandbox {

// A session that already owns the database is granted again straight away. Locks are re-entrant
// per spid.
DatabaseLocks::Outcome DatabaseLocks::acquire(int spid, int dbid, int timeoutMs, const std::atomic<bool>& cancelled,
                                              bool* waited)
{
    if (waited)
        *waited = false;
    std::unique_lock lock(m_mutex);
    auto free = [&] {
        const auto it = m_owner.constFind(dbid);
        return it == m_owner.constEnd() || *it == spid;
    };
    if (!free()) {
        if (waited)
            *waited = true;
        // The deadlock check runs before waiting, so only the request that would close the cycle
        // gets Deadlock.
        if (closesCycle(spid, dbid))
            return Outcome::Deadlock;
        if (cancelled)
            return Outcome::Cancelled;
        // A zero timeout never waits and fails at once if another session holds the lock.
        if (timeoutMs == 0)
            return Outcome::TimedOut;
        // The request is recorded while waiting so that closesCycle and blockerOf in other
        // sessions can follow it.
        m_waiting.insert(spid, dbid);
        const auto ready = [&] { return free() || cancelled.load(); };
        // A negative timeout waits until the lock is free or the request is cancelled.
        if (timeoutMs < 0)
            m_changed.wait(lock, ready);
        else
            m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        m_waiting.remove(spid);
        // If the lock is still held after waking, cancellation takes precedence over the timeout.
        if (!free())
            return cancelled ? Outcome::Cancelled : Outcome::TimedOut;
    }
    m_owner.insert(dbid, spid);
    return Outcome::Granted;
}

// Following "waits for a database held by" from the holder of `dbid` leads back to `spid`.
bool DatabaseLocks::closesCycle(int spid, int dbid) const
{
    // An owner of 0 means the database is free and ends the chain. Capping the steps at the number
    // of waiters stops a cycle that excludes `spid` from looping forever. For example, if 5 holds
    // database 1 and waits for database 2 held by 7, a request from 7 for database 1 leads back to
    // 7.
    int holder = m_owner.value(dbid);
    for (int steps = 0; holder != 0 && steps <= m_waiting.size(); ++steps) {
        if (holder == spid)
            return true;
        const auto wanted = m_waiting.constFind(holder);
        if (wanted == m_waiting.constEnd())
            return false;
        holder = m_owner.value(*wanted);
    }
    return false;
}

void DatabaseLocks::releaseAll(int spid)
{
    {
        std::lock_guard lock(m_mutex);
        bool any = false;
        for (auto it = m_owner.begin(); it != m_owner.end();) {
            if (*it == spid) {
                it = m_owner.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        // When the session held nothing, nobody is woken.
        if (!any)
            return;
    }
    m_changed.notify_all();
}

bool DatabaseLocks::holds(int spid, int dbid) const
{
    std::lock_guard lock(m_mutex);
    return m_owner.value(dbid) == spid;
}

int DatabaseLocks::blockerOf(int spid) const
{
    std::lock_guard lock(m_mutex);
    const auto wanted = m_waiting.constFind(spid);
    // Returns 0 when the session is not waiting or the database it wants has no owner.
    return wanted == m_waiting.constEnd() ? 0 : m_owner.value(*wanted);
}

void DatabaseLocks::wake()
{
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

} // namespace tessaly::sandbox
