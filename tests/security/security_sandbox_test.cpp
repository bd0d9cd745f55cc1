// The permissions editor, the login dialog and the server properties against the sandbox,
// in-process and over TDS.
#include "server/security_fixture.h"

#include "foundation/message_box.h"
#include "security/login_dialog_model.h"
#include "security/permissions_editor.h"
#include "security/server_properties_model.h"

using namespace tessaly;
using namespace tessaly::test_support;

namespace {

// The sandbox database that the fixture fills and every editor targets.
const QString Shop = QStringLiteral("Shop");

// Each test gets logins ann and bob whose default database is Shop, users for both in Shop, a
// table T with SELECT granted to bob and a user role clerks; message boxes are recorded in shown
// instead of being displayed. The suite is run once for each transport.
class SecurityModels : public SecuritySandbox {
protected:
    void SetUp() override
    {
        SecuritySandbox::SetUp();
        // The hook captures this, so the previous hook is kept and put back in TearDown before the
        // fixture goes away.
        previous = SetMessageBoxHook([this](MessageBoxKind kind, const QString& text) {
            shown << (kind == MessageBoxKind::Information ? QStringLiteral("info: ") : QStringLiteral("error: ")) + text;
        });
        exec(QStringLiteral("EXEC sp_addlogin N'ann', N'Ann-Pa55', N'Shop'\nEXEC sp_addlogin N'bob', N'Bob-Pa55', N'Shop'"));
        // This batch runs in Shop, and sp_grantdbaccess comes before the GRANT because the GRANT
        // names bob as a database user.
        exec(QStringLiteral("CREATE TABLE T (id int)\nEXEC sp_grantdbaccess N'ann'\nEXEC sp_grantdbaccess N'bob'\n"
                            "EXEC sp_addrole N'clerks'\nGRANT SELECT ON T TO bob"),
             Shop);
    }

    void TearDown() override
    {
        SetMessageBoxHook(previous);
        SecuritySandbox::TearDown();
    }

    // Uses the admin session unless another one is given; only tables get the owner dbo, and other
    // kinds an empty owner. SetObjectKind comes last, after the names are in place.
    std::unique_ptr<TPermissionsEditor> editorFor(int kind, const QString& name, TSQLServer* session = nullptr)
    {
        auto editor = std::make_unique<TPermissionsEditor>(session ? session : admin.get());
        editor->DatabaseName = Shop;
        editor->ObjectName = name;
        editor->ObjectOwner = kind == ObjectKind::Table ? QStringLiteral("dbo") : QString();
        editor->SetObjectKind(kind);
        return editor;
    }

    int rowOf(const TPermissionsEditor& editor, const QString& name)
    {
        // Row 0 is the header, so the search starts at row 1 and compares the name in column 1; it
        // returns -1 when no row matches.
        for (int r = 1; r < editor.Grid().RowCount(); ++r)
            if (editor.Grid().Cell(1, r).Text == name)
                return r;
        return -1;
    }

    QStringList protects()
    {
        // Each row comes back as name|action|protecttype for table T, sorted, so a test can
        // compare the whole permission set on T in one check.
        return rows(QStringLiteral("SELECT u.name, p.action, p.protecttype FROM Shop.dbo.sysprotects p "
                                   "JOIN Shop.dbo.sysusers u ON u.uid = p.uid WHERE p.id = OBJECT_ID(N'Shop.dbo.T') "
                                   "ORDER BY u.name, p.action"));
    }

