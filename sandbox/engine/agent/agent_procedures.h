// What the agent's procedures share: the result shapes, the server's messages, and the family's
// base with the lookups of jobs, categories, operators and logins every handler makes.
#pragma once

#include <QDateTime>
#include <QStringList>

#include "sandbox/engine/agent/agent.h"
#include "sandbox/engine/agent/msdb_tables.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace agentprocs {
// Columns written "name type, name type" as the server's result sets have them.
inline QList<sql::ColumnInfo> resultColumns(const QString& spec)
{
    // Each part of the spec is split at its first space: the first word is the column name and the
    // rest is the type, with sysname turned into nvarchar(128). For example, "server_id int,
    // server_name sysname" gives an int column and an nvarchar(128) column. The parts are split at
    // ", ", so a type written with ", " inside it would be cut apart.
    QList<sql::ColumnInfo> columns;
    for (const QString& part : spec.split(QStringLiteral(", "))) {
        const QString type = part.section(u' ', 1);
        columns.append(TypeSpec::fromDeclaration(type == QLatin1String("sysname") ? QStringLiteral("nvarchar(128)") : type)
                           .column(part.section(u' ', 0, 0), true));
    }
    return columns;
}

// The order here is the order of the values in each row a handler passes to emitResult with this
// spec, because emitResult matches values to columns by position.
inline const char* const JobColumns =
    "job_id uniqueidentifier, originating_server nvarchar(30), name sysname, enabled tinyint, description nvarchar(512), "
    "start_step_id int, category sysname, owner sysname, notify_level_eventlog int, notify_level_email int, "
    "notify_level_netsend int, notify_level_page int, notify_email_operator sysname, notify_netsend_operator sysname, "
    "notify_page_operator sysname, delete_level int, date_created datetime, date_modified datetime, version_number int, "
    "last_run_date int, last_run_time int, last_run_outcome int, next_run_date int, next_run_time int, next_run_schedule_id int, "
    "current_execution_status int, current_execution_step sysname, current_retry_attempt int, has_step int, has_schedule int, "
    "has_target int, type int";

// There are 22 columns, in the same order as the SELECT in emitSteps, which copies exactly 22
// values from each row.
inline const char* const StepColumns =
    "step_id int, step_name sysname, subsystem nvarchar(40), command nvarchar(3200), flags int, cmdexec_success_code int, "
    "on_success_action tinyint, on_success_step_id int, on_fail_action tinyint, on_fail_step_id int, server sysname, "
    "database_name sysname, database_user_name sysname, retry_attempts int, retry_interval int, os_run_priority int, "
    "output_file_name nvarchar(200), last_run_outcome int, last_run_duration int, last_run_retries int, last_run_date int, "
    "last_run_time int";

// There are 17 columns. emitSchedules builds each row from the first 14 selected values, then the
// description, then next_run_date and next_run_time, so schedule_description sits at position 15.
inline const char* const ScheduleColumns =
    "schedule_id int, schedule_name sysname, enabled int, freq_type int, freq_interval int, freq_subday_type int, "
    "freq_subday_interval int, freq_relative_interval int, freq_recurrence_factor int, active_start_date int, active_end_date int, "
    "active_start_time int, active_end_time int, date_created datetime, schedule_description nvarchar(4000), next_run_date int, "
    "next_run_time int";

struct Subsystem {
    const char* name;
    const char* description;
    const char* dll;
};

// Of these subsystems, runJobSteps runs only TSQL steps; a step of any other subsystem fails with
// a refusal message.
inline const Subsystem Subsystems[] = {
    {"ActiveScripting", "Active Scripting Subsystem", "SQLATXSS.DLL"},
    {"CmdExec", "Command-Line Subsystem", "SQLCMDSS.DLL"},
    {"Distribution", "Replication Distribution Subsystem", "SQLREPSS.DLL"},
    {"LogReader", "Replication Transaction-Log Reader Subsystem", "SQLREPSS.DLL"},
    {"Merge", "Replication Merge Subsystem", "SQLREPSS.DLL"},
    {"QueueReader", "Replication Transaction Queue Reader Subsystem", "SQLREPSS.DLL"},
    {"Snapshot", "Replication Snapshot Subsystem", "SQLREPSS.DLL"},
    {"TSQL", "Transact-SQL Subsystem", "[Internal]"},
};

// The parameter is passed with its "@", as job() does with "@job_id". The value is quoted into the
// text as given.
inline SqlError notExist(const char* parameter, const QString& value)
{
    return SqlError(14262, 16, QStringLiteral("The specified %1 ('%2') does not exist.").arg(QLatin1String(parameter), value));
}

