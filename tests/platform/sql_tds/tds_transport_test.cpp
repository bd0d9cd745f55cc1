/*
 * Runs the client TDS session from makeTdsSession over a real loopback connection to a TdsListener
 * whose server-side sessions are ScriptedSession objects. All those sessions share one
 * ScriptedServerLog, so a test can see exactly what the server received. Each test connects
 * through the fixture, sends the scripted batch names, and checks outcomes, exceptions and the
 * event order collected in CollectedResult. Coverage spans login and connection failures, result
 * ordering, type round trips, parameters, procedure calls, cancel, time-outs, a vanishing server,
 * routing of messages across threads, and bulk copy. Tests that use a second thread synchronise
 * with the server through the log's mutex and condition variable.
 */
#include <chrono>
#include <future>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <QTemporaryDir>

#include <QDateTime>
#include <QUuid>

#include "platform/sql/collected_result.h"
#include "platform/sql/transports.h"
#include "platform/sql/types.h"
#include "sandbox/tds/tds_listener.h"
#include "scripted_session.h"

using namespace tessaly;
using namespace tessaly::sql;
using namespace std::chrono;

namespace {

// The TDS listener on a free loopback port, in front of the scripted server.
class TdsTransport : public ::testing::Test {
protected:
    // The factory captures the shared log, so every connection the listener accepts writes to the
    // same log, including concurrent ones in the four-thread test. The port is read only after a
    // successful start.
    void SetUp() override
    {
        serverLog = std::make_shared<tdstest::ScriptedServerLog>();
        listener = std::make_unique<sandbox::tds::TdsListener>(
            [log = serverLog] { return std::make_unique<tdstest::ScriptedSession>(log); });
        ASSERT_TRUE(listener->start()) << listener->errorText().toStdString();
        port = listener->port();
    }
    void TearDown() override
    {
        // A test that already stopped and reset the listener leaves it null.
        if (listener)
            listener->stop();
    }

    ConnectOptions options() const
    {
        ConnectOptions o;
        // This uses the comma form "host,port" parsed by ServerAddress. The credentials are the
        // pair ScriptedSession::open accepts, and the 5 s login time-out bounds a login that
        // hangs.
        o.server = QStringLiteral("127.0.0.1,%1").arg(port);
        o.login = QStringLiteral("tess");
        o.password = QStringLiteral("s3cret!");
        o.loginTimeoutSeconds = 5;
        return o;
    }
    std::unique_ptr<Session> connect(const ConnectOptions& o) const
    {
        // open throws Error on failure, so connect returns only open sessions, and the failure
        // tests catch that Error.
        auto session = makeTdsSession();
        session->open(o);
        return session;
    }
    std::unique_ptr<Session> connect() const { return connect(options()); }

    // True once the scripted server has begun running `batch` (it is logged as it starts);
    // false only if that does not happen within a generous deadline.
    bool serverIsRunning(const QString& batch) const
    {
        // ScriptedSession::execute notifies after logging each batch, and the predicate rechecks
        // the last logged batch under the mutex. A later batch from another session would
        // therefore hide this one.
        std::unique_lock lock(serverLog->mutex);
        return serverLog->changed.wait_for(lock, seconds(30), [&] {
            return !serverLog->batches.isEmpty() && serverLog->batches.last() == batch;
        });
    }

