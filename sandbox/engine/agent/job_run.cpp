// One run of a job: T-SQL steps run as the job's owner in their database, the on-success and
// on-failure actions followed, retries waited for on the agent's clock, and the history written.
// Steps of the other subsystems would run programs on the host: the sandbox never runs them.
#include "sandbox/engine/agent/job_run.h"

#include "platform/sql/collected_result.h"
#include "sandbox/engine/agent/msdb_tables.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/instance.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

// exchange keeps the first stopper's name, so later calls do not overwrite it. The session is
// cancelled under the mutex, so it cannot change between being read and being cancelled. The
// wakeup count is bumped so that a waitUntil in progress sees a change and returns.
void JobRun::requestStop(const QString& by)
{
    sql::Session* session = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_stop.exchange(true))
            m_stoppedBy = by;
        session = m_session;
        ++m_wakeups;
        if (session)
            session->cancel();
    }
    m_cv.notify_all();
}

QString JobRun::stoppedBy() const
{
    std::lock_guard lock(m_mutex);
    return m_stoppedBy;
}

// A stop that came before this session was registered would otherwise be missed, so a session set
// after the stop is cancelled at once.
void JobRun::setCurrentSession(sql::Session* session)
{
    std::lock_guard lock(m_mutex);
    m_session = session;
    if (session && m_stop)
        session->cancel();
}

// The counter is raised under the mutex, so a wake that comes after waitUntil has read `seen`
// always ends that wait.
void JobRun::wake()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_wakeups;
    }
    m_cv.notify_all();
}

// The loop runs because a wake does not mean the moment has come. A clock moved by hand returns
// max, and the wait then lasts until wake or requestStop. The system clock caps each wait at a
// minute, so the clock is checked again regularly.
bool JobRun::waitUntil(AgentClock& clock, const QDateTime& moment)
{
    std::unique_lock lock(m_mutex);
    while (!m_stop && clock.now() < moment) {
        const quint64 seen = m_wakeups;
        const auto wait = clock.realWaitUntil(moment);
        if (wait == std::chrono::milliseconds::max())
            m_cv.wait(lock, [&] { return m_wakeups != seen; });
        else
            m_cv.wait_for(lock, wait, [&] { return m_wakeups != seen; });
    }
    return !m_stop;
}

