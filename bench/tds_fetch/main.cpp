// Fetches the same generated rows over TDS twice, one run each: into the FreeTDS transport (rows
// as QVariants in a sink that keeps nothing) and through `freebcp … out` to /dev/null, and prints
// both times and their ratio. Usage: tds_fetch_bench [rows] (default 1000000).

#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "generated_rows_session.h"
#include "platform/sql/transports.h"
#include "sandbox/tds/tds_listener.h"

using namespace tessaly;
using Clock = std::chrono::steady_clock;

namespace {

// Touches every value, as a grid filling its cache would, and keeps nothing.
class CountingSink : public sql::ResultSink {
public:
    // The checksum mixes the value count with the first column so each row is actually read; with
    // five columns and id 3 the row adds 8.
    qint64 rows = 0;
    qint64 checksum = 0;
    void columns(const QList<sql::ColumnInfo>&) override {}
    void row(const QList<QVariant>& values) override
    {
        ++rows;
        checksum += values.size() + values.first().toInt();
    }
    void rowCount(qint64) override {}
    void message(const sql::ServerMessage&) override {}
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives 0 from toLongLong, and the session then serves an empty result.
    const qint64 rowCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
    const QString login = QStringLiteral("bench");
    // A random base-36 password for this run, shared by the sessions the listener makes and by
    // both clients.
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);

    // The factory builds a GeneratedRowsSession with the same row count and credentials each time
    // the listener calls it.
    sandbox::tds::TdsListener listener(
        [&] { return std::make_unique<bench::GeneratedRowsSession>(rowCount, login, password); });
    if (!listener.start()) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(listener.errorText()));
        return 1;
    }
    const QString server = QStringLiteral("127.0.0.1:%1").arg(listener.port());

    // 1. the transport
    sql::ConnectOptions options;
    options.server = server;
    options.login = login;
    options.password = password;
    auto session = sql::makeTdsSession();
    session->open(options);
    CountingSink sink;
    // Only the execute call is timed; connecting and logging in lie outside it, whereas the
    // freebcp time below includes process start and login.
    const auto t0 = Clock::now();
    session->execute(QStringLiteral("SELECT * FROM dbo.bench"), sink);
    const double transport = seconds(Clock::now() - t0);
    session->close();

    // 2. freebcp, character mode, to /dev/null
    const QString freebcp = QStandardPaths::findExecutable(QStringLiteral("freebcp"));
    if (freebcp.isEmpty()) {
        std::fprintf(stderr, "freebcp is not installed\n");
        return 1;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto t1 = Clock::now();
    // -c asks for character mode; the table name matters little because the session answers any
    // SELECT, and freebcp's FMTONLY query gets the columns without rows.
    process.start(freebcp, {QStringLiteral("dbo.bench"), QStringLiteral("out"), QStringLiteral("/dev/null"),
                            QStringLiteral("-c"), QStringLiteral("-S"), server, QStringLiteral("-U"), login,
                            QStringLiteral("-P"), password});
    process.waitForFinished(-1);
    const double bcp = seconds(Clock::now() - t1);
    // Standard output is read after exit and printed only when freebcp fails, as its diagnostics.
    const QByteArray bcpOutput = process.readAllStandardOutput();
    listener.stop();

    std::printf("rows: transport %lld, freebcp exit %d\n", sink.rows, process.exitCode());
    if (process.exitCode() != 0)
        std::printf("%s\n", bcpOutput.constData());
    std::printf("transport (QVariant rows): %.3f s  (%.0f rows/s)\n", transport, sink.rows / transport);
    // freebcp's rate uses the requested row count, because its own count is not read back.
    std::printf("freebcp out to /dev/null:  %.3f s  (%.0f rows/s)\n", bcp, rowCount / bcp);
    std::printf("ratio transport/freebcp:   %.2f\n", transport / bcp);
    // Exit 2 when the transport saw a different number of rows than requested or freebcp failed; 1
    // is kept for setup failures.
    return sink.rows == rowCount && process.exitCode() == 0 ? 0 : 2;
}
