// The agent's job procedures of msdb: jobs, their target servers, their history, starting and
// stopping them. A job belongs to its owner: other logins neither see nor touch it, members of
// sysadmin see all. Steps and schedules are in procedures_agent_steps.cpp, the agent's service,
// categories, subsystems and operators in procedures_agent_service.cpp.
#include <QUuid>

#include "sandbox/engine/agent/agent_procedures.h"

namespace tessaly::sandbox {

struct EngineSession::AgentJobProcedures : AgentProcedures {
    // sp_add_job @job_name, @enabled, @description, @start_step_id, @category_name, @category_id,
    // @owner_login_name, four notify levels, three operators, @delete_level, @job_id OUTPUT
    int sp_add_job()
    {
        const QString name = text(0, "job_name").trimmed();
        if (name.isEmpty())
            throw SqlError(14245, 16, QStringLiteral("The specified '@job_name' is invalid (valid values are: a non-empty name)."));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE name = ?1 COLLATE TSQL_CI").arg(t("sysjobs")), {name}).isValid())
            throw alreadyExists("@name", name);
        const int enabled = number(1, "enabled", 1);
        int category = 0;
        if (given(5, "category_id")) {
            category = number(5, "category_id", 0);
            if (!queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE category_id = ?1 AND category_class = 1").arg(t("syscategories")), {category}).isValid())
                throw notExist("@category_id", QString::number(category));
        } else if (given(4, "category_name")) {
            category = categoryId(text(4, "category_name"), 1);
        }
        const QByteArray owner = ownerFor(text(6, "owner_login_name").trimmed(), 14515,
                                          QStringLiteral("Only a member of the sysadmin server role can add a job for a different owner with @owner_login_name."));
        const int eventlog = number(7, "notify_level_eventlog", 2), email = number(8, "notify_level_email", 0),
                  netsend = number(9, "notify_level_netsend", 0), page = number(10, "notify_level_page", 0), deleteLevel = number(14, "delete_level", 0);
        for (const auto& [level, param] : {std::pair{eventlog, "@notify_level_eventlog"}, {email, "@notify_level_email"},
                                           {netsend, "@notify_level_netsend"}, {page, "@notify_level_page"}, {deleteLevel, "@delete_level"}})
            checkLevel(level, param);
        const int emailOp = operatorId(text(11, "notify_email_operator_name"), "@notify_email_operator_name");
        const int netsendOp = operatorId(text(12, "notify_netsend_operator_name"), "@notify_netsend_operator_name");
        const int pageOp = operatorId(text(13, "notify_page_operator_name"), "@notify_page_operator_name");
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        tables.write([&] {
            exec(QStringLiteral("INSERT INTO %1 (job_id, originating_server, name, enabled, description, start_step_id, category_id, owner_sid, "
                                "notify_level_eventlog, notify_level_email, notify_level_netsend, notify_level_page, notify_email_operator_id, "
                                "notify_netsend_operator_id, notify_page_operator_id, delete_level, date_created, date_modified, version_number) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17, 1)").arg(t("sysjobs")),
                 {id, session.m_impl.serverName().left(30), name, enabled ? 1 : 0,
                  given(2, "description") ? QVariant(text(2, "description").left(512)) : QVariant(QStringLiteral("No description available.")),
                  number(3, "start_step_id", 1), category, owner, eventlog, email, netsend, page, emailOp, netsendOp, pageOp, deleteLevel, nowStored()});
        });
        setOutput(15, "job_id", id);
        return 0;
    }

    // sp_update_job @job_id, @job_name, @new_name, @enabled, @description, @start_step_id, @category_name,
    // @owner_login_name, four notify levels, three operators, @delete_level
    int sp_update_job()
    {
        const JobRow j = job(0, 1, true);
        QStringList sets;
        QList<QVariant> values{j.id};
        auto set = [&](const char* column, const QVariant& value) {
            values.append(value);
            sets.append(QStringLiteral("%1 = ?%2").arg(QLatin1String(column)).arg(values.size()));
        };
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
        if (given(5, "start_step_id")) {
            const int start = number(5, "start_step_id", 1);
            const int steps = queryValue(session.m_db, QStringLiteral("SELECT count(*) FROM %1 WHERE job_id = ?1").arg(t("sysjobsteps")), {j.id}).toInt();
            if (start < 1 || (steps > 0 && start > steps))
                throw invalidValues("@start_step_id", QStringLiteral("1..%1").arg(qMax(1, steps)));
            set("start_step_id", start);
        }
        if (given(6, "category_name"))
            set("category_id", categoryId(text(6, "category_name"), 1));
        if (given(7, "owner_login_name"))
            set("owner_sid", ownerFor(text(7, "owner_login_name").trimmed(), 14242,
                                      QStringLiteral("Only a system administrator can reassign ownership of a job.")));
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
        tables.write([&] {
            if (!sets.isEmpty())
                exec(QStringLiteral("UPDATE %1 SET %2 WHERE job_id = ?1").arg(t("sysjobs"), sets.join(QStringLiteral(", "))), values);
            touchJob(j.id);
        });
        changed();
        return 0;
    }

    // sp_delete_job @job_id, @job_name: a running job is stopped first
    int sp_delete_job()
    {
        const JobRow j = job(0, 1, true);
        if (Agent* a = agent())
            a->stopJob(j.id, session.m_login);
        tables.write([&] { tables.deleteJob(j.id); });
        changed();
        return 0;
    }

    QList<QVariant> jobRow(const Statement& s)
    {
        const QString id = s.text(0);
        int step = 0;
        const bool running = agent() && agent()->isRunning(id, &step);
        QString stepText = QStringLiteral("0 (unknown)");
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

    QString jobSelect(const QString& where) const
    {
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
        const bool one = given(0, "job_id") || given(1, "job_name");
        QList<QVariant> binds;
        QStringList where{QStringLiteral("1 = 1")};
        if (!session.m_sysadmin) {
            binds.append(ownSid());
            where.append(QStringLiteral("j.owner_sid = ?%1").arg(binds.size()));
        }
        QString aspect = QStringLiteral("ALL");
        JobRow j;
        if (one) {
            j = job(0, 1, false);
            aspect = given(2, "job_aspect") ? text(2, "job_aspect").trimmed().toUpper() : aspect;
            static const QStringList aspects{QStringLiteral("JOB"), QStringLiteral("STEPS"), QStringLiteral("SCHEDULES"), QStringLiteral("TARGETS"), QStringLiteral("ALL")};
            if (!aspects.contains(aspect))
                throw invalidValues("@job_aspect", QStringLiteral("JOB, STEPS, SCHEDULES, TARGETS, ALL"));
            binds.append(j.id);
            where.append(QStringLiteral("j.job_id = ?%1").arg(binds.size()));
        } else {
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
        QList<QList<QVariant>> rows;
        {
            Statement s(session.m_db, jobSelect(where.join(QStringLiteral(" AND "))));
            s.bindAll(binds);
            while (s.step())
                rows.append(jobRow(s));
        }
        if (!one && given(8, "execution_status")) {
            const int wanted = number(8, "execution_status", 0);
            QList<QList<QVariant>> kept;
            for (const auto& r : rows)
                if (wanted == 0 ? r[25].toInt() != 4 : r[25].toInt() == wanted)
                    kept.append(r);
            rows = kept;
        }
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

    // sp_help_jobserver @job_id, @job_name, @show_last_run_details
    int sp_help_jobserver()
    {
        const JobRow j = job(0, 1, false);
        emitTargets(j.id, number(2, "show_last_run_details", 0) != 0);
        return 0;
    }

    bool isThisServer(const QString& name) const
    {
        const QString n = name.trimmed();
        return n.isEmpty() || n.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
               || n.compare(session.m_impl.serverName(), Qt::CaseInsensitive) == 0 || n.compare(session.serverName(), Qt::CaseInsensitive) == 0;
    }

    // sp_add_jobserver @job_id, @job_name, @server_name: this server only; the sandbox is no master server
    int sp_add_jobserver()
    {
        const JobRow j = job(0, 1, true);
        const QString server = given(2, "server_name") ? text(2, "server_name") : QStringLiteral("(local)");
        if (!isThisServer(server))
            throw notExist("@server_name", server);
        if (tables.isTargetedLocally(j.id))
            throw SqlError(14269, 16, QStringLiteral("Job '%1' is already targeted at server '%2'.").arg(j.name, session.m_impl.serverName()));
        tables.write([&] {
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
        const QString server = text(2, "server_name");
        if (!isThisServer(server) || !tables.isTargetedLocally(j.id))
            throw SqlError(14270, 16, QStringLiteral("Job '%1' is not currently targeted at server '%2'.").arg(j.name, server));
        tables.write([&] {
            exec(QStringLiteral("DELETE FROM %1 WHERE job_id = ?1 AND server_id = 0").arg(t("sysjobservers")), {j.id});
            touchJob(j.id);
        });
        changed();
        return 0;
    }

    // sp_purge_jobhistory @job_name, @job_id: one job's history, or every job's (a non-sysadmin's own jobs')
    int sp_purge_jobhistory()
    {
        QString where = QStringLiteral("1 = 1");
        QList<QVariant> binds;
        if (given(0, "job_name") || given(1, "job_id")) {
            binds.append(job(1, 0, true).id);
            where = QStringLiteral("job_id = ?1");
        } else if (!session.m_sysadmin) {
            binds.append(ownSid());
            where = QStringLiteral("job_id IN (SELECT job_id FROM %1 WHERE owner_sid = ?1)").arg(t("sysjobs"));
        }
        int purged = 0;
        tables.write([&] {
            exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t("sysjobhistory"), where), binds);
            purged = sqlite3_changes(session.m_db);
        });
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
        auto add = [&](const QString& condition, const QVariant& value) {
            binds.append(value);
            where.append(condition.arg(binds.size()));
        };
        if (given(0, "job_id") || given(1, "job_name"))
            add(QStringLiteral("h.job_id = ?%1"), job(0, 1, false).id);
        else if (!session.m_sysadmin)
            add(QStringLiteral("j.owner_sid = ?%1"), ownSid());
        const QString mode = given(14, "mode") ? text(14, "mode").trimmed().toUpper() : QStringLiteral("SUMMARY");
        if (mode != QLatin1String("SUMMARY") && mode != QLatin1String("FULL"))
            throw invalidValues("@mode", QStringLiteral("SUMMARY, FULL"));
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
        for (const auto& f : filters)
            if (given(f.index, f.param))
                add(QLatin1String(f.condition), number(f.index, f.param, 0));
        const bool oldestFirst = number(12, "oldest_first", 0) != 0;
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

    // sp_start_job @job_name, @job_id, @error_flag, @server_name, @step_name
    int sp_start_job()
    {
        const JobRow j = job(1, 0, true);
        if (!tables.isTargetedLocally(j.id))
            throw SqlError(14256, 16, QStringLiteral("Cannot start job '%1' (ID %2) because it does not have any job server or servers defined. "
                                                     "Associate the job with a job server by calling sp_add_jobserver.").arg(j.name, j.id));
        JobRunRequest request{j.id, j.name, QStringLiteral("User ") + session.m_login, session.m_login, 0};
        if (given(4, "step_name")) {
            const QVariant step = queryValue(session.m_db, QStringLiteral("SELECT step_id FROM %1 WHERE job_id = ?1 AND step_name = ?2 COLLATE TSQL_CI")
                                                               .arg(t("sysjobsteps")), {j.id, text(4, "step_name")});
            if (!step.isValid())
                throw notExist("@step_name", text(4, "step_name"));
            request.startStepId = step.toInt();
        }
        Agent* a = agent();
        if (!a)
            throw agentNotRunning();
        QString runningBy;
        switch (a->startJob(request, &runningBy)) {
        case Agent::StartOutcome::AgentNotRunning:
            throw agentNotRunning();
        case Agent::StartOutcome::AlreadyRunning:
            throw SqlError(22022, 16, QStringLiteral("SQLServerAgent Error: Request to run job %1 (from User %2) refused because the job is already "
                                                     "running from a request by %3.").arg(j.name, session.m_login, runningBy));
        case Agent::StartOutcome::Started:
            break;
        }
        info(14243, QStringLiteral("Job '%1' started successfully.").arg(j.name));
        return 0;
    }

    // sp_stop_job @job_name, @job_id
    int sp_stop_job()
    {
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
};

void EngineSession::registerAgentProcedures(ProcedureRegistry& registry)
{
    using P = AgentJobProcedures;
    registry.add({"sp_add_job"}, &runProcedure<P, &P::sp_add_job>);
    registry.add({"sp_update_job"}, &runProcedure<P, &P::sp_update_job>);
    registry.add({"sp_delete_job"}, &runProcedure<P, &P::sp_delete_job>);
    registry.add({"sp_help_job"}, &runProcedure<P, &P::sp_help_job>);
    registry.add({"sp_help_jobserver"}, &runProcedure<P, &P::sp_help_jobserver>);
    registry.add({"sp_add_jobserver"}, &runProcedure<P, &P::sp_add_jobserver>);
    registry.add({"sp_delete_jobserver"}, &runProcedure<P, &P::sp_delete_jobserver>);
    registry.add({"sp_purge_jobhistory"}, &runProcedure<P, &P::sp_purge_jobhistory>);
    registry.add({"sp_help_jobhistory"}, &runProcedure<P, &P::sp_help_jobhistory>);
    registry.add({"sp_start_job"}, &runProcedure<P, &P::sp_start_job>);
    registry.add({"sp_stop_job"}, &runProcedure<P, &P::sp_stop_job>);
    registerAgentStepProcedures(registry);
    registerAgentServiceProcedures(registry);
}

} // namespace tessaly::sandbox