namespace {

struct StepOutcome {
    int status = 0; // 0 failed, 1 succeeded, 3 cancelled
    int messageId = 0;
    int severity = 0;
    QString message;
};

QString subsystemRefusal(const QString& subsystem)
{
    return QStringLiteral("The %1 subsystem is not supported by the sandbox: nothing was run on the host.  The step failed.").arg(subsystem);
}

// Runs a T-SQL step on a session of the job owner's, in the step's database.
StepOutcome runTsqlStep(Instance& instance, JobRun& run, const JobStepRow& step, const QString& owner)
{
    StepOutcome out;
    EngineSession session(instance, false, false);
    // An empty database name falls back to master.
    const QString database = step.databaseName.isEmpty() ? QStringLiteral("master") : step.databaseName;
    try {
        session.openAsLogin(owner, database,
                            QStringLiteral("SQLAgent - TSQL JobStep (Job %1 : Step %2)").arg(run.request.jobId).arg(step.stepId));
    } catch (const sql::Error& e) {
        out.message = QStringLiteral("Unable to connect to the database '%1' as '%2': %3  The step failed.")
                          .arg(database, owner, QString::fromUtf8(e.what()));
        if (!e.messages().isEmpty()) {
            out.messageId = e.messages().first().number;
            out.severity = e.messages().first().severity;
        }
        return out;
    }
    // The session is registered only while the command runs, so requestStop can cancel it.
    run.setCurrentSession(&session);
    sql::CollectedResult who;
    session.execute(QStringLiteral("SELECT USER_NAME()"), who);
    sql::CollectedResult result;
    const sql::Outcome outcome = session.execute(step.command, result);
    run.setCurrentSession(nullptr);
    QStringList texts;
    bool failed = false;
    // A message counts as an error when its severity is above 10, and only the first error sets
    // messageId and severity. Every message is kept in the text; for example, a severity 10
    // message then an error 547 gives "… (Message N).  … (Error 547)."
    for (const sql::ServerMessage& m : result.messages) {
        const bool error = m.severity > 10;
        texts.append(QStringLiteral("%1 (%2 %3).").arg(m.text.trimmed(), error ? QStringLiteral("Error") : QStringLiteral("Message")).arg(m.number));
        if (error && !failed) {
            failed = true;
            out.messageId = m.number;
            out.severity = m.severity;
        }
    }
    // A cancelled outcome, or a stop that came during the step, gives status 3 even when errors
    // were also reported.
    if (outcome != sql::Outcome::Completed || run.stopRequested()) {
        out.status = 3;
        texts.append(QStringLiteral("The step was cancelled (stopped) as the result of a stop job request."));
    } else {
        out.status = failed ? 0 : 1;
        texts.append(failed ? QStringLiteral("The step failed.") : QStringLiteral("The step succeeded."));
    }
    out.message = QStringLiteral("Executed as user: %1. %2").arg(who.scalar().toString(), texts.join(QStringLiteral("  ")));
    return out;
}

// The job's own columns a run needs.
struct JobFacts {
    QString name;
    QString owner;
    int startStep = 1;
    int deleteLevel = 0;
};

// The owner's SID is turned into a login name, which runTsqlStep logs in as. The function returns
// false when the job row is gone.
bool readJob(sqlite3* db, const MsdbTables& tables, const QString& jobId, JobFacts* out)
{
    Statement s(db, QStringLiteral("SELECT name, owner_sid, start_step_id, delete_level FROM %1 WHERE job_id = ?1").arg(tables.table("sysjobs")));
    s.bind(1, jobId);
    if (!s.step())
        return false;
    out->name = s.text(0);
    out->owner = tables.loginOfSid(s.value(1).toByteArray());
    out->startStep = int(s.integer(2));
    out->deleteLevel = int(s.integer(3));
    return true;
}

} // namespace

