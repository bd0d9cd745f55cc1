// The server's configuration: sp_configure and RECONFIGURE over the options kept in master, and the
// master tables read live from the instance (sysconfigures, syscurconfigs, sysaltfiles, sysdevices).
#include <algorithm>

#include "sandbox/engine/collect_sink.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/maintenance_runner.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/server_configuration.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

namespace {

// Builds the key an option is stored under in master: for option number 5, the run value is kept
// under "run.5" and the configured value under "config.5".
QString configKey(int number, bool run)
{
    return QStringLiteral("%1.%2").arg(run ? QStringLiteral("run") : QStringLiteral("config")).arg(number);
}

// The value kept in master for an option, else its default.
int storedValue(MaintenanceRunner& runner, const QString& master, const ConfigOption& option, bool run)
{
    const QString stored = runner.databaseOption(master, configKey(option.number, run));
    // A missing entry or non-numeric text makes toInt fail and leave ok false, so an option never
    // written to master reads as its default.
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok ? value : option.defaultValue;
}

QString masterSchema(MaintenanceRunner& runner)
{
    return runner.schemaOf(runner.requireDatabase(QStringLiteral("master")));
}

// Changing configuration needs either a sysadmin session or membership in the serveradmin server
// role; both sp_configure with a value and RECONFIGURE check it.
bool mayConfigure(EngineSession& session, Permissions& permissions)
{
    return session.isSysadmin() || permissions.hasServerRole(QStringLiteral("serveradmin"));
}

} // namespace

// The procedure runs with the session, result sink and argument list its ProcedureFamily base
// gives it; with no value it lists options, and with a value it changes one option's configured
// value.
struct EngineSession::ConfigProcedures : ProcedureFamily {

    // sp_configure [name [, value]]
    int sp_configure()
    {
        MaintenanceRunner runner(session, sink, 1);
        const QString master = masterSchema(runner);
        // The show-advanced setting is read from its run value, so turning it on through
        // sp_configure only reveals advanced options after RECONFIGURE.
        const ConfigOption* showAdvanced = findConfigOption(ShowAdvancedOptions);
        const bool advanced = storedValue(runner, master, *showAdvanced, true) == 1;
        const QVariant nameArg = args.value(0, "configname");
        // A missing or NULL name leaves wanted empty, which lists every visible option.
        const QString wanted = nameArg.isValid() && !nameArg.isNull() ? valueToText(nameArg).trimmed() : QString();
        QList<const ConfigOption*> matches;
        for (const ConfigOption& o : configOptions()) {
            if (o.advanced && !advanced)
                continue;
            const QString name = QString::fromLatin1(o.name);
            // An exact case-insensitive name match replaces whatever substring matches were
            // gathered so far and ends the search. Otherwise every name containing wanted is kept,
            // so "max" collects all options with "max" in their name unless one is named exactly
            // "max".
            if (wanted.isEmpty() || name.compare(wanted, Qt::CaseInsensitive) == 0) {
                if (!wanted.isEmpty()) {
                    matches = {&o};
                    break;
                }
                matches.append(&o);
            } else if (name.contains(wanted, Qt::CaseInsensitive)) {
                matches.append(&o);
            }
        }
        // Sorting by the raw Latin-1 names with qstrcmp lists options alphabetically whatever
        // order configOptions() keeps them in.
        std::sort(matches.begin(), matches.end(), [](const ConfigOption* a, const ConfigOption* b) { return qstrcmp(a->name, b->name) < 0; });
        // Hidden advanced options are skipped above, so they report the same error as names that
        // do not exist.
        if (!wanted.isEmpty() && matches.isEmpty())
            throw SqlError(15123, 16, QStringLiteral("The configuration option '%1' does not exist, or it may be an advanced option.").arg(wanted));
        const QVariant valueArg = args.value(1, "configvalue");
        if (valueArg.isValid() && !valueArg.isNull()) {
            // A value can only be set through a name that resolves to one option; a partial name
            // matching several options is rejected here.
            if (matches.size() > 1)
                throw SqlError(15124, 16, QStringLiteral("The configuration option '%1' is not unique.").arg(wanted));
            // Permission is checked after the name is resolved, so an unknown name reports 15123
            // even to a user who may not configure.
            if (!mayConfigure(session, session.m_permissions))
                throw SqlError(15247, 16, QStringLiteral("User does not have permission to perform this action."));
            const ConfigOption& option = *matches.first();
            bool ok = false;
            // Parsing as a 64-bit integer lets a value beyond int range fail the range check
            // instead of wrapping. Text such as "abc" fails parsing and reaches the same 15129
            // error.
            const qlonglong value = valueToText(valueArg).trimmed().toLongLong(&ok);
            if (!ok || value < option.minimum || value > option.maximum)
                throw SqlError(15129, 16, QStringLiteral("'%1' is not a valid value for configuration option '%2'.")
                                              .arg(valueToText(valueArg), QString::fromLatin1(option.name)));
            // The old configured value is read before the write so the message can report the
            // change; the run value is left alone until RECONFIGURE copies it.
            const int before = storedValue(runner, master, option, false);
            runner.setDatabaseOption(master, configKey(option.number, false), QString::number(value));
            session.reportInfo(sink, 15457, QStringLiteral("Configuration option '%1' changed from %2 to %3. Run the RECONFIGURE statement to install.")
                                                .arg(QString::fromLatin1(option.name)).arg(before).arg(value));
            return 0;
        }
        QList<QList<QVariant>> rows;
        // config_value and run_value differ for an option while a change is waiting for
        // RECONFIGURE.
        for (const ConfigOption* o : matches)
            rows.append({QString::fromLatin1(o->name), o->minimum, o->maximum, storedValue(runner, master, *o, false),
                         storedValue(runner, master, *o, true)});
        session.emitRows(sink, {TypeSpec::parse("nvarchar", 35).column(QStringLiteral("name"), false),
                                TypeSpec::parse("int").column(QStringLiteral("minimum"), false),
                                TypeSpec::parse("int").column(QStringLiteral("maximum"), false),
                                TypeSpec::parse("int").column(QStringLiteral("config_value"), false),
                                TypeSpec::parse("int").column(QStringLiteral("run_value"), false)}, rows);
        return 0;
    }
};