    std::shared_ptr<tdstest::ScriptedServerLog> serverLog;
    std::unique_ptr<sandbox::tds::TdsListener> listener;
    quint16 port = 0;
};

template <typename F>
qint64 millisecondsOf(F&& f)
{
    // A steady clock keeps the measurement unaffected by wall-clock changes.
    const auto start = steady_clock::now();
    f();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

} // namespace

TEST_F(TdsTransport, LogsInAndRefusesABadPasswordWithTheServersMessage)
{
    auto session = connect();
    EXPECT_TRUE(session->isOpen());
    // These values are the fixed answers of ScriptedSession, with the login being the one it saved
    // in open().
    EXPECT_EQ(session->loginName(), "tess");
    EXPECT_EQ(session->processId(), 53);
    EXPECT_EQ(session->currentDatabase(), "master");
    session->close();
    EXPECT_FALSE(session->isOpen());

    ConnectOptions bad = options();
    bad.password = QStringLiteral("wrong");
    try {
        connect(bad);
        FAIL() << "a wrong password logged in";
    } catch (const Error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QLatin1String("Login failed for user 'tess'."))) << e.what();
        // The attempted password must not leak into the error text.
        EXPECT_FALSE(text.contains(QLatin1String("wrong"))) << "the password must not appear";
        ASSERT_FALSE(e.messages().isEmpty());
        EXPECT_EQ(e.messages().first().number, 18456);
    }

    // A server that puts the session elsewhere than the database asked for: the connection fails
    // before anything runs.
    ConnectOptions elsewhere = options();
    elsewhere.database = QStringLiteral("shop");
    // The count is taken before the attempt; an unchanged count afterwards proves no batch ran on
    // the rejected connection. ScriptedSession always reports "master".
    const qsizetype ran = serverLog->batches.size();
    try {
        connect(elsewhere);
        FAIL() << "a session in master passed for one in shop";
    } catch (const Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("'master' instead of 'shop'"))) << e.what();
    }
    EXPECT_EQ(serverLog->batches.size(), ran);
}

TEST_F(TdsTransport, IntegratedSecurityFailsClearlyAndNeverFallsBack)
{
    // No ticket: the credentials cache is an empty folder's file. The login fails at once, names
    // the missing ticket and how to get one, and is not tried again as a login by name.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QByteArray saved = qgetenv("KRB5CCNAME");
    // Pointing the credentials cache at a file inside an empty temporary folder guarantees there
    // is none. The guard restores the old value, or unsets the variable if qgetenv returned a null
    // array because it was unset.
    qputenv("KRB5CCNAME", "FILE:" + empty.filePath(QStringLiteral("no-cache")).toUtf8());
    const auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("KRB5CCNAME");
        else
            qputenv("KRB5CCNAME", saved);
    });
    ConnectOptions o = options();
    o.integrated = true;
    try {
        connect(o);
        FAIL() << "an integrated login was let in";
    } catch (const Error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QLatin1String("no Kerberos ticket"))) << e.what();
        EXPECT_TRUE(text.contains(QLatin1String("kinit"))) << e.what();
        // Number 18456 comes only from ScriptedSession::open, so its absence shows that no login
        // by name reached the server.
        for (const ServerMessage& m : e.messages())
            EXPECT_NE(m.number, 18456) << "a login by name was tried: " << m.text.toStdString();
    }
}

TEST_F(TdsTransport, NothingListeningIsAClearErrorNotAHang)
{
    // Stopping and destroying the listener closes its port, so the connection is refused. TearDown
    // then skips the null listener.
    listener->stop();
    listener.reset();
    ConnectOptions o = options();
    o.server = QStringLiteral("127.0.0.1:%1").arg(port);
    try {
        connect(o);
        FAIL() << "connected to nothing";
    } catch (const Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Cannot connect to 127.0.0.1:%1: ").arg(port)))
            << e.what();
    }

    // 99999 lies outside the port range, so the connect must fail with Error.
    o.server = QStringLiteral("127.0.0.1,99999");
    EXPECT_THROW(connect(o), Error);
}

TEST_F(TdsTransport, ALoginTheServerNeverAnswersEndsAtTheLoginTimeOut)
{
    // A socket that accepts connections (the kernel does) but never says a word.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);

    ConnectOptions o = options();
    o.server = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
    o.loginTimeoutSeconds = 1;
    // without the login time-out this would wait forever on the silent socket
    try {
        connect(o);
        // ADD_FAILURE lets the test continue, whereas FAIL would return early and skip closing the
        // socket.
        ADD_FAILURE() << "logged in to a silent socket";
    } catch (const Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String("Cannot connect to 127.0.0.1:"))) << e.what();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QLatin1String("(Success)"))) << e.what();
    }
    // a login with the usual time-out still works right after
    EXPECT_TRUE(connect()->isOpen());
    ::close(silent);
}

