/*
 * Tests TfrmManager, the server tree window that TfrmMain opens for a connection, against a
 * FakeServerBrowser driven by a Script. init fills the script with tables, views and a user, and
 * points its calls and deleted fields at this object's members, so the tests can see which
 * listings were requested and what was dropped. MakeMain builds each session from the script as it
 * stands when that session is made, so a change to script after a manager is opened reaches only
 * managers opened later. The slots cover how the tree is built and filtered by role and version,
 * loading on expand, refresh, deletion, detaching with scripted answers, command enabling, keys,
 * dragging, default commands and parsing of log captions.
 */
#include <QAction>
#include <QMenu>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTreeWidget>

#include "foundation/options/options.h"
#include "shell/manager_window.h"
#include "shell/object_explorer.h"
#include "shell/kind_icons.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using tessaly::test_support::FakeServerBrowser;
using tessaly::test_support::ScriptedQuestions;

namespace {

// Connection(8) and Connection(4) give the older server versions used by the role and failure
// tests.
TRegisteredConnection Connection(int version = 16)
{
    TRegisteredConnection c;
    c.SetServerName(QStringLiteral("PLUTO"));
    c.SetLoginName(QStringLiteral("sa"));
    c.SetPassword(QStringLiteral("x"));
    c.SetServerVersion(std::int16_t(version));
    return c;
}

// Returns the captions of a node's direct children in order; a null node gives an empty list, so a
// failed FindNode shows up as a plain comparison failure.
QStringList ChildCaptions(QTreeWidgetItem* node)
{
    QStringList captions;
    for (int i = 0; node && i < node->childCount(); ++i)
        captions << node->child(i)->text(0);
    return captions;
}

} // namespace

class ManagerTest : public QObject {
    Q_OBJECT
private:
    // Request counts kept by the fake browser, under keys such as '26:Demo'.
    QHash<QString, int> calls;
    // Drop and detach requests recorded by the fake, such as 'Demo|25|dbo|Customers' or
    // 'detach|Demo'.
    QStringList deleted;
    FakeServerBrowser::Script script;

    std::unique_ptr<TfrmMain> MakeMain()
    {
        auto main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        // The lambda reads script each time a session is made, not when MakeMain runs.
        main->SetSessionFactory([this](const TRegisteredConnection&, const TfrmMain::SessionSettings&) {
            return std::make_unique<FakeServerBrowser>(script);
        });
        return main;
    }

private slots:
    // Resets the members and rebuilds the default script; the script keeps pointers to calls and
    // deleted, which live as long as this test object.
    void init()
    {
        calls.clear();
        deleted.clear();
        script = FakeServerBrowser::Script();
        script.calls = &calls;
        script.deleted = &deleted;
        script.objects[ObjectKind::TablesFolder] = {{QStringLiteral("Customers"), QStringLiteral("dbo"), ObjectKind::Table},
                                        {QStringLiteral("Orders"), QStringLiteral("dbo"), ObjectKind::Table}};
        // The system table is scripted apart from the user tables; with no filter set, all three
        // appear under Tables.
        script.systemObjects[ObjectKind::TablesFolder] = {{QStringLiteral("sysobjects"), QStringLiteral("dbo"), ObjectKind::Table}};
        script.objects[ObjectKind::ViewsFolder] = {{QStringLiteral("OrderTotals"), QStringLiteral("dbo"), ObjectKind::View}};
        script.objects[ObjectKind::UsersFolder] = {{QStringLiteral("alice"), QString(), ObjectKind::User}};
    }

