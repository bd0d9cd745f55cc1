// UPDATE STATISTICS and the DBCC commands that report: SHOWCONTIG, SQLPERF(LOGSPACE), OPENTRAN,
// INPUTBUFFER and USEROPTIONS. SQLite keeps no statistics of ours to refresh, so UPDATE STATISTICS
// checks its names and does nothing more; the reports describe the SQLite files as the server
// describes its pages and logs.
#include <sqlite3.h>

#include <QFileInfo>

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Text of info message 2528 sent after each DBCC command unless NO_INFOMSGS is given.
const QString DbccCompleted = QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator.");

// Pages and extents of a table's rows, about as the server would lay them out (8 KB pages, eight to an extent).
struct PageEstimate {
    qint64 rows = 0;
    qint64 pages = 0;
    qint64 extents = 0;
    // Estimated bytes per row, bounded to 9..8060.
    int recordSize = 0;
};

// Counts rows with a full scan, then sizes a record from column lengths: string and binary lengths
// are halved, other lengths taken as they are, each at least 1, plus 7 bytes. Example: one column
// of length 4 and a string of length 40 give 4+20+7 = 31 bytes, 8096/31 = 261 rows per page, so
// 1000 rows take 4 pages and 1 extent.
PageEstimate estimatePages(sqlite3* db, const TableTarget& t)
{
    PageEstimate e;
    e.rows = queryValue(db, QStringLiteral("SELECT count(*) FROM %1").arg(t.sqlName)).toLongLong();
    int size = 0;
    for (const ColumnDef& c : t.columns)
        size += c.type.isString() || c.type.isBinary() ? qMax(1, c.type.length / 2) : qMax(1, c.type.length);
    e.recordSize = qBound(9, size + 7, 8060);
    const qint64 perPage = qMax<qint64>(1, 8096 / e.recordSize);
    // Rounds up and never goes below one page, so an empty table still reports 1 page and 1
    // extent.
    e.pages = qMax<qint64>(1, (e.rows + perPage - 1) / perPage);
    e.extents = (e.pages + 7) / 8;
    return e;
}

} // namespace

// Refreshes the row counts kept in sysindexes, after checking that each named statistic exists.
void EngineSession::runUpdateStatistics(const Plan& plan)
{
    const TableTarget t = resolveTable(plan.objectName, false);
    // A view with no object id is rejected as an invalid object.
    if (t.view && !t.objectId)
        throw err::invalidObject(plan.objectName.last());
    const QString q = quoteId(t.schema);
    // Each named statistic must be a sysindexes row with indid 1 to 254 on this table; temporary
    // tables skip every name check.
    for (const QString& name : plan.alterNames) {
        if (t.temporary)
            break;
        const QVariant found = queryValue(m_db, QStringLiteral("SELECT 1 FROM %1.sysindexes WHERE id = ?1 AND name = ?2 AND indid BETWEEN 1 AND 254").arg(q),
                                          {t.objectId, name});
        if (!found.isValid())
            throw SqlError(2767, 16, QStringLiteral("Could not locate statistics '%1' in the system catalogs.").arg(name));
    }
    // Only objects with a catalog id are updated; both rows and rowcnt of the indid 0 or 1 entries
    // are set to the current count.
    if (t.objectId) {
        // the row counts the statistics would read, brought up to date
        Statement s(m_db, QStringLiteral("UPDATE %1.sysindexes SET rows = (SELECT count(*) FROM %2), rowcnt = (SELECT count(*) FROM %2) "
                                         "WHERE id = ?1 AND indid < 2").arg(q, t.sqlName));
        s.bind(1, t.objectId);
        s.run();
    }
}

