// What clients and install scripts ask of the server itself: sp_server_info, xp_msver,
// sp_helpserver, sp_helpsort and sp_monitor.
#include <QDateTime>
#include <QThread>

#include "sandbox/engine/catalog_lookups.h"
#include "sandbox/engine/collect_sink.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/maintenance_runner.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

using Rows = QList<QList<QVariant>>;

const char* const ProductName = "Microsoft SQL Server";

} // namespace

struct EngineSession::ServerInfoProcedures : ProcedureFamily {

    // sp_server_info [@attribute_id]
    int sp_server_info()
    {
        // Read once so that DBMS_VER (id 2) and SYS_SPROC_VERSION (id 500) carry the same version
        // string.
        const QString version = server::productVersion();
        // Fixed table of id, name and value, kept in ascending id order; rows are emitted in this
        // order, so the result comes out sorted by attribute_id without a separate sort. DBMS_VER
        // is built as "<product name> - <version>".
        const QList<QPair<int, QPair<const char*, QString>>> attributes = {
            {1, {"DBMS_NAME", QString::fromLatin1(ProductName)}},
            {2, {"DBMS_VER", QStringLiteral("%1 - %2").arg(QLatin1String(ProductName), version)}},
            {10, {"OWNER_TERM", QStringLiteral("owner")}},
            {11, {"TABLE_TERM", QStringLiteral("table")}},
            {12, {"MAX_OWNER_NAME_LENGTH", QStringLiteral("128")}},
            {13, {"TABLE_LENGTH", QStringLiteral("128")}},
            {14, {"MAX_QUAL_LENGTH", QStringLiteral("128")}},
            {15, {"COLUMN_LENGTH", QStringLiteral("128")}},
            {16, {"IDENTIFIER_CASE", QStringLiteral("MIXED")}},
            {17, {"TX_ISOLATION", QStringLiteral("2")}},
            {18, {"COLLATION_SEQ", QStringLiteral("charset=iso_1 sort_order=nocase_iso charset_num=1 sort_order_num=52")}},
            {19, {"SAVEPOINT_SUPPORT", QStringLiteral("Y")}},
            {20, {"MULTI_RESULT_SETS", QStringLiteral("Y")}},
            {22, {"ACCESSIBLE_TABLES", QStringLiteral("Y")}},
            {100, {"USERID_LENGTH", QStringLiteral("128")}},
            {101, {"QUALIFIER_TERM", QStringLiteral("database")}},
            {102, {"NAMED_TRANSACTIONS", QStringLiteral("Y")}},
            {103, {"SPROC_AS_LANGUAGE", QStringLiteral("Y")}},
            {104, {"ACCESSIBLE_SPROC", QStringLiteral("Y")}},
            {105, {"MAX_INDEX_COLS", QStringLiteral("16")}},
            {106, {"RENAME_TABLE", QStringLiteral("Y")}},
            {107, {"RENAME_COLUMN", QStringLiteral("Y")}},
            {108, {"DROP_COLUMN", QStringLiteral("Y")}},
            {109, {"INCREASE_COLUMN_LENGTH", QStringLiteral("Y")}},
            {110, {"DDL_IN_TRANSACTION", QStringLiteral("Y")}},
            {111, {"DESCENDING_INDEXES", QStringLiteral("Y")}},
            {112, {"SP_RENAME", QStringLiteral("Y")}},
            {113, {"REMOTE_SPROC", QStringLiteral("Y")}},
            {500, {"SYS_SPROC_VERSION", version}},
        };
        // When no attribute id is given, every row is listed. Otherwise only the row whose id
        // equals it is listed, so an id missing from the table, such as 3, gives an empty result
        // set rather than an error.
        const bool one = args.given(0, "attribute_id");
        const int wanted = args.value(0, "attribute_id").toInt();
        Rows rows;
        for (const auto& [id, attribute] : attributes)
            if (!one || id == wanted)
                rows.append({id, QString::fromLatin1(attribute.first), attribute.second});
        // Each row holds the numeric id, the name converted from Latin-1 and the value text, in an
        // int, varchar(60) and varchar(255) layout; the call always returns status 0.
        session.emitRows(sink, {resultColumn("int", 0, "attribute_id", false), resultColumn("varchar", 60, "attribute_name", false),
                                resultColumn("varchar", 255, "attribute_value")}, rows);
        return 0;
    }

