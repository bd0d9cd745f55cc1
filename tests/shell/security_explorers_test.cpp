/*
 * Checks the explorers for users, roles, server roles and logins on the demo database, once
 * in-process and once over TDS, with the instance handling taken from DemoSandboxTest.
 * initTestCase adds the security objects that every slot reads: logins ann and bob, ann in
 * dbcreator, users ann and bobby (bobby is bob's user), role clerks, application role reporting,
 * and a table created by ann so that it is hers. Each slot opens its own manager and selects a
 * tree path to get a model explorer, then checks rows of its lists and the enabled state of its
 * command actions. rolesExplorerAndRoleMembers removes bobby from clerks and puts him back before
 * it returns.
 */
#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "sandbox/demo/demo.h"
#include "server/sql_server.h"
#include "shell/explorers/model_explorer.h"
#include "shell/manager_window.h"
#include "shell/security_windows.h"
#include "shell/server_browser.h"
#include "demo_sandbox_test_base.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"
#include "support/sandbox_daemon.h"

using namespace tessaly;

// The explorers of the security branch and of a database's users and roles, on the demo database,
// in-process and through a tessaly-sandboxd started here on a free loopback port.
class SecurityExplorersTest : public test_support::DemoSandboxTest {
    Q_OBJECT
public:
    explicit SecurityExplorersTest(bool overTds) : DemoSandboxTest(overTds) {}

private:
    // Finds the first row whose first cell equals the name. An empty list stands for "no such
    // row", which the tests use to check absence.
    static QStringList RowOf(const ExplorerList& list, const QString& name)
    {
        for (const ExplorerRow& row : list.Rows())
            if (row.cells.value(0) == name)
                return row.cells;
        return {};
    }

    // Makes the first exact match in the given column current. Server roles are matched in column
    // 1. The check fails with the sought text when nothing matches.
    static void SelectRow(QTreeWidget* view, const QString& text, int column = 0)
    {
        const auto found = view->findItems(text, Qt::MatchExactly, column);
        QVERIFY2(!found.isEmpty(), qPrintable(text));
        view->setCurrentItem(found.first());
    }

    // The path of a folder under the demo database in the manager's tree, for example Databases /
    // demo / Users.
    QStringList Folder(const QString& folder) const { return {QStringLiteral("Databases"), demo, folder}; }

private slots:
    void initTestCase()
    {
        StartDemo();
        // Server-level setup runs in master; ann's dbcreator membership is what
        // serverRoleMembersAreThoseOfTheSelectedRole expects.
        Exec(QStringLiteral("EXEC sp_addlogin N'ann', N'Ann-Pa55'\nEXEC sp_addlogin N'bob', N'Bob-Pa55'\n"
                            "EXEC sp_addsrvrolemember N'ann', N'dbcreator'"),
             QStringLiteral("master"));
        // bob is granted access under the user name bobby, so the users list shows user and login
        // apart. The CREATE TABLE grant lets ann create AnnNotes below.
        Exec(QStringLiteral("EXEC sp_grantdbaccess N'ann'\nEXEC sp_grantdbaccess N'bob', N'bobby'\nEXEC sp_addrole N'clerks'\n"
                            "EXEC sp_addrolemember N'clerks', N'ann'\nEXEC sp_addrolemember N'clerks', N'bobby'\n"
                            "EXEC sp_addrolemember N'db_datareader', N'ann'\nEXEC sp_addapprole N'reporting', N'Rep-Pa55'\n"
                            "GRANT CREATE TABLE TO ann"),
             demo);
        // Run as ann, so AnnNotes is owned by ann's user and shows as her one owned object.
        Exec(QStringLiteral("CREATE TABLE AnnNotes (id int)"), demo, QStringLiteral("ann"), QStringLiteral("Ann-Pa55"));
    }

    void cleanupTestCase() { daemon.Stop(); }

