// The FreeTDS transport against the real sandbox server, tessaly-sandboxd, run as a process of
// its own on a free loopback port: the path Tessaly takes to any SQL Server.

#include <csignal>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include "platform/sql/collected_result.h"
#include "platform/sql/transports.h"
#include "platform/sql/types.h"

using namespace tessaly::sql;
using namespace std::chrono;

namespace {

// Written to a file in the temporary folder for the daemon, then used for every sa login.
const QString SaPassword = QStringLiteral("Sandbox-Test-9!");

// Starts a fresh sandbox server for each test in its own temporary data folder, learns the port it
// picked, and waits until sa can log in; TearDown stops it. folder, daemon and port are shared
// with the connect and run helpers.
class SandboxServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The password reaches the daemon through a file named by --sa-password-file, not on its
        // command line.
        const QString passwordFile = folder.filePath(QStringLiteral("sa.txt"));
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SaPassword.toUtf8());
        file.close();
        // TESSALY_SANDBOXD must expand to a string literal: the daemon's path.
        daemon.setProgram(QStringLiteral(TESSALY_SANDBOXD));
        // Port 0 has the daemon pick a free port, which it then prints.
        daemon.setArguments({QStringLiteral("--data"), folder.filePath(QStringLiteral("instance")),
                             QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--sa-password-file"),
                             passwordFile});
        // stderr is passed straight through, so only stdout, where the port line appears, is read
        // here.
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(10000));
        // Reads lines until one parses as a non-zero integer; toInt gives 0 for other lines, so
        // they are skipped. Gives up if 30 s pass with no output.
        while (port == 0 && daemon.waitForReadyRead(30000)) {
            const QByteArray line = daemon.readLine().trimmed();
            port = line.toInt();
        }
        ASSERT_NE(port, 0) << "tessaly-sandboxd did not print its port";
        // A brand-new instance can turn away its very first logins while it finishes setting up
        // (the sandbox's own tests answer for that); these tests are about the transport.
        // A login that succeeds is the sign it is ready; keep trying until then, within a generous deadline.
        const auto until = steady_clock::now() + seconds(30);
        while (steady_clock::now() < until) {
            try {
                // The returned session is discarded at once; a successful login is all this
                // proves.
                connect();
                return;
            } catch (const Error&) {
                std::this_thread::sleep_for(milliseconds(50));
            }
        }
        // Reached only if no login succeeded within 30 s; a fatal failure in SetUp means the test
        // body does not run.
        FAIL() << "tessaly-sandboxd never let sa log in";
    }
    void TearDown() override
    {
        // Asks the daemon to stop, kills it if it has not exited within 10 s, then waits up to 5 s
        // more. A daemon that a test already killed and reaped is skipped.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(10000))
                daemon.kill();
            daemon.waitForFinished(5000);
        }
    }

    ConnectOptions options() const
    {
        ConnectOptions o;
        // The server is given as host,port, using the port the daemon printed.
        o.server = QStringLiteral("127.0.0.1,%1").arg(port);
        o.login = QStringLiteral("sa");
        o.password = SaPassword;
        o.loginTimeoutSeconds = 10;
        return o;
    }
    // Each call opens a new, independent session and throws Error if the login fails.
    std::unique_ptr<Session> connect(ConnectOptions o) const
    {
        auto session = makeTdsSession();
        session->open(o);
        return session;
    }
    std::unique_ptr<Session> connect() const { return connect(options()); }

    // Runs a batch without parameters and returns all it produced; server errors land in the
    // result, so callers check hasErrors.
    static CollectedResult run(Session& session, const QString& batch)
    {
        CollectedResult r;
        session.execute(batch, r);
        return r;
    }

    // True once the session `spid` is seen running a batch in master..sysprocesses, watched from a
    // connection of its own; false only if that does not happen within a generous deadline.
    bool waitUntilRunning(int spid) const
    {
        // A second session is needed because the one being watched is blocked in its own batch.
        auto observer = connect();
        const QString query = QStringLiteral("SELECT status FROM master..sysprocesses WHERE spid = %1").arg(spid);
        const auto until = steady_clock::now() + seconds(30);
        while (steady_clock::now() < until) {
            // status is padded text, hence the trim; polled every 5 ms.
            if (run(*observer, query).scalar().toString().trimmed() == QLatin1String("runnable"))
                return true;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return false;
    }

    // Removed with the fixture, taking the data folder and the password file with it.
    QTemporaryDir folder;
    QProcess daemon;
    // Stays 0 until the daemon prints its port.
    int port = 0;
};

} // namespace

