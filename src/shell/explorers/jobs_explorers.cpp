// The explorers of the agent: the job server and its jobs.
#include "shell/explorers/jobs_explorers.h"

#include <QDateTime>
#include <QLocale>

#include "server/object_kinds.h"
#include "server/sql_server.h"
#include "server/sql_server_jobs.h"
#include "shell/explorers/explorer_models.h"

namespace tessaly {

namespace job_rows {

QString AgentStatusText(int status)
{
    // The status indexes the table, so 3 shows Stopped; anything outside 0 to 7 shows "Unknown".
    static const char* const texts[] = {"Unknown", "Running", "Paused", "Stopped", "Starting...", "Stopping...", "Continuing", "Pausing..."};
    return QLatin1String(status >= 0 && status <= 7 ? texts[status] : texts[0]);
}

QString ServerTypeText(int type)
{
    switch (type) {
    case 1: return QStringLiteral("Stand Alone");
    case 2: return QStringLiteral("TSX");
    case 3: return QStringLiteral("MSX");
    default: return QStringLiteral("Unknown");
    }
}

QString RunStatusText(int status)
{
    // Works like AgentStatusText: 1 shows "Executing...", and out-of-range values show "Unknown".
    static const char* const texts[] = {"Unknown", "Executing...", "Waiting for worker thread", "Waiting on a job step retry attempt",
                                        "Not running", "Suspended", "Waiting for step to finish", "Completing"};
    return QLatin1String(status >= 0 && status <= 7 ? texts[status] : texts[0]);
}

QString OutcomeText(int outcome)
{
    // Outcome 2 has no text here and falls to "Unknown".
    switch (outcome) {
    case 0: return QStringLiteral("Failed");
    case 1: return QStringLiteral("Succeeded");
    case 3: return QStringLiteral("Cancelled");
    case 4: return QStringLiteral("In progress");
    default: return QStringLiteral("Unknown");
    }
}

// The date is an eight-digit year-month-day number and the time is hhmmss. Zero or negative dates,
// dates of other lengths, and impossible days or times all read "Not available".
QString RunDateText(int date, int time)
{
    if (date <= 0)
        return QStringLiteral("Not available");
    const QString d = QString::number(date);
    // The time is padded to six digits, so 93005 becomes "093005" and reads 09:30:05; a negative
    // time counts as midnight.
    const QString t = QStringLiteral("%1").arg(qMax(0, time), 6, 10, QLatin1Char('0'));
    const QDate day(d.left(4).toInt(), d.mid(4, 2).toInt(), d.mid(6, 2).toInt());
    const QTime at(t.left(2).toInt(), t.mid(2, 2).toInt(), t.mid(4, 2).toInt());
    // A date that is not exactly eight digits long is rejected here, even when its first digits
    // would form a valid day.
    if (d.size() != 8 || !day.isValid() || !at.isValid())
        return QStringLiteral("Not available");
    const QLocale locale;
    return locale.toString(day, QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(at, QLocale::LongFormat);
}

} // namespace job_rows

namespace {

// Shows the agent's status and properties in one Properties list, and offers start, stop and purge
// commands whose states follow the last status read.
class JobServerExplorer : public ExplorerModel {
public:
    JobServerExplorer() : ExplorerModel(QStringLiteral("Job Server Explorer"))
    {
        AddListPage(QStringLiteral("Properties"), {{QStringLiteral("Name"), 150}, {QStringLiteral("Value"), 250}}, [this] {
            // The status is reset first, so a failed read leaves it Unknown, which disables Start
            // and enables Stop.
            m_status = AgentStatus::Unknown;
            // Context().session is used directly; CheckObject makes Reload stop before this loader
            // runs when the session is null.
            ExplorerList& list = ListOf(0);
            TSQLServerJobs agent(*Context().session);
            TAgentProperties properties;
            // If either call fails, the load ends with the session's own error message and no
            // rows.
            if (!agent.GetAgentStatus(m_status) || !agent.GetAgentProperties(properties))
                return Fail(Context().session->ErrorMessage());
            list.AddRow({QStringLiteral("Status"), job_rows::AgentStatusText(m_status)}, ObjectKind::SqlServerAgent);
            list.AddRow({QStringLiteral("Auto Start"), properties.AutoStart ? QStringLiteral("True") : QStringLiteral("False")},
                        ObjectKind::SqlServerAgent);
            list.AddRow({QStringLiteral("Master Server"), properties.MasterServer}, ObjectKind::SqlServerAgent);
            list.AddRow({QStringLiteral("Startup Account"), properties.StartupAccount}, ObjectKind::SqlServerAgent);
            list.AddRow({QStringLiteral("Type"), job_rows::ServerTypeText(properties.ServerType)}, ObjectKind::SqlServerAgent);
            return true;
        });
    }