inline SqlError alreadyExists(const char* parameter, const QString& value)
{
    return SqlError(14261, 16, QStringLiteral("The specified %1 ('%2') already exists.").arg(QLatin1String(parameter), value));
}

// `values` is free text listing the allowed values, such as "0, 1, 2, 3" in checkLevel.
inline SqlError invalidValues(const char* parameter, const QString& values)
{
    return SqlError(14266, 16, QStringLiteral("The specified '%1' is invalid (valid values are: %2).").arg(QLatin1String(parameter), values));
}

inline SqlError notOwner()
{
    return SqlError(14525, 16, QStringLiteral("Only members of sysadmin role are allowed to update or delete jobs owned by a different login."));
}

inline SqlError agentNotRunning()
{
    return SqlError(22022, 16, QStringLiteral("SQLServerAgent is not currently running so it cannot be notified of this action."));
}

// A job's columns the procedures work with.
struct JobRow {
    // This is the job_id text as stored in sysjobs, and it is the key the other job queries bind.
    QString id;
    QString name;
    // mayTouch and job() compare this byte for byte with the caller's own SID.
    QByteArray ownerSid;
    int startStep = 1;
};

} // namespace agentprocs

using namespace agentprocs;

struct EngineSession::AgentProcedures : ProcedureFamily {
    // msdb is declared before tables, so it is initialised first; tables needs it in its
    // constructor, and reordering the two members would hand it an empty schema.
    const QString msdb = session.schemaForDatabase(QStringLiteral("msdb"));
    MsdbTables tables{session.m_db, msdb};

    QString t(const char* name) const { return tables.table(name); }
    // This may be null when no agent exists; changed() and agentNow() check for that before using
    // it.
    Agent* agent() const { return session.m_impl.agent(); }
    // An absent argument and an SQL NULL both give a null QString, so callers cannot tell them
    // apart through this method.
    QString text(int index, const char* param) const
    {
        const QVariant v = args.value(index, param);
        return v.isValid() && !v.isNull() ? valueToText(v) : QString();
    }
    bool given(int index, const char* param) const { return args.given(index, param); }
    // An argument that is not given yields `fallback`. One that is given is trimmed and parsed, so
    // " 5 " gives 5, while text that does not parse raises error 8114 instead of defaulting.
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
    void info(int number, const QString& message) { session.reportInfo(sink, number, message, 0, 1, 1); }
    // A named argument ("@param", matched without regard to case) is tried first. After that, the
    // positional slot `index` is used, but only if that slot has no name. If neither matches, the
    // value is dropped silently.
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
    // Each row is cut to the number of columns. An invalid QVariant becomes a plain null and is
    // not passed through wireValue.
    void emitResult(const char* columnSpec, const QList<QList<QVariant>>& rows)
    {
        const QList<sql::ColumnInfo> columns = resultColumns(QLatin1String(columnSpec));
        QList<QList<QVariant>> wire;
        for (const QList<QVariant>& row : rows) {
            QList<QVariant> values;
            for (int i = 0; i < row.size() && i < columns.size(); ++i)
                values.append(row[i].isValid() ? wireValue(row[i], columns[i]) : QVariant());
            wire.append(values);
        }
        session.emitRows(sink, columns, wire);
    }
    // The values are bound in order to ?1, ?2 and so on; touchJob relies on this, with the jobId
    // at ?1 and the timestamp at ?2.
    void exec(const QString& sqlText, const QList<QVariant>& values)
    {
        Statement s(session.m_db, sqlText);
        s.bindAll(values);
        s.run();
    }
    // The caller's SID is looked up again on each call, not cached.
    QByteArray ownSid() const { return tables.sidOfLogin(session.m_login); }
    bool mayTouch(const JobRow& job) const { return session.m_sysadmin || job.ownerSid == ownSid(); }
    // This uses the system time, not the agent's clock (compare agentNow), so date_modified does
    // not follow a clock that is moved by hand.
    QString nowStored() const { return storedNow(QDateTime::currentDateTime()); }
    void touchJob(const QString& jobId)
    {
        exec(QStringLiteral("UPDATE %1 SET date_modified = ?2, version_number = version_number + 1 WHERE job_id = ?1").arg(t("sysjobs")),
             {jobId, nowStored()});
    }
    // This asks the agent to recompute its schedules after a change; it does nothing when there is
    // no agent.
    void changed()
    {
        if (Agent* a = agent())
            a->schedulesChanged();
    }

