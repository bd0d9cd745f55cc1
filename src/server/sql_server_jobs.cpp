// The agent operations of a session: jobs through the msdb procedures, and the agent service.
#include "server/sql_server_jobs.h"

#include "platform/dmo/dmo_error.h"
#include "platform/dmo/query_results.h"
#include "platform/dmo/sql_server.h"
#include "server/procedure_call.h"
#include "server/sql_server.h"

namespace tessaly {

namespace {

// Passed as @server_name to sp_add_jobserver, which is always the last statement of a create.
const QString kLocalServer = QStringLiteral("(local)");
// The service name given to xp_servicecontrol when querying, starting or stopping the agent.
const QString kAgentService = QStringLiteral("SQLServerAgent");

// Result columns are read by name: the procedures' column order is theirs to keep.
class Columns {
public:
    // Holds a reference to the rows, so the Columns must not outlive the QueryResults it was built
    // from.
    explicit Columns(const dmo::QueryResults& rows) : m_rows(rows) {}
    // Searches the column names 1-based and case-insensitively, so "Name" finds a "name" column. A
    // missing column throws dmo::Error, which each caller's catch turns into a Fail message.
    int Index(const char* name) const
    {
        for (int c = 1; c <= m_rows.Columns(); ++c)
            if (m_rows.ColumnName(c).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return c;
        throw dmo::Error(QStringLiteral("The server's result has no column '%1'").arg(QLatin1String(name)));
    }
    // Values are trimmed. Descriptions and commands are read through GetColumnString directly
    // instead, so their spacing stays as stored.
    QString Text(int row, const char* name) const { return m_rows.GetColumnString(row, Index(name)).trimmed(); }
    int Int(int row, const char* name) const { return int(m_rows.GetColumnLong(row, Index(name))); }
    // A column some servers leave out.
    int IntOr(int row, const char* name, int fallback) const
    {
        // Does the same name search as Index, but an absent column yields the fallback instead of
        // throwing.
        for (int c = 1; c <= m_rows.Columns(); ++c)
            if (m_rows.ColumnName(c).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return int(m_rows.GetColumnLong(row, c));
        return fallback;
    }

private:
    const dmo::QueryResults& m_rows;
};

// Names a procedure in the agent's database, e.g. call("sp_help_job") names msdb.dbo.sp_help_job.
TProcedureCall call(const char* procedure)
{
    return TProcedureCall(QStringLiteral("msdb.dbo.") + QLatin1String(procedure));
}

// Most job procedures name the job through @job_name. This helper adds it first, and callers chain
// further parameters through Add.
TProcedureCall jobCall(const char* procedure, const QString& job)
{
    TProcedureCall result = call(procedure);
    result.Add(QStringLiteral("@job_name"), job);
    return result;
}

// The job's own fields as sp_add_job and sp_update_job take them. A notification without an
// operator is sent with level 0, so clearing the operator turns the notification off.
void addJobFields(TProcedureCall& c, const TSQLServerJob& job)
{
    // The category and owner are left out when blank, not sent as empty text. The operator names,
    // by contrast, are always sent, even when empty.
    c.Add(QStringLiteral("@enabled"), job.Enabled() ? 1 : 0);
    c.Add(QStringLiteral("@description"), job.Description());
    if (!job.Category().trimmed().isEmpty())
        c.Add(QStringLiteral("@category_name"), job.Category().trimmed());
    if (!job.Owner().trimmed().isEmpty())
        c.Add(QStringLiteral("@owner_login_name"), job.Owner().trimmed());
    c.Add(QStringLiteral("@notify_level_eventlog"), job.EventLogLevel());
    // A level is zeroed when its operator is blank. For example, EmailLevel Always (3) with no
    // e-mail operator sends @notify_level_email = 0.
    c.Add(QStringLiteral("@notify_level_email"), job.OperatorToEmail().trimmed().isEmpty() ? 0 : job.EmailLevel());
    c.Add(QStringLiteral("@notify_level_netsend"), job.OperatorToNetSend().trimmed().isEmpty() ? 0 : job.NetSendLevel());
    c.Add(QStringLiteral("@notify_level_page"), job.OperatorToPage().trimmed().isEmpty() ? 0 : job.PageLevel());
    c.Add(QStringLiteral("@notify_email_operator_name"), job.OperatorToEmail().trimmed());
    c.Add(QStringLiteral("@notify_netsend_operator_name"), job.OperatorToNetSend().trimmed());
    c.Add(QStringLiteral("@notify_page_operator_name"), job.OperatorToPage().trimmed());
    c.Add(QStringLiteral("@delete_level"), job.DeleteLevel());
}

// Builds one sp_add_jobstep call. Goto targets are read from the target step's current StepID, so
// a reference that followed a move or renumbering sends the new number. A goto without a target
// sends 0.
QString addStepStatement(const QString& job, const TJobStep& step)
{
    TProcedureCall c = jobCall("sp_add_jobstep", job);
    c.Add(QStringLiteral("@step_id"), step.StepID());
    c.Add(QStringLiteral("@step_name"), step.Name().trimmed());
    c.Add(QStringLiteral("@subsystem"), step.SubSystem());
    c.Add(QStringLiteral("@command"), step.Command());
    // The success code is only sent for CmdExec steps.
    if (step.IsCmdExec())
        c.Add(QStringLiteral("@cmdexec_success_code"), step.CmdExecSuccessCode());
    c.Add(QStringLiteral("@on_success_action"), step.OnSuccessAction());
    if (step.OnSuccessAction() == StepAction::GotoStep)
        c.Add(QStringLiteral("@on_success_step_id"), step.OnSuccessStep() ? step.OnSuccessStep()->StepID() : 0);
    c.Add(QStringLiteral("@on_fail_action"), step.OnFailAction());
    if (step.OnFailAction() == StepAction::GotoStep)
        c.Add(QStringLiteral("@on_fail_step_id"), step.OnFailStep() ? step.OnFailStep()->StepID() : 0);
    // Optional texts (database, output file) are omitted when blank. The database user name is
    // checked untrimmed and sent as it is.
    if (!step.DatabaseName().trimmed().isEmpty())
        c.Add(QStringLiteral("@database_name"), step.DatabaseName().trimmed());
    if (!step.DatabaseUserName().isEmpty())
        c.Add(QStringLiteral("@database_user_name"), step.DatabaseUserName());
    c.Add(QStringLiteral("@retry_attempts"), step.RetryAttempts());
    c.Add(QStringLiteral("@retry_interval"), step.RetryInterval());
    if (!step.OutputFileName().trimmed().isEmpty())
        c.Add(QStringLiteral("@output_file_name"), step.OutputFileName().trimmed());
    c.Add(QStringLiteral("@flags"), step.Flags());
    return c.Text();
}

// The schedule's WriteTo appends its own frequency and time parameters after the name and enabled
// flag.
QString addScheduleStatement(const QString& job, TZanJobSchedule& schedule)
{
    TProcedureCall c = jobCall("sp_add_jobschedule", job);
    c.Add(QStringLiteral("@name"), schedule.Name().trimmed());
    c.Add(QStringLiteral("@enabled"), schedule.Enabled() ? 1 : 0);
    schedule.Schedule().WriteTo(c);
    return c.Text();
}

// FixLastStep runs before any step is written, so the last step never sends an action to go to a
// following step. Steps are then added in list order.
void appendSteps(QStringList& statements, const QString& job, TSQLServerJob& model)
{
    model.FixLastStep();
    for (const auto& step : model.Steps())
        statements << addStepStatement(job, *step);
}

// The start step is set in a separate sp_update_job after the steps are added, so its ID names a
// step that exists by then. A job with no steps gets no such call.
void appendStartStep(QStringList& statements, const QString& job, const TSQLServerJob& model)
{
    if (!model.Steps().empty())
        statements << jobCall("sp_update_job", job).Add(QStringLiteral("@start_step_id"), model.StartStepID()).Text();
}

} // namespace

// Trims and lowercases the text and drops one trailing full stop, then maps it to its 1-based
// position in the list. For example, "Running." becomes "running", which gives 1, and "Stopped"
// gives 3. Any other text gives Unknown.
int AgentStatus::FromText(const QString& text)
{
    static const char* const states[] = {"running", "paused", "stopped", "starting", "stopping", "continuing", "pausing"};
    QString state = text.trimmed().toLower();
    if (state.endsWith(QLatin1Char('.')))
        state.chop(1);
    for (int i = 0; i < 7; ++i)
        if (state == QLatin1String(states[i]))
            return i + 1;
    return Unknown;
}

// Records the message on the session and returns false, so callers can write "return Fail(...)".
// The reason passes through ReasonWithoutStop only when the format itself ends with a full stop.
bool TSQLServerJobs::Fail(const QString& format, const QString& reason)
{
    m_session.SetError(ErrorCode::Failure,
                       FormatMessage(format, {format.endsWith(QLatin1Char('.')) ? ReasonWithoutStop(reason) : reason}));
    return false;
}

// OnStatement sees every statement before it runs, even one that then fails because there is no
// connection.
void TSQLServerJobs::Execute(const QString& statement)
{
    if (OnStatement)
        OnStatement(statement);
    if (!m_session.ServerObject())
        throw dmo::Error(QStringLiteral("Not connected"));
    m_session.ServerObject()->ExecuteImmediate(statement);
}

// Runs the probe, then BEGIN, each statement in order, then COMMIT. If any step throws, a rollback
// is attempted only while a transaction is still open. An error from the rollback itself is
// swallowed, so the caller receives the original exception.
void TSQLServerJobs::InTransaction(const QStringList& statements)
{
    // The agent's database is reached once before the transaction: a server that opens databases
    // on demand (the sandbox) cannot open one inside it.
    Execute(QStringLiteral("SELECT COUNT(*) FROM msdb.dbo.sysjobs WHERE 1 = 0"));
    Execute(QStringLiteral("BEGIN TRANSACTION"));
    try {
        for (const QString& statement : statements)
            Execute(statement);
        Execute(QStringLiteral("COMMIT TRANSACTION"));
    } catch (...) {
        try {
            Execute(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
        } catch (...) {
        }
        throw;
    }
}

namespace {

// The result-returning counterpart of Execute. It reports the batch through the same callback and
// throws the same error when there is no connection.
dmo::QueryResults query(TSQLServer& session, const std::function<void(const QString&)>& onStatement, const QString& batch)
{
    if (onStatement)
        onStatement(batch);
    if (!session.ServerObject())
        throw dmo::Error(QStringLiteral("Not connected"));
    return session.ServerObject()->ExecuteWithResults(batch);
}

} // namespace

// Clears the session error and the output first. Any failure empties the list again, so callers
// never see a partly read listing.
bool TSQLServerJobs::GetJobs(std::vector<TJobListEntry>& jobs)
{
    m_session.Error().Clear();
    jobs.clear();
    try {
        const dmo::QueryResults rows = query(m_session, OnStatement, call("sp_help_job").Text());
        const Columns col(rows);
        // Result rows are numbered from 1.
        for (int r = 1; r <= rows.Rows(); ++r) {
            TJobListEntry job;
            job.Name = col.Text(r, "name");
            job.Category = col.Text(r, "category");
            job.Owner = col.Text(r, "owner");
            job.Description = col.Text(r, "description");
            job.Enabled = col.Int(r, "enabled") != 0;
            job.HasSchedule = col.Int(r, "has_schedule") != 0;
            job.CurrentRunStatus = col.Int(r, "current_execution_status");
            job.LastRunDate = col.Int(r, "last_run_date");
            job.LastRunTime = col.Int(r, "last_run_time");
            job.LastRunOutcome = col.Int(r, "last_run_outcome");
            job.NextRunDate = col.Int(r, "next_run_date");
            job.NextRunTime = col.Int(r, "next_run_time");
            jobs.push_back(job);
        }
        return true;
    } catch (...) {
        jobs.clear();
        return Fail(QStringLiteral("Cannot load jobs. %s."), CurrentExceptionMessage());
    }
}

// Gives the reason used by DeleteJob, StartJob and StopJob after GetJob found nothing. A stored
// listing failure wins; otherwise the reason follows whether the name was blank.
QString TSQLServerJobs::MissingJobReason(const QString& name) const
{
    // A failed listing keeps its own reason.
    if (!m_lookupReason.isEmpty())
        return m_lookupReason;
    return name.trimmed().isEmpty() ? QStringLiteral("Invalid job name")
                                    : QStringLiteral("Cannot find job '") + name.trimmed() + QLatin1Char('\'');
}

// Matches the trimmed name against the server's listing case-insensitively. The entry returned
// carries the server's spelling, which the callers then send. Each failure path records an error
// through Fail; callers then call Fail again with their own wording, replacing that error.
std::optional<TJobListEntry> TSQLServerJobs::GetJob(const QString& name)
{
    // Cleared first, so a reason left by an earlier lookup never reaches MissingJobReason.
    m_lookupReason.clear();
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        Fail(QStringLiteral("Cannot get job. %s."), QStringLiteral("Invalid job name"));
        return std::nullopt;
    }
    std::vector<TJobListEntry> jobs;
    if (!GetJobs(jobs)) {
        // Kept so MissingJobReason can repeat the listing's own failure instead of a not-found
        // message.
        m_lookupReason = ReasonWithoutStop(m_session.ErrorMessage());
        Fail(QStringLiteral("Cannot get job. %s."), m_session.ErrorMessage());
        return std::nullopt;
    }
    for (const TJobListEntry& job : jobs)
        if (job.Name.compare(wanted, Qt::CaseInsensitive) == 0)
            return job;
    Fail(QStringLiteral("Cannot get job. %s."), QStringLiteral("Cannot find job '") + wanted + QLatin1Char('\''));
    return std::nullopt;
}

bool TSQLServerJobs::DeleteJob(const QString& name)
{
    const auto job = GetJob(name);
    if (!job)
        return Fail(QStringLiteral("Cannot delete job. %s."), MissingJobReason(name));
    try {
        Execute(jobCall("sp_delete_job", job->Name).Text());
        return true;
    } catch (...) {
        return Fail(QStringLiteral("Cannot delete job. %s."), CurrentExceptionMessage());
    }
}

bool TSQLServerJobs::StartJob(const QString& name)
{
    const auto job = GetJob(name);
    if (!job)
        return Fail(QStringLiteral("Cannot start job. %s."), MissingJobReason(name));
    try {
        Execute(jobCall("sp_start_job", job->Name).Text());
        return true;
    } catch (...) {
        return Fail(QStringLiteral("Cannot start job. %s."), CurrentExceptionMessage());
    }
}

bool TSQLServerJobs::StopJob(const QString& name)
{
    const auto job = GetJob(name);
    if (!job)
        return Fail(QStringLiteral("Cannot stop job. %s."), MissingJobReason(name));
    try {
        Execute(jobCall("sp_stop_job", job->Name).Text());
        return true;
    } catch (...) {
        return Fail(QStringLiteral("Cannot stop job. %s."), CurrentExceptionMessage());
    }
}

// The category names go into the session's NameList, which is emptied first, rather than into an
// argument.
bool TSQLServerJobs::GetJobCategories()
{
    m_session.Error().Clear();
    m_session.NameList.Clear();
    try {
        const dmo::QueryResults rows =
            query(m_session, OnStatement, call("sp_help_category").Add(QStringLiteral("@class"), QStringLiteral("JOB")).Text());
        const Columns col(rows);
        for (int r = 1; r <= rows.Rows(); ++r)
            m_session.AddName(col.Text(r, "name"));
        return true;
    } catch (...) {
        return Fail(QStringLiteral("Cannot get job categories. %s."), CurrentExceptionMessage());
    }
}

bool TSQLServerJobs::GetOperators(QStringList& names)
{
    m_session.Error().Clear();
    names.clear();
    try {
        const dmo::QueryResults rows = query(m_session, OnStatement, call("sp_help_operator").Text());
        const Columns col(rows);
        for (int r = 1; r <= rows.Rows(); ++r)
            names << col.Text(r, "name");
        return true;
    } catch (...) {
        return Fail(QStringLiteral("Cannot get operators. %s."), CurrentExceptionMessage());
    }
}

// Reads the subsystem from column 1 and its display text from column 2 by position.
bool TSQLServerJobs::GetJobStepTypes(TJobStepTypeInfo& info)
{
    m_session.Error().Clear();
    info.SubSystems.clear();
    info.DisplayNames.clear();
    try {
        const dmo::QueryResults rows = query(m_session, OnStatement, call("sp_enum_sqlagent_subsystems").Text());
        for (int r = 1; r <= rows.Rows(); ++r) {
            QString display = rows.GetColumnString(r, 2).trimmed();
            // Cuts the display text before the word "subsystem", found case-insensitively, e.g.
            // "ActiveScripting Subsystem" becomes "ActiveScripting". Text without the word is kept
            // whole.
            const int cut = display.toLower().indexOf(QLatin1String("subsystem"));
            if (cut >= 0)
                display = display.left(cut).trimmed();
            info.Add(rows.GetColumnString(r, 1).trimmed(), display);
        }
        return true;
    } catch (...) {
        return Fail(QStringLiteral("Cannot get job step types. %s."), CurrentExceptionMessage());
    }
}

bool TSQLServerJobs::GetJobHistory(const QString& name, std::vector<TJobHistoryEntry>& history)
{
    m_session.Error().Clear();
    history.clear();
    try {
        // FULL mode is requested from sp_help_jobhistory. The job name is sent trimmed but is not
        // checked against the listing first.
        const dmo::QueryResults rows = query(m_session, OnStatement,
                                             jobCall("sp_help_jobhistory", name.trimmed())
                                                 .Add(QStringLiteral("@mode"), QStringLiteral("FULL"))
                                                 .Text());
        const Columns col(rows);
        for (int r = 1; r <= rows.Rows(); ++r) {
            TJobHistoryEntry entry;
            entry.InstanceID = col.Int(r, "instance_id");
            entry.StepID = col.Int(r, "step_id");
            entry.StepName = col.Text(r, "step_name");
            entry.SqlMessageID = col.Int(r, "sql_message_id");
            entry.SqlSeverity = col.Int(r, "sql_severity");
            entry.Message = col.Text(r, "message");
            entry.RunStatus = col.Int(r, "run_status");
            entry.RunDate = col.Int(r, "run_date");
            entry.RunTime = col.Int(r, "run_time");
            entry.RunDuration = col.Int(r, "run_duration");
            history.push_back(entry);
        }
        return true;
    } catch (...) {
        history.clear();
        return Fail(QStringLiteral("Cannot load job history. %s."), CurrentExceptionMessage());
    }
}

bool TSQLServerJobs::PurgeJobHistory()
{
    m_session.Error().Clear();
    try {
        Execute(call("sp_purge_jobhistory").Text());
        return true;
    } catch (...) {
        return Fail(QStringLiteral("Cannot purge job history: %s"), CurrentExceptionMessage());
    }
}

// Finds the job in the full listing by trimmed name, case-insensitively, then reads its steps and
// schedules by the server's spelling of the name. The model is cleared only once the job is found,
// so a name that is not found leaves it untouched.
bool TSQLServerJobs::LoadJob(TSQLServerJob& job)
{
    const QString format = QStringLiteral("Cannot load job. %s.");
    m_session.Error().Clear();
    const QString name = job.Name().trimmed();
    if (name.isEmpty())
        return Fail(format, QStringLiteral("Unassigned job name"));
    try {
        const dmo::QueryResults jobs = query(m_session, OnStatement, call("sp_help_job").Text());
        const Columns jc(jobs);
        int row = 0;
        // The loop stops at the first matching row.
        for (int r = 1; r <= jobs.Rows() && !row; ++r)
            if (jc.Text(r, "name").compare(name, Qt::CaseInsensitive) == 0)
                row = r;
        if (!row)
            return Fail(format, QStringLiteral("Cannot find job '") + name + QLatin1Char('\''));
        job.Clear();
        job.SetName(jc.Text(row, "name"));
        job.SetEnabled(jc.Int(row, "enabled") != 0);
        job.SetCategory(jc.Text(row, "category"));
        job.SetOwner(jc.Text(row, "owner"));
        job.SetDescription(jobs.GetColumnString(row, jc.Index("description")));
        job.DateCreated = jc.Text(row, "date_created");
        job.DateLastModified = jc.Text(row, "date_modified");
        // Kept as a number here; ResolveStepTargets turns it into a step reference once all steps
        // are loaded.
        job.SetStartStepID(jc.Int(row, "start_step_id"));
        job.SetOperatorToEmail(jc.Text(row, "notify_email_operator"));
        job.SetEmailLevel(jc.Int(row, "notify_level_email"));
        job.SetOperatorToPage(jc.Text(row, "notify_page_operator"));
        job.SetPageLevel(jc.Int(row, "notify_level_page"));
        job.SetOperatorToNetSend(jc.Text(row, "notify_netsend_operator"));
        job.SetNetSendLevel(jc.Int(row, "notify_level_netsend"));
        job.SetEventLogLevel(jc.Int(row, "notify_level_eventlog"));
        job.SetDeleteLevel(jc.Int(row, "delete_level"));

        const dmo::QueryResults steps = query(m_session, OnStatement, jobCall("sp_help_jobstep", job.Name()).Text());
        const Columns sc(steps);
        for (int r = 1; r <= steps.Rows(); ++r) {
            auto step = std::make_unique<TJobStep>(false);
            step->SetStepID(sc.Int(r, "step_id"));
            step->SetName(sc.Text(r, "step_name"));
            step->SetSubSystem(sc.Text(r, "subsystem"));
            step->SetCommand(steps.GetColumnString(r, sc.Index("command")));
            step->SetFlags(sc.Int(r, "flags"));
            step->SetCmdExecSuccessCode(sc.Int(r, "cmdexec_success_code"));
            step->SetOnSuccessAction(sc.Int(r, "on_success_action"));
            // Goto targets are stored as loaded IDs, not references, because the target can be a
            // step that is read later in the loop.
            if (step->OnSuccessAction() == StepAction::GotoStep)
                step->LoadedOnSuccessStepID = sc.Int(r, "on_success_step_id");
            step->SetOnFailAction(sc.Int(r, "on_fail_action"));
            if (step->OnFailAction() == StepAction::GotoStep)
                step->LoadedOnFailStepID = sc.Int(r, "on_fail_step_id");
            step->SetDatabaseName(sc.Text(r, "database_name"));
            step->SetDatabaseUserName(sc.Text(r, "database_user_name"));
            step->SetRetryAttempts(sc.Int(r, "retry_attempts"));
            step->SetRetryInterval(sc.Int(r, "retry_interval"));
            step->SetOutputFileName(sc.Text(r, "output_file_name"));
            job.AddStep(std::move(step));
        }

        const dmo::QueryResults schedules = query(m_session, OnStatement, jobCall("sp_help_jobschedule", job.Name()).Text());
        const Columns hc(schedules);
        for (int r = 1; r <= schedules.Rows(); ++r) {
            auto schedule = std::make_unique<TZanJobSchedule>(false);
            schedule->ScheduleID = hc.Int(r, "schedule_id");
            schedule->SetName(hc.Text(r, "schedule_name"));
            schedule->Info = hc.Text(r, "schedule_description");
            schedule->SetEnabled(hc.Int(r, "enabled") != 0);
            TZanSchedule& s = schedule->Schedule();
            s.SetFrequencyType(hc.Int(r, "freq_type"));
            s.SetFrequencyInterval(hc.Int(r, "freq_interval"));
            s.SetFrequencySubDay(hc.Int(r, "freq_subday_type"));
            s.SetFrequencySubDayInterval(hc.Int(r, "freq_subday_interval"));
            s.SetFrequencyRelativeInterval(hc.Int(r, "freq_relative_interval"));
            s.SetFrequencyRecurrenceFactor(hc.Int(r, "freq_recurrence_factor"));
            s.SetActiveStartDate(hc.Int(r, "active_start_date"));
            s.SetActiveEndDate(hc.Int(r, "active_end_date"));
            s.SetActiveStartTimeOfDay(hc.Int(r, "active_start_time"));
            s.SetActiveEndTimeOfDay(hc.Int(r, "active_end_time"));
            job.AddSchedule(std::move(schedule));
        }
        // Resolution must follow AddStep for every step. MarkSaved then runs last, so the setters
        // used while loading do not count as user edits and the stored name and counts follow what
        // was read.
        job.ResolveStepTargets();
        job.MarkSaved();
        return true;
    } catch (...) {
        return Fail(format, CurrentExceptionMessage());
    }
}

// Creates in the order add job, its steps, start step, schedules, then the job server. Each
// statement after the first names the job by its trimmed name.
QStringList TSQLServerJobs::CreateStatements(TSQLServerJob& job)
{
    const QString name = job.Name().trimmed();
    QStringList statements;
    TProcedureCall add = jobCall("sp_add_job", name);
    addJobFields(add, job);
    statements << add.Text();
    appendSteps(statements, name, job);
    appendStartStep(statements, name, job);
    for (const auto& schedule : job.Schedules())
        statements << addScheduleStatement(name, *schedule);
    statements << jobCall("sp_add_jobserver", name).Add(QStringLiteral("@server_name"), kLocalServer).Text();
    return statements;
}

// The job update is addressed by its stored name and carries any rename. Because it is the first
// statement, the step and schedule statements after it already use the new name.
QStringList TSQLServerJobs::AlterStatements(TSQLServerJob& job, int serverStepCount)
{
    QStringList statements;
    const QString stored = job.StoredName.trimmed();
    const QString name = job.Name().trimmed();
    const bool stepsChanged = job.StepsChanged();
    if (job.IsModified()) {
        TProcedureCall update = jobCall("sp_update_job", stored);
        if (name != stored)
            update.Add(QStringLiteral("@new_name"), name);
        addJobFields(update, job);
        // With the steps replaced, the start step is set once they exist.
        if (!stepsChanged && !job.Steps().empty())
            update.Add(QStringLiteral("@start_step_id"), job.StartStepID());
        statements << update.Text();
    }
    if (stepsChanged) {
        // Steps are replaced as a whole, removed from the last so the server renumbers nothing.
        for (int id = serverStepCount; id >= 1; --id)
            statements << jobCall("sp_delete_jobstep", name).Add(QStringLiteral("@step_id"), id).Text();
        appendSteps(statements, name, job);
        appendStartStep(statements, name, job);
    }
    if (job.SchedulesChanged()) {
        // Deleted schedules go first, then updates of existing ones, then adds of new ones. All
        // are addressed by their stored names, since the user may have renamed them.
        for (const auto& schedule : job.DeletedSchedules())
            statements << jobCall("sp_delete_jobschedule", name).Add(QStringLiteral("@name"), schedule->StoredName).Text();
        for (const auto& schedule : job.Schedules()) {
            if (schedule->IsNew() || !schedule->AnyModified())
                continue;
            TProcedureCall update = jobCall("sp_update_jobschedule", name);
            update.Add(QStringLiteral("@name"), schedule->StoredName);
            if (schedule->Name().trimmed() != schedule->StoredName)
                update.Add(QStringLiteral("@new_name"), schedule->Name().trimmed());
            update.Add(QStringLiteral("@enabled"), schedule->Enabled() ? 1 : 0);
            // The frequency and time parameters are only sent when the inner schedule itself
            // changed. A name or enabled change alone sends just those.
            if (schedule->Schedule().IsModified())
                schedule->Schedule().WriteTo(update);
            statements << update.Text();
        }
        for (const auto& schedule : job.Schedules())
            if (schedule->IsNew())
                statements << addScheduleStatement(name, *schedule);
    }
    return statements;
}

// Fills in the server's schedule IDs after a save by matching trimmed names case-insensitively. A
// job with no schedules makes no query.
void TSQLServerJobs::ReadScheduleIDs(TSQLServerJob& job)
{
    if (job.Schedules().empty())
        return;
    const dmo::QueryResults rows = query(m_session, OnStatement, jobCall("sp_help_jobschedule", job.Name().trimmed()).Text());
    const Columns col(rows);
    for (int r = 1; r <= rows.Rows(); ++r) {
        const QString name = col.Text(r, "schedule_name");
        for (const auto& schedule : job.Schedules())
            if (schedule->Name().trimmed().compare(name, Qt::CaseInsensitive) == 0)
                schedule->ScheduleID = col.Int(r, "schedule_id");
    }
}

bool TSQLServerJobs::CreateJob(TSQLServerJob& job)
{
    const QString format = QStringLiteral("Cannot create job. %s.");
    m_session.Error().Clear();
    if (job.Name().trimmed().isEmpty())
        return Fail(format, QStringLiteral("Unassigned job name"));
    try {
        // The whole create runs as one transaction, so a failing statement leaves no part of the
        // job behind.
        InTransaction(CreateStatements(job));
    } catch (...) {
        return Fail(format, CurrentExceptionMessage());
    }
    // Once the job is created, a failure here is ignored: the job is still marked saved and true
    // is returned.
    try {
        ReadScheduleIDs(job);
    } catch (...) {
        // The job exists; a later edit reloads its schedules.
    }
    job.MarkSaved();
    return true;
}

bool TSQLServerJobs::AlterJob(TSQLServerJob& job)
{
    const QString format = QStringLiteral("Cannot alter job. %s");
    m_session.Error().Clear();
    // A job with nothing changed returns true without contacting the server.
    if (!job.AnythingChanged())
        return true;
    const QString stored = job.StoredName.trimmed();
    try {
        // The job is looked up by its stored name, because the rename happens inside the
        // transaction.
        const auto found = GetJob(stored);
        if (!found)
            return Fail(format, QStringLiteral("Job '") + stored + QStringLiteral("' is not found"));
        int serverSteps = 0;
        // The server's step count is only needed to delete the old steps, so it is queried only
        // when the steps are replaced.
        if (job.StepsChanged()) {
            const dmo::QueryResults steps = query(m_session, OnStatement, jobCall("sp_help_jobstep", found->Name).Text());
            serverSteps = steps.Rows();
        }
        // ReadScheduleIDs is inside the try, so an error while reading IDs after the commit also
        // reports failure and leaves the job unmarked.
        InTransaction(AlterStatements(job, serverSteps));
        ReadScheduleIDs(job);
    } catch (...) {
        return Fail(format, CurrentExceptionMessage());
    }
    job.MarkSaved();
    return true;
}

// The status and the flag are reset before the query. An empty result still returns true, with the
// status Unknown.
bool TSQLServerJobs::GetAgentStatus(int& status)
{
    m_session.Error().Clear();
    status = AgentStatus::Unknown;
    m_noServiceControl = false;
    try {
        const dmo::QueryResults rows = query(
            m_session, OnStatement, QStringLiteral("EXEC master.dbo.xp_servicecontrol N'QueryState', N'%1'").arg(kAgentService));
        if (rows.Rows() > 0)
            status = AgentStatus::FromText(rows.GetColumnString(1, 1));
        return true;
    } catch (const dmo::Error& error) {
        // The flag records whether any returned error message has number 2812.
        for (const sql::ServerMessage& message : error.messages())
            m_noServiceControl = m_noServiceControl || (message.isError() && message.number == 2812);
        return Fail(QStringLiteral("Cannot load SQL Server Agent properties: %s"), CurrentExceptionMessage());
    } catch (...) {
        return Fail(QStringLiteral("Cannot load SQL Server Agent properties: %s"), CurrentExceptionMessage());
    }
}

bool TSQLServerJobs::GetAgentProperties(TAgentProperties& properties)
{
    m_session.Error().Clear();
    properties = TAgentProperties();
    try {
        const dmo::QueryResults rows = query(m_session, OnStatement, call("sp_get_sqlagent_properties").Text());
        // When there is no row the defaults from the reset above are kept and true is returned.
        // Otherwise only the first row is read.
        if (rows.Rows() < 1)
            return true;
        const Columns col(rows);
        properties.AutoStart = col.Int(1, "auto_start") != 0;
        properties.MasterServer = col.Text(1, "msx_server_name");
        properties.StartupAccount = col.Text(1, "startup_account");
        // An absent sqlagent_type column gives 1 instead of failing the whole load.
        properties.ServerType = col.IntOr(1, "sqlagent_type", 1);
        return true;
    } catch (...) {
        return Fail(QStringLiteral("Cannot load SQL Server Agent properties: %s"), CurrentExceptionMessage());
    }
}

// Sends the action for the agent service. The action text is placed straight into the statement,
// so only the literals given by StartAgent and StopAgent reach it.
bool TSQLServerJobs::ServiceControl(const QString& action, const QString& format)
{
    m_session.Error().Clear();
    try {
        Execute(QStringLiteral("EXEC master.dbo.xp_servicecontrol N'%1', N'%2'").arg(action, kAgentService));
        return true;
    } catch (...) {
        return Fail(format, CurrentExceptionMessage());
    }
}

bool TSQLServerJobs::StartAgent()
{
    return ServiceControl(QStringLiteral("Start"), QStringLiteral("Cannot start SQL Server Agent: %s"));
}

bool TSQLServerJobs::StopAgent()
{
    return ServiceControl(QStringLiteral("Stop"), QStringLiteral("Cannot stop SQL Server Agent: %s"));
}

} // namespace tessaly