    // There is no object to look up: a session is the only requirement, and Fail runs only when it
    // is missing.
    bool CheckObject() override { return Context().session != nullptr || Fail(QStringLiteral("Unassigned server session")); }

    QList<ExplorerCommand> Commands() const override
    {
        // Start is enabled only when the status is exactly Stopped; Stop is enabled in every other
        // state, including Unknown or Paused.
        const bool stopped = m_status == AgentStatus::Stopped;
        return {{ExplorerCommandId::StartAgent, QStringLiteral("Start"), QStringLiteral("Start|Starts SQL Server agent"), false, {}, stopped},
                {ExplorerCommandId::StopAgent, QStringLiteral("Stop"), QStringLiteral("Stop|Stops SQL Server agent"), false, {}, !stopped},
                {ExplorerCommandId::PurgeJobHistory, QStringLiteral("Purge Job History"),
                 QStringLiteral("Purge Job History|Removes history system records "), false, {}, true}};
    }

private:
    int m_status = AgentStatus::Unknown;
};

// Lists the agent's jobs, with a script page and a history page for the selected job. The pages
// sit at fixed positions: 0 Jobs, 1 Script, 2 History. LoadScript and LoadHistory address those
// positions directly.
class JobsExplorer : public ExplorerModel {
public:
    JobsExplorer() : ExplorerModel(QStringLiteral("Jobs Explorer"))
    {
        AddListPage(QStringLiteral("Jobs"),
                    {{QStringLiteral("Name"), 140}, {QStringLiteral("Category"), 150}, {QStringLiteral("Owner"), 60},
                     {QStringLiteral("Enabled"), 60}, {QStringLiteral("Scheduled"), 70}, {QStringLiteral("Status"), 90},
                     {QStringLiteral("Last Run Date"), 160, SortTag::Date}, {QStringLiteral("Last Run Status"), 105},
                     {QStringLiteral("Next Run Date"), 160, SortTag::Date}},
                    [this] { return LoadJobs(); });
        // This page is built by hand rather than with AddScriptPage, because its text comes from
        // the job definition through LoadScript, not from the script engine.
        ExplorerPage script;
        script.caption = QStringLiteral("Script");
        script.kind = PageKind::Script;
        script.load = [this] { return LoadScript(); };
        Pages().append(script);
        AddListPage(QStringLiteral("History"),
                    {{QStringLiteral("Run Date"), 160, SortTag::Date}, {QStringLiteral("Step"), 50, SortTag::Integer},
                     {QStringLiteral("Step Name"), 140}, {QStringLiteral("Status"), 90}, {QStringLiteral("Duration"), 70},
                     {QStringLiteral("Message"), 400}},
                    [this] { return LoadHistory(); });
    }

    bool CheckObject() override { return Context().session != nullptr || Fail(QStringLiteral("Unassigned server session")); }

    QList<ExplorerCommand> Commands() const override
    {
        const TJobListEntry* job = Selected();
        // A job counts as executing when its current run status is 1 (Executing...) or its last
        // outcome is 4 (In progress).
        const bool executing = job && (job->CurrentRunStatus == 1 || job->LastRunOutcome == 4);
        // Start Job is the default for a double click in the Jobs list and needs a selected job
        // that is not executing; Stop Job needs one that is executing.
        return {{ExplorerCommandId::NewJob, QStringLiteral("New Job ..."), QStringLiteral("New Job|Create new job"), false, {}, true},
                {ExplorerCommandId::EditJob, QStringLiteral("Edit Job ..."), QStringLiteral("Edit Job|Edit selected job"), false, {}, job != nullptr},
                {ExplorerCommandId::DeleteJob, QStringLiteral("Delete Job"), QStringLiteral("Delete Job|Delete selected job"), false, {},
                 job != nullptr},
                {ExplorerCommandId::StartJob, QStringLiteral("Start Job"), QStringLiteral("Start Job|Start selected job"), true,
                 QStringLiteral("Jobs"), job && !executing},
                {ExplorerCommandId::StopJob, QStringLiteral("Stop Job"), QStringLiteral("Stop Job|Stop selected job"), false, {},
                 job && executing}};
    }

private:
    const TJobListEntry* Selected() const
    {
        const int row = SelectedRow();
        // Any row outside the first list, including the -1 of no selection, gives no job.
        if (row < 0 || row >= ListOf(0).Rows().size())
            return nullptr;
        // Matches by the trimmed name in the row's first cell and returns the first job with that
        // name. The pointer points into m_jobs and goes stale when LoadJobs replaces the list.
        const QString name = ListOf(0).Rows()[row].cells.value(0).trimmed();
        for (const TJobListEntry& job : m_jobs)
            if (job.Name == name)
                return &job;
        return nullptr;
    }

