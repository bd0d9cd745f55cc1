// The agent's service state, its scheduler thread and the threads of the job runs.
#include "sandbox/engine/agent/agent.h"

#include "sandbox/engine/agent/job_run.h"
#include "sandbox/engine/agent/msdb_tables.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/instance.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

Agent::Agent(Instance& instance) : m_instance(instance), m_clock(std::make_shared<SystemAgentClock>())
{
    // Whenever the clock calls its listener, the scheduler and each run are woken.
    m_clock->setListener([this] { wakeAll(); });
    // read before any client connects, so that the agent's own session comes and goes unseen
    loadSchedules(m_clock->now(), true);
    // The schedules just read count as loaded, so the scheduler's first pass does not read them
    // again; m_reload starts true.
    m_reload = false;
    m_instance.impl().setAgent(this);
    // The scheduler thread starts last, once the schedules and the instance link are in place.
    m_scheduler = std::thread([this] { schedulerLoop(); });
}

Agent::~Agent()
{
    m_instance.impl().setAgent(nullptr);
    {
        std::unique_lock lock(m_mutex);
        m_shutdown = true;
        // Every run is asked to stop and the wakeup counter bumped under the lock, so the
        // scheduler's wait predicate sees the shutdown.
        cancelRunsLocked(QStringLiteral("the server shutting down"));
        ++m_wakeups;
    }
    m_wake.notify_all();
    // The scheduler is joined before waiting on runs, so it can fire no new job; each run thread
    // removes itself in finishRun, and the wait ends when none is left.
    m_scheduler.join();
    {
        std::unique_lock lock(m_mutex);
        m_runsChanged.wait(lock, [&] { return m_runs.isEmpty(); });
    }
    // Run threads only moved themselves to m_finished, since a thread cannot join itself; they are
    // joined here.
    joinFinished();
    // Cleared last so the clock no longer calls back into this object.
    m_clock->setListener(nullptr);
}

void Agent::setClock(std::shared_ptr<AgentClock> clock)
{
    {
        std::lock_guard lock(m_mutex);
        // The old clock's listener is removed before the swap, so that clock cannot call wakeAll
        // on this agent afterwards.
        m_clock->setListener(nullptr);
        m_clock = std::move(clock);
        m_clock->setListener([this] { wakeAll(); });
        m_reload = true;
        // A start or stop in progress is re-timed on the new clock, because its end was computed
        // from the old one.
        if (m_state == AgentState::Starting || m_state == AgentState::Stopping)
            m_transitionEnds = m_clock->now().addSecs(TransitionSeconds);
    }
    wakeAll();
}

std::shared_ptr<AgentClock> Agent::clock() const
{
    std::lock_guard lock(m_mutex);
    return m_clock;
}

void Agent::wakeAll()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_wakeups;
        for (const auto& run : std::as_const(m_runs))
            run->wake();
    }
    m_wake.notify_all();
}

// Transitions last TransitionSeconds on the agent's clock and complete lazily, whenever a caller
// or the scheduler looks at the state; a start requested at 10:00:00 reads as Starting until the
// clock reaches 10:00:01. Reaching Running marks a fresh start and a reload, so the next schedule
// reading fires start-up schedules.
void Agent::advanceStateLocked(const QDateTime& now)
{
    if (m_state == AgentState::Starting && now >= m_transitionEnds) {
        m_state = AgentState::Running;
        m_startedNow = true;
        m_reload = true;
    } else if (m_state == AgentState::Stopping && now >= m_transitionEnds) {
        m_state = AgentState::Stopped;
    }
}

AgentState Agent::state()
{
    std::lock_guard lock(m_mutex);
    advanceStateLocked(m_clock->now());
    return m_state;
}

QString Agent::stateText(AgentState state)
{
    switch (state) {
    case AgentState::Stopped: return QStringLiteral("Stopped.");
    case AgentState::Starting: return QStringLiteral("Starting.");
    case AgentState::Running: return QStringLiteral("Running.");
    case AgentState::Stopping: return QStringLiteral("Stopping.");
    }
    return QString();
}

