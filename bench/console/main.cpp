// Fetches one table of a sandbox server (tessaly-sandboxd, 1,000,000 rows × 5 columns unless told)
// two ways: through a query console into its result model, and with `freebcp … out` into a pipe
// this program reads. For each: the time until the first 100 rows are there, the total time; for
// the console also the memory its result took against the size of the data.
//   console_bench [rows]

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "bench/support/process_memory.h"
#include "bench/support/sandbox_bench_server.h"
#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "query/query_console.h"
#include "sqltext/memory_text_source.h"

using namespace tessaly;

namespace {

// The data's own size: each value at its natural width (text as UTF-16).
qint64 rawBytes(const ado::RowCache& rows)
{
    // Adds up every value of every row at its natural width: two bytes per UTF-16 unit for text, 4
    // for Int, 9 for Decimal and 8 for anything else. For example, a row of an int, a five-letter
    // string, a decimal and two other values counts 4 + 10 + 9 + 8 + 8 = 39 bytes.
    qint64 total = 0;
    for (qsizetype r = 0; r < rows.count(); ++r)
        for (const QVariant& v : rows.row(r)) {
            if (v.typeId() == QMetaType::QString)
                total += v.toString().size() * 2;
            else if (v.typeId() == QMetaType::Int)
                total += 4;
            else if (v.typeId() == qMetaTypeId<sql::Decimal>())
                total += 9;
            else
                total += 8;
        }
    return total;
}

// Tries to connect up to ten times, 500 ms apart. The tenth sql::Error is rethrown and reaches
// main. Exceptions of any other type are not caught here and pass straight through.
std::unique_ptr<sql::Session> openSession(sql::ConnectOptions options)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return sql::connect(options);
        } catch (const sql::Error&) {
            if (attempt == 10)
                throw;
            QThread::msleep(500); // a server busy writing its files can turn a login away for a moment
        }
    }
}

// The ratio is peer over ours, so above 1 means ours took less. It is 0 when ours is not positive;
// a first-page time that stayed at -1 therefore prints ratio 0.
void bench(const char* name, double ours, double peer, const char* unit)
{
    std::printf("BENCH console-%s: ours %.3f %s, peer %.3f %s, ratio %.2f\n", name, ours, unit, peer, unit,
                ours > 0 ? peer / ours : 0.0);
}

