/*
 * Runs the whole path from the connections window to a manager window twice, because main builds
 * two instances of the test: one on an in-process sandbox instance and one on a daemon reached
 * over TDS. initTestCase starts the daemon (in TDS mode only) and then builds FlowDb with the
 * session layer. The database, the temporary folder and the daemon then stay in place for every
 * slot of that instance. Each slot builds its own main window and captures message boxes with
 * RecordingMessageBox, so a failed probe or listing shows up as a recorded box whose text the slot
 * checks.
 */
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QProcess>
#include <QRadioButton>
#include <QTreeWidget>

#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "connections/reg_connections_storage.h"
#include "sandbox/demo/demo.h"
#include "shell/connections_window.h"
#include "shell/manager_window.h"
#include "shell/kind_icons.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"
#include "support/sandbox_daemon.h"

using namespace tessaly;

// The whole road on both transports: a sandbox instance in-process, and a tessaly-sandboxd started
// here on a free loopback port reached through FreeTDS; registered, probed and opened in a manager.
class SandboxFlowTest : public QObject {
    Q_OBJECT
public:
    // The flag picks the transport for this instance, and with it the server string, the
    // authentication used and which slots skip themselves.
    explicit SandboxFlowTest(bool overTds) : overTds(overTds) {}

private:
    const bool overTds;
    // Holds the instance files. The in-process sandbox and the daemon both keep their instance in
    // the "instance" path under it.
    QTemporaryDir dir;
    // Started only when overTds is set; its port feeds Server() and its standard error is added to
    // a failed connect message.
    test_support::SandboxDaemon daemon;
    // The sa password handed to the daemon at start and used for every TDS login of sa; the
    // in-process instance uses integrated security instead.
    const QString password = QStringLiteral("Flow#Pw1");