TEST_F(SandboxServer, BatchesKeepResultSetsPrintsAndCountsInOrder)
{
    auto session = connect();
    EXPECT_EQ(session->loginName(), "sa");
    // The last statement names a missing table; its error arrives as a message, not an exception,
    // and the result keeps everything before it.
    const CollectedResult r = run(*session, QStringLiteral(
        "PRINT 'first'\nSELECT 1 AS x UNION ALL SELECT 2\nPRINT 'second'\nSELECT N'два' AS y\nSELECT * FROM nowhere_at_all"));
    using K = CollectedResult::EventKind;
    QList<K> kinds;
    for (const auto& e : r.events)
        kinds << e.kind;
    // Each SELECT gives a result set and then its row count, and each PRINT and the error give a
    // message, in batch order.
    const QList<K> expected = {K::Message, K::ResultSet, K::RowCount, K::Message, K::ResultSet, K::RowCount,
                               K::Message};
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(r.messages.size(), 3);
    EXPECT_EQ(r.messages[0].text, "first");
    EXPECT_EQ(r.messages[1].text, "second");
    // 208 is the server's invalid object name error.
    EXPECT_EQ(r.messages[2].number, 208);
    ASSERT_EQ(r.resultSets.size(), 2);
    EXPECT_EQ(r.resultSets[0].rows.size(), 2);
    EXPECT_EQ(r.resultSets[1].rows[0][0].toString(), QStringLiteral("два"));
    // 2 for the UNION and 1 for the single-row select; the failed statement adds no count.
    EXPECT_EQ(r.rowCounts, (QList<qint64>{2, 1}));

    // The session stays usable after a batch that ended in an error.
    EXPECT_EQ(run(*session, QStringLiteral("SELECT 42")).scalar(), QVariant(42));
}