    bool LoadJobs()
    {
        TSQLServerJobs agent(*Context().session);
        std::vector<TJobListEntry> jobs;
        // m_jobs is replaced only after a successful read, so a failure keeps the previous jobs
        // for Selected.
        if (!agent.GetJobs(jobs))
            return Fail(Context().session->ErrorMessage());
        m_jobs = jobs;
        ExplorerList& list = ListOf(0);
        const auto yesNo = [](bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); };
        // Cells follow the header order of the Jobs page; the Last Run and Next Run dates go
        // through RunDateText.
        for (const TJobListEntry& job : m_jobs)
            list.AddRow({job.Name, job.Category, job.Owner, yesNo(job.Enabled), yesNo(job.HasSchedule),
                         job_rows::RunStatusText(job.CurrentRunStatus), job_rows::RunDateText(job.LastRunDate, job.LastRunTime),
                         job_rows::OutcomeText(job.LastRunOutcome), job_rows::RunDateText(job.NextRunDate, job.NextRunTime)},
                        ObjectKind::JobsFolder);
        return true;
    }

    bool LoadScript()
    {
        const TJobListEntry* job = Selected();
        // Without a selection the error is a Notice rather than a Failure, and the script page
        // stays empty.
        if (!job) {
            Error().SetError(ErrorCode::Notice, QStringLiteral("Selected a job."));
            return false;
        }
        TSQLServerJob model(false);
        model.SetName(job->Name);
        TSQLServerJobs agent(*Context().session);
        if (!agent.LoadJob(model))
            return Fail(QStringLiteral("Cannot load job script. %1.").arg(ReasonWithoutStop(Context().session->ErrorMessage())));
        // Statements are joined by GO lines, and one more GO ends the text, so two statements A
        // and B read A, GO, B, GO on separate lines.
        Pages()[1].text = TSQLServerJobs::CreateStatements(model).join(QStringLiteral("\nGO\n")) + QStringLiteral("\nGO");
        return true;
    }

    // The selected job's runs, newest first: a line per step and one for the job (step 0).
    bool LoadHistory()
    {
        const TJobListEntry* job = Selected();
        if (!job) {
            Error().SetError(ErrorCode::Notice, QStringLiteral("Selected a job."));
            return false;
        }
        std::vector<TJobHistoryEntry> history;
        TSQLServerJobs agent(*Context().session);
        if (!agent.GetJobHistory(job->Name, history))
            return Fail(Context().session->ErrorMessage());
        // Run status indexes this table; values outside 0 to 4 show "Unknown".
        static const char* const states[] = {"Failed", "Succeeded", "Retry", "Cancelled", "In progress"};
        for (const TJobHistoryEntry& entry : history) {
            // Duration is hhmmss as a number, padded to six digits and split into hh:mm:ss, so 125
            // shows as 00:01:25.
            const QString duration = QStringLiteral("%1").arg(qMax(0, entry.RunDuration), 6, 10, QLatin1Char('0'));
            // Step 0 is the job's own outcome, so its name cell reads "(Job outcome)" instead of a
            // step name.
            ListOf(2).AddRow({job_rows::RunDateText(entry.RunDate, entry.RunTime), QString::number(entry.StepID),
                              entry.StepID == 0 ? QStringLiteral("(Job outcome)") : entry.StepName,
                              QLatin1String(entry.RunStatus >= 0 && entry.RunStatus <= 4 ? states[entry.RunStatus] : "Unknown"),
                              duration.left(2) + QLatin1Char(':') + duration.mid(2, 2) + QLatin1Char(':') + duration.mid(4, 2),
                              entry.Message},
                             ObjectKind::JobsFolder);
        }
        return true;
    }

    std::vector<TJobListEntry> m_jobs;
};

} // namespace

// The two agent titles must match exactly; any other title gives nullptr, so MakeExplorerModel
// moves on.
std::unique_ptr<ExplorerModel> MakeJobsExplorer(const QString& title)
{
    if (title == QLatin1String("Job Server Explorer"))
        return std::make_unique<JobServerExplorer>();
    if (title == QLatin1String("Jobs Explorer"))
        return std::make_unique<JobsExplorer>();
    return nullptr;
}

} // namespace tessaly