QString Agent::requestStart()
{
    {
        std::lock_guard lock(m_mutex);
        advanceStateLocked(m_clock->now());
        if (m_state == AgentState::Running || m_state == AgentState::Starting)
            return QStringLiteral("StartService() returned error 1056, 'An instance of the service is already running.'");
        if (m_state == AgentState::Stopping)
            return QStringLiteral("StartService() returned error 1061, 'The service cannot accept control messages at this time.'");
        m_state = AgentState::Starting;
        m_transitionEnds = m_clock->now().addSecs(TransitionSeconds);
        ++m_wakeups;
    }
    // Wakes the scheduler so its wait is bounded by the transition's end.
    m_wake.notify_all();
    return QString();
}

QString Agent::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        advanceStateLocked(m_clock->now());
        if (m_state == AgentState::Stopped || m_state == AgentState::Stopping)
            return QStringLiteral("ControlService() returned error 1062, 'The service has not been started.'");
        if (m_state == AgentState::Starting)
            return QStringLiteral("ControlService() returned error 1061, 'The service cannot accept control messages at this time.'");
        m_state = AgentState::Stopping;
        m_transitionEnds = m_clock->now().addSecs(TransitionSeconds);
        // Runs are asked to stop as the stop begins; each leaves through finishRun on its own
        // thread.
        cancelRunsLocked(QStringLiteral("the SQLServerAgent service stopping"));
        ++m_wakeups;
    }
    m_wake.notify_all();
    return QString();
}

void Agent::cancelRunsLocked(const QString& byLogin)
{
    for (const auto& run : std::as_const(m_runs))
        run->requestStop(byLogin);
}

Agent::StartOutcome Agent::startJob(const JobRunRequest& request, QString* runningBy)
{
    // Finished run threads are joined first, outside the lock, so m_finished does not keep
    // growing.
    joinFinished();
    std::lock_guard lock(m_mutex);
    advanceStateLocked(m_clock->now());
    if (m_shutdown || m_state != AgentState::Running)
        return StartOutcome::AgentNotRunning;
    // A job has at most one run at a time; the invoker of the running one is reported.
    if (const auto existing = m_runs.value(request.jobId)) {
        if (runningBy)
            *runningBy = existing->request.invokedBy;
        return StartOutcome::AlreadyRunning;
    }
    auto run = std::make_shared<JobRun>(request);
    m_runs.insert(request.jobId, run);
    // finishRun takes the same mutex before moving run->thread, so it cannot see the thread object
    // before this assignment completes.
    run->thread = std::thread([this, run] { runJob(run); });
    return StartOutcome::Started;
}

bool Agent::stopJob(const QString& jobId, const QString& byLogin)
{
    std::lock_guard lock(m_mutex);
    const auto run = m_runs.value(jobId);
    if (!run)
        return false;
    // Only a request: the run stops on its own thread and is removed by finishRun, so isRunning
    // may still report it for a while.
    run->requestStop(QStringLiteral("User ") + byLogin);
    return true;
}

bool Agent::isRunning(const QString& jobId, int* step) const
{
    std::lock_guard lock(m_mutex);
    const auto run = m_runs.value(jobId);
    if (step)
        *step = run ? run->step.load() : 0;
    return run != nullptr;
}

void Agent::schedulesChanged()
{
    {
        std::lock_guard lock(m_mutex);
        m_reload = true;
        ++m_wakeups;
    }
    m_wake.notify_all();
}

quint64 Agent::completedRuns() const
{
    std::lock_guard lock(m_mutex);
    return m_completed;
}

bool Agent::waitForCompletedRuns(quint64 count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the mutex; finishRun notifies m_runsChanged after each
    // increase of m_completed.
    return m_runsChanged.wait_for(lock, limit, [&] { return m_completed >= count; });
}

void Agent::runJob(const std::shared_ptr<JobRun>& run)
{
    try {
        // clock() returns a copy of the shared pointer that lives until runJobSteps returns, so a
        // setClock during the run leaves the old clock alive for it.
        runJobSteps(m_instance, *clock(), *run);
    } catch (const std::exception& e) {
        m_instance.impl().log(QStringLiteral("agent"), QStringLiteral("Job %1 could not run: %2").arg(run->request.jobName, QString::fromUtf8(e.what())));
    } catch (...) {
        m_instance.impl().log(QStringLiteral("agent"), QStringLiteral("Job %1 could not run.").arg(run->request.jobName));
    }
    finishRun(run);
}

