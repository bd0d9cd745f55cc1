// Loads the same million-row CSV file into the same table of a tessaly-sandboxd, twice per round
// and back to back: the import (TDataImport over the FreeTDS transport's bulk copy) and
// `freebcp in … -c -t ,`, both in batches of 100000 rows; the table is emptied before each load.
// Two rounds; the best time of each side is kept.
//   import_bench [rows]        rows default to 1000000
// Prints the times and a "BENCH import-csv-rows" line (ratio: the peer's time ÷ ours).

#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "bench/support/sandbox_bench_server.h"
#include "export/data_import.h"
#include "platform/sql/collected_result.h"

using namespace tessaly;
using Clock = std::chrono::steady_clock;

namespace {

// Turns a steady-clock duration into fractional seconds, so the best-of-rounds comparisons work on
// doubles.
double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// QList::value returns a default value past the end, so a query that yields no result set or no
// row gives 0 here instead of failing, and run() then reports a row mismatch.
qint64 countRows(sql::Session& session)
{
    sql::CollectedResult r;
    session.execute(QStringLiteral("SELECT COUNT(*) FROM dbo.bench"), r);
    return r.resultSets.value(0).rows.value(0).value(0).toLongLong();
}

int run(const QStringList& args)
{
    // A missing, non-numeric or non-positive argument parses to 0 or less and falls back to
    // 1000000; for example "-5" gives 1000000.
    const qint64 rows = args.value(0).toLongLong() > 0 ? args.value(0).toLongLong() : 1000000;
    const QString freebcp = QStandardPaths::findExecutable(QStringLiteral("freebcp"));
    if (freebcp.isEmpty()) {
        std::fprintf(stderr, "freebcp is not installed\n");
        return 1;
    }
    // The same password starts the server, logs the session in as sa and is passed to freebcp with
    // -P, so all three must agree.
    const QString password = QStringLiteral("Import-bench-1");
    bench::SandboxServer server;
    if (!server.start(QStringLiteral(TESSALY_SANDBOXD_PATH), password)) {
        std::fprintf(stderr, "tessaly-sandboxd did not start\n");
        return 1;
    }
    // A freetds.conf holding only a [global] section, named through FREETDSCONF in this process's
    // environment, which freebcp inherits when it is started later.
    QFile conf(server.folder.filePath(QStringLiteral("freetds.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write("[global]\n");
    conf.close();
    qputenv("FREETDSCONF", conf.fileName().toLocal8Bit());

    // the data file: id, name, amount, at, ratio
    const QString file = server.folder.filePath(QStringLiteral("rows.csv"));
    {
        // The columns go out in table order with no quoting; 'g' with 17 digits writes each double
        // in full, so both loaders read the same ratio values.
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        bench::GeneratedRows generated(rows);
        QList<QVariant> row;
        QByteArray line;
        while (generated.next(row)) {
            line = QByteArray::number(row[0].toInt()) + ',' + row[1].toString().toUtf8() + ','
                + row[2].value<sql::Decimal>().toString().toLatin1() + ','
                + row[3].toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + ','
                + QByteArray::number(row[4].toDouble(), 'g', 17) + '\n';
            out.write(line);
        }
    }

    // The session logs in as sa with bulkCopy set; TDataImport runs over this session's bulk copy.
    sql::ConnectOptions options;
    options.server = server.server;
    options.login = QStringLiteral("sa");
    options.password = password;
    options.bulkCopy = true;
    auto session = sql::connect(options);
    sql::CollectedResult r;
    session->execute(QStringLiteral("CREATE DATABASE Bench"), r);
    // The USE prefix puts the table in Bench and leaves the session there for the later TRUNCATE
    // and COUNT statements.
    session->execute(QStringLiteral("USE Bench\n") + bench::GeneratedRowsTable(), r);

    // Both best times start at 1e99, so the first round always replaces them.
    double ours = 1e99, peer = 1e99;
    qint64 oursRows = 0, peerRows = 0;
    for (int round = 0; round < 2; ++round) {
        // The table is emptied before each load, so COUNT(*) counts only that load's rows.
        session->execute(QStringLiteral("TRUNCATE TABLE dbo.bench"), r);
        TZanBulkCopy params;
        params.DataFilePath = file;
        params.LastRow = 0;
        // This matches freebcp's -b 100000, so both sides commit in batches of the same size.
        params.RowsPerBatch = 100000;
        TDataImport import;
        const auto t0 = Clock::now();
        if (!import.Run(*session, QStringLiteral("dbo.bench"), params, nullptr)) {
            std::fprintf(stderr, "%s\n", qPrintable(import.ErrorMessage()));
            return 1;
        }
        ours = std::min(ours, seconds(Clock::now() - t0));
        // The count runs after the clock is read, so it is not part of the measured time.
        oursRows = countRows(*session);

        session->execute(QStringLiteral("TRUNCATE TABLE dbo.bench"), r);
        QProcess bcp;
        // freebcp's exit code is not read; its result is judged only by the row count that
        // follows.
        bcp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bcp.setStandardOutputFile(QProcess::nullDevice());
        const auto t1 = Clock::now();
        // freebcp opens its own connection with no database selected, hence the three-part name;
        // -c loads character data and -t sets the comma as field separator.
        bcp.start(freebcp, {QStringLiteral("Bench.dbo.bench"), QStringLiteral("in"), file, QStringLiteral("-c"),
                            QStringLiteral("-t"), QStringLiteral(","), QStringLiteral("-b"), QStringLiteral("100000"),
                            QStringLiteral("-S"), server.server, QStringLiteral("-U"), QStringLiteral("sa"),
                            QStringLiteral("-P"), password});
        bcp.waitForFinished(-1);
        peer = std::min(peer, seconds(Clock::now() - t1));
        peerRows = countRows(*session);
    }
    // The printed counts come from the last round only.
    std::printf("rows: ours %lld, freebcp %lld\n", oursRows, peerRows);
    std::printf("ours (TDataImport):  %.3f s (%.0f rows/s)\n", ours, rows / ours);
    std::printf("freebcp in:          %.3f s (%.0f rows/s)\n", peer, rows / peer);
    std::printf("BENCH import-csv-rows: ours %.3f s, peer %.3f s, ratio %.2f\n", ours, peer, peer / ours);
    // Exit code 2 marks a row-count mismatch on either side, apart from the setup failures, which
    // return 1.
    return oursRows == rows && peerRows == rows ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        // mid(1) drops the program name; exceptions thrown during connect or execute are printed
        // and end the run with 1.
        return run(app.arguments().mid(1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