void EngineSession::registerConfigProcedures(ProcedureRegistry& registry)
{
    registry.add({"sp_configure"}, &runProcedure<ConfigProcedures, &ConfigProcedures::sp_configure>);
}

// Installs the configured values: each option's run value becomes its configured value.
void EngineSession::reconfigure(sql::ResultSink& sink)
{
    // Permission is checked before the runner is created or anything is written.
    if (!mayConfigure(*this, m_permissions))
        throw SqlError(15247, 16, QStringLiteral("User does not have permission to perform this action."));
    MaintenanceRunner runner(*this, sink, 1);
    const QString master = masterSchema(runner);
    // Every option gets an explicit run value, including options never set, whose default is then
    // written into master.
    for (const ConfigOption& o : configOptions())
        runner.setDatabaseOption(master, configKey(o.number, true), QString::number(storedValue(runner, master, o, false)));
}

bool EngineSession::isLiveMasterTable(const QString& name)
{
    static const QStringList names{QStringLiteral("sysconfigures"), QStringLiteral("syscurconfigs"), QStringLiteral("sysaltfiles"),
                                   QStringLiteral("sysdevices")};
    return names.contains(name, Qt::CaseInsensitive);
}

// The master tables that describe the instance rather than a database: copied into the session's own
// temporary table each time a statement names them.
TableTarget EngineSession::liveMasterTable(const QString& rawName, bool withColumns)
{
    // The lowercased name is used both for the comparisons below and as the snapshot table's name.
    const QString name = rawName.toLower();
    // Anything the runner reports goes to this local sink and is dropped, so reading these tables
    // adds no messages to the caller's results.
    CollectSink unused;
    MaintenanceRunner runner(*this, unused, 1);
    QString columns;
    QList<QList<QVariant>> rows;
    if (name == QLatin1String("sysconfigures") || name == QLatin1String("syscurconfigs")) {
        columns = QStringLiteral("value int, config smallint, comment nvarchar(255), status smallint");
        const QString master = masterSchema(runner);
        for (const ConfigOption& o : configOptions())
            rows.append({storedValue(runner, master, o, name == QLatin1String("syscurconfigs")), o.number, QString::fromLatin1(o.comment),
                         (o.dynamic ? 1 : 0) | (o.advanced ? 2 : 0)});
    } else if (name == QLatin1String("sysaltfiles")) {
        columns = QStringLiteral("fileid smallint, groupid smallint, size int, maxsize int, growth int, status int, perf int, dbid smallint, "
                                 "name nchar(128), filename nchar(260)");
        // One row per file of every database; perf is always 0.
        for (const DatabaseEntry& e : m_impl.databases())
            for (const DatabaseFile& f : runner.files(runner.schemaOf(e)))
                rows.append({f.fileid, f.groupid, int(f.size), int(f.maxsize), int(f.growth), f.status, 0, e.dbid, f.name, f.filename});
    } else {
        // the system databases' files are the server's disk devices
        columns = QStringLiteral("name nvarchar(128), size int, low int, high int, status smallint, cntrltype smallint, phyname nvarchar(260)");
        for (const DatabaseEntry& e : m_impl.databases())
            if (e.dbid <= 3)
                for (const DatabaseFile& f : runner.files(runner.schemaOf(e)))
                    rows.append({f.name, int(f.size), 0, int(f.size) - 1, 2, 0, f.filename});
    }
    return snapshotTable(name, name, QStringLiteral("master"), columns, rows, withColumns);
}

} // namespace tessaly::sandbox
