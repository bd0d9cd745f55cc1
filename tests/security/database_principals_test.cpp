// The user, role and add-members dialogs' models and the users list against the sandbox,
// in-process and over TDS.
#include "server/security_fixture.h"

#include "foundation/message_box.h"
#include "security/database_principal_models.h"

using namespace tessaly;
using namespace tessaly::test_support;

namespace {

// Database that the logins default to and that the users are granted into.
const QString Shop = QStringLiteral("Shop");

// Runs once per transport. Each test starts with logins ann and bob plus one whose name holds a
// bracket and a quote, with users ann and bob in Shop, a role clerks and an application role
// reporting.
class DatabasePrincipals : public SecuritySandbox {
protected:
    void SetUp() override
    {
        SecuritySandbox::SetUp();
        // Swaps in a collector and keeps the previous hook for TearDown, so boxes raised during
        // Apply land in shown.
        previous = SetMessageBoxHook([this](MessageBoxKind, const QString& text) { shown << text; });
        exec(QStringLiteral("EXEC sp_addlogin N'ann', N'Ann-Pa55', N'Shop'\nEXEC sp_addlogin N'bob', N'Bob-Pa55', N'Shop'\n"
                            "EXEC sp_addlogin N'cy]''x', N'Cy-Pa55', N'Shop'"));
        exec(QStringLiteral("EXEC sp_grantdbaccess N'ann'\nEXEC sp_grantdbaccess N'bob'\nEXEC sp_addrole N'clerks'\n"
                            "EXEC sp_addapprole N'reporting', N'Rep-Pa55'"),
             Shop);
    }

    void TearDown() override
    {
        // Restored before the base TearDown, so no hook capturing this fixture outlives it.
        SetMessageBoxHook(previous);
        SecuritySandbox::TearDown();
    }

    // Members of a role, sorted, from sysmembers joined to sysusers once for the member and once
    // for the role; arg inserts the name as it stands into an N'' literal, so the role names
    // passed here contain no quote.
    QStringList membersOf(const QString& role)
    {
        return rows(QStringLiteral("SELECT u.name FROM Shop.dbo.sysmembers m JOIN Shop.dbo.sysusers u ON u.uid = m.memberuid "
                                   "JOIN Shop.dbo.sysusers r ON r.uid = m.groupuid WHERE r.name = N'%1' ORDER BY u.name")
                        .arg(role));
    }

    // Names in the model's row order, so an index into the result is a row index for SetChecked.
    static QStringList names(const std::vector<TUserRow>& rows)
    {
        QStringList out;
        for (const TUserRow& row : rows)
            out << row.Name;
        return out;
    }

