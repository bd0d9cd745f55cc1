// The agent's procedures on a job's steps and schedules: steps kept numbered 1..n with the steps
// they go to following them, schedules checked as the server checks them.
#include <QUuid>

#include "sandbox/engine/agent/agent_procedures.h"

namespace tessaly::sandbox {

// These are shared checks for the step and schedule procedures below. The step ids of one job are
// kept as 1..n with no gaps, so a step count also gives the highest id. Each insert or delete
// renumbers the later steps, and the go-to targets pointing at them, inside one write callback.
struct EngineSession::AgentStepProcedures : AgentProcedures {
    // Matches the trimmed name against Subsystems without regard to case and returns the table's
    // own spelling, which checkedDatabase then compares exactly with 'TSQL'; a name matching no
    // entry throws 14234.
    static QString canonicalSubsystem(const QString& name)
    {
        for (const Subsystem& s : Subsystems)
            if (name.trimmed().compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
                return QLatin1String(s.name);
        throw SqlError(14234, 16, QStringLiteral("The specified '@subsystem' is invalid (valid values are returned by sp_enum_sqlagent_subsystems)."));
    }

    // Action 4 is the only one that uses a target step. The target must be at least 1 and not the
    // step itself, so for step 3 a target of 0 or 3 throws 14235 with 'excluding 3'. No upper
    // bound on the target is checked here, and for actions 1 to 3 the target is ignored.
    static void checkAction(int action, int target, int stepId, const char* actionParam, const char* stepParam)
    {
        if (action < 1 || action > 4)
            throw invalidValues(actionParam, QStringLiteral("1, 2, 3, 4"));
        if (action == 4 && (target < 1 || target == stepId))
            throw SqlError(14235, 16, QStringLiteral("The specified '%1' is invalid (valid values are greater than 0 but excluding %2).")
                                          .arg(QLatin1String(stepParam)).arg(stepId));
    }

    // With ids kept as 1..n, this count is also the highest step id of the job, which the callers
    // use as their range bound.
    int stepCount(const QString& jobId)
    {
        return queryValue(session.m_db, QStringLiteral("SELECT count(*) FROM %1 WHERE job_id = ?1").arg(t("sysjobsteps")), {jobId}).toInt();
    }

    // Only TSQL steps have their database looked up; for any other subsystem the given text comes
    // back unchanged, even when empty. For a TSQL step an empty name means master, and the stored
    // spelling from the database entry is returned in place of the given one.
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
        const JobRow j = job(0, 1, true);
        const int count = stepCount(j.id);
        // When not given, the step is appended: with 3 steps the new step is 4, and ids 1..4 are
        // allowed, where 1 to 3 insert before the step that now holds that id.
        const int stepId = given(2, "step_id") ? number(2, "step_id", 0) : count + 1;
        if (stepId < 1 || stepId > count + 1)
            throw invalidValues("@step_id", QStringLiteral("1..%1").arg(count + 1));
        // The name must be non-empty after trimming and unique within the job without regard to
        // case; another job may use the same name.
        const QString stepName = text(3, "step_name").trimmed();
        if (stepName.isEmpty())
            throw SqlError(14245, 16, QStringLiteral("The specified '@step_name' is invalid (valid values are: a non-empty name)."));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND step_name = ?2 COLLATE TSQL_CI").arg(t("sysjobsteps")),
                       {j.id, stepName}).isValid())
            throw alreadyExists("@step_name", stepName);
        // @subsystem defaults to TSQL and is checked before the database, since checkedDatabase
        // needs its canonical spelling.
        const QString subsystem = canonicalSubsystem(given(4, "subsystem") ? text(4, "subsystem") : QStringLiteral("TSQL"));
        // The defaults are action 1 on success and 2 on failure, each with target 0; both pairs
        // are checked against the step's final id.
        const int successAction = number(8, "on_success_action", 1), successStep = number(9, "on_success_step_id", 0);
        const int failAction = number(10, "on_fail_action", 2), failStep = number(11, "on_fail_step_id", 0);
        checkAction(successAction, successStep, stepId, "@on_success_action", "@on_success_step_id");
        checkAction(failAction, failStep, stepId, "@on_fail_action", "@on_fail_step_id");
        // Both limits are inclusive, so 0 and 9999 are allowed.
        const int retries = number(15, "retry_attempts", 0), interval = number(16, "retry_interval", 0);
        if (retries < 0 || retries > 9999)
            throw invalidValues("@retry_attempts", QStringLiteral("0..9999"));
        if (interval < 0 || interval > 9999)
            throw invalidValues("@retry_interval", QStringLiteral("0..9999"));
        const QString database = checkedDatabase(subsystem, text(13, "database_name"));
        tables.write([&] {
            // a step put in before others moves them, and the steps they go to, one on
            if (stepId <= count) {
            // Inserting at 2 among steps 1..3 sends steps 2 and 3 to -3 and -4, and the next
            // statement flips them to 3 and 4, so at no point do two rows of the job carry the
            // same step_id.
            exec(QStringLiteral("UPDATE %1 SET step_id = -(step_id + 1) WHERE job_id = ?1 AND step_id >= ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET step_id = -step_id WHERE job_id = ?1 AND step_id < 0").arg(t("sysjobsteps")), {j.id});
            // Go-to targets at or past the insert point move up one so they still name the same
            // step. This runs before the insert, so the new step's own target is taken as a final
            // id and is not shifted.
            exec(QStringLiteral("UPDATE %1 SET on_success_step_id = on_success_step_id + 1 WHERE job_id = ?1 AND on_success_action = 4 "
                                "AND on_success_step_id >= ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET on_fail_step_id = on_fail_step_id + 1 WHERE job_id = ?1 AND on_fail_action = 4 "
                                "AND on_fail_step_id >= ?2").arg(t("sysjobsteps")), {j.id, stepId});
            }
            // The command is cut to 3200 characters and the output file name to 200. Targets are
            // stored as 0 unless the action is 4, an empty database is stored as NULL, and the
            // last_run_* columns start at 0.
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
            // j.startStep was read before the write, so it is the old start id: a start at 2
            // becomes 3 when a new step is put in at 1, while an appended step leaves it alone.
            if (stepId <= count && j.startStep >= stepId)
                exec(QStringLiteral("UPDATE %1 SET start_step_id = start_step_id + 1 WHERE job_id = ?1").arg(t("sysjobs")), {j.id});
            touchJob(j.id);
        });
        return 0;
    }

    // sp_update_jobstep: the same parameters as sp_add_jobstep; what is not given stays
    int sp_update_jobstep()
    {
        const JobRow j = job(0, 1, true);
        // There is no default step id: an omitted @step_id reads as 0, matches no row and ends in
        // notExist.
        const int stepId = number(2, "step_id", 0);
        Statement cur(session.m_db, QStringLiteral("SELECT subsystem, on_success_action, on_success_step_id, on_fail_action, on_fail_step_id, database_name "
                                                   "FROM %1 WHERE job_id = ?1 AND step_id = ?2").arg(t("sysjobsteps")));
        cur.bindAll({j.id, stepId});
        if (!cur.step())
            throw notExist("@step_id", QString::number(stepId));
        // A given @subsystem is checked and made canonical; otherwise the stored text is reused as
        // it is.
        const QString subsystem = given(4, "subsystem") ? canonicalSubsystem(text(4, "subsystem")) : cur.text(0);
        // Each of these four keeps its stored value unless given, so checkAction below tests the
        // merged pair: setting only @on_success_action to 4 while the stored target is 0 throws.
        const int successAction = number(8, "on_success_action", int(cur.integer(1)));
        const int successStep = number(9, "on_success_step_id", int(cur.integer(2)));
        const int failAction = number(10, "on_fail_action", int(cur.integer(3)));
        const int failStep = number(11, "on_fail_step_id", int(cur.integer(4)));
        checkAction(successAction, successStep, stepId, "@on_success_action", "@on_success_step_id");
        checkAction(failAction, failStep, stepId, "@on_fail_action", "@on_fail_step_id");
        // The database is checked again only when it or the subsystem is given. Switching a step
        // with no database to TSQL therefore yields master, while an untouched stored name is kept
        // without a lookup.
        const QString database = given(13, "database_name") || given(4, "subsystem")
                                     ? checkedDatabase(subsystem, given(13, "database_name") ? text(13, "database_name") : cur.text(5))
                                     : cur.text(5);
        // These six columns are always rewritten, with ?1 and ?2 holding the job and step for the
        // WHERE clause and ?3..?8 in the order below. Each optional column appended later takes
        // the placeholder number equal to the list's size right after its value is added.
        QStringList sets{QStringLiteral("subsystem = ?3"), QStringLiteral("on_success_action = ?4"), QStringLiteral("on_success_step_id = ?5"),
                         QStringLiteral("on_fail_action = ?6"), QStringLiteral("on_fail_step_id = ?7"), QStringLiteral("database_name = ?8")};
        QList<QVariant> values{j.id, stepId, subsystem, successAction, successAction == 4 ? successStep : 0, failAction, failAction == 4 ? failStep : 0,
                               database.isEmpty() ? QVariant() : QVariant(database)};
        // The duplicate test skips this step's own row, so renaming a step to its own name in
        // another case passes.
        if (given(3, "step_name")) {
            const QString newName = text(3, "step_name").trimmed();
            if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND step_name = ?2 COLLATE TSQL_CI AND step_id <> ?3")
                                             .arg(t("sysjobsteps")), {j.id, newName, stepId}).isValid())
                throw alreadyExists("@step_name", newName);
            // With the eight fixed values already in the list, a new name becomes ?9.
            values.append(newName);
            sets.append(QStringLiteral("step_name = ?%1").arg(values.size()));
        }
        // Each param doubles as the column name in the SET clause. A limit of 0 marks a number, -1
        // marks text kept whole, and a positive limit marks text cut to that many characters.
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
                // Only the retry columns have a range here; the other numbers are stored as given.
                if ((qstrcmp(p.param, "retry_attempts") == 0 || qstrcmp(p.param, "retry_interval") == 0) && (v < 0 || v > 9999))
                    throw invalidValues((QByteArray("@") + p.param).constData(), QStringLiteral("0..9999"));
                values.append(v);
            } else {
                values.append(p.limit > 0 ? text(p.index, p.param).left(p.limit) : text(p.index, p.param));
            }
            sets.append(QStringLiteral("%1 = ?%2").arg(QLatin1String(p.param)).arg(values.size()));
        }
        tables.write([&] {
            // Only the columns in sets change, but a call that gives nothing optional still
            // rewrites the six fixed columns with their current or merged values.
            exec(QStringLiteral("UPDATE %1 SET %2 WHERE job_id = ?1 AND step_id = ?2").arg(t("sysjobsteps"), sets.join(QStringLiteral(", "))), values);
            touchJob(j.id);
        });
        return 0;
    }

    // sp_delete_jobstep @job_id, @job_name, @step_id (0: every step). The steps after it move up one;
    // a step that went to it quits instead (with success or failure as the action was).
    int sp_delete_jobstep()
    {
        const JobRow j = job(0, 1, true);
        // When not given it is -1, which fails the range check, so deleting every step needs an
        // explicit 0.
        const int stepId = number(2, "step_id", -1);
        const int count = stepCount(j.id);
        if (stepId == 0) {
            tables.write([&] {
                exec(QStringLiteral("DELETE FROM %1 WHERE job_id = ?1").arg(t("sysjobsteps")), {j.id});
                // With no steps left, the start step goes back to 1.
                exec(QStringLiteral("UPDATE %1 SET start_step_id = 1 WHERE job_id = ?1").arg(t("sysjobs")), {j.id});
                touchJob(j.id);
            });
            return 0;
        }
        // With 3 steps the message lists '0 (all steps) ..3'; with none, only 0 is allowed.
        if (stepId < 1 || stepId > count)
            throw invalidValues("@step_id", count == 0 ? QStringLiteral("0 (all steps)") : QStringLiteral("0 (all steps) ..%1").arg(count));
        tables.write([&] {
            exec(QStringLiteral("DELETE FROM %1 WHERE job_id = ?1 AND step_id = ?2").arg(t("sysjobsteps")), {j.id, stepId});
            // Targets equal to the deleted id are turned into a plain quit before the later
            // targets move down. In the other order, a target of stepId + 1 would drop onto stepId
            // and be turned into a quit as well.
            exec(QStringLiteral("UPDATE %1 SET on_success_action = 1, on_success_step_id = 0 WHERE job_id = ?1 AND on_success_action = 4 "
                                "AND on_success_step_id = ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET on_fail_action = 2, on_fail_step_id = 0 WHERE job_id = ?1 AND on_fail_action = 4 "
                                "AND on_fail_step_id = ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET on_success_step_id = on_success_step_id - 1 WHERE job_id = ?1 AND on_success_action = 4 "
                                "AND on_success_step_id > ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET on_fail_step_id = on_fail_step_id - 1 WHERE job_id = ?1 AND on_fail_action = 4 "
                                "AND on_fail_step_id > ?2").arg(t("sysjobsteps")), {j.id, stepId});
            // This is the same two-pass renumbering as on insert: deleting 2 of 4 takes 3 and 4 to
            // -2 and -3, then to 2 and 3.
            exec(QStringLiteral("UPDATE %1 SET step_id = -(step_id - 1) WHERE job_id = ?1 AND step_id > ?2").arg(t("sysjobsteps")), {j.id, stepId});
            exec(QStringLiteral("UPDATE %1 SET step_id = -step_id WHERE job_id = ?1 AND step_id < 0").arg(t("sysjobsteps")), {j.id});
            // A start at the deleted step falls back to 1 and a later start moves down one, so
            // deleting 2 turns a start of 4 into 3.
            exec(QStringLiteral("UPDATE %1 SET start_step_id = CASE WHEN start_step_id = ?2 THEN 1 WHEN start_step_id > ?2 THEN start_step_id - 1 "
                                "ELSE start_step_id END WHERE job_id = ?1").arg(t("sysjobs")), {j.id, stepId});
            touchJob(j.id);
        });
        return 0;
    }

    // sp_help_jobstep @job_id, @job_name, @step_id, @step_name
    int sp_help_jobstep()
    {
        const JobRow j = job(0, 1, false);
        // A @step_name wins over @step_id. A @step_id of 0, or one not given, goes to emitSteps as
        // 0, while an id past the last step throws.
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

    // The frequency given to sp_add_jobschedule / sp_update_jobschedule from position `first` on
    // (@freq_type …, @active_end_time), over `base`.
    ScheduleFrequency frequency(int first, ScheduleFrequency base)
    {
        // Each of the ten fields comes from the argument at first + k when given, and from base
        // otherwise. The callers pass 4 for sp_add_jobschedule and 5 for sp_update_jobschedule,
        // whose @new_name takes one more position.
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
        // An explicit 0 is replaced as well, since the test looks only at the value.
        if (base.startDate == 0) // not given: today
            base.startDate = packDate(agentNow().date());
        if (base.type == 1 || base.type == 64 || base.type == 128) {
            // these use no interval, and run once when they run
            base.interval = 0;
            // For example, type 64 with @freq_interval 5 and @freq_subday_type 4 is stored with
            // both as 0, while type 1 keeps subdayType 1.
            base.subdayType = base.type == 1 ? 1 : 0;
            base.subdayInterval = 0;
            base.relativeInterval = 0;
            base.recurrenceFactor = 0;
        }
        // For these types a subday type of 1 drops the subday interval, and the relative interval
        // survives only for type 32.
        if (base.type == 4 || base.type == 8 || base.type == 16 || base.type == 32) {
            if (base.subdayType == 1)
                base.subdayInterval = 0;
            if (base.type != 32)
                base.relativeInterval = 0;
        }
        // Normalising comes first, so frequencyProblem judges the values that will be stored; any
        // text it returns is thrown as error 14266.
        const QString problem = frequencyProblem(base);
        if (!problem.isEmpty())
            throw SqlError(14266, 16, problem);
        return base;
    }

    // Looks the schedule up only among this job's schedules, without regard to case, and throws
    // notExist for @name when none matches.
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
        const JobRow j = job(0, 1, true);
        // The name rules are as for steps: non-empty after trimming and unique within the job
        // without regard to case.
        const QString scheduleName = text(2, "name").trimmed();
        if (scheduleName.isEmpty())
            throw SqlError(14245, 16, QStringLiteral("The specified '@name' is invalid (valid values are: a non-empty name)."));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND name = ?2 COLLATE TSQL_CI").arg(t("sysjobschedules")),
                       {j.id, scheduleName}).isValid())
            throw alreadyExists("@name", scheduleName);
        // Only the type and subday type are set here; the other fields start from
        // ScheduleFrequency's own defaults unless given.
        ScheduleFrequency defaults;
        defaults.type = 1;
        defaults.subdayType = 0;
        const ScheduleFrequency f = frequency(4, defaults);
        int id = 0;
        tables.write([&] {
            // The id is taken across every job's schedules, not per job, as one more than the
            // highest. next_run_date and next_run_time are written as 0 and then set by setNextRun
            // from the schedule and agentNow.
            id = queryValue(session.m_db, QStringLiteral("SELECT coalesce(max(schedule_id), 0) + 1 FROM %1").arg(t("sysjobschedules"))).toInt();
            exec(QStringLiteral("INSERT INTO %1 (schedule_id, job_id, name, enabled, freq_type, freq_interval, freq_subday_type, freq_subday_interval, "
                                "freq_relative_interval, freq_recurrence_factor, active_start_date, active_end_date, active_start_time, "
                                "active_end_time, next_run_date, next_run_time, date_created) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                "?11, ?12, ?13, ?14, 0, 0, ?15)").arg(t("sysjobschedules")),
                 {id, j.id, scheduleName, number(3, "enabled", 1) ? 1 : 0, f.type, f.interval, f.subdayType, f.subdayInterval, f.relativeInterval,
                  f.recurrenceFactor, f.startDate, f.endDate, f.startTime, f.endTime, nowStored()});
            tables.setNextRun(id, nextRunAfter(f, agentNow()));
            touchJob(j.id);
        });
        // The output is set after the write callback, once id holds the new value; position 14 is
        // @schedule_id, after the ten frequency arguments.
        setOutput(14, "schedule_id", id);
        changed();
        return 0;
    }

    // sp_update_jobschedule @job_id, @job_name, @name, @new_name, @enabled, then the frequency as for sp_add_jobschedule
    int sp_update_jobschedule()
    {
        const JobRow j = job(0, 1, true);
        const int id = scheduleIdByName(j.id, text(2, "name"));
        Statement cur(session.m_db, QStringLiteral("SELECT freq_type, freq_interval, freq_subday_type, freq_subday_interval, freq_relative_interval, "
                                                   "freq_recurrence_factor, active_start_date, active_end_date, active_start_time, active_end_time, "
                                                   "enabled, name FROM %1 WHERE schedule_id = ?1").arg(t("sysjobschedules")));
        cur.bind(1, id);
        // scheduleIdByName just above found this id, so the row is there to step onto.
        cur.step();
        // readFrequency reads the ten frequency columns starting at column 0, in the SELECT's
        // order; enabled and name sit after them at 10 and 11.
        const ScheduleFrequency base = readFrequency(cur, 0);
        const int enabled = number(4, "enabled", int(cur.integer(10)));
        QString newName = cur.text(11);
        // The duplicate test leaves out this schedule, so a change of case alone is allowed.
        if (given(3, "new_name")) {
            newName = text(3, "new_name").trimmed();
            if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE job_id = ?1 AND name = ?2 COLLATE TSQL_CI AND schedule_id <> ?3")
                                             .arg(t("sysjobschedules")), {j.id, newName, id}).isValid())
                throw alreadyExists("@new_name", newName);
        }
        // Starting from the stored frequency, only the given fields change, and the normalising in
        // frequency runs again over the merged values: changing just @freq_type to 1 clears a
        // stored interval.
        const ScheduleFrequency f = frequency(5, base);
        tables.write([&] {
            exec(QStringLiteral("UPDATE %1 SET name = ?2, enabled = ?3, freq_type = ?4, freq_interval = ?5, freq_subday_type = ?6, "
                                "freq_subday_interval = ?7, freq_relative_interval = ?8, freq_recurrence_factor = ?9, active_start_date = ?10, "
                                "active_end_date = ?11, active_start_time = ?12, active_end_time = ?13 WHERE schedule_id = ?1").arg(t("sysjobschedules")),
                 {id, newName, enabled ? 1 : 0, f.type, f.interval, f.subdayType, f.subdayInterval, f.relativeInterval, f.recurrenceFactor,
                  f.startDate, f.endDate, f.startTime, f.endTime});
            // The next run is recomputed from the new frequency even when only the name or enabled
            // changed.
            tables.setNextRun(id, nextRunAfter(f, agentNow()));
            touchJob(j.id);
        });
        changed();
        return 0;
    }

    // sp_delete_jobschedule @job_id, @job_name, @name
    int sp_delete_jobschedule()
    {
        const JobRow j = job(0, 1, true);
        const int id = scheduleIdByName(j.id, text(2, "name"));
        tables.write([&] {
            // scheduleIdByName already tied the id to this job, so the DELETE filters on the id
            // alone.
            exec(QStringLiteral("DELETE FROM %1 WHERE schedule_id = ?1").arg(t("sysjobschedules")), {id});
            touchJob(j.id);
        });
        changed();
        return 0;
    }

    // sp_help_jobschedule @job_id, @job_name, @schedule_name, @schedule_id, @include_description
    int sp_help_jobschedule()
    {
        const JobRow j = job(0, 1, false);
        // When not given, the name is a null string, which skips the existence check; a given name
        // that matches no schedule of the job throws before any rows go out.
        const QString scheduleName = given(2, "schedule_name") ? text(2, "schedule_name") : QString();
        if (!scheduleName.isNull())
            scheduleIdByName(j.id, scheduleName);
        // A nonzero @include_description counts as true.
        emitSchedules(j.id, scheduleName, number(3, "schedule_id", 0), number(4, "include_description", 0) != 0);
        return 0;
    }
};

// Each procedure name maps to a runProcedure instantiation over the member of the same name.
void EngineSession::registerAgentStepProcedures(ProcedureRegistry& registry)
{
    using P = AgentStepProcedures;
    registry.add({"sp_add_jobstep"}, &runProcedure<P, &P::sp_add_jobstep>);
    registry.add({"sp_update_jobstep"}, &runProcedure<P, &P::sp_update_jobstep>);
    registry.add({"sp_delete_jobstep"}, &runProcedure<P, &P::sp_delete_jobstep>);
    registry.add({"sp_help_jobstep"}, &runProcedure<P, &P::sp_help_jobstep>);
    registry.add({"sp_add_jobschedule"}, &runProcedure<P, &P::sp_add_jobschedule>);
    registry.add({"sp_update_jobschedule"}, &runProcedure<P, &P::sp_update_jobschedule>);
    registry.add({"sp_delete_jobschedule"}, &runProcedure<P, &P::sp_delete_jobschedule>);
    registry.add({"sp_help_jobschedule"}, &runProcedure<P, &P::sp_help_jobschedule>);
}

} // namespace tessaly::sandbox