TEST_F(SandboxServer, ValuesRoundTripThroughATable)
{
    auto session = connect();
    // One column per parameter below, in the same order.
    CollectedResult created = run(*session, QStringLiteral(
        "CREATE TABLE dbo.rt (i int, bi bigint, b bit, f float(53), d decimal(38,9), m money, dt datetime, "
        "u uniqueidentifier, vb varbinary(20), vc varchar(20), nv nvarchar(40), nt ntext)"));
    ASSERT_FALSE(created.hasErrors()) << created.errorText().toStdString();

    QList<Parameter> p(12);
    // Written as an expression so the value stays an int; the literal -2147483648 would have a
    // wider type and change the variant's type.
    p[0].value = -2147483647 - 1;
    p[1].value = qlonglong(9223372036854775807LL);
    p[2].value = true;
    p[3].value = 0.1;
    p[4].value = QVariant::fromValue(Decimal::fromString("-12345.678901234"));
    p[5].value = QVariant::fromValue(Decimal::fromString("-12345.6789"));
    // Without this typeId the Decimal would be declared decimal(38,4); here it goes to the money
    // column as money.
    p[5].typeId = TypeId::Money;
    p[6].value = QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 997), Qt::UTC);
    p[7].value = QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    p[8].value = QByteArray("\x00\xff\x10", 3);
    p[9].value = QStringLiteral("café 'q'");
    p[10].value = QStringLiteral("Grüße 世界 🙂");
    // 6000 characters, past nvarchar(4000), so the parameter is declared ntext.
    p[11].value = QString(6000, QChar(0x4e16));
    CollectedResult inserted;
    // The parameters carry no names, so they are referenced positionally as @p1 to @p12.
    session->execute(QStringLiteral("INSERT INTO dbo.rt VALUES (@p1, @p2, @p3, @p4, @p5, @p6, @p7, @p8, @p9, @p10, "
                                    "@p11, @p12)"),
                     p, inserted);
    ASSERT_FALSE(inserted.hasErrors()) << inserted.errorText().toStdString();
    EXPECT_EQ(inserted.rowCounts, (QList<qint64>{1}));

    const CollectedResult r = run(*session, QStringLiteral("SELECT * FROM dbo.rt"));
    ASSERT_EQ(r.resultSets.size(), 1);
    ASSERT_EQ(r.resultSets[0].rows.size(), 1);
    const QList<QVariant>& v = r.resultSets[0].rows[0];
    const QList<ColumnInfo>& c = r.resultSets[0].columns;
    // Column metadata is checked too: nvarchar(40) reports size 80, in bytes.
    EXPECT_EQ(c[4].typeId, TypeId::Decimal);
    EXPECT_EQ(c[4].precision, 38);
    EXPECT_EQ(c[4].scale, 9);
    EXPECT_EQ(c[10].typeId, TypeId::NVarChar);
    EXPECT_EQ(c[10].size, 80);
    EXPECT_EQ(v[0], QVariant(-2147483647 - 1));
    EXPECT_EQ(v[1], QVariant(qlonglong(9223372036854775807LL)));
    EXPECT_EQ(v[2], QVariant(true));
    EXPECT_NEAR(v[3].toDouble(), 0.1, 1e-6); // exactness of float is the server's (see the scripted tests)
    EXPECT_EQ(v[4].value<Decimal>().toString(), "-12345.678901234");
    EXPECT_EQ(v[5].value<Decimal>().toString(), "-12345.6789");
    EXPECT_EQ(v[6].toDateTime(), QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 997), Qt::UTC));
    EXPECT_EQ(v[7].toUuid(), QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")));
    EXPECT_EQ(v[8].toByteArray(), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(v[9].toString(), QStringLiteral("café 'q'"));
    EXPECT_EQ(v[10].toString(), QStringLiteral("Grüße 世界 🙂"));
    EXPECT_EQ(v[11].toString(), QString(6000, QChar(0x4e16)));

    // an empty string is a value, not NULL
    QList<Parameter> empty(1);
    empty[0].value = QString();
    CollectedResult e;
    // The null QString must reach the server as a value, so IS NULL is false and the CASE yields
    // 1.
    session->execute(QStringLiteral("SELECT CASE WHEN @p1 IS NULL THEN 0 ELSE 1 END"), empty, e);
    ASSERT_FALSE(e.hasErrors()) << e.errorText().toStdString();
    EXPECT_EQ(e.scalar().toInt(), 1);
}

TEST_F(SandboxServer, ProcedureCallsGiveOutputParametersAndReturnStatus)
{
    auto session = connect();
    // sp_executesql called as a procedure with named parameters: the statement, its parameter
    // list, then the arguments that list declares.
    QList<Parameter> p(4);
    p[0].name = QStringLiteral("@stmt");
    p[0].value = QStringLiteral("PRINT 'doubling'\nSET @b = @a * 2");
    p[1].name = QStringLiteral("@params");
    p[1].value = QStringLiteral("@a int, @b int OUTPUT");
    p[2].name = QStringLiteral("@a");
    p[2].value = 21;
    p[3].name = QStringLiteral("@b");
    // An output with no value needs a typeId so it can be declared and sent as a NULL of that
    // type.
    p[3].typeId = TypeId::Int;
    p[3].output = true;
    CollectedResult r;
    EXPECT_EQ(session->callProcedure(QStringLiteral("sp_executesql"), p, r), Outcome::Completed);
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    // Only parameters marked output come back, under the names they were given.
    ASSERT_EQ(r.outputs.size(), 1);
    EXPECT_EQ(r.outputs[0].first, "@b");
    EXPECT_EQ(r.outputs[0].second.toInt(), 42);
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages[0].text, "doubling");
}