    MessageBoxHook previous;
    QStringList shown;
};

// The grantee list leaves out dbo and fixed roles such as db_owner but keeps users, user roles and
// public, each labelled with its type in column 2; bob's SELECT, in column 3, shows as granted.
TEST_P(SecurityModels, TableGridListsGranteesWithoutDboAndFixedRoles)
{
    auto editor = editorFor(ObjectKind::Table, QStringLiteral("T"));
    ASSERT_TRUE(editor->LoadPermissions()) << editor->Error().Message.toStdString();
    QStringList names;
    for (int r = 1; r < editor->Grid().RowCount(); ++r)
        names << editor->Grid().Cell(1, r).Text + u'/' + editor->Grid().Cell(2, r).Text;
    EXPECT_FALSE(names.join(',').contains(QStringLiteral("dbo/"))) << names.join(',').toStdString();
    EXPECT_FALSE(names.join(',').contains(QStringLiteral("db_owner"))) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("ann/User")));
    EXPECT_TRUE(names.contains(QStringLiteral("clerks/Role")));
    EXPECT_TRUE(names.contains(QStringLiteral("public/Role")));
    EXPECT_EQ(editor->Grid().Cell(3, rowOf(*editor, QStringLiteral("bob"))).Image, GridImage::Granted);
    // The editor's own row count leaves out the header row.
    EXPECT_EQ(editor->RowCount(), editor->Grid().RowCount() - 1);
}

// After three toggles the cell is back to Granted, yet the record stays modified, so ApplyChanges
// sends all of its privileges again and restores the grant that was revoked in the meantime.
TEST_P(SecurityModels, ThreeClicksComeBackYetTheRecordIsSentAgain)
{
    auto editor = editorFor(ObjectKind::Table, QStringLiteral("T"));
    ASSERT_TRUE(editor->LoadPermissions());
    const int bob = rowOf(*editor, QStringLiteral("bob"));
    ASSERT_GT(bob, 0);
    EXPECT_FALSE(editor->Toggle(0, bob)); // the kind image is no privilege
    // Column 1 holds the grantee name, so it is no privilege either.
    EXPECT_FALSE(editor->Toggle(1, bob));
    for (int click = 0; click < 3; ++click)
        ASSERT_TRUE(editor->Toggle(3, bob));
    EXPECT_EQ(editor->Grid().Cell(3, bob).Image, GridImage::Granted);
    EXPECT_TRUE(editor->Modified());
    // Meanwhile someone else revokes it: the modified record sends all its privileges again.
    exec(QStringLiteral("REVOKE SELECT ON T FROM bob"), Shop);
    ASSERT_TRUE(editor->ApplyChanges()) << editor->Error().Message.toStdString();
    EXPECT_FALSE(editor->Modified());
    // The same single row that the fixture's GRANT produced is back.
    EXPECT_EQ(protects(), QStringList{QStringLiteral("bob|193|205")});
}

// With bob's grant revoked nobody holds a permission on T, so with ShowAll off the grid keeps the
// header and one empty row that maps to no record, and a toggle on any of its columns returns
// false.
TEST_P(SecurityModels, OnlyPermissionsShowsOneEmptyRowThatIgnoresClicks)
{
    exec(QStringLiteral("REVOKE SELECT ON T FROM bob"), Shop);
    auto editor = editorFor(ObjectKind::Table, QStringLiteral("T"));
    editor->SetShowAll(false);
    ASSERT_TRUE(editor->LoadPermissions());
    EXPECT_EQ(editor->Grid().RowCount(), 2);
    EXPECT_EQ(editor->RowCount(), 0);
    for (int col = 0; col < editor->Grid().ColCount(); ++col)
        EXPECT_FALSE(editor->Toggle(col, 1));
    EXPECT_FALSE(editor->Modified());
}

// Fixed roles and roles that do not exist are refused with a Notice-coded error whose message
// gives the reason, while public is a role that loads.
TEST_P(SecurityModels, FixedRolesAndSystemUsersAreRefusedWithInformation)
{
    auto owner = editorFor(ObjectKind::Role, QStringLiteral("db_owner"));
    EXPECT_FALSE(owner->LoadPermissions());
    EXPECT_EQ(owner->Error().Code, ErrorCode::Notice);
    EXPECT_EQ(owner->Error().Message, QStringLiteral("Cannot load role permissions. Only user defined database role can be loaded."));
    auto missing = editorFor(ObjectKind::Role, QStringLiteral("ghosts"));
    EXPECT_FALSE(missing->LoadPermissions());
    EXPECT_EQ(missing->Error().Message, QStringLiteral("Cannot load role permissions. Cannot find the role: 'ghosts'"));
    auto pub = editorFor(ObjectKind::Role, QStringLiteral("public"));
    EXPECT_TRUE(pub->LoadPermissions()) << pub->Error().Message.toStdString();
}

