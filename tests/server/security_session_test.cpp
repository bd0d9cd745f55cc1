// The session's security operations against the sandbox, in-process and over TDS.
#include "server/security_fixture.h"

#include "foundation/message_box.h"

using namespace tessaly;
using namespace tessaly::test_support;

namespace {

const QString Shop = QStringLiteral("Shop");

class SecuritySession : public SecuritySandbox {
protected:
    // Adds ann with the password Ann-Pa55 and the default database Shop, then in Shop a table T, a
    // user for ann, a role clerks and a view V over T; the second batch sends three statements
    // separated by newlines.
    void SetUp() override
    {
        SecuritySandbox::SetUp();
        exec(QStringLiteral("EXEC sp_addlogin N'ann', N'Ann-Pa55', N'Shop'"));
        exec(QStringLiteral("CREATE TABLE T (id int)\nEXEC sp_grantdbaccess N'ann', N'ann'\nEXEC sp_addrole N'clerks'"), Shop);
        exec(QStringLiteral("CREATE VIEW V AS SELECT id FROM T"), Shop);
    }

    // Builds a permission record for a dbo-owned object of Shop with a user as grantee.
    // MakePermission sets the privilege slots for the kind and server version; the given states
    // fill slots from the first, extra slots keep their own state and extra states are dropped.
    // Modified starts at 1; a successful update resets it to 0, a failed one leaves it at 1.
    std::unique_ptr<TObjPermission> record(int kind, const QString& name, const QString& grantee,
                                           std::initializer_list<std::uint8_t> states, bool server2000 = true)
    {
        auto r = MakePermission(kind, server2000);
        r->DatabaseName = Shop;
        r->ObjectKind = kind;
        r->ObjectName = name;
        r->ObjectOwner = QStringLiteral("dbo");
        r->GranteeName = grantee;
        r->SetGranteeKind(ObjectKind::User);
        auto state = states.begin();
        for (auto& p : r->Privileges)
            if (state != states.end())
                p.State = *state++;
        r->Modified = 1;
        return r;
    }

