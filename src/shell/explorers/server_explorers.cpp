// The explorers of the server node, the Databases folder and one database.
#include "shell/explorers/explorer_models.h"

#include "foundation/server_version.h"
#include "platform/dmo/dmo_error.h"
#include "platform/dmo/quoting.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"

namespace tessaly {

using namespace explorer_rows;

// "2000 (Internal 8.0)": the release by the connection's version code and the server's own major
// and minor version numbers; "Unknown" for a code that names no release.
QString ServerVersionText(int versionCode, int major, int minor)
{
    const QString release = VersionText(versionCode);
    // A code whose text equals that of code 0 names no release, so that text is returned alone.
    // Otherwise the internal numbers follow; for example, "2000" with 8 and 0 gives "2000
    // (Internal 8.0)".
    if (release == VersionText(0))
        return release;
    return release + QStringLiteral(" (Internal %1.%2)").arg(major).arg(minor);
}

namespace {

bool IsSystemDatabase(const QString& name)
{
    static const QStringList names{QStringLiteral("master"), QStringLiteral("model"), QStringLiteral("msdb"),
                                   QStringLiteral("tempdb")};
    // The match ignores case, so "MSDB" or "TempDB" also counts as system.
    return names.contains(name, Qt::CaseInsensitive);
}

// Shows one Properties page of name and value pairs about the connected server.
class TfrmServerExplorer : public ExplorerModel {
public:
    TfrmServerExplorer() : ExplorerModel(QStringLiteral("Server Explorer"))
    {
        AddListPage(QStringLiteral("Properties"), {{QStringLiteral("Name"), 150}, {QStringLiteral("Value"), 300}},
                    [this] { return LoadProperties(); });
    }

