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
