#pragma once

#include <cstdint>
#include <functional>
#include <QObject>
#include <QTimer>

namespace tessaly {

// Waits for the agent service to reach a state after a start or stop, without blocking: each tick of
// a timer reads the state once, and the wait ends when the state is reached or when more than
// `Limit` ms have passed on a 32-bit millisecond counter (the difference is taken modulo 2^32, so a
// counter that wraps during the wait still ends it in time).
class TAgentStatePoller : public QObject {
    Q_OBJECT
public:
    // Reads the state; false when it cannot (the wait ends as failed).
    using StateReader = std::function<bool(int& state)>;
    using TickCounter = std::function<std::uint32_t()>;
    static constexpr std::uint32_t Limit = 120000;

    explicit TAgentStatePoller(StateReader reader, QObject* parent = nullptr);

    // The clock (milliseconds, wrapping at 2^32); the system's monotonic clock unless set.
    void SetTickCounter(TickCounter counter) { m_ticks = std::move(counter); }
    void SetInterval(int milliseconds) { m_timer.setInterval(milliseconds); }

    void Start(int target);
    void Cancel();
    bool IsWaiting() const { return m_timer.isActive(); }
    int LastState() const { return m_state; }
    // Milliseconds from a to b on the wrapping counter.
    static std::uint32_t Elapsed(std::uint32_t from, std::uint32_t to) { return to - from; }

signals:
    // reached: the target state was read; false after the time limit or a failed read.
    void finished(bool reached);

private:
    void Tick();

    StateReader m_reader;
    TickCounter m_ticks;
    QTimer m_timer;
    std::uint32_t m_started = 0;
    int m_target = 0;
    int m_state = 0;
};

} // namespace tessaly
