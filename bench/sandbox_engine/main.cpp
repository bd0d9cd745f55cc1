// Inserts 100,000 rows through INSERT batches and reads them back with SELECT *, through the
// sandbox engine and directly in SQLite; prints rows per second and the ratio between them. Then a
// selective join on a key (`WHERE o.id = p.v`) over 100,000 and 1,000,000 rows, timed per query.
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <QTemporaryDir>

#include "platform/sql/session.h"
#include "sandbox/engine/instance.h"

namespace {

using Clock = std::chrono::steady_clock;
// qEnvironmentVariableIntValue gives 0 when BENCH_ROWS is unset or not a number, which selects
// 100000.
const int Rows = qEnvironmentVariableIntValue("BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("BENCH_ROWS") : 100000;
// Each batch is one transaction of this many INSERT statements.
constexpr int RowsPerBatch = 1000;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Counts the rows that reach it and the error messages, printing each error's text to stderr;
// column lists and row counts are ignored.
class CountingSink : public tessaly::sql::ResultSink {
public:
    qint64 rows = 0;
    int errors = 0;
    void columns(const QList<tessaly::sql::ColumnInfo>&) override {}
    void row(const QList<QVariant>&) override { ++rows; }
    void rowCount(qint64) override {}
    void message(const tessaly::sql::ServerMessage& m) override
    {
        if (m.isError()) {
            ++errors;
            std::fprintf(stderr, "%s\n", qPrintable(m.text));
        }
    }
};

// For i = 1234: "(1234, N'name 1234', 234.25, '2024-01-03 10:00:00')", since 1234 % 1000 = 234 and
// 1234 % 28 + 1 = 3, padded to two digits; the day always falls between 01 and 28.
QString rowValues(int i)
{
    return QStringLiteral("(%1, N'name %1', %2.25, '2024-01-%3 10:00:00')").arg(i).arg(i % 1000).arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
}

// A new instance in `folder` and a session logged in to it as "sa".
std::pair<std::shared_ptr<tessaly::sandbox::Instance>, std::unique_ptr<tessaly::sql::Session>> openEngine(const QString& folder)
{
    // The instance is opened with "Bench-1", the same password the sa login then uses; both are
    // returned so the caller holds the instance for as long as it holds the session.
    auto instance = tessaly::sandbox::Instance::open(folder, QStringLiteral("Bench-1"));
    auto session = instance->newSession();
    tessaly::sql::ConnectOptions options;
    options.login = QStringLiteral("sa");
    options.password = QStringLiteral("Bench-1");
    session->open(options);
    return {std::move(instance), std::move(session)};
}

void engine(const QString& folder, double* insertRate, double* selectRate)
{
    auto [instance, session] = openEngine(folder);
    CountingSink setup;
    // SET NOCOUNT ON stays in force for the session, so the later INSERT batches send no
    // rows-affected counts.
    session->execute(QStringLiteral("CREATE TABLE bench (id int NOT NULL PRIMARY KEY, name nvarchar(40) NOT NULL, "
                                    "amount decimal(9,2) NULL, at datetime NULL) SET NOCOUNT ON"), setup);
    auto start = Clock::now();
    for (int first = 0; first < Rows; first += RowsPerBatch) {
        QString batch = QStringLiteral("BEGIN TRAN\n");
        for (int i = first; i < first + RowsPerBatch; ++i)
            batch += QStringLiteral("INSERT INTO bench (id, name, amount, at) VALUES ") + rowValues(i) + u'\n';
        batch += QStringLiteral("COMMIT");
        CountingSink sink;
        session->execute(batch, sink);
        // On the first failing batch the function returns before writing either rate, so main's
        // zeros remain and main exits with 1.
        if (sink.errors)
            return;
    }
    *insertRate = Rows / seconds(start);
    start = Clock::now();
    CountingSink read;
    session->execute(QStringLiteral("SELECT * FROM bench"), read);
    *selectRate = double(read.rows) / seconds(start);
}

void direct(const QString& file, double* insertRate, double* selectRate)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // WAL with synchronous FULL; the column types are SQLite's own equivalents of the engine
    // table's types.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
                     "CREATE TABLE bench (id int NOT NULL PRIMARY KEY, name text NOT NULL, amount real, at text)", nullptr, nullptr, nullptr);
    auto start = Clock::now();
    for (int first = 0; first < Rows; first += RowsPerBatch) {
        // the same work: statement text parsed per row, one transaction per batch
        QString batch = QStringLiteral("BEGIN;\n");
        for (int i = first; i < first + RowsPerBatch; ++i)
            batch += QStringLiteral("INSERT INTO bench (id, name, amount, at) VALUES ") + rowValues(i).replace(QStringLiteral("N'"), QStringLiteral("'")) + QStringLiteral(";\n");
        batch += QStringLiteral("COMMIT;");
        // sqlite3_exec prepares and runs each statement of the batch in turn, so every row's text
        // is parsed, as on the engine side.
        sqlite3_exec(db, batch.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    *insertRate = Rows / seconds(start);
    start = Clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM bench", -1, &stmt, nullptr);
    qint64 rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Each column is fetched as text, so every value is converted and not just the row stepped
        // over.
        for (int c = 0; c < 4; ++c)
            (void)sqlite3_column_text(stmt, c);
        ++rows;
    }
    sqlite3_finalize(stmt);
    *selectRate = double(rows) / seconds(start);
    sqlite3_close(db);
}

// ---------------------------------------------------------------- a selective join on a key

constexpr int JoinRuns = 20;
// Both sides run this text; picks holds ten ids that all exist in orders, so a correct join
// returns exactly 10 rows.
const char* const JoinQuery = "SELECT o.id, o.amount FROM picks p, orders o WHERE o.id = p.v";

// Fills orders with `rows` rows (ids 0 … rows-1) from a table of ten digits, and picks with ten ids.
QString joinSetup(int rows)
{
    // The six-fold cross join of digits yields every n from 0 to 999999 once, so rows must not
    // exceed 1000000; pick ids for 100000 rows are 13, 7932, 15851 … 71284, all distinct because 9
    // × 7919 < rows.
    QString digits;
    for (int d = 0; d < 10; ++d)
        digits += QStringLiteral("INSERT INTO digits VALUES (%1)\n").arg(d);
    QString picks;
    for (int k = 0; k < 10; ++k)
        picks += QStringLiteral("INSERT INTO picks VALUES (%1)\n").arg((k * 7919 + 13) % rows);
    // The statements are separated only by newlines: the engine runs them as one batch, while
    // directJoin turns each newline into ";\n".
    return QStringLiteral("CREATE TABLE digits (d int NOT NULL)\n"
                          "CREATE TABLE picks (v int NOT NULL)\n"
                          "CREATE TABLE orders (id int NOT NULL PRIMARY KEY, amount int NOT NULL)\n")
        + digits + picks
        + QStringLiteral("INSERT INTO orders (id, amount) SELECT n, n % 97 FROM (SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d "
                         "+ 10000 * f.d + 100000 * g.d AS n FROM digits a, digits b, digits c, digits e, digits f, digits g) x "
                         "WHERE n < %1").arg(rows);
}

double engineJoin(const QString& folder, int rows)
{
    auto [instance, session] = openEngine(folder);
    CountingSink setup;
    session->execute(joinSetup(rows), setup);
    if (setup.errors)
        return 0;
    const QString query = QString::fromLatin1(JoinQuery);
    CountingSink warm;
    // One untimed run first, so the timed loop does not include the first execution.
    session->execute(query, warm);
    // the cost of any batch, for reading the join's figure
    auto start = Clock::now();
    for (int i = 0; i < JoinRuns; ++i) {
        CountingSink sink;
        session->execute(QStringLiteral("SELECT 1"), sink);
    }
    std::printf("a batch of SELECT 1 beside %d rows: %.3f ms\n", rows, seconds(start) * 1000 / JoinRuns);
    start = Clock::now();
    for (int i = 0; i < JoinRuns; ++i) {
        CountingSink sink;
        session->execute(query, sink);
        // Any error, or a count other than the ten picks, makes the function return 0, which main
        // treats as a failed join.
        if (sink.errors || sink.rows != 10)
            return 0;
    }
    // Mean milliseconds per query over JoinRuns runs.
    return seconds(start) * 1000 / JoinRuns;
}

double directJoin(const QString& file, int rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    QString setup = QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; ") + joinSetup(rows);
    setup.replace(u'\n', QStringLiteral(";\n"));
    sqlite3_exec(db, setup.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // The statement is prepared once and reset after each run, so the timed loop on this side only
    // steps through it.
    sqlite3_prepare_v2(db, JoinQuery, -1, &stmt, nullptr);
    auto run = [&] {
        qint64 found = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++found;
        sqlite3_reset(stmt);
        return found;
    };
    run();
    const auto start = Clock::now();
    for (int i = 0; i < JoinRuns; ++i)
        if (run() != 10)
            return 0;
    // The time is taken before finalize and close, so cleanup stays out of the figure.
    const double ms = seconds(start) * 1000 / JoinRuns;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ms;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP")); // BENCH_KEEP=1 leaves the files to inspect
    if (!dir.autoRemove())
        std::printf("files in %s\n", qPrintable(dir.path()));
    // Rates left at 0 by a failed side print ratio 0, because each division is guarded.
    double engineInsert = 0, engineSelect = 0, sqliteInsert = 0, sqliteSelect = 0;
    // Each side works in its own path under the temporary folder, so no files are shared.
    engine(dir.path() + QStringLiteral("/instance"), &engineInsert, &engineSelect);
    direct(dir.path() + QStringLiteral("/direct.db"), &sqliteInsert, &sqliteSelect);
    std::printf("%-28s %14s %14s %8s\n", "100,000 rows", "sandbox rows/s", "SQLite rows/s", "ratio");
    std::printf("%-28s %14.0f %14.0f %8.2f\n", "INSERT batches", engineInsert, sqliteInsert, sqliteInsert > 0 ? engineInsert / sqliteInsert : 0);
    std::printf("%-28s %14.0f %14.0f %8.2f\n", "SELECT *", engineSelect, sqliteSelect, sqliteSelect > 0 ? engineSelect / sqliteSelect : 0);
    // One line per comparison: our rate over plain SQLite's, above 1 when the sandbox is ahead.
    std::printf("BENCH sandbox_engine-insert: ours %.0f rows/s, peer %.0f rows/s, ratio %.2f\n", engineInsert, sqliteInsert,
                sqliteInsert > 0 ? engineInsert / sqliteInsert : 0);
    std::printf("BENCH sandbox_engine-select: ours %.0f rows/s, peer %.0f rows/s, ratio %.2f\n", engineSelect, sqliteSelect,
                sqliteSelect > 0 ? engineSelect / sqliteSelect : 0);
    bool joined = true;
    // Each size gets its own engine folder and SQLite file, named 100k or 1m.
    for (const int rows : {100000, 1000000}) {
        const QString size = rows == 100000 ? QStringLiteral("100k") : QStringLiteral("1m");
        const double ours = engineJoin(dir.path() + QStringLiteral("/join-") + size, rows);
        const double peer = directJoin(dir.path() + QStringLiteral("/join-") + size + QStringLiteral(".db"), rows);
        joined = joined && ours > 0 && peer > 0;
        // a time: the peer's over ours, above 1 when the sandbox is ahead
        std::printf("BENCH sandbox_engine-keyjoin-%s: ours %.3f ms, peer %.3f ms, ratio %.2f\n", qPrintable(size), ours, peer,
                    ours > 0 ? peer / ours : 0);
    }
    // The exit code depends on the engine's two rates and on every join; the SQLite insert and
    // select rates do not affect it.
    return engineInsert > 0 && engineSelect > 0 && joined ? 0 : 1;
}
