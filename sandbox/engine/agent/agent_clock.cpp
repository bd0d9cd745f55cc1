// The agent's clocks: the system's, and one moved by hand.
#include "sandbox/engine/agent/agent_clock.h"

namespace tessaly::sandbox {

QDateTime SystemAgentClock::now() const
{
    return QDateTime::currentDateTime();
}

std::chrono::milliseconds SystemAgentClock::realWaitUntil(const QDateTime& moment) const
{
    // a long sleep is cut short so that a change of the system's time is noticed within a minute
    const qint64 ms = QDateTime::currentDateTime().msecsTo(moment);
    return std::chrono::milliseconds(qBound(qint64(0), ms, qint64(60000)));
}

ManualAgentClock::ManualAgentClock(const QDateTime& start) : m_now(start)
{
}

QDateTime ManualAgentClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::chrono::milliseconds ManualAgentClock::realWaitUntil(const QDateTime& moment) const
{
    return now() >= moment ? std::chrono::milliseconds(0) : std::chrono::milliseconds::max();
}

void ManualAgentClock::set(const QDateTime& moment)
{
    {
        std::lock_guard lock(m_mutex);
        m_now = moment;
    }
    notifyMoved();
}

void ManualAgentClock::advance(qint64 seconds)
{
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addSecs(seconds);
    }
    notifyMoved();
}

} // namespace tessaly::sandbox