// For a user the rows are securables: column 3 holds the owner, column 4 SELECT and column 8
// EXECUTE. A procedure has no SELECT cell (image None), so toggling it fails, and two toggles on a
// NotSet SELECT leave it denied.
TEST_P(SecurityModels, UserGridRowsAreSecurablesAndUpdateByTheirKind)
{
    exec(QStringLiteral("CREATE PROCEDURE P AS SELECT 1"), Shop);
    auto editor = editorFor(ObjectKind::User, QStringLiteral("ann"));
    ASSERT_TRUE(editor->LoadPermissions()) << editor->Error().Message.toStdString();
    const int table = rowOf(*editor, QStringLiteral("T"));
    const int procedure = rowOf(*editor, QStringLiteral("P"));
    ASSERT_GT(table, 0);
    ASSERT_GT(procedure, 0);
    EXPECT_EQ(editor->Grid().Cell(3, table).Text, QStringLiteral("dbo"));
    EXPECT_EQ(editor->Grid().Cell(4, procedure).Image, GridImage::None); // no SELECT on a procedure
    EXPECT_FALSE(editor->Toggle(4, procedure));
    ASSERT_TRUE(editor->Toggle(8, procedure)); // EXECUTE: not set → granted
    ASSERT_TRUE(editor->Toggle(4, table));
    ASSERT_TRUE(editor->Toggle(4, table)); // SELECT: denied
    ASSERT_TRUE(editor->ApplyChanges()) << editor->Error().Message.toStdString();
    // One row per object comes back, and the protect types of the two rows differ, one for the
    // grant and one for the deny.
    EXPECT_EQ(rows(QStringLiteral("SELECT o.name, p.action, p.protecttype FROM Shop.dbo.sysprotects p JOIN Shop.dbo.sysobjects o "
                                  "ON o.id = p.id WHERE p.uid = USER_ID(N'ann') ORDER BY o.name")),
              (QStringList{QStringLiteral("P|224|205"), QStringLiteral("T|193|206")}));
}

TEST_P(SecurityModels, ConfirmLeaveAsksAndKeepsOrDropsTheChanges)
{
    auto editor = editorFor(ObjectKind::Table, QStringLiteral("T"));
    ASSERT_TRUE(editor->LoadPermissions());
    ASSERT_TRUE(editor->Toggle(3, rowOf(*editor, QStringLiteral("ann"))));
    QStringList asked;
    // answer builds an Ask callback that records the question and returns a fixed reply; it
    // captures asked by reference, which stays valid for the whole test.
    auto answer = [&](TQuestionAnswer a) {
        return [&, a](const QString& text, bool, bool) {
            asked << text;
            return a;
        };
    };
    // Cancel keeps the page and its changes and returns false.
    EXPECT_FALSE(editor->ConfirmLeave(answer(TQuestionAnswer::Cancel)));
    EXPECT_TRUE(editor->Modified());
    // No returns true and drops the changes without sending them, so sysprotects still holds only
    // the fixture's grant.
    EXPECT_TRUE(editor->ConfirmLeave(answer(TQuestionAnswer::No)));
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Update permissions ?"), QStringLiteral("Update permissions ?")}));
    EXPECT_EQ(protects(), QStringList{QStringLiteral("bob|193|205")});
}

