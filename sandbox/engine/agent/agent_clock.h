// The agent's clock: the system's, or one that tests set and advance by hand.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <QDateTime>

namespace tessaly::sandbox {

// What time it is for the agent, and how long to wait in real time for a moment on its clock.
class AgentClock {
public:
    virtual ~AgentClock() = default;
    virtual QDateTime now() const = 0;
    // How long to wait in real time before `moment` comes; a clock moved by hand says "until I move".
    virtual std::chrono::milliseconds realWaitUntil(const QDateTime& moment) const = 0;
    // Called (from any thread) whenever the clock jumps; the agent passes its wake-up.
    void setListener(std::function<void()> listener)
    {
        std::lock_guard lock(m_listenerMutex);
        m_listener = std::move(listener);
    }

protected:
    void notifyMoved()
    {
        std::function<void()> listener;
        {
            std::lock_guard lock(m_listenerMutex);
            listener = m_listener;
        }
        if (listener)
            listener();
    }

private:
    std::mutex m_listenerMutex;
    std::function<void()> m_listener;
};

// The system's local time.
class SystemAgentClock : public AgentClock {
public:
    QDateTime now() const override;
    std::chrono::milliseconds realWaitUntil(const QDateTime& moment) const override;
};

// A clock that stands still until it is set or advanced: schedules fire when a test moves it.
class ManualAgentClock : public AgentClock {
public:
    explicit ManualAgentClock(const QDateTime& start);
    QDateTime now() const override;
    std::chrono::milliseconds realWaitUntil(const QDateTime& moment) const override;
    void set(const QDateTime& moment);
    void advance(qint64 seconds);

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
};

} // namespace tessaly::sandbox
