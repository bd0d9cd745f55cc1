#pragma once

#include <QCoreApplication>
#include <QSignalSpy>

#include "platform/ado/connection.h"
#include "query/query_console.h"
#include "server/sql_server.h"
#include "tests/sandbox/support/sandbox_fixture.h"

namespace tessaly::query_test {

using sandbox::test::SandboxFixture;

// A sandbox with a database "Shop" on the transport of the test, sessions that reach it, and an
// application object so that the workers' queued signals are delivered.
class ConsoleFixture : public SandboxFixture {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "tessaly_query_sandbox_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        SandboxFixture::SetUp();
        admin = connect();
        run(QStringLiteral("CREATE DATABASE Shop"));
    }

    void TearDown() override
    {
        admin.reset();
        SandboxFixture::TearDown();
    }

    // Runs a batch as sa in Shop (master for CREATE DATABASE) and fails the test on an error.
    sql::CollectedResult run(const QString& batch, const QString& database = QString())
    {
        sql::CollectedResult result;
        if (!database.isEmpty()) {
            sql::CollectedResult use;
            admin->execute(QStringLiteral("USE [") + database + QStringLiteral("]"), use);
        }
        admin->execute(batch, result);
        EXPECT_FALSE(result.hasErrors()) << batch.toStdString() << ": " << result.errorText().toStdString();
        return result;
    }

    // Sessions on this test's sandbox through its transport, whatever server name is asked for.
    ado::SessionFactory factory()
    {
        const auto transport = GetParam();
        const QString where = folder();
        return [transport, where](const sql::ConnectOptions& options) {
            return sandbox::test::openSession(transport, where, options.login, options.password, options.database);
        };
    }

    std::unique_ptr<TSQLServer2000> serverSession()
    {
        auto session = std::make_unique<TSQLServer2000>(factory());
        session->TakeConnection(QStringLiteral("sandbox"), QStringLiteral("sa"), SaPassword, false);
        EXPECT_TRUE(session->Connect()) << session->ErrorMessage().toStdString();
        return session;
    }

    std::unique_ptr<TQueryConsole> openConsole(TConsoleSettings settings = {}, const QString& database = QStringLiteral("Shop"))
    {
        auto console = std::make_unique<TQueryConsole>(serverSession(), settings, factory());
        console->DatabaseName = database;
        EXPECT_TRUE(console->OpenConsole()) << console->ErrorMessage().toStdString();
        if (console->Executing())
            waitForRun(*console);
        return console;
    }

    // Waits for the run's end, on the signal itself.
    static bool waitForRun(TQueryConsole& console, int timeoutMs = 20000)
    {
        if (!console.Executing())
            return true;
        QSignalSpy finished(&console, &TQueryConsole::RunFinished);
        return finished.wait(timeoutMs);
    }

    std::unique_ptr<sql::Session> admin;
};

} // namespace tessaly::query_test
