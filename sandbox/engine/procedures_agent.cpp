// The agent's procedures of msdb: jobs, their steps, schedules and target servers, categories,
// subsystems, operators and history; starting and stopping jobs and the agent service. A job
// belongs to its owner: other logins neither see nor touch it, members of sysadmin see all.
#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include "sandbox/engine/agent/agent.h"
#include "sandbox/engine/agent/msdb_tables.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Columns written "name type, name type" as the server's result sets have them.
QList<sql::ColumnInfo> resultColumns(const QString& spec)
{
    // Each part is split at its first space into name and type, so "job_id uniqueidentifier" gives
    // a column job_id of type uniqueidentifier. Parts must be separated by exactly a comma and one
    // space.
    QList<sql::ColumnInfo> columns;
    // The type is everything after the first space, so "description nvarchar(512)" keeps
    // "nvarchar(512)" whole.
    for (const QString& part : spec.split(QStringLiteral(", "))) {
        const QString type = part.section(u' ', 1);
        // sysname is mapped to nvarchar(128) before parsing; every other type text goes to
        // TypeSpec::fromDeclaration as written.
        columns.append(TypeSpec::fromDeclaration(type == QLatin1String("sysname") ? QStringLiteral("nvarchar(128)") : type)
                           .column(part.section(u' ', 0, 0), true));
    }
    return columns;
}

// The 32 columns of sp_help_job's job result set. jobRow builds each row in this same order, so a
// column added here needs a value at the same place there.
const char* const JobColumns =
    "job_id uniqueidentifier, originating_server nvarchar(30), name sysname, enabled tinyint, description nvarchar(512), "
    "start_step_id int, category sysname, owner sysname, notify_level_eventlog int, notify_level_email int, "
    "notify_level_netsend int, notify_level_page int, notify_email_operator sysname, notify_netsend_operator sysname, "
    "notify_page_operator sysname, delete_level int, date_created datetime, date_modified datetime, version_number int, "
    "last_run_date int, last_run_time int, last_run_outcome int, next_run_date int, next_run_time int, next_run_schedule_id int, "
    "current_execution_status int, current_execution_step sysname, current_retry_attempt int, has_step int, has_schedule int, "
    "has_target int, type int";

// The 22 columns of a step result set; emitSteps copies exactly 22 query columns in this order.
const char* const StepColumns =
    "step_id int, step_name sysname, subsystem nvarchar(40), command nvarchar(3200), flags int, cmdexec_success_code int, "
    "on_success_action tinyint, on_success_step_id int, on_fail_action tinyint, on_fail_step_id int, server sysname, "
    "database_name sysname, database_user_name sysname, retry_attempts int, retry_interval int, os_run_priority int, "
    "output_file_name nvarchar(200), last_run_outcome int, last_run_duration int, last_run_retries int, last_run_date int, "
    "last_run_time int";

// The 17 columns of a schedule result set: emitSchedules fills the first 14 from the table, then
// the description, then the two next-run columns.
const char* const ScheduleColumns =
    "schedule_id int, schedule_name sysname, enabled int, freq_type int, freq_interval int, freq_subday_type int, "
    "freq_subday_interval int, freq_relative_interval int, freq_recurrence_factor int, active_start_date int, active_end_date int, "
    "active_start_time int, active_end_time int, date_created datetime, schedule_description nvarchar(4000), next_run_date int, "
    "next_run_time int";

// One row of sp_enum_sqlagent_subsystems; name is also the spelling that canonicalSubsystem stores
// for a step.
struct Subsystem {
    const char* name;
    const char* description;
    const char* dll;
};

// The only subsystems a step may name. canonicalSubsystem matches against these ignoring case, and
// sp_enum_sqlagent_subsystems lists them in this order.
const Subsystem Subsystems[] = {
    {"ActiveScripting", "Active Scripting Subsystem", "SQLATXSS.DLL"},
    {"CmdExec", "Command-Line Subsystem", "SQLCMDSS.DLL"},
    {"Distribution", "Replication Distribution Subsystem", "SQLREPSS.DLL"},
    {"LogReader", "Replication Transaction-Log Reader Subsystem", "SQLREPSS.DLL"},
    {"Merge", "Replication Merge Subsystem", "SQLREPSS.DLL"},
    {"QueueReader", "Replication Transaction Queue Reader Subsystem", "SQLREPSS.DLL"},
    {"Snapshot", "Replication Snapshot Subsystem", "SQLREPSS.DLL"},
    {"TSQL", "Transact-SQL Subsystem", "[Internal]"},
};

// Error 14262 quotes the parameter and the value as passed, e.g. notExist("@job_name", "Nightly")
// reads "The specified @job_name ('Nightly') does not exist."
SqlError notExist(const char* parameter, const QString& value)
{
    return SqlError(14262, 16, QStringLiteral("The specified %1 ('%2') does not exist.").arg(QLatin1String(parameter), value));
}

// Error 14261 for a name that is already taken, worded the same way as notExist.
SqlError alreadyExists(const char* parameter, const QString& value)
{
    return SqlError(14261, 16, QStringLiteral("The specified %1 ('%2') already exists.").arg(QLatin1String(parameter), value));
}

// values is free text listing what is allowed, such as "0, 1, 2, 3" or a range like "1..4", and it
// is inserted into the message unchanged.
SqlError invalidValues(const char* parameter, const QString& values)
{
    return SqlError(14266, 16, QStringLiteral("The specified '%1' is invalid (valid values are: %2).").arg(QLatin1String(parameter), values));
}

// Raised on paths that change a job when the caller can see that the job exists but neither owns
// it nor is a member of sysadmin.
SqlError notOwner()
{
    return SqlError(14525, 16, QStringLiteral("Only members of sysadmin role are allowed to update or delete jobs owned by a different login."));
}

// Raised both when there is no Agent at all and when the Agent reports that it is not running.
SqlError agentNotRunning()
{
    return SqlError(22022, 16, QStringLiteral("SQLServerAgent is not currently running so it cannot be notified of this action."));
}

// A job's columns the procedures work with.
struct JobRow {
    // id holds the job_id text as stored and is the key of every later statement. ownerSid is
    // compared byte for byte with the caller's sid. The startStep default of 1 only remains when
    // no row was found.
    QString id;
    QString name;
    QByteArray ownerSid;
    int startStep = 1;
};

} // namespace

// runProcedure builds a fresh instance for every call, so the msdb schema and the table helper are
// resolved per call and no state carries over between calls.
struct EngineSession::AgentProcedures : ProcedureFamily {
    // Declared before tables because members are initialized in declaration order and tables is
    // built from msdb; swapping the two would hand MsdbTables an empty schema.
    const QString msdb = session.schemaForDatabase(QStringLiteral("msdb"));
    MsdbTables tables{session.m_db, msdb};

    // Every statement names its tables through t(), so no SQL text here hard-codes the schema of
    // msdb.
    QString t(const char* name) const { return tables.table(name); }
    // Can be null when the instance has no agent; every use in this family checks for that before
    // calling into it.
    Agent* agent() const { return session.m_impl.agent(); }
    // Unlike args.text, this returns an empty string for a NULL argument and renders a given value
    // through valueToText rather than QVariant::toString.
    QString text(int index, const char* param) const
    {
        const QVariant v = args.value(index, param);
        return v.isValid() && !v.isNull() ? valueToText(v) : QString();
    }
    bool given(int index, const char* param) const { return args.given(index, param); }
    // An absent or NULL argument yields fallback. Otherwise its text, trimmed, must parse as an
    // int, so ' 7 ' gives 7 and 'seven' raises error 8114.
    int number(int index, const char* param, int fallback) const
    {
        if (!given(index, param))
            return fallback;
        bool ok = false;
        const int v = valueToText(args.value(index, param)).trimmed().toInt(&ok);
        if (!ok)
            throw SqlError(8114, 16, QStringLiteral("Error converting data type varchar to int."));
        return v;
    }
    // Sends number and message as an informational message on the call's sink instead of raising
    // an error; start, stop and purge report their success this way.
    void info(int number, const QString& message) { session.reportInfo(sink, number, message, 0, 1, 1); }
    // Writes an OUTPUT value with the same lookup order as ProcedureArguments::value. A matching
    // @name wins; otherwise the positional slot is used, but only if it was passed without a name.
    // If neither matches, the value is dropped.
    void setOutput(int index, const char* param, const QVariant& value)
    {
        const QString wanted = QStringLiteral("@") + QLatin1String(param);
        for (auto& a : arguments)
            if (a.first.compare(wanted, Qt::CaseInsensitive) == 0) {
                a.second = value;
                return;
            }
        if (index < arguments.size() && arguments[index].first.isEmpty())
            arguments[index].second = value;
    }
    // Each row is converted to the wire types of the parsed columns. A row longer than the spec is
    // cut to it, and an invalid QVariant becomes a null rather than being converted.
    void emitResult(const char* columnSpec, const QList<QList<QVariant>>& rows)
    {
        const QList<sql::ColumnInfo> columns = resultColumns(QLatin1String(columnSpec));
        QList<QList<QVariant>> wire;
        for (const QList<QVariant>& row : rows) {
            QList<QVariant> values;
            // A shorter row is not padded, so every caller supplies one value per column.
            for (int i = 0; i < row.size() && i < columns.size(); ++i)
                values.append(row[i].isValid() ? wireValue(row[i], columns[i]) : QVariant());
            wire.append(values);
        }
        session.emitRows(sink, columns, wire);
    }
    // Prepares the statement, binds values as ?1, ?2, … in list order and runs it; any result rows
    // are ignored.
    void exec(const QString& sqlText, const QList<QVariant>& values)
    {
        Statement s(session.m_db, sqlText);
        s.bindAll(values);
        s.run();
    }
    // Looked up through the login name on every call, not cached.
    QByteArray ownSid() const { return tables.sidOfLogin(session.m_login); }
    // Members of sysadmin may change any job; others only jobs whose owner_sid equals their own
    // sid.
    bool mayTouch(const JobRow& job) const { return session.m_sysadmin || job.ownerSid == ownSid(); }
    // Every date_created and date_modified written here goes through storedNow, so they all share
    // one stored format.
    QString nowStored() const { return storedNow(QDateTime::currentDateTime()); }
    // Each change to a job, or to its steps, schedules or targets, ends here: date_modified moves
    // and version_number grows by one per call. Every caller runs it inside its own tables.write.
    void touchJob(const QString& jobId)
    {
        exec(QStringLiteral("UPDATE %1 SET date_modified = ?2, version_number = version_number + 1 WHERE job_id = ?1").arg(t("sysjobs")),
             {jobId, nowStored()});
    }
    // Tells an existing agent to reread schedules after anything that can change when jobs run;
    // with no agent, nothing is notified.
    void changed()
    {
        if (Agent* a = agent())
            a->schedulesChanged();
    }

