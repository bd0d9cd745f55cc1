// Extended procedures about the server's machine: its registry values, its files and drives, and the
// file groups of the current database.
#include <functional>
#include <QFileInfo>
#include <QStorageInfo>

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/maintenance_runner.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/server_paths.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

namespace {

// One value the instance answers under a registry key. Keys and value names compare without case;
// the key is the part after the root (HKEY_LOCAL_MACHINE), as a real server's instance reads it.
struct RegistryValue {
    // Stored without the root and compared case-insensitively after findRegistryValue normalizes
    // the caller's key.
    const char* key;
    const char* valueName;
    // Computed on each lookup from the instance, so a value follows the instance folder rather
    // than being fixed when the table is built.
    std::function<QVariant(const InstanceImpl& instance)> read;
};

QString dataFolderOf(const InstanceImpl& instance)
{
    return instance.folder() + QStringLiteral("/Data");
}

// Add a row here to answer another value.
const QList<RegistryValue>& registryValues()
{
    // The function-local static is built once on first use; DefaultData and DefaultLog both answer
    // the same Data folder.
    static const QList<RegistryValue> values = {
        {"SOFTWARE\\Microsoft\\MSSQLServer\\Setup", "SQLPath", [](const InstanceImpl& i) { return QVariant(i.folder()); }},
        {"SOFTWARE\\Microsoft\\MSSQLServer\\Setup", "SQLDataRoot", [](const InstanceImpl& i) { return QVariant(i.folder()); }},
        {"SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer", "BackupDirectory",
         [](const InstanceImpl& i) { return QVariant(i.folder() + QStringLiteral("/Backup")); }},
        {"SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer", "DefaultData", [](const InstanceImpl& i) { return QVariant(dataFolderOf(i)); }},
        {"SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer", "DefaultLog", [](const InstanceImpl& i) { return QVariant(dataFolderOf(i)); }},
    };
    return values;
}

const RegistryValue* findRegistryValue(const QString& key, const QString& valueName)
{
    // The caller's key is normalized before matching: "/SOFTWARE/Microsoft/MSSQLServer/Setup/"
    // becomes "SOFTWARE\Microsoft\MSSQLServer\Setup". The value name is only trimmed.
    QString wanted = key.trimmed();
    wanted.replace(u'/', u'\\');
    while (wanted.startsWith(u'\\'))
        wanted.remove(0, 1);
    while (wanted.endsWith(u'\\'))
        wanted.chop(1);
    for (const RegistryValue& v : registryValues())
        if (wanted.compare(QLatin1String(v.key), Qt::CaseInsensitive) == 0
            && valueName.trimmed().compare(QLatin1String(v.valueName), Qt::CaseInsensitive) == 0)
            return &v;
    // An unknown key or value name yields no entry, and the caller treats that as "not found".
    return nullptr;
}

} // namespace

struct EngineSession::ExtendedProcedures : ProcedureFamily {

    // A missing or NULL argument becomes an empty string, so callers test isEmpty rather than
    // validity.
    QString textArgument(int index, const char* param) const
    {
        const QVariant v = args.value(index, param);
        return v.isValid() && !v.isNull() ? valueToText(v) : QString();
    }

    // writes an OUTPUT argument given by position (the only way these procedures are called)
    void setOutput(int index, const QVariant& value)
    {
        // A position past the given arguments is ignored rather than extending the list.
        if (index < arguments.size())
            arguments[index].second = value;
    }

