#pragma once

#include <functional>
#include <optional>
#include <vector>
#include <QString>
#include <QStringList>

#include "server/sql_server_job.h"

namespace tessaly {

class TSQLServer;

// A job as the agent lists it, with its run state.
struct TJobListEntry {
    QString Name;
    QString Category;
    QString Owner;
    QString Description;
    bool Enabled = true;
    bool HasSchedule = false;
    int CurrentRunStatus = 0;  // 1 executing … 4 idle
    int LastRunDate = 0;       // yyyymmdd, 0 never ran
    int LastRunTime = 0;       // hhmmss
    int LastRunOutcome = 5;    // 0 failed, 1 succeeded, 3 cancelled, 4 in progress, 5 unknown
    int NextRunDate = 0;
    int NextRunTime = 0;
};

// One line of a job's history: a step's run, or the job's outcome (step 0).
struct TJobHistoryEntry {
    int InstanceID = 0;
    int StepID = 0;
    QString StepName;
    int SqlMessageID = 0;
    int SqlSeverity = 0;
    QString Message;
    int RunStatus = 0;  // 0 failed, 1 succeeded, 2 retry, 3 cancelled, 4 in progress
    int RunDate = 0;
    int RunTime = 0;
    int RunDuration = 0;  // hhmmss
};

// The agent's settings the job server shows.
struct TAgentProperties {
    bool AutoStart = false;
    QString MasterServer;
    QString StartupAccount;
    int ServerType = 1;  // 1 stand alone, 2 target, 3 master
};

// The agent's service states.
namespace AgentStatus {
constexpr int Unknown = 0, Running = 1, Paused = 2, Stopped = 3, Starting = 4, Stopping = 5, Continuing = 6,
              Pausing = 7;
// The status of the service-control texts ("Running.", "Stopped.", …); Unknown for others.
int FromText(const QString& text);
} // namespace AgentStatus

// The agent operations of a server session: jobs with their steps and schedules, categories,
// operators, history, and the agent service itself. Every job, step, schedule and category name
// travels as an N'…' literal. Each operation returns success and leaves its message in the
// session's error record.
class TSQLServerJobs {
public:
    explicit TSQLServerJobs(TSQLServer& session) : m_session(session) {}

    TSQLServer& Session() const { return m_session; }
    // Called with every statement before it is sent.
    std::function<void(const QString&)> OnStatement;

    bool GetJobs(std::vector<TJobListEntry>& jobs);
    // The job of that name (compared without regard to case), or none with the reason.
    std::optional<TJobListEntry> GetJob(const QString& name);
    bool DeleteJob(const QString& name);
    bool StartJob(const QString& name);
    bool StopJob(const QString& name);
    // The job categories' names, trimmed, into the session's name list.
    bool GetJobCategories();
    bool GetOperators(QStringList& names);
    bool GetJobStepTypes(TJobStepTypeInfo& info);
    bool GetJobHistory(const QString& name, std::vector<TJobHistoryEntry>& history);
    bool PurgeJobHistory();

    bool LoadJob(TSQLServerJob& job);
    // Creates the job, its steps and schedules and targets it at the local server in one
    // transaction: a failure leaves nothing behind.
    bool CreateJob(TSQLServerJob& job);
    // Sends what changed in one transaction: a failure applies nothing and keeps the model's flags.
    bool AlterJob(TSQLServerJob& job);
    // The statements that create the job as it stands (the last step's "go to next" fixed first).
    static QStringList CreateStatements(TSQLServerJob& job);
    // The statements that bring the stored job to the model; none when nothing changed.
    // `serverStepCount` is how many steps the server holds (all are replaced when steps changed).
    static QStringList AlterStatements(TSQLServerJob& job, int serverStepCount);

    bool GetAgentStatus(int& status);
    bool GetAgentProperties(TAgentProperties& properties);
    // Whether the last status read failed because the server has no service-control procedure.
    bool NoServiceControl() const { return m_noServiceControl; }
    bool StartAgent();
    bool StopAgent();

private:
    bool Fail(const QString& format, const QString& reason);
    void Execute(const QString& statement);
    // Runs the statements inside one transaction, rolled back when one fails; throws then.
    void InTransaction(const QStringList& statements);
    bool ServiceControl(const QString& action, const QString& format);
    // Reads the server's schedule IDs of the job's schedules, by name.
    void ReadScheduleIDs(TSQLServerJob& job);
    // Why the last GetJob found nothing: "Invalid job name", "Cannot find job '…'", or the listing's failure.
    QString MissingJobReason(const QString& name) const;

    QString m_lookupReason;
    bool m_noServiceControl = false;

    TSQLServer& m_session;
};

} // namespace tessaly