    void connectBuildsTheServerTree()
    {
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        QVERIFY(manager->SubWindow()->isMaximized()); // the first child
        QTreeWidgetItem* root = manager->RootNode();
        QCOMPARE(root->text(0), QStringLiteral("PLUTO"));
        QCOMPARE(ChildCaptions(root), (QStringList{QStringLiteral("Databases"), QStringLiteral("Management"), QStringLiteral("Security")}));
        QCOMPARE(ChildCaptions(root->child(0)), (QStringList{QStringLiteral("Demo"), QStringLiteral("master")}));
        QCOMPARE(ChildCaptions(manager->FindNode({QStringLiteral("Management")})),
                 (QStringList{QStringLiteral("Locks"), QStringLiteral("Processes"), QStringLiteral("SQL Server Agent"),
                              QStringLiteral("SQL Server Logs")}));
        // The window title joins the login and the server. The tab caption starts as the server
        // alone and gains '\\' and the database name once a node inside a database is current.
        QCOMPARE(manager->windowTitle(), QStringLiteral("sa@PLUTO"));
        QCOMPARE(manager->TabCaption(), QStringLiteral("PLUTO"));

        // A database lists its folders; 2000 adds the functions.
        QTreeWidgetItem* demo = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")});
        demo->setExpanded(true);
        // Version 16 gives nine folders; rolesDecideTheBranches shows that version 8 gets eight,
        // without the functions folder.
        QCOMPARE(ChildCaptions(demo).size(), 9);
        QCOMPARE(ChildCaptions(demo).last(), QStringLiteral("User Defined Functions"));

        QTreeWidgetItem* tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        tables->setExpanded(true);
        // The user tables come first, then the system table, in the order the script lists them.
        QCOMPARE(ChildCaptions(tables), (QStringList{QStringLiteral("Customers"), QStringLiteral("Orders"), QStringLiteral("sysobjects")}));
        // Each object node keeps its kind under TfrmManager::KindRole.
        QCOMPARE(tables->child(0)->data(0, TfrmManager::KindRole).toInt(), ObjectKind::Table);
        manager->TreeView()->setCurrentItem(tables);
        QCOMPARE(manager->TabCaption(), QStringLiteral("PLUTO\\Demo"));
        QCOMPARE(manager->CurrentExplorer()->Title(), QStringLiteral("Tables Explorer"));
        // The info line counts the three tables now listed under the node.
        QCOMPARE(manager->ListViewInfo()->text(), QStringLiteral("Tables: 3 item(s)"));
    }