TEST_F(SandboxServer, AStoredProcedureCallReturnsItsStatusOutputsAndEmptyStrings)
{
    auto session = connect();
    // Both optional parameters default to NULL, so @empty reports whether @s arrived as NULL (0)
    // or as any value (1).
    const CollectedResult created = run(*session, QStringLiteral(
        "CREATE PROCEDURE dbo.p_double @a int, @b int OUTPUT, @s nvarchar(10) = NULL, @empty int = NULL OUTPUT AS\n"
        "BEGIN\nPRINT 'doubling'\nSET @b = @a * 2\nSET @empty = CASE WHEN @s IS NULL THEN 0 ELSE 1 END\nRETURN 7\nEND"));
    ASSERT_FALSE(created.hasErrors()) << created.errorText().toStdString();
    QList<Parameter> p(2);
    p[0].name = QStringLiteral("@a");
    p[0].value = 21;
    p[1].name = QStringLiteral("@b");
    p[1].typeId = TypeId::Int;
    p[1].output = true;
    CollectedResult r;
    // Only the first two parameters are passed; the others take their defaults.
    EXPECT_EQ(session->callProcedure(QStringLiteral("dbo.p_double"), p, r), Outcome::Completed);
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    // RETURN 7 arrives as the status, kept apart from the outputs.
    ASSERT_TRUE(r.status.has_value());
    EXPECT_EQ(*r.status, 7);
    ASSERT_EQ(r.outputs.size(), 1);
    EXPECT_EQ(r.outputs[0].second.toInt(), 42);
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages[0].text, "doubling");

    // an empty string reaches the procedure as an empty string, not as NULL
    p << Parameter{} << Parameter{};
    p[2].name = QStringLiteral("@s");
    p[2].value = QString();
    p[3].name = QStringLiteral("@empty");
    p[3].typeId = TypeId::Int;
    p[3].output = true;
    CollectedResult e;
    EXPECT_EQ(session->callProcedure(QStringLiteral("dbo.p_double"), p, e), Outcome::Completed);
    ASSERT_FALSE(e.hasErrors()) << e.errorText().toStdString();
    ASSERT_TRUE(e.status.has_value());
    EXPECT_EQ(*e.status, 7);
    // Outputs come back in the order the parameters were given.
    ASSERT_EQ(e.outputs.size(), 2);
    EXPECT_EQ(e.outputs[0].first, "@b");
    EXPECT_EQ(e.outputs[0].second.toInt(), 42);
    EXPECT_EQ(e.outputs[1].first, "@empty");
    // 1 means @s was not NULL inside the procedure.
    EXPECT_EQ(e.outputs[1].second.toInt(), 1);
}

TEST_F(SandboxServer, CancelAndTimeOutEndAWaitingBatchAndKeepTheConnection)
{
    auto session = connect();
    // The session's own server process id, used to watch its batch from another connection.
    const int spid = run(*session, QStringLiteral("SELECT @@SPID")).scalar().toInt();
    CollectedResult r;
    // execute blocks until the batch ends, so it runs on another thread while this one cancels it;
    // only that thread touches r until the future is ready.
    auto running = std::async(std::launch::async,
                              [&] { return session->execute(QStringLiteral("WAITFOR DELAY '00:00:30'"), r); });
    // A cancel sent before the server is running the batch would prove nothing, so this waits
    // until sysprocesses shows it runnable.
    ASSERT_TRUE(waitUntilRunning(spid)) << "the batch never started on the server";
    session->cancel();
    // The 30 s wait must end within 3 s of cancel with Cancelled, and the same session must then
    // run another batch.
    ASSERT_EQ(running.wait_for(seconds(3)), std::future_status::ready);
    EXPECT_EQ(running.get(), Outcome::Cancelled);
    EXPECT_EQ(run(*session, QStringLiteral("SELECT 1")).scalar(), QVariant(1));

    // A 1 s query timeout ends the same wait with TimedOut in under 3 s; the timeout is set back
    // to 0 before the next batch.
    session->setQueryTimeout(1);
    const auto start = steady_clock::now();
    EXPECT_EQ(session->execute(QStringLiteral("WAITFOR DELAY '00:00:30'"), r), Outcome::TimedOut);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 3000);
    session->setQueryTimeout(0);
    EXPECT_EQ(run(*session, QStringLiteral("SELECT 2")).scalar(), QVariant(2));
}