    // The job named by @job_id or @job_name; a job of another login is, for a non-sysadmin, not there.
    JobRow job(int idIndex, int nameIndex, bool forChange)
    {
        // byId == byName rejects both the case where neither is given and the case where both are.
        const bool byId = given(idIndex, "job_id");
        const bool byName = given(nameIndex, "job_name");
        if (byId == byName)
            throw SqlError(14294, 16, QStringLiteral("Supply either @job_id or @job_name to identify the job."));
        QString where;
        QString key;
        if (byId) {
            // The id is canonicalized so that differently written forms of the same uuid match the
            // stored text.
            key = canonicalJobId(text(idIndex, "job_id"));
            where = QStringLiteral("job_id = ?1");
        } else {
            key = text(nameIndex, "job_name");
            where = QStringLiteral("name = ?1 COLLATE TSQL_CI");
        }
        // At most one row is read. A missing job leaves row.id empty, which the visibility test
        // below treats as not found.
        Statement s(session.m_db, QStringLiteral("SELECT job_id, name, owner_sid, start_step_id FROM %1 WHERE %2").arg(t("sysjobs"), where));
        s.bind(1, key);
        JobRow row;
        if (s.step()) {
            row.id = s.text(0);
            row.name = s.text(1);
            row.ownerSid = s.value(2).toByteArray();
            row.startStep = int(s.integer(3));
        }
        // For a caller outside sysadmin, a job owned by another login is treated exactly like a
        // missing one.
        const bool visible = !row.id.isEmpty() && (session.m_sysadmin || row.ownerSid == ownSid());
        if (!visible) {
            // Only a change request on an existing job owned by someone else learns that the job
            // exists, through error 14525; a read gets the not-exist error.
            if (!row.id.isEmpty() && forChange)
                throw notOwner();
            // For an id, the error quotes the text as passed rather than the canonical key that
            // was looked up.
            throw byId ? notExist("@job_id", text(idIndex, "job_id")) : notExist("@job_name", key);
        }
        if (forChange && !mayTouch(row))
            throw notOwner();
        return row;
    }

    // jobClass selects the kind of category searched (sp_add_job passes 1 and sp_add_operator 3,
    // the numbers sp_help_category gives JOB and OPERATOR). Names are compared ignoring case, and
    // an unknown one raises 14234.
    int categoryId(const QString& name, int jobClass)
    {
        const QVariant id = queryValue(session.m_db, QStringLiteral("SELECT category_id FROM %1 WHERE name = ?1 COLLATE TSQL_CI AND category_class = ?2")
                                                         .arg(t("syscategories")), {name, jobClass});
        if (!id.isValid())
            throw SqlError(14234, 16, QStringLiteral("The specified '@category_name' is invalid (valid values are returned by sp_help_category)."));
        return id.toInt();
    }

    // A blank or whitespace-only name means no operator and gives 0. sp_add_operator numbers
    // operators from 1, so 0 joins no operator and sp_help_job shows '(unknown)'. An unknown name
    // raises not-exist for the given parameter.
    int operatorId(const QString& name, const char* parameter)
    {
        if (name.trimmed().isEmpty())
            return 0;
        const QVariant id = queryValue(session.m_db, QStringLiteral("SELECT id FROM %1 WHERE name = ?1 COLLATE TSQL_CI").arg(t("sysoperators")), {name});
        if (!id.isValid())
            throw notExist(parameter, name);
        return id.toInt();
    }

    // An empty name makes the caller the owner, and naming oneself is always accepted. Only
    // sysadmin may name another login; errorNumber and refusal let sp_add_job and sp_update_job
    // raise their own messages.
    QByteArray ownerFor(const QString& ownerName, int errorNumber, const QString& refusal)
    {
        if (ownerName.isEmpty())
            return ownSid();
        const QByteArray sid = tables.sidOfLogin(ownerName);
        if (sid.isEmpty())
            throw notExist("@owner_login_name", ownerName);
        if (sid != ownSid() && !session.m_sysadmin)
            throw SqlError(errorNumber, 16, refusal);
        return sid;
    }

    // Notify and delete levels accept only 0 to 3; for example, 4 raises error 14266 listing "0,
    // 1, 2, 3".
    static void checkLevel(int level, const char* parameter)
    {
        if (level < 0 || level > 3)
            throw invalidValues(parameter, QStringLiteral("0, 1, 2, 3"));
    }

    // ------------------------------------------------------------------ jobs