void EngineSession::runDbcc(const Plan& plan, sql::ResultSink& sink)
{
    const QString& command = plan.value;
    // NO_INFOMSGS only suppresses the 2528 completion message (and SHOWCONTIG's text lines);
    // result sets are still sent.
    const bool quiet = plan.arguments.contains(QLatin1String("NO_INFOMSGS"));
    auto completed = [&] {
        if (!quiet)
            reportInfo(sink, 2528, DbccCompleted, 10, 1, plan.line);
    };
    // These commands do nothing beyond the completion message.
    static const QSet<QString> silent = {"CHECKIDENT", "CHECKDB", "CHECKTABLE", "UPDATEUSAGE", "SHRINKDATABASE", "SHRINKFILE",
                                         "FREEPROCCACHE", "DROPCLEANBUFFERS", "CHECKCATALOG", "CHECKALLOC", "CHECKFILEGROUP",
                                         "CHECKCONSTRAINTS", "DBREINDEX", "INDEXDEFRAG", "FREESYSTEMCACHE", "TRACEON", "TRACEOFF"};
    if (silent.contains(command)) {
        completed();
        return;
    }
    if (command == QLatin1String("SHOWCONTIG")) {
        showContig(plan, sink);
        completed();
        return;
    }
    if (command == QLatin1String("SQLPERF")) {
        // Only the LOGSPACE form of SQLPERF is accepted, compared case-insensitively.
        if (plan.values.value(0).compare(QLatin1String("LOGSPACE"), Qt::CaseInsensitive) != 0)
            throw SqlError(2526, 16, QStringLiteral("Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options."));
        QList<QList<QVariant>> rows;
        for (const DatabaseEntry& d : m_impl.databases()) {
            // the write-ahead log stands for the transaction log
            const qint64 log = QFileInfo(d.file + QStringLiteral("-wal")).size();
            // Log size never goes below 0.4921875 MB, and the used percentage gets 5 added and is
            // capped at 100; an empty log gives 0.4921875 MB and 5% used.
            const double sizeMb = qMax(0.4921875, double(log) / (1024.0 * 1024.0));
            const double used = qMin(100.0, 100.0 * double(log) / (sizeMb * 1024.0 * 1024.0) + 5.0);
            rows.append({d.name, sizeMb, used, 0});
        }
        emitRows(sink, {TypeSpec::parse("nvarchar", 128).column(QStringLiteral("Database Name")), TypeSpec::parse("real").column(QStringLiteral("Log Size (MB)")),
                        TypeSpec::parse("real").column(QStringLiteral("Log Space Used (%)")), TypeSpec::parse("int").column(QStringLiteral("Status"))},
                 rows);
        completed();
        return;
    }
    if (command == QLatin1String("OPENTRAN")) {
        const QString database = plan.values.isEmpty() ? m_database : plan.values.first();
        // Only this session's transaction is reported, and only when the named database matches
        // the current one case-insensitively; other sessions' transactions are not looked at.
        if (m_trancount > 0 && compareCaseInsensitive(database, m_database) == 0) {
            reportInfo(sink, 0, QStringLiteral("Transaction information for database '%1'.").arg(database), 0, 1, plan.line);
            reportInfo(sink, 0, QString(), 0, 1, plan.line);
            reportInfo(sink, 0, QStringLiteral("Oldest active transaction:"), 0, 1, plan.line);
            reportInfo(sink, 0, QStringLiteral("SPID (server process ID) : %1").arg(m_spid), 0, 1, plan.line);
            reportInfo(sink, 0, QStringLiteral("Name          : user_transaction"), 0, 1, plan.line);
        } else {
            reportInfo(sink, 7969, QStringLiteral("No active open transactions."), 0, 1, plan.line);
        }
        completed();
        return;
    }
    if (command == QLatin1String("INPUTBUFFER")) {
        // the session's number, written, as @@SPID or in a variable
        const QString written = plan.values.value(0).trimmed();
        bool ok = true;
        // The spid can be written as @@SPID, a variable, or a literal; an undeclared variable
        // reads as empty text, fails toInt, and raises 7940.
        const int spid = written.compare(QLatin1String("@@SPID"), Qt::CaseInsensitive) == 0 ? m_spid
            : written.startsWith(u'@') ? m_variables.value(written.toLower()).value.toString().toInt(&ok)
                                       : written.toInt(&ok);
        bool exists = false;
        for (const ProcessInfo& p : m_impl.processes())
            exists = exists || p.spid == spid;
        // Both a parsable number and a matching entry in the process list are required.
        if (!ok || !exists)
            throw SqlError(7940, 16, QStringLiteral("Invalid SPID %1 specified.").arg(plan.values.value(0)));
        // Only this session's own input buffer is shown, up to 255 characters; other sessions get
        // an empty EventInfo.
        const QString text = spid == m_spid ? m_inputBuffer.left(255) : QString();
        emitRows(sink, {TypeSpec::parse("nvarchar", 30).column(QStringLiteral("EventType")), TypeSpec::parse("int").column(QStringLiteral("Parameters")),
                        TypeSpec::parse("nvarchar", 255).column(QStringLiteral("EventInfo"))},
                 {{QStringLiteral("Language Event"), 0, text}});
        completed();
        return;
    }
    if (command == QLatin1String("USEROPTIONS")) {
        // These four rows are fixed; the dateformat row reflects SET DATEFORMAT.
        QList<QList<QVariant>> rows{{QStringLiteral("textsize"), QStringLiteral("2147483647")},
                                    {QStringLiteral("language"), QStringLiteral("us_english")},
                                    {QStringLiteral("dateformat"), m_dateFormat},
                                    {QStringLiteral("datefirst"), QStringLiteral("7")}};
        const QString set = QStringLiteral("SET");
        if (m_nocount)
            rows.append({QStringLiteral("nocount"), set});
        if (m_implicitTransactions)
            rows.append({QStringLiteral("implicit_transactions"), set});
        if (m_xactAbort)
            rows.append({QStringLiteral("xact_abort"), set});
        // These seven options are always reported as SET, whatever the session's state.
        for (const char* option : {"quoted_identifier", "arithabort", "ansi_null_dflt_on", "ansi_warnings", "ansi_padding", "ansi_nulls",
                                   "concat_null_yields_null"})
            rows.append({QString::fromLatin1(option), set});
        emitRows(sink, {TypeSpec::parse("nvarchar", 128).column(QStringLiteral("Set Option")), TypeSpec::parse("nvarchar", 128).column(QStringLiteral("Value"))},
                 rows);
        completed();
        return;
    }
    // Any command not handled above raises 2526.
    throw SqlError(2526, 16, QStringLiteral("Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options."));
}

