// The agent running jobs: steps followed by their actions, history as the server writes it,
// schedules fired by a clock the test moves, stopping jobs and the agent. Tests wait on the
// agent's run-finished event, never on time.
#include <QDateTime>

#include "sandbox/engine/agent/agent.h"
#include "sandbox/engine/agent/job_schedule.h"
#include "sandbox/engine/instance.h"
#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::sandbox::test {
namespace {

using namespace std::chrono_literals;

// Each test talks as sa to the shared sandbox instance for the fixture's folder. Its agent reads
// time from a manual clock that moves only when a test advances it.
class AgentTest : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        // The clock starts at Monday 5 January 2026, 10:00:30, so history and schedules below show
        // 20260105 and 100030 until the clock is moved.
        m_clock = std::make_shared<ManualAgentClock>(QDateTime(QDate(2026, 1, 5), QTime(10, 0, 30)));
        // The clock is set before connecting and before any job exists, so every run and schedule
        // reads this clock.
        agent().setClock(m_clock);
        m_sa = connect();
        ASSERT_TRUE(m_sa);
    }
    void TearDown() override
    {
        m_sa.reset();
        SandboxFixture::TearDown();
    }
    Agent& agent() { return Instance::shared(folder(), std::nullopt)->agent(); }

    // A job of sa's targeted here, with the steps given as sp_add_jobstep argument lists.
    void makeJob(const QString& name, const QStringList& steps)
    {
        // All job procedures go in one batch: first the job, then each step in order so their step
        // ids follow the list, and last the target server so the job can be started.
        QString batch = QStringLiteral("EXEC msdb.dbo.sp_add_job @job_name = N'%1'\n").arg(name);
        for (const QString& step : steps)
            batch += QStringLiteral("EXEC msdb.dbo.sp_add_jobstep @job_name = N'%1', %2\n").arg(name, step);
        batch += QStringLiteral("EXEC msdb.dbo.sp_add_jobserver @job_name = N'%1', @server_name = N'(local)'").arg(name);
        const sql::CollectedResult r = run(*m_sa, batch);
        ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    }
    // Starts the job and waits for its run to end.
    void runJob(const QString& name)
    {
        // The run count is read before the start, so the wait is for this run only and does not
        // rely on time passing.
        const quint64 before = agent().completedRuns();
        const sql::CollectedResult r = run(*m_sa, QStringLiteral("EXEC msdb.dbo.sp_start_job @job_name = N'%1'").arg(name));
        ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
        ASSERT_TRUE(agent().waitForCompletedRuns(before + 1, 30s));
    }
    // step_id, run_status, sql_message_id, message of the job's history, oldest first
    QList<QList<QVariant>> history(const QString& name)
    {
        const sql::CollectedResult r = run(*m_sa, QStringLiteral(
            "SELECT h.step_id, h.run_status, h.sql_message_id, h.message FROM msdb.dbo.sysjobhistory h JOIN msdb.dbo.sysjobs j "
            "ON j.job_id = h.job_id WHERE j.name = N'%1' ORDER BY h.instance_id").arg(name));
        // Empty when the query returns no result set.
        return r.resultSets.isEmpty() ? QList<QList<QVariant>>() : r.resultSets.first().rows;
    }
    // The first value of the batch's result.
    QVariant scalar(const QString& batch) { return run(*m_sa, batch).scalar(); }

    std::shared_ptr<ManualAgentClock> m_clock;
    std::unique_ptr<sql::Session> m_sa;
};