    QList<ExplorerCommand> Commands() const override
    {
        // Settings is enabled for ServerAdmin or SysAdmin, and false when there is no session.
        const bool serverAdmin = Context().session && (Context().session->RoleFlags & (RoleFlag::ServerAdmin | RoleFlag::SysAdmin));
        return {{ExplorerCommandId::Settings, QStringLiteral("Settings ..."), QStringLiteral("Settings|Configure server settings"),
                 false, {}, serverAdmin}};
    }

private:
    bool LoadProperties()
    {
        return FillList(ListOf(0), QStringLiteral("Cannot load server properties: %1"),
                        [&](ExplorerList& list) {
            // Returns one row of nine columns. The first two split @@MICROSOFTVERSION into bytes:
            // dividing by 16777216 keeps the top byte as the major version, and (v / 65536) % 256
            // keeps the next byte as the minor. So 134348800 gives 8 and 2. Column 9 keeps only
            // bit 32 of @@OPTIONS, which feeds the Ansi Nulls row.
            const dmo::QueryResults rows = QueryIn(
                QStringLiteral("master"),
                QStringLiteral("SELECT @@MICROSOFTVERSION / 16777216, (@@MICROSOFTVERSION / 65536) % 256, @@LANGUAGE, "
                               "@@SERVERNAME, CONVERT(nvarchar(128), SERVERPROPERTY('Collation')), "
                               "CONVERT(int, SERVERPROPERTY('IsIntegratedSecurityOnly')), "
                               "CONVERT(nvarchar(128), SERVERPROPERTY('Edition')), SUSER_SNAME(), @@OPTIONS & 32"));
            const int version = Context().serverVersion;
            const QString edition = rows.GetColumnString(1, 7);
            QString serverType = QStringLiteral("Unknown");
            // The edition text is tested in this order and the first match wins. An edition
            // holding none of the three words stays Unknown.
            if (edition.contains(QLatin1String("Enterprise"), Qt::CaseInsensitive))
                serverType = QStringLiteral("SQL Server Enterprise");
            else if (edition.contains(QLatin1String("Standard"), Qt::CaseInsensitive))
                serverType = QStringLiteral("SQL Server Standard");
            else if (edition.contains(QLatin1String("Desktop"), Qt::CaseInsensitive))
                serverType = QStringLiteral("MSDE");
            // Login Secure reflects how the session connected, not anything in the query; it is
            // false when there is no session.
            const bool integrated = Context().session && Context().session->IntegratedSecurity;
            list.AddRow({QStringLiteral("Version"),
                         ServerVersionText(version, int(rows.GetColumnLong(1, 1)), int(rows.GetColumnLong(1, 2)))});
            list.AddRow({QStringLiteral("Status"), QStringLiteral("Running")});
            // Column 6 equal to 1 means Windows authentication only; any other value is reported
            // as mixed.
            list.AddRow({QStringLiteral("Authentication"), rows.GetColumnLong(1, 6) == 1 ? QStringLiteral("Windows")
                                                                                     : QStringLiteral("SQL Server and Windows")});
            list.AddRow({QStringLiteral("Default Language"), rows.GetColumnString(1, 3)});
            list.AddRow({QStringLiteral("Login"), rows.GetColumnString(1, 8)});
            list.AddRow({QStringLiteral("Login Secure"), BoolText(integrated)});
            list.AddRow({QStringLiteral("Ansi Nulls"), BoolText(rows.GetColumnLong(1, 9) != 0)});
            list.AddRow({QStringLiteral("Name"), rows.GetColumnString(1, 4)});
            list.AddRow({QStringLiteral("Server Type"), serverType});
            // The collation row is added only when the connection's version code is 16.
            if (version == 16)
                list.AddRow({QStringLiteral("Server Collation"), rows.GetColumnString(1, 5)});
            // Rows are sorted by their first cell with QString's case-sensitive ordering, so the
            // page reads alphabetically whatever the order above. stable_sort keeps rows with
            // equal names in insertion order.
            std::stable_sort(list.Rows().begin(), list.Rows().end(),
                             [](const ExplorerRow& a, const ExplorerRow& b) { return a.cells[0] < b.cells[0]; });
        });
    }
};

// Backs the Databases folder, with one row per database the tree already shows: owner, type, size
// and creation date.
class TfrmDbsExplorer : public ExplorerModel {
public:
    TfrmDbsExplorer() : ExplorerModel(QStringLiteral("Databases Explorer"))
    {
        AddListPage(QStringLiteral("Properties"),
                    {{QStringLiteral("Name"), 150}, {QStringLiteral("Owner"), 80}, {QStringLiteral("Type"), 60},
                     {QStringLiteral("Size (MB)"), 70, SortTag::Integer}, {QStringLiteral("Create Date"), 130, SortTag::Date}},
                    [this] { return LoadProperties(); });
    }