void runJobSteps(Instance& instance, AgentClock& clock, JobRun& run)
{
    // This session, logged in as sa in msdb, writes the history and outcome rows, separate from
    // the step sessions, which run as the job's owner.
    EngineSession book(instance, false, false);
    book.openAsLogin(QStringLiteral("sa"), QStringLiteral("msdb"), QStringLiteral("SQLAgent - Job Manager"));
    ExecutionContext& context = book;
    MsdbTables tables(book.connection(), context.schemaForDatabase(QStringLiteral("msdb")));
    const QString server = instance.serverName();
    const QString jobId = run.request.jobId;
    JobFacts job;
    if (!readJob(book.connection(), tables, jobId, &job))
        return; // deleted before it could run
    const QList<JobStepRow> steps = tables.steps(jobId);
    auto findStep = [&](int id) -> const JobStepRow* {
        for (const JobStepRow& s : steps)
            if (s.stepId == id)
                return &s;
        return nullptr;
    };
    const QDateTime started = clock.now();
    int status = 0;
    const JobStepRow* last = nullptr;
    // A start step id greater than 0 in the request overrides the job's start step.
    int nextId = run.request.startStepId > 0 ? run.request.startStepId : job.startStep;
    // If the start step is not found, the loop never runs: status stays 0 and the message says the
    // job has no step to run.
    while (const JobStepRow* step = findStep(nextId)) {
        if (run.stopRequested()) {
            status = 3;
            break;
        }
        last = step;
        run.step = step->stepId;
        const QDateTime stepStarted = clock.now();
        StepOutcome outcome;
        int retries = 0;
        for (;;) {
            if (step->subsystem.compare(QLatin1String("TSQL"), Qt::CaseInsensitive) == 0)
                outcome = runTsqlStep(instance, run, *step, job.owner);
            else
                outcome = StepOutcome{0, 0, 0, subsystemRefusal(step->subsystem)};
            // The loop stops on success, on cancellation, once step->retryAttempts retries are
            // used, or on a stop. For example, retryAttempts 2 allows up to three tries.
            if (outcome.status != 0 || retries >= step->retryAttempts || run.stopRequested())
                break;
            ++retries;
            // Each try that will be retried gets its own history row, with the retry count as it
            // was before this retry.
            tables.write([&] {
                tables.addHistory({jobId, step->stepId, step->name, outcome.messageId, outcome.severity, outcome.message, 2, stepStarted,
                                   stepStarted.secsTo(clock.now()), retries - 1}, server);
            });
            // The retry interval is in minutes and is waited on the agent's clock; a stop during
            // the wait makes the step cancelled.
            if (!run.waitUntil(clock, clock.now().addSecs(qint64(step->retryInterval) * 60))) {
                outcome.status = 3;
                break;
            }
        }
        const qint64 seconds = stepStarted.secsTo(clock.now());
        tables.write([&] {
            tables.addHistory({jobId, step->stepId, step->name, outcome.messageId, outcome.severity, outcome.message, outcome.status, stepStarted,
                               seconds, retries}, server);
            tables.recordStepOutcome(jobId, step->stepId, outcome.status, stepStarted, seconds, retries);
        });
        if (outcome.status == 3) {
            status = 3;
            break;
        }
        const bool succeeded = outcome.status == 1;
        const int action = succeeded ? step->onSuccessAction : step->onFailAction;
        status = succeeded ? 1 : 0;
        // Action 1 ends the job as succeeded and action 2 ends it as failed, whatever the step's
        // own outcome was.
        if (action == 1 || action == 2) {
            status = action == 1 ? 1 : 0;
            break;
        }
        // Action 4 jumps to the step chosen for success or failure; any other action moves to the
        // next id, so step 2 goes to step 3.
        nextId = action == 4 ? (succeeded ? step->onSuccessStep : step->onFailStep) : step->stepId + 1;
        // When the next step does not exist, the job keeps the last step's outcome. The exception
        // is a jump by action 4, which fails the job.
        if (!findStep(nextId)) {
            if (action == 4)
                status = 0; // a step that goes to a step no longer there
            break;
        }
    }
    // step is reset to 0 so that observers see that no step is running.
    run.step = 0;
    const QString invoked = QStringLiteral("The Job was invoked by %1.").arg(run.request.invokedBy);
    const QString lastStep = last ? QStringLiteral("  The last step to run was step %1 (%2).").arg(last->stepId).arg(last->name)
                                  : QStringLiteral("  The job has no step to run.");
    QString message;
    if (status == 3)
        message = QStringLiteral("The job was stopped prior to completion by %1.  %2%3").arg(run.stoppedBy(), invoked, lastStep);
    else
        message = QStringLiteral("The job %1.  %2%3").arg(status == 1 ? QStringLiteral("succeeded") : QStringLiteral("failed"), invoked, lastStep);
    const qint64 seconds = started.secsTo(clock.now());
    tables.write([&] {
        // The job's existence is checked again inside the write, so a job deleted during the run
        // gets no outcome rows.
        if (!queryValue(book.connection(), QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1").arg(tables.table("sysjobs")), {jobId}).isValid())
            return; // deleted while it ran
        tables.addHistory({jobId, 0, QStringLiteral("(Job outcome)"), 0, 0, message, status, started, seconds, 0}, server);
        tables.recordJobOutcome(jobId, status, message, started, seconds);
        // Delete level 3 always deletes the job, 1 deletes it on success and 2 on failure. A
        // stopped run (status 3) is deleted only at level 3.
        const bool remove = job.deleteLevel == 3 || (job.deleteLevel == 1 && status == 1) || (job.deleteLevel == 2 && status == 0);
        if (remove)
            tables.deleteJob(jobId);
    });
}

} // namespace tessaly::sandbox
