// The login dialog, the permissions page and the server properties dialog as a user drives them,
// on the in-process sandbox. With TESSALY_SHOTS_DIR set, each flow leaves a picture of its window.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "sandbox/engine/instance.h"
#include "security/widgets/database_principal_dialogs.h"
#include "security/widgets/login_dialog.h"
#include "security/widgets/permissions_grid_model.h"
#include "security/widgets/permissions_page.h"
#include "security/widgets/server_properties_dialog.h"
#include "security/widgets/users_list.h"
#include "support/recording_message_box.h"

using namespace tessaly;

namespace {

// The sa password the sandbox is opened with and that connect() logs in with.
const QString SaPassword = QStringLiteral("Sandbox-Pa55!");

// Saves the window as name.png in TESSALY_SHOTS_DIR only when that variable is set; otherwise
// nothing happens.
void shoot(QWidget* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("TESSALY_SHOTS_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// Returns the first top-level item whose column 0 text matches exactly, or nullptr when none does.
QTreeWidgetItem* itemNamed(QTreeWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// A session whose server reports an authentication mode the dialog does not know.
class UnknownModeSession : public TSQLServer2000 {
public:
    using TSQLServer2000::TSQLServer2000;
    // Always reports the Unknown mode and audit level 0 without asking the server.
    bool GetIntegratedSecurity(int& mode, int& auditLevel) override
    {
        mode = SecurityMode::Unknown;
        auditLevel = 0;
        return true;
    }
};

} // namespace

// QTest runs the slots in the order they are declared, all against one sandbox instance in a
// temporary folder, so the logins, users and roles one slot creates are still there for the later
// ones.
class SecurityWidgetsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::shared_ptr<sandbox::Instance> instance;
    std::unique_ptr<TSQLServer2000> admin;

    // Every connect gets a fresh sandbox session from the factory, which keeps its own copy of the
    // instance pointer. The session is returned even when connecting fails, so callers check
    // Connected().
    template <class Session = TSQLServer2000>
    std::unique_ptr<Session> connect()
    {
        auto session = std::make_unique<Session>([inst = instance](const sql::ConnectOptions& options) {
            auto opened = inst->newSession(true);
            opened->open(options);
            return opened;
        });
        session->TakeConnection(QStringLiteral("sandbox"), QStringLiteral("sa"), SaPassword, false);
        session->Connect();
        return session;
    }

    // Runs the query as admin and returns the trimmed first column of each row; result rows are
    // numbered from 1.
    QStringList rows(const QString& query)
    {
        QStringList out;
        const auto result = admin->ServerObject()->ExecuteWithResults(query);
        for (int r = 1; r <= result.Rows(); ++r)
            out << result.GetColumnString(r, 1).trimmed();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        instance = sandbox::Instance::open(dir.path(), SaPassword);
        admin = connect();
        QVERIFY(admin->Connected());
        // Shop is set up with bob's SELECT on Orders granted and INSERT denied, which the
        // permissions test expects to find.
        QVERIFY(admin->ExecuteSQL(QStringLiteral("master"), QStringLiteral("CREATE DATABASE Shop\nEXEC sp_addlogin N'bob', N'Bob-Pa55'")));
        QVERIFY(admin->ExecuteSQL(QStringLiteral("Shop"), QStringLiteral("CREATE TABLE Orders (id int)\nEXEC sp_grantdbaccess N'bob'\n"
                                                                         "EXEC sp_addrole N'clerks'\nGRANT SELECT ON Orders TO bob\n"
                                                                         "DENY INSERT ON Orders TO bob")));
    }

    void loginDialogCreatesASqlLoginWithADefaultDatabaseAndARole()
    {
        test_support::RecordingMessageBox boxes;
        TfrmLoginDialog dialog;
        dialog.SetSession(admin.get());
        dialog.SetNewMode(true);
        // Supplies the retyped password when focus leaves the password box; its case differs,
        // which confirmation ignores.
        dialog.AskConfirmation = [] { return std::optional<QString>(QStringLiteral("CAROL-pa55")); };
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // OK starts disabled because nothing has been entered yet.
        QVERIFY(!dialog.btnOk()->isEnabled());

        // Another page without a name is refused.
        dialog.PageControl()->setCurrentIndex(1);
        // Switching pages without a login name is undone, leaving page 0 current, and shows
        // exactly one message.
        QCOMPARE(dialog.PageControl()->currentIndex(), 0);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Login name is required."));

        dialog.rbSQLServerAuth()->click();
        QTest::keyClicks(dialog.Name(), QStringLiteral("carol"));
        dialog.Password()->setFocus();
        QTest::keyClicks(dialog.Password(), QStringLiteral("Carol-Pa55"));
        dialog.Name()->setFocus(); // leaving the password asks for its confirmation
        QVERIFY2(dialog.Model()->PasswordConfirmed, qPrintable(QStringLiteral("%1 %2 %3 [%4]").arg(dialog.Model()->WindowsAuthentication).arg(dialog.Model()->PasswordChanged).arg(dialog.Password()->isEnabled()).arg(dialog.Model()->Password)));
        dialog.cbDatabases()->setCurrentText(QStringLiteral("Shop"));
        // setCurrentText does not emit textActivated, so the signal is emitted here to run the
        // dialog's handler the way a user's pick would.
        emit dialog.cbDatabases()->textActivated(QStringLiteral("Shop"));
        shoot(&dialog, QStringLiteral("login-general"));

        dialog.PageControl()->setCurrentIndex(1);
        QTreeWidgetItem* shop = itemNamed(dialog.lvDatabases(), QStringLiteral("Shop"));
        QVERIFY(shop);
        // The Shop row already shows carol as the name of the user it would create.
        QCOMPARE(shop->text(1), QStringLiteral("carol"));
        dialog.lvDatabases()->setCurrentItem(shop);
        shop->setCheckState(0, Qt::Checked);
        QTreeWidgetItem* clerks = itemNamed(dialog.lvDbRoles(), QStringLiteral("clerks"));
        QVERIFY(clerks);
        clerks->setCheckState(0, Qt::Checked);
        QTreeWidgetItem* pub = itemNamed(dialog.lvDbRoles(), QStringLiteral("public"));
        pub->setCheckState(0, Qt::Unchecked);
        // Public is checked again right away, so it cannot be dropped.
        QCOMPARE(itemNamed(dialog.lvDbRoles(), QStringLiteral("public"))->checkState(0), Qt::Checked);
        shoot(&dialog, QStringLiteral("login-databases"));

        QVERIFY(dialog.btnOk()->isEnabled());
        QTest::mouseClick(dialog.btnOk(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(rows(QStringLiteral("SELECT dbname FROM master.dbo.syslogins WHERE name = N'carol'")), QStringList{QStringLiteral("Shop")});
        // The membership query lists only clerks, though public is checked too.
        QCOMPARE(rows(QStringLiteral("SELECT r.name FROM Shop.dbo.sysmembers m JOIN Shop.dbo.sysusers u ON u.uid = m.memberuid "
                                     "JOIN Shop.dbo.sysusers r ON r.uid = m.groupuid WHERE u.name = N'carol'")),
                 QStringList{QStringLiteral("clerks")});
        // Still the one message from the refused page switch, so applying raised none.
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void permissionsGridShowsAGrantADenyAndEmptyCells()
    {
        TfrmPermissions page(nullptr, admin.get());
        page.resize(760, 260);
        page.SetObject(ObjectKind::Table, QStringLiteral("Shop"), QStringLiteral("Orders"), QStringLiteral("dbo"));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.LoadPermissions());
        QAbstractItemModel* model = page.grdPermissions()->model();
        int bob = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 1).data().toString() == QLatin1String("bob"))
                bob = r;
        QVERIFY(bob >= 0);
        // The state image is read through Qt::UserRole: for bob, SELECT in column 3 is granted,
        // INSERT in column 4 denied and UPDATE in column 5 not set.
        QCOMPARE(model->index(bob, 3).data(Qt::UserRole).toInt(), GridImage::Granted);
        QCOMPARE(model->index(bob, 4).data(Qt::UserRole).toInt(), GridImage::Denied);
        QCOMPARE(model->index(bob, 5).data(Qt::UserRole).toInt(), GridImage::NotSet);
        // Update stays disabled until a cell changes.
        QVERIFY(!page.actUpdatePermissions()->isEnabled());
        shoot(&page, QStringLiteral("permissions-grid"));

        // A click on UPDATE grants it; the page is modified until the update.
        const QRect cell = page.grdPermissions()->visualRect(model->index(bob, 5));
        // The click goes to the viewport at the centre of bob's UPDATE cell, as a user's click
        // would.
        QTest::mouseClick(page.grdPermissions()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(model->index(bob, 5).data(Qt::UserRole).toInt(), GridImage::Granted);
        QVERIFY(page.actUpdatePermissions()->isEnabled());
        // Show-all is disabled while changes are pending.
        QVERIFY(!page.actShowAll()->isEnabled());
        // Answers Yes to any question the update asks.
        page.Ask = [](const QString&, bool, bool) { return TQuestionAnswer::Yes; };
        page.actUpdatePermissions()->trigger();
        QVERIFY(!page.IsModified());
        // Bob's granted actions are now two, and the deny on INSERT is not among them.
        QCOMPARE(rows(QStringLiteral("SELECT p.action FROM Shop.dbo.sysprotects p WHERE p.uid = USER_ID(N'bob') AND p.protecttype = 205 "
                                     "ORDER BY p.action")).join(u','),
                 QStringLiteral("193,197"));
    }

    void userDialogTicksARoleKeepsPublicAndCreatesTheUser()
    {
        test_support::RecordingMessageBox boxes;
        QVERIFY(admin->ExecuteSQL(QStringLiteral("master"), QStringLiteral("EXEC sp_addlogin N'dora', N'Dora-Pa55'")));
        TfrmUserDialog dialog;
        dialog.SetSession(admin.get(), QStringLiteral("Shop"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.btnOk()->isEnabled());
        // Public heads the role list and starts checked.
        QCOMPARE(dialog.lvRoles()->topLevelItem(0)->text(0), QStringLiteral("public"));
        QCOMPARE(dialog.lvRoles()->topLevelItem(0)->checkState(0), Qt::Checked);

        dialog.cbLoginNames()->setCurrentText(QStringLiteral("dora"));
        // As in the login dialog, the signal is emitted by hand; picking a login fills the user
        // name with the same name.
        emit dialog.cbLoginNames()->textActivated(QStringLiteral("dora"));
        QCOMPARE(dialog.UserName()->text(), QStringLiteral("dora"));
        QVERIFY(dialog.btnOk()->isEnabled());
        // A blank user name is refused.
        dialog.UserName()->clear();
        QTest::keyClicks(dialog.UserName(), QStringLiteral("  "));
        // A user name made only of blanks disables OK.
        QVERIFY(!dialog.btnOk()->isEnabled());
        dialog.UserName()->clear();
        // The trailing blank is trimmed, so the user is created as dora_u.
        QTest::keyClicks(dialog.UserName(), QStringLiteral("dora_u "));

        QTreeWidgetItem* clerks = itemNamed(dialog.lvRoles(), QStringLiteral("clerks"));
        QVERIFY(clerks);
        clerks->setCheckState(0, Qt::Checked);
        dialog.lvRoles()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        // Public cannot be unchecked here either.
        QCOMPARE(dialog.lvRoles()->topLevelItem(0)->checkState(0), Qt::Checked);
        shoot(&dialog, QStringLiteral("user-dialog"));

        QTest::mouseClick(dialog.btnOk(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(rows(QStringLiteral("SELECT r.name FROM Shop.dbo.sysmembers m JOIN Shop.dbo.sysusers u ON u.uid = m.memberuid "
                                     "JOIN Shop.dbo.sysusers r ON r.uid = m.groupuid WHERE u.name = N'dora_u'")),
                 QStringList{QStringLiteral("clerks")});
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void roleDialogSwitchesBetweenMembersAndPassword()
    {
        test_support::RecordingMessageBox boxes;
        TfrmRoleDialog dialog;
        dialog.SetSession(admin.get(), QStringLiteral("Shop"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Standard Role is the default type; it shows the members list and hides the password
        // group.
        QCOMPARE(dialog.cbRoleType()->currentText(), QStringLiteral("Standard Role"));
        QVERIFY(dialog.UsersList()->isVisible());
        QVERIFY(!dialog.PasswordGroup()->isVisible());
        QTreeWidget* users = dialog.UsersList()->lvUsers();
        // dbo is never offered as a member.
        QVERIFY(!itemNamed(users, QStringLiteral("dbo")));
        QTest::keyClicks(dialog.RoleName(), QStringLiteral("packers"));
        // A standard role needs at least one member before OK is enabled.
        QVERIFY(!dialog.btnOk()->isEnabled()); // no member yet
        itemNamed(users, QStringLiteral("bob"))->setCheckState(0, Qt::Checked);
        QVERIFY(dialog.btnOk()->isEnabled());
        shoot(&dialog, QStringLiteral("role-dialog-members"));

        // Index 0 is the type with a password: the password group replaces the members list, and
        // with no password entered OK stays disabled. Index 1 goes back to the standard type, with
        // bob still ticked.
        dialog.cbRoleType()->setCurrentIndex(0);
        QVERIFY(!dialog.UsersList()->isVisible());
        QVERIFY(dialog.PasswordGroup()->isVisible());
        QCOMPARE(dialog.Password()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.Password()->maxLength(), 50);
        QCOMPARE(dialog.RoleName()->maxLength(), 100);
        QVERIFY(!dialog.btnOk()->isEnabled());
        dialog.cbRoleType()->setCurrentIndex(1);
        QVERIFY(dialog.btnOk()->isEnabled());
        QTest::mouseClick(dialog.btnOk(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(rows(QStringLiteral("SELECT u.name FROM Shop.dbo.sysmembers m JOIN Shop.dbo.sysusers u ON u.uid = m.memberuid "
                                     "JOIN Shop.dbo.sysusers r ON r.uid = m.groupuid WHERE r.name = N'packers'")),
                 QStringList{QStringLiteral("bob")});

        // The add-members dialog of that role offers only who is not a member yet.
        TfrmAddRoleMembers add;
        add.SetSession(admin.get(), QStringLiteral("Shop"));
        // The role name is trimmed for the label.
        add.SetRoleName(QStringLiteral(" packers "));
        QCOMPARE(add.lbRoleName()->text(), QStringLiteral("Role: packers"));
        QVERIFY(add.LoadUsers());
        add.show();
        QVERIFY(QTest::qWaitForWindowExposed(&add));
        // bob is already a member, so he is not offered again.
        QVERIFY(!itemNamed(add.UsersList()->lvUsers(), QStringLiteral("bob")));
        QVERIFY(!add.btnOk()->isEnabled());
        itemNamed(add.UsersList()->lvUsers(), QStringLiteral("guest"))->setCheckState(0, Qt::Checked);
        QVERIFY(add.btnOk()->isEnabled());
        shoot(&add, QStringLiteral("add-role-members"));
        QTest::mouseClick(add.btnOk(), Qt::LeftButton);
        QCOMPARE(add.result(), int(QDialog::Accepted));
        QCOMPARE(rows(QStringLiteral("SELECT u.name FROM Shop.dbo.sysmembers m JOIN Shop.dbo.sysusers u ON u.uid = m.memberuid "
                                     "JOIN Shop.dbo.sysusers r ON r.uid = m.groupuid WHERE r.name = N'packers' ORDER BY u.name")),
                 (QStringList{QStringLiteral("bob"), QStringLiteral("guest")}));
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void serverPropertiesOfAnUnknownModeKeepOkDisabled()
    {
        test_support::RecordingMessageBox boxes;
        auto session = connect<UnknownModeSession>();
        TfrmServerProperties dialog;
        dialog.SetSession(session.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Showing the dialog raises exactly one message about the unknown mode.
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("Unknown security mode has been detected on server: ")));
        QVERIFY(!dialog.btnOk()->isEnabled());
        // A checked id of -1 means no authentication button is selected.
        QVERIFY(dialog.Authentication()->checkedId() == -1);

        TfrmServerProperties known;
        known.SetSession(admin.get());
        known.show();
        QVERIFY(QTest::qWaitForWindowExposed(&known));
        // The sandbox reports Mixed; OK stays disabled until something changes, here the audit
        // level button with id 2.
        QCOMPARE(known.Authentication()->checkedId(), SecurityMode::Mixed);
        QVERIFY(!known.btnOk()->isEnabled());
        known.AuditLevel()->button(2)->click();
        QVERIFY(known.btnOk()->isEnabled());
        shoot(&known, QStringLiteral("server-properties"));
    }
};

// QTEST_MAIN provides main and the application object the widgets need, then runs the slots.
QTEST_MAIN(SecurityWidgetsTest)
#include "security_widgets_test.moc"