    // xp_msver [name]
    int xp_msver()
    {
        // Read once so that ProcessorCount and ProcessorActiveMask describe the same number of
        // processors.
        const int processors = QThread::idealThreadCount();
        // Each row is Index, Name, Internal_Value and Character_Value, matching the four columns
        // emitted below, and a default QVariant() leaves that cell null. ProcessorActiveMask sets
        // one bit per processor, with the count capped at 30 so the shift stays inside int. With 4
        // processors the value is (1 << 4) - 1 = 15, and the text is its hex form padded to eight
        // digits, "0000000f".
        const QList<QList<QVariant>> all = {
            {1, QStringLiteral("ProductName"), QVariant(), QString::fromLatin1(ProductName)},
            {2, QStringLiteral("ProductVersion"), 524288, server::productVersion()},
            {3, QStringLiteral("Language"), 1033, QStringLiteral("English (United States)")},
            {4, QStringLiteral("Platform"), QVariant(), QStringLiteral("NT INTEL X86")},
            {5, QStringLiteral("Comments"), QVariant(), QStringLiteral("NT INTEL X86")},
            {6, QStringLiteral("CompanyName"), QVariant(), QStringLiteral("Tessaly")},
            {7, QStringLiteral("FileDescription"), QVariant(), QStringLiteral("Tessaly sandbox server")},
            {8, QStringLiteral("FileVersion"), QVariant(), server::productVersion()},
            {9, QStringLiteral("InternalName"), QVariant(), QStringLiteral("SQLSERVR")},
            {10, QStringLiteral("LegalCopyright"), QVariant(), QStringLiteral("Copyright (c) Tessaly")},
            {11, QStringLiteral("LegalTrademarks"), QVariant(), QString()},
            {12, QStringLiteral("OriginalFilename"), QVariant(), QStringLiteral("SQLSERVR.EXE")},
            {13, QStringLiteral("PrivateBuild"), QVariant(), QVariant()},
            {14, QStringLiteral("SpecialBuild"), 133693440, QVariant()},
            {15, QStringLiteral("WindowsVersion"), 170393861, QStringLiteral("5.0 (2195)")},
            {16, QStringLiteral("ProcessorCount"), processors, QString::number(processors)},
            {17, QStringLiteral("ProcessorActiveMask"), (1 << qMin(processors, 30)) - 1, QString::number((1 << qMin(processors, 30)) - 1, 16).rightJustified(8, u'0')},
            {18, QStringLiteral("ProcessorType"), 586, QStringLiteral("PROCESSOR_INTEL_PENTIUM")},
            {19, QStringLiteral("PhysicalMemory"), 2048, QStringLiteral("2048 (2147483648)")},
            {20, QStringLiteral("Product ID"), QVariant(), QVariant()},
        };
        // A name that is empty after trimming lists all twenty rows. Otherwise the Name column is
        // matched case-insensitively, so "processorcount" finds ProcessorCount, and an unknown
        // name returns an empty set with no error.
        const QString wanted = args.text(0, "optname").trimmed();
        Rows rows;
        for (const QList<QVariant>& row : all)
            if (wanted.isEmpty() || row[1].toString().compare(wanted, Qt::CaseInsensitive) == 0)
                rows.append(row);
        session.emitRows(sink, {resultColumn("smallint", 0, "Index"), resultColumn("sysname", 0, "Name"), resultColumn("int", 0, "Internal_Value"),
                                resultColumn("nvarchar", 255, "Character_Value")}, rows);
        return 0;
    }

    // sp_helpserver [@server]: the local server and the servers added to sysservers
    int sp_helpserver()
    {
        // An empty name after trimming means every server is listed; otherwise only the server
        // whose name matches case-insensitively.
        const QString wanted = args.text(0, "server").trimmed();
        // master's tables live under this schema, so sysservers is read through it whatever the
        // current database is.
        const QString master = quoteId(session.schemaForDatabase(QStringLiteral("master")));
        Rows rows;
        const QString local = session.serverName();
        // Appends a row only when it passes the name filter. The status text is the same fixed
        // string for every server, and both timeouts are reported as 0.
        auto add = [&](const QString& name, const QString& network, int id, const QString& collation) {
            if (wanted.isEmpty() || compareCaseInsensitive(wanted, name) == 0)
                rows.append({name, network, QStringLiteral("rpc,rpc out,use remote collation"), QString::number(id), collation, 0, 0});
        };
        // Set once any sysservers row has srvid 0, so that the local server is not synthesised a
        // second time below.
        bool localListed = false;
        // Ordered by srvid, so a stored local entry (id 0) comes first.
        Statement s(session.m_db, QStringLiteral("SELECT srvname, datasource, srvid, collation FROM %1.sysservers ORDER BY srvid").arg(master));
        while (s.step()) {
            localListed = localListed || s.integer(2) == 0;
            // An empty datasource falls back to the server's own name as network_name.
            add(s.text(0), s.text(1).isEmpty() ? s.text(0) : s.text(1), int(s.integer(2)), s.text(3));
        }
        // The synthesised local entry has id 0 and no collation, and it follows any stored
        // servers; with stored ids 1 and 2 it comes third.
        if (!localListed)
            add(local, local, 0, QString());
        // Without a filter the list can never be empty, because either a row with srvid 0 or the
        // synthesised local row is always added. So error 15015 is raised only for a requested
        // name that matched nothing.
        if (rows.isEmpty() && !wanted.isEmpty())
            throw SqlError(15015, 16, QStringLiteral("The server '%1' does not exist. Use sp_helpserver to show available servers.").arg(wanted));
        // The id goes out as char(4) text produced by QString::number, so ids longer than four
        // digits do not fit the declared width.
        session.emitRows(sink, {resultColumn("sysname", 0, "name", false), resultColumn("sysname", 0, "network_name"), resultColumn("varchar", 70, "status"),
                                resultColumn("char", 4, "id"), resultColumn("sysname", 0, "collation_name"), resultColumn("int", 0, "connect_timeout"),
                                resultColumn("int", 0, "query_timeout")}, rows);
        return 0;
    }

