#include <csignal>
#include <chrono>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "listener_fixture.h"

namespace tessaly::sandbox::tds::testing {
namespace {

using namespace std::chrono;

// tessaly-sandboxd started on a fresh instance folder, on a free loopback port.
class SandboxDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSALY_SA_PASSWORD"), password);
        daemon.setProcessEnvironment(env);
        daemon.start(QStringLiteral(TESSALY_SANDBOXD_PATH), {QStringLiteral("--data"), dir.filePath(QStringLiteral("instance"))});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        ASSERT_TRUE(daemon.waitForReadyRead(30000)) << daemon.readAllStandardError().toStdString();
        port = daemon.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
    }

    void TearDown() override
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished();
        }
    }

    ToolRun tsql(const QString& script)
    {
        return runFreeTdsTool(dir, QStringLiteral("tsql"),
                              {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                               QString::number(port), QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("-P"),
                               password},
                              script.toUtf8());
    }

    QStringList bcpArguments() const
    {
        return {QStringLiteral("-c"), QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port),
                QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("-P"), password};
    }

    QTemporaryDir dir;
    QProcess daemon;
    int port = 0;
    const QString password = QStringLiteral("Daemon#Pw1");
};

TEST_F(SandboxDaemon, TsqlRunsABatchWithTwoResultSetsAndAPrint)
{
    const ToolRun run = tsql(QStringLiteral("select 1 as a, N'x' as b\nprint 'between'\nselect 2 as c\ngo\nexit\n"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("1\tx"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\n2\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("between"))) << run.err.toStdString();
}

// The "out" run logs in right after the load's session closed: a login racing that close once
// failed now and then.
TEST_F(SandboxDaemon, FreebcpLoadsAndUnloadsATable)
{
    ToolRun run = tsql(QStringLiteral("create table loaded (id int not null, name varchar(20), amount decimal(10,2))\ngo\nexit\n"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    QFile in(dir.filePath(QStringLiteral("in.txt")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write("1\tone\t1.50\n2\ttwo\t-2.25\n3\t\t0.00\n");
    in.close();
    run = runFreeTdsTool(dir, QStringLiteral("freebcp"),
                         QStringList{QStringLiteral("loaded"), QStringLiteral("in"), in.fileName()} + bcpArguments());
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("3 rows copied"))) << run.out.toStdString();
    const QString outPath = dir.filePath(QStringLiteral("out.txt"));
    run = runFreeTdsTool(dir, QStringLiteral("freebcp"),
                         QStringList{QStringLiteral("loaded"), QStringLiteral("out"), outPath} + bcpArguments());
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    QFile out(outPath);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("1\tone\t1.50\n2\ttwo\t-2.25\n3\t\t0.00\n"));
}

TEST_F(SandboxDaemon, StopsCleanlyOnSigterm)
{
    ASSERT_EQ(tsql(QStringLiteral("select 1\ngo\nexit\n")).exitCode, 0);
    const auto start = steady_clock::now();
    ::kill(pid_t(daemon.processId()), SIGTERM);
    ASSERT_TRUE(daemon.waitForFinished(5000));
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 3000);
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 0);
}

// The daemon's agent runs a job started over TDS: both steps against the sandbox, a history row
// for each and one for the job. The client can only ask the server, so the batch waits there.
TEST_F(SandboxDaemon, AgentRunsAJobStartedThroughTsql)
{
    const ToolRun run = tsql(QStringLiteral(
        "SET NOCOUNT ON\n"
        "EXEC msdb.dbo.sp_add_job @job_name = N'e2e'\n"
        "EXEC msdb.dbo.sp_add_jobstep @job_name = N'e2e', @step_name = N'make', @command = N'CREATE TABLE tempdb.dbo.e2e (x int)', "
        "@on_success_action = 3\n"
        "EXEC msdb.dbo.sp_add_jobstep @job_name = N'e2e', @step_name = N'fill', @command = N'INSERT INTO tempdb.dbo.e2e VALUES (42)'\n"
        "EXEC msdb.dbo.sp_add_jobserver @job_name = N'e2e', @server_name = N'(local)'\n"
        "EXEC msdb.dbo.sp_start_job @job_name = N'e2e'\n"
        "go\n"
        "DECLARE @i int SET @i = 0\n"
        "WHILE @i < 1200 AND NOT EXISTS (SELECT 1 FROM msdb.dbo.sysjobhistory WHERE step_id = 0)\n"
        "BEGIN WAITFOR DELAY '00:00:00.050' SET @i = @i + 1 END\n"
        "SELECT 'history', count(*), sum(CASE WHEN step_id = 0 AND run_status = 1 THEN 1 ELSE 0 END) FROM msdb.dbo.sysjobhistory\n"
        "SELECT 'value', x FROM tempdb.dbo.e2e\n"
        "go\nexit\n"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("history\t3\t1"))) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("value\t42"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Job 'e2e' started successfully.")) || run.out.contains(QStringLiteral("Job 'e2e' started successfully.")))
        << run.err.toStdString();
}

TEST(SandboxDaemonStart, ANewInstanceWithoutAPasswordIsRefused)
{
    QTemporaryDir dir;
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TESSALY_SA_PASSWORD"));
    daemon.setProcessEnvironment(env);
    daemon.start(QStringLiteral(TESSALY_SANDBOXD_PATH), {QStringLiteral("--data"), dir.filePath(QStringLiteral("i"))});
    ASSERT_TRUE(daemon.waitForFinished(30000));
    EXPECT_NE(daemon.exitCode(), 0);
    EXPECT_FALSE(daemon.readAllStandardError().isEmpty());
    EXPECT_TRUE(daemon.readAllStandardOutput().isEmpty());
}

} // namespace
} // namespace tessaly::sandbox::tds::testing