    // "grantee|action|protecttype" of the rows sysprotects holds for an object of Shop.
    QStringList protects(const QString& object)
    {
        // Ordering by grantee, then action, keeps the expected lists independent of the order in
        // which sysprotects stores its rows.
        return rows(QStringLiteral("SELECT u.name, p.action, p.protecttype FROM Shop.dbo.sysprotects p "
                                   "JOIN Shop.dbo.sysusers u ON u.uid = p.uid WHERE p.id = OBJECT_ID(N'Shop.dbo.%1') "
                                   "ORDER BY u.name, p.action").arg(object));
    }
};

// Read with the test's name and outcome, states 0, 1 and 2 act as grant, deny and revoke: with {0,
// 1, 2, 2, 2} the first slot is granted, the second denied, and the three privileges granted
// beforehand are revoked, leaving two rows.
TEST_P(SecuritySession, GrantDenyRevokeLandAsOneGrantAndOneDeny)
{
    // These prior grants give the three revoking slots something to remove; a revoke that sent
    // nothing would leave their rows in place.
    exec(QStringLiteral("GRANT UPDATE, DELETE, REFERENCES ON T TO ann"), Shop);
    auto r = record(ObjectKind::Table, QStringLiteral("T"), QStringLiteral("ann"), {0, 1, 2, 2, 2});
    ASSERT_TRUE(admin->UpdateTablePermissions(*r)) << admin->ErrorMessage().toStdString();
    EXPECT_EQ(r->Modified, 0);
    EXPECT_EQ(protects(QStringLiteral("T")), (QStringList{QStringLiteral("ann|193|205"), QStringLiteral("ann|195|206")}));

    // Reading it back gives the same states.
    std::vector<TPermissionEntry> entries;
    ASSERT_TRUE(admin->ListObjectPermissions(Shop, QStringLiteral("dbo"), QStringLiteral("T"), entries));
    // Read back, the grant comes out first as Select and granted, the deny second as Insert and
    // not granted.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].PrivilegeType, Privilege::Select);
    EXPECT_TRUE(entries[0].Granted);
    EXPECT_EQ(entries[1].PrivilegeType, Privilege::Insert);
    EXPECT_FALSE(entries[1].Granted);
}

// Only the call for the second privilege fails; the grant sent before it is not undone, so one row
// remains, and Modified stays 1, so the record still counts as unsaved.
TEST_P(SecuritySession, AFailingCallKeepsTheCallsBeforeItAndTheRecordModified)
{
    // The second privilege names a grantee-less statement the server refuses: EXECUTE on a table.
    auto r = record(ObjectKind::Table, QStringLiteral("T"), QStringLiteral("ann"), {0});
    // Cuts the record to two privilege slots, the second being the one the server refuses.
    r->Privileges.resize(2);
    r->Privileges[1].SetPrivilegeType(Privilege::Execute);
    r->Privileges[1].State = PrivilegeState::Granted;
    EXPECT_FALSE(admin->UpdateTablePermissions(*r));
    // The server's reason follows this fixed prefix.
    EXPECT_TRUE(admin->ErrorMessage().startsWith(QStringLiteral("Cannot update table permissions. "))) << admin->ErrorMessage().toStdString();
    EXPECT_EQ(r->Modified, 1);
    EXPECT_EQ(protects(QStringLiteral("T")), QStringList{QStringLiteral("ann|193|205")});
}

TEST_P(SecuritySession, ViewsGetReferencesOnlyFromA2000Session)
{
    // A TSQLServer7 session on the same sandbox writes the same record the 2000 session writes
    // next.
    auto seven = connectAs<TSQLServer7>(QStringLiteral("sa"), SaPassword);
    ASSERT_TRUE(seven->Connected());
    // The fifth slot stays at state 0, a grant: from the 7.0 session only the first slot's row
    // lands, while the 2000 session also writes the row with action 26.
    auto r = record(ObjectKind::View, QStringLiteral("V"), QStringLiteral("ann"), {0, 2, 2, 2, 0});
    ASSERT_TRUE(seven->UpdateViewPermissions(*r)) << seven->ErrorMessage().toStdString();
    EXPECT_EQ(protects(QStringLiteral("V")), QStringList{QStringLiteral("ann|193|205")});
    // The 7.0 session's successful update reset Modified, so it is set again before the
    // administrator writes the record.
    r->Modified = 1;
    ASSERT_TRUE(admin->UpdateViewPermissions(*r)) << admin->ErrorMessage().toStdString();
    EXPECT_EQ(protects(QStringLiteral("V")), (QStringList{QStringLiteral("ann|26|205"), QStringLiteral("ann|193|205")}));
}

TEST_P(SecuritySession, StatementPermissionsUseTheServersWords)
{
    // Database records carry eight statement privileges. States {0, 2, 0, 2, 2, 0, 1, 2} grant
    // three and deny one, which read back as four entries printed as grantee, numeric privilege
    // type and Granted as 1 or 0, then sorted as text, so "ann 1024 1" comes before "ann 128 1".
    auto r = record(ObjectKind::Database, Shop, QStringLiteral("ann"), {0, 2, 0, 2, 2, 0, 1, 2});
    ASSERT_EQ(r->Privileges.size(), 8u);
    EXPECT_EQ(r->Privileges[5].PrivilegeType, Privilege::CreateFunction);
    ASSERT_TRUE(admin->UpdateDatabasePermissions(*r)) << admin->ErrorMessage().toStdString();
    std::vector<TPermissionEntry> entries;
    // An empty owner and object name ask for the database's statement permissions instead of an
    // object's.
    ASSERT_TRUE(admin->ListObjectPermissions(Shop, QString(), QString(), entries));
    QStringList seen;
    for (const auto& e : entries)
        seen << QStringLiteral("%1 %2 %3").arg(e.Grantee).arg(e.PrivilegeType).arg(e.Granted);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ann 1024 1"), QStringLiteral("ann 128 1"), QStringLiteral("ann 2048 0"),
                                 QStringLiteral("ann 65536 1")}));
}