// DecideReadOnly asks the server again on each call: a plain user is read-only, a member of
// db_owner is not, a database that cannot be queried makes the editor read-only, and sa is never
// read-only.
TEST_P(SecurityModels, ReadOnlyUnlessAdministratorOrDatabaseOwner)
{
    auto ann = connectAs(QStringLiteral("ann"), QStringLiteral("Ann-Pa55"));
    ASSERT_TRUE(ann->Connected());
    auto editor = editorFor(ObjectKind::Table, QStringLiteral("T"), ann.get());
    editor->DecideReadOnly();
    EXPECT_TRUE(editor->ReadOnly());
    // The new role membership is seen by the next DecideReadOnly without reconnecting ann.
    exec(QStringLiteral("EXEC sp_addrolemember N'db_owner', N'ann'"), Shop);
    editor->DecideReadOnly();
    EXPECT_FALSE(editor->ReadOnly());
    // A database that cannot be asked keeps the grid read-only.
    editor->DatabaseName = QStringLiteral("NoSuchDatabase");
    editor->DecideReadOnly();
    EXPECT_TRUE(editor->ReadOnly());
    auto sa = editorFor(ObjectKind::Table, QStringLiteral("T"));
    sa->DecideReadOnly();
    EXPECT_FALSE(sa->ReadOnly());
}

// Records the order of the calls a new login makes.
class RecordingSession : public TSQLServer2000 {
public:
    using TSQLServer2000::TSQLServer2000;
    // One line per overridden call, in the order the calls are made; each override logs first and
    // then forwards to TSQLServer2000, so the login is still really created.
    QStringList calls;
    bool AddLogin(const TLoginProperties& login, const QString& password) override
    {
        calls << QStringLiteral("login %1 type %2").arg(login.Name).arg(login.Type);
        return TSQLServer2000::AddLogin(login, password);
    }
    bool CreateLoginDatabaseUser(const TLoginUserRoles* entry) override
    {
        calls << QStringLiteral("user %1 in %2 roles %3").arg(entry->UserName, entry->DatabaseName, entry->Roles.join(u','));
        return TSQLServer2000::CreateLoginDatabaseUser(entry);
    }
    bool AddServerRoleMember(const QString& role, const QString& login) override
    {
        calls << QStringLiteral("server role %1 for %2").arg(role, login);
        return TSQLServer2000::AddServerRoleMember(role, login);
    }
};