    QList<ExplorerCommand> Commands() const override
    {
        const std::uint8_t roles = Context().session ? Context().session->RoleFlags : 0;
        // Attach needs SysAdmin, and New Database needs DbCreator or SysAdmin. Restore is always
        // enabled. Without a session the flag-based commands are false.
        return {{ExplorerCommandId::AttachDatabase, QStringLiteral("Attach Database ..."), QStringLiteral("Attach Database|Attach a database"),
                 false, {}, bool(roles & RoleFlag::SysAdmin)},
                {ExplorerCommandId::NewDatabase, QStringLiteral("New Database"), QStringLiteral("New Database|Create new database"),
                 false, {}, bool(roles & (RoleFlag::DbCreator | RoleFlag::SysAdmin))},
                {ExplorerCommandId::RestoreDatabase, QStringLiteral("Restore Database ..."), QStringLiteral("Restore Database|Restore a database"),
                 false, {}, true}};
    }

private:
    bool LoadProperties()
    {
        return FillList(ListOf(0), QStringLiteral("Cannot load databases properties. %1"),
                        [&](ExplorerList& list) {
            // SUSER_SNAME of a sid with no login is NULL, which ISNULL turns into an empty owner.
            const dmo::QueryResults rows = QueryIn(
                QStringLiteral("master"), QStringLiteral("SELECT name, ISNULL(SUSER_SNAME(sid), N''), crdate FROM sysdatabases ORDER BY name"));
            for (int r = 1; r <= rows.Rows(); ++r) {
                const QString name = rows.GetColumnString(r, 1);
                // Only the databases the tree holds: those the login can use.
                if (!m_node.children.contains(name, Qt::CaseInsensitive))
                    continue;
                const bool system = IsSystemDatabase(name);
                if (!Passes(system))
                    continue;
                QString size;
                try {
                    // The size is read from each database's own sysfiles. size counts 8 KB pages,
                    // so 1000 pages give 8000 / 1024 = 7 MB, with integer division dropping the
                    // fraction. A database that cannot be queried keeps an empty size but still
                    // gets its row.
                    const dmo::QueryResults files = QueryIn(name, QStringLiteral("SELECT SUM(CONVERT(bigint, size)) FROM sysfiles"));
                    size = QString::number(files.GetColumnLong(1, 1) * 8 / 1024);
                } catch (...) {
                }
                // The page sorts the Size and Create Date cells as an integer and a date,
                // following the column tags above.
                list.AddRow({name, rows.GetColumnString(r, 2), system ? QStringLiteral("System") : QStringLiteral("User"), size,
                             DateText(rows.GetColumnValue(r, 3))},
                            ObjectKind::Database);
            }
        });
    }
};

// Shows one database through its properties, files, permissions and script pages. Its commands are
// enabled by the login's roles and by whether the login owns the database.
class TfrmDbExplorer : public ExplorerModel {
public:
    TfrmDbExplorer() : ExplorerModel(QStringLiteral("Database Explorer"))
    {
        AddListPage(QStringLiteral("Properties"), {{QStringLiteral("Property"), 200}, {QStringLiteral("Value"), 300}},
                    [this] { return LoadProperties(); });
        AddListPage(QStringLiteral("Files"),
                    {{QStringLiteral("File Group"), 90}, {QStringLiteral("File Name"), 120}, {QStringLiteral("Location"), 250},
                     {QStringLiteral("Allocated"), 70}, {QStringLiteral("Growth"), 70}, {QStringLiteral("Max Size"), 80}},
                    [this] { return LoadFiles(); });
        AddPermissionsPage();
        AddScriptPage(4);
    }

    bool CheckObject() override
    {
        if (!ExplorerModel::CheckObject())
            return false;
        // The node takes its own name as its database only after the base check passes; a failed
        // check leaves the database field untouched.
        m_node.database = m_node.name;
        return true;
    }