    // sp_add_job @job_name, @enabled, @description, @start_step_id, @category_name, @category_id,
    // @owner_login_name, four notify levels, three operators, @delete_level, @job_id OUTPUT
    int sp_add_job()
    {
        // The name is trimmed before both the empty test and the duplicate check, so "  Backup "
        // and an existing "backup" clash under TSQL_CI.
        const QString name = text(0, "job_name").trimmed();
        if (name.isEmpty())
            throw SqlError(14245, 16, QStringLiteral("The specified '@job_name' is invalid (valid values are: a non-empty name)."));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE name = ?1 COLLATE TSQL_CI").arg(t("sysjobs")), {name}).isValid())
            throw alreadyExists("@name", name);
        // enabled defaults to 1, and any non-zero number is stored as 1 below.
        const int enabled = number(1, "enabled", 1);
        int category = 0;
        // @category_id wins over @category_name when both are given, and it must be a job category
        // (class 1). With neither, category 0 is stored, which sp_help_job shows as
        // '[Uncategorized (Local)]' when no category row has that id.
        if (given(5, "category_id")) {
            category = number(5, "category_id", 0);
            if (!queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE category_id = ?1 AND category_class = 1").arg(t("syscategories")), {category}).isValid())
                throw notExist("@category_id", QString::number(category));
        } else if (given(4, "category_name")) {
            category = categoryId(text(4, "category_name"), 1);
        }
        // Error 14515 is raised when a non-sysadmin names another login as owner.
        const QByteArray owner = ownerFor(text(6, "owner_login_name").trimmed(), 14515,
                                          QStringLiteral("Only a member of the sysadmin server role can add a job for a different owner with @owner_login_name."));
        // Defaults: event-log level 2, the other notify levels and the delete level 0. All of them
        // are range-checked before anything is written.
        const int eventlog = number(7, "notify_level_eventlog", 2), email = number(8, "notify_level_email", 0),
                  netsend = number(9, "notify_level_netsend", 0), page = number(10, "notify_level_page", 0), deleteLevel = number(14, "delete_level", 0);
        for (const auto& [level, param] : {std::pair{eventlog, "@notify_level_eventlog"}, {email, "@notify_level_email"},
                                           {netsend, "@notify_level_netsend"}, {page, "@notify_level_page"}, {deleteLevel, "@delete_level"}})
            checkLevel(level, param);
        // Operators are resolved before the write, so an unknown name fails before any job row
        // exists.
        const int emailOp = operatorId(text(11, "notify_email_operator_name"), "@notify_email_operator_name");
        const int netsendOp = operatorId(text(12, "notify_netsend_operator_name"), "@notify_netsend_operator_name");
        const int pageOp = operatorId(text(13, "notify_page_operator_name"), "@notify_page_operator_name");
        // A fresh uuid, upper case and without braces, becomes the key used by all later
        // procedures and returned through @job_id.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // ?17 fills both date_created and date_modified, so a new job's two dates are equal, and
        // version_number starts at 1.
        tables.write([&] {
            // originating_server is cut to 30 characters to fit its nvarchar(30) column. A missing
            // description stores a fixed text, and @start_step_id is stored unchecked because the
            // job has no steps yet.
            exec(QStringLiteral("INSERT INTO %1 (job_id, originating_server, name, enabled, description, start_step_id, category_id, owner_sid, "
                                "notify_level_eventlog, notify_level_email, notify_level_netsend, notify_level_page, notify_email_operator_id, "
                                "notify_netsend_operator_id, notify_page_operator_id, delete_level, date_created, date_modified, version_number) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17, 1)").arg(t("sysjobs")),
                 {id, session.m_impl.serverName().left(30), name, enabled ? 1 : 0,
                  given(2, "description") ? QVariant(text(2, "description").left(512)) : QVariant(QStringLiteral("No description available.")),
                  number(3, "start_step_id", 1), category, owner, eventlog, email, netsend, page, emailOp, netsendOp, pageOp, deleteLevel, nowStored()});
        });
        // The output is set only after the write returned, so an exception earlier leaves @job_id
        // as the caller passed it.
        setOutput(15, "job_id", id);
        return 0;
    }

    // sp_update_job @job_id, @job_name, @new_name, @enabled, @description, @start_step_id, @category_name,
    // @owner_login_name, four notify levels, three operators, @delete_level
    int sp_update_job()
    {
        // Requires change rights, so a job owned by another login fails here before any other
        // argument is validated.
        const JobRow j = job(0, 1, true);
        QStringList sets;
        // values[0] is the job id, bound as ?1 in the WHERE. Each set() appends its value and
        // names the next placeholder, so the first column set gets ?2, the second ?3, and so on.
        QList<QVariant> values{j.id};
        auto set = [&](const char* column, const QVariant& value) {
            values.append(value);
            sets.append(QStringLiteral("%1 = ?%2").arg(QLatin1String(column)).arg(values.size()));
        };
        // The new name must be non-empty after trimming and unique among the other jobs. Because
        // this job's own row is excluded, renaming it to the same name in a different case is
        // allowed.
        if (given(2, "new_name")) {
            const QString newName = text(2, "new_name").trimmed();
            if (newName.isEmpty())
                throw SqlError(14245, 16, QStringLiteral("The specified '@new_name' is invalid (valid values are: a non-empty name)."));
            if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE name = ?1 COLLATE TSQL_CI AND job_id <> ?2").arg(t("sysjobs")),
                           {newName, j.id}).isValid())
                throw alreadyExists("@new_name", newName);
            set("name", newName);
        }
        if (given(3, "enabled"))
            set("enabled", number(3, "enabled", 1) ? 1 : 0);
        if (given(4, "description"))
            set("description", text(4, "description").left(512));
        // The start step must be one of the job's steps, and with no steps only 1 passes. For
        // example, 3 steps accept 1..3, while 0 or 4 raise error 14266 quoting "1..3".
        if (given(5, "start_step_id")) {
            const int start = number(5, "start_step_id", 1);
            const int steps = queryValue(session.m_db, QStringLiteral("SELECT count(*) FROM %1 WHERE job_id = ?1").arg(t("sysjobsteps")), {j.id}).toInt();
            if (start < 1 || (steps > 0 && start > steps))
                throw invalidValues("@start_step_id", QStringLiteral("1..%1").arg(qMax(1, steps)));
            set("start_step_id", start);
        }
        if (given(6, "category_name"))
            set("category_id", categoryId(text(6, "category_name"), 1));
        // Reassigning to another login needs sysadmin (error 14242); reassigning to oneself
        // passes.
        if (given(7, "owner_login_name"))
            set("owner_sid", ownerFor(text(7, "owner_login_name").trimmed(), 14242,
                                      QStringLiteral("Only a system administrator can reassign ownership of a job.")));
        // Each level is checked and set only when given, so an absent argument keeps the stored
        // value.
        const struct {
            int index;
            const char* param;
            const char* column;
        } levels[] = {{8, "notify_level_eventlog", "notify_level_eventlog"}, {9, "notify_level_email", "notify_level_email"},
                      {10, "notify_level_netsend", "notify_level_netsend"}, {11, "notify_level_page", "notify_level_page"},
                      {15, "delete_level", "delete_level"}};
        for (const auto& l : levels)
            if (given(l.index, l.param)) {
                const int level = number(l.index, l.param, 0);
                checkLevel(level, l.param);
                set(l.column, level);
            }
        // An operator given as a blank name sets its column to 0, which clears that operator from
        // the job.
        const struct {
            int index;
            const char* param;
            const char* column;
        } operators[] = {{12, "notify_email_operator_name", "notify_email_operator_id"},
                         {13, "notify_netsend_operator_name", "notify_netsend_operator_id"},
                         {14, "notify_page_operator_name", "notify_page_operator_id"}};
        for (const auto& o : operators)
            if (given(o.index, o.param))
                set(o.column, operatorId(text(o.index, o.param), (QByteArray("@") + o.param).constData()));
        // touchJob runs even when nothing was set, so a call that only names the job still bumps
        // version_number and date_modified.
        tables.write([&] {
            if (!sets.isEmpty())
                exec(QStringLiteral("UPDATE %1 SET %2 WHERE job_id = ?1").arg(t("sysjobs"), sets.join(QStringLiteral(", "))), values);
            touchJob(j.id);
        });
        // Notifies the agent after the write, since changes such as enabled can alter what it
        // schedules.
        changed();
        return 0;
    }

    // sp_delete_job @job_id, @job_name: a running job is stopped first
    int sp_delete_job()
    {
        // A job being run is stopped before its rows are deleted. stopJob's result is ignored, so
        // a job that is not running is deleted just the same.
        const JobRow j = job(0, 1, true);
        if (Agent* a = agent())
            a->stopJob(j.id, session.m_login);
        // The delete itself is left to MsdbTables::deleteJob, inside a single write.
        tables.write([&] { tables.deleteJob(j.id); });
        changed();
        return 0;
    }

    // Builds one JobColumns row from a jobSelect row: query columns 0..24, then execution status,
    // step and retry from the agent, then the three counts from query columns 25..27, then type 1.
    QList<QVariant> jobRow(const Statement& s)
    {
        const QString id = s.text(0);
        int step = 0;
        // The status is 1 while the agent reports the job running and 4 otherwise. sp_help_job's
        // @execution_status filter reads it at row index 25.
        const bool running = agent() && agent()->isRunning(id, &step);
        QString stepText = QStringLiteral("0 (unknown)");
        // While the job runs on a known step, the text is "step (name)", for example "2 (Load)";
        // otherwise it is "0 (unknown)".
        if (running && step > 0)
            stepText = QStringLiteral("%1 (%2)").arg(step).arg(queryValue(session.m_db, QStringLiteral("SELECT step_name FROM %1 WHERE job_id = ?1 AND step_id = ?2")
                                                                                          .arg(t("sysjobsteps")), {id, step}).toString());
        QList<QVariant> row;
        for (int i = 0; i < 25; ++i)
            row.append(s.value(i));
        row.append(running ? 1 : 4);
        row.append(stepText);
        row.append(0);
        for (int i = 25; i < 28; ++i)
            row.append(s.value(i));
        row.append(1);
        return row;
    }

    // where is pasted into the SQL text, and the caller binds its parameters, numbering from ?1.
    QString jobSelect(const QString& where) const
    {
        // The derived table n keeps, for each job, the enabled schedule whose next run has the
        // smallest date*1000000+time, with the lower schedule_id winning a tie; jobs with none get
        // zeros. Category, owner and operators fall back to fixed texts when their joins find
        // nothing, and the run outcome falls back to 5.
        return QStringLiteral(
                   "SELECT j.job_id, j.originating_server, j.name, j.enabled, j.description, j.start_step_id, "
                   "coalesce(c.name, '[Uncategorized (Local)]'), coalesce(l.name, '(unknown)'), j.notify_level_eventlog, j.notify_level_email, "
                   "j.notify_level_netsend, j.notify_level_page, coalesce(oe.name, '(unknown)'), coalesce(onet.name, '(unknown)'), "
                   "coalesce(op.name, '(unknown)'), j.delete_level, j.date_created, j.date_modified, j.version_number, "
                   "coalesce(s.last_run_date, 0), coalesce(s.last_run_time, 0), coalesce(s.last_run_outcome, 5), "
                   "coalesce(n.next_run_date, 0), coalesce(n.next_run_time, 0), coalesce(n.schedule_id, 0), "
                   "(SELECT count(*) FROM %2 WHERE job_id = j.job_id), (SELECT count(*) FROM %3 WHERE job_id = j.job_id), "
                   "(SELECT count(*) FROM %4 WHERE job_id = j.job_id) "
                   "FROM %1 j LEFT JOIN %5 c ON c.category_id = j.category_id LEFT JOIN d1.syslogins l ON l.sid = j.owner_sid "
                   "LEFT JOIN %6 oe ON oe.id = j.notify_email_operator_id LEFT JOIN %6 onet ON onet.id = j.notify_netsend_operator_id "
                   "LEFT JOIN %6 op ON op.id = j.notify_page_operator_id LEFT JOIN %4 s ON s.job_id = j.job_id AND s.server_id = 0 "
                   "LEFT JOIN (SELECT job_id, schedule_id, next_run_date, next_run_time FROM %3 x WHERE enabled = 1 AND next_run_date > 0 "
                   "AND NOT EXISTS (SELECT 1 FROM %3 y WHERE y.job_id = x.job_id AND y.enabled = 1 AND y.next_run_date > 0 AND "
                   "(y.next_run_date * 1000000 + y.next_run_time < x.next_run_date * 1000000 + x.next_run_time OR "
                   "(y.next_run_date = x.next_run_date AND y.next_run_time = x.next_run_time AND y.schedule_id < x.schedule_id)))) n "
                   "ON n.job_id = j.job_id WHERE %7 ORDER BY j.name")
            .arg(t("sysjobs"), t("sysjobsteps"), t("sysjobschedules"), t("sysjobservers"), t("syscategories"), t("sysoperators"), where);
    }

    // sp_help_job: every visible job, or one job with its steps, schedules and targets
    // (@job_aspect JOB, STEPS, SCHEDULES, TARGETS or ALL).
    int sp_help_job()
    {
        // Naming a job switches to detail mode: the job must be visible, @job_aspect applies, and
        // the listing filters are not read.
        const bool one = given(0, "job_id") || given(1, "job_name");
        QList<QVariant> binds;
        QStringList where{QStringLiteral("1 = 1")};
        // A caller outside sysadmin sees only their own jobs in both modes. Placeholders are
        // numbered by binds.size() as each one is appended, so the where parts and binds stay
        // aligned.
        if (!session.m_sysadmin) {
            binds.append(ownSid());
            where.append(QStringLiteral("j.owner_sid = ?%1").arg(binds.size()));
        }
        QString aspect = QStringLiteral("ALL");
        JobRow j;
        if (one) {
            // Raises not-exist for a job the caller may not see, before any result set is sent.
            j = job(0, 1, false);
            // The aspect is trimmed and upper-cased, so " steps " selects STEPS.
            aspect = given(2, "job_aspect") ? text(2, "job_aspect").trimmed().toUpper() : aspect;
            static const QStringList aspects{QStringLiteral("JOB"), QStringLiteral("STEPS"), QStringLiteral("SCHEDULES"), QStringLiteral("TARGETS"), QStringLiteral("ALL")};
            if (!aspects.contains(aspect))
                throw invalidValues("@job_aspect", QStringLiteral("JOB, STEPS, SCHEDULES, TARGETS, ALL"));
            binds.append(j.id);
            where.append(QStringLiteral("j.job_id = ?%1").arg(binds.size()));
        } else {
            // In listing mode the filters combine with AND: @owner_login_name matches the owner's
            // sid, and @category_name matches the category name ignoring case.
            if (given(4, "owner_login_name")) {
                binds.append(tables.sidOfLogin(text(4, "owner_login_name")));
                where.append(QStringLiteral("j.owner_sid = ?%1").arg(binds.size()));
            }
            if (given(6, "category_name")) {
                binds.append(text(6, "category_name"));
                where.append(QStringLiteral("c.name = ?%1 COLLATE TSQL_CI").arg(binds.size()));
            }
            if (given(7, "enabled")) {
                binds.append(number(7, "enabled", 1) ? 1 : 0);
                where.append(QStringLiteral("j.enabled = ?%1").arg(binds.size()));
            }
        }
        // The statement is scoped so that it ends before the result sets are emitted and the
        // per-aspect queries run.
        QList<QList<QVariant>> rows;
        {
            Statement s(session.m_db, jobSelect(where.join(QStringLiteral(" AND "))));
            s.bindAll(binds);
            while (s.step())
                rows.append(jobRow(s));
        }
        // Execution status comes from the agent, not the table, so it is filtered after the query.
        // 0 keeps every job whose status is not 4, and any other value keeps only exact matches.
        if (!one && given(8, "execution_status")) {
            const int wanted = number(8, "execution_status", 0);
            QList<QList<QVariant>> kept;
            for (const auto& r : rows)
                if (wanted == 0 ? r[25].toInt() != 4 : r[25].toInt() == wanted)
                    kept.append(r);
            rows = kept;
        }
        // Result sets go out in the fixed order job, steps, schedules, targets; ALL sends all
        // four.
        if (aspect == QLatin1String("JOB") || aspect == QLatin1String("ALL"))
            emitResult(JobColumns, rows);
        if (aspect == QLatin1String("STEPS") || aspect == QLatin1String("ALL"))
            emitSteps(j.id, 0);
        if (aspect == QLatin1String("SCHEDULES") || aspect == QLatin1String("ALL"))
            emitSchedules(j.id, QString(), 0, false);
        if (aspect == QLatin1String("TARGETS") || aspect == QLatin1String("ALL"))
            emitTargets(j.id);
        return 0;
    }

    // Only server_id 0 rows exist here. Each one reports the instance's server name, with null
    // enlist and poll dates.
    void emitTargets(const QString& jobId, bool details = true)
    {
        Statement s(session.m_db, QStringLiteral("SELECT server_id, last_run_date, last_run_time, last_run_duration, last_run_outcome, "
                                                 "last_outcome_message FROM %1 WHERE job_id = ?1 ORDER BY server_id").arg(t("sysjobservers")));
        s.bind(1, jobId);
        QList<QList<QVariant>> rows;
        while (s.step())
            rows.append({s.value(0), session.m_impl.serverName(), QVariant(), QVariant(), s.value(1), s.value(2), s.value(3), s.value(4), s.value(5)});
        if (details) {
            emitResult("server_id int, server_name sysname, enlist_date datetime, last_poll_date datetime, last_run_date int, last_run_time int, "
                       "last_run_duration int, last_run_outcome tinyint, last_outcome_message nvarchar(1024)",
                       rows);
            return;
        }
        // Without details only the first four columns are kept, matching the shorter column spec
        // below.
        for (auto& row : rows)
            row = row.mid(0, 4);
        emitResult("server_id int, server_name sysname, enlist_date datetime, last_poll_date datetime", rows);
    }

    // sp_help_jobserver @job_id, @job_name, @show_last_run_details
    int sp_help_jobserver()
    {
        const JobRow j = job(0, 1, false);
        // @show_last_run_details defaults to 0, so the short four-column form is the default.
        emitTargets(j.id, number(2, "show_last_run_details", 0) != 0);
        return 0;
    }

    // sp_get_sqlagent_properties: the agent's settings; it runs on its own and no account's secret is shown
    int sp_get_sqlagent_properties()
    {
        // One fixed row of 25 values in the order of the column spec. Only errorlog_file depends
        // on the instance, built from its log folder, and both account columns are null.
        emitResult("auto_start int, msx_server_name sysname, sqlagent_type int, startup_account nvarchar(100), sqlserver_restart int, "
                   "jobhistory_max_rows int, jobhistory_max_rows_per_job int, errorlog_file nvarchar(255), errorlogging_level int, "
                   "error_recipient nvarchar(30), monitor_autostart int, local_host_server sysname, job_shutdown_timeout int, "
                   "cmdexec_account varbinary(64), regular_connections int, host_login_name sysname, host_login_password varbinary(512), "
                   "login_timeout int, idle_cpu_percent int, idle_cpu_duration int, oem_errorlog int, sysadmin_only int, "
                   "email_profile nvarchar(64), email_save_in_sent_folder int, cpu_poller_enabled int",
                   {{1, QVariant(), 1, QStringLiteral("LocalSystem"), 1, 1000, 100, session.m_impl.logFolder() + QStringLiteral("/SQLAGENT.OUT"), 3,
                     QVariant(), 0, QVariant(), 15, QVariant(), 0, QVariant(), QVariant(), 30, 10, 600, 0, 1, QVariant(), 0, 0}});
        return 0;
    }

    // sp_add_operator @name, @enabled, @email_address, @pager_address, @weekday_pager_start_time,
    // @weekday_pager_end_time, @saturday_pager_start_time, @saturday_pager_end_time,
    // @sunday_pager_start_time, @sunday_pager_end_time, @pager_days, @netsend_address, @category_name
    int sp_add_operator()
    {
        // Only members of sysadmin may add operators; anyone else gets error 15247.
        if (!session.m_sysadmin)
            throw err::general(QStringLiteral("User does not have permission to perform this action."), 15247);
        const QString operatorName = text(0, "name").trimmed();
        if (operatorName.isEmpty())
            throw invalidValues("@name", QStringLiteral("a non-empty name"));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE name = ?1 COLLATE TSQL_CI").arg(t("sysoperators")), {operatorName}).isValid())
            throw alreadyExists("@name", operatorName);
        // An operator category must be of class 3. When none is given, category 99 is stored.
        const int category = given(12, "category_name") ? categoryId(text(12, "category_name"), 3) : 99;
        // @pager_days must lie in 0..127; anything else raises 14266.
        const int days = number(10, "pager_days", 0);
        if (days < 0 || days > 127)
            throw invalidValues("@pager_days", QStringLiteral("0..127"));
        tables.write([&] {
            // The new id is max(id)+1, read inside the same write as the insert, so the first
            // operator gets 1.
            const int id = queryValue(session.m_db, QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM %1").arg(t("sysoperators"))).toInt();
            // Addresses are cut to 100 characters to fit their nvarchar(100) columns, and absent
            // ones are stored as NULL. Each last-sent date and time starts at 0.
            exec(QStringLiteral("INSERT INTO %1 (id, name, enabled, email_address, last_email_date, last_email_time, pager_address, last_pager_date, "
                                "last_pager_time, weekday_pager_start_time, weekday_pager_end_time, saturday_pager_start_time, "
                                "saturday_pager_end_time, sunday_pager_start_time, sunday_pager_end_time, pager_days, netsend_address, "
                                "last_netsend_date, last_netsend_time, category_id) VALUES (?1, ?2, ?3, ?4, 0, 0, ?5, 0, 0, ?6, ?7, ?8, ?9, ?10, "
                                "?11, ?12, ?13, 0, 0, ?14)").arg(t("sysoperators")),
                 {id, operatorName, number(1, "enabled", 1) ? 1 : 0, given(2, "email_address") ? QVariant(text(2, "email_address").left(100)) : QVariant(),
                  given(3, "pager_address") ? QVariant(text(3, "pager_address").left(100)) : QVariant(), number(4, "weekday_pager_start_time", 90000),
                  number(5, "weekday_pager_end_time", 180000), number(6, "saturday_pager_start_time", 90000),
                  number(7, "saturday_pager_end_time", 180000), number(8, "sunday_pager_start_time", 90000), number(9, "sunday_pager_end_time", 180000),
                  days, given(11, "netsend_address") ? QVariant(text(11, "netsend_address").left(100)) : QVariant(), category});
        });
        return 0;
    }

    // ------------------------------------------------------------------ steps

    static QString canonicalSubsystem(const QString& name)
    {
        // Matching ignores case and surrounding spaces and returns the table's spelling, so "
        // cmdexec" is stored as "CmdExec". No match raises 14234.
        for (const Subsystem& s : Subsystems)
            if (name.trimmed().compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
                return QLatin1String(s.name);
        throw SqlError(14234, 16, QStringLiteral("The specified '@subsystem' is invalid (valid values are returned by sp_enum_sqlagent_subsystems)."));
    }

    // Actions must be 1..4. Only action 4 uses a target step, which must be at least 1 and not the
    // step itself; for example, step 3 with action 4 and target 3 raises 14235 "excluding 3".
    static void checkAction(int action, int target, int stepId, const char* actionParam, const char* stepParam)
    {
        if (action < 1 || action > 4)
            throw invalidValues(actionParam, QStringLiteral("1, 2, 3, 4"));
        if (action == 4 && (target < 1 || target == stepId))
            throw SqlError(14235, 16, QStringLiteral("The specified '%1' is invalid (valid values are greater than 0 but excluding %2).")
                                          .arg(QLatin1String(stepParam)).arg(stepId));
    }

    // Step ids of a job run densely from 1 to this count, which the renumbering in insert and
    // delete keeps true.
    int stepCount(const QString& jobId)
    {
        return queryValue(session.m_db, QStringLiteral("SELECT count(*) FROM %1 WHERE job_id = ?1").arg(t("sysjobsteps")), {jobId}).toInt();
    }

    // Only TSQL steps have their database checked, and other subsystems keep whatever was given,
    // empty included. An empty TSQL database means master, and the stored name is the one
    // findDatabase reports, so its case follows the catalog.
    QString checkedDatabase(const QString& subsystem, const QString& database)
    {
        if (subsystem != QLatin1String("TSQL"))
            return database;
        const QString name = database.isEmpty() ? QStringLiteral("master") : database;
        DatabaseEntry entry;
        if (!session.m_impl.findDatabase(name, &entry))
            throw notExist("@database_name", name);
        return entry.name;
    }

    // sp_add_jobstep @job_id, @job_name, @step_id, @step_name, @subsystem, @command, @additional_parameters,
    // @cmdexec_success_code, @on_success_action, @on_success_step_id, @on_fail_action, @on_fail_step_id,
    // @server, @database_name, @database_user_name, @retry_attempts, @retry_interval, @os_run_priority,
    // @output_file_name, @flags
    int sp_add_jobstep()
    {
        // count is read before the write and sets both the default id (append) and the allowed
        // range 1..count+1; for example, 3 steps allow 1..4.
        const JobRow j = job(0, 1, true);
        const int count = stepCount(j.id);
        const int stepId = given(2, "step_id") ? number(2, "step_id", 0) : count + 1;
        if (stepId < 1 || stepId > count + 1)
            throw invalidValues("@step_id", QStringLiteral("1..%1").arg(count + 1));
        // Step names are trimmed and must be unique within the job, compared ignoring case.
        const QString stepName = text(3, "step_name").trimmed();
        if (stepName.isEmpty())
            throw SqlError(14245, 16, QStringLiteral("The specified '@step_name' is invalid (valid values are: a non-empty name)."));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND step_name = ?2 COLLATE TSQL_CI").arg(t("sysjobsteps")),
                       {j.id, stepName}).isValid())
            throw alreadyExists("@step_name", stepName);
        // A missing @subsystem means TSQL.
        const QString subsystem = canonicalSubsystem(given(4, "subsystem") ? text(4, "subsystem") : QStringLiteral("TSQL"));
        // Defaults: action 1 on success and action 2 on failure, with targets 0. Both actions are
        // checked against the new step's own id.
        const int successAction = number(8, "on_success_action", 1), successStep = number(9, "on_success_step_id", 0);
        const int failAction = number(10, "on_fail_action", 2), failStep = number(11, "on_fail_step_id", 0);
        checkAction(successAction, successStep, stepId, "@on_success_action", "@on_success_step_id");
        checkAction(failAction, failStep, stepId, "@on_fail_action", "@on_fail_step_id");
        // Retry attempts and retry interval each accept 0..9999.
        const int retries = number(15, "retry_attempts", 0), interval = number(16, "retry_interval", 0);
        if (retries < 0 || retries > 9999)
            throw invalidValues("@retry_attempts", QStringLiteral("0..9999"));
        if (interval < 0 || interval > 9999)
            throw invalidValues("@retry_interval", QStringLiteral("0..9999"));
        // Checked before the write, so an unknown database fails with nothing changed.
        const QString database = checkedDatabase(subsystem, text(13, "database_name"));
        tables.write([&] {
            // a step put in before others moves them, and the steps they go to, one on
            if (stepId <= count) {
            // Ids at or above the insert point move up one in two passes, first to the negated new
            // value and then back to positive, so no id is ever held by two rows at once. With
            // steps 1..3 and an insert at 2: 2→-3 and 3→-4, then 3 and 4, leaving 2 free.
            exec(QStringLiteral("UPDATE %1 SET step_id = -(step_id + 1) WHERE job_id = ?1 AND step_id >= ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET step_id = -step_id WHERE job_id = ?1 AND step_id < 0").arg(t("sysjobsteps")), {j.id});
            // Go-to targets follow the steps they point at, so "go to 2" becomes "go to 3";
            // targets below the insert point stay.
            exec(QStringLiteral("UPDATE %1 SET on_success_step_id = on_success_step_id + 1 WHERE job_id = ?1 AND on_success_action = 4 "
                                "AND on_success_step_id >= ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET on_fail_step_id = on_fail_step_id + 1 WHERE job_id = ?1 AND on_fail_action = 4 "
                                "AND on_fail_step_id >= ?2").arg(t("sysjobsteps")), {j.id, stepId});
            }
            // The new row goes in after the shift, so its own targets are taken as given in the
            // new numbering, and they are stored as 0 unless the action is 4. The command is cut
            // to 3200 characters and the output file name to 200, and the last-run columns start
            // at 0.
            exec(QStringLiteral("INSERT INTO %1 (job_id, step_id, step_name, subsystem, command, flags, additional_parameters, cmdexec_success_code, "
                                "on_success_action, on_success_step_id, on_fail_action, on_fail_step_id, server, database_name, database_user_name, "
                                "retry_attempts, retry_interval, os_run_priority, output_file_name, last_run_outcome, last_run_duration, "
                                "last_run_retries, last_run_date, last_run_time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                                "?14, ?15, ?16, ?17, ?18, ?19, 0, 0, 0, 0, 0)").arg(t("sysjobsteps")),
                 {j.id, stepId, stepName, subsystem, text(5, "command").left(3200), number(19, "flags", 0),
                  given(6, "additional_parameters") ? QVariant(text(6, "additional_parameters")) : QVariant(), number(7, "cmdexec_success_code", 0),
                  successAction, successAction == 4 ? successStep : 0, failAction, failAction == 4 ? failStep : 0,
                  given(12, "server") ? QVariant(text(12, "server")) : QVariant(), database.isEmpty() ? QVariant() : QVariant(database),
                  given(14, "database_user_name") ? QVariant(text(14, "database_user_name")) : QVariant(), retries, interval,
                  number(17, "os_run_priority", 0), given(18, "output_file_name") ? QVariant(text(18, "output_file_name").left(200)) : QVariant()});
            // The start step follows the step it named when the insert lands at or before it;
            // appending never moves it.
            if (stepId <= count && j.startStep >= stepId)
                exec(QStringLiteral("UPDATE %1 SET start_step_id = start_step_id + 1 WHERE job_id = ?1").arg(t("sysjobs")), {j.id});
            touchJob(j.id);
        });
        return 0;
    }

    // sp_update_jobstep: the same parameters as sp_add_jobstep; what is not given stays
    int sp_update_jobstep()
    {
        // An absent @step_id gives 0, which matches no step because ids start at 1, so the lookup
        // below raises not-exist.
        const JobRow j = job(0, 1, true);
        const int stepId = number(2, "step_id", 0);
        // The stored row supplies every value not given, so the checks below run on the merged
        // result; for example, changing only @on_success_step_id is checked with the stored
        // action.
        Statement cur(session.m_db, QStringLiteral("SELECT subsystem, on_success_action, on_success_step_id, on_fail_action, on_fail_step_id, database_name "
                                                   "FROM %1 WHERE job_id = ?1 AND step_id = ?2").arg(t("sysjobsteps")));
        cur.bindAll({j.id, stepId});
        if (!cur.step())
            throw notExist("@step_id", QString::number(stepId));
        const QString subsystem = given(4, "subsystem") ? canonicalSubsystem(text(4, "subsystem")) : cur.text(0);
        const int successAction = number(8, "on_success_action", int(cur.integer(1)));
        const int successStep = number(9, "on_success_step_id", int(cur.integer(2)));
        const int failAction = number(10, "on_fail_action", int(cur.integer(3)));
        const int failStep = number(11, "on_fail_step_id", int(cur.integer(4)));
        checkAction(successAction, successStep, stepId, "@on_success_action", "@on_success_step_id");
        checkAction(failAction, failStep, stepId, "@on_fail_action", "@on_fail_step_id");
        // The database is checked again when it or the subsystem is given, so switching a step to
        // TSQL with no stored database checks and stores master.
        const QString database = given(13, "database_name") || given(4, "subsystem")
                                     ? checkedDatabase(subsystem, given(13, "database_name") ? text(13, "database_name") : cur.text(5))
                                     : cur.text(5);
        // These six columns are always rewritten from the merged values, bound as ?3..?8 after the
        // job id ?1 and step id ?2. Other columns are appended only when given, numbered from ?9
        // on.
        QStringList sets{QStringLiteral("subsystem = ?3"), QStringLiteral("on_success_action = ?4"), QStringLiteral("on_success_step_id = ?5"),
                         QStringLiteral("on_fail_action = ?6"), QStringLiteral("on_fail_step_id = ?7"), QStringLiteral("database_name = ?8")};
        QList<QVariant> values{j.id, stepId, subsystem, successAction, successAction == 4 ? successStep : 0, failAction, failAction == 4 ? failStep : 0,
                               database.isEmpty() ? QVariant() : QVariant(database)};
        // The new step name is trimmed and must not clash with another step of the same job.
        if (given(3, "step_name")) {
            const QString newName = text(3, "step_name").trimmed();
            if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND step_name = ?2 COLLATE TSQL_CI AND step_id <> ?3")
                                             .arg(t("sysjobsteps")), {j.id, newName, stepId}).isValid())
                throw alreadyExists("@step_name", newName);
            values.append(newName);
            sets.append(QStringLiteral("step_name = ?%1").arg(values.size()));
        }
        // limit 0 marks an integer column, -1 text with no length limit, and a positive value text
        // cut to that many characters. Each param name also serves as its column name.
        const struct {
            int index;
            const char* param;
            int limit;
        } plain[] = {{5, "command", 3200}, {6, "additional_parameters", -1}, {7, "cmdexec_success_code", 0}, {12, "server", -1},
                     {14, "database_user_name", -1}, {15, "retry_attempts", 0}, {16, "retry_interval", 0}, {17, "os_run_priority", 0},
                     {18, "output_file_name", 200}, {19, "flags", 0}};
        for (const auto& p : plain) {
            if (!given(p.index, p.param))
                continue;
            if (p.limit == 0) {
                const int v = number(p.index, p.param, 0);
                // Only retry attempts and retry interval have a range, 0..9999, as in
                // sp_add_jobstep.
                if ((qstrcmp(p.param, "retry_attempts") == 0 || qstrcmp(p.param, "retry_interval") == 0) && (v < 0 || v > 9999))
                    throw invalidValues((QByteArray("@") + p.param).constData(), QStringLiteral("0..9999"));
                values.append(v);
            } else {
                values.append(p.limit > 0 ? text(p.index, p.param).left(p.limit) : text(p.index, p.param));
            }
            sets.append(QStringLiteral("%1 = ?%2").arg(QLatin1String(p.param)).arg(values.size()));
        }
        tables.write([&] {
            exec(QStringLiteral("UPDATE %1 SET %2 WHERE job_id = ?1 AND step_id = ?2").arg(t("sysjobsteps"), sets.join(QStringLiteral(", "))), values);
            touchJob(j.id);
        });
        return 0;
    }

    // sp_delete_jobstep @job_id, @job_name, @step_id (0: every step). The steps after it move up one;
    // a step that went to it quits instead (with success or failure as the action was).
    int sp_delete_jobstep()
    {
        // An absent @step_id gives -1, which lies outside every valid value and is rejected below.
        const JobRow j = job(0, 1, true);
        const int stepId = number(2, "step_id", -1);
        const int count = stepCount(j.id);
        // Step 0 deletes every step and resets the start step to 1.
        if (stepId == 0) {
            tables.write([&] {
                exec(QStringLiteral("DELETE FROM %1 WHERE job_id = ?1").arg(t("sysjobsteps")), {j.id});
                exec(QStringLiteral("UPDATE %1 SET start_step_id = 1 WHERE job_id = ?1").arg(t("sysjobs")), {j.id});
                touchJob(j.id);
            });
            return 0;
        }
        // With 3 steps the message lists "0 (all steps) ..3"; with none, only "0 (all steps)" is
        // valid.
        if (stepId < 1 || stepId > count)
            throw invalidValues("@step_id", count == 0 ? QStringLiteral("0 (all steps)") : QStringLiteral("0 (all steps) ..%1").arg(count));
        tables.write([&] {
            exec(QStringLiteral("DELETE FROM %1 WHERE job_id = ?1 AND step_id = ?2").arg(t("sysjobsteps")), {j.id, stepId});
            // Steps that went to the deleted step now quit: success becomes action 1 and failure
            // action 2, both with target 0. This runs before targets shift down, so it catches
            // only references to the deleted step.
            exec(QStringLiteral("UPDATE %1 SET on_success_action = 1, on_success_step_id = 0 WHERE job_id = ?1 AND on_success_action = 4 "
                                "AND on_success_step_id = ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET on_fail_action = 2, on_fail_step_id = 0 WHERE job_id = ?1 AND on_fail_action = 4 "
                                "AND on_fail_step_id = ?2").arg(t("sysjobsteps")), {j.id, stepId});
            // Targets beyond the deleted step move down one to follow their steps.
            exec(QStringLiteral("UPDATE %1 SET on_success_step_id = on_success_step_id - 1 WHERE job_id = ?1 AND on_success_action = 4 "
                                "AND on_success_step_id > ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET on_fail_step_id = on_fail_step_id - 1 WHERE job_id = ?1 AND on_fail_action = 4 "
                                "AND on_fail_step_id > ?2").arg(t("sysjobsteps")), {j.id, stepId});
            // Ids above the deleted step drop by one through the same negate-then-flip passes as
            // the insert. With steps 1..4 and step 2 deleted: 3→-2 and 4→-3, then 2 and 3.
            exec(QStringLiteral("UPDATE %1 SET step_id = -(step_id - 1) WHERE job_id = ?1 AND step_id > ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET step_id = -step_id WHERE job_id = ?1 AND step_id < 0").arg(t("sysjobsteps")), {j.id});
            // A deleted start step falls back to 1, and a start step after it moves down one; for
            // example, start 4 becomes 3 when step 2 goes.
            exec(QStringLiteral("UPDATE %1 SET start_step_id = CASE WHEN start_step_id = ?2 THEN 1 WHEN start_step_id > ?2 THEN start_step_id - 1 "
                                "ELSE start_step_id END WHERE job_id = ?1").arg(t("sysjobs")), {j.id, stepId});
            touchJob(j.id);
        });
        return 0;
    }

    // stepId 0 lists every step of the job in step order; any other value lists only that step.
    void emitSteps(const QString& jobId, int stepId)
    {
        Statement s(session.m_db, QStringLiteral("SELECT step_id, step_name, subsystem, command, flags, cmdexec_success_code, on_success_action, "
                                                 "on_success_step_id, on_fail_action, on_fail_step_id, server, database_name, database_user_name, "
                                                 "retry_attempts, retry_interval, os_run_priority, output_file_name, last_run_outcome, "
                                                 "last_run_duration, last_run_retries, last_run_date, last_run_time FROM %1 WHERE job_id = ?1 "
                                                 "AND (?2 = 0 OR step_id = ?2) ORDER BY step_id").arg(t("sysjobsteps")));
        s.bindAll({jobId, stepId});
        QList<QList<QVariant>> rows;
        while (s.step()) {
            QList<QVariant> row;
            for (int i = 0; i < 22; ++i)
                row.append(s.value(i));
            rows.append(row);
        }
        emitResult(StepColumns, rows);
    }

    // sp_help_jobstep @job_id, @job_name, @step_id, @step_name
    int sp_help_jobstep()
    {
        const JobRow j = job(0, 1, false);
        // @step_name wins over @step_id. An id beyond the step count raises not-exist, while 0
        // lists all steps.
        int stepId = number(2, "step_id", 0);
        if (given(3, "step_name")) {
            const QVariant found = queryValue(session.m_db, QStringLiteral("SELECT step_id FROM %1 WHERE job_id = ?1 AND step_name = ?2 COLLATE TSQL_CI")
                                                                .arg(t("sysjobsteps")), {j.id, text(3, "step_name")});
            if (!found.isValid())
                throw notExist("@step_name", text(3, "step_name"));
            stepId = found.toInt();
        } else if (stepId != 0 && stepId > stepCount(j.id)) {
            throw notExist("@step_id", QString::number(stepId));
        }
        emitSteps(j.id, stepId);
        return 0;
    }

    // ------------------------------------------------------------------ schedules

    // The frequency given to sp_add_jobschedule / sp_update_jobschedule from position `first` on
    // (@freq_type …, @active_end_time), over `base`.
    ScheduleFrequency frequency(int first, ScheduleFrequency base)
    {
        // Each absent argument keeps the value from base, so sp_update_jobschedule changes only
        // what is given. Positions run from first to first+9 in the order of the header comment.
        base.type = number(first, "freq_type", base.type);
        base.interval = number(first + 1, "freq_interval", base.interval);
        base.subdayType = number(first + 2, "freq_subday_type", base.subdayType);
        base.subdayInterval = number(first + 3, "freq_subday_interval", base.subdayInterval);
        base.relativeInterval = number(first + 4, "freq_relative_interval", base.relativeInterval);
        base.recurrenceFactor = number(first + 5, "freq_recurrence_factor", base.recurrenceFactor);
        base.startDate = number(first + 6, "active_start_date", base.startDate);
        base.endDate = number(first + 7, "active_end_date", base.endDate);
        base.startTime = number(first + 8, "active_start_time", base.startTime);
        base.endTime = number(first + 9, "active_end_time", base.endTime);
        // A start date of 0 or 99991231 is replaced by today's date from agentNow, packed by
        // packDate.
        if (base.startDate == 0 || base.startDate == 99991231) // not given: today
            base.startDate = packDate(agentNow().date());
        // For these three types, interval, relative interval and recurrence factor are cleared
        // whatever was passed; subday type becomes 1 for type 1 and 0 for the other two.
        if (base.type == 1 || base.type == 64 || base.type == 128) {
            // these use no interval, and run once when they run
            base.interval = 0;
            base.subdayType = base.type == 1 ? 1 : 0;
            base.subdayInterval = 0;
            base.relativeInterval = 0;
            base.recurrenceFactor = 0;
        }
        // For types 4, 8, 16 and 32, a subday type of 1 clears the subday interval, and only type
        // 32 keeps a relative interval.
        if (base.type == 4 || base.type == 8 || base.type == 16 || base.type == 32) {
            if (base.subdayType == 1)
                base.subdayInterval = 0;
            if (base.type != 32)
                base.relativeInterval = 0;
        }
        // Any inconsistency left after normalizing is reported by frequencyProblem and raised as
        // error 14266 with its text.
        const QString problem = frequencyProblem(base);
        if (!problem.isEmpty())
            throw SqlError(14266, 16, problem);
        return base;
    }

    // Next runs are computed on the agent's clock when there is an agent, so they agree with the
    // clock it acts on; without one, the system time is used.
    QDateTime agentNow() const
    {
        Agent* a = agent();
        return a ? a->clock()->now() : QDateTime::currentDateTime();
    }

    // The lookup is limited to the job, since schedule names are compared only within one job. An
    // unknown name raises not-exist for @name.
    int scheduleIdByName(const QString& jobId, const QString& scheduleName)
    {
        const QVariant id = queryValue(session.m_db, QStringLiteral("SELECT schedule_id FROM %1 WHERE job_id = ?1 AND name = ?2 COLLATE TSQL_CI")
                                                         .arg(t("sysjobschedules")), {jobId, scheduleName});
        if (!id.isValid())
            throw notExist("@name", scheduleName);
        return id.toInt();
    }

    // sp_add_jobschedule @job_id, @job_name, @name, @enabled, @freq_type, @freq_interval, @freq_subday_type,
    // @freq_subday_interval, @freq_relative_interval, @freq_recurrence_factor, @active_start_date,
    // @active_end_date, @active_start_time, @active_end_time, @schedule_id OUTPUT
    int sp_add_jobschedule()
    {
        // Requires change rights on the job. The schedule name is trimmed and must be unique
        // within the job.
        const JobRow j = job(0, 1, true);
        const QString scheduleName = text(2, "name").trimmed();
        if (scheduleName.isEmpty())
            throw SqlError(14245, 16, QStringLiteral("The specified '@name' is invalid (valid values are: a non-empty name)."));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND name = ?2 COLLATE TSQL_CI").arg(t("sysjobschedules")),
                       {j.id, scheduleName}).isValid())
            throw alreadyExists("@name", scheduleName);
        // A new schedule starts from type 1 with subday type 0, and frequency() then applies what
        // is given from position 4 on and normalizes it.
        ScheduleFrequency defaults;
        defaults.type = 1;
        defaults.subdayType = 0;
        const ScheduleFrequency f = frequency(4, defaults);
        int id = 0;
        tables.write([&] {
            // schedule_id is max+1 over the schedules of every job, read inside the write, so ids
            // are unique across jobs. sp_update_jobschedule relies on that when it finds rows by
            // schedule_id alone.
            id = queryValue(session.m_db, QStringLiteral("SELECT coalesce(max(schedule_id), 0) + 1 FROM %1").arg(t("sysjobschedules"))).toInt();
            // next_run_date and next_run_time go in as 0 and are set right after from the agent
            // clock.
            exec(QStringLiteral("INSERT INTO %1 (schedule_id, job_id, name, enabled, freq_type, freq_interval, freq_subday_type, freq_subday_interval, "
                                "freq_relative_interval, freq_recurrence_factor, active_start_date, active_end_date, active_start_time, "
                                "active_end_time, next_run_date, next_run_time, date_created) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                "?11, ?12, ?13, ?14, 0, 0, ?15)").arg(t("sysjobschedules")),
                 {id, j.id, scheduleName, number(3, "enabled", 1) ? 1 : 0, f.type, f.interval, f.subdayType, f.subdayInterval, f.relativeInterval,
                  f.recurrenceFactor, f.startDate, f.endDate, f.startTime, f.endTime, nowStored()});
            // nextRunAfter computes the next run of the normalized frequency after now, and
            // setNextRun stores it on the new row.
            tables.setNextRun(id, nextRunAfter(f, agentNow()));
            touchJob(j.id);
        });
        // @schedule_id is written after the write returned, and the agent is then told that
        // schedules changed.
        setOutput(14, "schedule_id", id);
        changed();
        return 0;
    }

    // sp_update_jobschedule @job_id, @job_name, @name, @new_name, @enabled, then the frequency as for sp_add_jobschedule
    int sp_update_jobschedule()
    {
        // The SELECT below does not check whether step() found a row, because scheduleIdByName has
        // already raised an error if the schedule does not exist.
        const JobRow j = job(0, 1, true);
        const int id = scheduleIdByName(j.id, text(2, "name"));
        Statement cur(session.m_db, QStringLiteral("SELECT freq_type, freq_interval, freq_subday_type, freq_subday_interval, freq_relative_interval, "
                                                   "freq_recurrence_factor, active_start_date, active_end_date, active_start_time, active_end_time, "
                                                   "enabled, name FROM %1 WHERE schedule_id = ?1").arg(t("sysjobschedules")));
        cur.bind(1, id);
        cur.step();
        ScheduleFrequency base;
        // The ten frequency columns are read into these fields in list order, which must match the
        // SELECT's column order.
        int* fields[] = {&base.type, &base.interval, &base.subdayType, &base.subdayInterval, &base.relativeInterval, &base.recurrenceFactor,
                         &base.startDate, &base.endDate, &base.startTime, &base.endTime};
        for (int i = 0; i < 10; ++i)
            *fields[i] = int(cur.integer(i));
        // enabled falls back to the stored value, and any non-zero number is stored as 1.
        const int enabled = number(4, "enabled", int(cur.integer(10)));
        QString newName = cur.text(11);
        if (given(3, "new_name")) {
            newName = text(3, "new_name").trimmed();
            if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND name = ?2 COLLATE TSQL_CI AND schedule_id <> ?3")
                                             .arg(t("sysjobschedules")), {j.id, newName, id}).isValid())
                throw alreadyExists("@new_name", newName);
        }
        // The frequency starts at position 5, one later than in sp_add_jobschedule, because
        // @new_name sits at 3 and @enabled at 4. Every field is rewritten and the next run
        // recomputed, even when only the name changed.
        const ScheduleFrequency f = frequency(5, base);
        tables.write([&] {
            exec(QStringLiteral("UPDATE %1 SET name = ?2, enabled = ?3, freq_type = ?4, freq_interval = ?5, freq_subday_type = ?6, "
                                "freq_subday_interval = ?7, freq_relative_interval = ?8, freq_recurrence_factor = ?9, active_start_date = ?10, "
                                "active_end_date = ?11, active_start_time = ?12, active_end_time = ?13 WHERE schedule_id = ?1").arg(t("sysjobschedules")),
                 {id, newName, enabled ? 1 : 0, f.type, f.interval, f.subdayType, f.subdayInterval, f.relativeInterval, f.recurrenceFactor,
                  f.startDate, f.endDate, f.startTime, f.endTime});
            tables.setNextRun(id, nextRunAfter(f, agentNow()));
            touchJob(j.id);
        });
        changed();
        return 0;
    }

    // sp_delete_jobschedule @job_id, @job_name, @name
    int sp_delete_jobschedule()
    {
        // Needs change rights on the job. The schedule row is deleted by its id and the job is
        // touched in the same write.
        const JobRow j = job(0, 1, true);
        const int id = scheduleIdByName(j.id, text(2, "name"));
        tables.write([&] {
            exec(QStringLiteral("DELETE FROM %1 WHERE schedule_id = ?1").arg(t("sysjobschedules")), {id});
            touchJob(j.id);
        });
        changed();
        return 0;
    }

    // A null scheduleName means every name and scheduleId 0 every id; a null QString binds SQL
    // NULL, which the ?2 IS NULL test matches.
    void emitSchedules(const QString& jobId, const QString& scheduleName, int scheduleId, bool describe)
    {
        Statement s(session.m_db, QStringLiteral("SELECT schedule_id, name, enabled, freq_type, freq_interval, freq_subday_type, freq_subday_interval, "
                                                 "freq_relative_interval, freq_recurrence_factor, active_start_date, active_end_date, active_start_time, "
                                                 "active_end_time, date_created, next_run_date, next_run_time FROM %1 WHERE job_id = ?1 AND "
                                                 "(?2 IS NULL OR name = ?2 COLLATE TSQL_CI) AND (?3 = 0 OR schedule_id = ?3) ORDER BY schedule_id")
                                      .arg(t("sysjobschedules")));
        s.bindAll({jobId, scheduleName.isNull() ? QVariant() : QVariant(scheduleName), scheduleId});
        QList<QList<QVariant>> rows;
        while (s.step()) {
            ScheduleFrequency f;
            int* fields[] = {&f.type, &f.interval, &f.subdayType, &f.subdayInterval, &f.relativeInterval, &f.recurrenceFactor,
                             &f.startDate, &f.endDate, &f.startTime, &f.endTime};
            QList<QVariant> row;
            // Columns 0..13 go out unchanged, and columns 3..12 are also loaded into a
            // ScheduleFrequency so the description can be built.
            for (int i = 0; i < 14; ++i)
                row.append(s.value(i));
            for (int i = 0; i < 10; ++i)
                *fields[i] = int(s.integer(i + 3));
            // describeFrequency runs only when a description is asked for; otherwise a fixed text
            // fills the column.
            row.append(describe ? describeFrequency(f) : QStringLiteral("(Description not requested.)"));
            row.append(s.value(14));
            row.append(s.value(15));
            rows.append(row);
        }
        emitResult(ScheduleColumns, rows);
    }

    // sp_help_jobschedule @job_id, @job_name, @schedule_name, @schedule_id, @include_description
    int sp_help_jobschedule()
    {
        const JobRow j = job(0, 1, false);
        // A given schedule name must exist, or not-exist is raised before any rows are sent.
        // @schedule_id 0 means any id.
        const QString scheduleName = given(2, "schedule_name") ? text(2, "schedule_name") : QString();
        if (!scheduleName.isNull())
            scheduleIdByName(j.id, scheduleName);
        emitSchedules(j.id, scheduleName, number(3, "schedule_id", 0), number(4, "include_description", 0) != 0);
        return 0;
    }

    // ------------------------------------------------------------------ targets

    bool isThisServer(const QString& name) const
    {
        // Empty text, "(local)", the instance's server name and the session's server name all
        // count as this server, compared ignoring case after trimming.
        const QString n = name.trimmed();
        return n.isEmpty() || n.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
               || n.compare(session.m_impl.serverName(), Qt::CaseInsensitive) == 0 || n.compare(session.serverName(), Qt::CaseInsensitive) == 0;
    }

    // sp_add_jobserver @job_id, @job_name, @server_name: this server only; the sandbox is no master server
    int sp_add_jobserver()
    {
        // Only this server can be a target, and a job holds that target at most once (error
        // 14269).
        const JobRow j = job(0, 1, true);
        const QString server = given(2, "server_name") ? text(2, "server_name") : QStringLiteral("(local)");
        if (!isThisServer(server))
            throw notExist("@server_name", server);
        if (tables.isTargetedLocally(j.id))
            throw SqlError(14269, 16, QStringLiteral("Job '%1' is already targeted at server '%2'.").arg(j.name, session.m_impl.serverName()));
        tables.write([&] {
            // The target row starts with outcome 5, the same value jobSelect shows when no target
            // row exists, and with zero run date, time and duration.
            exec(QStringLiteral("INSERT INTO %1 (job_id, server_id, last_run_outcome, last_outcome_message, last_run_date, last_run_time, "
                                "last_run_duration) VALUES (?1, 0, 5, NULL, 0, 0, 0)").arg(t("sysjobservers")), {j.id});
            touchJob(j.id);
        });
        changed();
        return 0;
    }

    // sp_delete_jobserver @job_id, @job_name, @server_name
    int sp_delete_jobserver()
    {
        const JobRow j = job(0, 1, true);
        // Unlike sp_add_jobserver there is no "(local)" default, but an absent name yields empty
        // text, which isThisServer also accepts.
        const QString server = text(2, "server_name");
        // Error 14270 covers both a server other than this one and a job with no local target.
        if (!isThisServer(server) || !tables.isTargetedLocally(j.id))
            throw SqlError(14270, 16, QStringLiteral("Job '%1' is not currently targeted at server '%2'.").arg(j.name, server));
        tables.write([&] {
            exec(QStringLiteral("DELETE FROM %1 WHERE job_id = ?1 AND server_id = 0").arg(t("sysjobservers")), {j.id});
            touchJob(j.id);
        });
        changed();
        return 0;
    }

    // ------------------------------------------------------------------ lists

    // sp_help_category @class (JOB, ALERT, OPERATOR), @type (LOCAL, MULTI-SERVER, NONE), @name
    int sp_help_category()
    {
        // @class defaults to JOB and maps to category_class as JOB 1, ALERT 2, OPERATOR 3;
        // anything else is refused.
        const QString cls = given(0, "class") ? text(0, "class").trimmed().toUpper() : QStringLiteral("JOB");
        const int classId = cls == QLatin1String("JOB") ? 1 : cls == QLatin1String("ALERT") ? 2 : cls == QLatin1String("OPERATOR") ? 3 : 0;
        if (classId == 0)
            throw invalidValues("@class", QStringLiteral("JOB, ALERT, OPERATOR"));
        // typeId 0 means any type. Given values map LOCAL to 1, MULTI-SERVER to 2 and NONE to 3,
        // and anything else is refused.
        int typeId = 0;
        if (given(1, "type")) {
            const QString type = text(1, "type").trimmed().toUpper();
            typeId = type == QLatin1String("LOCAL") ? 1 : type == QLatin1String("MULTI-SERVER") ? 2 : type == QLatin1String("NONE") ? 3 : -1;
            if (typeId < 0)
                throw invalidValues("@type", QStringLiteral("LOCAL, MULTI-SERVER, NONE"));
        }
        Statement s(session.m_db, QStringLiteral("SELECT category_id, category_type, name FROM %1 WHERE category_class = ?1 AND (?2 = 0 OR "
                                                 "category_type = ?2) AND (?3 IS NULL OR name = ?3 COLLATE TSQL_CI) ORDER BY name").arg(t("syscategories")));
        // A NULL name matches every category; a given name is compared ignoring case.
        s.bindAll({classId, typeId, given(2, "name") ? QVariant(text(2, "name")) : QVariant()});
        QList<QList<QVariant>> rows;
        while (s.step())
            rows.append({s.value(0), s.value(1), s.value(2)});
        emitResult("category_id int, category_type tinyint, name sysname", rows);
        return 0;
    }

    int sp_enum_sqlagent_subsystems()
    {
        QList<QList<QVariant>> rows;
        // One row per Subsystems entry, in table order. agent_exe is set only for entries whose
        // dll is SQLREPSS.DLL, and max_worker_threads is 10 for all.
        for (const Subsystem& s : Subsystems)
            rows.append({QLatin1String(s.name), QLatin1String(s.description), QLatin1String(s.dll),
                         QString::fromLatin1(qstrcmp(s.dll, "SQLREPSS.DLL") == 0 ? "DISTRIB.EXE" : ""), QVariant(), QVariant(), QVariant(), 10});
        emitResult("subsystem nvarchar(40), description nvarchar(80), subsystem_dll nvarchar(255), agent_exe nvarchar(80), "
             "start_entry_point nvarchar(30), event_entry_point nvarchar(30), stop_entry_point nvarchar(30), max_worker_threads int",
             rows);
        return 0;
    }

    // sp_help_operator @operator_name, @operator_id
    int sp_help_operator()
    {
        // A given operator name must exist, or not-exist is raised before rows are read.
        // @operator_id 0 means any id, and the two filters combine.
        const QVariant name = given(0, "operator_name") ? QVariant(text(0, "operator_name")) : QVariant();
        if (name.isValid())
            operatorId(name.toString(), "@operator_name");
        // An operator whose category finds no match shows '[Uncategorized]', and rows come ordered
        // by name.
        Statement s(session.m_db, QStringLiteral("SELECT o.id, o.name, o.enabled, o.email_address, o.last_email_date, o.last_email_time, o.pager_address, "
                                                 "o.last_pager_date, o.last_pager_time, o.weekday_pager_start_time, o.weekday_pager_end_time, "
                                                 "o.saturday_pager_start_time, o.saturday_pager_end_time, o.sunday_pager_start_time, "
                                                 "o.sunday_pager_end_time, o.pager_days, o.netsend_address, o.last_netsend_date, o.last_netsend_time, "
                                                 "coalesce(c.name, '[Uncategorized]') FROM %1 o LEFT JOIN %2 c ON c.category_id = o.category_id "
                                                 "WHERE (?1 IS NULL OR o.name = ?1 COLLATE TSQL_CI) AND (?2 = 0 OR o.id = ?2) ORDER BY o.name")
                                      .arg(t("sysoperators"), t("syscategories")));
        s.bindAll({name, number(1, "operator_id", 0)});
        QList<QList<QVariant>> rows;
        while (s.step()) {
            QList<QVariant> row;
            for (int i = 0; i < 20; ++i)
                row.append(s.value(i));
            rows.append(row);
        }
        emitResult("id int, name sysname, enabled tinyint, email_address nvarchar(100), last_email_date int, last_email_time int, "
             "pager_address nvarchar(100), last_pager_date int, last_pager_time int, weekday_pager_start_time int, weekday_pager_end_time int, "
             "saturday_pager_start_time int, saturday_pager_end_time int, sunday_pager_start_time int, sunday_pager_end_time int, "
             "pager_days tinyint, netsend_address nvarchar(100), last_netsend_date int, last_netsend_time int, category_name sysname",
             rows);
        return 0;
    }

    // ------------------------------------------------------------------ history

    // sp_purge_jobhistory @job_name, @job_id: one job's history, or every job's (a non-sysadmin's own jobs')
    int sp_purge_jobhistory()
    {
        // With no job named, a sysadmin purges all history, and anyone else purges only the
        // history of jobs they own.
        QString where = QStringLiteral("1 = 1");
        QList<QVariant> binds;
        if (given(0, "job_name") || given(1, "job_id")) {
            // Here @job_name is position 0 and @job_id position 1, the reverse of sp_delete_job
            // and the other job procedures, and change rights are required.
            binds.append(job(1, 0, true).id);
            where = QStringLiteral("job_id = ?1");
        } else if (!session.m_sysadmin) {
            binds.append(ownSid());
            where = QStringLiteral("job_id IN (SELECT job_id FROM %1 WHERE owner_sid = ?1)").arg(t("sysjobs"));
        }
        int purged = 0;
        tables.write([&] {
            exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t("sysjobhistory"), where), binds);
            // Read right after the DELETE inside the same write, so sqlite3_changes counts exactly
            // the rows this DELETE removed.
            purged = sqlite3_changes(session.m_db);
        });
        // Reported as informational message 14226, for example "3 history entries purged."
        info(14226, QStringLiteral("%1 history entries purged.").arg(purged));
        return 0;
    }

    // sp_help_jobhistory @job_id, @job_name, @step_id, @sql_message_id, @sql_severity, @start_run_date,
    // @end_run_date, @start_run_time, @end_run_time, @minimum_run_duration, @run_status,
    // @minimum_retries, @oldest_first, @server, @mode (SUMMARY: the job outcomes; FULL: every step)
    int sp_help_jobhistory()
    {
        QStringList where{QStringLiteral("1 = 1")};
        QList<QVariant> binds;
        // Appends the value and fills in its placeholder number, so the first condition gets ?1;
        // the job or owner filter therefore always takes ?1 when present.
        auto add = [&](const QString& condition, const QVariant& value) {
            binds.append(value);
            where.append(condition.arg(binds.size()));
        };
        // A named job must be visible to the caller. Otherwise a caller outside sysadmin sees only
        // the history of their own jobs, filtered through the join to sysjobs.
        if (given(0, "job_id") || given(1, "job_name"))
            add(QStringLiteral("h.job_id = ?%1"), job(0, 1, false).id);
        else if (!session.m_sysadmin)
            add(QStringLiteral("j.owner_sid = ?%1"), ownSid());
        const QString mode = given(14, "mode") ? text(14, "mode").trimmed().toUpper() : QStringLiteral("SUMMARY");
        if (mode != QLatin1String("SUMMARY") && mode != QLatin1String("FULL"))
            throw invalidValues("@mode", QStringLiteral("SUMMARY, FULL"));
        // A given @step_id filters exactly. Without it, SUMMARY keeps only step 0 rows (the job
        // outcomes) and FULL keeps every step.
        if (given(2, "step_id"))
            add(QStringLiteral("h.step_id = ?%1"), number(2, "step_id", 0));
        else if (mode == QLatin1String("SUMMARY"))
            where.append(QStringLiteral("h.step_id = 0"));
        const struct {
            int index;
            const char* param;
            const char* condition;
        } filters[] = {{3, "sql_message_id", "h.sql_message_id = ?%1"}, {4, "sql_severity", "h.sql_severity = ?%1"},
                       {5, "start_run_date", "h.run_date >= ?%1"},     {6, "end_run_date", "h.run_date <= ?%1"},
                       {7, "start_run_time", "h.run_time >= ?%1"},     {8, "end_run_time", "h.run_time <= ?%1"},
                       {9, "minimum_run_duration", "h.run_duration >= ?%1"}, {10, "run_status", "h.run_status = ?%1"},
                       {11, "minimum_retries", "h.retries_attempted >= ?%1"}};
        // Each filter applies only when given, and every one of them takes an integer through
        // number().
        for (const auto& f : filters)
            if (given(f.index, f.param))
                add(QLatin1String(f.condition), number(f.index, f.param, 0));
        const bool oldestFirst = number(12, "oldest_first", 0) != 0;
        // The three operator columns are empty strings. The inner join to sysjobs drops history
        // rows whose job has no sysjobs row. Rows are ordered by instance_id, newest first unless
        // @oldest_first is non-zero.
        Statement s(session.m_db, QStringLiteral("SELECT h.instance_id, h.job_id, j.name, h.step_id, h.step_name, h.sql_message_id, h.sql_severity, "
                                                 "h.message, h.run_status, h.run_date, h.run_time, h.run_duration, '', '', '', h.retries_attempted, "
                                                 "h.server FROM %1 h JOIN %2 j ON j.job_id = h.job_id WHERE %3 ORDER BY h.instance_id %4")
                                      .arg(t("sysjobhistory"), t("sysjobs"), where.join(QStringLiteral(" AND ")),
                                           oldestFirst ? QStringLiteral("ASC") : QStringLiteral("DESC")));
        s.bindAll(binds);
        QList<QList<QVariant>> rows;
        const bool full = mode == QLatin1String("FULL");
        while (s.step()) {
            QList<QVariant> row;
            // SUMMARY keeps query columns 1, 2 and 8..16, eleven in all, matching the shorter spec
            // below; FULL keeps all seventeen.
            for (int i = 0; i < 17; ++i)
                if (full || (i == 1 || i == 2 || i >= 8))
                    row.append(s.value(i));
            rows.append(row);
        }
        if (full)
            emitResult("instance_id int, job_id uniqueidentifier, job_name sysname, step_id int, step_name sysname, sql_message_id int, "
                 "sql_severity int, message nvarchar(1024), run_status int, run_date int, run_time int, run_duration int, "
                 "operator_emailed nvarchar(20), operator_netsent nvarchar(20), operator_paged nvarchar(20), retries_attempted int, "
                 "server nvarchar(30)",
                 rows);
        else
            emitResult("job_id uniqueidentifier, job_name sysname, run_status int, run_date int, run_time int, run_duration int, "
                 "operator_emailed nvarchar(20), operator_netsent nvarchar(20), operator_paged nvarchar(20), retries_attempted int, "
                 "server nvarchar(30)",
                 rows);
        return 0;
    }

    // ------------------------------------------------------------------ running

    // sp_start_job @job_name, @job_id, @error_flag, @server_name, @step_name
    int sp_start_job()
    {
        // @job_name is position 0 and @job_id position 1. Starting needs change rights, so only
        // the owner or a sysadmin can start a job.
        const JobRow j = job(1, 0, true);
        // A job with no local target row cannot start (error 14256), even if it has steps and an
        // agent is present.
        if (!tables.isTargetedLocally(j.id))
            throw SqlError(14256, 16, QStringLiteral("Cannot start job '%1' (ID %2) because it does not have any job server or servers defined. "
                                                     "Associate the job with a job server by calling sp_add_jobserver.").arg(j.name, j.id));
        // The request records who asked as "User " followed by the login, plus the login itself.
        // The start step stays 0 unless @step_name is given.
        JobRunRequest request{j.id, j.name, QStringLiteral("User ") + session.m_login, session.m_login, 0};
        // @step_name, matched ignoring case within the job, picks the step to start from; an
        // unknown name raises not-exist.
        if (given(4, "step_name")) {
            const QVariant step = queryValue(session.m_db, QStringLiteral("SELECT step_id FROM %1 WHERE job_id = ?1 AND step_name = ?2 COLLATE TSQL_CI")
                                                               .arg(t("sysjobsteps")), {j.id, text(4, "step_name")});
            if (!step.isValid())
                throw notExist("@step_name", text(4, "step_name"));
            request.startStepId = step.toInt();
        }
        // A missing agent and an agent reporting that it is not running raise the same error
        // 22022.
        Agent* a = agent();
        if (!a)
            throw agentNotRunning();
        QString runningBy;
        switch (a->startJob(request, &runningBy)) {
        case Agent::StartOutcome::AgentNotRunning:
            throw agentNotRunning();
        case Agent::StartOutcome::AlreadyRunning:
            // The agent fills runningBy with whoever started the run in progress, and the refusal
            // quotes it.
            throw SqlError(22022, 16, QStringLiteral("SQLServerAgent Error: Request to run job %1 (from User %2) refused because the job is already "
                                                     "running from a request by %3.").arg(j.name, session.m_login, runningBy));
        case Agent::StartOutcome::Started:
            break;
        }
        // Success is reported as informational message 14243, not as a result set.
        info(14243, QStringLiteral("Job '%1' started successfully.").arg(j.name));
        return 0;
    }

    // sp_stop_job @job_name, @job_id
    int sp_stop_job()
    {
        // Stopping needs change rights and an agent in the Running state. stopJob returns false
        // when the job is not running, which raises 22022.
        const JobRow j = job(1, 0, true);
        Agent* a = agent();
        if (!a || a->state() != AgentState::Running)
            throw agentNotRunning();
        if (!a->stopJob(j.id, session.m_login))
            throw SqlError(22022, 16, QStringLiteral("SQLServerAgent Error: Request to stop job %1 (from User %2) refused because the job is not "
                                                     "currently running.").arg(j.name, session.m_login));
        info(14254, QStringLiteral("Job '%1' stopped successfully.").arg(j.name));
        return 0;
    }

    // xp_servicecontrol 'querystate' | 'start' | 'stop', 'SQLServerAgent' | 'MSSQLServer'
    int xp_servicecontrol()
    {
        // The action is matched in lower case and the service name ignoring case. An unknown
        // service is checked first and raises the same error whatever the action.
        const QString action = text(0, "action").trimmed().toLower();
        const QString service = text(1, "servicename").trimmed();
        const bool isAgent = service.compare(QLatin1String("SQLServerAgent"), Qt::CaseInsensitive) == 0;
        const bool isServer = service.compare(QLatin1String("MSSQLServer"), Qt::CaseInsensitive) == 0;
        if (!isAgent && !isServer)
            throw SqlError(22003, 16, QStringLiteral("OpenService() returned error 1060, 'The specified service does not exist as an installed service.'"));
        if (action != QLatin1String("querystate") && action != QLatin1String("start") && action != QLatin1String("stop"))
            throw SqlError(22003, 16, QStringLiteral("Unknown action '%1' (valid actions are: QueryState, Start, Stop).").arg(text(0, "action")));
        Agent* a = agent();
        // Only querystate is open to everyone. Start and stop need sysadmin and apply only to the
        // agent; for the server service they always end in "Access is denied."
        if (action != QLatin1String("querystate")) {
            if (!session.m_sysadmin || isServer)
                throw SqlError(22003, 16, QStringLiteral("OpenService() returned error 5, 'Access is denied.'"));
            if (!a)
                throw SqlError(22003, 16, QStringLiteral("StartService() returned error 1058, 'The service cannot be started, either because it is "
                                                         "disabled or because it has no enabled devices associated with it.'"));
            // requestStart and requestStop return an empty string on success and a refusal text
            // otherwise, which is raised as 22003.
            const QString refusal = action == QLatin1String("start") ? a->requestStart() : a->requestStop();
            if (!refusal.isEmpty())
                throw SqlError(22003, 16, refusal);
        }
        // The state is reported after any start or stop request. The server always reads
        // "Running.", the agent gives its own state text, and with no agent the text for Stopped
        // is shown.
        const QString state = isServer ? QStringLiteral("Running.") : Agent::stateText(a ? a->state() : AgentState::Stopped);
        session.emitRows(sink, {TypeSpec::parse(QStringLiteral("nvarchar"), 20).column(QStringLiteral("Current Service State"), true)},
                         {{state}});
        return 0;
    }
};

