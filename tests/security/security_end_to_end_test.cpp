// End to end over TDS: tessaly-sandboxd serves an instance, Tessaly's own operations make a login
// and change its permissions, and FreeTDS's tsql, logged in as that login, sees what the server
// allows and refuses.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "foundation/message_box.h"
#include "sandbox/demo/demo.h"
#include "security/login_dialog_model.h"
#include "security/permissions_editor.h"
#include "server/sql_server.h"
#include "support/freetds_tool.h"
#include "support/sandbox_daemon.h"

using namespace tessaly;
using namespace tessaly::test_support;

namespace {

// The sa password the daemon is started with, which the admin session uses to log in.
const QString SaPassword = QStringLiteral("Sandbox-Pa55!");

// Each test gets its own daemon on a fresh temporary instance, an sa session over TDS with the
// demo database loaded, and a hook that collects message-box text.
class SecurityEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        // If the daemon cannot start, the test fails with the daemon's error text.
        ASSERT_TRUE(daemon.Start(QStringLiteral(TESSALY_SANDBOXD_PATH), dir.filePath(QStringLiteral("instance")), SaPassword, &error))
            << error.toStdString();
        // Host and port joined by a comma, with the port taken from the daemon.
        server = QStringLiteral("127.0.0.1,%1").arg(daemon.Port());
        admin.TakeConnection(server, QStringLiteral("sa"), SaPassword, false);
        ASSERT_TRUE(admin.Connect()) << admin.ErrorMessage().toStdString();
        QString demoError;
        // The demo script runs over the admin session's own connection, so the demo database
        // exists before any test step.
        ASSERT_TRUE(sandbox::runDemoScript(admin.ServerObject()->connection()->session(), &demoError)) << demoError.toStdString();
        demo = sandbox::demoDatabaseName();
        // Hooked last, so only boxes raised by the test body are collected.
        previous = SetMessageBoxHook([this](MessageBoxKind, const QString& text) { shown << text; });
    }

    void TearDown() override { SetMessageBoxHook(previous); }

    ToolRun tsql(const QString& login, const QString& password, const QString& script)
    {
        // Runs FreeTDS tsql as the given login on the daemon's port; go and exit are appended so
        // that the last batch is sent and tsql quits.
        return runFreeTdsTool(dir, QStringLiteral("tsql"),
                              {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(daemon.Port()),
                               QStringLiteral("-U"), login, QStringLiteral("-P"), password},
                              (script + QStringLiteral("\ngo\nexit\n")).toUtf8());
    }

    // Loads the permissions of the demo's Products table and cycles the login's SELECT cell once.
    void clickSelectOf(const QString& grantee)
    {
        TPermissionsEditor editor(&admin);
        editor.DatabaseName = demo;
        editor.ObjectName = QStringLiteral("Products");
        editor.ObjectOwner = QStringLiteral("dbo");
        editor.SetObjectKind(ObjectKind::Table);
        // Decided from the admin session before loading, and the test needs the editor writable.
        editor.DecideReadOnly();
        ASSERT_FALSE(editor.ReadOnly());
        ASSERT_TRUE(editor.LoadPermissions()) << editor.Error().Message.toStdString();
        int row = -1;
        // Row 0 is the header, so grantees are searched from row 1, and the last matching row
        // wins.
        for (int r = 1; r < editor.Grid().RowCount(); ++r)
            if (editor.Grid().Cell(editor.Adapter()->NameColumn, r).Text == grantee)
                row = r;
        ASSERT_GT(row, 0);
        // Column 3 must be SELECT, or the toggle would change a different privilege.
        ASSERT_EQ(editor.Grid().HeaderCode(3), Privilege::Select);
        // Each call moves the cell one step: the first grants and the second denies.
        ASSERT_TRUE(editor.Toggle(3, row));
        ASSERT_TRUE(editor.ApplyChanges()) << editor.Error().Message.toStdString();
    }

    QTemporaryDir dir;
    SandboxDaemon daemon;
    QString server;
    QString demo;
    TSQLServer2000 admin;
    MessageBoxHook previous;
    QStringList shown;
};