    QString Server() const
    {
        return overTds ? QStringLiteral("127.0.0.1,%1").arg(daemon.Port()) : QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("instance"));
    }

    // A main window that opens nothing by itself, remembers no password and lists every object.
    static void Prepare(TfrmMain& main)
    {
        main.OpenConnectionsAtStart = false;
        // With no password store, every password comes from what the test types or sets, never
        // from an earlier run.
        main.SetPasswordStore(nullptr);
        main.AppOptions().ObjectsViewType = 0;
    }

    // Fills the connections form the way a user would, using SQL Server authentication.
    static void Type(TfrmConnections* w, const QString& server, const QString& login, const QString& password)
    {
        w->rbSQLServer()->setChecked(true);
        w->cbServers()->setEditText(server);
        w->LoginName()->setText(login);
        w->Password()->setText(password);
        // QLineEdit::setText never emits textEdited, so the signal is raised by hand to run
        // whatever the window does on a user edit of the login.
        w->LoginName()->textEdited(login);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // In-process there is no daemon, so the database is built at once over integrated
        // security.
        if (!overTds) {
            SetUpDatabase();
            return;
        }
        QString error;
        // The daemon binary path comes from a build macro. On failure the error text explains why
        // the whole test case stops here.
        QVERIFY2(daemon.Start(QStringLiteral(TESSALY_SANDBOXD_PATH), dir.filePath(QStringLiteral("instance")), password, &error),
                 qPrintable(error));
        SetUpDatabase();
    }

    void cleanupTestCase() { daemon.Stop(); }

    void wrongPasswordRegistersNothing()
    {
        // The in-process instance is reached only with integrated security, so there is no
        // password to get wrong.
        if (!overTds)
            QSKIP("integrated security in-process");
        test_support::RecordingMessageBox boxes;
        TfrmMain main;
        Prepare(main);
        main.ShowConnections(false);
        TfrmConnections* w = main.ConnectionsWindow();
        // Taken before connecting so the test can show that a failed probe adds no registration.
        const auto before = w->Connections().Count();
        Type(w, Server(), QStringLiteral("sa"), QStringLiteral("not the password"));
        // Probes the server before registering. The one expected box is the probe's failure, and
        // no manager child may open.
        w->actConnectExecute();
        QCOMPARE(boxes.boxes.size(), 1);
        // The object model's probe reports the server's own message.
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("Cannot check server version. [Tessaly][SQL Server]Login failed for user 'sa'."));
        QCOMPARE(w->Connections().Count(), before);
        QCOMPARE(main.ChildCount(), 0);
    }

    void registerConnectAndBrowse()
    {
        test_support::RecordingMessageBox boxes;
        TfrmMain main;
        Prepare(main);
        main.ShowConnections(false);
        TfrmConnections* w = main.ConnectionsWindow();
        // In TDS mode the test logs in as sa. In-process it picks the Windows authentication radio
        // and gives no login.
        if (overTds) {
            Type(w, Server(), QStringLiteral("sa"), password);
        } else {
            w->rbWin()->setChecked(true);
            w->cbServers()->setEditText(Server());
        }
        w->actConnectExecute();
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        // The registration key is server plus login, and an integrated registration has an empty
        // login.
        const QString login = overTds ? QStringLiteral("sa") : QString();
        QVERIFY(w->Connections().Exists(Server(), login));
        // The version was stored on the registered connection by the probe in actConnectExecute.
        QCOMPARE(int(w->Connections().Find(Server(), login)->ServerVersion()), 16);
        QVERIFY(w->OpenChosen());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        // OpenChosen is expected to leave the new manager as the first child of the main window.
        auto* manager = qobject_cast<TfrmManager*>(main.Children().value(0));
        QVERIFY(manager);
        // The manager works through the server session of its connection.
        QVERIFY(manager->Server() && manager->Server()->Session());
        QCOMPARE(manager->Server()->Session()->VersionCode(), 16);
        QTreeWidgetItem* databases = manager->FindNode({QStringLiteral("Databases")});
        QVERIFY(databases);
        QTreeWidgetItem* demo = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("FlowDb")});
        QVERIFY(demo);
        // Folder contents are read only after a node has been expanded, so each folder is expanded
        // before its children are counted.
        demo->setExpanded(true);
        QTreeWidgetItem* tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("FlowDb"), QStringLiteral("Tables")});
        tables->setExpanded(true);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        QStringList names;
        for (int i = 0; i < tables->childCount(); ++i)
            names << tables->child(i)->text(0);
        QVERIFY2(names.contains(QStringLiteral("Customers")), qPrintable(names.join(QLatin1Char(','))));
        QTreeWidgetItem* views = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("FlowDb"), QStringLiteral("Views")});
        views->setExpanded(true);
        QStringList viewNames;
        for (int i = 0; i < views->childCount(); ++i)
            viewNames << views->child(i)->text(0);
        QVERIFY2(viewNames.contains(QStringLiteral("CustomerNames")), qPrintable(viewNames.join(QLatin1Char(','))));
        QTreeWidgetItem* users = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("FlowDb"), QStringLiteral("Users")});
        users->setExpanded(true);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        // Only at least one user is required, because SetUpDatabase does not fix the exact set of
        // users in FlowDb.
        QVERIFY(users->childCount() >= 1);

        // Only user objects: the system tables go.
        manager->actShowUserObjects()->trigger();
        // The nodes are found again from their paths and expanded again after the filter switch
        // instead of reusing the earlier pointers. With user objects only, the one table and one
        // view made by SetUpDatabase are all that remain.
        tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("FlowDb")});
        tables->setExpanded(true);
        tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("FlowDb"), QStringLiteral("Tables")});
        tables->setExpanded(true);
        QCOMPARE(tables->childCount(), 1);
        QCOMPARE(tables->child(0)->text(0), QStringLiteral("Customers"));
        views = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("FlowDb"), QStringLiteral("Views")});
        views->setExpanded(true);
        QCOMPARE(views->childCount(), 1);
        QCOMPARE(views->child(0)->text(0), QStringLiteral("CustomerNames"));
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));

        // Deleting through the manager drops the object on the server: a relist does not bring it back.
        manager->TreeView()->setCurrentItem(views->child(0));
        {
            // The block bounds the question hook: it answers the single confirmation with Yes and
            // puts back the previous hook at the closing brace.
            test_support::ScriptedQuestions questions({QMessageBox::Yes});
            QVERIFY2(manager->DeleteView(), qPrintable(manager->Error().Message));
            QCOMPARE(questions.asked, QStringList{QStringLiteral("Delete view 'CustomerNames' ?")});
        }
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        // The node goes from the tree at once, before any relist.
        QCOMPARE(views->childCount(), 0);
        // Refresh relists the current node from the server, so a count still at zero shows the
        // view was dropped there, not only in the tree.
        manager->TreeView()->setCurrentItem(views);
        QVERIFY(manager->Refresh());
        QCOMPARE(views->childCount(), 0);
    }

    // A login without sysadmin is offered only the databases it has a user in; a wrong password
    // is reported once, as the session factory words it.
    void ordinaryLoginSeesOnlyItsDatabasesAndAFailedLoginIsReportedOnce()
    {
        test_support::RecordingMessageBox boxes;
        TfrmMain main;
        Prepare(main);
        // Built directly instead of through the connections window. The version is set beforehand,
        // so OpenManager does not have to probe.
        TRegisteredConnection bob;
        bob.SetServerName(Server());
        bob.SetLoginName(QStringLiteral("bob"));
        bob.SetPassword(QStringLiteral("not Bob's"));
        bob.SetServerVersion(16);
        // A null manager means failure, and the reason is left in main.Error().
        QVERIFY(!main.OpenManager(bob));
        // Wrapped once by the factory, and the server's own full stop not doubled.
        QCOMPARE(main.Error().Message,
                 QStringLiteral("Cannot create server object. Cannot connect to the server: '%1'. Login Name: 'bob'.\r\n"
                                "Login failed for user 'bob'.").arg(Server()));
        // Exactly one box, whose text equals the stored error, shows the failure was reported once
        // and not also by an inner layer.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, main.Error().Message);

        // The same registration is retried with bob's real password.
        bob.SetPassword(QStringLiteral("Bob#Pw1"));
        TfrmManager* manager = main.OpenManager(bob);
        QVERIFY2(manager, qPrintable(main.Error().Message));
        QTreeWidgetItem* databases = manager->FindNode({QStringLiteral("Databases")});
        QVERIFY(databases);
        // SetUpDatabase adds bob only as a login, with no user in FlowDb, so FlowDb must not be
        // offered under any letter case.
        for (int i = 0; i < databases->childCount(); ++i)
            QVERIFY2(databases->child(i)->text(0).compare(QStringLiteral("FlowDb"), Qt::CaseInsensitive) != 0,
                     "a database the login has no user in");
        // Still one box: the successful open adds none to the one from the failed attempt.
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void embeddedSandboxHasTheDemoDatabase()
    {
        if (overTds)
            QSKIP("the embedded sandbox is in-process");
        test_support::RecordingMessageBox boxes;
        // Removing the stored connections file (under the temporary home set up by RunShellTest)
        // makes the window start from its default list, whose first entry is the local sandbox.
        QFile::remove(TRegConnectionsStorage::DefaultFileName());
        TfrmMain main;
        Prepare(main);
        main.ShowConnections(false);
        TfrmConnections* w = main.ConnectionsWindow();
        QCOMPARE(w->ListView()->topLevelItem(0)->text(0), QStringLiteral("Local sandbox"));
        w->ListView()->setCurrentItem(w->ListView()->topLevelItem(0));
        w->actConnectExecute();
        QVERIFY(w->OpenChosen());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        auto* manager = qobject_cast<TfrmManager*>(main.Children().value(0));
        QVERIFY(manager);
        QCOMPARE(manager->RootNode()->text(0), QStringLiteral("Local sandbox"));
        const QString demo = sandbox::demoDatabaseName();
        QTreeWidgetItem* database = manager->FindNode({QStringLiteral("Databases"), demo});
        QVERIFY(database);
        database->setExpanded(true);
        // Each folder of the demo database must list something once expanded; the failure message
        // names the empty folder.
        for (const QString& folder : {QStringLiteral("Tables"), QStringLiteral("Views"), QStringLiteral("Users")}) {
            QTreeWidgetItem* node = manager->FindNode({QStringLiteral("Databases"), demo, folder});
            node->setExpanded(true);
            QVERIFY2(node->childCount() > 0, qPrintable(folder));
        }
        QVERIFY(manager->FindNode({QStringLiteral("Databases"), demo, QStringLiteral("Tables"), QStringLiteral("Products")}));
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

private:
    // A small database of our own, made with the session layer.
    void SetUpDatabase()
    {
        sql::ConnectOptions options;
        options.server = Server();
        // Integrated security in-process, and sa with the daemon's password over TDS.
        options.integrated = !overTds;
        options.login = QStringLiteral("sa");
        options.password = password;
        std::unique_ptr<sql::Session> session;
        try {
            // connect reports failure by throwing. Every exception is caught so the message can be
            // joined with the daemon's standard error.
            session = sql::connect(options);
        } catch (...) {
            QFAIL(qPrintable(CurrentExceptionMessage() + QLatin1Char(' ') + daemon.StandardError()));
        }
        // One result object serves every statement, and its errors are checked once after the last
        // one.
        sql::CollectedResult result;
        session->execute(QStringLiteral("CREATE DATABASE FlowDb"), result);
        // bob gets a login but no user in FlowDb, which the ordinary-login slot relies on.
        session->execute(QStringLiteral("EXEC sp_addlogin 'bob', 'Bob#Pw1'"), result);
        // Switches the session to FlowDb so that the table and view below are created there and
        // not in the default database.
        session->execute(QStringLiteral("USE FlowDb"), result);
        session->execute(QStringLiteral("CREATE TABLE Customers (id int NOT NULL PRIMARY KEY, name nvarchar(40))"), result);
        session->execute(QStringLiteral("CREATE VIEW CustomerNames AS SELECT name FROM Customers"), result);
        QVERIFY2(!result.hasErrors(), qPrintable(result.errorText()));
    }
};

int main(int argc, char** argv)
{
    return tessaly::test_support::RunShellTest(argc, argv, [](int c, char** v) {
        SandboxFlowTest inProcess(false);
        SandboxFlowTest overTds(true);
        const int first = QTest::qExec(&inProcess, c, v);
        // qExec returns the number of failed tests, so OR-ing the two counts gives a non-zero exit
        // if either run failed. For example, 2 | 0 gives 2. The in-process run goes first.
        return first | QTest::qExec(&overTds, c, v);
    });
}
#include "sandbox_flow_test.moc"
