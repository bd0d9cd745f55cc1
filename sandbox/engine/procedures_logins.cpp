// The server's login configuration (authentication mode and audit level, kept in master) and the
// domain procedures answered from the sandbox's local directory.
#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/local_directory.h"
#include "sandbox/engine/login_config.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Reports and stores the server's login settings, and answers domain and group queries from the
// local directory, through four registered procedures that share one LoginProcedures type. The
// login mode and the audit level are integers kept as text rows of the #tessaly_options table in
// schema d1. readServerSetting reads them and falls back to a default, xp_instance_regwrite writes
// them through writeSetting, and xp_loginconfig turns the stored numbers into display text. Every
// procedure except xp_loginconfig first requires the session to be sysadmin.
const QString LoginModeKey = QStringLiteral("login mode");
const QString AuditLevelKey = QStringLiteral("audit level");

sql::ColumnInfo sysnameColumn(const char* name)
{
    return TypeSpec::parse(QStringLiteral("sysname")).column(QLatin1String(name), true);
}

sql::ColumnInfo textColumn(const char* name, int length)
{
    return TypeSpec::parse(QStringLiteral("nvarchar"), length).column(QLatin1String(name), true);
}

// Maps a stored mode number to its display text. 0 and 1 have their own names; every other value,
// including the fallback 2, reads as Mixed.
QString modeText(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("Standard");
    case 1: return QStringLiteral("Windows NT Authentication");
    default: return QStringLiteral("Mixed");
    }
}

// Levels outside 0 to 3 fall back to index 0, so a stored 7 or -1 both read as None.
QString auditText(int level)
{
    static const char* const names[] = {"None", "Success", "Failure", "All"};
    return QString::fromLatin1(names[level >= 0 && level <= 3 ? level : 0]);
}

SqlError accessDenied()
{
    return SqlError(22002, 16, QStringLiteral("RegCreateKeyEx() returned error 5, 'Access is denied.'"));
}

} // namespace

// Returns fallback when the options table has never been created (no row in d1.sqlite_master) or
// when key has no row. A stored value that is not a number converts to 0. For example, before any
// xp_instance_regwrite call, serverLoginMode returns 2.
int readServerSetting(sqlite3* db, const QString& key, int fallback)
{
    if (!queryValue(db, QStringLiteral("SELECT 1 FROM d1.sqlite_master WHERE name = '#tessaly_options'")).isValid())
        return fallback;
    const QVariant v = queryValue(db, QStringLiteral("SELECT value FROM d1.\"#tessaly_options\" WHERE name = ?1"), {key});
    return v.isValid() ? v.toInt() : fallback;
}

int serverLoginMode(sqlite3* db)
{
    return readServerSetting(db, LoginModeKey, 2);
}

struct EngineSession::LoginProcedures : ProcedureFamily {
    void requireSysadmin()
    {
        if (!session.m_sysadmin)
            throw err::noPermission();
    }

    // Creates the options table on demand. INSERT OR REPLACE on the name primary key keeps one row
    // per key, so writing LoginMode twice leaves only the last value.
    void writeSetting(const QString& key, int value)
    {
        execSql(session.m_db, QStringLiteral("CREATE TABLE IF NOT EXISTS d1.\"#tessaly_options\" (name TEXT PRIMARY KEY, value TEXT)"));
        Statement s(session.m_db, QStringLiteral("INSERT OR REPLACE INTO d1.\"#tessaly_options\" (name, value) VALUES (?1, ?2)"));
        s.bindAll({key, QString::number(value)});
        s.run();
    }

