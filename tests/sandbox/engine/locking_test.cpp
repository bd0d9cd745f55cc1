// Writers on one instance through sql::Session: a busy database is waited for, within the
// session's LOCK_TIMEOUT, and only sessions waiting on each other are chosen as deadlock victims.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <QFileInfo>

#include "platform/sql/collected_result.h"
#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::sandbox::test {
namespace {

class LockingTest : public SandboxFixture {
protected:
    // Thousands of durable commits: on a memory file system where there is one, so that the test
    // measures waiting and locking rather than the disk.
    void SetUp() override
    {
        m_tmpdir = qgetenv("TMPDIR");
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            qputenv("TMPDIR", "/dev/shm");
        SandboxFixture::SetUp();
    }
    void TearDown() override
    {
        SandboxFixture::TearDown();
        if (m_tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmpdir);
    }

    // Blocks until `spid` is seen waiting for another session's lock (sysprocesses.blocked).
    void waitUntilBlocked(sql::Session& observer, int spid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto r = run(observer, QStringLiteral("SELECT blocked FROM master..sysprocesses WHERE spid = %1").arg(spid));
            if (r.scalar().toInt() != 0)
                return;
        }
        FAIL() << "session " << spid << " never waited";
    }

private:
    QByteArray m_tmpdir;
};

TEST_P(LockingTest, TwoWritersOnTwoTablesWaitForEachOtherWithoutDeadlocks)
{
    auto setup = connect();
    ASSERT_TRUE(errorNumbers(run(*setup, QStringLiteral("CREATE DATABASE work\n"
                                                        "EXEC ('CREATE TABLE work.dbo.t1 (n int, w int)')\n"
                                                        "EXEC ('CREATE TABLE work.dbo.t2 (n int, w int)')"))).isEmpty());
    // per writer: 10,000 in all in process, 2,000 over the wire
    const int Batches = transport() == Transport::InProcess ? 5000 : 1000;
    auto writer = [&](const QString& table, QList<int>* errors) {
        auto s = connect(QStringLiteral("sa"), SaPassword, QStringLiteral("work"));
        for (int i = 0; i < Batches; ++i) {
            const auto r = run(*s, QStringLiteral("BEGIN TRAN INSERT INTO %1 VALUES (%2, 1) INSERT INTO %1 VALUES (%2, 2) COMMIT")
                                       .arg(table).arg(i));
            errors->append(errorNumbers(r));
        }
    };
    QList<int> e1, e2;
    std::thread a(writer, QStringLiteral("t1"), &e1), b(writer, QStringLiteral("t2"), &e2);
    a.join();
    b.join();
    EXPECT_TRUE(e1.isEmpty()) << e1.size() << " errors, first " << e1.value(0);
    EXPECT_TRUE(e2.isEmpty()) << e2.size() << " errors, first " << e2.value(0);
    const auto counts = run(*setup, QStringLiteral("SELECT (SELECT count(*) FROM work..t1), (SELECT count(*) FROM work..t2)"));
    ASSERT_EQ(counts.resultSets.size(), 1);
    EXPECT_EQ(counts.resultSets[0].rows[0][0].toInt(), 2 * Batches);
    EXPECT_EQ(counts.resultSets[0].rows[0][1].toInt(), 2 * Batches);
}

