// The agent operations against the sandbox on both transports: a job made through the model is
// read back as it was made, altered, started, and its history shows in the model.
#include <gtest/gtest.h>

#include "support/core_application.h"
#include <QEventLoop>

#include "sandbox/engine/agent/agent.h"
#include "sandbox/engine/agent/agent_clock.h"
#include "server/agent_state_poller.h"
#include "server/security_fixture.h"
#include "server/sql_server_jobs.h"

namespace tessaly {
namespace {

using test_support::SecuritySandbox;
using test_support::Transport;

// Builds on SecuritySandbox, which supplies admin, rows, exec and instance to the tests below.
class JobsSandbox : public SecuritySandbox {
protected:
    // Two TSQL steps (the first goes on to the next) and a weekly schedule on Monday and Friday.
    std::unique_ptr<TSQLServerJob> newJob(const QString& name)
    {
        // true marks the job as new, so CreateJob sends all of it.
        auto job = std::make_unique<TSQLServerJob>(true);
        job->SetName(name);
        job->SetOwner(QStringLiteral("sa"));
        // The category is given in lower case; the read-back compares it lower-cased, since the
        // server lists it as [Uncategorized (Local)].
        job->SetCategory(QStringLiteral("[uncategorized (local)]"));
        // The apostrophe in the description must survive as part of a literal.
        job->SetDescription(QStringLiteral("It's nightly"));
        const QStringList commands{QStringLiteral("INSERT INTO Shop.dbo.Runs VALUES (1)"), QStringLiteral("INSERT INTO Shop.dbo.Runs VALUES (2)")};
        for (int i = 0; i < commands.size(); ++i) {
            auto step = std::make_unique<TJobStep>(true);
            step->SetName(QStringLiteral("step %1").arg(i + 1));
            step->SetDatabaseName(QStringLiteral("Shop"));
            step->SetCommand(commands[i]);
            job->AddStep(std::move(step));
        }
        auto schedule = std::make_unique<TZanJobSchedule>(true);
        schedule->SetName(QStringLiteral("Mon+Fri"));
        // The interval is cleared before Monday and Friday are set, and the read-back expects the
        // packed value 34.
        schedule->Schedule().SetFrequencyInterval(0);
        schedule->Schedule().AddWeekday(WeekdayBit::Monday, true);
        schedule->Schedule().AddWeekday(WeekdayBit::Friday, true);
        job->AddSchedule(std::move(schedule));
        return job;
    }

