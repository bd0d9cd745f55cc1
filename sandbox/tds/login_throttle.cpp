/*
 * Counts failed logins per address and turns repeats into a growing delay. failed, succeeded and
 * trackedAddresses each lock one mutex around the map; success removes the address, and a count
 * idle for over a minute starts again from zero. Above 4096 entries idle ones are swept at most
 * once a second, and at 65536 the map is emptied.
 */
#include "sandbox/tds/login_throttle.h"

#include <algorithm>

namespace tessaly::sandbox::tds {

namespace {
constexpr auto ForgetAfter = std::chrono::minutes(1);
constexpr int PruneAbove = 4096;    // addresses kept before stale ones are swept
constexpr int HardLimit = 65536;    // beyond this (a spread attack) the table starts over
} // namespace

LoginFailureThrottle::LoginFailureThrottle(std::chrono::milliseconds maxDelay, int freeFailures)
    : m_maxDelay(std::max(maxDelay, std::chrono::milliseconds(0))), m_freeFailures(std::max(freeFailures, 0))
{
}

std::chrono::milliseconds LoginFailureThrottle::failed(const QString& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_entries.size() > PruneAbove && now - m_lastSweep > std::chrono::seconds(1)) {
        forgetStale(now);
        m_lastSweep = now;
    }
    if (m_entries.size() >= HardLimit)
        m_entries.clear();
    Entry& e = m_entries[address];
    if (e.failures > 0 && now - e.last > ForgetAfter)
        e.failures = 0;
    // Saturates at 2^20 so the count cannot overflow.
    e.failures = std::min(e.failures + 1, 1 << 20);
    e.last = now;
    const int excess = e.failures - m_freeFailures;
    if (excess <= 0 || m_maxDelay.count() == 0)
        return std::chrono::milliseconds(0);
    // a sixteenth of the ceiling, doubling with each further failure
    const int64_t step = std::max<int64_t>(1, m_maxDelay.count() / 16);
    // With a 2000 ms ceiling and no free failures, step is 125: excess 1 to 5 waits 125, 250, 500,
    // 1000, 2000 ms, and beyond that 2000.
    const int64_t delay = excess > 5 ? m_maxDelay.count() : std::min<int64_t>(m_maxDelay.count(), step << (excess - 1));
    return std::chrono::milliseconds(delay);
}

void LoginFailureThrottle::succeeded(const QString& address)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove(address);
}

int LoginFailureThrottle::trackedAddresses() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

void LoginFailureThrottle::forgetStale(Clock::time_point now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = now - it->last > ForgetAfter ? m_entries.erase(it) : std::next(it);
}

} // namespace tessaly::sandbox::tds