    MessageBoxHook previous;
    QStringList shown;
};

TEST_P(DatabasePrincipals, UsersListOffersEveryUserButDboWhateverTheFilter)
{
    TUsersListModel list;
    // Without a session, and then without a database, LoadUsers fails with a message naming what
    // is missing.
    EXPECT_FALSE(list.LoadUsers());
    EXPECT_EQ(list.Error().Message, QStringLiteral("Cannot load users list: SQLServer = nil"));
    list.SetSession(admin.get());
    EXPECT_FALSE(list.LoadUsers());
    EXPECT_EQ(list.Error().Message, QStringLiteral("Cannot load users list: blank database name"));

    list.SetDatabaseName(Shop);
    // Setting the filter to system objects only shows that loading users neither depends on the
    // filter nor changes it.
    admin->SystemObjectFilter = SystemFilter::SystemOnly;
    ASSERT_TRUE(list.LoadUsers()) << list.Error().Message.toStdString();
    EXPECT_EQ(admin->SystemObjectFilter, SystemFilter::SystemOnly);
    const QStringList offered = names(list.Rows);
    EXPECT_TRUE(offered.contains(QStringLiteral("ann")) && offered.contains(QStringLiteral("bob")));
    EXPECT_FALSE(offered.contains(QStringLiteral("dbo"), Qt::CaseInsensitive));
    EXPECT_FALSE(offered.contains(QStringLiteral("clerks")));
    EXPECT_EQ(list.CheckedCount(), 0);

    int told = 0;
    list.CheckChanged = [&told] { ++told; };
    // Checking the same row twice notifies once, because repeating the current state is not a
    // change.
    list.SetChecked(int(offered.indexOf(QStringLiteral("bob"))), true);
    list.SetChecked(int(offered.indexOf(QStringLiteral("bob"))), true);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(list.CheckedUsers(), QStringList{QStringLiteral("bob")});
}

TEST_P(DatabasePrincipals, UserDialogOffersPublicFirstAlwaysTickedAndNoApplicationRoles)
{
    TUserDialogModel model(admin.get(), Shop);
    ASSERT_TRUE(model.Load()) << model.Error().Message.toStdString();
    EXPECT_TRUE(model.Logins.contains(QStringLiteral("ann")));
    // The sa login is not offered as a login for a new user.
    EXPECT_FALSE(model.Logins.contains(QStringLiteral("sa"), Qt::CaseInsensitive));
    ASSERT_FALSE(model.Roles.empty());
    EXPECT_EQ(model.Roles[0].Name, QStringLiteral("public"));
    EXPECT_TRUE(model.Roles[0].Checked);
    QStringList roles;
    for (const TRoleChoice& role : model.Roles)
        roles << role.Name;
    EXPECT_TRUE(roles.contains(QStringLiteral("db_owner")) && roles.contains(QStringLiteral("clerks")));
    // Fixed and user-defined roles are offered to a user, but application roles such as reporting
    // are not.
    EXPECT_FALSE(roles.contains(QStringLiteral("reporting")));

    // Unticking public is ignored.
    model.SetRoleChecked(0, false);
    EXPECT_TRUE(model.Roles[0].Checked);

    // OK: a bound manager, a login and a user name that is not blank.
    struct Case { bool bound; QString login; QString user; bool ok; };
    // Each failing case breaks one condition: an unbound manager, an empty login, or a user name
    // of spaces only.
    const Case cases[] = {{true, "ann", "ann", true}, {false, "ann", "ann", false}, {true, "", "ann", false}, {true, "ann", "   ", false}};
    for (const Case& c : cases) {
        model.LoginName = c.login;
        model.UserName = c.user;
        EXPECT_EQ(model.CanApply(c.bound), c.ok) << c.login.toStdString() << "/" << c.user.toStdString();
    }
    // Choosing a login proposes its name until a name is typed.
    model.LoginName.clear();
    model.UserName.clear();
    model.ChooseLogin(QStringLiteral("ann"));
    EXPECT_EQ(model.UserName, QStringLiteral("ann"));
    model.ChooseLogin(QStringLiteral("bob"));
    EXPECT_EQ(model.UserName, QStringLiteral("bob"));
    // Once the user name differs from the last proposed login, a later choice of login leaves it
    // alone.
    model.UserName = QStringLiteral("robert");
    model.ChooseLogin(QStringLiteral("ann"));
    EXPECT_EQ(model.UserName, QStringLiteral("robert"));
}

TEST_P(DatabasePrincipals, NewUserGetsOneMembershipPerTickedRoleAndGoesOnPastAFailure)
{
    // ann loses her user so the dialog can add it again; with only public ticked, no row is added
    // to sysmembers.
    exec(QStringLiteral("EXEC sp_revokedbaccess N'ann'"), Shop);
    TUserDialogModel onlyPublic(admin.get(), Shop);
    ASSERT_TRUE(onlyPublic.Load());
    onlyPublic.ChooseLogin(QStringLiteral("ann"));
    int refreshed = 0;
    onlyPublic.RefreshManager = [&refreshed] { ++refreshed; };
    // RefreshManager is called once after the user is made.
    ASSERT_TRUE(onlyPublic.Apply()) << onlyPublic.Error().Message.toStdString();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Shop.dbo.sysmembers m JOIN Shop.dbo.sysusers u ON u.uid = m.memberuid "
                                  "WHERE u.name = N'ann'")),
              QStringList{QStringLiteral("0")});

    // A hostile login name mapped to a user of the same name, with two roles; one role is gone
    // before OK: its failure is shown and the other membership is still made.
    TUserDialogModel model(admin.get(), Shop);
    ASSERT_TRUE(model.Load());
    // The login name holds a bracket and a quote, and the user must come out with exactly that
    // name.
    model.ChooseLogin(QStringLiteral("cy]'x"));
    for (int row = 0; row < int(model.Roles.size()); ++row)
        if (model.Roles[row].Name == QLatin1String("clerks") || model.Roles[row].Name == QLatin1String("db_datareader"))
            model.SetRoleChecked(row, true);
    // clerks is dropped after it was ticked, so only that membership fails.
    exec(QStringLiteral("EXEC sp_droprole N'clerks'"), Shop);
    ASSERT_TRUE(model.Apply()) << model.Error().Message.toStdString();
    EXPECT_EQ(membersOf(QStringLiteral("db_datareader")), QStringList{QStringLiteral("cy]'x")});
    // A single box reports the failed role, while Apply still returns true.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Cannot add user to role: "))) << shown[0].toStdString();

    // A user that exists already: the dialog keeps the server's reason and stays open.
    EXPECT_FALSE(model.Apply());
    EXPECT_TRUE(model.Error().Message.startsWith(QStringLiteral("Database 'Shop'. Cannot add user 'cy]'x'."))) << model.Error().Message.toStdString();
}