void Agent::finishRun(const std::shared_ptr<JobRun>& run)
{
    {
        std::lock_guard lock(m_mutex);
        m_runs.remove(run->request.jobId);
        // The thread moves its own handle to m_finished; joinFinished or the destructor joins it
        // later.
        m_finished.push_back(std::move(run->thread));
        ++m_completed;
        ++m_wakeups; // next run times moved on
    }
    m_runsChanged.notify_all();
    m_wake.notify_all();
}

void Agent::joinFinished()
{
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    for (std::thread& t : finished)
        if (t.joinable())
            t.join();
}

void Agent::withSchedulesTables(const std::function<void(sqlite3*, MsdbTables&)>& work)
{
    // A short-lived session logged in as sa to msdb, existing only while `work` runs.
    EngineSession book(m_instance, false, false);
    book.openAsLogin(QStringLiteral("sa"), QStringLiteral("msdb"), QStringLiteral("SQLAgent - Schedule Manager"));
    ExecutionContext& context = book;
    MsdbTables tables(book.connection(), context.schemaForDatabase(QStringLiteral("msdb")));
    work(book.connection(), tables);
}

// Reads the enabled schedules of enabled jobs targeted here, and when each fires next. A schedule
// already due keeps its moment, so that reading again never skips a run.
void Agent::loadSchedules(const QDateTime& now, bool agentStarted)
{
    QList<Due> loaded;
    QList<Due> atStart;
    try {
        withSchedulesTables([&](sqlite3* db, MsdbTables& tables) {
        {
            Statement s(db, QStringLiteral(
                "SELECT s.schedule_id, s.job_id, j.name, s.name, s.freq_type, s.freq_interval, s.freq_subday_type, s.freq_subday_interval, "
                "s.freq_relative_interval, s.freq_recurrence_factor, s.active_start_date, s.active_end_date, s.active_start_time, "
                "s.active_end_time, s.next_run_date, s.next_run_time FROM %1 s JOIN %2 j ON j.job_id = s.job_id WHERE s.enabled = 1 AND j.enabled = 1 AND EXISTS "
                "(SELECT 1 FROM %3 v WHERE v.job_id = j.job_id AND v.server_id = 0)")
                .arg(tables.table("sysjobschedules"), tables.table("sysjobs"), tables.table("sysjobservers")));
            while (s.step()) {
                Due d;
                d.scheduleId = int(s.integer(0));
                d.jobId = s.text(1);
                d.jobName = s.text(2);
                d.scheduleName = s.text(3);
                // Columns 4 to 13 fill these fields in order, so the array must follow the
                // SELECT's column order.
                int* fields[] = {&d.frequency.type, &d.frequency.interval, &d.frequency.subdayType, &d.frequency.subdayInterval,
                                 &d.frequency.relativeInterval, &d.frequency.recurrenceFactor, &d.frequency.startDate, &d.frequency.endDate,
                                 &d.frequency.startTime, &d.frequency.endTime};
                for (int i = 0; i < 10; ++i)
                    *fields[i] = int(s.integer(i + 4));
                // a change made while the agent runs was given its next run by the procedure that
                // made it, from the clock of that moment; on starting, runs missed are not made up
                const QDate storedDate = unpackDate(int(s.integer(14)));
                const QTime storedTime = unpackTime(int(s.integer(15)));
                if (!agentStarted && storedDate.isValid() && storedTime.isValid())
                    d.next = QDateTime(storedDate, storedTime);
                else
                    d.next = nextRunAfter(d.frequency, now);
                loaded.append(d);
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // A schedule already due whose frequency is unchanged, compared bytewise, keeps its
            // earlier moment; one due at 09:00 read again at 09:00:05 still fires on the next pass
            // instead of moving on.
            for (Due& d : loaded)
                for (const Due& old : std::as_const(m_schedules))
                    if (old.scheduleId == d.scheduleId && old.next && *old.next <= now && !memcmp(&old.frequency, &d.frequency, sizeof d.frequency))
                        d.next = old.next;
        }
        // The next runs are written back through setNextRun inside a single write.
        tables.write([&] {
            for (const Due& d : loaded)
                tables.setNextRun(d.scheduleId, d.next);
        });
        });
    } catch (const std::exception& e) {
        // After a failure, loaded keeps the rows read before the error, and those still become the
        // schedules.
        m_instance.impl().log(QStringLiteral("agent"), QStringLiteral("Cannot read the job schedules: %1").arg(QString::fromUtf8(e.what())));
    }
    // Schedules of frequency type 64 fire here only when the agent has just started, not on a
    // plain reload.
    for (const Due& d : loaded)
        if (agentStarted && d.frequency.type == 64)
            atStart.append(d);
    {
        std::lock_guard lock(m_mutex);
        m_schedules = loaded;
    }
    // They fire after m_schedules is replaced and outside the lock, because startJob takes the
    // mutex itself.
    for (const Due& d : atStart)
        fire(d, now);
}

void Agent::fire(const Due& due, const QDateTime& now)
{
    Q_UNUSED(now);
    // Started with start step 0, the job's start step; a job already running makes startJob
    // refuse.
    startJob({due.jobId, due.jobName, QStringLiteral("Schedule %1 (%2)").arg(due.scheduleId).arg(due.scheduleName), QStringLiteral("SQLServerAgent"), 0});
}

void Agent::schedulerLoop()
{
    // The mutex is held except while reading schedules, firing or waiting, since those paths take
    // the lock themselves.
    std::unique_lock lock(m_mutex);
    while (!m_shutdown) {
        const QDateTime now = m_clock->now();
        advanceStateLocked(now);
        QDateTime deadline;
        if (m_state == AgentState::Starting || m_state == AgentState::Stopping)
            deadline = m_transitionEnds;
        if (m_state == AgentState::Running) {
            // A reload comes before any firing, and the loop restarts with a fresh now so the new
            // schedules are checked at once.
            if (m_reload) {
                const bool started = m_startedNow;
                m_reload = false;
                m_startedNow = false;
                lock.unlock();
                loadSchedules(now, started);
                lock.lock();
                continue;
            }
            QList<Due> due;
            for (Due& d : m_schedules) {
                if (d.next && *d.next <= now) {
                    due.append(d);
                    // Each due schedule's next moment is moved on from now under the lock, so a
                    // late pass fires it once rather than per missed occurrence: a minutely
                    // schedule due at 09:00 seen at 09:03 fires once and moves to what
                    // nextRunAfter gives for 09:03.
                    d.next = nextRunAfter(d.frequency, now);
                }
            }
            if (!due.isEmpty()) {
                const QList<Due> fired = due;
                lock.unlock();
                for (const Due& d : fired)
                    fire(d, now);
                try {
                    withSchedulesTables([&](sqlite3*, MsdbTables& tables) {
                        tables.write([&] {
                            for (const Due& d : fired)
                                tables.setNextRun(d.scheduleId, nextRunAfter(d.frequency, now));
                        });
                    });
                } catch (const std::exception&) {
                    // the next reading of the schedules writes them
                }
                lock.lock();
                continue;
            }
            // With nothing due, the wait lasts until the earliest next run or the end of a
            // transition, whichever is sooner.
            for (const Due& d : std::as_const(m_schedules))
                if (d.next && (!deadline.isValid() || *d.next < deadline))
                    deadline = *d.next;
        }
        // The wakeup count is captured under the lock before waiting, so any wakeAll, request or
        // finished run after this point ends the wait.
        const quint64 seen = m_wakeups;
        // realWaitUntil turns the clock's deadline into real time; with no deadline the loop waits
        // only for a wakeup.
        const auto wait = deadline.isValid() ? m_clock->realWaitUntil(deadline) : std::chrono::milliseconds::max();
        // Zero means the deadline has already passed, so the loop runs again at once.
        if (wait == std::chrono::milliseconds(0))
            continue;
        if (wait == std::chrono::milliseconds::max())
            m_wake.wait(lock, [&] { return m_wakeups != seen || m_shutdown; });
        else
            m_wake.wait_for(lock, wait, [&] { return m_wakeups != seen || m_shutdown; });
    }
}

} // namespace tessaly::sandbox