    std::unique_ptr<TSQLServerJob> load(const QString& name)
    {
        // Starts from a job known only by its name, and LoadJob fills in the rest; EXPECT is used,
        // so a failed load is reported but the caller still gets the job.
        auto job = std::make_unique<TSQLServerJob>(false);
        job->SetName(name);
        TSQLServerJobs agent(*admin);
        EXPECT_TRUE(agent.LoadJob(*job)) << admin->ErrorMessage().toStdString();
        return job;
    }
};

TEST_P(JobsSandbox, AJobMadeThroughTheModelReadsBackAsMade)
{
    // The name holds "]" and quotes, and it must read back unchanged.
    const QString name = QStringLiteral("Night]ly 'x'");
    auto job = newJob(name);
    TSQLServerJobs agent(*admin);
    ASSERT_TRUE(agent.CreateJob(*job)) << admin->ErrorMessage().toStdString();
    // After a successful create nothing counts as changed, and the schedule has an id from the
    // server.
    EXPECT_FALSE(job->AnythingChanged());
    EXPECT_GT(job->Schedules().front()->ScheduleID, 0);

    auto loaded = load(name);
    EXPECT_EQ(loaded->Name(), name);
    EXPECT_EQ(loaded->Description(), QStringLiteral("It's nightly"));
    EXPECT_EQ(loaded->Category().toLower(), QStringLiteral("[uncategorized (local)]"));
    ASSERT_EQ(loaded->Steps().size(), 2u);
    EXPECT_EQ(loaded->Steps()[0]->OnSuccessAction(), StepAction::GotoNextStep);
    // The last step comes back as QuitWithSuccess, although it was created with the default
    // next-step action.
    EXPECT_EQ(loaded->Steps()[1]->OnSuccessAction(), StepAction::QuitWithSuccess);
    EXPECT_EQ(loaded->Steps()[1]->DatabaseName(), QStringLiteral("Shop"));
    ASSERT_EQ(loaded->Schedules().size(), 1u);
    EXPECT_EQ(loaded->Schedules()[0]->Schedule().FrequencyInterval(), 34);
    EXPECT_EQ(loaded->Schedules()[0]->Schedule().FrequencyRecurrenceFactor(), 1);
    // One job-server row for the one job.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM msdb.dbo.sysjobservers")), QStringList{QStringLiteral("1")});

    // Unchanged, an alteration sends nothing.
    int sent = 0;
    // Counts the statements AlterJob would send, and is reset to nullptr afterwards so that later
    // alterations in this test are not counted.
    agent.OnStatement = [&](const QString&) { ++sent; };
    EXPECT_TRUE(agent.AlterJob(*loaded));
    EXPECT_EQ(sent, 0);
    agent.OnStatement = nullptr;

    // Deleting the first step keeps the start step; a rename and a disabled schedule go with it.
    loaded->SetStartStep(loaded->Steps()[1].get());
    loaded->DeleteStep(loaded->Steps()[0].get());
    loaded->SetName(QStringLiteral("Renamed"));
    loaded->Schedules()[0]->SetEnabled(false);
    ASSERT_TRUE(agent.AlterJob(*loaded)) << admin->ErrorMessage().toStdString();
    // The job loads under its new name, so the rename was applied.
    auto altered = load(QStringLiteral("Renamed"));
    ASSERT_EQ(altered->Steps().size(), 1u);
    EXPECT_EQ(altered->Steps()[0]->Name(), QStringLiteral("step 2"));
    EXPECT_EQ(altered->StartStepID(), 1);
    EXPECT_FALSE(altered->Schedules()[0]->Enabled());
}

TEST_P(JobsSandbox, AFailedAlterationAppliesNothing)
{
    auto job = newJob(QStringLiteral("Whole"));
    TSQLServerJobs agent(*admin);
    ASSERT_TRUE(agent.CreateJob(*job)) << admin->ErrorMessage().toStdString();
    auto loaded = load(QStringLiteral("Whole"));
    loaded->SetDescription(QStringLiteral("changed"));
    // An owner with no matching login makes the alteration fail, and the description change sent
    // with it must not land.
    loaded->SetOwner(QStringLiteral("no such login"));
    EXPECT_FALSE(agent.AlterJob(*loaded));
    EXPECT_TRUE(admin->ErrorMessage().startsWith(QStringLiteral("Cannot alter job."))) << admin->ErrorMessage().toStdString();
    // The job keeps its pending changes after the failure.
    EXPECT_TRUE(loaded->IsModified()) << "the user may retry";
    // Reloaded from the server, the description is still the original.
    EXPECT_EQ(load(QStringLiteral("Whole"))->Description(), QStringLiteral("It's nightly"));

    EXPECT_FALSE(agent.DeleteJob(QStringLiteral("nothing")));
    EXPECT_EQ(admin->ErrorMessage(), QStringLiteral("Cannot delete job. Cannot find job 'nothing'."));
    // "WHOLE" finds the job named Whole, so the lookup ignores case; afterwards no job is left.
    ASSERT_TRUE(agent.DeleteJob(QStringLiteral("WHOLE")));
    EXPECT_TRUE(rows(QStringLiteral("SELECT name FROM msdb.dbo.sysjobs")).isEmpty());
}

TEST_P(JobsSandbox, CategoriesAndStepTypes)
{
    TSQLServerJobs agent(*admin);
    // Categories arrive in admin's NameList, where the local uncategorized category must be
    // listed.
    ASSERT_TRUE(agent.GetJobCategories()) << admin->ErrorMessage().toStdString();
    EXPECT_GE(admin->NameList.IndexOf(QStringLiteral("[Uncategorized (Local)]")), 0);
    TJobStepTypeInfo types;
    ASSERT_TRUE(agent.GetJobStepTypes(types)) << admin->ErrorMessage().toStdString();
    // Three step types remain after RemoveUnsupported, none with "subsystem" in its display name.
    types.RemoveUnsupported();
    EXPECT_EQ(types.SubSystems.size(), 3);
    for (const QString& display : types.DisplayNames)
        EXPECT_FALSE(display.contains(QLatin1String("subsystem"), Qt::CaseInsensitive)) << display.toStdString();
}

// Stops or starts the agent through the model and waits for it the way the explorer does, moving the
// agent's clock a second per state read.
bool changeAgentState(TSQLServer& session, sandbox::ManualAgentClock& clock, bool start)
{
    // The poller needs a core application for its event loop.
    test_support::EnsureCoreApplication();
    TSQLServerJobs agent(session);
    // If the start or stop request itself fails, there is nothing to wait for.
    if (!(start ? agent.StartAgent() : agent.StopAgent()))
        return false;
    std::uint32_t ticks = 0;
    // Each status read advances the agent's clock by one and the tick counter by 1000, so every
    // read counts as a second on both.
    TAgentStatePoller poller([&](int& state) {
        const bool ok = agent.GetAgentStatus(state);
        clock.advance(1);
        ticks += 1000;
        return ok;
    });
    // The tick counter is the local ticks and the interval is 0, so the wait runs as fast as the
    // reads come.
    poller.SetTickCounter([&] { return ticks; });
    poller.SetInterval(0);
    bool reached = false;
    QEventLoop loop;
    QObject::connect(&poller, &TAgentStatePoller::finished, &loop, [&](bool ok) {
        reached = ok;
        loop.quit();
    });
    // A start waits for Running and a stop waits for Stopped; reached says whether the state was
    // reached.
    poller.Start(start ? AgentStatus::Running : AgentStatus::Stopped);
    loop.exec();
    return reached;
}

TEST_P(JobsSandbox, AJobStartedThroughTheModelRunsItsStepsAndItsHistoryShows)
{
    // Runs must exist in Shop before the job's steps insert into it.
    exec(QStringLiteral("CREATE TABLE Runs (n int)"), QStringLiteral("Shop"));
    auto clock = std::make_shared<sandbox::ManualAgentClock>(QDateTime::currentDateTime());
    // The manual clock replaces the agent's own, so the agent's time moves only when it is
    // advanced, as changeAgentState does.
    instance->agent().setClock(clock);
    TSQLServerJobs agent(*admin);
    auto job = newJob(QStringLiteral("Counter"));
    ASSERT_TRUE(agent.CreateJob(*job)) << admin->ErrorMessage().toStdString();

    // A stopped agent refuses to start the job.
    ASSERT_TRUE(changeAgentState(*admin, *clock, false)) << admin->ErrorMessage().toStdString();
    // With the agent stopped, starting the job fails and the message says why; the lower-case name
    // still finds the job.
    EXPECT_FALSE(agent.StartJob(QStringLiteral("counter")));
    EXPECT_TRUE(admin->ErrorMessage().contains(QStringLiteral("not currently running"))) << admin->ErrorMessage().toStdString();
    ASSERT_TRUE(changeAgentState(*admin, *clock, true)) << admin->ErrorMessage().toStdString();

    // The run count is taken before starting, so the wait below ends on this job's run, within 60
    // seconds.
    const quint64 before = instance->agent().completedRuns();
    ASSERT_TRUE(agent.StartJob(QStringLiteral("counter"))) << admin->ErrorMessage().toStdString();
    ASSERT_TRUE(instance->agent().waitForCompletedRuns(before + 1, std::chrono::seconds(60)));
    // Both steps ran in order, inserting 1 and then 2.
    EXPECT_EQ(rows(QStringLiteral("SELECT n FROM Shop.dbo.Runs ORDER BY n")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    std::vector<TJobHistoryEntry> history;
    ASSERT_TRUE(agent.GetJobHistory(QStringLiteral("Counter"), history)) << admin->ErrorMessage().toStdString();
    // Three history rows, all with status 1, one of them with step id 0.
    ASSERT_EQ(history.size(), 3u);
    int succeeded = 0;
    bool jobRow = false;
    for (const TJobHistoryEntry& entry : history) {
        succeeded += entry.RunStatus == 1;
        jobRow = jobRow || entry.StepID == 0;
    }
    EXPECT_EQ(succeeded, 3);
    EXPECT_TRUE(jobRow);
    // GetJob's summary shows a last outcome of 1 and a run date that is set.
    const auto listed = agent.GetJob(QStringLiteral("Counter"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->LastRunOutcome, 1);
    EXPECT_GT(listed->LastRunDate, 0);
}

// Every test runs both in process and over Tds.
INSTANTIATE_TEST_SUITE_P(Transports, JobsSandbox, ::testing::Values(Transport::InProcess, Transport::Tds),
                         test_support::TransportName);

} // namespace
} // namespace tessaly