TEST_P(DatabasePrincipals, RoleDialogNeedsAMemberOrAPasswordAndAddsTheMembers)
{
    TRoleDialogModel model(admin.get(), Shop);
    ASSERT_TRUE(model.Load()) << model.Error().Message.toStdString();
    // The padding is trimmed by Apply, as checked further down.
    model.RoleName = QStringLiteral("  buyers  ");
    EXPECT_FALSE(model.CanApply()); // a standard role without a member
    const QStringList offered = names(model.Users.Rows);
    model.Users.SetChecked(int(offered.indexOf(QStringLiteral("ann"))), true);
    model.Users.SetChecked(int(offered.indexOf(QStringLiteral("bob"))), true);
    EXPECT_TRUE(model.CanApply());
    model.ApplicationRole = true;
    EXPECT_FALSE(model.CanApply()); // an application role without a password
    model.Password = QStringLiteral("   ");
    // A password of spaces counts as no password for CanApply, although a typed password is
    // otherwise kept exactly.
    EXPECT_FALSE(model.CanApply());
    model.ApplicationRole = false;
    // A blank role name blocks OK whatever else is set.
    model.RoleName = QStringLiteral("   ");
    EXPECT_FALSE(model.CanApply());

    // The bracket must come through quoting intact, and the blanks around the name are trimmed
    // into RoleName by Apply.
    model.RoleName = QStringLiteral("  buy]ers  ");
    ASSERT_TRUE(model.Apply()) << model.Error().Message.toStdString();
    EXPECT_EQ(model.RoleName, QStringLiteral("buy]ers"));
    EXPECT_EQ(membersOf(QStringLiteral("buy]ers")), (QStringList{QStringLiteral("ann"), QStringLiteral("bob")}));
}

TEST_P(DatabasePrincipals, ApplicationRoleKeepsItsPasswordAsTypedAndNeverShowsIt)
{
    const QString password = QStringLiteral(" Secret-App 1 ");
    TRoleDialogModel model(admin.get(), Shop);
    ASSERT_TRUE(model.Load());
    model.RoleName = QStringLiteral("auditors");
    model.ApplicationRole = true;
    model.Password = password;
    // Row 0 is ticked, yet the application role ends up with no members.
    model.Users.SetChecked(0, true); // ignored: an application role takes no members
    ASSERT_TRUE(model.CanApply());
    ASSERT_TRUE(model.Apply()) << model.Error().Message.toStdString();
    // sysusers marks an application role with isapprole 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT isapprole FROM Shop.dbo.sysusers WHERE name = N'auditors'")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(membersOf(QStringLiteral("auditors")).isEmpty());
    // The blanks are part of the password: the role is activated with it exactly.
    auto ann = connectAs(QStringLiteral("ann"), QStringLiteral("Ann-Pa55"));
    ASSERT_TRUE(ann->Connected());
    EXPECT_TRUE(ann->ExecuteSQL(Shop, QStringLiteral("EXEC sp_setapprole N'auditors', N' Secret-App 1 '"))) << ann->ErrorMessage().toStdString();

    // A second role of that name fails with the server's reason, and without the password.
    EXPECT_FALSE(model.Apply());
    EXPECT_TRUE(model.Error().Message.startsWith(QStringLiteral("Cannot add new role 'auditors'."))) << model.Error().Message.toStdString();
    EXPECT_FALSE(model.Error().Message.contains(QStringLiteral("Secret")));
    EXPECT_FALSE(admin->ErrorMessage().contains(QStringLiteral("Secret")));

    // An application role is dropped by its own procedure.
    ASSERT_TRUE(admin->DeleteDatabaseRole(Shop, QStringLiteral("auditors"))) << admin->ErrorMessage().toStdString();
    // The role's row in sysusers is gone afterwards.
    EXPECT_TRUE(rows(QStringLiteral("SELECT name FROM Shop.dbo.sysusers WHERE name = N'auditors'")).isEmpty());
}