TEST_F(SecurityEndToEnd, AnOrdinaryLoginIsRefusedWhatItWasNotGranted)
{
    const QString clerk = QStringLiteral("clerk");
    const QString password = QStringLiteral("Clerk-Pa55");
    // Vault exists, but clerk gets no user in it, for the USE check.
    ASSERT_TRUE(admin.ExecuteSQL(QStringLiteral("master"), QStringLiteral("CREATE DATABASE Vault")));
    // readers holds SELECT on Products and is used later to show that a role's grant does not
    // outweigh a DENY.
    ASSERT_TRUE(admin.ExecuteSQL(demo, QStringLiteral("EXEC sp_addrole N'readers'\nGRANT SELECT ON Products TO readers")))
        << admin.ErrorMessage().toStdString();

    // The login dialog's operations: a SQL Server login with the demo database as its default and
    // a user there in no role but public.
    TLoginDialogModel dialog(&admin);
    ASSERT_TRUE(dialog.Load());
    dialog.SetWindowsMode(false);
    dialog.Name = clerk;
    dialog.SetPassword(password);
    ASSERT_TRUE(dialog.ConfirmPassword(password));
    dialog.DefaultDatabase = demo;
    ASSERT_TRUE(dialog.ShowDatabasesPage());
    for (int r = 0; r < int(dialog.DatabaseRows.size()); ++r)
        if (dialog.DatabaseRows[r].Database == demo)
            dialog.SetDatabaseChecked(r, true);
    ASSERT_TRUE(dialog.CanApply(false));
    ASSERT_TRUE(dialog.Apply()) << dialog.Error().Message.toStdString();
    // No box appeared while the dialog made the login and the user.
    ASSERT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();

    // The admin session's spid, so that clerk's KILL aims at a live session.
    const int adminSpid = int(admin.ServerObject()->ExecuteWithResults(QStringLiteral("SELECT @@SPID")).GetColumnLong(1, 1));
    // Each statement is its own batch so that every refusal is reported separately: SELECT, CREATE
    // TABLE, BACKUP, USE, KILL and two extended procedures.
    const ToolRun refused = tsql(clerk, password,
                                 QStringLiteral("SELECT DB_NAME()\ngo\nSELECT count(*) FROM Products\ngo\nCREATE TABLE Mine (id int)\ngo\n"
                                                "BACKUP DATABASE %1 TO DISK = N'mine.bak'\ngo\nUSE Vault\ngo\nKILL %2\ngo\n"
                                                "EXEC master.dbo.xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
                                                "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', N'REG_DWORD', 2\ngo\n"
                                                "EXEC master.dbo.xp_enumgroups")
                                         .arg(demo)
                                         .arg(adminSpid));
    const std::string trace = refused.out.toStdString() + refused.err.toStdString();
    EXPECT_TRUE(refused.out.contains(demo)) << trace;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Msg 229")) && refused.err.contains(
        QStringLiteral("SELECT permission denied on object 'Products', database '%1', owner 'dbo'.").arg(demo))) << trace;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("CREATE TABLE permission denied in database '%1'.").arg(demo))) << trace;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("BACKUP DATABASE permission denied in database '%1'.").arg(demo))) << trace;
    // Exactly two Msg 262 refusals are expected across all batches.
    EXPECT_EQ(refused.err.count(QStringLiteral("Msg 262")), 2) << trace;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Msg 916"))
                && refused.err.contains(QStringLiteral("Server user 'clerk' is not a valid user in database 'Vault'."))) << trace;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("User does not have permission to use the KILL statement."))) << trace;
    // The admin session still answers, so the KILL had no effect.
    EXPECT_TRUE(admin.ExecuteSQL(QStringLiteral("master"), QStringLiteral("SELECT 1"))) << "the administrator's session was ended";
    // No backup file appeared in the instance's Backup folder.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("instance/Backup/mine.bak"))));
    int mode = 0, audit = 0;
    ASSERT_TRUE(admin.GetIntegratedSecurity(mode, audit));
    // The registry write was refused, so the security mode is still mixed.
    EXPECT_EQ(mode, SecurityMode::Mixed);

    // GRANT through the grid's operations: the SELECT works.
    clickSelectOf(clerk);
    const ToolRun granted = tsql(clerk, password, QStringLiteral("SELECT count(*) AS n FROM Products"));
    EXPECT_FALSE(granted.err.contains(QStringLiteral("Msg "))) << granted.err.toStdString();

    // A role with the grant does not outweigh the login's own DENY.
    ASSERT_TRUE(admin.AddRoleMember(demo, QStringLiteral("readers"), clerk)) << admin.ErrorMessage().toStdString();
    clickSelectOf(clerk); // granted → denied
    const ToolRun denied = tsql(clerk, password, QStringLiteral("SELECT count(*) FROM Products"));
    EXPECT_TRUE(denied.err.contains(QStringLiteral("Msg 229"))) << denied.out.toStdString() << denied.err.toStdString();

    // sp_password: the old password fails with 18456, the new one logs in.
    const QString changed = QStringLiteral("Clerk-New-1");
    // clerk changes its own password over tsql, giving the old password first.
    const ToolRun change = tsql(clerk, password, QStringLiteral("EXEC sp_password N'%1', N'%2'").arg(password, changed));
    EXPECT_TRUE(change.err.contains(QStringLiteral("Password changed."))) << change.err.toStdString();
    const ToolRun old = tsql(clerk, password, QStringLiteral("SELECT 1"));
    EXPECT_TRUE(old.err.contains(QStringLiteral("Login failed for user 'clerk'."))) << old.out.toStdString() << old.err.toStdString();
    EXPECT_TRUE(old.err.contains(QStringLiteral("18456"))) << old.err.toStdString();
    const ToolRun fresh = tsql(clerk, changed, QStringLiteral("SELECT SUSER_SNAME()"));
    EXPECT_TRUE(fresh.out.contains(clerk)) << fresh.out.toStdString() << fresh.err.toStdString();

    // Windows authentication only: a SQL Server login is refused with the server's reason.
    ASSERT_TRUE(admin.UpdateIntegratedSecurity(SecurityMode::WindowsOnly, 0)) << admin.ErrorMessage().toStdString();
    const ToolRun windowsOnly = tsql(clerk, changed, QStringLiteral("SELECT 1"));
    EXPECT_TRUE(windowsOnly.err.contains(QStringLiteral("Not associated with a trusted SQL Server connection")))
        << windowsOnly.out.toStdString() << windowsOnly.err.toStdString();
}

} // namespace