TEST_P(AgentTest, StartedJobRunsItsStepsAndWritesTheHistory)
{
    run(*m_sa, QStringLiteral("CREATE TABLE tempdb.dbo.ran (step int)"));
    // on_success_action 3 takes step 1 on to step 2. Step 2 runs in tempdb and, as the last step,
    // ends the job.
    makeJob(QStringLiteral("two steps"), {QStringLiteral("@step_name = N'first', @command = N'INSERT INTO tempdb.dbo.ran VALUES (1)', @on_success_action = 3"),
                                          QStringLiteral("@step_name = N'second', @command = N'INSERT INTO tempdb.dbo.ran VALUES (2)', @database_name = N'tempdb'")});
    runJob(QStringLiteral("two steps"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM tempdb.dbo.ran")).toInt(), 2);
    const auto rows = history(QStringLiteral("two steps"));
    // Two step rows come first, then the job outcome row with step_id 0, ordered by instance_id.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rows[1][0].toInt(), 2);
    EXPECT_EQ(rows[0][1].toInt(), 1);
    EXPECT_TRUE(rows[0][3].toString().startsWith(QStringLiteral("Executed as user: dbo."))) << rows[0][3].toString().toStdString();
    EXPECT_EQ(rows[2][0].toInt(), 0);
    EXPECT_EQ(rows[2][1].toInt(), 1);
    // Status 1 goes with success. The outcome names who started the job and the last step that
    // ran.
    EXPECT_EQ(rows[2][3].toString(), QStringLiteral("The job succeeded.  The Job was invoked by User sa.  The last step to run was step 2 (second)."));
    // packed as the server packs them, from the agent's clock
    const sql::CollectedResult packed = run(*m_sa, QStringLiteral(
        "SELECT run_date, run_time, run_duration FROM msdb.dbo.sysjobhistory WHERE step_id = 0 "
        "SELECT last_run_outcome, last_run_date, last_run_time FROM msdb.dbo.sysjobservers"));
    ASSERT_EQ(packed.resultSets.size(), 2);
    // Dates and times are packed as yyyymmdd and hhmmss from the clock at 10:00:30. The duration
    // is 0 because that clock does not move during the run.
    EXPECT_EQ(packed.resultSets[0].rows[0], (QList<QVariant>{20260105, 100030, 0}));
    EXPECT_EQ(packed.resultSets[1].rows[0], (QList<QVariant>{1, 20260105, 100030}));
}

TEST_P(AgentTest, FailedStepRecordsTheServersMessageAndFollowsItsFailAction)
{
    // Step 1 fails, and its fail action 4 with fail step 3 jumps over step 2. Step 3 then ends the
    // job through on_success_action 2.
    makeJob(QStringLiteral("failing"), {QStringLiteral("@step_name = N'bad', @command = N'SELECT * FROM nosuch', @on_fail_action = 4, @on_fail_step_id = 3"),
                                        QStringLiteral("@step_name = N'skipped', @command = N'SELECT 2'"),
                                        QStringLiteral("@step_name = N'cleanup', @command = N'SELECT 3', @on_success_action = 2")});
    runJob(QStringLiteral("failing"));
    const auto rows = history(QStringLiteral("failing"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rows[0][1].toInt(), 0);
    // The step row keeps the server's error number 208 with its message, and status 0 for the
    // failed step.
    EXPECT_EQ(rows[0][2].toInt(), 208);
    EXPECT_TRUE(rows[0][3].toString().contains(QStringLiteral("Invalid object name 'nosuch'."))) << rows[0][3].toString().toStdString();
    EXPECT_TRUE(rows[0][3].toString().endsWith(QStringLiteral("The step failed.")));
    // The second row is step 3, so step 2 never ran.
    EXPECT_EQ(rows[1][0].toInt(), 3);
    EXPECT_EQ(rows[2][1].toInt(), 0); // cleanup quits with failure
    EXPECT_TRUE(rows[2][3].toString().startsWith(QStringLiteral("The job failed.")));
}

TEST_P(AgentTest, StepsRunAsTheJobsOwnerAndOtherSubsystemsNeverRun)
{
    // bob gets a login and a msdb user but no rights on the tempdb table.
    run(*m_sa, QStringLiteral("EXEC sp_addlogin 'bob', 'Bob-pw-1'\nUSE msdb\nEXEC sp_adduser 'bob'\nUSE master\nCREATE TABLE tempdb.dbo.secret (x int)"));
    makeJob(QStringLiteral("bobs"), {QStringLiteral("@step_name = N'peek', @command = N'INSERT INTO tempdb.dbo.secret VALUES (1)', @on_fail_action = 3"),
                                     QStringLiteral("@step_name = N'shell', @subsystem = N'CmdExec', @command = N'touch /tmp/tessaly-agent-ran'"),
                                     QStringLiteral("@step_name = N'script', @subsystem = N'ActiveScripting', @command = N'x = 1'")});
    // The owner is changed to bob after the steps exist, and step 2 is made to go on after failure
    // so that all three steps run.
    run(*m_sa, QStringLiteral("EXEC msdb.dbo.sp_update_job @job_name = N'bobs', @owner_login_name = N'bob'\n"
                              "EXEC msdb.dbo.sp_update_jobstep @job_name = N'bobs', @step_id = 2, @on_fail_action = 3"));
    runJob(QStringLiteral("bobs"));
    const auto rows = history(QStringLiteral("bobs"));
    // Three step rows and one job outcome row.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][1].toInt(), 0); // bob may not write the table
    EXPECT_EQ(rows[0][2].toInt(), 229);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM tempdb.dbo.secret")).toInt(), 0);
    // The CmdExec and ActiveScripting steps fail with a sandbox message, and the file check shows
    // the shell command was never run.
    for (int i : {1, 2}) {
        EXPECT_EQ(rows[i][1].toInt(), 0);
        EXPECT_TRUE(rows[i][3].toString().contains(QStringLiteral("not supported by the sandbox"))) << rows[i][3].toString().toStdString();
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/tessaly-agent-ran")));
}

TEST_P(AgentTest, ScheduleEveryMinuteFiresAsTheClockMoves)
{
    makeJob(QStringLiteral("minutely"), {QStringLiteral("@step_name = N'tick', @command = N'SELECT 1'")});
    // The schedule runs every day, every 1 minute, and is active from 1 January 2026.
    const sql::CollectedResult r = run(*m_sa, QStringLiteral(
        "EXEC msdb.dbo.sp_add_jobschedule @job_name = N'minutely', @name = N'every minute', @freq_type = 4, @freq_interval = 1, "
        "@freq_subday_type = 4, @freq_subday_interval = 1, @active_start_date = 20260101"));
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    // Computed at creation from the clock at 10:00:30: the next whole minute is 10:01:00.
    EXPECT_EQ(scalar(QStringLiteral("SELECT next_run_time FROM msdb.dbo.sysjobschedules")).toInt(), 100100);
    const quint64 before = agent().completedRuns();
    m_clock->advance(29); // 10:00:59: not yet
    // The clock reaches 10:01:00 and the schedule fires once. Another 60 seconds gives the second
    // run at 10:02:00.
    m_clock->advance(1);
    ASSERT_TRUE(agent().waitForCompletedRuns(before + 1, 30s));
    m_clock->advance(60);
    ASSERT_TRUE(agent().waitForCompletedRuns(before + 2, 30s));
    const auto rows = history(QStringLiteral("minutely"));
    // Each run writes its step row and then its outcome row, so rows[1] is the first outcome,
    // invoked by the schedule.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1][3].toString(), QStringLiteral("The job succeeded.  The Job was invoked by Schedule 1 (every minute).  The last step to run was step 1 (tick)."));
    // The fourth history row, the second run's outcome, carries the 10:02:00 time.
    EXPECT_EQ(scalar(QStringLiteral("SELECT run_time FROM msdb.dbo.sysjobhistory WHERE instance_id = 4")).toInt(), 100200);
}

TEST_P(AgentTest, StopJobCancelsTheRun)
{
    // The step fails and waits its retry interval on the agent's clock. The test never moves that
    // clock, so the run stays going.
    makeJob(QStringLiteral("retrying"), {QStringLiteral("@step_name = N'flaky', @command = N'SELECT * FROM nosuch', @retry_attempts = 3, @retry_interval = 10")});
    const quint64 before = agent().completedRuns();
    ASSERT_FALSE(run(*m_sa, QStringLiteral("EXEC msdb.dbo.sp_start_job @job_name = N'retrying'")).hasErrors());
    // the run waits ten minutes of the agent's clock before its retry: it is running until stopped
    const sql::CollectedResult again = run(*m_sa, QStringLiteral("EXEC msdb.dbo.sp_start_job @job_name = N'retrying'"));
    // A second start while the job runs is refused with error 22022.
    EXPECT_EQ(errorNumbers(again), QList<int>{22022});
    const sql::CollectedResult stop = run(*m_sa, QStringLiteral("EXEC msdb.dbo.sp_stop_job @job_name = N'retrying'"));
    EXPECT_FALSE(stop.hasErrors()) << stop.errorText().toStdString();
    ASSERT_TRUE(agent().waitForCompletedRuns(before + 1, 30s));
    const auto rows = history(QStringLiteral("retrying"));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last()[0].toInt(), 0);
    // The outcome row of a stopped run has status 3 and says who stopped it.
    EXPECT_EQ(rows.last()[1].toInt(), 3);
    EXPECT_TRUE(rows.last()[3].toString().startsWith(QStringLiteral("The job was stopped prior to completion by User sa."))) << rows.last()[3].toString().toStdString();
    // Once stopped, the job is not running, and a further stop gives the same error number.
    EXPECT_EQ(errorNumbers(run(*m_sa, QStringLiteral("EXEC msdb.dbo.sp_stop_job @job_name = N'retrying'"))), QList<int>{22022});
}

TEST_P(AgentTest, StoppedAgentRefusesToStartJobsUntilStartedAgain)
{
    makeJob(QStringLiteral("quick"), {QStringLiteral("@step_name = N'one', @command = N'SELECT 1'")});
    auto state = [&] { return scalar(QStringLiteral("EXEC master.dbo.xp_servicecontrol 'querystate', 'SQLServerAgent'")).toString(); };
    EXPECT_EQ(state(), QStringLiteral("Running."));
    EXPECT_EQ(scalar(QStringLiteral("EXEC master.dbo.xp_servicecontrol 'stop', 'SQLServerAgent'")).toString(), QStringLiteral("Stopping."));
    // While the agent is Stopping, a start is refused with this text.
    const sql::CollectedResult refused = run(*m_sa, QStringLiteral("EXEC msdb.dbo.sp_start_job @job_name = N'quick'"));
    EXPECT_EQ(refused.errorText(), QStringLiteral("SQLServerAgent is not currently running so it cannot be notified of this action."));
    // Advancing the clock by TransitionSeconds finishes the move from Stopping to Stopped, and
    // below from Starting to Running.
    m_clock->advance(Agent::TransitionSeconds);
    EXPECT_EQ(state(), QStringLiteral("Stopped."));
    // A start while Stopped gives error 22022.
    EXPECT_EQ(errorNumbers(run(*m_sa, QStringLiteral("EXEC msdb.dbo.sp_start_job @job_name = N'quick'"))), QList<int>{22022});
    EXPECT_EQ(scalar(QStringLiteral("EXEC master.dbo.xp_servicecontrol 'start', 'SQLServerAgent'")).toString(), QStringLiteral("Starting."));
    m_clock->advance(Agent::TransitionSeconds);
    EXPECT_EQ(state(), QStringLiteral("Running."));
    runJob(QStringLiteral("quick"));
    // After the restart the job runs and ends with status 1.
    EXPECT_EQ(history(QStringLiteral("quick")).last()[1].toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, AgentTest, ::testing::ValuesIn(transportValues()), TransportNamer());

// When schedules fire next, from a moment on the clock.
TEST(ScheduleTest, NextRunOfEachFrequency)
{
    const QDateTime monday10(QDate(2026, 1, 5), QTime(10, 0, 30)); // a Monday
    // The case fields are, in order: a description, the frequency given as ten numbers, the moment
    // to search from, and the expected next run. The last four numbers of a frequency are the
    // start date, end date, start time and end time, packed as in PackingDatesTimesAndDurations.
    struct Case {
        const char* what;
        ScheduleFrequency frequency;
        QDateTime after;
        QDateTime expected; // invalid: never
    } cases[] = {
        {"every 15 minutes within a window", {4, 1, 4, 15, 0, 0, 20260101, 99991231, 80000, 170000}, monday10, QDateTime(QDate(2026, 1, 5), QTime(10, 15))},
        {"window over for the day", {4, 1, 4, 15, 0, 0, 20260101, 99991231, 80000, 90000}, monday10, QDateTime(QDate(2026, 1, 6), QTime(8, 0))},
        {"every 2 days from the start", {4, 2, 1, 0, 0, 0, 20260104, 99991231, 0, 235959}, monday10, QDateTime(QDate(2026, 1, 6), QTime(0, 0))},
        {"weekly Monday and Friday", {8, 34, 1, 0, 0, 1, 20260101, 99991231, 233000, 235959}, monday10, QDateTime(QDate(2026, 1, 5), QTime(23, 30))},
        {"every 2 weeks on Wednesday", {8, 8, 1, 0, 0, 2, 20251229, 99991231, 0, 235959}, monday10, QDateTime(QDate(2026, 1, 14), QTime(0, 0))},
        {"monthly on the 31st skips short months", {16, 31, 1, 0, 0, 1, 20260201, 99991231, 0, 235959}, monday10, QDateTime(QDate(2026, 3, 31), QTime(0, 0))},
        {"last weekday every 3 months", {32, 9, 1, 0, 16, 3, 20260101, 99991231, 0, 235959}, monday10, QDateTime(QDate(2026, 1, 30), QTime(0, 0))},
        {"second Sunday", {32, 1, 1, 0, 2, 1, 20260101, 99991231, 0, 235959}, monday10, QDateTime(QDate(2026, 1, 11), QTime(0, 0))},
        {"one time ahead", {1, 0, 1, 0, 0, 0, 20260105, 99991231, 120000, 235959}, monday10, QDateTime(QDate(2026, 1, 5), QTime(12, 0))},
        {"one time gone by", {1, 0, 1, 0, 0, 0, 20260105, 99991231, 90000, 235959}, monday10, QDateTime()},
        {"end date passed", {4, 1, 1, 0, 0, 0, 20250101, 20251231, 0, 235959}, monday10, QDateTime()},
        {"when the agent starts", {64, 0, 0, 0, 0, 0, 20260101, 99991231, 0, 235959}, monday10, QDateTime()},
    };
    // Traced: every 15 minutes from 08:00 to 17:00 gives 10:15 after 10:00:30, but a window ending
    // at 09:00 moves to 08:00 the next day. Every 2 days from 4 January gives 6 January. Every 2
    // weeks starting in the week of 29 December skips the week of 5 January, so the Wednesday is
    // 14 January. A start on 1 February finds no 31st there and moves to 31 March. 30 January is
    // the last weekday of January, and 11 January its second Sunday.
    for (const Case& c : cases) {
        // The one-time case at 09:00, the end date before the search day and the start-up schedule
        // all give no next run.
        const std::optional<QDateTime> next = nextRunAfter(c.frequency, c.after);
        EXPECT_EQ(next.value_or(QDateTime()), c.expected) << c.what;
    }
}

TEST(ScheduleTest, PackingDatesTimesAndDurations)
{
    // packDate and packTime write the digits as yyyymmdd and hhmmss, and packDuration does the
    // same for seconds: 3 h 2 min 1 s becomes 30201.
    EXPECT_EQ(packDate(QDate(2026, 1, 5)), 20260105);
    EXPECT_EQ(packTime(QTime(9, 30, 0)), 93000);
    EXPECT_EQ(packDuration(3 * 3600 + 2 * 60 + 1), 30201);
    // 2023 has no 29 February and hour 25 does not exist, so both unpack to invalid values.
    EXPECT_FALSE(unpackDate(20230229).isValid());
    EXPECT_FALSE(unpackTime(250000).isValid());
    EXPECT_EQ(unpackTime(93000), QTime(9, 30));
}

} // namespace
} // namespace tessaly::sandbox::test