// Load fills in the defaults. The dialog then sets up a SQL login, confirms its password, checks
// Shop with the roles public and clerks and adds the server role dbcreator. Apply must create the
// login first, then the database user with its roles, then the server role, and then call
// RefreshManager.
TEST_P(SecurityModels, ANewLoginIsMadeThenItsUsersThenItsServerRoles)
{
    auto session = connectAs<RecordingSession>(QStringLiteral("sa"), SaPassword);
    ASSERT_TRUE(session->Connected());
    TLoginDialogModel dialog(session.get());
    bool refreshed = false;
    dialog.RefreshManager = [&] { refreshed = true; };
    ASSERT_TRUE(dialog.Load()) << dialog.Error().Message.toStdString();
    EXPECT_EQ(dialog.DefaultDatabase, QStringLiteral("master"));
    EXPECT_TRUE(dialog.Languages.contains(QStringLiteral("English")));
    EXPECT_EQ(dialog.LanguageAlias, QStringLiteral("English"));
    // SQL authentication is chosen before the password, because the password only matters outside
    // Windows mode.
    dialog.SetWindowsMode(false);
    dialog.Name = QStringLiteral("carol");
    dialog.SetPassword(QStringLiteral("Carol-Pa55"));
    // The confirmation is typed in another case and still succeeds, because confirmation ignores
    // case.
    ASSERT_TRUE(dialog.ConfirmPassword(QStringLiteral("carol-pa55")));
    dialog.DefaultDatabase = Shop;
    ASSERT_TRUE(dialog.ShowDatabasesPage());
    int shopRow = -1;
    for (int r = 0; r < int(dialog.DatabaseRows.size()); ++r)
        if (dialog.DatabaseRows[r].Database == Shop)
            shopRow = r;
    ASSERT_GE(shopRow, 0);
    dialog.SelectDatabaseRow(shopRow);
    dialog.SetDatabaseChecked(shopRow, true);
    ASSERT_FALSE(dialog.RoleRows.empty());
    EXPECT_EQ(dialog.RoleRows[0].Name, QStringLiteral("public"));
    // Public cannot be unchecked; the row stays checked.
    dialog.SetRoleChecked(0, false);
    EXPECT_TRUE(dialog.RoleRows[0].Checked);
    for (int r = 0; r < int(dialog.RoleRows.size()); ++r)
        if (dialog.RoleRows[r].Name == QLatin1String("clerks"))
            dialog.SetRoleChecked(r, true);
    ASSERT_TRUE(dialog.ShowServerRolesPage());
    for (int r = 0; r < int(dialog.ServerRoleRows.size()); ++r)
        if (dialog.ServerRoleRows[r].Name == QLatin1String("dbcreator"))
            dialog.SetServerRoleChecked(r, true);
    ASSERT_TRUE(dialog.CanApply(false));
    ASSERT_TRUE(dialog.Apply()) << dialog.Error().Message.toStdString();
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(session->calls, (QStringList{QStringLiteral("login carol type 2"), QStringLiteral("user carol in Shop roles public,clerks"),
                                           QStringLiteral("server role dbcreator for carol")}));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    // Logging in with the password as first typed shows that the password was sent unchanged, not
    // in the case of the confirmation.
    auto carol = connectAs(QStringLiteral("carol"), QStringLiteral("Carol-Pa55"));
    EXPECT_TRUE(carol->Connected()) << carol->ErrorMessage().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT dbname FROM master.dbo.syslogins WHERE name = N'carol'")), QStringList{Shop});

    // Editing it: the pages read back what was made; unchecking Shop drops the user.
    TLoginDialogModel edit(admin.get());
    // In edit mode an existing login is loaded: the password shows as ten asterisks and
    // PasswordChanged stays false, so Apply sends no password. Unchecking the only checked
    // database removes carol's user from Shop.
    edit.SetNewMode(false);
    edit.SetLoginName(QStringLiteral("carol"));
    ASSERT_TRUE(edit.Load());
    EXPECT_FALSE(edit.WindowsAuthentication);
    EXPECT_EQ(edit.Password, QString(10, u'*'));
    ASSERT_TRUE(edit.ShowDatabasesPage());
    ASSERT_TRUE(edit.ShowServerRolesPage());
    int checked = 0;
    for (int r = 0; r < int(edit.DatabaseRows.size()); ++r)
        if (edit.DatabaseRows[r].Checked) {
            ++checked;
            EXPECT_EQ(edit.DatabaseRows[r].Database, Shop);
            edit.SetDatabaseChecked(r, false);
        }
    EXPECT_EQ(checked, 1);
    EXPECT_FALSE(edit.PasswordChanged);
    ASSERT_TRUE(edit.Apply()) << edit.Error().Message.toStdString();
    EXPECT_TRUE(rows(QStringLiteral("SELECT name FROM Shop.dbo.sysusers WHERE name = N'carol'")).isEmpty());
    EXPECT_TRUE(connectAs(QStringLiteral("carol"), QStringLiteral("Carol-Pa55"))->Connected()); // the password was not sent
}

TEST_P(SecurityModels, AWindowsNameTypedByHandIsGrantedAsAWindowsLogin)
{
    TLoginDialogModel dialog(admin.get());
    ASSERT_TRUE(dialog.Load());
    // A name typed by hand as computer\Guest, with no account picked; Apply still creates a
    // Windows login, which syslogins reports as a Windows name and user with no password.
    dialog.Name = TLoginDialogModel::ComputerName() + QStringLiteral("\\Guest");
    dialog.Modified = true;
    ASSERT_TRUE(dialog.Apply()) << dialog.Error().Message.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT isntname, isntuser, CASE WHEN password IS NULL THEN 0 ELSE 1 END FROM master.dbo.syslogins "
                                  "WHERE name = N'%1'").arg(dialog.Name)),
              QStringList{QStringLiteral("1|1|0")});
}

// A session that may report an authentication mode the dialog does not know, and records the
// default language it is asked to set.
class StubbedSession : public TSQLServer2000 {
public:
    using TSQLServer2000::TSQLServer2000;
    // When set, GetIntegratedSecurity reports the Unknown mode with audit level 1 without asking
    // the server; otherwise it forwards to the real call.
    bool unknownMode = false;
    QStringList languages;
    bool GetIntegratedSecurity(int& mode, int& auditLevel) override
    {
        if (!unknownMode)
            return TSQLServer2000::GetIntegratedSecurity(mode, auditLevel);
        mode = SecurityMode::Unknown;
        auditLevel = 1;
        return true;
    }
    // Records the language name instead of changing the server, and reports success.
    bool SetServerLanguage(const TLanguage& language) override
    {
        languages << language.Name;
        return true;
    }
};