TEST_P(SecuritySession, AGranteesPermissionsNameEachObjectWithItsOwnerAndKind)
{
    exec(QStringLiteral("GRANT SELECT ON T TO ann\nDENY SELECT ON V TO ann"), Shop);
    std::vector<TPermissionEntry> entries;
    // A grantee's entries come one per object, each with its owner, name and object kind; T's
    // grant comes before V's deny.
    ASSERT_TRUE(admin->ListGranteePermissions(Shop, QStringLiteral("ann"), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(QStringLiteral("%1.%2 %3 %4").arg(entries[0].ObjectOwner, entries[0].ObjectName).arg(entries[0].ObjectKind).arg(entries[0].Granted),
              QStringLiteral("dbo.T 25 1"));
    EXPECT_EQ(QStringLiteral("%1.%2 %3 %4").arg(entries[1].ObjectOwner, entries[1].ObjectName).arg(entries[1].ObjectKind).arg(entries[1].Granted),
              QStringLiteral("dbo.V 27 0"));
}

TEST_P(SecuritySession, LoginsAreMadeListedChangedAndDropped)
{
    TLoginProperties login;
    // A name holding a quote and a comment marker has to survive create, read, connect, update and
    // drop as a plain value.
    login.Name = QStringLiteral("x';DROP TABLE t--");
    login.Database = Shop;
    login.Language = QStringLiteral("us_english");
    ASSERT_TRUE(admin->AddLogin(login, QStringLiteral("  spaced pw  "))) << admin->ErrorMessage().toStdString();
    const auto read = admin->GetLogin(login.Name);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Type, 2);
    EXPECT_EQ(read->Database, Shop);

    // The password keeps its blanks.
    auto asLogin = connectAs(login.Name, QStringLiteral("  spaced pw  "));
    // Logging in with the blanks included shows the password was stored untrimmed.
    EXPECT_TRUE(asLogin->Connected()) << asLogin->ErrorMessage().toStdString();

    ASSERT_TRUE(admin->GetLoginsList());
    EXPECT_GE(admin->NameList.IndexOf(login.Name), 0);
    // sa never appears in the logins list, in any letter case.
    for (const QString& name : admin->NameList.Names())
        EXPECT_NE(name.toLower(), QStringLiteral("sa"));

    // Passing true with a new password changes it: afterwards the old password fails and the new
    // one works.
    ASSERT_TRUE(admin->UpdateLogin(login, true, QStringLiteral("New-Pa55"))) << admin->ErrorMessage().toStdString();
    EXPECT_FALSE(connectAs(login.Name, QStringLiteral("  spaced pw  "))->Connected());
    EXPECT_TRUE(connectAs(login.Name, QStringLiteral("New-Pa55"))->Connected());

    // A failing statement that carried a password never shows it.
    EXPECT_FALSE(admin->AddLogin(login, QStringLiteral("Secret-Pa55")));
    EXPECT_FALSE(admin->ErrorMessage().contains(QStringLiteral("Secret-Pa55"))) << admin->ErrorMessage().toStdString();

    // The login's own session is closed before the login is dropped.
    asLogin.reset();
    EXPECT_TRUE(admin->DeleteLogin(login.Name)) << admin->ErrorMessage().toStdString();
    EXPECT_FALSE(admin->GetLogin(login.Name));
    // Dropping a login that does not exist fails but leaves ErrorMessage empty.
    EXPECT_FALSE(admin->DeleteLogin(QStringLiteral("nobody")));
    EXPECT_TRUE(admin->ErrorMessage().isEmpty());
}

TEST_P(SecuritySession, WindowsLoginsAreGrantedEvenWhenTyped)
{
    // The first domain the server enumerates, followed by "\Users", gives a Windows group name for
    // a login of Type 1.
    const QString domainGroup = admin->ServerObject()->ExecuteWithResults(QStringLiteral("EXEC master.dbo.xp_ntsec_enumdomains"))
                                    .GetColumnString(1, 1).trimmed() + QStringLiteral("\\Users");
    TLoginProperties login;
    login.Name = domainGroup;
    login.Type = 1;
    login.DenyNTLogin = true;
    login.Database = Shop;
    ASSERT_TRUE(admin->AddLogin(login, QString())) << admin->ErrorMessage().toStdString();
    const auto read = admin->GetLogin(login.Name);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Type, 1);
    EXPECT_TRUE(read->DenyNTLogin);
    login.DenyNTLogin = false;
    // The update turns DenyNTLogin off again; a password is passed though the login is a Windows
    // one, and the call still has to succeed.
    ASSERT_TRUE(admin->UpdateLogin(login, true, QStringLiteral("ignored"))) << admin->ErrorMessage().toStdString();
    EXPECT_FALSE(admin->GetLogin(login.Name)->DenyNTLogin);
}