    void usersExplorerListsUsersWithTheirLoginsByFilter()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(manager, Folder(QStringLiteral("Users")));
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), QStringLiteral("Users Explorer"));
        const ExplorerList& list = explorer->Model().Pages()[0].lists[0];
        // The four cells are user name, login, "True" and kind; bobby's row pairs the user with
        // login bob.
        QCOMPARE(RowOf(list, QStringLiteral("bobby")), QStringList({"bobby", "bob", "True", "User"}));
        QCOMPARE(RowOf(list, QStringLiteral("dbo")).value(3), QStringLiteral("System"));
        QAction* create = explorer->CommandAction(ExplorerCommandId::New);
        QVERIFY(create && create->isEnabled());
        QCOMPARE(create->text(), QStringLiteral("New ..."));
        QCOMPARE(create->toolTip(), QStringLiteral("New User"));
        QCOMPARE(create->statusTip(), QStringLiteral("Create new database user"));

        // Filter 2 keeps user objects only, as the checks below show: every remaining row is of
        // kind User and dbo is gone. Refresh reloads the same list object that list still refers
        // to.
        manager->SetSystemObjectFilter(2);
        manager->Refresh();
        QCOMPARE(Column(list, 3), QStringList(list.Rows().size(), QStringLiteral("User")));
        QVERIFY(RowOf(list, QStringLiteral("dbo")).isEmpty());
        QVERIFY(!RowOf(list, QStringLiteral("ann")).isEmpty());
        // The filter is set back to 0 before the slot ends.
        manager->SetSystemObjectFilter(0);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void userExplorerShowsOwnedObjectsAndRoles()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(manager, Folder(QStringLiteral("Users")) + QStringList{QStringLiteral("ann")});
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), QStringLiteral("User Explorer"));
        QList<ExplorerPage>& pages = explorer->Model().Pages();
        QCOMPARE(pages[0].caption, QStringLiteral("Owned Objects"));
        // Only the first three cells (name, type, owner kind) are compared.
        QCOMPARE(RowOf(pages[0].lists[0], QStringLiteral("AnnNotes")).mid(0, 3), QStringList({"AnnNotes", "Table", "User"}));
        QCOMPARE(pages[0].lists[0].Rows().size(), 1);
        const int roles = explorer->Model().PageIndex(QStringLiteral("Roles"));
        // The roles page is made current before its list is read.
        explorer->PageControl()->setCurrentIndex(roles);
        // Exactly ann's two roles, in this order: the one she was added to and db_datareader.
        QCOMPARE(Column(pages[roles].lists[0], 0), (QStringList{QStringLiteral("clerks"), QStringLiteral("db_datareader")}));
        QVERIFY(explorer->Model().PageIndex(QStringLiteral("Permissions")) > 0);
        QVERIFY(explorer->CommandAction(ExplorerCommandId::Delete)->isEnabled());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void rolesExplorerAndRoleMembers()
    {
        test_support::RecordingMessageBox boxes;
        // One Yes answers the confirmation asked by the remove action.
        test_support::ScriptedQuestions questions({QMessageBox::Yes});
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(manager, Folder(QStringLiteral("Roles")));
        QVERIFY(explorer);
        const ExplorerList& roles = explorer->Model().Pages()[0].lists[0];
        // The role cells are name, User or System, and Standard or Application.
        QCOMPARE(RowOf(roles, QStringLiteral("clerks")), QStringList({"clerks", "User", "Standard"}));
        QCOMPARE(RowOf(roles, QStringLiteral("reporting")), QStringList({"reporting", "User", "Application"}));
        QCOMPARE(RowOf(roles, QStringLiteral("db_owner")), QStringList({"db_owner", "System", "Standard"}));
        QCOMPARE(explorer->CommandAction(ExplorerCommandId::New)->toolTip(), QStringLiteral("New Role"));

        explorer = Select(manager, Folder(QStringLiteral("Roles")) + QStringList{QStringLiteral("clerks")});
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), QStringLiteral("Role Explorer"));
        const ExplorerList& members = explorer->Model().Pages()[0].lists[0];
        QCOMPARE(Column(members, 0), (QStringList{QStringLiteral("ann"), QStringLiteral("bobby")}));
        QAction* add = explorer->CommandAction(ExplorerCommandId::AddRoleMember);
        QAction* remove = explorer->CommandAction(ExplorerCommandId::RemoveRoleMember);
        QVERIFY(add->isEnabled());
        // Remove needs a selected member row; Add is enabled as soon as the role is shown.
        QVERIFY(!remove->isEnabled()); // nothing selected yet
        SelectRow(explorer->ListViews(0).first(), QStringLiteral("bobby"));
        QVERIFY(remove->isEnabled());
        // After confirmation bobby is removed. The explorer is then fetched again from the manager
        // rather than reusing the old pointer.
        remove->trigger();
        QCOMPARE(questions.asked, QStringList{QStringLiteral("Remove role member 'bobby' ?")});
        explorer = qobject_cast<TfrmModelExplorer*>(manager->CurrentExplorer());
        QCOMPARE(Column(explorer->Model().Pages()[0].lists[0], 0), QStringList{QStringLiteral("ann")});
        // With the selected member gone nothing is selected, so Remove is off again.
        QVERIFY(!explorer->CommandAction(ExplorerCommandId::RemoveRoleMember)->isEnabled());

        // An application role lists no members and takes none.
        explorer = Select(manager, Folder(QStringLiteral("Roles")) + QStringList{QStringLiteral("reporting")});
        QVERIFY(explorer);
        QVERIFY(explorer->Model().Pages()[0].lists[0].Rows().isEmpty());
        QVERIFY(!explorer->CommandAction(ExplorerCommandId::AddRoleMember)->isEnabled());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        // Puts bobby back in clerks so that the membership built in initTestCase holds for the
        // slots after this one.
        Exec(QStringLiteral("EXEC sp_addrolemember N'clerks', N'bobby'"), demo);
    }

    void serverRoleMembersAreThoseOfTheSelectedRole()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(manager, {QStringLiteral("Security"), QStringLiteral("Server Roles")});
        QVERIFY(explorer);
        const int membersPage = explorer->Model().PageIndex(QStringLiteral("Members"));
        explorer->PageControl()->setCurrentIndex(membersPage);
        // Opening the members page with no role selected yields one information box and no list.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, MessageBoxKind::Information);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Select server role."));

        explorer->PageControl()->setCurrentIndex(0);
        // Role names are matched in column 1 of the server roles list.
        SelectRow(explorer->ListViews(0).first(), QStringLiteral("dbcreator"), 1);
        explorer->PageControl()->setCurrentIndex(membersPage);
        QCOMPARE(Column(explorer->Model().Pages()[membersPage].lists[0], 0), QStringList{QStringLiteral("ann")});
        explorer->PageControl()->setCurrentIndex(0);
        SelectRow(explorer->ListViews(0).first(), QStringLiteral("sysadmin"), 1);
        explorer->PageControl()->setCurrentIndex(membersPage);
        // Only sa is required among sysadmin members, because the instance may list others.
        const QStringList admins = Column(explorer->Model().Pages()[membersPage].lists[0], 0);
        QVERIFY(admins.contains(QStringLiteral("sa")));
        QVERIFY(!admins.contains(QStringLiteral("ann")));
        // Still the single box from the first page switch: choosing a role before switching adds
        // none.
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void deletingALoginTakesItsRowWithoutReading()
    {
        test_support::RecordingMessageBox boxes;
        test_support::ScriptedQuestions questions({QMessageBox::Yes});
        // Logins made before the explorer reads its list: gone is deleted through it, later is
        // dropped behind its back.
        Exec(QStringLiteral("EXEC sp_addlogin N'gone', N'Gone-Pa55'\nEXEC sp_addlogin N'later', N'Later-Pa55'"), QStringLiteral("master"));
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(manager, {QStringLiteral("Security"), QStringLiteral("Logins")});
        QVERIFY(explorer);
        const ExplorerList& logins = explorer->Model().Pages()[0].lists[0];
        QVERIFY(!RowOf(logins, QStringLiteral("gone")).isEmpty());
        // A login made elsewhere after the list was read stays unseen: the list is not read again.
        Exec(QStringLiteral("EXEC sp_droplogin N'later'\nEXEC sp_addlogin N'newcomer', N'New-Pa55'"), QStringLiteral("master"));
        SelectRow(explorer->ListViews(0).first(), QStringLiteral("gone"));
        // Delete acts on the selected row and asks first; the one scripted Yes confirms it.
        explorer->CommandAction(ExplorerCommandId::Delete)->trigger();
        QCOMPARE(questions.asked, QStringList{QStringLiteral("Delete login 'gone' ?")});
        // The row leaves both the model's list and the list view.
        QVERIFY(RowOf(logins, QStringLiteral("gone")).isEmpty());
        QVERIFY(explorer->ListViews(0).first()->findItems(QStringLiteral("gone"), Qt::MatchExactly).isEmpty());
        // later stays and newcomer is absent, which shows the list was not read again after the
        // delete.
        QVERIFY(!RowOf(logins, QStringLiteral("later")).isEmpty());
        QVERIFY(RowOf(logins, QStringLiteral("newcomer")).isEmpty());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }
};

int main(int argc, char** argv)
{
    return tessaly::test_support::RunShellTest(argc, argv, [](int c, char** v) {
        SecurityExplorersTest inProcess(false);
        SecurityExplorersTest overTds(true);
        const int first = QTest::qExec(&inProcess, c, v);
        return first | QTest::qExec(&overTds, c, v);
    });
}
#include "security_explorers_test.moc"