TEST_F(TdsTransport, ResultSetsMessagesAndCountsArriveInTheServersOrder)
{
    auto session = connect();
    CollectedResult r;
    EXPECT_EQ(session->execute(QStringLiteral("sets"), r), Outcome::Completed);

    using K = CollectedResult::EventKind;
    QList<K> kinds;
    for (const auto& e : r.events)
        kinds << e.kind;
    // For "sets" the expected order is: message, set, count, message, set, count, then the error
    // message 208, then the count 3 that follows it. The row counts therefore arrive as 2, 1, 3.
    const QList<K> expected = {K::Message, K::ResultSet, K::RowCount, K::Message, K::ResultSet,
                               K::RowCount, K::Message, K::RowCount};
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(r.resultSets.size(), 2);
    EXPECT_EQ(r.resultSets[0].columns[1].name, "name");
    EXPECT_EQ(r.resultSets[0].columns[1].typeId, TypeId::NVarChar);
    EXPECT_EQ(r.resultSets[0].columns[1].size, 80);
    EXPECT_EQ(r.resultSets[0].rows[1][1].toString(), QStringLiteral("два"));
    EXPECT_EQ(r.resultSets[1].columns[0].typeId, TypeId::Decimal);
    EXPECT_EQ(r.resultSets[1].columns[0].precision, 10);
    EXPECT_EQ(r.resultSets[1].columns[0].scale, 2);
    EXPECT_EQ(r.rowCounts, (QList<qint64>{2, 1, 3}));
    ASSERT_EQ(r.messages.size(), 3);
    EXPECT_EQ(r.messages[0].text, "before");
    EXPECT_EQ(r.messages[1].text, "between");
    EXPECT_EQ(r.messages[2].number, 208);
    EXPECT_EQ(r.messages[2].severity, 16);
    // The error shows up through hasErrors while the outcome is still Completed.
    EXPECT_TRUE(r.hasErrors());

    // the connection stays usable after an error in a batch
    CollectedResult again;
    session->execute(QStringLiteral("ping"), again);
    EXPECT_EQ(again.scalar(), QVariant(1));
}

TEST_F(TdsTransport, StatusesAndErrorsKeepTheirPlaceAmongResultSets)
{
    auto session = connect();
    CollectedResult r;
    EXPECT_EQ(session->execute(QStringLiteral("exec"), r), Outcome::Completed);
    using K = CollectedResult::EventKind;
    QList<K> kinds;
    for (const auto& e : r.events)
        kinds << e.kind;
    // the failing statement's error follows its column description, as the server sent them
    const QList<K> expected = {K::ReturnStatus, K::ResultSet, K::RowCount, K::ResultSet, K::Message,
                               K::ResultSet, K::RowCount};
    EXPECT_EQ(kinds, expected);
    ASSERT_TRUE(r.status.has_value());
    EXPECT_EQ(*r.status, 0);
    // The empty described set still counts as a result set, which is why "goes_on" is at index 2.
    ASSERT_EQ(r.resultSets.size(), 3);
    EXPECT_EQ(r.resultSets[2].rows[0][0].toInt(), 5);

    // a fatal error ends the session with the batch, not at the next one
    CollectedResult fatal;
    EXPECT_THROW(session->execute(QStringLiteral("fatal"), fatal), Error);
    // The session closes as the failing batch ends, without waiting for the next execute.
    EXPECT_FALSE(session->isOpen());
}

