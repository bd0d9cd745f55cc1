#pragma once

#include <chrono>
#include <mutex>
#include <QHash>
#include <QString>

namespace tessaly::sandbox::tds {

// Slows down password guessing: after a few failed logins from one address, each further failure
// from it is answered only after a delay that doubles up to a ceiling. A success answers at once
// and clears the address's count; failures older than a minute are forgotten.
class LoginFailureThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // `maxDelay` is the ceiling (zero: never delay); the first `freeFailures` cost nothing.
    explicit LoginFailureThrottle(std::chrono::milliseconds maxDelay, int freeFailures = 3);

    // Records a failed login from `address`; returns how long to wait before answering it.
    std::chrono::milliseconds failed(const QString& address, Clock::time_point now = Clock::now());
    void succeeded(const QString& address);
    int trackedAddresses() const;

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last;
    };
    void forgetStale(Clock::time_point now);

    const std::chrono::milliseconds m_maxDelay;
    const int m_freeFailures;
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    Clock::time_point m_lastSweep;
};

} // namespace tessaly::sandbox::tds