TEST_P(SecurityModels, ServerPropertiesSwitchModeZeroToMixedOnLoad)
{
    // Writes login mode 0 straight into the server's registry; loading the properties then turns
    // the server to Mixed, yet the model counts as unmodified and cannot apply.
    exec(QStringLiteral("EXEC master.dbo.xp_instance_regwrite N'HKEY_LOCAL_MACHINE', N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', "
                        "N'LoginMode', N'REG_DWORD', 0"));
    int mode = -1, audit = -1;
    ASSERT_TRUE(admin->GetIntegratedSecurity(mode, audit));
    ASSERT_EQ(mode, 0);
    TServerPropertiesModel model(admin.get());
    ASSERT_TRUE(model.Load()) << model.Error().Message.toStdString();
    EXPECT_EQ(model.Mode(), SecurityMode::Mixed);
    ASSERT_TRUE(admin->GetIntegratedSecurity(mode, audit));
    EXPECT_EQ(mode, SecurityMode::Mixed);
    EXPECT_FALSE(model.IsModified());
    EXPECT_FALSE(model.CanApply());
}

TEST_P(SecurityModels, ServerPropertiesTellToRestartOnlyWhenSecurityChanged)
{
    auto session = connectAs<StubbedSession>(QStringLiteral("sa"), SaPassword);
    TServerPropertiesModel language(session.get());
    ASSERT_TRUE(language.Load());
    language.SetLanguage(QStringLiteral("English"));
    ASSERT_TRUE(language.CanApply());
    ASSERT_TRUE(language.Apply()) << language.Error().Message.toStdString();
    // The display name English is sent to the server as us_english.
    EXPECT_EQ(session->languages, QStringList{QStringLiteral("us_english")});
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();

    // A change of audit level counts as a security change, so Apply shows the restart notice.
    TServerPropertiesModel security(session.get());
    ASSERT_TRUE(security.Load());
    security.SetAuditLevel(3);
    ASSERT_TRUE(security.Apply()) << security.Error().Message.toStdString();
    EXPECT_EQ(shown, QStringList{QStringLiteral("info: Restart the SQL server in order for the security changes to take effect.")});
    EXPECT_EQ(session->languages.size(), 1); // the language was not sent again
    int mode = 0, audit = 0;
    // The admin session reads the real audit level, because StubbedSession forwards
    // GetIntegratedSecurity while unknownMode is false.
    ASSERT_TRUE(admin->GetIntegratedSecurity(mode, audit));
    EXPECT_EQ(audit, 3);
}

// With an unknown mode, Load shows one information box naming the server and Mode() returns -1; a
// language change alone cannot apply, but choosing a mode makes CanApply true.
TEST_P(SecurityModels, ServerPropertiesOfAnUnknownModeSayItAndCannotApply)
{
    auto session = connectAs<StubbedSession>(QStringLiteral("sa"), SaPassword);
    session->unknownMode = true;
    TServerPropertiesModel model(session.get());
    ASSERT_TRUE(model.Load());
    EXPECT_EQ(shown.join('|').toStdString(),
              QStringLiteral("info: Unknown security mode has been detected on server: %1\r\n").arg(serverName).toStdString());
    EXPECT_EQ(model.Mode(), -1);
    model.SetLanguage(QStringLiteral("English"));
    EXPECT_FALSE(model.CanApply());
    model.SetMode(SecurityMode::WindowsOnly);
    EXPECT_TRUE(model.CanApply());
}

// Every TEST_P runs twice, once in-process and once over TDS, with TransportName naming each run.
INSTANTIATE_TEST_SUITE_P(Transports, SecurityModels, ::testing::Values(Transport::InProcess, Transport::Tds), TransportName);

} // namespace
