// The sandbox's job agent: the service state xp_servicecontrol sees, its scheduler, and the job runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "sandbox/engine/agent/agent_clock.h"
#include "sandbox/engine/agent/job_schedule.h"

struct sqlite3;

namespace tessaly::sandbox {

class Instance;
struct JobRun;
class MsdbTables;

enum class AgentState { Stopped, Starting, Running, Stopping };

// Who asks the agent to run a job, and from which step.
struct JobRunRequest {
    QString jobId;       // canonical upper-case text
    QString jobName;
    QString invokedBy;   // "User sa", "Schedule 3 (nightly)"
    QString requester;   // the login that asked, or the agent itself
    int startStepId = 0; // 0: the job's start step
};

// The agent of one instance. It runs T-SQL job steps as the job's owner on sessions of its own,
// writes the job history, and fires schedules by its clock. It is running once made; the instance
// that owns it stops it (and every run) before it closes. Thread-safe.
class Agent {
public:
    explicit Agent(Instance& instance);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // Replaces the clock (tests give one they move by hand); schedules are read again.
    void setClock(std::shared_ptr<AgentClock> clock);
    std::shared_ptr<AgentClock> clock() const;
    // Seconds a start or a stop of the service takes on the clock.
    static constexpr int TransitionSeconds = 1;

    AgentState state();
    static QString stateText(AgentState state); // "Running." …
    // xp_servicecontrol 'start' / 'stop': empty when accepted, else the service's refusal.
    QString requestStart();
    QString requestStop();

    enum class StartOutcome { Started, AgentNotRunning, AlreadyRunning };
    // Starts a run of the job; `runningBy` names who started the run that refuses a second one.
    StartOutcome startJob(const JobRunRequest& request, QString* runningBy = nullptr);
    // Asks the job's run to stop; false when the job is not running.
    bool stopJob(const QString& jobId, const QString& byLogin);
    // Whether the job runs now, and which step (1-based, 0 between steps).
    bool isRunning(const QString& jobId, int* step = nullptr) const;

    // Jobs, schedules or targets changed: the scheduler reads them again.
    void schedulesChanged();

    // Runs finished since the agent was made; tests wait on them rather than on time.
    quint64 completedRuns() const;
    bool waitForCompletedRuns(quint64 count, std::chrono::milliseconds limit) const;

private:
    struct Due {
        int scheduleId = 0;
        QString jobId;
        QString jobName;
        QString scheduleName;
        ScheduleFrequency frequency;
        std::optional<QDateTime> next;
    };

    void schedulerLoop();
    void wakeAll();
    void fire(const Due& due, const QDateTime& now);
    // Runs `work` on the agent's tables through a session of its own, opened for the purpose.
    void withSchedulesTables(const std::function<void(sqlite3*, MsdbTables&)>& work);
    void advanceStateLocked(const QDateTime& now);
    void loadSchedules(const QDateTime& now, bool agentStarted);
    void runJob(const std::shared_ptr<JobRun>& run);
    void finishRun(const std::shared_ptr<JobRun>& run);
    void cancelRunsLocked(const QString& byLogin);
    void joinFinished();

    Instance& m_instance;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;        // the scheduler's
    mutable std::condition_variable m_runsChanged; // runs started or finished
    std::shared_ptr<AgentClock> m_clock;
    AgentState m_state = AgentState::Running;
    QDateTime m_transitionEnds;
    bool m_shutdown = false;
    bool m_reload = true;
    bool m_startedNow = false; // schedules "when the agent starts" fire on the next pass
    quint64 m_wakeups = 0;
    QHash<QString, std::shared_ptr<JobRun>> m_runs; // by job id
    std::vector<std::thread> m_finished;
    QList<Due> m_schedules;
    quint64 m_completed = 0;
    std::thread m_scheduler;
};

} // namespace tessaly::sandbox
