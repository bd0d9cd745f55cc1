// Reads and writes of the agent's msdb tables shared by the job procedures and the agent.
#include "sandbox/engine/agent/msdb_tables.h"

#include <sqlite3.h>
#include <QUuid>

#include "sandbox/engine/functions.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

// Returns the id upper-cased and without braces, so "{abcd…}" and "ABCD…" give the same text and
// can be compared with a stored job_id as plain strings. A null QUuid comes both from text QUuid
// cannot parse and from the nil identifier; the second test tells the two apart.
QString canonicalJobId(const QString& text)
{
    const QUuid id(text.trimmed());
    if (id.isNull() && text.trimmed() != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return QString();
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Builds a new QDateTime from the date and clock time of `moment`, labelled UTC. The fields are
// kept, not converted, so 09:30 in any zone is passed on as 09:30.
QString storedNow(const QDateTime& moment)
{
    return formatStoredDateTime(QDateTime(moment.date(), moment.time(), Qt::UTC));
}

QString MsdbTables::table(const char* name) const
{
    return quoteId(m_schema) + u'.' + quoteId(QLatin1String(name));
}

QString MsdbTables::loginOfSid(const QByteArray& sid) const
{
    // Logins are read from the fixed schema d1, not from m_schema.
    return queryValue(m_db, QStringLiteral("SELECT name FROM d1.syslogins WHERE sid = ?1"), {sid}).toString();
}

QByteArray MsdbTables::sidOfLogin(const QString& login) const
{
    return queryValue(m_db, QStringLiteral("SELECT sid FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI"), {login}).toByteArray();
}

bool MsdbTables::loginIsSysadmin(const QString& login) const
{
    return queryValue(m_db, QStringLiteral("SELECT sysadmin FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI"), {login}).toInt() != 0;
}

QList<JobStepRow> MsdbTables::steps(const QString& jobId) const
{
    // Rows come ordered by step_id. The result column numbers 0 to 11 must stay in step with the
    // reads below.
    Statement s(m_db, QStringLiteral("SELECT step_id, step_name, subsystem, command, database_name, database_user_name, on_success_action, "
                                     "on_success_step_id, on_fail_action, on_fail_step_id, retry_attempts, retry_interval FROM %1 "
                                     "WHERE job_id = ?1 ORDER BY step_id").arg(table("sysjobsteps")));
    s.bind(1, jobId);
    QList<JobStepRow> rows;
    while (s.step()) {
        JobStepRow r;
        r.stepId = int(s.integer(0));
        r.name = s.text(1);
        r.subsystem = s.text(2);
        r.command = s.text(3);
        r.databaseName = s.text(4);
        r.databaseUserName = s.text(5);
        r.onSuccessAction = int(s.integer(6));
        r.onSuccessStep = int(s.integer(7));
        r.onFailAction = int(s.integer(8));
        r.onFailStep = int(s.integer(9));
        r.retryAttempts = int(s.integer(10));
        r.retryInterval = int(s.integer(11));
        rows.append(r);
    }
    return rows;
}

bool MsdbTables::isTargetedLocally(const QString& jobId) const
{
    // True only when sysjobservers has a row for the job with server_id 0. The selected 1 itself
    // is not used; only the presence of a value counts.
    return queryValue(m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND server_id = 0").arg(table("sysjobservers")), {jobId}).isValid();
}

void MsdbTables::addHistory(const JobHistoryRow& row, const QString& server)
{
    // The next instance_id is the largest so far plus one, or 1 on an empty table: ids 1 to 7 give
    // 8. This read and the INSERT rely on the caller's write transaction, so that no other writer
    // takes the same id between them.
    const qint64 next = queryValue(m_db, QStringLiteral("SELECT coalesce(max(instance_id), 0) + 1 FROM %1").arg(table("sysjobhistory"))).toLongLong();
    Statement s(m_db, QStringLiteral("INSERT INTO %1 (instance_id, job_id, step_id, step_name, sql_message_id, sql_severity, message, "
                                     "run_status, run_date, run_time, run_duration, operator_id_emailed, operator_id_netsent, "
                                     "operator_id_paged, retries_attempted, server) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                     "0, 0, 0, ?12, ?13)").arg(table("sysjobhistory")));
    // message and server are cut to the 1024 and 30 characters of their msdb columns. started is
    // split into a packed date and a packed time. Durations pack as hhmmss, so 3725 seconds is
    // stored as 10205.
    s.bindAll({next, row.jobId, row.stepId, row.stepName, row.messageId, row.severity, row.message.left(1024), row.runStatus,
               packDate(row.started.date()), packTime(row.started.time()), packDuration(row.durationSeconds), row.retries, server.left(30)});
    s.run();
}

void MsdbTables::recordStepOutcome(const QString& jobId, int stepId, int status, const QDateTime& started, qint64 seconds, int retries)
{
    Statement s(m_db, QStringLiteral("UPDATE %1 SET last_run_outcome = ?3, last_run_duration = ?4, last_run_retries = ?5, last_run_date = ?6, "
                                     "last_run_time = ?7 WHERE job_id = ?1 AND step_id = ?2").arg(table("sysjobsteps")));
    s.bindAll({jobId, stepId, status, packDuration(seconds), retries, packDate(started.date()), packTime(started.time())});
    s.run();
}

void MsdbTables::recordJobOutcome(const QString& jobId, int status, const QString& message, const QDateTime& started, qint64 seconds)
{
    // Matches on job_id alone, so every sysjobservers row of the job gets the outcome.
    Statement s(m_db, QStringLiteral("UPDATE %1 SET last_run_outcome = ?2, last_outcome_message = ?3, last_run_date = ?4, last_run_time = ?5, "
                                     "last_run_duration = ?6 WHERE job_id = ?1").arg(table("sysjobservers")));
    s.bindAll({jobId, status, message.left(1024), packDate(started.date()), packTime(started.time()), packDuration(seconds)});
    s.run();
}

void MsdbTables::setNextRun(int scheduleId, const std::optional<QDateTime>& next)
{
    Statement s(m_db, QStringLiteral("UPDATE %1 SET next_run_date = ?2, next_run_time = ?3 WHERE schedule_id = ?1").arg(table("sysjobschedules")));
    // No next run is stored as date 0 and time 0.
    s.bindAll({scheduleId, next ? packDate(next->date()) : 0, next ? packTime(next->time()) : 0});
    s.run();
}

void MsdbTables::deleteJob(const QString& jobId)
{
    // sysjobs is deleted last, after every table that holds rows of the job by job_id.
    for (const char* name : {"sysjobsteps", "sysjobschedules", "sysjobservers", "sysjobhistory", "sysjobs"}) {
        Statement s(m_db, QStringLiteral("DELETE FROM %1 WHERE job_id = ?1").arg(table(name)));
        s.bind(1, jobId);
        s.run();
    }
}

void MsdbTables::write(const std::function<void()>& work)
{
    // sqlite3_get_autocommit is nonzero only when no transaction is open, and only then does this
    // call begin and end one. A write nested in another therefore joins the outer transaction and
    // leaves commit and rollback to it. BEGIN IMMEDIATE takes the write lock at once rather than
    // at the first write.
    const bool own = sqlite3_get_autocommit(m_db) != 0;
    if (own)
        execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        work();
        if (own)
            execSql(m_db, QStringLiteral("COMMIT"));
    } catch (...) {
        if (own)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace tessaly::sandbox