TEST_F(SandboxServer, AKilledServerIsAClearErrorWithinSeconds)
{
    auto session = connect();
    const int spid = run(*session, QStringLiteral("SELECT @@SPID")).scalar().toInt();
    CollectedResult r;
    // Returns the error text, or an empty string if execute came back without throwing.
    auto running = std::async(std::launch::async, [&]() -> QString {
        try {
            session->execute(QStringLiteral("WAITFOR DELAY '00:00:30'"), r);
        } catch (const Error& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    });
    ASSERT_TRUE(waitUntilRunning(spid)) << "the batch never started on the server";
    ::kill(pid_t(daemon.processId()), SIGKILL);
    // The blocked execute must throw within 3 s, say the connection was lost, and leave the
    // session closed.
    ASSERT_EQ(running.wait_for(seconds(3)), std::future_status::ready) << "a killed server hung the session";
    const QString error = running.get();
    EXPECT_TRUE(error.contains(QLatin1String("was lost"))) << error.toStdString();
    EXPECT_FALSE(session->isOpen());
    // Reaps the killed process so TearDown finds it no longer running.
    daemon.waitForFinished(5000);
}

TEST_F(SandboxServer, BulkCopyCommitsBatchesAndCountsRows)
{
    // Bulk copy is switched on in the login options before connecting.
    ConnectOptions o = options();
    o.bulkCopy = true;
    auto session = connect(o);
    ASSERT_FALSE(run(*session, QStringLiteral("CREATE TABLE dbo.bulk_target (id int NOT NULL, name nvarchar(40) NULL, "
                                              "amount decimal(10,2) NULL, code varchar(10) NULL)"))
                     .hasErrors());
    // Yields 2500 rows one at a time and returns false to end the stream; every tenth name is
    // NULL, so 250 of them are.
    struct Rows : BulkRowSource {
        int n = 0;
        bool next(QList<QVariant>& row) override
        {
            if (n == 2500)
                return false;
            ++n;
            row = {n, n % 10 == 0 ? QVariant() : QVariant(QStringLiteral("név %1").arg(n)),
                   QVariant::fromValue(Decimal::fromString(QStringLiteral("%1.05").arg(n))),
                   QStringLiteral("c%1").arg(n % 7)};
            return true;
        }
    } rows;
    BulkOptions bulk;
    // 1000 rows per batch gives two full batches and a last one of 500; bulkInsert returns the
    // total row count.
    bulk.batchSize = 1000;
    EXPECT_EQ(session->bulkInsert(QStringLiteral("dbo.bulk_target"), rows, bulk), 2500);
    const CollectedResult check = run(*session, QStringLiteral(
        "SELECT COUNT(*), COUNT(name), MAX(name), (SELECT amount FROM dbo.bulk_target WHERE id = 2499) FROM dbo.bulk_target"));
    ASSERT_FALSE(check.hasErrors()) << check.errorText().toStdString();
    const QList<QVariant>& v = check.resultSets.value(0).rows.value(0);
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0].toInt(), 2500);
    // COUNT(name) skips the 250 NULL names.
    EXPECT_EQ(v[1].toInt(), 2250);
    // MAX compares text, not numbers: 'név 999' ranks above every longer name, since those start
    // with 1 or 2.
    EXPECT_EQ(v[2].toString(), QStringLiteral("név 999"));
    // Row 2499 was sent as 2499.05 and must come back exact from the decimal(10,2) column.
    EXPECT_EQ(v[3].value<Decimal>().toString(), "2499.05");
}

// Login fields have a size limit FreeTDS enforces by cutting them short: a database name it cannot
// send whole must fail the connection, never leave the session in master.
TEST_F(SandboxServer, ADatabaseTheLoginCannotReachFailsTheConnection)
{
    auto sa = connect();
    const QString tooLong(65, QChar(0xDC));   // 65 × 'Ü': 130 bytes in UTF-8
    const QString fits = QString(40, QChar(0xDC)); // 80 bytes
    // sa creates both databases first, so a later failure can only come from the name not reaching
    // the server whole.
    for (const QString& name : {tooLong, fits}) {
        const auto created = run(*sa, QStringLiteral("CREATE DATABASE [%1]").arg(name));
        ASSERT_TRUE(created.errorText().isEmpty()) << created.errorText().toStdString();
    }
    ConnectOptions o = options();
    o.database = fits;
    // An 80-byte name fits, and the session lands in that database.
    EXPECT_EQ(connect(o)->currentDatabase(), fits);

    o.database = tooLong;
    // The 130-byte name must throw an Error that names the database; any successful connection is
    // a failure.
    try {
        auto session = connect(o);
        ADD_FAILURE() << "connected to " << session->currentDatabase().toStdString();
    } catch (const Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(tooLong)) << e.what();
    }
    o.database = QStringLiteral("no_such_database");
    // A database that does not exist also fails the connection.
    EXPECT_THROW(connect(o), Error);
}