// Registers each procedure under its lower-case name. The registry stores plain function pointers,
// so each entry is a runProcedure instantiation that builds a fresh AgentProcedures for the call
// and invokes the named member.
void EngineSession::registerAgentProcedures(ProcedureRegistry& registry)
{
    using P = AgentProcedures;
    registry.add({"sp_add_job"}, &runProcedure<P, &P::sp_add_job>);
    registry.add({"sp_update_job"}, &runProcedure<P, &P::sp_update_job>);
    registry.add({"sp_delete_job"}, &runProcedure<P, &P::sp_delete_job>);
    registry.add({"sp_help_job"}, &runProcedure<P, &P::sp_help_job>);
    registry.add({"sp_add_jobstep"}, &runProcedure<P, &P::sp_add_jobstep>);
    registry.add({"sp_update_jobstep"}, &runProcedure<P, &P::sp_update_jobstep>);
    registry.add({"sp_delete_jobstep"}, &runProcedure<P, &P::sp_delete_jobstep>);
    registry.add({"sp_help_jobstep"}, &runProcedure<P, &P::sp_help_jobstep>);
    registry.add({"sp_add_jobschedule"}, &runProcedure<P, &P::sp_add_jobschedule>);
    registry.add({"sp_update_jobschedule"}, &runProcedure<P, &P::sp_update_jobschedule>);
    registry.add({"sp_delete_jobschedule"}, &runProcedure<P, &P::sp_delete_jobschedule>);
    registry.add({"sp_help_jobschedule"}, &runProcedure<P, &P::sp_help_jobschedule>);
    registry.add({"sp_add_jobserver"}, &runProcedure<P, &P::sp_add_jobserver>);
    registry.add({"sp_delete_jobserver"}, &runProcedure<P, &P::sp_delete_jobserver>);
    registry.add({"sp_help_jobserver"}, &runProcedure<P, &P::sp_help_jobserver>);
    registry.add({"sp_get_sqlagent_properties"}, &runProcedure<P, &P::sp_get_sqlagent_properties>);
    registry.add({"sp_add_operator"}, &runProcedure<P, &P::sp_add_operator>);
    registry.add({"sp_help_category"}, &runProcedure<P, &P::sp_help_category>);
    registry.add({"sp_enum_sqlagent_subsystems"}, &runProcedure<P, &P::sp_enum_sqlagent_subsystems>);
    registry.add({"sp_help_operator"}, &runProcedure<P, &P::sp_help_operator>);
    registry.add({"sp_purge_jobhistory"}, &runProcedure<P, &P::sp_purge_jobhistory>);
    registry.add({"sp_help_jobhistory"}, &runProcedure<P, &P::sp_help_jobhistory>);
    registry.add({"sp_start_job"}, &runProcedure<P, &P::sp_start_job>);
    registry.add({"sp_stop_job"}, &runProcedure<P, &P::sp_stop_job>);
    registry.add({"xp_servicecontrol"}, &runProcedure<P, &P::xp_servicecontrol>);
}

} // namespace tessaly::sandbox
