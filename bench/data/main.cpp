// Opens one table of the embedded sandbox (1,000,000 rows × 5 columns unless told) in a data
// window, offscreen: the time until the grid shows its first rows, the time until it shows the
// last row, and the peak memory against the data's own size. The peer is sqlite3 reading the same
// rows, every column of every row, from a plain SQLite copy of the table.
//   data_bench [rows]

#include <cstdio>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bench/support/process_memory.h"
#include "bench/support/sandbox_bench_server.h"
#include "data/data_window.h"
#include "platform/sql/collected_result.h"
#include "sandbox/engine/instance.h"

using namespace tessaly;

namespace {

// By default the ratio is peer over ours, so above 1 favours ours; lowerIsBetter = false flips it.
// A side that is not positive gives 0, for example firstRows still at -1.
void bench(const char* name, double ours, double peer, const char* unit, bool lowerIsBetter = true)
{
    const double ratio = ours > 0 && peer > 0 ? (lowerIsBetter ? peer / ours : ours / peer) : 0.0;
    std::printf("BENCH data-%s: ours %.3f %s, peer %.3f %s, ratio %.2f\n", name, ours, unit, peer, unit, ratio);
}

// The same rows into a plain SQLite file; returns its size in bytes.
qint64 writeSqliteCopy(const QString& file, qint64 rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // With journaling and syncing off and every insert inside one BEGIN…COMMIT, the copy is
    // written about as cheaply as SQLite allows.
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                     "CREATE TABLE bench (id int, name text, amount numeric, at text, ratio real); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO bench VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    bench::GeneratedRows source(rows);
    QList<QVariant> row;
    while (source.next(row)) {
        // The UTF-8 arrays are locals of this iteration. SQLITE_TRANSIENT makes SQLite take its
        // own copy at bind time, so the arrays may be destroyed before the next row.
        const QByteArray name = row[1].toString().toUtf8();
        const QByteArray amount = row[2].value<sql::Decimal>().toString().toUtf8();
        const QByteArray at = row[3].toDateTime().toString(Qt::ISODateWithMs).toUtf8();
        sqlite3_bind_int(insert, 1, row[0].toInt());
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, amount.constData(), int(amount.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, at.constData(), int(at.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 5, row[4].toDouble());
        sqlite3_step(insert);
        // The reset lets the one prepared statement be reused for every row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The size is read after sqlite3_close, so everything is on disk.
    return QFile(file).size();
}

struct PeerRead {
    double firstRows = 0; // seconds
    double total = 0;
};

// sqlite3 reads every column of every row.
PeerRead readSqliteCopy(const QString& file, int firstRows)
{
    PeerRead result;
    QElapsedTimer clock;
    clock.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM bench", -1, &select, nullptr);
    qint64 count = 0;
    // volatile keeps the column reads from being optimised away. Text columns fetch both the
    // length and the text pointer.
    volatile qint64 sink = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c) {
            if (sqlite3_column_type(select, c) == SQLITE_TEXT)
                sink = sink + sqlite3_column_bytes(select, c) + (sqlite3_column_text(select, c) ? 1 : 0);
            else
                sink = sink + sqlite3_column_int64(select, c);
        }
        // Stamps the time when exactly firstRows rows have been stepped. A table with fewer rows
        // leaves it at 0, which bench reports as ratio 0.
        if (++count == firstRows)
            result.firstRows = clock.nsecsElapsed() / 1e9;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    result.total = clock.nsecsElapsed() / 1e9;
    return result;
}

int run(const QStringList& args)
{
    // QApplication::arguments() still holds the program name at index 0, so the row count is
    // args[1].
    const qint64 rowCount = args.size() > 1 ? args[1].toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("instance"));
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral("-Aa1");
    auto instance = sandbox::Instance::shared(folder, password);
    sql::ConnectOptions options;
    options.server = QStringLiteral("sandbox:") + folder;
    options.login = QStringLiteral("sa");
    options.password = password;
    {
        sql::ConnectOptions loader = options;
        loader.bulkCopy = true;
        auto session = sql::connect(loader);
        sql::CollectedResult created;
        session->execute(bench::GeneratedRowsTable(), created);
        bench::GeneratedRows rows(rowCount);
        sql::BulkOptions bulk;
        bulk.batchSize = 10000;
        std::printf("loaded %lld rows into the sandbox\n", session->bulkInsert(QStringLiteral("dbo.bench"), rows, bulk));
    }
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    const qint64 copySize = writeSqliteCopy(copy, rowCount);

    // The window is shown and its events are processed before the clock starts, so building the
    // widgets is not timed.
    TfrmData window(nullptr, grid::GridBanding{});
    window.ServerName = options.server;
    window.DatabaseName = QStringLiteral("master");
    window.LoginName = options.login;
    window.Password = password;
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    bench::resetPeakMemory();
    const qint64 rssBefore = bench::memoryOf("VmRSS:");
    QElapsedTimer clock;
    double firstRows = -1;
    const int visible = 30;
    // The model may fill by inserting rows or by a reset, so both signals are watched. The time is
    // taken the first time 30 rows are present.
    QObject::connect(&window.Model(), &QAbstractItemModel::rowsInserted, [&] {
        if (firstRows < 0 && window.Model().rowCount() >= visible)
            firstRows = clock.nsecsElapsed() / 1e9;
    });
    QObject::connect(&window.Model(), &QAbstractItemModel::modelReset, [&] {
        if (firstRows < 0 && window.Model().rowCount() >= visible)
            firstRows = clock.nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    QObject::connect(&window, &TfrmData::JobFinished, &loop, &QEventLoop::quit);
    clock.start();
    if (!window.OpenTable(QStringLiteral("bench"))) {
        std::fprintf(stderr, "%s\n", qPrintable(window.Error().Message));
        return 1;
    }
    // After JobFinished, jumping to the last row and processing its events is included in the
    // last-row time.
    loop.exec();
    window.Navigate(TfrmData::nbLast);
    QApplication::processEvents();
    const double lastRow = clock.nsecsElapsed() / 1e9;
    const qint64 peak = bench::memoryOf("VmHWM:") - rssBefore;
    // The run fails unless every row reached the model and the current row is the last one.
    if (window.Model().rowCount() != rowCount || window.dbGrid()->currentIndex().row() != rowCount - 1) {
        std::fprintf(stderr, "the grid shows %d rows, current %d\n", window.Model().rowCount(),
                     window.dbGrid()->currentIndex().row());
        return 1;
    }
    const qint64 held = window.Model().Rows()->bytesHeld();

    // The peer read runs after the peak was taken, so its memory is not counted in ours.
    const PeerRead peer = readSqliteCopy(copy, visible);
    std::printf("rows %lld; row cache %.1f MB; sqlite copy %.1f MB; peak growth %.1f MB\n", rowCount, held / 1e6,
                copySize / 1e6, peak / 1e6);
    bench("first-rows", firstRows * 1000, peer.firstRows * 1000, "ms");
    bench("last-row", lastRow, peer.total, "s");
    // Memory is compared against the SQLite file's size: the ratio is copySize over peak growth.
    bench("peak-memory", peak / 1e6, copySize / 1e6, "MB");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the bench runs without a display, unless the caller
    // chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return run(QApplication::arguments());
}