    QList<ExplorerCommand> Commands() const override
    {
        const std::uint8_t roles = Context().session ? Context().session->RoleFlags : 0;
        const bool sysadmin = roles & RoleFlag::SysAdmin;
        const bool creator = roles & (RoleFlag::DbCreator | RoleFlag::SysAdmin);
        // m_isOwner is false until LoadProperties has read the ownership column, so before that
        // only a sysadmin gets the owner commands.
        const bool owner = sysadmin || m_isOwner;
        // Truncate Log and Shrink need ownership, Delete and Alter need DbCreator or SysAdmin, and
        // Detach needs SysAdmin. Backup is always enabled.
        return {{ExplorerCommandId::TruncateLog, QStringLiteral("Truncate Transaction Log"),
                 QStringLiteral("Truncate Transaction Log|Truncate the transaction log"), false, {}, owner},
                {ExplorerCommandId::Delete, QStringLiteral("Delete"), QStringLiteral("Delete|Delete the database"), false, {}, creator},
                {ExplorerCommandId::AlterDatabase, QStringLiteral("Alter"), QStringLiteral("Alter|Alter the database"), false, {}, creator},
                {ExplorerCommandId::DetachDatabase, QStringLiteral("Detach"), QStringLiteral("Detach|Detach the database"), false, {}, sysadmin},
                {ExplorerCommandId::Backup, QStringLiteral("Backup ..."), QStringLiteral("Backup|Back up the database"), false, {}, true},
                {ExplorerCommandId::Shrink, QStringLiteral("Shrink ..."), QStringLiteral("Shrink|Shrink the database"), false, {}, owner}};
    }

private:
    bool LoadProperties()
    {
        ExplorerList& list = ListOf(0);
        try {
            // The columns are name, owner, creation date, status bits, collation, and 1 when the
            // database's owner is the current login.
            const dmo::QueryResults rows = QueryIn(
                QStringLiteral("master"),
                QStringLiteral("SELECT name, ISNULL(SUSER_SNAME(sid), N''), crdate, status, "
                               "CONVERT(nvarchar(128), DATABASEPROPERTYEX(name, 'Collation')), "
                               "CASE WHEN SUSER_SNAME(sid) = SUSER_SNAME() THEN 1 ELSE 0 END "
                               "FROM sysdatabases WHERE name = %1").arg(NameLiteral()));
            // An empty result means no database has this name; that case gets its own message
            // rather than the generic one.
            if (rows.Rows() == 0)
                return Fail(QStringLiteral("Cannot load database properties. Database '%1' is not found.").arg(m_node.name));
            // Sums sysfiles in 8 KB pages. Column 1 covers data files and column 2 log files, told
            // apart by status bit 64. Column 3 is the path of the lowest-numbered data file.
            // Column 4 is the pages reserved by heaps, clustered indexes and text data (indid 0, 1
            // and 255).
            const dmo::QueryResults files = Query(
                QStringLiteral("SELECT SUM(CASE WHEN status & 64 = 0 THEN CONVERT(bigint, size) ELSE 0 END), "
                               "SUM(CASE WHEN status & 64 <> 0 THEN CONVERT(bigint, size) ELSE 0 END), "
                               "(SELECT TOP 1 filename FROM sysfiles WHERE status & 64 = 0 ORDER BY fileid), "
                               "(SELECT SUM(CONVERT(bigint, reserved)) FROM sysindexes WHERE indid IN (0, 1, 255)) FROM sysfiles"));
            m_isOwner = rows.GetColumnLong(1, 6) != 0;
            const qint64 status = rows.GetColumnLong(1, 4);
            QString state = QStringLiteral("Normal");
            // The bits are tested in this order and the first set one wins, so a status with both
            // 32 and 256 shows Loading. If none of the tested bits is set, the state stays Normal.
            if (status & 32) state = QStringLiteral("Loading");
            else if (status & 64) state = QStringLiteral("Recovering");
            else if (status & 256) state = QStringLiteral("Suspect");
            else if (status & 512) state = QStringLiteral("Off-Line");
            else if (status & 1024) state = QStringLiteral("Standby");
            else if (status & 32768) state = QStringLiteral("Emergency");
            // Pages become megabytes in floating point: 1280 pages are 10.0 MB.
            const double dataMb = files.GetColumnLong(1, 1) * 8 / 1024.0;
            const double logMb = files.GetColumnLong(1, 2) * 8 / 1024.0;
            list.AddRow({QStringLiteral("Name"), rows.GetColumnString(1, 1)});
            list.AddRow({QStringLiteral("Status"), state});
            list.AddRow({QStringLiteral("Owner"), rows.GetColumnString(1, 2)});
            list.AddRow({QStringLiteral("Create Date"), DateText(rows.GetColumnValue(1, 3))});
            list.AddRow({QStringLiteral("Size"), QString::number(dataMb + logMb, 'f', 2) + QStringLiteral(" MB")});
            const double usedMb = files.GetColumnLong(1, 4) * 8 / 1024.0;
            // Free data space is the data size minus the reserved pages, padded to width 10 with
            // one decimal. For example, 10 MB of data and 6.5 MB reserved give "       3.5 MB".
            list.AddRow({QStringLiteral("Space Available"), QStringLiteral("%1 MB").arg(dataMb - usedMb, 10, 'f', 1)});
            list.AddRow({QStringLiteral("Transaction Log Space Available"), LogSpaceAvailable(logMb)});
            list.AddRow({QStringLiteral("Primary File Path"), files.GetColumnString(1, 3).trimmed()});
            // Collation again appears only for version code 16.
            if (Context().serverVersion == 16)
                list.AddRow({QStringLiteral("Collation"), rows.GetColumnString(1, 5)});
            return true;
        } catch (...) {
            // Any exception clears the rows already added, so the page is left empty rather than
            // half filled, before the failure is reported.
            list.Clear();
            return FailWith(QStringLiteral("Cannot load database properties. %1"));
        }
    }

