// The job model without a server: steps and their targets, schedules and their packing, the
// statements a create or an alteration sends, and the agent state wait on a fake clock.
#include <gtest/gtest.h>

#include "support/core_application.h"
#include <QEventLoop>

#include "server/agent_state_poller.h"
#include "server/procedure_call.h"
#include "server/sql_server.h"
#include "server/sql_server_jobs.h"

namespace tessaly {
namespace {

// Adds a step that runs SELECT 1; the job takes ownership, and the returned pointer is the job's
// own step, which tests use to set targets or delete it; isNew false imitates a step read from the
// server.
TJobStep* addStep(TSQLServerJob& job, const QString& name, bool isNew = true)
{
    auto step = std::make_unique<TJobStep>(isNew);
    step->SetName(name);
    step->SetCommand(QStringLiteral("SELECT 1"));
    return job.AddStep(std::move(step));
}

// A job as LoadJob leaves it: three steps a, b, c, nothing new or modified.
std::unique_ptr<TSQLServerJob> loadedJob()
{
    // false marks the job as read from the server rather than new.
    auto job = std::make_unique<TSQLServerJob>(false);
    job->SetName(QStringLiteral("Nightly"));
    for (const char* name : {"a", "b", "c"})
        addStep(*job, QLatin1String(name), false);
    auto schedule = std::make_unique<TZanJobSchedule>(false);
    schedule->SetName(QStringLiteral("Weekly"));
    job->AddSchedule(std::move(schedule));
    // Targets are resolved before MarkSaved, so the job starts with no pending change;
    // AnUnchangedJobSendsNothing depends on this order.
    job->ResolveStepTargets();
    job->MarkSaved();
    return job;
}

// Keeps, in their order, the statements whose text contains procedure anywhere.
QStringList statementsWith(const QStringList& statements, const QString& procedure)
{
    QStringList found;
    for (const QString& s : statements)
        if (s.contains(procedure))
            found << s;
    return found;
}

TEST(JobSteps, LastStepGoingToNextIsCreatedQuittingWithSuccess)
{
    TSQLServerJob job;
    job.SetName(QStringLiteral("Two steps"));
    addStep(job, QStringLiteral("first"));
    addStep(job, QStringLiteral("second"));
    // Before generation, the last step still says to go to a next step that does not exist.
    ASSERT_EQ(job.Steps().back()->OnSuccessAction(), StepAction::GotoNextStep);

    // CreateStatements changes the job itself: the first step goes out with 3 and the last with 1,
    // and afterwards the model's last step says QuitWithSuccess.
    const QStringList steps = statementsWith(TSQLServerJobs::CreateStatements(job), QStringLiteral("sp_add_jobstep"));
    ASSERT_EQ(steps.size(), 2);
    EXPECT_TRUE(steps[0].contains(QStringLiteral("@on_success_action = 3"))) << steps[0].toStdString();
    EXPECT_TRUE(steps[1].contains(QStringLiteral("@on_success_action = 1"))) << steps[1].toStdString();
    EXPECT_EQ(job.Steps().back()->OnSuccessAction(), StepAction::QuitWithSuccess);
}

TEST(JobSteps, DeletingAStepRenumbersAndDropsTargetsOnIt)
{
    TSQLServerJob job;
    TJobStep* a = addStep(job, QStringLiteral("a"));
    TJobStep* b = addStep(job, QStringLiteral("b"));
    TJobStep* c = addStep(job, QStringLiteral("c"));
    // a fails to b and succeeds to c, so deleting b must clear one target and renumber the other.
    a->SetOnFailStep(b);
    a->SetOnSuccessStep(c);

    ASSERT_TRUE(job.DeleteStep(b));
    ASSERT_EQ(job.Steps().size(), 2u);
    // The target on the deleted step falls back to going to the next step.
    EXPECT_EQ(a->OnFailAction(), StepAction::GotoNextStep);
    EXPECT_EQ(a->OnFailStep(), nullptr);
    // c moves from 3 to 2, and a's success text follows the new number.
    EXPECT_EQ(c->StepID(), 2);
    EXPECT_EQ(a->SuccessActionText(), QStringLiteral("Goto Step: 2 - c"));
    // The renumbered target goes out by its new number.
    const QString first = statementsWith(TSQLServerJobs::CreateStatements(job), QStringLiteral("sp_add_jobstep")).first();
    EXPECT_TRUE(first.contains(QStringLiteral("@on_success_step_id = 2"))) << first.toStdString();
    // A step created new is freed on deletion, since the server has nothing to drop.
    EXPECT_TRUE(job.DeletedSteps().empty()) << "a new step is freed, not kept for the server";

    // A null step fails and leaves an error message.
    EXPECT_FALSE(job.DeleteStep(nullptr));
    EXPECT_EQ(job.ErrorMessage(), QStringLiteral("Cannot delete job step. Unassigned step object."));
}

TEST(JobSteps, TheStartStepIsHeldByReference)
{
    TSQLServerJob job;
    TJobStep* a = addStep(job, QStringLiteral("a"));
    addStep(job, QStringLiteral("b"));
    TJobStep* c = addStep(job, QStringLiteral("c"));
    // The start step is held as a pointer, so its number follows every deletion and move.
    job.SetStartStep(c);

    job.DeleteStep(a);
    EXPECT_EQ(job.StartStep(), c);
    // Deleting a, which was step 1, makes c step 2; moving c up then makes it step 1.
    EXPECT_EQ(job.StartStepID(), 2);
    job.MoveStepUp(c);
    EXPECT_EQ(job.StartStepID(), 1);

    job.DeleteStep(c);
    // Deleting the start step hands the start to the first remaining step.
    EXPECT_EQ(job.StartStepID(), 1) << "a deleted start step passes the start to the first step";
    EXPECT_EQ(job.StartStep(), job.Steps().front().get());

    // Ids start at 1, so 0 and negative ids find nothing.
    EXPECT_EQ(job.FindStepByID(0), nullptr);
    EXPECT_EQ(job.FindStepByID(-1), nullptr);
}

TEST(JobSteps, SubsystemAndUserRules)
{
    TJobStep step;
    step.SetDatabaseName(QStringLiteral("Shop"));
    // A user name of " self " is stored as empty.
    step.SetDatabaseUserName(QStringLiteral(" self "));
    EXPECT_TRUE(step.DatabaseUserName().isEmpty());
    step.SetFlags(StepFlag::AppendToHistory);
    // Switching to CmdExec clears the database name and the flags that were set just before.
    step.SetSubSystem(QStringLiteral("CmdExec"));
    EXPECT_TRUE(step.DatabaseName().isEmpty());
    EXPECT_EQ(step.Flags(), 0);

    TJobStepTypeInfo types;
    types.Add(QStringLiteral("TSQL"), QStringLiteral("Transact-SQL Script (TSQL)"));
    types.Add(QStringLiteral("Distribution"), QStringLiteral("Replication Distributor"));
    types.Add(QStringLiteral("cmdexec"), QStringLiteral("Operating System Command (CmdExec)"));
    // RemoveUnsupported drops Distribution and keeps the others in their order, the lower-case
    // cmdexec included.
    types.RemoveUnsupported();
    EXPECT_EQ(types.SubSystems, (QStringList{QStringLiteral("TSQL"), QStringLiteral("cmdexec")}));
}

TEST(JobAlteration, AnUnchangedJobSendsNothing)
{
    auto job = loadedJob();
    // Nothing has changed since MarkSaved, so no statement is built.
    EXPECT_FALSE(job->AnythingChanged());
    EXPECT_TRUE(TSQLServerJobs::AlterStatements(*job, 3).isEmpty());

    // The session was never connected; OnStatement counts whatever AlterJob would try to send.
    TSQLServer2000 session; // never connected: nothing may be sent
    TSQLServerJobs jobs(session);
    int sent = 0;
    jobs.OnStatement = [&](const QString&) { ++sent; };
    EXPECT_TRUE(jobs.AlterJob(*job));
    EXPECT_EQ(sent, 0);
}

TEST(JobAlteration, SendsOnlyWhatChangedWithNamesAsLiterals)
{
    auto job = loadedJob();
    // The new name holds a quote and SQL text, and it must reach the server only inside a literal
    // with the quote doubled.
    job->SetName(QStringLiteral("x';DROP TABLE t--"));
    job->Schedules().front()->SetEnabled(false);

    // The job update names the job by its old name and sets the new one; the schedule update
    // already uses the new name and carries only @enabled.
    const QStringList statements = TSQLServerJobs::AlterStatements(*job, 3);
    ASSERT_EQ(statements.size(), 2) << statements.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(statements[0].startsWith(QStringLiteral("EXEC msdb.dbo.sp_update_job @job_name = N'Nightly', @new_name = N'x'';DROP TABLE t--'")))
        << statements[0].toStdString();
    EXPECT_TRUE(statements[1].contains(QStringLiteral("sp_update_jobschedule @job_name = N'x'';DROP TABLE t--', @name = N'Weekly', @enabled = 0")))
        << statements[1].toStdString();
    EXPECT_FALSE(statements[1].contains(QStringLiteral("@freq_type"))) << "the frequency did not change";

    // Any step change replaces all steps, the last first.
    job = loadedJob();
    // Changing the command of one step makes every step go out again.
    job->Steps()[1]->SetCommand(QStringLiteral("SELECT 2"));
    const QStringList steps = TSQLServerJobs::AlterStatements(*job, 3);
    // Seven statements: the first ends with step id 3, the third with step id 1, and the last sets
    // the start step to 1.
    ASSERT_EQ(steps.size(), 7);
    EXPECT_TRUE(steps[0].endsWith(QStringLiteral("@step_id = 3")));
    EXPECT_TRUE(steps[2].endsWith(QStringLiteral("@step_id = 1")));
    EXPECT_TRUE(steps[6].endsWith(QStringLiteral("@start_step_id = 1")));
}

TEST(JobNotifications, OperatorRules)
{
    TSQLServerJob job;
    // "(Unknown)" counts as no operator and is stored as empty.
    job.SetOperatorToEmail(QStringLiteral("(Unknown)"));
    EXPECT_TRUE(job.OperatorToEmail().isEmpty());
    job.SetName(QStringLiteral("j"));
    // Email on failure is asked for, but with no operator the add statement carries 0; paging Ops
    // always goes out as 3.
    job.SetEmailLevel(NotifyLevel::OnFailure);
    job.SetOperatorToPage(QStringLiteral("Ops"));
    job.SetPageLevel(NotifyLevel::Always);
    const QString add = TSQLServerJobs::CreateStatements(job).first();
    EXPECT_TRUE(add.contains(QStringLiteral("@notify_level_email = 0"))) << "no operator, no notification";
    EXPECT_TRUE(add.contains(QStringLiteral("@notify_level_page = 3")));
    // The last create statement ends by naming the server (local).
    EXPECT_TRUE(TSQLServerJobs::CreateStatements(job).last().endsWith(QStringLiteral("@server_name = N'(local)'")));
}

TEST(JobSchedules, PackingOfDatesAndTimes)
{
    // Dates pack as yyyymmdd, so 29 February 2024 gives 20240229.
    EXPECT_EQ(job_dates::DateToInt(QDate(2024, 2, 29)), 20240229);
    // 2023 has no 29 February, so 20230229 unpacks to an invalid date, and packing an invalid date
    // gives 0 rather than the original number.
    EXPECT_FALSE(job_dates::IntToDate(20230229).isValid());
    EXPECT_EQ(job_dates::DateToInt(job_dates::IntToDate(20230229)), 0);
    // NoDate survives a round trip unchanged.
    EXPECT_EQ(job_dates::DateToInt(job_dates::IntToDate(job_dates::NoDate)), job_dates::NoDate);
    // Times pack as hhmmss with no leading zeros: 93000 is 09:30:00, 00:05:07 packs to 507, and
    // 250000 is invalid because hour 25 does not exist.
    EXPECT_EQ(job_dates::IntToTime(93000), QTime(9, 30));
    EXPECT_FALSE(job_dates::IntToTime(250000).isValid());
    EXPECT_EQ(job_dates::TimeToInt(QTime(0, 5, 7)), 507);
}

TEST(JobSchedules, WriteToPacksByFrequencyType)
{
    // Each case gives a frequency type, optional weekdays, the arguments WriteTo must write with
    // their values, and the arguments it must leave out.
    struct Case {
        const char* what;
        int type;
        QList<int> weekdays;
        QList<QPair<const char*, const char*>> expected;
        QStringList absent;
    };
    // Although every case sets the end date to 20301231, one-time and agent-start schedules are
    // expected to write 99991231, and agent start and idle write a start date of 0.
    const QList<Case> cases{
        {"weekly Monday + Friday", FrequencyType::Weekly, {WeekdayBit::Monday, WeekdayBit::Friday},
         {{"@freq_interval", "34"}, {"@freq_recurrence_factor", "1"}, {"@freq_type", "8"}}, {QStringLiteral("@freq_relative_interval")}},
        {"one time", FrequencyType::OneTime, {}, {{"@active_end_date", "99991231"}, {"@freq_type", "1"}},
         {QStringLiteral("@freq_interval"), QStringLiteral("@freq_recurrence_factor")}},
        {"agent start", FrequencyType::AgentStart, {}, {{"@active_start_date", "0"}, {"@active_end_date", "99991231"}}, {}},
        {"idle", FrequencyType::Idle, {}, {{"@active_start_date", "0"}, {"@freq_type", "128"}}, {}},
    };
    for (const Case& c : cases) {
        TZanJobSchedule schedule;
        TZanSchedule& s = schedule.Schedule();
        // The end date is the same in every case, so any 99991231 in the expected values comes
        // from WriteTo.
        s.SetActiveEndDate(20301231);
        s.SetFrequencyType(c.type);
        if (!c.weekdays.isEmpty()) {
            // The interval is cleared before the weekday bits are added, so only Monday and Friday
            // end up set.
            s.SetFrequencyInterval(0);
            for (int bit : c.weekdays)
                s.AddWeekday(bit, true);
            EXPECT_TRUE(s.HasWeekday(WeekdayBit::Friday));
            EXPECT_FALSE(s.HasWeekday(WeekdayBit::Sunday));
        }
        TProcedureCall call(QStringLiteral("p"));
        s.WriteTo(call);
        // Arg gives each value as text, and the value is compared with the expected string.
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(call.Arg(QLatin1String(name)), QLatin1String(value)) << c.what << " " << name;
        for (const QString& name : c.absent)
            EXPECT_FALSE(call.Has(name)) << c.what << " " << name.toStdString();
        // Whatever else is written, @freq_type is the last argument.
        EXPECT_EQ(call.Names().last(), QStringLiteral("@freq_type")) << "the type goes last";
    }
}

TEST(JobSchedules, ANewScheduleRecursFromToday)
{
    TZanJobSchedule schedule;
    // A new schedule recurs weekly from today, with factor 1.
    EXPECT_TRUE(schedule.Schedule().IsRecurring());
    EXPECT_EQ(schedule.Schedule().ActiveStartDate(), job_dates::DateToInt(QDate::currentDate()));
    EXPECT_EQ(schedule.Schedule().FrequencyRecurrenceFactor(), 1);
    EXPECT_EQ(schedule.Description(), QStringLiteral("Occurs weekly"));

    TZanJobSchedule loaded(false);
    // false marks the schedule as loaded, so its start date stays NoDate instead of today.
    EXPECT_EQ(loaded.Schedule().ActiveStartDate(), job_dates::NoDate) << "a loaded schedule keeps the server's values";

    // A copy restores an edited schedule exactly, flags included.
    TZanJobSchedule copy;
    // copy takes loaded's state; loaded is then edited, and assigning copy back must undo the name
    // and frequency edits and restore the modified and new flags.
    loaded.AssignTo(copy);
    loaded.SetName(QStringLiteral("changed"));
    loaded.Schedule().SetFrequencyType(FrequencyType::Daily);
    copy.AssignTo(loaded);
    EXPECT_TRUE(loaded.Name().isEmpty());
    EXPECT_FALSE(loaded.AnyModified());
    EXPECT_FALSE(loaded.IsNew());
}

// The wait after starting or stopping the agent, on a clock the test moves.
class AgentWait : public ::testing::Test {
protected:
    // The poller is a QObject that runs in an event loop, which needs a core application.
    static void SetUpTestSuite() { test_support::EnsureCoreApplication(); }

