// One run of a job: its steps followed by their actions, each step's history, and the job's outcome.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <QString>

#include "platform/sql/session.h"
#include "sandbox/engine/agent/agent.h"

namespace tessaly::sandbox {

// A run in progress, shared by the agent (which may stop it) and the thread that runs it.
struct JobRun {
    explicit JobRun(JobRunRequest r) : request(std::move(r)) {}

    const JobRunRequest request;
    std::thread thread;
    std::atomic<int> step{0};

    void requestStop(const QString& by);
    bool stopRequested() const { return m_stop.load(); }
    QString stoppedBy() const;
    // The session of the step running, which a stop cancels.
    void setCurrentSession(sql::Session* session);
    // Wakes a wait for a retry (the clock moved, or a stop came).
    void wake();
    // Waits until `moment` on the clock, or a stop; false when stopped.
    bool waitUntil(AgentClock& clock, const QDateTime& moment);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    quint64 m_wakeups = 0;
    std::atomic<bool> m_stop{false};
    QString m_stoppedBy;
    sql::Session* m_session = nullptr;
};

// Runs one job to its end on the calling thread.
void runJobSteps(Instance& instance, AgentClock& clock, JobRun& run);

} // namespace tessaly::sandbox