int run(const QStringList& args)
{
    // Defaults to 1,000,000 rows. Text that is not a number makes toLongLong return 0.
    const qint64 rowCount = !args.isEmpty() ? args[0].toLongLong() : 1000000;
    // The random part is a 64-bit number in base 36. The fixed suffix adds an upper-case letter, a
    // lower-case letter, a digit and a punctuation mark to every password.
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral("-Aa1");
    bench::SandboxServer sandboxd;
    if (!sandboxd.start(QStringLiteral(TESSALY_SANDBOXD), password)) {
        std::fprintf(stderr, "the sandbox server did not start\n");
        return 1;
    }
    sql::ConnectOptions options;
    options.server = sandboxd.server;
    options.login = QStringLiteral("sa");
    options.password = password;
    {
        // This block creates the table and bulk-loads it. The loading session is destroyed at the
        // block's end, before the console connects.
        sql::ConnectOptions loader = options;
        loader.bulkCopy = true;
        auto session = openSession(loader);
        sql::CollectedResult created;
        session->execute(bench::GeneratedRowsTable(), created);
        bench::GeneratedRows rows(rowCount);
        sql::BulkOptions bulk;
        bulk.batchSize = 10000;
        const qint64 loaded = session->bulkInsert(QStringLiteral("dbo.bench"), rows, bulk);
        std::printf("loaded %lld rows into the sandbox server\n", loaded);
    }

    // 1. the console: its server session streams the rows into the result model
    auto server = std::make_unique<TSQLServer2000>([](const sql::ConnectOptions& o) { return openSession(o); });
    // The console gets its own session through the same retrying openSession as the loader.
    server->TakeConnection(options.server, options.login, options.password, false);
    if (!server->Connect()) {
        std::fprintf(stderr, "%s\n", qPrintable(server->ErrorMessage()));
        return 1;
    }
    TConsoleSettings settings;
    settings.CommandTimeout = 0;
    TQueryConsole console(std::move(server), settings);
    console.DatabaseName = QStringLiteral("master");
    if (!console.OpenConsole()) {
        std::fprintf(stderr, "%s\n", qPrintable(console.ErrorMessage()));
        return 1;
    }
    MemoryTextSource editor(QStringLiteral("SELECT * FROM dbo.bench"));
    console.Editor = &editor;
    // the peak so far (the bulk load) is not the console's: start the peak afresh
    bench::resetPeakMemory();
    // Baseline for the memory figure. used is the high-water mark after the run minus this, so
    // only growth during the console run counts.
    const qint64 rssBefore = bench::memoryOf("VmRSS:");
    QElapsedTimer clock;
    double firstPage = -1;
    // Hooks each result pager as it is added. firstPage is set once, on the first Changed signal
    // where the shown rows reach a page. It stays -1 if that never happens.
    QObject::connect(&console, &TQueryConsole::ResultSetAdded, [&](TQueryDataPager* pager) {
        QObject::connect(pager, &TQueryDataPager::Changed, [&, pager] {
            if (firstPage < 0 && pager->ShownRows() >= TQueryDataPager::PageSize)
                firstPage = clock.nsecsElapsed() / 1e6;
        });
    });
    QEventLoop loop;
    // Connected before Execute, so loop.exec() blocks until the run has finished.
    QObject::connect(&console, &TQueryConsole::RunFinished, &loop, &QEventLoop::quit);
    clock.start();
    console.Execute(TConsoleRun::Execute);
    loop.exec();
    const double total = clock.nsecsElapsed() / 1e9;
    const qint64 peak = bench::memoryOf("VmHWM:");
    if (console.ResultPagers().isEmpty()) {
        std::fprintf(stderr, "no result: %s\n", qPrintable(console.MessageText()));
        return 1;
    }
    // Only the first result set is measured and counted.
    const auto& rows = *console.ResultPagers().first()->Data()->Rows;
    const qint64 received = rows.count();
    const qint64 raw = rawBytes(rows);
    const qint64 used = peak - rssBefore;

    // 2. freebcp, character mode, into a pipe read here line by line
    const QString freebcp = QStandardPaths::findExecutable(QStringLiteral("freebcp"));
    if (freebcp.isEmpty()) {
        std::fprintf(stderr, "freebcp is not installed\n");
        return 1;
    }
    QTemporaryDir pipeFolder;
    const QString pipe = pipeFolder.filePath(QStringLiteral("rows"));
    // A named pipe lets freebcp's output file be read here while it is being written, so no data
    // file lands on disk.
    mkfifo(pipe.toLocal8Bit().constData(), 0600);
    QProcess bcp;
    bcp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer bcpClock;
    bcpClock.start();
    bcp.start(freebcp, {QStringLiteral("dbo.bench"), QStringLiteral("out"), pipe, QStringLiteral("-c"), QStringLiteral("-S"),
                        options.server, QStringLiteral("-U"), options.login, QStringLiteral("-P"), password});
    QFile reader(pipe);
    double bcpFirst = -1;
    qint64 lines = 0;
    // Opening a FIFO for reading blocks until freebcp opens it for writing. read returns 0 once
    // freebcp closes its end, which ends the loop.
    if (reader.open(QIODevice::ReadOnly)) {
        char buffer[1 << 16];
        qint64 n;
        while ((n = reader.read(buffer, sizeof buffer)) > 0) {
            for (qint64 i = 0; i < n; ++i)
                lines += buffer[i] == '\n';
            // Checked once per 64 KiB read, so the first-100-lines time is only as fine as one
            // buffer.
            if (bcpFirst < 0 && lines >= TQueryDataPager::PageSize)
                bcpFirst = bcpClock.nsecsElapsed() / 1e6;
        }
    }
    bcp.waitForFinished(-1);
    const double bcpTotal = bcpClock.nsecsElapsed() / 1e9;

    std::printf("console: %lld rows, first page %.1f ms, total %.3f s, memory %.1f MB for %.1f MB of data (cache %.1f MB)\n",
                received, firstPage, total, used / 1e6, raw / 1e6, rows.bytesHeld() / 1e6);
    std::printf("freebcp: %lld lines, exit %d, first 100 lines %.1f ms, total %.3f s\n", lines, bcp.exitCode(), bcpFirst,
                bcpTotal);
    bench("total", total, bcpTotal, "s");
    bench("first-page", firstPage, bcpFirst, "ms");
    // Peer over ours here is data size over memory used. For example, 100 MB of data held in 250
    // MB gives 0.40.
    std::printf("BENCH console-memory: ours %.1f MB, peer %.1f MB, ratio %.2f\n", used / 1e6, raw / 1e6,
                used > 0 ? double(raw) / used : 0.0);
    std::printf("(memory: the peer figure is the size of the data itself; a ratio above 0.33 is within 3x)\n");
    // Exits with 2 unless both the console and freebcp delivered exactly the requested row count.
    return received == rowCount && lines == rowCount ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Errors thrown during setup, such as a tenth failed login, end up here when they derive from
    // std::exception.
    try {
        return run(app.arguments().mid(1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