TEST_P(SecuritySession, LoginUsersAndRolesAreReadAndWrittenBack)
{
    QStringList shown;
    // Every message box text raised during the test is collected; the list must stay empty, and
    // the previous hook is put back at the end.
    const auto previous = SetMessageBoxHook([&](MessageBoxKind, const QString& text) { shown << text; });
    exec(QStringLiteral("CREATE DATABASE Depot"));
    exec(QStringLiteral("EXEC sp_addrolemember N'clerks', N'ann'"), Shop);

    // public and db_datareader: one membership call.
    TLoginUserRoles depot;
    depot.SetLoginName(QStringLiteral("ann"));
    depot.DatabaseName = QStringLiteral("Depot");
    depot.UserName = QStringLiteral("ann_d");
    depot.AddRole(QStringLiteral("db_datareader"));
    // Adding public, even padded with blanks, returns 0, and no membership row is written for it:
    // only db_datareader shows up in Depot.
    EXPECT_EQ(depot.AddRole(QStringLiteral("  public ")), 0);
    ASSERT_TRUE(admin->CreateLoginDatabaseUser(&depot)) << admin->ErrorMessage().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT r.name FROM Depot.dbo.sysmembers m JOIN Depot.dbo.sysusers u ON u.uid = m.memberuid "
                                  "JOIN Depot.dbo.sysusers r ON r.uid = m.groupuid WHERE u.name = N'ann_d'")),
              QStringList{QStringLiteral("db_datareader")});

    // One entry per database where ann has a user, Shop and Depot; Shop's roles list public first,
    // then clerks.
    ASSERT_TRUE(admin->GetLoginUsersAndRoles(QStringLiteral("ann"))) << admin->ErrorMessage().toStdString();
    ASSERT_EQ(admin->ObjectList.size(), 2u);
    auto* shop = admin->FindLoginUserRoles(Shop);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->Roles, (QStringList{QStringLiteral("public"), QStringLiteral("clerks")}));

    // Shop: clerks dropped, db_datawriter added; Depot: no entry, its user goes; master: a new user.
    shop->RemoveRole(QStringLiteral("clerks"));
    // In Shop the role list now holds public and db_datawriter in place of clerks.
    shop->AddRole(QStringLiteral("db_datawriter"));
    // Removing Depot's entry makes the write-back drop ann's user in Depot.
    admin->ObjectList.erase(std::remove_if(admin->ObjectList.begin(), admin->ObjectList.end(),
                                           [](const auto& e) { return static_cast<TLoginUserRoles*>(e.get())->DatabaseName == QLatin1String("Depot"); }),
                            admin->ObjectList.end());
    // master gets an entry though ann has no user there, so the write-back creates one with only
    // public.
    auto master = std::make_unique<TLoginUserRoles>();
    master->SetLoginName(QStringLiteral("ann"));
    master->DatabaseName = QStringLiteral("master");
    master->UserName = QStringLiteral("ann");
    admin->ObjectList.push_back(std::move(master));
    // The write-back reconciles ObjectList with the server and must raise no message box.
    ASSERT_TRUE(admin->UpdateLoginUsersAndRoles(QStringLiteral("ann"))) << admin->ErrorMessage().toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();

    ASSERT_TRUE(admin->GetLoginUsersAndRoles(QStringLiteral("ann")));
    QStringList seen;
    for (const auto& e : admin->ObjectList) {
        const auto* entry = static_cast<TLoginUserRoles*>(e.get());
        seen << entry->DatabaseName + u':' + entry->Roles.join(u',');
    }
    seen.sort();
    // Depot is gone, Shop has db_datawriter instead of clerks, and master's new user has only
    // public.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Shop:public,db_datawriter"), QStringLiteral("master:public")}));
    SetMessageBoxHook(previous);
}