TEST_F(TdsTransport, EveryTypeArrivesWithoutLoss)
{
    auto session = connect();
    CollectedResult r;
    session->execute(QStringLiteral("types"), r);
    ASSERT_EQ(r.resultSets.size(), 1);
    const ResultSet& set = r.resultSets[0];
    ASSERT_EQ(set.rows.size(), 2);
    // Value indexes follow the column order of ScriptedSession's "types" row; the second row holds
    // only NULLs.
    const QList<QVariant>& v = set.rows[0];

    const QList<int> types = {TypeId::TinyInt, TypeId::SmallInt, TypeId::Int, TypeId::BigInt, TypeId::Bit,
                              TypeId::Real, TypeId::Float, TypeId::Decimal, TypeId::Money, TypeId::SmallMoney,
                              TypeId::DateTime, TypeId::SmallDateTime, TypeId::UniqueIdentifier, TypeId::VarBinary,
                              TypeId::Image, TypeId::VarChar, TypeId::NVarChar, TypeId::NText, TypeId::Numeric,
                              TypeId::SqlVariant};
    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ(set.columns[i].typeId, types[i]) << set.columns[i].name.toStdString();

    EXPECT_EQ(v[0], QVariant(255));
    EXPECT_EQ(v[1], QVariant(-32768));
    EXPECT_EQ(v[2], QVariant(int(-2147483647 - 1)));
    EXPECT_EQ(v[3], QVariant(qlonglong(9223372036854775807LL)));
    EXPECT_EQ(v[4], QVariant(true));
    // 1.5 is exact in float, and 0.1 must come back as the same double, so exact equality is
    // intended here.
    EXPECT_EQ(v[5].toFloat(), 1.5f);
    EXPECT_EQ(v[6].toDouble(), 0.1);
    EXPECT_EQ(v[7].value<Decimal>().toString(), "12345678901234567890123456789.012345678");
    EXPECT_EQ(v[8].value<Decimal>().toString(), "-922337203685477.5808");
    EXPECT_EQ(v[9].value<Decimal>().toString(), "214748.3647");
    EXPECT_EQ(v[10].toDateTime(), QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 997), Qt::UTC));
    EXPECT_EQ(v[11].toDateTime(), QDateTime(QDate(2079, 6, 6), QTime(23, 59), Qt::UTC));
    EXPECT_EQ(v[12].toUuid(), QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")));
    EXPECT_EQ(v[13].toByteArray(), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(v[14].toByteArray(), QByteArray(70000, 'z')) << "large values are not cut at db-lib's text size";
    EXPECT_EQ(v[15].toString(), "plain");
    EXPECT_EQ(v[16].toString(), QStringLiteral("Grüße 世界 🙂"));
    EXPECT_EQ(v[17].toString(), QString(20000, QChar(0x4e16)));
    EXPECT_EQ(v[18].value<Decimal>().toString(), "-123456789012345678");
    EXPECT_EQ(set.columns[19].typeId, TypeId::SqlVariant);
    // A sql_variant holding a bigint: db-lib hands over the base value's bytes, whole, without its type.
    EXPECT_EQ(v[19].toByteArray(), QByteArray("\xfb\xff\xff\xff\xff\xff\xff\xff", 8));

    for (const QVariant& null : set.rows[1])
        EXPECT_FALSE(null.isValid());
}

TEST_F(TdsTransport, ParametersTravelTypedThroughSpExecutesql)
{
    auto session = connect();
    // A default Parameter with only typeId set (index 5) is a typed NULL that arrives as an
    // invalid value. Index 8 pairs the money minimum with an explicit Money type.
    QList<Parameter> parameters(10);
    parameters[0].value = 42;
    parameters[1].value = QStringLiteral("Grüße 世界 'quoted'");
    parameters[2].value = QVariant::fromValue(Decimal::fromString("-12345678901234.5678"));
    parameters[3].value = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt::UTC);
    parameters[4].value = QByteArray("\x00\x01\x02", 3);
    parameters[5].typeId = TypeId::Int; // a typed NULL
    parameters[6].value = QString(); // an empty string is not NULL: db-lib cannot send it, so it is declared
    parameters[7].value = 0.1;
    parameters[8].value = QVariant::fromValue(Decimal::fromString("-922337203685477.5808"));
    parameters[8].typeId = TypeId::Money;
    parameters[9].value = true;
    CollectedResult r;
    ASSERT_EQ(session->execute(QStringLiteral("SELECT @p1, @p2"), parameters, r), Outcome::Completed);
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    ASSERT_EQ(r.resultSets.size(), 1);
    const QList<QVariant>& v = r.resultSets[0].rows.value(0);
    // Ten parameters go in but nine come back, because the empty string is declared as @p7 inside
    // the statement text. Every value after it shifts down by one, so v[6] is the double 0.1 and
    // v[8] is the bit.
    ASSERT_EQ(v.size(), 9);
    EXPECT_EQ(v[0], QVariant(42));
    EXPECT_EQ(v[1].toString(), QStringLiteral("Grüße 世界 'quoted'"));
    EXPECT_EQ(v[2].value<Decimal>().toString(), "-12345678901234.5678");
    EXPECT_EQ(v[3].toDateTime(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt::UTC));
    EXPECT_EQ(v[4].toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_FALSE(v[5].isValid());
    EXPECT_EQ(v[6].toDouble(), 0.1);
    EXPECT_EQ(v[7].value<Decimal>().toString(), "-922337203685477.5808");
    EXPECT_EQ(v[8], QVariant(true));
    std::lock_guard lock(serverLog->mutex);
    EXPECT_EQ(serverLog->batches.last(), "DECLARE @p7 nvarchar(1) SET @p7 = N'' SELECT @p1, @p2");
}

TEST_F(TdsTransport, ProcedureCallsReturnStatusAndOutputParameters)
{
    auto session = connect();
    QList<Parameter> parameters(2);
    parameters[0].name = QStringLiteral("@in");
    parameters[0].value = 21;
    parameters[1].name = QStringLiteral("@out");
    parameters[1].typeId = TypeId::Int;
    parameters[1].output = true;
    CollectedResult r;
    // ScriptedSession doubles @in (21) into @out, returning 42, and sets return status 7.
    ASSERT_EQ(session->callProcedure(QStringLiteral("dbo.p_double"), parameters, r), Outcome::Completed);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0].text, "in dbo.p_double");
    ASSERT_TRUE(r.status.has_value());
    EXPECT_EQ(*r.status, 7);
    ASSERT_EQ(r.outputs.size(), 1);
    EXPECT_EQ(r.outputs[0].first, "@out");
    EXPECT_EQ(r.outputs[0].second, QVariant(42));
}

