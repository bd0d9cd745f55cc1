// The job, step, schedule and recurring-schedule dialogs' models, without a server.
#include <gtest/gtest.h>

#include "jobs/job_dialog_model.h"
#include "jobs/job_step_model.h"
#include "jobs/schedule_models.h"
#include "server/sql_server.h"

namespace tessaly {
namespace {

TEST(RecurringSchedule, SavesEachKindOfRecurrence)
{
    // Expected values read back from TZanSchedule after SaveTo; -1 leaves that value unchecked.
    struct Case {
        const char* what;
        std::function<void(TRecurringSchedule&)> set;
        int type, interval, factor, relative;
    };
    // Each case sets on a default TRecurringSchedule only the fields its recurrence uses.
    const QList<Case> cases{
        {"weekly Mon+Wed every 2 weeks",
         [](TRecurringSchedule& r) {
             r.occurs = TRecurringSchedule::Weekly;
             r.weekdays = WeekdayBit::Monday | WeekdayBit::Wednesday;
             r.everyWeeks = 2;
         },
         8, 10, 2, -1},
        {"last weekday every 3 months",
         [](TRecurringSchedule& r) {
             r.occurs = TRecurringSchedule::Monthly;
             // With monthlyByDay false the monthly form is relative (ordinal and day kind, type
             // 32); the next case leaves the default and gets the fixed day of the month (type
             // 16).
             r.monthlyByDay = false;
             r.ordinal = 16;
             r.relativeDay = 9;
             r.monthsRelative = 3;
         },
         32, 9, 3, 16},
        {"day 15 every 6 months",
         [](TRecurringSchedule& r) {
             r.occurs = TRecurringSchedule::Monthly;
             r.dayOfMonth = 15;
             r.monthsByDay = 6;
         },
         16, 15, 6, -1},
        {"every 3 days", [](TRecurringSchedule& r) { r.occurs = TRecurringSchedule::Daily; r.everyDays = 3; }, 4, 3, -1, -1},
    };
    for (const Case& c : cases) {
        TRecurringSchedule r;
        c.set(r);
        // Every case must validate before it is saved; ASSERT ends the whole test at the first
        // case that does not.
        ASSERT_TRUE(r.Validate().isEmpty()) << c.what;
        TZanSchedule s(false);
        r.SaveTo(s);
        EXPECT_EQ(s.FrequencyType(), c.type) << c.what;
        EXPECT_EQ(s.FrequencyInterval(), c.interval) << c.what;
        if (c.factor >= 0) {
            EXPECT_EQ(s.FrequencyRecurrenceFactor(), c.factor) << c.what;
        }
        if (c.relative >= 0) {
            EXPECT_EQ(s.FrequencyRelativeInterval(), c.relative) << c.what;
        }
        // Without an end date the schedule holds job_dates::NoDate, and its start date is today as
        // job_dates::DateToInt encodes it.
        EXPECT_EQ(s.ActiveEndDate(), job_dates::NoDate) << c.what;
        EXPECT_EQ(s.ActiveStartDate(), job_dates::DateToInt(QDate::currentDate())) << c.what;

        // Reload, then save again: comparing the interval checks that LoadFrom restores what
        // SaveTo wrote.
        TRecurringSchedule back;
        back.LoadFrom(s);
        TZanSchedule again(false);
        back.SaveTo(again);
        EXPECT_EQ(again.FrequencyInterval(), c.interval) << c.what << " survives a reload";
    }
}

TEST(RecurringSchedule, SubDayFrequencyAndItsReload)
{
    // Fridays only, every 15 minutes from 00:30 to 06:00, ending ten days after the start date.
    TRecurringSchedule r;
    r.weekdays = WeekdayBit::Friday;
    r.onceADay = false;
    r.everyN = 15;
    r.unit = SubDayUnit::Minutes;
    r.startAt = QTime(0, 30);
    r.endAt = QTime(6, 0);
    r.hasEndDate = true;
    r.endDate = r.startDate.addDays(10);
    TZanSchedule s(false);
    r.SaveTo(s);
    EXPECT_EQ(s.FrequencySubDay(), SubDayUnit::Minutes);
    EXPECT_EQ(s.FrequencySubDayInterval(), 15);
    // Times of day are saved as HHMMSS integers: 00:30 gives 3000 and 06:00 gives 60000.
    EXPECT_EQ(s.ActiveStartTimeOfDay(), 3000);
    EXPECT_EQ(s.ActiveEndTimeOfDay(), 60000);
    EXPECT_EQ(s.ActiveEndDate(), job_dates::DateToInt(r.endDate));

    TRecurringSchedule back;
    back.LoadFrom(s);
    // LoadFrom must restore the sub-day setting, the time window and the end date.
    EXPECT_FALSE(back.onceADay);
    EXPECT_EQ(back.startAt, QTime(0, 30));
    EXPECT_EQ(back.endAt, QTime(6, 0));
    EXPECT_TRUE(back.hasEndDate);
}

TEST(RecurringSchedule, RefusesWhatCannotRun)
{
    // Validate reports one problem at a time; each step below clears the previous problem before
    // setting up the next.
    TRecurringSchedule r;
    r.weekdays = 0;
    EXPECT_EQ(r.Validate(), QStringLiteral("At least one week day must be selected for a weekly job."));
    // ChooseWeekly with an empty weekday set selects Sunday.
    r.ChooseWeekly();
    EXPECT_EQ(r.weekdays, WeekdayBit::Sunday);
    r.onceADay = false;
    r.startAt = r.endAt = QTime(8, 0);
    // Equal start and end times are refused only when the job runs more than once a day.
    EXPECT_EQ(r.Validate(), QStringLiteral("Daily frequency start and end time cannot be equal."));
    r.onceADay = true;
    r.hasEndDate = true;
    // With an end date in use, one before the start date is refused.
    r.endDate = r.startDate.addDays(-1);
    EXPECT_EQ(r.Validate(), QStringLiteral("Duration start date grater then end date."));
}

TEST(TimeText, ParsesAndRefuses)
{
    // Accepts filters single typed characters: digits and the colon pass, letters do not.
    EXPECT_TRUE(time_text::Accepts(QLatin1Char('7')));
    EXPECT_TRUE(time_text::Accepts(QLatin1Char(':')));
    EXPECT_FALSE(time_text::Accepts(QLatin1Char('a')));
    // Parse fills in the seconds and the leading zero: 9:30 formats as 09:30:00.
    EXPECT_EQ(time_text::Format(time_text::Parse(QStringLiteral("9:30"))), QStringLiteral("09:30:00"));
    // An hour of 25, minute 60, four parts, empty text and a three-digit hour are all refused.
    for (const char* bad : {"25:00:00", "12:60", "1:2:3:4", "", "123:00"})
        EXPECT_FALSE(time_text::Parse(QLatin1String(bad)).isValid()) << bad;
    EXPECT_EQ(time_text::InvalidMessage(QStringLiteral("25:00:00")), QStringLiteral("Invalid Time: '25:00:00'"));
}

TEST(ScheduleDialog, ChoosingAKindSetsTheTypeAtOnce)
{
    // The schedule starts one-time with its modified flag cleared, so the model reads it as
    // loaded.
    TZanJobSchedule schedule(false);
    schedule.Schedule().SetFrequencyType(FrequencyType::OneTime);
    schedule.ClearModified();
    TScheduleDialogModel model(schedule);
    EXPECT_EQ(model.CurrentKind(), TScheduleDialogModel::OneTime);
    // Choosing Recurring writes straight into the schedule before any Save: weekly, with a
    // recurrence factor of 1.
    model.Choose(TScheduleDialogModel::Recurring);
    EXPECT_EQ(schedule.Schedule().FrequencyType(), FrequencyType::Weekly);
    EXPECT_EQ(schedule.Schedule().FrequencyRecurrenceFactor(), 1);
    model.Choose(TScheduleDialogModel::Idle);
    EXPECT_EQ(schedule.Schedule().FrequencyType(), FrequencyType::Idle);
    model.Choose(TScheduleDialogModel::OneTime);
    // Save trims the name and stores 2030-01-02 as 20300102 and 00:45 as 4500.
    model.Save(QStringLiteral(" Once "), true, QDate(2030, 1, 2), QTime(0, 45));
    EXPECT_EQ(schedule.Name(), QStringLiteral("Once"));
    EXPECT_EQ(schedule.Schedule().ActiveStartDate(), 20300102);
    EXPECT_EQ(schedule.Schedule().ActiveStartTimeOfDay(), 4500);
    // A name of only spaces cannot be applied.
    EXPECT_FALSE(TScheduleDialogModel::CanApply(QStringLiteral("  ")));
}

// Registers each subsystem with the text the step dialog shows for it.
void addStandardTypes(TJobStepTypeInfo& types)
{
    types.Add(QStringLiteral("TSQL"), QStringLiteral("Transact-SQL Script (TSQL)"));
    types.Add(QStringLiteral("CmdExec"), QStringLiteral("Operating System Command (CmdExec)"));
    types.Add(QStringLiteral("ActiveScripting"), QStringLiteral("ActiveScript"));
}

TEST(StepDialog, NewStepDefaultsAndSave)
{
    TSQLServerJob job;
    auto first = std::make_unique<TJobStep>();
    first->SetName(QStringLiteral("load"));
    TJobStep* load = job.AddStep(std::move(first));
    TJobStepTypeInfo types;
    addStandardTypes(types);
    TJobStep step;
    // The model edits a new step in a job that already has one step, "load".
    TJobStepDialogModel model(job, step, types, true);
    EXPECT_EQ(model.Caption(), QStringLiteral("New Step"));

    TJobStepFields f = model.Load();
    EXPECT_EQ(f.typeName, QStringLiteral("Transact-SQL Script (TSQL)"));
    EXPECT_EQ(model.ActionChoices()[f.successChoice].action, StepAction::GotoNextStep);
    EXPECT_EQ(model.ActionChoices()[f.failureChoice].action, StepAction::QuitWithFailure);
    // The action choices end with a Goto entry for the existing step, numbered from 1.
    EXPECT_EQ(model.ActionChoices().last().text, QStringLiteral("Goto Step: 1 - load"));
    // The defaults alone cannot be applied, as the step has no name or command yet.
    EXPECT_FALSE(model.CanApply(f));

    f.name = QStringLiteral("report");
    f.command = QStringLiteral("SELECT 1");
    EXPECT_FALSE(model.CanApply(f)) << "a SQL step needs its database";
    f.database = QStringLiteral("Shop");
    // The last choice is the Goto for load, so saving sets GotoStep as the failure action with
    // load as its target.
    f.failureChoice = int(model.ActionChoices().size()) - 1;
    f.appendToHistory = true;
    f.retryInterval = 5; // ignored without retries
    ASSERT_TRUE(model.CanApply(f));
    model.Save(f);
    EXPECT_EQ(step.SubSystem(), QStringLiteral("TSQL"));
    EXPECT_EQ(step.DatabaseName(), QStringLiteral("Shop"));
    EXPECT_TRUE(step.DatabaseUserName().isEmpty());
    // Flags hold only AppendToHistory.
    EXPECT_EQ(step.Flags(), StepFlag::AppendToHistory);
    EXPECT_EQ(step.OnFailStep(), load);
    EXPECT_EQ(step.OnFailAction(), StepAction::GotoStep);
    // With no retries the retry interval is saved as 0, whatever was typed.
    EXPECT_EQ(step.RetryInterval(), 0);

    // StepKindOf maps the shown subsystem text back to a step kind.
    EXPECT_EQ(StepKindOf(QStringLiteral("Operating System Command (CmdExec)")), StepKind::Command);
    EXPECT_EQ(StepKindOf(QStringLiteral("ActiveScript")), StepKind::Script);
}

TEST(JobDialog, UnchangedPagesLeaveTheJobUnmodified)
{
    TSQLServer2000 session;
    TJobDialogModel model(session, false);
    model.Categories = {QStringLiteral("Database Maintenance"), QStringLiteral("[Uncategorized (Local)]")};
    // CategoryIndex ignores letter case: the lower-case name finds entry 1.
    EXPECT_EQ(model.CategoryIndex(QStringLiteral("[uncategorized (local)]")), 1);
    TSQLServerJob& job = model.Job();
    job.SetName(QStringLiteral("Nightly"));
    job.SetOwner(QStringLiteral("sa"));
    job.SetCategory(QStringLiteral("[uncategorized (local)]"));
    job.SetOperatorToEmail(QStringLiteral("Ops"));
    job.SetEmailLevel(NotifyLevel::Always);
    // After MarkSaved the job counts as unchanged, which the checks below rely on.
    job.MarkSaved();

    TJobGeneralFields f = model.General();
    EXPECT_EQ(f.category, QStringLiteral("[Uncategorized (Local)]")) << "selected whatever its letter case";
    // Giving back the job's own lower-case category means CopyToJob finds nothing new, though the
    // form showed it in another case.
    f.category = job.Category();
    model.CopyToJob(f);
    EXPECT_FALSE(job.AnythingChanged());

    // Clearing the e-mail operator is a change, and its notify level drops to Never.
    f.emailOperator.clear();
    model.CopyToJob(f);
    EXPECT_TRUE(job.IsModified());
    EXPECT_EQ(job.EmailLevel(), NotifyLevel::Never) << "a cleared operator is notified never";

    // Empty general fields cannot be applied.
    EXPECT_FALSE(TJobDialogModel::CanApply({}));
}

} // namespace
} // namespace tessaly