    // Each row gives the scripted role bits and the server version, with the expected root
    // branches, Management children and folder count under Demo. Security appears only with
    // SecurityAdmin; the SysAdmin row adds the third Management node and the SecurityAdmin row the
    // fourth; version 8 lists one folder fewer.
    void rolesDecideTheBranches_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("rootChildren");
        QTest::addColumn<QStringList>("management");
        QTest::addColumn<int>("databaseFolders");
        const QStringList both = {QStringLiteral("Databases"), QStringLiteral("Management")};
        QTest::newRow("no roles") << 0 << 16 << both << QStringList{QStringLiteral("Locks"), QStringLiteral("Processes")} << 9;
        QTest::newRow("sysadmin only") << int(RoleFlag::SysAdmin) << 16 << both
                                       << QStringList{QStringLiteral("Locks"), QStringLiteral("Processes"), QStringLiteral("SQL Server Agent")} << 9;
        QTest::newRow("securityadmin only") << int(RoleFlag::SecurityAdmin) << 16
                                            << (both + QStringList{QStringLiteral("Security")})
                                            << QStringList{QStringLiteral("Locks"), QStringLiteral("Processes"), QStringLiteral("SQL Server Logs")} << 9;
        QTest::newRow("7.0 has no functions") << 0 << 8 << both << QStringList{QStringLiteral("Locks"), QStringLiteral("Processes")} << 8;
    }

    void rolesDecideTheBranches()
    {
        QFETCH(int, roles);
        QFETCH(int, version);
        QFETCH(QStringList, rootChildren);
        QFETCH(QStringList, management);
        QFETCH(int, databaseFolders);
        // The roles must be in the script before OpenManager, because the session is built from
        // the script at that point.
        script.roles = std::uint8_t(roles);
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection(version));
        QVERIFY(manager);
        QCOMPARE(ChildCaptions(manager->RootNode()), rootChildren);
        QCOMPARE(ChildCaptions(manager->FindNode({QStringLiteral("Management")})), management);
        QTreeWidgetItem* demo = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")});
        demo->setExpanded(true);
        QCOMPARE(demo->childCount(), databaseFolders);
    }

    // A folder's contents are requested on its first expansion only. Collapsing and expanding
    // again reuses them, even when the list came back empty, while Refresh requests them again and
    // keeps the folder expanded.
    void expandingAsksOnceAndRefreshAsksAgain()
    {
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        // Demo must be expanded first so that its folder nodes exist for FindNode.
        QTreeWidgetItem* views = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")});
        views->setExpanded(true);
        views = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Views")});
        views->setExpanded(true);
        views->setExpanded(false);
        views->setExpanded(true);
        // Exactly one request under this key, despite two expansions.
        QCOMPARE(calls.value(QStringLiteral("26:Demo")), 1);
        QCOMPARE(views->childCount(), 1);

        // An empty folder is not asked again either.
        QTreeWidgetItem* rules = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Rules")});
        rules->setExpanded(true);
        rules->setExpanded(false);
        rules->setExpanded(true);
        // The script has nothing for this folder, and it is still asked only once.
        QCOMPARE(calls.value(QStringLiteral("32:Demo")), 1);

        manager->TreeView()->setCurrentItem(views);
        // Refresh acts on the current item, which is why the Views node is selected first.
        manager->actRefresh()->trigger();
        QCOMPARE(calls.value(QStringLiteral("26:Demo")), 2);
        QVERIFY(views->isExpanded());
    }

    // A folder selected before it was listed shows zero items. Expanding it later lists the tables
    // and updates the info line without a second selection, and the folder is asked only once.
    void aSelectedFolderShowsItsChildrenOnceExpanded()
    {
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")})->setExpanded(true);
        QTreeWidgetItem* tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        manager->TreeView()->setCurrentItem(tables); // selected before anything was listed
        QCOMPARE(manager->ListViewInfo()->text(), QStringLiteral("Tables: 0 item(s)"));
        tables->setExpanded(true);
        QCOMPARE(manager->ListViewInfo()->text(), QStringLiteral("Tables: 3 item(s)"));
        QCOMPARE(calls.value(QStringLiteral("24:Demo")), 1);
    }

    // A listing failure in the tree is shown once, and refreshing the same folder shows it again.
    void failedRelistIsShownEvenWhenTheExplorerLoads()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        QTreeWidgetItem* demo = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")});
        demo->setExpanded(true);
        QTreeWidgetItem* tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        manager->TreeView()->setCurrentItem(tables);
        // Boxes from the first manager's setup are cleared, so the counts below cover only the
        // failing manager.
        boxes.boxes.clear();
        // The session of this manager is the fake made from the script at connect time; a second
        // manager gets the failing one.
        script.failFolderWith = QStringLiteral("Cannot get objects of database 'Demo': Login failed");
        TfrmManager* second = main->OpenManager(Connection());
        QVERIFY(second);
        QTreeWidgetItem* demo2 = second->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")});
        demo2->setExpanded(true);
        QTreeWidgetItem* tables2 = second->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        // Expanding Tables with the failing session shows the script's message in one box and
        // leaves the folder empty.
        tables2->setExpanded(true);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.last().text, script.failFolderWith);
        QCOMPARE(tables2->childCount(), 0);
        second->TreeView()->setCurrentItem(tables2);
        // Refresh returns false and raises a second box with the same text.
        QVERIFY(!second->Refresh());
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.last().text, script.failFolderWith);
    }

    // The view type is kept in ObjectsViewType: the system-objects action sets 1 and the
    // user-objects action sets 2. Each trigger lists the databases again and makes the root
    // current.
    void filterTogglesRefreshAndPersist()
    {
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        const int before = calls.value(QStringLiteral("4:"));
        manager->actShowSysObjects()->trigger();
        QCOMPARE(manager->SystemObjectFilter(), 1);
        QCOMPARE(int(main->AppOptions().ObjectsViewType), 1);
        // The count under '4:' must grow, which shows the trigger asked the session again.
        QVERIFY(calls.value(QStringLiteral("4:")) > before);
        // With the system filter only master is left under Databases; with the user filter only
        // Demo is left.
        QCOMPARE(ChildCaptions(manager->FindNode({QStringLiteral("Databases")})), QStringList{QStringLiteral("master")});
        QCOMPARE(manager->TreeView()->currentItem(), manager->RootNode());

        // The button pressed last wins.
        manager->actShowUserObjects()->trigger();
        QCOMPARE(manager->SystemObjectFilter(), 2);
        // The two actions exclude each other: checking one unchecks the other.
        QVERIFY(!manager->actShowSysObjects()->isChecked());
        QCOMPARE(ChildCaptions(manager->FindNode({QStringLiteral("Databases")})), QStringList{QStringLiteral("Demo")});

        // The next manager starts with it, and it survives a restart.
        TfrmManager* next = main->OpenManager(Connection());
        // A manager opened later starts from the option value, with its action already checked.
        QCOMPARE(next->SystemObjectFilter(), 2);
        QVERIFY(next->actShowUserObjects()->isChecked());
        // Closing the main window saves the options, so a separate TOptions loaded from the
        // default subkey sees 2.
        main->close();
        TOptions reloaded;
        reloaded.SetSubKey(TOptions::DefaultSubKey());
        QVERIFY(reloaded.Load());
        QCOMPARE(int(reloaded.ObjectsViewType), 2);
        // Saving 0 back leaves the stored options unfiltered for later runs.
        reloaded.ObjectsViewType = 0;
        QVERIFY(reloaded.Save());
    }

    // DeleteTable asks about the current table. With No it returns true and nothing is dropped;
    // with Yes the session drops the table, its node is removed and the parent folder becomes
    // current.
    void deletingATableAsksThenDropsAndRemovesTheNode()
    {
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")})->setExpanded(true);
        QTreeWidgetItem* tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        tables->setExpanded(true);
        manager->TreeView()->setCurrentItem(tables->child(0));
        {
            ScriptedQuestions questions({QMessageBox::No});
            QVERIFY(manager->DeleteTable());
            QCOMPARE(questions.asked, QStringList{QStringLiteral("Delete table 'Customers' ?")});
            QVERIFY(deleted.isEmpty());
        }
        {
            ScriptedQuestions questions({QMessageBox::Yes});
            QVERIFY(manager->DeleteTable());
            // The fake records the drop as the database, a number, the owner and the name joined
            // by '|'.
            QCOMPARE(deleted, QStringList{QStringLiteral("Demo|25|dbo|Customers")});
            QCOMPARE(ChildCaptions(tables), (QStringList{QStringLiteral("Orders"), QStringLiteral("sysobjects")}));
            QCOMPARE(manager->TreeView()->currentItem(), tables);
        }
    }

    // New, Properties, Delete and Detach on the Command menu, enabled by the node's kind; typed
    // characters do nothing; the Delete key deletes; only databases and deep nodes can be dragged.
    void treeCommandsKeysAndDragging()
    {
        test_support::RecordingMessageBox boxes;
        // master is scripted as a database the login cannot manage; the last check uses it for the
        // properties message.
        script.unmanageable = {QStringLiteral("master")};
        script.objects[ObjectKind::ViewsFolder] = {{QStringLiteral("OrderTotals"), QStringLiteral("dbo"), ObjectKind::View}};
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        QTreeWidget* tree = manager->TreeView();
        // Every manager command must be on the Command menu, and a failure names the missing
        // action.
        for (QAction* command : manager->ManagerCommands())
            QVERIFY2(manager->CommandMenu()->actions().contains(command), qPrintable(command->text()));

        // One row per node: which actions are enabled while that node is current, and whether it
        // can be dragged.
        struct Case {
            QStringList path;
            bool create, properties, remove, detach, drag;
        };
        // An empty path finds the root. By these rows, New is enabled on Databases and on a folder
        // inside a database; Properties, Delete and dragging on the database and the view; Detach
        // on the database alone.
        const QList<Case> cases{
            {{}, false, false, false, false, false},
            {{"Databases"}, true, false, false, false, false},
            {{"Databases", "Demo"}, false, true, true, true, true},
            {{"Databases", "Demo", "Views"}, true, false, false, false, false},
            {{"Databases", "Demo", "Views", "OrderTotals"}, false, true, true, false, true},
            {{"Management", "Locks"}, false, false, false, false, false},
        };
        for (const Case& c : cases) {
            // Each ancestor is expanded so the nodes below it are loaded before FindNode looks for
            // the full path.
            for (int depth = 1; depth < c.path.size(); ++depth)
                manager->FindNode(c.path.mid(0, depth))->setExpanded(true);
            QTreeWidgetItem* node = manager->FindNode(c.path);
            QVERIFY2(node, qPrintable(c.path.join(u'/')));
            tree->setCurrentItem(node);
            const QString at = c.path.join(u'/');
            QCOMPARE(manager->actCreateNewObject()->isEnabled(), c.create);
            QCOMPARE(manager->actProperties()->isEnabled(), c.properties);
            QVERIFY2(manager->actDelete()->isEnabled() == c.remove, qPrintable(at));
            QVERIFY2(manager->actDetach()->isEnabled() == c.detach, qPrintable(at));
            QVERIFY2(bool(node->flags() & Qt::ItemIsDragEnabled) == c.drag, qPrintable(at));
        }

        // A letter does not move the selection to the node it starts.
        QTreeWidgetItem* demo = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")});
        tree->setCurrentItem(demo);
        // A stock tree view would move to the next item starting with 'm', here master; the
        // manager keeps Demo current.
        QTest::keyClicks(tree, QStringLiteral("m"));
        QCOMPARE(tree->currentItem(), demo);
        {
            ScriptedQuestions questions({QMessageBox::No});
            // The Delete key raises the database delete question; answering No drops nothing.
            QTest::keyClick(tree, Qt::Key_Delete);
            QCOMPARE(questions.asked, QStringList{QStringLiteral("Delete database 'Demo' ?")});
        }
        {
            ScriptedQuestions questions({QMessageBox::Yes});
            // Detach asks its own question and, on Yes, the session records 'detach|Demo'.
            manager->actDetach()->trigger();
            QCOMPARE(questions.asked, QStringList{QStringLiteral("Detach database 'Demo' ?")});
            QCOMPARE(deleted, QStringList{QStringLiteral("detach|Demo")});
        }

        // Properties are not opened for a database the login cannot manage.
        manager->FindNode({QStringLiteral("Databases"), QStringLiteral("master")})->setExpanded(true);
        // The script's views are keyed by folder kind only, so master's Views folder lists
        // OrderTotals too.
        manager->FindNode({QStringLiteral("Databases"), QStringLiteral("master"), QStringLiteral("Views")})->setExpanded(true);
        tree->setCurrentItem(manager->FindNode({QStringLiteral("Databases"), QStringLiteral("master"), QStringLiteral("Views"), QStringLiteral("OrderTotals")}));
        boxes.boxes.clear();
        // Properties is refused for a view in master, with one message box that names the
        // database.
        manager->actProperties()->trigger();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot show the properties: the login cannot manage database 'master'."));
    }

    // Enter and a double click on a leaf run the explorer's default command while it is enabled;
    // without one, Enter expands or collapses the node, and a double click on a folder only expands.
    void enterAndDoubleClickRunTheDefaultCommand()
    {
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        // The window is shown so the tree has geometry for the item rectangle and the mouse
        // clicks.
        main->show();
        QTreeWidget* tree = manager->TreeView();
        manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")})->setExpanded(true);
        QTreeWidgetItem* tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        tables->setExpanded(true);
        QTreeWidgetItem* customers = tables->child(0);
        tree->setCurrentItem(customers);
        TfrmObjectExplorer* explorer = manager->CurrentExplorer();
        QVERIFY(explorer);
        int runs = 0;
        // The explorer's command menu gets a counting action. Tagging its data with
        // DefaultCommandTag makes it the command that Enter and a double click run; 'Other' stays
        // untagged.
        QAction* open = explorer->CmdMenu()->addAction(QStringLiteral("Open"), [&runs] { ++runs; });
        explorer->CmdMenu()->addAction(QStringLiteral("Other"));
        open->setData(TfrmObjectExplorer::DefaultCommandTag);

        // Return on the Customers leaf runs the default command once.
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(runs, 1);
        QVERIFY(QTest::qWaitForWindowExposed(tree));
        tree->scrollToItem(customers);
        const QRect rect = tree->visualItemRect(customers);
        QVERIFY(rect.isValid());
        // A double click is a press, a release and a press that the view sees as a double click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(runs, 2);
        // A disabled default command is not run, so Enter leaves the count at 2.
        open->setEnabled(false);
        QTest::keyClick(tree, Qt::Key_Enter);
        QCOMPARE(runs, 2);

        // A folder's explorer has no default command here: Enter toggles it.
        tree->setCurrentItem(tables);
        QVERIFY(tables->isExpanded());
        // Tables is still expanded from earlier; with no default command, Return collapses it and
        // a second Return expands it again.
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(!tables->isExpanded());
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(tables->isExpanded());
        QCOMPARE(runs, 2);
    }

    // With no explorer command tagged as default, Enter on a table calls the data window factory
    // with the database, name and kind, and a folder opens nothing.
    void enterOnATableWithoutExplorerCommandsOpensItsData()
    {
        auto main = MakeMain();
        QStringList opened;
        main->SetDataWindowFactory([&opened](TfrmMain&, const TRegisteredConnection&, const QString& database,
                                             const QString& name, int kind) {
            // Records 'database/name/kind' for each call; returning true reports that the window
            // opened.
            opened << database + u'/' + name + u'/' + QString::number(kind);
            return true;
        });
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")})->setExpanded(true);
        QTreeWidgetItem* tables = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        tables->setExpanded(true);
        // child(1) is Orders, the second scripted table.
        manager->TreeView()->setCurrentItem(tables->child(1));
        QTest::keyClick(manager->TreeView(), Qt::Key_Return);
        QCOMPARE(opened, QStringList{QStringLiteral("Demo/Orders/%1").arg(ObjectKind::Table)});
        // a folder is not opened
        manager->TreeView()->setCurrentItem(tables);
        QTest::keyClick(manager->TreeView(), Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
    }

    // Version 4 is refused: OpenManager returns null, one box shows the connection error, and no
    // child is left once the deferred deletes have run.
    void serverChildWithoutASessionFails()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        QVERIFY(!main->OpenManager(Connection(4)));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot connect to server 'PLUTO'. Version 6.5 is not supported"));
        // The failed manager child is deleted later, so DeferredDelete is flushed before
        // ChildCount is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(main->ChildCount(), 0);
    }

    // By these rows, LogNumberOf skips any leading '#' characters and reads the digits that
    // follow, stopping at the first non-digit: '##12x' gives 12 and '3 - Archive' gives 3. A
    // caption with no digits, or an empty one, gives -1.
    void logNumberOfCaptions_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("number");
        QTest::newRow("current") << QStringLiteral("#0 - Current 2026-12-12") << 0;
        QTest::newRow("three") << QStringLiteral("#3 - Archive") << 3;
        QTest::newRow("several signs") << QStringLiteral("##12x") << 12;
        QTest::newRow("no sign") << QStringLiteral("3 - Archive") << 3;
        QTest::newRow("no digits") << QStringLiteral("#x") << -1;
        QTest::newRow("empty") << QString() << -1;
    }

    void logNumberOfCaptions()
    {
        QFETCH(QString, caption);
        QFETCH(int, number);
        QCOMPARE(TfrmManager::LogNumberOf(caption), number);
    }
};

// The .moc include below is needed because ManagerTest uses Q_OBJECT and is defined in this source
// file.
TESSALY_SHELL_TEST_MAIN(ManagerTest)
#include "manager_test.moc"