TEST_F(TdsTransport, AProcedureCallWithAnEmptyInputGoesThroughSpExecutesql)
{
    // db-lib would send the empty string as NULL; the call is made inside sp_executesql instead.
    auto session = connect();
    QList<Parameter> parameters(2);
    parameters[0].name = QStringLiteral("@in");
    parameters[0].value = QString();
    // This name has no "@", yet the logged text expects "@out = @p3 OUTPUT", so the prefix is
    // added before sending.
    parameters[1].name = QStringLiteral("out");
    parameters[1].typeId = TypeId::Int;
    parameters[1].output = true;
    CollectedResult r;
    EXPECT_EQ(session->callProcedure(QStringLiteral("dbo.[p ]]x]"), parameters, r), Outcome::Completed);
    {
        std::lock_guard lock(serverLog->mutex);
        EXPECT_EQ(serverLog->batches.last(),
                  "DECLARE @p2 nvarchar(1) SET @p2 = N'' EXEC @rs = dbo.[p ]]x] @in = @p2, @out = @p3 OUTPUT");
    }

    // names that would change the statement are refused before anything is sent
    for (const auto& [procedure, parameter] : {std::pair{"p; DROP TABLE t", "@in"}, std::pair{"dbo.p", "@in = 1; --"}}) {
        QList<Parameter> bad = parameters;
        bad[0].name = QString::fromUtf8(parameter);
        CollectedResult refused;
        // A bad name is reported as an error in the result and is not thrown. The DROP check below
        // shows none of this text was logged by the server.
        session->callProcedure(QString::fromUtf8(procedure), bad, refused);
        EXPECT_TRUE(refused.hasErrors()) << procedure;
    }
    std::lock_guard lock(serverLog->mutex);
    EXPECT_FALSE(serverLog->batches.last().contains(QLatin1String("DROP")));
}

