// Per-database write locks of an instance: one writer a database, the others queue with time-outs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <QHash>

namespace tessaly::sandbox {

// The write locks of an instance's databases: one session at a time writes a database, from its
// first write until its transaction ends, and the others queue for it. SQLite allows one writer per
// file as well; queueing here first lets a writer wait as long as its session's LOCK_TIMEOUT says,
// and tells a real deadlock (sessions waiting on each other in a cycle) from a busy database.
class DatabaseLocks {
public:
    enum class Outcome { Granted, TimedOut, Deadlock, Cancelled };

    // Takes the write lock on `dbid` for session `spid` (at once when the session holds it already).
    // Waits at most `timeoutMs` (negative: for ever) while another session holds it; gives up when
    // `cancelled` becomes true and wake() is called, or when waiting would close a cycle of waiting
    // sessions (the requester is the victim). `waited` says whether it had to wait.
    Outcome acquire(int spid, int dbid, int timeoutMs, const std::atomic<bool>& cancelled, bool* waited = nullptr);
    // Gives back every lock the session holds (its transaction ended, or it closed).
    void releaseAll(int spid);
    bool holds(int spid, int dbid) const;
    // The session `spid` waits for, or 0.
    int blockerOf(int spid) const;
    // Lets waiters look at their cancel flags again.
    void wake();

private:
    bool closesCycle(int spid, int dbid) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<int, int> m_owner;   // dbid → spid holding its write lock
    QHash<int, int> m_waiting; // spid → dbid it waits for
};

} // namespace tessaly::sandbox