// DBCC SHOWCONTIG [(table [, index])] [WITH TABLERESULTS, ALL_INDEXES, FAST, NO_INFOMSGS]
void EngineSession::showContig(const Plan& plan, sql::ResultSink& sink)
{
    // A numeric argument is taken as an object id and must name a user table ('U'); other text is
    // split on dots and resolved, with any resolve error turned into 2501; no argument selects
    // every user table of the current database, ordered by name.
    QList<TableTarget> tables;
    if (!plan.values.isEmpty()) {
        bool isId = false;
        const qint64 id = plan.values.first().toLongLong(&isId);
        if (isId) {
            const ObjectInfo o = findObject(m_db, schemaForDatabase(m_database), id);
            if (!o.valid() || o.xtype != QLatin1String("U"))
                throw SqlError(2501, 16, QStringLiteral("Could not find a table or object named '%1'. Check sysobjects.").arg(plan.values.first()));
            tables.append(resolveTable({o.name}, true));
        } else {
            try {
                tables.append(resolveTable(plan.values.first().split(u'.'), true));
            } catch (const SqlError&) {
                throw SqlError(2501, 16, QStringLiteral("Could not find a table or object named '%1'. Check sysobjects.").arg(plan.values.first()));
            }
        }
    } else {
        Statement s(m_db, QStringLiteral("SELECT name FROM %1.sysobjects WHERE xtype = 'U' ORDER BY name").arg(quoteId(schemaForDatabase(m_database))));
        while (s.step())
            tables.append(resolveTable({s.text(0)}, true));
    }
    // TABLERESULTS gives one result set with a row per table; without it each table produces info
    // lines.
    const bool tableResults = plan.arguments.contains(QLatin1String("TABLERESULTS"));
    // dbid is used only in the text output.
    const int dbid = int(queryValue(m_db, QStringLiteral("SELECT dbid FROM d1.sysdatabases WHERE name = ?1"), {m_database}).toLongLong());
    QList<QList<QVariant>> rows;
    for (const TableTarget& t : tables) {
        const PageEstimate e = estimatePages(m_db, t);
        // Picks the heap (0) or clustered (1) entry; with no such row the invalid result reads as
        // indid 0 and an empty index name.
        const int indid = queryValue(m_db, QStringLiteral("SELECT min(indid) FROM %1.sysindexes WHERE id = ?1 AND indid < 2").arg(quoteId(t.schema)),
                                     {t.objectId}).toInt();
        const QString indexName = queryValue(m_db, QStringLiteral("SELECT name FROM %1.sysindexes WHERE id = ?1 AND indid = ?2").arg(quoteId(t.schema)),
                                             {t.objectId, indid}).toString();
        // Extents are treated as contiguous, so switches are extents minus one.
        const qint64 switches = qMax<qint64>(0, e.extents - 1);
        // Free bytes are what is left on a page after whole records; with 31-byte records 261 fit
        // in 8091 bytes, leaving 5 free and a density of about 99.94%.
        const double freeBytes = double(8096 - (8096 / e.recordSize) * e.recordSize);
        const double density = 100.0 * (8096.0 - freeBytes) / 8096.0;
        if (tableResults) {
            // These 20 values must stay in the same order as the 20 columns declared in the
            // emitRows call below.
            rows.append({t.name, t.objectId, indexName, indid, 0, e.pages, e.rows, e.recordSize, e.recordSize, double(e.recordSize), 0,
                         e.extents, switches, freeBytes, density, 100.0, e.extents, e.extents, 0.0, 0.0});
            continue;
        }
        // With NO_INFOMSGS and no TABLERESULTS, nothing is reported for the table.
        if (plan.arguments.contains(QLatin1String("NO_INFOMSGS")))
            continue;
        auto line = [&](const QString& text) { reportInfo(sink, 0, text, 0, 1, plan.line); };
        line(QStringLiteral("DBCC SHOWCONTIG scanning '%1' table...").arg(t.name));
        line(QStringLiteral("Table: '%1' (%2); index ID: %3, database ID: %4").arg(t.name).arg(t.objectId).arg(indid).arg(dbid));
        line(QStringLiteral("TABLE level scan performed."));
        line(QStringLiteral("- Pages Scanned................................: %1").arg(e.pages));
        line(QStringLiteral("- Extents Scanned..............................: %1").arg(e.extents));
        line(QStringLiteral("- Extent Switches..............................: %1").arg(switches));
        // Extents are floored at 1 for the division, and the result is printed with one decimal.
        line(QStringLiteral("- Avg. Pages per Extent........................: %1").arg(double(e.pages) / double(qMax<qint64>(1, e.extents)), 0, 'f', 1));
        // Best and actual counts are both the extent count, so scan density always prints 100.00%.
        line(QStringLiteral("- Scan Density [Best Count:Actual Count].......: 100.00% [%1:%1]").arg(e.extents));
        line(QStringLiteral("- Logical Scan Fragmentation ..................: 0.00%"));
        line(QStringLiteral("- Extent Scan Fragmentation ...................: 0.00%"));
        line(QStringLiteral("- Avg. Bytes Free per Page.....................: %1").arg(freeBytes, 0, 'f', 1));
        line(QStringLiteral("- Avg. Page Density (full).....................: %1%").arg(density, 0, 'f', 2));
    }
    // In text mode there is no result set to send.
    if (!tableResults)
        return;
    const auto col = [](const char* type, const char* name) { return TypeSpec::parse(QString::fromLatin1(type)).column(QString::fromLatin1(name)); };
    emitRows(sink, {TypeSpec::parse("nvarchar", 128).column(QStringLiteral("ObjectName")), col("int", "ObjectId"),
                    TypeSpec::parse("nvarchar", 128).column(QStringLiteral("IndexName")), col("int", "IndexId"), col("int", "Level"),
                    col("int", "Pages"), col("int", "Rows"), col("int", "MinimumRecordSize"), col("int", "MaximumRecordSize"),
                    col("float", "AverageRecordSize"), col("int", "ForwardedRecords"), col("int", "Extents"), col("int", "ExtentSwitches"),
                    col("float", "AverageFreeBytes"), col("float", "AveragePageDensity"), col("float", "ScanDensity"), col("int", "BestCount"),
                    col("int", "ActualCount"), col("float", "LogicalFragmentation"), col("float", "ExtentFragmentation")},
             rows);
}

} // namespace tessaly::sandbox