TEST_F(TdsTransport, CancelFromAnotherThreadEndsABatchPromptlyAndKeepsTheConnection)
{
    auto session = connect();
    CollectedResult r;
    auto running = std::async(std::launch::async, [&] { return session->execute(QStringLiteral("wait"), r); });
    // Waiting until the server has logged the batch matters because the server clears its cancel
    // flag when a batch starts, so a cancel that arrived earlier would be lost.
    ASSERT_TRUE(serverIsRunning(QStringLiteral("wait"))) << "the batch never reached the server";
    session->cancel();
    // the batch lasts 30 s unless cancelled: ending in time and as Cancelled is the cancel's doing
    ASSERT_EQ(running.wait_for(seconds(25)), std::future_status::ready) << "cancel did not end the batch";
    EXPECT_EQ(running.get(), Outcome::Cancelled);
    EXPECT_GE(serverLog->cancels.load(), 1) << "the server was told";

    CollectedResult after;
    session->execute(QStringLiteral("ping"), after);
    EXPECT_EQ(after.scalar(), QVariant(1));

    // cancelling while rows stream in stops the fetch too
    struct Canceller : CollectedResult {
        Session* session = nullptr;
        void row(const QList<QVariant>& values) override
        {
            CollectedResult::row(values);
            // The cancel comes from inside the sink on the fetching thread once 10 rows have
            // arrived, and the server stops producing rows when it sees the flag.
            if (resultSets.last().rows.size() == 10)
                session->cancel();
        }
    } canceller;
    canceller.session = session.get();
    EXPECT_EQ(session->execute(QStringLiteral("rows 200000"), canceller), Outcome::Cancelled);
    EXPECT_LT(canceller.resultSets.value(0).rows.size(), 200000);
    CollectedResult again;
    session->execute(QStringLiteral("ping"), again);
    EXPECT_EQ(again.scalar(), QVariant(1));

    // a sink that throws leaves the connection usable
    struct Throwing : CollectedResult {
        // The exception leaves execute; the ping that follows shows the connection still answers.
        void row(const QList<QVariant>&) override { throw std::runtime_error("grid full"); }
    } throwing;
    EXPECT_THROW(session->execute(QStringLiteral("rows 50000"), throwing), std::runtime_error);
    CollectedResult afterThrow;
    session->execute(QStringLiteral("ping"), afterThrow);
    EXPECT_EQ(afterThrow.scalar(), QVariant(1));

    // a cancel while idle does not touch the next batch
    session->cancel();
    CollectedResult idle;
    EXPECT_EQ(session->execute(QStringLiteral("ping"), idle), Outcome::Completed);
}

TEST_F(TdsTransport, QueryTimeOutEndsTheBatchAndKeepsTheConnection)
{
    ConnectOptions o = options();
    o.queryTimeoutSeconds = 1;
    auto session = connect(o);
    CollectedResult r;
    Outcome outcome = Outcome::Completed;
    const qint64 ms = millisecondsOf([&] { outcome = session->execute(QStringLiteral("wait"), r); });
    // the batch lasts 30 s unless stopped: TimedOut is the time-out's doing, and not before its second
    EXPECT_EQ(outcome, Outcome::TimedOut);
    // The 900 ms lower bound allows small timing slack while still proving the batch was not ended
    // early.
    EXPECT_GE(ms, 900);
    session->setQueryTimeout(0);
    CollectedResult after;
    session->execute(QStringLiteral("ping"), after);
    EXPECT_EQ(after.scalar(), QVariant(1));
}