    // The job named by @job_id or @job_name; a job of another login is, for a non-sysadmin, not there.
    agentprocs::JobRow job(int idIndex, int nameIndex, bool forChange)
    {
        // Exactly one of the two parameters must be given; giving both or neither raises error
        // 14294.
        const bool byId = given(idIndex, "job_id");
        const bool byName = given(nameIndex, "job_name");
        if (byId == byName)
            throw SqlError(14294, 16, QStringLiteral("Supply either @job_id or @job_name to identify the job."));
        QString where;
        QString key;
        if (byId) {
            // The id is canonicalised before lookup so it matches the stored form, but error
            // messages quote the text as the caller gave it.
            key = canonicalJobId(text(idIndex, "job_id"));
            where = QStringLiteral("job_id = ?1");
        } else {
            key = text(nameIndex, "job_name");
            where = QStringLiteral("name = ?1 COLLATE TSQL_CI");
        }
        Statement s(session.m_db, QStringLiteral("SELECT job_id, name, owner_sid, start_step_id FROM %1 WHERE %2").arg(t("sysjobs"), where));
        s.bind(1, key);
        JobRow row;
        // When no row matches, row.id stays empty, and the visibility check below treats that as
        // not found.
        if (s.step()) {
            row.id = s.text(0);
            row.name = s.text(1);
            row.ownerSid = s.value(2).toByteArray();
            row.startStep = int(s.integer(3));
        }
        // A job owned by another login is hidden from a non-sysadmin. A read reports it as not
        // existing, while a change reports notOwner, which reveals that the job exists.
        const bool visible = !row.id.isEmpty() && (session.m_sysadmin || row.ownerSid == ownSid());
        if (!visible) {
            if (!row.id.isEmpty() && forChange)
                throw notOwner();
            throw byId ? notExist("@job_id", text(idIndex, "job_id")) : notExist("@job_name", key);
        }
        if (forChange && !mayTouch(row))
            throw notOwner();
        return row;
    }

    // The category must match both its name (case-insensitively) and its class; a missing category
    // raises 14234 and does not fall back to a default.
    int categoryId(const QString& name, int jobClass)
    {
        const QVariant id = queryValue(session.m_db, QStringLiteral("SELECT category_id FROM %1 WHERE name = ?1 COLLATE TSQL_CI AND category_class = ?2")
                                                         .arg(t("syscategories")), {name, jobClass});
        if (!id.isValid())
            throw SqlError(14234, 16, QStringLiteral("The specified '@category_name' is invalid (valid values are returned by sp_help_category)."));
        return id.toInt();
    }

    // A blank or whitespace-only name returns 0 with no lookup; otherwise an unknown operator
    // raises notExist with the given parameter name.
    int operatorId(const QString& name, const char* parameter)
    {
        if (name.trimmed().isEmpty())
            return 0;
        const QVariant id = queryValue(session.m_db, QStringLiteral("SELECT id FROM %1 WHERE name = ?1 COLLATE TSQL_CI").arg(t("sysoperators")), {name});
        if (!id.isValid())
            throw notExist(parameter, name);
        return id.toInt();
    }

    // An empty name means the caller. A name with no SID raises notExist. Naming another login is
    // allowed only for sysadmin; otherwise the caller's own error number and refusal text are
    // raised.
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

    static void checkLevel(int level, const char* parameter)
    {
        if (level < 0 || level > 3)
            throw invalidValues(parameter, QStringLiteral("0, 1, 2, 3"));
    }

    // When an agent exists its clock is used, which may be a clock moved by hand; otherwise the
    // system time is used.
    QDateTime agentNow() const
    {
        Agent* a = agent();
        return a ? a->clock()->now() : QDateTime::currentDateTime();
    }

    // A stepId of 0 selects every step of the job, through the "?2 = 0" term.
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

    // A null scheduleName and a scheduleId of 0 each act as "any". When describe is false, a fixed
    // placeholder replaces the description.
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
            // The frequency is read from column 3 (freq_type) onward, before the row is copied.
            const ScheduleFrequency f = readFrequency(s, 3);
            QList<QVariant> row;
            // The first 14 values run up to date_created; the description is inserted next so the
            // row lines up with ScheduleColumns.
            for (int i = 0; i < 14; ++i)
                row.append(s.value(i));
            row.append(describe ? describeFrequency(f) : QStringLiteral("(Description not requested.)"));
            row.append(s.value(14));
            row.append(s.value(15));
            rows.append(row);
        }
        emitResult(ScheduleColumns, rows);
    }

    // Every row is given the instance's server name and nulls for enlist_date and last_poll_date.
    // With details false, only those first four values are kept and the shorter column spec is
    // used.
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
        for (auto& row : rows)
            row = row.mid(0, 4);
        emitResult("server_id int, server_name sysname, enlist_date datetime, last_poll_date datetime", rows);
    }
};

} // namespace tessaly::sandbox