    // Runs the wait to its end; `step` is how far the clock moves per state read.
    bool wait(std::uint32_t start, std::uint32_t step, QList<int> states, int target)
    {
        // The reader hands out states in order and repeats the last one once only one is left;
        // every read moves the clock by step and adds one to reads.
        clock = start;
        TAgentStatePoller poller([&](int& state) {
            state = states.size() > 1 ? states.takeFirst() : states.first();
            clock += step;
            ++reads;
            return true;
        });
        // The poller reads time from the test clock instead of the system and polls with no delay,
        // so the wait depends only on the reads.
        poller.SetTickCounter([&] { return clock; });
        poller.SetInterval(0);
        bool reached = false;
        QEventLoop loop;
        // finished carries whether the target state was reached, and it ends the local loop.
        QObject::connect(&poller, &TAgentStatePoller::finished, &loop, [&](bool ok) {
            reached = ok;
            loop.quit();
        });
        poller.Start(target);
        loop.exec();
        return reached;
    }

    // clock and reads keep their values after wait returns, so tests can check how many reads it
    // took.
    std::uint32_t clock = 0;
    int reads = 0;
};

TEST_F(AgentWait, EndsWhenTheStateIsReached)
{
    // With Stopped, Starting, Running and a target of Running, the third read matches, so there
    // are three reads.
    EXPECT_TRUE(wait(1000, 500, {AgentStatus::Stopped, AgentStatus::Starting, AgentStatus::Running}, AgentStatus::Running));
    EXPECT_EQ(reads, 3);
}

TEST_F(AgentWait, GivesUpAfterTheLimitEvenAcrossTheCounterWrap)
{
    // Starting just before the counter wraps: the wait neither ends at the wrap nor runs on.
    EXPECT_FALSE(wait(0xFFFFFFFFu - 5000, 1000, {AgentStatus::Stopping}, AgentStatus::Stopped));
    // From 0xFFFFFFFF - 5000 at 1000 per read, the sixth read wraps the clock to 999, yet the wait
    // keeps counting and gives up after 121 reads, 121000 ticks after the start.
    EXPECT_EQ(reads, 121);
    // From 0xFFFFFFF0 to 0x10 is 0x20: 16 ticks up to the wrap and 16 past it.
    EXPECT_EQ(TAgentStatePoller::Elapsed(0xFFFFFFF0u, 0x10u), 0x20u);
}

} // namespace
} // namespace tessaly