TEST_P(LockingTest, SessionsWaitingOnEachOtherMakeOneTheDeadlockVictim)
{
    auto setup = connect();
    ASSERT_TRUE(errorNumbers(run(*setup, QStringLiteral("CREATE DATABASE one\nCREATE DATABASE two\n"
                                                        "EXEC ('CREATE TABLE one.dbo.t (n int)')\n"
                                                        "EXEC ('CREATE TABLE two.dbo.t (n int)')"))).isEmpty());
    auto a = connect();
    auto b = connect();
    // (the sandbox opens a database for a session outside a transaction)
    for (auto* s : {a.get(), b.get()})
        run(*s, QStringLiteral("SELECT count(*) FROM one..t\nSELECT count(*) FROM two..t"));
    ASSERT_TRUE(errorNumbers(run(*a, QStringLiteral("BEGIN TRAN INSERT INTO one..t VALUES (1)"))).isEmpty());
    ASSERT_TRUE(errorNumbers(run(*b, QStringLiteral("BEGIN TRAN INSERT INTO two..t VALUES (2)"))).isEmpty());
    // a waits for b; b asking for a's database closes the cycle, whichever asks last is the victim
    auto aWaits = std::async(std::launch::async, [&] { return run(*a, QStringLiteral("INSERT INTO two..t VALUES (1)\nCOMMIT")); });
    const auto bResult = run(*b, QStringLiteral("INSERT INTO one..t VALUES (2)\nCOMMIT"));
    const auto aResult = aWaits.get();
    const QList<int> errors = errorNumbers(aResult) + errorNumbers(bResult);
    EXPECT_EQ(errors, QList<int>{1205});
    // the survivor's rows are all there, the victim's none
    const auto rows = run(*setup, QStringLiteral("SELECT (SELECT count(*) FROM one..t), (SELECT count(*) FROM two..t)"));
    EXPECT_EQ(rows.resultSets[0].rows[0][0].toInt() + rows.resultSets[0].rows[0][1].toInt(), 2);
    EXPECT_EQ(run(*a, QStringLiteral("SELECT @@TRANCOUNT")).scalar().toInt(), 0);
    EXPECT_EQ(run(*b, QStringLiteral("SELECT @@TRANCOUNT")).scalar().toInt(), 0);
}

TEST_P(LockingTest, LockTimeOutEndsTheWaitAndCancelEndsAnEndlessOne)
{
    auto setup = connect();
    ASSERT_TRUE(errorNumbers(run(*setup, QStringLiteral("CREATE TABLE held (n int)"))).isEmpty());
    auto holder = connect();
    auto waiter = connect();
    ASSERT_TRUE(errorNumbers(run(*holder, QStringLiteral("BEGIN TRAN INSERT INTO held VALUES (1)"))).isEmpty());

    EXPECT_EQ(run(*waiter, QStringLiteral("SELECT @@LOCK_TIMEOUT")).scalar().toInt(), -1);
    const auto atOnce = run(*waiter, QStringLiteral("SET LOCK_TIMEOUT 0\nINSERT INTO held VALUES (2)\nSELECT @@LOCK_TIMEOUT"));
    EXPECT_EQ(errorNumbers(atOnce), QList<int>{1222});
    EXPECT_EQ(atOnce.messages.value(0).text, QStringLiteral("Lock request time out period exceeded."));
    EXPECT_EQ(atOnce.scalar().toInt(), 0); // the batch goes on after the statement
    EXPECT_EQ(errorNumbers(run(*waiter, QStringLiteral("SET LOCK_TIMEOUT 150\nUPDATE held SET n = 3"))), QList<int>{1222});
    // readers are not held up by a writer
    EXPECT_EQ(run(*waiter, QStringLiteral("SELECT count(*) FROM held")).scalar().toInt(), 0);

    // waiting for ever until cancelled
    run(*waiter, QStringLiteral("SET LOCK_TIMEOUT -1"));
    auto waiting = std::async(std::launch::async, [&] { return run(*waiter, QStringLiteral("INSERT INTO held VALUES (4)")); });
    waitUntilBlocked(*setup, waiter->processId());
    waiter->cancel();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    waiting.get();
    run(*holder, QStringLiteral("COMMIT"));
    EXPECT_EQ(run(*setup, QStringLiteral("SELECT count(*) FROM held")).scalar().toInt(), 1);
    // once the holder commits, a waiting writer goes through
    EXPECT_TRUE(errorNumbers(run(*waiter, QStringLiteral("INSERT INTO held VALUES (5)"))).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Transports, LockingTest, ::testing::ValuesIn(transportValues()), TransportNamer());

} // namespace
} // namespace tessaly::sandbox::test