    // The free part of the log as the server reports it; the log's size when it cannot say.
    QString LogSpaceAvailable(double logMb) const
    {
        try {
            // DBCC SQLPERF(LOGSPACE) returns one row per database: name, log size in MB and
            // percent used.
            const dmo::QueryResults space = Query(QStringLiteral("DBCC SQLPERF(LOGSPACE)"));
            for (int r = 1; r <= space.Rows(); ++r)
                if (space.GetColumnString(r, 1).compare(m_node.name, Qt::CaseInsensitive) == 0) {
                    const double size = space.GetColumnValue(r, 2).toDouble();
                    const double usedPercent = space.GetColumnValue(r, 3).toDouble();
                    // Free log space is the size times the unused share: 20 MB at 25 percent used
                    // gives 15.0 MB.
                    return QStringLiteral("%1 MB").arg(size * (100.0 - usedPercent) / 100.0, 10, 'f', 1);
                }
        } catch (...) {
        }
        // Reached when the command throws or no row names this database; the whole log size is
        // shown instead.
        return QStringLiteral("%1 MB").arg(logMb, 10, 'f', 1);
    }

    bool LoadFiles()
    {
        // The page is found by its title, not by a fixed index.
        return FillList(ListOf(PageIndex(QStringLiteral("Files"))), QStringLiteral("Cannot load database files: %1"),
                        [&](ExplorerList& list) {
            // Data files are listed before log files, each group in file id order.
            const dmo::QueryResults rows = Query(QStringLiteral(
                "SELECT ISNULL(g.groupname, N''), f.name, f.filename, f.size, f.growth, f.maxsize, f.status "
                "FROM sysfiles f LEFT JOIN sysfilegroups g ON g.groupid = f.groupid "
                "ORDER BY CASE WHEN f.status & 64 <> 0 THEN 1 ELSE 0 END, f.fileid"));
            for (int r = 1; r <= rows.Rows(); ++r) {
                const qint64 status = rows.GetColumnLong(r, 7);
                const bool log = status & 64;
                const qint64 growth = rows.GetColumnLong(r, 5), maxSize = rows.GetColumnLong(r, 6);
                // With bit 0x100000 set, growth is a percentage shown as is. Otherwise it is in
                // pages and becomes whole megabytes; for example, 128 pages give 1 MB.
                const QString growthText = (status & 0x100000) ? QStringLiteral("%1 %").arg(growth)
                                                               : QStringLiteral("%1 MB").arg(growth * 8 / 1024);
                // Log files get LogFiles in place of a filegroup name. A negative max size shows
                // Unrestricted; otherwise the pages are turned into whole megabytes.
                list.AddRow({log ? QStringLiteral("LogFiles") : rows.GetColumnString(r, 1), rows.GetColumnString(r, 2).trimmed(),
                             rows.GetColumnString(r, 3).trimmed(),
                             QStringLiteral("%1 MB").arg(rows.GetColumnLong(r, 4) * 8 / 1024.0, 0, 'f', 2), growthText,
                             maxSize < 0 ? QStringLiteral("Unrestricted") : QStringLiteral("%1 MB").arg(maxSize * 8 / 1024)});
            }
        });
    }

    // Set by LoadProperties from the ownership column and read by Commands.
    bool m_isOwner = false;
};

} // namespace

std::unique_ptr<ExplorerModel> MakeServerLevelExplorer(const QString& title)
{
    if (title == QLatin1String("Server Explorer"))
        return std::make_unique<TfrmServerExplorer>();
    if (title == QLatin1String("Databases Explorer"))
        return std::make_unique<TfrmDbsExplorer>();
    if (title == QLatin1String("Database Explorer"))
        return std::make_unique<TfrmDbExplorer>();
    // Unlike MakeSecurityExplorer, this factory returns nullptr for an unknown title, with no
    // further fallback.
    return nullptr;
}

} // namespace tessaly