    int xp_loginconfig()
    {
        // An empty or all-blank config_name lists all eight rows. Otherwise the match ignores
        // case, so 'LOGIN MODE' returns one row, and an unknown name returns an empty result set
        // rather than an error.
        const QString wanted = args.text(0, "config_name").trimmed();
        const QList<QList<QVariant>> all = {
            {LoginModeKey, modeText(serverLoginMode(session.m_db))},
            {QStringLiteral("default login"), QStringLiteral("guest")},
            {QStringLiteral("default domain"), directoryHostName()},
            {AuditLevelKey, auditText(readServerSetting(session.m_db, AuditLevelKey, 0))},
            {QStringLiteral("set hostname"), QStringLiteral("false")},
            {QStringLiteral("map _"), QStringLiteral("domain separator")},
            {QStringLiteral("map $"), QVariant()},
            {QStringLiteral("map #"), QStringLiteral("-")},
        };
        QList<QList<QVariant>> rows;
        for (const auto& row : all)
            if (wanted.isEmpty() || row[0].toString().compare(wanted, Qt::CaseInsensitive) == 0)
                rows.append(row);
        session.emitRows(sink, {sysnameColumn("name"), sysnameColumn("config_value")}, rows);
        return 0;
    }

    // Only the authentication mode and the audit level of the server's own key can be written.
    int xp_instance_regwrite()
    {
        requireSysadmin();
        const QString root = args.text(0, "rootkey");
        // Forward slashes become backslashes, so a key written with '/' matches the same key.
        // Every comparison below ignores case.
        const QString key = args.text(1, "key").replace(u'/', u'\\');
        const QString valueName = args.text(2, "value_name");
        // The written value comes from argument position 4; position 3 is not read.
        const QVariant value = args.value(4, "value");
        if (root.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) != 0
            || key.compare(QLatin1String("Software\\Microsoft\\MSSQLServer\\MSSQLServer"), Qt::CaseInsensitive) != 0)
            throw accessDenied();
        bool ok = false;
        // The value is accepted only as a whole number after trimming. ' 1 ' writes login mode 1,
        // while '3' for LoginMode, 'x' for either name, or any other value name falls through to
        // the access-denied error.
        const int number = value.toString().trimmed().toInt(&ok);
        if (valueName.compare(QLatin1String("LoginMode"), Qt::CaseInsensitive) == 0 && ok && number >= 0 && number <= 2)
            writeSetting(LoginModeKey, number);
        else if (valueName.compare(QLatin1String("AuditLevel"), Qt::CaseInsensitive) == 0 && ok && number >= 0 && number <= 3)
            writeSetting(AuditLevelKey, number);
        else
            throw accessDenied();
        return 0;
    }

    int xp_ntsec_enumdomains()
    {
        requireSysadmin();
        session.emitRows(sink, {textColumn("Domain", 256)}, {{directoryHostName()}, {QStringLiteral("BUILTIN")}});
        return 0;
    }

    // The groups of one domain of the local directory, named without their domain.
    int xp_enumgroups()
    {
        requireSysadmin();
        QString domain = args.text(0, "domain").trimmed();
        if (domain.isEmpty())
            domain = directoryHostName();
        QList<QList<QVariant>> rows;
        for (const DirectoryEntry& e : localDirectory()) {
            // Directory names are split at the first backslash. For 'HOST\Admins' the prefix is
            // HOST and the listed group name is Admins.
            const QString prefix = e.name.section(u'\\', 0, 0);
            if (e.group && prefix.compare(domain, Qt::CaseInsensitive) == 0)
                rows.append({e.name.section(u'\\', 1), e.comment});
        }
        // An unknown domain and a known domain with no groups both end here, since only the
        // collected rows are checked.
        if (rows.isEmpty())
            throw SqlError(22001, 16, QStringLiteral("Could not find the domain '%1'.").arg(domain));
        session.emitRows(sink, {textColumn("group", 256), textColumn("comment", 256)}, rows);
        return 0;
    }
};

void EngineSession::registerLoginProcedures(ProcedureRegistry& registry)
{
    registry.add({"xp_loginconfig"}, &runProcedure<LoginProcedures, &LoginProcedures::xp_loginconfig>);
    // Both procedure names run the same method.
    registry.add({"xp_instance_regwrite", "xp_regwrite"}, &runProcedure<LoginProcedures, &LoginProcedures::xp_instance_regwrite>);
    registry.add({"xp_ntsec_enumdomains"}, &runProcedure<LoginProcedures, &LoginProcedures::xp_ntsec_enumdomains>);
    registry.add({"xp_enumgroups"}, &runProcedure<LoginProcedures, &LoginProcedures::xp_enumgroups>);
}

} // namespace tessaly::sandbox
