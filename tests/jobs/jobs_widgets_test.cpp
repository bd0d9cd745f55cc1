// The step, schedule and recurring-schedule dialogs and their time edits as a user drives them,
// and the job explorers' texts. With TESSALY_SHOTS_DIR set, the dialogs leave pictures.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "jobs/widgets/job_step_dialog.h"
#include "jobs/widgets/schedule_dialogs.h"
#include "jobs/widgets/time_edit.h"
#include "shell/explorers/jobs_explorers.h"
#include "support/recording_message_box.h"

using namespace tessaly;

// Each private slot runs on its own under QTEST_MAIN and builds its own widgets and schedule
// objects, so no state carries over between slots.
class JobsWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void timeEditTakesDigitsAndRefusesAnHourOf25()
    {
        // Message boxes raised while the slot runs are collected in boxes.boxes, so the count and
        // texts below show exactly which errors the widgets reported.
        test_support::RecordingMessageBox boxes;
        QWidget window;
        auto* edit = new TTimeEdit(&window);
        auto* other = new QLineEdit(&window);
        // The window is shown and exposed so that focus can move; leaving the edit is what
        // reformats and checks its text.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        edit->clear();
        // Key input keeps digits and colons and drops letters, so "9a:3b0" arrives as "9:30".
        QTest::keyClicks(edit, QStringLiteral("9a:3b0"));
        QCOMPARE(edit->text(), QStringLiteral("9:30"));
        other->setFocus();
        // On losing focus the partial time is padded to hh:mm:ss, so "9:30" becomes "09:30:00".
        QCOMPARE(edit->text(), QStringLiteral("09:30:00"));
        QVERIFY(boxes.boxes.isEmpty());

        edit->setFocus();
        // setText skips the key filtering, so the hour 25 reaches the check that runs when focus
        // leaves.
        edit->setText(QStringLiteral("25:00:00"));
        other->setFocus();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Invalid Time: '25:00:00'"));
        QVERIFY(edit->Time().isValid()); // the current time is put in
    }

    void recurringDialogSavesWeeklyAndRefusesNoDay()
    {
        test_support::RecordingMessageBox boxes;
        TZanJobSchedule schedule;
        schedule.SetName(QStringLiteral("Weekly"));
        // The details dialog edits schedule.Schedule() in place, which is why the later checks
        // read the schedule object and not the dialog.
        TfrmJobScheduleDetails details(schedule.Schedule(), schedule.Name());
        QCOMPARE(details.windowTitle(), QStringLiteral("Edit Recurring Job Schedule: Weekly"));
        QVERIFY(details.rbWeekly()->isChecked());
        QVERIFY(details.WeekdayBox(WeekdayBit::Sunday)->isChecked());
        // Clearing the only checked day leaves a weekly schedule with no day, which accept must
        // refuse.
        details.WeekdayBox(WeekdayBit::Sunday)->setChecked(false);
        // The dialog is shown first so that isVisible can tell a refused accept, where the dialog
        // stays open, from a taken one.
        details.show();
        details.accept();
        QVERIFY(details.isVisible()); // a weekly schedule with no day stays open
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("At least one week day must be selected for a weekly job."));

        details.WeekdayBox(WeekdayBit::Monday)->setChecked(true);
        details.WeekdayBox(WeekdayBit::Wednesday)->setChecked(true);
        details.seWeeks()->setValue(2);
        details.accept();
        QCOMPARE(details.result(), int(QDialog::Accepted));
        QCOMPARE(schedule.Schedule().FrequencyType(), FrequencyType::Weekly);
        // All chosen days are stored together as a single interval value, here Monday and
        // Wednesday, while the recurrence factor is the every-N-weeks count taken from seWeeks.
        QCOMPARE(schedule.Schedule().FrequencyInterval(), 10);
        QCOMPARE(schedule.Schedule().FrequencyRecurrenceFactor(), 2);
    }

    void scheduleDialogSwitchesKindsAndOpensTheRecurringEditor()
    {
        TZanJobSchedule schedule;
        TfrmJobSchedule dialog(schedule, true);
        QCOMPARE(dialog.txtName()->text(), QStringLiteral("Schedule_1"));
        QVERIFY(dialog.rbRecurring()->isChecked());
        QCOMPARE(dialog.Description()->text(), QStringLiteral("Occurs weekly"));
        dialog.rbOneTime()->click();
        // Clicking One-time changes the schedule at once, before any apply, and also disables
        // Change and clears the description.
        QCOMPARE(schedule.Schedule().FrequencyType(), FrequencyType::OneTime);
        QVERIFY(!dialog.btnChange()->isEnabled());
        QVERIFY(dialog.Description()->text().isEmpty());
        dialog.rbRecurring()->click();
        bool opened = false;
        // btnChange hands the details dialog it builds to RunDetails; a title ending in the
        // schedule name shows it was built for this schedule.
        dialog.RunDetails = [&](TfrmJobScheduleDetails& details) {
            opened = true;
            QVERIFY(details.windowTitle().endsWith(QStringLiteral(": Schedule_1")));
        };
        dialog.btnChange()->click();
        QVERIFY(opened);
        dialog.txtName()->clear();
        // A blank name is enough to stop the dialog from applying.
        QVERIFY(!dialog.CanApply());
    }

    void stepDialogShowsWhatItsKindUses()
    {
        TSQLServerJob job;
        TJobStepTypeInfo types;
        types.Add(QStringLiteral("TSQL"), QStringLiteral("Transact-SQL Script (TSQL)"));
        types.Add(QStringLiteral("CmdExec"), QStringLiteral("Operating System Command (CmdExec)"));
        TJobStep step;
        TJobStepDialogModel model(job, step, types, true);
        TfrmJobStep dialog(model, {QStringLiteral("master"), QStringLiteral("Shop")});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The starting kind of step uses a database, so the database box is shown.
        QVERIFY(dialog.cbDatabase()->isVisible());
        // OK stays off while the step is empty and comes on once the name, the command and the
        // database are all filled in.
        QVERIFY(!dialog.btnOk()->isEnabled());
        QTest::keyClicks(dialog.txtName(), QStringLiteral("count"));
        dialog.Command()->setPlainText(QStringLiteral("SELECT COUNT(*) FROM Orders"));
        dialog.cbDatabase()->setCurrentText(QStringLiteral("Shop"));
        QVERIFY(dialog.btnOk()->isEnabled());
        dialog.cbType()->setCurrentText(QStringLiteral("Operating System Command (CmdExec)"));
        // CmdExec hides the database box; the kind is switched back to TSQL before accept, so the
        // chosen database is kept in the saved step.
        QVERIFY(!dialog.cbDatabase()->isVisible());
        dialog.cbType()->setCurrentText(QStringLiteral("Transact-SQL Script (TSQL)"));
        dialog.accept();
        QCOMPARE(step.Name(), QStringLiteral("count"));
        QCOMPARE(step.DatabaseName(), QStringLiteral("Shop"));
        // The step was given no success action here, so it saves as going on to the next step.
        QCOMPARE(step.OnSuccessAction(), StepAction::GotoNextStep);
    }

    void explorerTexts()
    {
        QCOMPARE(job_rows::RunDateText(0, 0), QStringLiteral("Not available"));
        // The time is packed as hhmmss, so 93000 means 09:30:00 and the text ends in the locale's
        // long form of that time.
        QVERIFY(job_rows::RunDateText(20240105, 93000).endsWith(QLocale().toString(QTime(9, 30), QLocale::LongFormat)));
        // A run before 01:00 keeps its date.
        QVERIFY(job_rows::RunDateText(20240105, 507).startsWith(QLocale().toString(QDate(2024, 1, 5), QLocale::ShortFormat)));
        // The packed yyyymmdd value names a day that does not exist, the 29th of February in a
        // year that is not a leap year, so it gives the same "Not available" as a zero date.
        QCOMPARE(job_rows::RunDateText(20230229, 0), QStringLiteral("Not available"));
        QCOMPARE(job_rows::OutcomeText(0), QStringLiteral("Failed"));
        QCOMPARE(job_rows::RunStatusText(4), QStringLiteral("Not running"));
        QCOMPARE(job_rows::AgentStatusText(3), QStringLiteral("Stopped"));
    }
};

QTEST_MAIN(JobsWidgetsTest)
#include "jobs_widgets_test.moc"