TEST_P(DatabasePrincipals, AddMembersOffersNonMembersAndAlwaysSucceeds)
{
    exec(QStringLiteral("EXEC sp_addrolemember N'clerks', N'ann'"), Shop);
    TAddRoleMembersModel model(admin.get(), Shop);
    // A padded name is trimmed, and a blank name leaves the previous name in place.
    model.SetRoleName(QStringLiteral("  clerks "));
    model.SetRoleName(QStringLiteral("   "));
    EXPECT_EQ(model.RoleName(), QStringLiteral("clerks"));
    ASSERT_TRUE(model.LoadUsers()) << model.Error().Message.toStdString();
    const QStringList offered = names(model.Users.Rows);
    // Users who are already members, like ann, and dbo are not offered, while guest is.
    EXPECT_FALSE(offered.contains(QStringLiteral("ann")));
    EXPECT_FALSE(offered.contains(QStringLiteral("dbo")));
    EXPECT_FALSE(model.CanApply());
    model.Users.SetChecked(int(offered.indexOf(QStringLiteral("bob"))), true);
    model.Users.SetChecked(int(offered.indexOf(QStringLiteral("guest"))), true);
    EXPECT_TRUE(model.CanApply());
    // bob loses his access before OK: his failure is shown, guest is still added.
    exec(QStringLiteral("EXEC sp_revokedbaccess N'bob'"), Shop);
    // Apply returns true although bob's membership failed, and the one box shown is for him.
    EXPECT_TRUE(model.Apply());
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(membersOf(QStringLiteral("clerks")), (QStringList{QStringLiteral("ann"), QStringLiteral("guest")}));
}

TEST_P(DatabasePrincipals, AdministratorHoldsEveryServerRoleBitAndDbOwnerIsBit0x80)
{
    // The sandbox answers IS_SRVROLEMEMBER with 1 for every fixed role of a sysadmin, so the
    // session's flags carry every bit its version knows.
    ASSERT_TRUE(admin->RefreshServerRoleFlags());
    // The admin session expects 0xFF and the TSQLServer7 session 0x7F, which lacks the top bit.
    EXPECT_EQ(admin->RoleFlags, 0xFF);
    auto seven = connectAs<TSQLServer7>(QStringLiteral("sa"), SaPassword);
    ASSERT_TRUE(seven->RefreshServerRoleFlags());
    EXPECT_EQ(seven->RoleFlags, 0x7F);
    exec(QStringLiteral("EXEC sp_addsrvrolemember N'ann', N'dbcreator'"));
    auto ann = connectAs(QStringLiteral("ann"), QStringLiteral("Ann-Pa55"));
    ASSERT_TRUE(ann->RefreshServerRoleFlags());
    // A login in a single server role reports just that role's flag.
    EXPECT_EQ(ann->RoleFlags, RoleFlag::DbCreator);
    // The admin login's role flags in Shop have bit 0x080 set, the bit this test's name ties to
    // db_owner.
    EXPECT_EQ(admin->GetLoginDatabaseRoleFlags(Shop) & 0x080, 0x080);
}

// Every test runs once in-process and once over TDS, named through TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, DatabasePrincipals, ::testing::Values(Transport::InProcess, Transport::Tds), TransportName);

} // namespace