    // Returns one row with a fixed collation description. It reads no arguments and consults no
    // catalog.
    int sp_helpsort()
    {
        session.emitRows(sink, {resultColumn("nvarchar", 2048, "Server default collation")},
                         {{QStringLiteral("Latin1-General, case-insensitive, accent-sensitive, kanatype-insensitive, width-insensitive for Unicode Data, "
                                          "SQL Server Sort Order 52 on Code Page 1252 for non-Unicode Data")}});
        return 0;
    }

    // sp_monitor: the server's activity since the last call; the sandbox keeps no counters, so they read 0
    int sp_monitor()
    {
        // Checked before any state is read or written, so callers who are not sysadmin leave the
        // stored last-run time unchanged.
        if (!session.m_sysadmin)
            throw err::noPermission();
        // MaintenanceRunner needs a sink; its own output goes into this local collector and is
        // dropped, so only the four result sets below reach the client.
        CollectSink unused;
        MaintenanceRunner runner(session, unused, 1);
        // The last-run time is kept as a database option of master, so it is shared by every
        // session that calls sp_monitor.
        const QString master = runner.schemaOf(runner.requireDatabase(QStringLiteral("master")));
        const QDateTime now = QDateTime::currentDateTime();
        // The local wall-clock date and time are relabelled as UTC without conversion, then
        // written in the stored datetime form, so both ends of the interval use one
        // representation.
        const QString current = formatStoredDateTime(QDateTime(now.date(), now.time(), Qt::UTC));
        QString last = runner.databaseOption(master, QStringLiteral("monitor.last_run"));
        // On the first call nothing is stored yet, so last equals current and the interval is 0
        // seconds.
        if (last.isEmpty())
            last = current;
        // Stored before the interval is computed, so the next call measures from this one.
        runner.setDatabaseOption(master, QStringLiteral("monitor.last_run"), current);
        QDateTime lastTime;
        readStoredDateTime(QStringView(last), &lastTime);
        QDateTime currentTime;
        readStoredDateTime(QStringView(current), &currentTime);
        // If the stored text does not parse, lastTime is invalid and the interval falls back to 0.
        // With a last run at 10:00:00 and a current run at 10:00:30, seconds is 30.
        const qint64 seconds = lastTime.isValid() ? lastTime.secsTo(currentTime) : 0;
        const QString zero = QStringLiteral("0(0)");
        session.emitRows(sink, {resultColumn("datetime", 0, "last_run"), resultColumn("datetime", 0, "current_run"), resultColumn("int", 0, "seconds")},
                         {{last, current, int(seconds)}});
        // CPU and IO busy are always zero, and the whole interval counts as idle: 30 seconds gives
        // "30(30)-100%".
        session.emitRows(sink, {resultColumn("char", 25, "cpu_busy"), resultColumn("char", 25, "io_busy"), resultColumn("char", 25, "idle")},
                         {{QStringLiteral("0(0)-0%"), QStringLiteral("0(0)-0%"), QStringLiteral("%1(%1)-100%").arg(seconds)}});
        session.emitRows(sink, {resultColumn("char", 25, "packets_received"), resultColumn("char", 25, "packets_sent"), resultColumn("char", 25, "packet_errors")},
                         {{zero, zero, zero}});
        // Connections shows the instance's current process count; with 3 processes it reads
        // "3(0)".
        session.emitRows(sink, {resultColumn("char", 19, "total_read"), resultColumn("char", 19, "total_write"), resultColumn("char", 19, "total_errors"),
                                resultColumn("char", 25, "connections")},
                         {{zero, zero, zero, QStringLiteral("%1(0)").arg(session.m_impl.processes().size())}});
        return 0;
    }
};

// Each name is bound through runProcedure to the member of the same name, so adding a procedure
// here needs a matching method above.
void EngineSession::registerServerInfoProcedures(ProcedureRegistry& registry)
{
    using F = ServerInfoProcedures;
    registry.add({"sp_server_info"}, &runProcedure<F, &F::sp_server_info>);
    registry.add({"xp_msver"}, &runProcedure<F, &F::xp_msver>);
    registry.add({"sp_helpserver"}, &runProcedure<F, &F::sp_helpserver>);
    registry.add({"sp_helpsort"}, &runProcedure<F, &F::sp_helpsort>);
    registry.add({"sp_monitor"}, &runProcedure<F, &F::sp_monitor>);
}

} // namespace tessaly::sandbox
