// Scripts every table of a database of many tables (10 columns, a primary key and one more index
// each) on an in-process sandbox, two ways, and prints the time and the server round trips of each:
//   ours: one read of the catalogue for the whole database, then the script of every table;
//   peer: the script of each table on its own (one catalogue read per object), as a caller that
//         scripts objects one by one does.
//   script_bench [tables] [peer-tables]      tables default to 2000; the peer scripts the first
//                                            peer-tables of them (default: all) and its figures are
//                                            scaled to the whole count when it scripts fewer.
#include <chrono>
#include <cstdio>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "platform/dmo/connection.h"
#include "platform/dmo/script_generator.h"
#include "platform/sql/session.h"

using namespace tessaly;

namespace {

// Counts the batches that reach the server.
class CountingSession : public sql::Session {
public:
    explicit CountingSession(std::unique_ptr<sql::Session> inner) : m_inner(std::move(inner)) {}
    int batches = 0;

    void open(const sql::ConnectOptions& options) override { m_inner->open(options); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    sql::Outcome execute(const QString& batch, sql::ResultSink& sink) override
    {
        ++batches;
        return m_inner->execute(batch, sink);
    }
    sql::Outcome execute(const QString& statement, const QList<sql::Parameter>& parameters, sql::ResultSink& sink) override
    {
        ++batches;
        return m_inner->execute(statement, parameters, sink);
    }
    sql::Outcome callProcedure(const QString& name, const QList<sql::Parameter>& parameters, sql::ResultSink& sink) override
    {
        ++batches;
        return m_inner->callProcedure(name, parameters, sink);
    }
    void cancel() override { m_inner->cancel(); }
    qint64 bulkInsert(const QString& table, sql::BulkRowSource& rows, const sql::BulkOptions& options) override
    {
        return m_inner->bulkInsert(table, rows, options);
    }
    QString currentDatabase() const override { return m_inner->currentDatabase(); }
    int processId() const override { return m_inner->processId(); }
    QString loginName() const override { return m_inner->loginName(); }
    QString serverName() const override { return m_inner->serverName(); }
    void setQueryTimeout(int seconds) override { m_inner->setQueryTimeout(seconds); }

private:
    std::unique_ptr<sql::Session> m_inner;
};

void createTables(dmo::Connection& connection, int tables)
{
    connection.runChecked(QStringLiteral("CREATE DATABASE Many"));
    connection.useDatabase(QStringLiteral("Many"));
    QString batch;
    for (int t = 1; t <= tables; ++t) {
        batch += QStringLiteral("CREATE TABLE dbo.T%1 (id int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_T%1 PRIMARY KEY, "
                                "code char(8) NOT NULL, name nvarchar(40) NULL, qty int NOT NULL DEFAULT 0, "
                                "price money NULL, ratio float NULL, born datetime NULL, note varchar(200) NULL, "
                                "flag bit NOT NULL DEFAULT 1, amount decimal(12, 2) NULL)\n"
                                "CREATE INDEX IX_T%1_code ON dbo.T%1 (code)\n")
                     .arg(t);
        if (t % 100 == 0 || t == tables) {
            connection.runChecked(batch);
            batch.clear();
        }
    }
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int tables = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const int peerTables = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : tables;
    QTemporaryDir dir;
    sql::ConnectOptions options;
    options.server = QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("instance"));
    options.integrated = true;
    auto counting = std::make_unique<CountingSession>(sql::connect(options));
    CountingSession* counter = counting.get();
    auto connection = std::make_shared<dmo::Connection>(std::move(counting));
    createTables(*connection, tables);
    const dmo::DatabaseContext context{connection, QStringLiteral("Many")};

    counter->batches = 0;
    auto start = std::chrono::steady_clock::now();
    dmo::Scripter scripter(context);
    scripter.LoadAll();
    const double loaded = millisecondsSince(start);
    dmo::ScriptRequest request;
    request.objects = scripter.Objects(dmo::ScriptObjectType::Table);
    const QString script = dmo::GenerateScript(scripter, request);
    const double ours = millisecondsSince(start);
    const int ourTrips = counter->batches;

    counter->batches = 0;
    start = std::chrono::steady_clock::now();
    qsizetype peerLength = 0;
    for (int i = 0; i < peerTables && i < request.objects.size(); ++i)
        peerLength += dmo::ScriptObject(context, request.objects[i], dmo::ScriptFlag::WindowDefault).size();
    const double scale = double(request.objects.size()) / std::max(1, std::min<int>(peerTables, request.objects.size()));
    const double peer = millisecondsSince(start) * scale;
    const double peerTrips = counter->batches * scale;

    std::printf("catalogue read in %.0f ms\n", loaded);
    std::printf("%d tables, %lld characters of script (peer: %d tables scripted%s)\n", int(request.objects.size()),
                static_cast<long long>(script.size()), std::min<int>(peerTables, request.objects.size()),
                scale > 1 ? ", figures scaled to all" : "");
    std::printf("BENCH script-%d-tables-time: ours %.0f ms, peer %.0f ms, ratio %.2f\n", tables, ours, peer, peer / ours);
    std::printf("BENCH script-%d-tables-round-trips: ours %d trips, peer %.0f trips, ratio %.2f\n", tables, ourTrips,
                peerTrips, peerTrips / std::max(1, ourTrips));
    (void)peerLength;
    return 0;
}