TEST_F(TdsTransport, AServerThatGoesAwayIsAClearErrorAndClosesTheSession)
{
    auto session = connect();
    CollectedResult r;
    auto running = std::async(std::launch::async, [&]() -> QString {
        try {
            session->execute(QStringLiteral("wait"), r);
        } catch (const Error& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    });
    ASSERT_TRUE(serverIsRunning(QStringLiteral("wait"))) << "the batch never reached the server";
    // Stopping the listener mid-batch drops the connection, and the 3 s bound separates a clear
    // error from a hang.
    listener->stop();
    ASSERT_EQ(running.wait_for(seconds(3)), std::future_status::ready) << "a lost connection hung";
    const QString error = running.get();
    EXPECT_TRUE(error.startsWith(QLatin1String("The connection to 127.0.0.1,"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("was lost"))) << error.toStdString();
    EXPECT_FALSE(session->isOpen());
    EXPECT_THROW(session->execute(QStringLiteral("ping"), r), Error);
}

TEST_F(TdsTransport, MessagesGoToTheSessionThatCausedThem)
{
    // db-lib's handlers are process-wide; four sessions on four threads each see only their own.
    std::vector<std::future<bool>> results;
    for (int t = 0; t < 4; ++t) {
        results.push_back(std::async(std::launch::async, [this] {
            auto session = connect();
            for (int i = 0; i < 20; ++i) {
                CollectedResult r;
                session->execute(QStringLiteral("sets"), r);
                // A message routed to another thread's session would change this session's count
                // of 3 or the text of its second message.
                if (r.messages.size() != 3 || r.messages[1].text != QLatin1String("between"))
                    return false;
            }
            return true;
        }));
    }
    for (auto& f : results)
        EXPECT_TRUE(f.get());
}

TEST_F(TdsTransport, BulkCopySendsRowsInCommittedBatches)
{
    auto withoutBulk = connect();
    struct NoRows : BulkRowSource {
        bool next(QList<QVariant>&) override { return false; }
    } none;
    // Without the bulkCopy option the call fails even when there are no rows to send.
    EXPECT_THROW(withoutBulk->bulkInsert(QStringLiteral("dbo.t_indtbv"), none, {}), Error);

    ConnectOptions o = options();
    o.bulkCopy = true;
    auto session = connect(o);
    struct Rows : BulkRowSource {
        int n = 0;
        bool next(QList<QVariant>& row) override
        {
            if (n == 2500)
                return false;
            ++n;
            // Every seventh name is NULL, so row 7 (index 6) has an invalid second value. The
            // datetime is 2020-01-01 plus n seconds, so row 1 carries 00:00:01.
            row = {n, n % 7 == 0 ? QVariant() : QVariant(QStringLiteral("név %1").arg(n)),
                   QVariant::fromValue(Decimal::fromString(QStringLiteral("%1.25").arg(n))),
                   QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs(n), QByteArray("\x01\x00", 2),
                   QStringLiteral("€uro Œ %1 ☃").arg(n)};
            return true;
        }
    } rows;
    QList<qint64> progress;
    BulkOptions bulk;
    bulk.batchSize = 1000;
    bulk.progress = [&](qint64 sent) { progress << sent; };
    // The table's letters "indtbv" match the six values per row: int, nvarchar, decimal, datetime,
    // varbinary and varchar.
    EXPECT_EQ(session->bulkInsert(QStringLiteral("dbo.t_indtbv"), rows, bulk), 2500);
    // With 2500 rows in batches of 1000, progress is reported after each full batch and once more
    // for the remaining 500: 1000, 2000, 2500.
    EXPECT_EQ(progress, (QList<qint64>{1000, 2000, 2500}));

    std::lock_guard lock(serverLog->mutex);
    ASSERT_EQ(serverLog->bulkRows.size(), 2500);
    const QList<QVariant>& row7 = serverLog->bulkRows[6];
    EXPECT_EQ(row7[0].toInt(), 7);
    EXPECT_FALSE(row7[1].isValid());
    EXPECT_EQ(serverLog->bulkRows[0][1].toString(), QStringLiteral("név 1"));
    EXPECT_EQ(serverLog->bulkRows[0][2].value<Decimal>().toString(), "1.25");
    EXPECT_EQ(serverLog->bulkRows[0][3].toDateTime(), QDateTime(QDate(2020, 1, 1), QTime(0, 0, 1), Qt::UTC));
    EXPECT_EQ(serverLog->bulkRows[0][4].toByteArray(), QByteArray("\x01\x00", 2));
    // a varchar column keeps what its code page can hold
    EXPECT_EQ(serverLog->bulkRows[0][5].toString(), QStringLiteral("€uro Œ 1 ?"));
}

