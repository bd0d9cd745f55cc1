/*
 * Starts the poller with a 250 ms interval and a clock taken from steady_clock, cut to 32 bits.
 * Each tick reads the state once and stops the timer whenever finished is emitted.
 */
#include "server/agent_state_poller.h"

#include <chrono>

namespace tessaly {

TAgentStatePoller::TAgentStatePoller(StateReader reader, QObject* parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_ticks([] {
        using namespace std::chrono;
        // The cast wraps about every 49.7 days (2^32 ms), which Elapsed absorbs.
        return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    })
{
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &TAgentStatePoller::Tick);
}

void TAgentStatePoller::Start(int target)
{
    m_target = target;
    m_started = m_ticks();
    m_timer.start();
}

void TAgentStatePoller::Cancel()
{
    // Stops the wait without emitting finished.
    m_timer.stop();
}

void TAgentStatePoller::Tick()
{
    int state = 0;
    if (!m_reader(state)) {
        m_timer.stop();
        emit finished(false);
        return;
    }
    m_state = state;
    if (state == m_target) {
        m_timer.stop();
        emit finished(true);
    } else if (Elapsed(m_started, m_ticks()) > Limit) {
        m_timer.stop();
        emit finished(false);
    }
}

} // namespace tessaly
