// The job dialog and the jobs explorer as a user drives them on the in-process sandbox. With
// TESSALY_SHOTS_DIR set, they leave pictures of their windows.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "jobs/widgets/job_dialog.h"
#include "jobs/widgets/job_step_dialog.h"
#include "jobs/widgets/schedule_dialogs.h"
#include "sandbox/engine/agent/agent.h"
#include "sandbox/engine/instance.h"
#include "platform/editor/sql_editor.h"
#include "shell/explorers/model_explorer.h"
#include "shell/main_window.h"
#include "support/recording_message_box.h"

using namespace tessaly;

namespace {

// The sa password the shared sandbox instance is made with and each session logs in with.
const QString SaPassword = QStringLiteral("Sandbox-Pa55!");

// Pictures are taken only when TESSALY_SHOTS_DIR is set; otherwise the call does nothing, and a
// failed save is ignored.
void shoot(QWidget* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("TESSALY_SHOTS_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// Fills a step dialog: a TSQL step in Shop.
void fillStep(TfrmJobStep& dialog, const QString& name, const QString& command)
{
    dialog.txtName()->setText(name);
    dialog.Command()->setPlainText(command);
    dialog.cbDatabase()->setCurrentText(QStringLiteral("Shop"));
}

} // namespace

// One sandbox instance and one sa session serve every test. initTestCase creates Shop with its
// Runs table and then the Nightly job through the dialog, and the later slots read, reopen and run
// that job, so they depend on running in declaration order after it.
class JobsSandboxWidgetsTest : public QObject {
    Q_OBJECT

private:
    // Holds the instance folder for the whole test object.
    QTemporaryDir dir;
    std::shared_ptr<sandbox::Instance> instance;
    std::unique_ptr<TSQLServer2000> admin;

    QString folder() const { return dir.filePath(QStringLiteral("instance")); }

    // Each connection the session asks for is opened on the in-process instance; the lambda's own
    // copy of the shared pointer keeps the instance alive as long as the session.
    std::unique_ptr<TSQLServer2000> connect()
    {
        auto session = std::make_unique<TSQLServer2000>([inst = instance](const sql::ConnectOptions& options) {
            auto opened = inst->newSession(true);
            opened->open(options);
            return opened;
        });
        session->TakeConnection(QStringLiteral("sandbox"), QStringLiteral("sa"), SaPassword, false);
        session->Connect();
        return session;
    }

    // Makes "Nightly" through the dialog: two steps, the first going on to the next, and a weekly
    // schedule on Monday and Friday.
    void createNightly()
    {
        // Message boxes are recorded instead of shown, so an unexpected one fails the test with
        // its text.
        test_support::RecordingMessageBox boxes;
        // A dialog made with true starts a new job, as its title shows.
        TfrmJobDialog dialog(true);
        dialog.SetSession(admin.get(), QStringLiteral("sandbox"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("New Job - sandbox"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.cbCategories()->currentText(), QStringLiteral("[Uncategorized (Local)]"));
        // OK stays disabled until the job has a name.
        QVERIFY(!dialog.btnOk()->isEnabled());
        QTest::keyClicks(dialog.txtJobName(), QStringLiteral("Nightly"));

        int stepNumber = 0;
        // Takes the place of showing the step dialog: each New Step fills in a name and an insert
        // numbered by the call, and accepts; only the second step is shown, to be pictured.
        dialog.RunStepDialog = [&](TfrmJobStep& step) {
            ++stepNumber;
            fillStep(step, QStringLiteral("load %1").arg(stepNumber),
                     QStringLiteral("INSERT INTO Shop.dbo.Runs VALUES (%1)").arg(stepNumber));
            if (stepNumber == 2) {
                step.show();
                shoot(&step, QStringLiteral("step-dialog"));
            }
            step.accept();
            return step.result() == QDialog::Accepted;
        };
        // Page 1 holds the steps and page 2 the schedules, as the pictures taken below show.
        dialog.PageControl()->setCurrentIndex(1);
        dialog.actNewStep()->trigger();
        dialog.actNewStep()->trigger();
        QCOMPARE(dialog.lvSteps()->topLevelItemCount(), 2);
        // A step that is not the last shows Goto Next Step in column 3.
        QCOMPARE(dialog.lvSteps()->topLevelItem(0)->text(3), QStringLiteral("Goto Next Step"));

        // The schedule dialog is named Mon+Fri and its Change button opens the recurring details,
        // where Sunday, the day first checked, is replaced by Monday and Friday.
        dialog.RunScheduleDialog = [](TfrmJobSchedule& schedule) {
            schedule.txtName()->setText(QStringLiteral("Mon+Fri"));
            schedule.RunDetails = [](TfrmJobScheduleDetails& details) {
                details.WeekdayBox(WeekdayBit::Sunday)->setChecked(false);
                details.WeekdayBox(WeekdayBit::Monday)->setChecked(true);
                details.WeekdayBox(WeekdayBit::Friday)->setChecked(true);
                details.show();
                shoot(&details, QStringLiteral("recurring-dialog"));
                details.accept();
            };
            schedule.btnChange()->click();
            schedule.accept();
            return schedule.result() == QDialog::Accepted;
        };
        dialog.actNewSchedule()->trigger();
        QCOMPARE(dialog.lvSchedules()->topLevelItemCount(), 1);
        QCOMPARE(dialog.lvSchedules()->topLevelItem(0)->text(0), QStringLiteral("New"));
        shoot(&dialog, QStringLiteral("job-dialog-steps"));
        dialog.PageControl()->setCurrentIndex(2);
        shoot(&dialog, QStringLiteral("job-dialog-schedules"));

        QVERIFY(dialog.btnOk()->isEnabled());
        // OK saves the job on the server, and no message box may have appeared on the way.
        dialog.btnOk()->click();
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The instance lives in the temporary folder and is shared with every session made by
        // connect().
        instance = sandbox::Instance::shared(folder(), SaPassword);
        admin = connect();
        QVERIFY(admin->Connected());
        // Shop and its Runs table are what the job's steps insert into.
        QVERIFY(admin->ExecuteSQL(QStringLiteral("master"), QStringLiteral("CREATE DATABASE Shop")));
        QVERIFY(admin->ExecuteSQL(QStringLiteral("Shop"), QStringLiteral("CREATE TABLE Runs (n int)")));
        createNightly();
    }

    void theDialogsJobIsOnTheServer()
    {
        // The name is given in lower case, and LoadJob must still find Nightly.
        TSQLServerJob job(false);
        job.SetName(QStringLiteral("nightly"));
        TSQLServerJobs agent(*admin);
        QVERIFY2(agent.LoadJob(job), qPrintable(admin->ErrorMessage()));
        QCOMPARE(int(job.Steps().size()), 2);
        // The last step quits with success, while the first goes on to the next.
        QCOMPARE(job.Steps()[1]->OnSuccessAction(), StepAction::QuitWithSuccess);
        // Interval 34 is the weekday set the server holds for Monday and Friday.
        QCOMPARE(job.Schedules().front()->Schedule().FrequencyInterval(), 34);
    }

    void anUnchangedJobClosesWithoutTheServerAndACancelledScheduleEditChangesNothing()
    {
        test_support::RecordingMessageBox boxes;
        // A dialog made with false edits an existing job, loaded by name.
        TfrmJobDialog dialog(false);
        dialog.SetSession(admin.get(), QStringLiteral("sandbox"));
        QVERIFY2(dialog.LoadJob(QStringLiteral("Nightly")), qPrintable(dialog.Error().Message));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.lvSteps()->topLevelItemCount(), 2);

        dialog.lvSchedules()->setCurrentItem(dialog.lvSchedules()->topLevelItem(0));
        // The edit changes kind and name, then is cancelled; returning false reports it as
        // refused, and the schedule must keep its old name, type and unmodified state.
        dialog.RunScheduleDialog = [](TfrmJobSchedule& schedule) {
            schedule.rbOneTime()->click();
            schedule.txtName()->setText(QStringLiteral("changed"));
            schedule.reject();
            return false;
        };
        dialog.actEditSchedule()->trigger();
        const TZanJobSchedule& kept = *dialog.Model()->Job().Schedules().front();
        QCOMPARE(kept.Name(), QStringLiteral("Mon+Fri"));
        QCOMPARE(kept.Schedule().FrequencyType(), FrequencyType::Weekly);
        QVERIFY(!kept.AnyModified());

        int sent = 0;
        // Counts the statements the agent would send; accepting an unchanged job must send none.
        dialog.Model()->Agent().OnStatement = [&](const QString&) { ++sent; };
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(sent, 0);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void jobsExplorerShowsTheLastRunOutcome()
    {
        test_support::RecordingMessageBox boxes;
        // Taking the count first means the wait below is for this run, not one before it.
        const quint64 before = instance->agent().completedRuns();
        TSQLServerJobs agent(*admin);
        QVERIFY2(agent.StartJob(QStringLiteral("Nightly")), qPrintable(admin->ErrorMessage()));
        // The run is waited for, up to 60 seconds, before the explorer reads its outcome.
        QVERIFY(instance->agent().waitForCompletedRuns(before + 1, std::chrono::seconds(60)));

        TfrmMain main;
        main.OpenConnectionsAtStart = false;
        main.SetPasswordStore(nullptr);
        main.resize(1500, 700);
        main.show();
        TRegisteredConnection connection;
        // The server name "sandbox:" plus the folder points the manager at this same instance.
        connection.SetServerName(QStringLiteral("sandbox:") + folder());
        connection.SetServerVersion(16);
        TfrmManager* manager = main.OpenManager(connection);
        QVERIFY(manager);
        const QStringList path{QStringLiteral("Management"), QStringLiteral("SQL Server Agent"), QStringLiteral("Jobs")};
        // Expands each prefix of the path in turn: Management, then SQL Server Agent, then Jobs.
        for (int i = 1; i <= path.size(); ++i)
            if (QTreeWidgetItem* node = manager->FindNode(path.mid(0, i)))
                node->setExpanded(true);
        QTreeWidgetItem* jobs = manager->FindNode(path);
        QVERIFY(jobs);
        manager->TreeView()->setCurrentItem(jobs);
        auto* explorer = qobject_cast<TfrmModelExplorer*>(manager->CurrentExplorer());
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), QStringLiteral("Jobs Explorer"));
        QTreeWidget* list = explorer->ListViews(0).first();
        QCOMPARE(list->topLevelItemCount(), 1);
        QTreeWidgetItem* nightly = list->topLevelItem(0);
        QCOMPARE(nightly->text(0), QStringLiteral("Nightly"));
        // Column 7 holds the last outcome, column 6 must give a run time rather than Not
        // available, and column 5 the current status.
        QCOMPARE(nightly->text(7), QStringLiteral("Succeeded"));
        QVERIFY(nightly->text(6) != QStringLiteral("Not available"));
        QCOMPARE(nightly->text(5), QStringLiteral("Not running"));

        // Start is for an idle job and Stop for a running one; the script needs a selected job.
        QVERIFY(!explorer->CommandAction(ExplorerCommandId::EditJob)->isEnabled());
        // With no job selected, the script page is refused: the page returns to 0 and one box says
        // why.
        explorer->PageControl()->setCurrentIndex(1);
        QCOMPARE(explorer->PageControl()->currentIndex(), 0);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Selected a job."));
        list->setCurrentItem(nightly);
        // An idle job can be started but not stopped.
        QVERIFY(explorer->CommandAction(ExplorerCommandId::StartJob)->isEnabled());
        QVERIFY(!explorer->CommandAction(ExplorerCommandId::StopJob)->isEnabled());
        shoot(&main, QStringLiteral("jobs-explorer"));
        explorer->PageControl()->setCurrentIndex(1);
        // The script page writes out the selected job, steps included.
        QVERIFY(explorer->ScriptMemo()->toPlainText().contains(QStringLiteral("sp_add_jobstep")));
        explorer->PageControl()->setCurrentIndex(2);
        QTreeWidget* history = explorer->ListViews(2).first();
        // The history page lists three entries, each one Succeeded.
        QCOMPARE(history->topLevelItemCount(), 3);
        QStringList statuses;
        for (int i = 0; i < 3; ++i)
            statuses << history->topLevelItem(i)->text(3);
        QCOMPARE(statuses, QStringList(3, QStringLiteral("Succeeded")));
        shoot(&main, QStringLiteral("jobs-explorer-history"));

        // The agent node shows the agent's own explorer.
        manager->TreeView()->setCurrentItem(manager->FindNode(path.mid(0, 2)));
        auto* server = qobject_cast<TfrmModelExplorer*>(manager->CurrentExplorer());
        QVERIFY(server);
        // The agent's first page lists five properties; the first shows it running and the fifth
        // Stand Alone.
        const QList<ExplorerRow>& properties = server->Model().Pages()[0].lists[0].Rows();
        QCOMPARE(properties.size(), 5);
        QCOMPARE(properties[0].cells[1], QStringLiteral("Running"));
        QCOMPARE(properties[4].cells[1], QStringLiteral("Stand Alone"));
        // A running agent can be stopped but not started.
        QVERIFY(!server->CommandAction(ExplorerCommandId::StartAgent)->isEnabled());
        QVERIFY(server->CommandAction(ExplorerCommandId::StopAgent)->isEnabled());
        // Still only the box from the script page: the agent explorer raised none.
        QCOMPARE(boxes.boxes.size(), 1);
    }
};

QTEST_MAIN(JobsSandboxWidgetsTest)
#include "jobs_sandbox_widgets_test.moc"