    // xp_instance_regread root, key, value_name [, @value OUTPUT]
    int xp_instance_regread()
    {
        const QString root = textArgument(0, "rootkey");
        // Only the local machine root is answered; any other root, including an empty one, raises
        // the not-found error.
        if (root.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) != 0
            && root.compare(QLatin1String("HKLM"), Qt::CaseInsensitive) != 0)
            throw SqlError(22001, 16, QStringLiteral("xp_instance_regread() returned error 2, 'The system cannot find the file specified.'"));
        const QString valueName = textArgument(2, "value_name");
        const RegistryValue* found = findRegistryValue(textArgument(1, "key"), valueName);
        // An unknown value leaves data invalid, which is what the OUTPUT argument then receives.
        const QVariant data = found ? found->read(session.m_impl) : QVariant();
        // With a fourth argument the value goes only to that OUTPUT argument and no result set is
        // sent; the return code is 1 when the value was not found.
        if (arguments.size() > 3) {
            setOutput(3, data);
            return found ? 0 : 1;
        }
        QList<QList<QVariant>> rows;
        // A value that is not found still produces the two-column result set, just with no rows.
        if (found)
            rows.append({valueName, data});
        session.emitRows(sink, {TypeSpec::parse("nvarchar", 128).column(QStringLiteral("Value")),
                                TypeSpec::parse("nvarchar", 260).column(QStringLiteral("Data"))}, rows);
        return found ? 0 : 1;
    }

    // xp_fileexist path [, @exists OUTPUT]: a path outside the instance folder exists for nobody
    int xp_fileexist()
    {
        const ServerPaths paths(session.m_impl.folder());
        // The path is resolved against the instance folder; per the comment above, an empty result
        // marks a path outside it, and then all three flags are false.
        const QString resolved = paths.resolve(textArgument(0, "filename"), paths.instanceFolder());
        const QFileInfo info(resolved);
        const bool exists = !resolved.isEmpty() && info.isFile();
        const bool isFolder = !resolved.isEmpty() && info.isDir();
        const bool parent = !resolved.isEmpty() && info.dir().exists();
        // With an OUTPUT argument, only the file-exists flag is returned; the directory and parent
        // flags are not reported.
        if (arguments.size() > 1) {
            setOutput(1, int(exists));
            return 0;
        }
        session.emitRows(sink, {TypeSpec::parse("int").column(QStringLiteral("File Exists"), false),
                                TypeSpec::parse("int").column(QStringLiteral("File is a Directory"), false),
                                TypeSpec::parse("int").column(QStringLiteral("Parent Directory Exists"), false)},
                         {{int(exists), int(isFolder), int(parent)}});
        return 0;
    }

    // xp_fixeddrives: the one volume the instance lives on, as the server's drive C
    int xp_fixeddrives()
    {
        const QStorageInfo volume(session.m_impl.folder());
        // Integer division rounds free space down to whole megabytes, and a volume Qt cannot read
        // reports 0.
        const qint64 freeMb = volume.isValid() ? volume.bytesAvailable() / (1024 * 1024) : 0;
        session.emitRows(sink, {TypeSpec::parse("char", 1).column(QStringLiteral("drive"), false),
                                TypeSpec::parse("int").column(QStringLiteral("MB free"), false)},
                         {{QStringLiteral("C"), int(qMin<qint64>(freeMb, INT_MAX))}});
        return 0;
    }

    // sp_helpfilegroup [name]: every group with its file count, or one group and its files
    int sp_helpfilegroup()
    {
        MaintenanceRunner runner(session, sink, 1);
        const DatabaseEntry entry = runner.requireDatabase(session.m_database);
        const QString schema = runner.schemaOf(entry);
        // An empty or blank name lists every filegroup; a name filters the groups to it, ignoring
        // case.
        const QString wanted = textArgument(0, "filegroupname").trimmed();
        // The file list is read once and reused both for the per-group counts and for the per-file
        // rows.
        const QList<DatabaseFile> files = runner.files(schema);
        QList<QList<QVariant>> groups;
        {
            // Groups are read in groupid order, and trailing blanks are trimmed from the names
            // before they are compared with the requested name.
            Statement s(session.m_db, QStringLiteral("SELECT groupid, rtrim(groupname) FROM %1.sysfilegroups ORDER BY groupid").arg(schema));
            while (s.step()) {
                if (!wanted.isEmpty() && s.text(1).compare(wanted, Qt::CaseInsensitive) != 0)
                    continue;
                int count = 0;
                for (const DatabaseFile& f : files)
                    count += !f.isLog() && f.groupid == s.integer(0);
                groups.append({s.text(1), int(s.integer(0)), count});
            }
        }
        // A named group that is not found raises 15154; without a name an empty database simply
        // returns no rows.
        if (!wanted.isEmpty() && groups.isEmpty())
            throw SqlError(15154, 16, QStringLiteral("The filegroup '%1' does not exist in this database.").arg(wanted));
        session.emitRows(sink, {TypeSpec::parse("sysname").column(QStringLiteral("groupname"), false),
                                TypeSpec::parse("smallint").column(QStringLiteral("groupid"), false),
                                TypeSpec::parse("int").column(QStringLiteral("filecount"))}, groups);
        // Without a name only the summary result set is sent; with one, a second result set lists
        // that group's files.
        if (wanted.isEmpty())
            return 0;
        // Sizes are counted in 8 KB pages and a negative count means no limit, so 128 pages shows
        // as "1024 KB".
        const auto kb = [](qint64 pages) { return pages < 0 ? QStringLiteral("Unlimited") : QStringLiteral("%1 KB").arg(pages * 8); };
        QList<QList<QVariant>> rows;
        for (const DatabaseFile& f : files)
            if (!f.isLog() && f.groupid == groups.first().at(1).toInt())
                rows.append({f.name, f.fileid, f.filename, kb(f.size), kb(f.maxsize),
                             (f.status & 0x100000) ? QStringLiteral("%1%").arg(f.growth) : kb(f.growth)});
        session.emitRows(sink, {TypeSpec::parse("sysname").column(QStringLiteral("file_in_group"), false),
                                TypeSpec::parse("smallint").column(QStringLiteral("fileid"), false),
                                TypeSpec::parse("nchar", 260).column(QStringLiteral("filename"), false),
                                TypeSpec::parse("nvarchar", 15).column(QStringLiteral("size")),
                                TypeSpec::parse("nvarchar", 15).column(QStringLiteral("maxsize")),
                                TypeSpec::parse("nvarchar", 15).column(QStringLiteral("growth"))}, rows);
        return 0;
    }
};

void EngineSession::registerExtendedProcedures(ProcedureRegistry& registry)
{
    // xp_regread is a second name for the same handler, so it answers the same registry table.
    registry.add({"xp_instance_regread", "xp_regread"}, &runProcedure<ExtendedProcedures, &ExtendedProcedures::xp_instance_regread>);
    registry.add({"xp_fileexist"}, &runProcedure<ExtendedProcedures, &ExtendedProcedures::xp_fileexist>);
    registry.add({"xp_fixeddrives"}, &runProcedure<ExtendedProcedures, &ExtendedProcedures::xp_fixeddrives>);
    registry.add({"sp_helpfilegroup"}, &runProcedure<ExtendedProcedures, &ExtendedProcedures::sp_helpfilegroup>);
}

} // namespace tessaly::sandbox
