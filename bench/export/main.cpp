// Writes the same million rows as CSV twice per round, back to back: the recordset read from an
// in-process sandbox and written by the exporter (TDataSetExporter), and `sqlite3 -csv` reading the
// table from the sandbox's own database file. Two rounds; the best time of each side is kept.
//   export_bench [rows]        rows default to 1000000
// Prints the times and "BENCH export-csv-…" lines (ratio: the peer's time ÷ ours).

#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/support/sandbox_bench_server.h"
#include "export/dataset_exporter.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/recordset.h"
#include "platform/sql/collected_result.h"

using namespace tessaly;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

int run(const QStringList& args)
{
    const qint64 rows = args.value(0).toLongLong() > 0 ? args.value(0).toLongLong() : 1000000;
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "sqlite3 is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString instance = dir.filePath(QStringLiteral("instance"));
    sql::ConnectOptions options;
    options.server = QStringLiteral("sandbox:") + instance;
    options.integrated = true;
    {
        auto session = sql::connect(options);
        sql::CollectedResult r;
        session->execute(QStringLiteral("CREATE DATABASE Bench"), r);
        session->execute(QStringLiteral("USE Bench\n") + bench::GeneratedRowsTable(), r);
        bench::GeneratedRows generated(rows);
        sql::BulkOptions bulk;
        bulk.batchSize = 100000;
        session->bulkInsert(QStringLiteral("dbo.bench"), generated, bulk);
    }

    double oursTotal = 1e99, oursWrite = 1e99, peer = 1e99;
    int written = 0;
    for (int round = 0; round < 2; ++round) {
        // ours: the query into a recordset, then the exporter
        const auto t0 = Clock::now();
        ado::Connection connection;
        connection.ConnectionString = ado::BuildConnectionString(QStringLiteral("SQLOLEDB.1"), options.server,
                                                                 QStringLiteral("Bench"), QString(), QString(), true);
        connection.CommandTimeout = 0;
        connection.Open();
        ado::Recordset data(connection);
        data.SQL = QStringLiteral("SELECT * FROM dbo.bench");
        data.Open();
        const auto t1 = Clock::now();
        TDataSetExporter exporter;
        exporter.SetSource(&data);
        exporter.SetFileName(dir.filePath(QStringLiteral("ours.csv")));
        if (!exporter.Export()) {
            std::fprintf(stderr, "%s\n", qPrintable(exporter.ErrorMessage()));
            return 1;
        }
        const auto t2 = Clock::now();
        written = exporter.Count;
        oursTotal = std::min(oursTotal, seconds(t2 - t0));
        oursWrite = std::min(oursWrite, seconds(t2 - t1));

        // the peer: the sqlite3 shell on the database file
        QProcess shell;
        shell.setStandardOutputFile(dir.filePath(QStringLiteral("peer.csv")));
        const auto t3 = Clock::now();
        shell.start(sqlite3, {QStringLiteral("-csv"), QStringLiteral("-header"), instance + QStringLiteral("/Bench.mdf"),
                              QStringLiteral("SELECT * FROM bench")});
        shell.waitForFinished(-1);
        peer = std::min(peer, seconds(Clock::now() - t3));
        if (shell.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", shell.readAllStandardError().constData());
            return 1;
        }
    }
    std::printf("rows: %lld exported\n", qint64(written));
    std::printf("ours, query + recordset + CSV: %.3f s (%.0f rows/s)\n", oursTotal, rows / oursTotal);
    std::printf("ours, CSV from the recordset: %.3f s (%.0f rows/s)\n", oursWrite, rows / oursWrite);
    std::printf("sqlite3 -csv:                 %.3f s (%.0f rows/s)\n", peer, rows / peer);
    std::printf("BENCH export-csv-rows: ours %.3f s, peer %.3f s, ratio %.2f\n", oursTotal, peer, peer / oursTotal);
    std::printf("BENCH export-csv-write: ours %.3f s, peer %.3f s, ratio %.2f\n", oursWrite, peer, peer / oursWrite);
    return written == rows ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments().mid(1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