TEST_P(SecuritySession, ServerRolesLanguagesAndDomains)
{
    // Server roles are read back by display name, "Database Creators" for dbcreator, and
    // UpdateLoginServerRoles takes display names too; the list replaces the login's roles, so
    // dbcreator goes, while GetLoginRoleNames gives the server's own name, diskadmin.
    ASSERT_TRUE(admin->AddServerRoleMember(QStringLiteral("dbcreator"), QStringLiteral("ann")));
    ASSERT_TRUE(admin->GetLoginServerRoles(QStringLiteral("ann"))) << admin->ErrorMessage().toStdString();
    EXPECT_EQ(admin->NameList.Names(), QStringList{QStringLiteral("Database Creators")});
    admin->NameList.Clear();
    admin->AddName(QStringLiteral("Disk Administrators"));
    ASSERT_TRUE(admin->UpdateLoginServerRoles(QStringLiteral("ann"))) << admin->ErrorMessage().toStdString();
    ASSERT_TRUE(admin->GetLoginRoleNames(QStringLiteral("ann")));
    EXPECT_EQ(admin->NameList.Names(), QStringList{QStringLiteral("diskadmin")});
    // An unknown login makes the read fail.
    EXPECT_FALSE(admin->GetLoginRoleNames(QStringLiteral("nobody")));

    ASSERT_TRUE(admin->GetLanguagesList());
    EXPECT_GE(admin->NameList.IndexOf(QStringLiteral("English")), 0);
    // The language list shows aliases; GetLanguageByAlias and GetLanguage map alias to name and
    // back.
    EXPECT_EQ(admin->GetLanguageByAlias(QStringLiteral("English"))->Name, QStringLiteral("us_english"));
    EXPECT_EQ(admin->GetLanguage(QStringLiteral("us_english"))->Alias, QStringLiteral("English"));

    ASSERT_TRUE(admin->GetDomainsList()) << admin->ErrorMessage().toStdString();
    ASSERT_FALSE(admin->NameList.IsEmpty());
    const QString domain = admin->NameList.Names().first();
    TWinGroupList groups;
    ASSERT_TRUE(admin->GetDomainGroups(domain, &groups)) << admin->ErrorMessage().toStdString();
    ASSERT_FALSE(groups.empty());
    // Group names come back without a domain prefix.
    EXPECT_FALSE(groups.front()->Name.contains(u'\\'));
    // A hostile domain name is a value, never SQL.
    EXPECT_FALSE(admin->GetDomainGroups(QStringLiteral("x'; DROP DATABASE Shop --"), &groups));
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE name = N'Shop'")), QStringList{Shop});
    TWinUserAccountList accounts;
    // The list starts with a stale entry; a successful call clears it, and this domain yields no
    // accounts.
    accounts.push_back(std::make_unique<TWinUserAccount>());
    EXPECT_TRUE(admin->GetDomainAccounts(domain, &accounts));
    EXPECT_TRUE(accounts.empty());
    // A null list is refused with a fixed message.
    EXPECT_FALSE(admin->GetDomainGroups(domain, nullptr));
    EXPECT_EQ(admin->ErrorMessage(), QStringLiteral("Cannot get domain groups. GroupsList is null."));
}

TEST_P(SecuritySession, DatabaseRoleFlagsAndIntegratedSecurity)
{
    // The flags form a bit mask. sa's include 0x080; ann's are 0 until she joins db_ddladmin,
    // which gives exactly 0x010.
    EXPECT_EQ(admin->GetLoginDatabaseRoleFlags(Shop) & 0x080, 0x080);
    auto ann = connectAs(QStringLiteral("ann"), QStringLiteral("Ann-Pa55"));
    ASSERT_TRUE(ann->Connected());
    EXPECT_EQ(ann->GetLoginDatabaseRoleFlags(Shop), 0);
    exec(QStringLiteral("EXEC sp_addrolemember N'db_ddladmin', N'ann'"), Shop);
    EXPECT_EQ(ann->GetLoginDatabaseRoleFlags(Shop), 0x010);

    int mode = 0, audit = 0;
    // The sandbox starts in mixed mode with audit level 0.
    ASSERT_TRUE(admin->GetIntegratedSecurity(mode, audit)) << admin->ErrorMessage().toStdString();
    EXPECT_EQ(mode, SecurityMode::Mixed);
    EXPECT_EQ(audit, 0);
    // Only an administrator may change it.
    EXPECT_FALSE(ann->UpdateIntegratedSecurity(SecurityMode::WindowsOnly, 3));
    // Changing only the audit level keeps the mode; the next call changes both together.
    ASSERT_TRUE(admin->UpdateIntegratedSecurity(SecurityMode::Mixed, 3)) << admin->ErrorMessage().toStdString();
    ASSERT_TRUE(admin->GetIntegratedSecurity(mode, audit));
    EXPECT_EQ(audit, 3);
    ASSERT_TRUE(admin->UpdateIntegratedSecurity(SecurityMode::WindowsOnly, 2));
    ASSERT_TRUE(admin->GetIntegratedSecurity(mode, audit));
    EXPECT_EQ(mode, SecurityMode::WindowsOnly);
    EXPECT_EQ(audit, 2);
    // Windows only: a SQL Server login is refused with the server's reason.
    auto refused = connectAs(QStringLiteral("ann"), QStringLiteral("Ann-Pa55"));
    EXPECT_FALSE(refused->Connected());
    EXPECT_TRUE(refused->ErrorMessage().contains(QStringLiteral("Not associated with a trusted SQL Server connection")))
        << refused->ErrorMessage().toStdString();
}

// Every test runs once in-process and once over TDS, with names taken from TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, SecuritySession, ::testing::Values(Transport::InProcess, Transport::Tds), TransportName);

} // namespace
