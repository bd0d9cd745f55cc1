// The agent's service and its lists: xp_servicecontrol, the agent's properties, categories,
// subsystems and operators.
#include <QUuid>

#include "sandbox/engine/agent/agent_procedures.h"

namespace tessaly::sandbox {

// Each procedure here reads its arguments through the inherited text, number and given helpers,
// which take the argument's position and its parameter name. A bad call is reported by throwing,
// and the procedure returns 0 once its rows are sent or its change is written.
struct EngineSession::AgentServiceProcedures : AgentProcedures {
    // sp_get_sqlagent_properties: the agent's settings; it runs on its own and no account's secret is shown
    int sp_get_sqlagent_properties()
    {
        // This is one fixed row: the column list and the value list pair up one to one, 25 of
        // each, so a column added or removed needs its value added or removed at the same place.
        // QVariant() goes out as NULL, and only errorlog_file depends on the session, built from
        // its log folder.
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
        // The permission check comes before any argument is read, so a caller without sysadmin
        // gets error 15247 even when @name is also bad.
        if (!session.m_sysadmin)
            throw err::general(QStringLiteral("User does not have permission to perform this action."), 15247);
        // The name is trimmed first, so a name of only spaces counts as empty and is refused, and
        // the stored name carries no outer spaces.
        const QString operatorName = text(0, "name").trimmed();
        if (operatorName.isEmpty())
            throw invalidValues("@name", QStringLiteral("a non-empty name"));
        // TSQL_CI makes the duplicate test ignore case, so 'Ops' is refused when 'ops' exists.
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1 WHERE name = ?1 COLLATE TSQL_CI").arg(t("sysoperators")), {operatorName}).isValid())
            throw alreadyExists("@name", operatorName);
        // Class 3 is the OPERATOR class, as in sp_help_category's mapping; an operator with no
        // @category_name gets category 99.
        const int category = given(12, "category_name") ? categoryId(text(12, "category_name"), 3) : 99;
        // When not given it means 0; the range check is inclusive, so 0 and 127 pass while 128 or
        // -1 throw.
        const int days = number(10, "pager_days", 0);
        if (days < 0 || days > 127)
            throw invalidValues("@pager_days", QStringLiteral("0..127"));
        // The new id is one more than the highest stored id, or 1 for an empty table, and it is
        // read inside the same write callback as the insert that uses it.
        tables.write([&] {
            const int id = queryValue(session.m_db, QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM %1").arg(t("sysoperators"))).toInt();
            // Placeholders ?1..?14 follow the value list below. The last_* columns start at 0, and
            // any nonzero @enabled is stored as 1. The three addresses are cut to 100 characters,
            // or stored NULL when not given, and each pager time falls back to its default when
            // not given.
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

    // sp_help_category @class (JOB, ALERT, OPERATOR), @type (LOCAL, MULTI-SERVER, NONE), @name
    int sp_help_category()
    {
        // @class is trimmed and upper-cased, so ' alert ' selects class 2; when not given it means
        // JOB, and any other word maps to 0 and is refused.
        const QString cls = given(0, "class") ? text(0, "class").trimmed().toUpper() : QStringLiteral("JOB");
        const int classId = cls == QLatin1String("JOB") ? 1 : cls == QLatin1String("ALERT") ? 2 : cls == QLatin1String("OPERATOR") ? 3 : 0;
        if (classId == 0)
            throw invalidValues("@class", QStringLiteral("JOB, ALERT, OPERATOR"));
        // 0 stands for no @type filter, because the query's '?2 = 0' test then lets every
        // category_type through; -1 marks a word that matched none of the three.
        int typeId = 0;
        if (given(1, "type")) {
            const QString type = text(1, "type").trimmed().toUpper();
            typeId = type == QLatin1String("LOCAL") ? 1 : type == QLatin1String("MULTI-SERVER") ? 2 : type == QLatin1String("NONE") ? 3 : -1;
            if (typeId < 0)
                throw invalidValues("@type", QStringLiteral("LOCAL, MULTI-SERVER, NONE"));
        }
        // Both optional filters reduce to true when not given, so @class='alert' alone lists every
        // alert category, ordered by name; a given @name matches without regard to case.
        Statement s(session.m_db, QStringLiteral("SELECT category_id, category_type, name FROM %1 WHERE category_class = ?1 AND (?2 = 0 OR "
                                                 "category_type = ?2) AND (?3 IS NULL OR name = ?3 COLLATE TSQL_CI) ORDER BY name").arg(t("syscategories")));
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
        // There is one row per Subsystems entry, in table order. agent_exe is filled only for the
        // entry whose dll is SQLREPSS.DLL; the three entry points are always NULL and
        // max_worker_threads is always 10.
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
        // operatorId is called with the name only to check it against @operator_name before the
        // query runs; its result is not kept, since the query filters on the name itself.
        const QVariant name = given(0, "operator_name") ? QVariant(text(0, "operator_name")) : QVariant();
        if (name.isValid())
            operatorId(name.toString(), "@operator_name");
        // The LEFT JOIN keeps operators whose category_id matches no category and names them
        // '[Uncategorized]'. A NULL name and an id of 0 each switch their filter off; when both
        // are given, a row must match both.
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
            // 20 is the number of columns in the SELECT above and in the emitResult list below, so
            // all three must change together.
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

    // xp_servicecontrol 'querystate' | 'start' | 'stop', 'SQLServerAgent' | 'MSSQLServer'
    int xp_servicecontrol()
    {
        // Lower-casing lets 'QueryState', 'START' and the like through; the service name is
        // instead compared without regard to case.
        const QString action = text(0, "action").trimmed().toLower();
        const QString service = text(1, "servicename").trimmed();
        const bool isAgent = service.compare(QLatin1String("SQLServerAgent"), Qt::CaseInsensitive) == 0;
        const bool isServer = service.compare(QLatin1String("MSSQLServer"), Qt::CaseInsensitive) == 0;
        // The service is checked before the action, so a call naming both a wrong service and a
        // wrong action gets the service error.
        if (!isAgent && !isServer)
            throw SqlError(22003, 16, QStringLiteral("OpenService() returned error 1060, 'The specified service does not exist as an installed service.'"));
        if (action != QLatin1String("querystate") && action != QLatin1String("start") && action != QLatin1String("stop"))
            throw SqlError(22003, 16, QStringLiteral("Unknown action '%1' (valid actions are: QueryState, Start, Stop).").arg(text(0, "action")));
        Agent* a = agent();
        // 'querystate' needs no permission. Start and stop need sysadmin and are always refused
        // for MSSQLServer, and with no agent object there is nothing to start or stop.
        if (action != QLatin1String("querystate")) {
            if (!session.m_sysadmin || isServer)
                throw SqlError(22003, 16, QStringLiteral("OpenService() returned error 5, 'Access is denied.'"));
            if (!a)
                throw SqlError(22003, 16, QStringLiteral("StartService() returned error 1058, 'The service cannot be started, either because it is "
                                                         "disabled or because it has no enabled devices associated with it.'"));
            // requestStart and requestStop return an empty string when they accept; a non-empty
            // reason goes back to the caller as the text of error 22003.
            const QString refusal = action == QLatin1String("start") ? a->requestStart() : a->requestStop();
            if (!refusal.isEmpty())
                throw SqlError(22003, 16, refusal);
        }
        // The state is read after any start or stop, so it shows the agent right after the
        // request. MSSQLServer always reads 'Running.', and a missing agent reads as stopped.
        const QString state = isServer ? QStringLiteral("Running.") : Agent::stateText(a ? a->state() : AgentState::Stopped);
        session.emitRows(sink, {TypeSpec::parse(QStringLiteral("nvarchar"), 20).column(QStringLiteral("Current Service State"), true)},
                         {{state}});
        return 0;
    }
};

// Each name maps to a runProcedure instantiation over the member function of the same name.
void EngineSession::registerAgentServiceProcedures(ProcedureRegistry& registry)
{
    using P = AgentServiceProcedures;
    registry.add({"sp_get_sqlagent_properties"}, &runProcedure<P, &P::sp_get_sqlagent_properties>);
    registry.add({"sp_add_operator"}, &runProcedure<P, &P::sp_add_operator>);
    registry.add({"sp_help_category"}, &runProcedure<P, &P::sp_help_category>);
    registry.add({"sp_enum_sqlagent_subsystems"}, &runProcedure<P, &P::sp_enum_sqlagent_subsystems>);
    registry.add({"sp_help_operator"}, &runProcedure<P, &P::sp_help_operator>);
    registry.add({"xp_servicecontrol"}, &runProcedure<P, &P::xp_servicecontrol>);
}

} // namespace tessaly::sandbox
