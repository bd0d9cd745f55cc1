// Permission records, the grid adapters and the login dialog's rules, without a server.
#include <gtest/gtest.h>

#include "security/login_dialog_model.h"
#include "security/permissions_grid.h"
#include "server/login_user_roles.h"

using namespace tessaly;

namespace {

// Pairs each column's caption with its privilege code as "caption=code", so a whole header row can
// be compared at once; columns that carry no privilege show code 0, as the User layout's first
// four columns do further down.
QStringList headersOf(const TPermissionsGridData& grid)
{
    QStringList out;
    for (int c = 0; c < grid.ColCount(); ++c)
        out << QStringLiteral("%1=%2").arg(grid.Header(c)).arg(grid.HeaderCode(c));
    return out;
}

// Each case builds a fresh record and checks which privilege codes it lists, in order, and that
// each one starts NotSet; the cases show a View gaining code 32 only on the 2000 server, function
// type 1 getting 16 and 32 while type 3 gets the table set, and the 2000 Database record adding
// 65536 ahead of 2048.
TEST(PermissionRecords, PrivilegesAndWordsByClass)
{
    struct Case {
        int kind;
        bool server2000;
        int functionType;
        QList<int> codes;
    };
    const Case cases[] = {
        {ObjectKind::Table, false, 0, {1, 2, 4, 8, 32}},
        {ObjectKind::View, false, 0, {1, 2, 4, 8}},
        {ObjectKind::View, true, 0, {1, 2, 4, 8, 32}},
        {ObjectKind::StoredProcedure, true, 0, {16}},
        {ObjectKind::UserDefinedFunction, true, 1, {16, 32}},
        {ObjectKind::UserDefinedFunction, true, 3, {1, 2, 4, 8, 32}},
        {ObjectKind::Database, false, 0, {128, 512, 1024, 4096, 16384, 2048, 8192}},
        {ObjectKind::Database, true, 0, {128, 512, 1024, 4096, 16384, 65536, 2048, 8192}},
    };
    for (const auto& c : cases) {
        const auto record = MakePermission(c.kind, c.server2000, c.functionType);
        QList<int> codes;
        for (const auto& p : record->Privileges) {
            codes << p.PrivilegeType;
            EXPECT_EQ(p.State, PrivilegeState::NotSet);
        }
        // The streamed kind and version tell which case failed, since the loop otherwise reports
        // only the mismatched lists.
        EXPECT_EQ(codes, c.codes) << c.kind << " " << c.server2000;
    }
    // Display names never reach the server.
    EXPECT_EQ(PrivilegeDisplayName(Privilege::References), QStringLiteral("DRI"));
    EXPECT_EQ(PrivilegeKeyword(Privilege::References), QStringLiteral("REFERENCES"));
    EXPECT_EQ(PrivilegeDisplayName(Privilege::BackupDatabase), QStringLiteral("BACKUP DB"));
    EXPECT_EQ(PrivilegeKeyword(Privilege::BackupDatabase), QStringLiteral("BACKUP DATABASE"));
    EXPECT_EQ(PrivilegeKeyword(Privilege::CreateProcedure), QStringLiteral("CREATE PROCEDURE"));
    EXPECT_EQ(PrivilegeKeyword(Privilege::CreateFunction), QStringLiteral("CREATE FUNCTION"));
    // 3 appears in none of the cases above, so setting it yields a privilege with an empty name
    // rather than a failure.
    TPrivilege unknown;
    unknown.SetPrivilegeType(3);
    EXPECT_TRUE(unknown.Name.isEmpty());
}

// A new entry holds public as its only role, so adding " public " is trimmed into a duplicate and
// returns its existing index 0; AddRole and RemoveRole match names without regard to case and
// return the role's index, or -1 for a blank, empty or absent name.
TEST(LoginUserRoles, RolesStartWithPublicAndIgnoreCaseAndBlanks)
{
    TLoginUserRoles entry;
    EXPECT_EQ(entry.Roles, QStringList{QStringLiteral("public")});
    EXPECT_EQ(entry.AddRole(QStringLiteral("  public ")), 0);
    EXPECT_EQ(entry.AddRole(QStringLiteral("db_owner")), 1);
    EXPECT_EQ(entry.AddRole(QStringLiteral("DB_OWNER")), 1);
    EXPECT_EQ(entry.AddRole(QStringLiteral("  ")), -1);
    EXPECT_EQ(entry.RemoveRole(QString()), -1);
    EXPECT_EQ(entry.RemoveRole(QStringLiteral("nope")), -1);
    EXPECT_EQ(entry.RemoveRole(QStringLiteral("Db_Owner")), 1);
    // The login name is trimmed when set, so the getter returns it without the surrounding blanks.
    entry.SetLoginName(QStringLiteral("  ann  "));
    EXPECT_EQ(entry.LoginName(), QStringLiteral("ann"));
}

// MakePermissionsGrid lays out the caller's grid data and returns an adapter; every call here
// reuses the same grid, so each check sees only the latest layout.
TEST(PermissionsGrid, HeadersByKindAndVersion)
{
    TPermissionsGridData grid;
    auto db2000 = MakePermissionsGrid(ObjectKind::Database, true, 0, &grid);
    // In the 2000 Database layout the header shows the display name, so column 9 reads BACKUP DB
    // rather than the keyword BACKUP DATABASE.
    EXPECT_EQ(grid.Header(8), QStringLiteral("CREATE FUNCTION"));
    EXPECT_EQ(grid.HeaderCode(8), Privilege::CreateFunction);
    EXPECT_EQ(grid.Header(9), QStringLiteral("BACKUP DB"));
    auto view7 = MakePermissionsGrid(ObjectKind::View, false, 0, &grid);
    // Before 2000 a View has no DRI column at all, matching its record's codes in the previous
    // test.
    EXPECT_FALSE(headersOf(grid).join(',').contains(QStringLiteral("DRI")));
    auto view2000 = MakePermissionsGrid(ObjectKind::View, true, 0, &grid);
    EXPECT_EQ(headersOf(grid).last(), QStringLiteral("DRI=32"));
    // The User layout puts an untitled column and three text columns before the privileges, which
    // is why FirstPrivilegeColumn is 4.
    auto users = MakePermissionsGrid(ObjectKind::User, true, 0, &grid);
    EXPECT_EQ(headersOf(grid), (QStringList{QStringLiteral("=0"), QStringLiteral("Object Name=0"), QStringLiteral("Object Type=0"),
                                            QStringLiteral("Owner=0"), QStringLiteral("SELECT=1"), QStringLiteral("INSERT=2"),
                                            QStringLiteral("UPDATE=4"), QStringLiteral("DELETE=8"), QStringLiteral("EXECUTE=16"),
                                            QStringLiteral("DRI=32")}));
    EXPECT_EQ(users->FirstPrivilegeColumn, 4);
    // Before any Fill the grid already has two rows: the header row and one empty row.
    EXPECT_EQ(grid.RowCount(), 2);
}

TEST(PermissionsGrid, StateImagesCycleAndRowsOfTwoOwnersStayApart)
{
    // The three states form a cycle, so three clicks on a cell bring it back to where it started.
    EXPECT_EQ(TPermissionsGrid::NextStateImage(GridImage::Granted), GridImage::Denied);
    EXPECT_EQ(TPermissionsGrid::NextStateImage(GridImage::Denied), GridImage::NotSet);
    EXPECT_EQ(TPermissionsGrid::NextStateImage(GridImage::NotSet), GridImage::Granted);

    TPermissionsGridData grid;
    auto adapter = MakePermissionsGrid(ObjectKind::User, true, 0, &grid);
    TObjPermissionList records;
    // Both records name the same table T and differ only by owner, so the rows must be told apart
    // by owner and not by name.
    for (const QString owner : {QStringLiteral("u1"), QStringLiteral("u2")}) {
        auto r = MakePermission(ObjectKind::Table, true);
        r->ObjectName = QStringLiteral("T");
        r->ObjectOwner = owner;
        r->ObjectKind = ObjectKind::Table;
        records.push_back(std::move(r));
    }
    // Passing false denies SELECT for u2 alone, so only row 2 shows Denied in column 4, the SELECT
    // column of the User layout.
    records[1]->SetPrivilegeState(Privilege::Select, false);
    adapter->Fill(records);
    ASSERT_EQ(grid.RowCount(), 3);
    // Row 0 is the header, so grid row r maps to record r - 1: row 1 to u1 and row 2 to u2.
    EXPECT_EQ(adapter->RecordOfRow(records, 1), records[0].get());
    EXPECT_EQ(adapter->RecordOfRow(records, 2), records[1].get());
    EXPECT_EQ(grid.Cell(4, 2).Image, GridImage::Denied);
    EXPECT_EQ(grid.Cell(4, 1).Image, GridImage::NotSet);

    // With only the records holding a permission, one row is left.
    adapter->ShowAll = false;
    // Only u2's record holds a state other than NotSet, so it alone is shown, and its owner lands
    // in column 3 of row 1.
    adapter->Fill(records);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(3, 1).Text, QStringLiteral("u2"));
}

// The cases show the rule: nothing applies unless the model is Modified with a non-blank name and
// a default database; with Windows authentication a changed password is ignored, while with SQL
// authentication a changed password needs either confirmation or focus still in the password box.
TEST(LoginDialog, CanApplyTable)
{
    struct Case {
        bool modified;
        QString name;
        QString database;
        bool windows;
        bool passwordChanged;
        bool passwordFocus;
        bool confirmed;
        bool expected;
    };
    const Case cases[] = {
        {false, "ann", "master", true, false, false, false, false},
        {true, "  ", "master", true, false, false, false, false},
        {true, "ann", "", true, false, false, false, false},
        {true, "HOST\\ann", "master", true, true, false, false, true},
        {true, "ann", "master", false, false, false, false, true},
        {true, "ann", "master", false, true, true, false, true},
        {true, "ann", "master", false, true, false, false, false},
        {true, "ann", "master", false, true, false, true, true},
    };
    for (const auto& c : cases) {
        // Built without a session, since CanApply reads only the fields set below.
        TLoginDialogModel model(nullptr);
        model.Modified = c.modified;
        model.Name = c.name;
        model.DefaultDatabase = c.database;
        model.WindowsAuthentication = c.windows;
        model.PasswordChanged = c.passwordChanged;
        model.PasswordConfirmed = c.confirmed;
        EXPECT_EQ(model.CanApply(c.passwordFocus), c.expected) << c.name.toStdString() << " " << c.windows << c.passwordChanged;
    }
}

TEST(LoginDialog, PasswordsKeepBlanksAndConfirmWithoutRegardToCase)
{
    TLoginDialogModel model(nullptr);
    // SetPassword keeps leading and trailing blanks, and ConfirmPassword then matches " SECRET "
    // because it ignores case.
    model.SetPassword(QStringLiteral(" Secret "));
    EXPECT_EQ(model.Password, QStringLiteral(" Secret "));
    EXPECT_TRUE(model.ConfirmPassword(QStringLiteral(" SECRET ")));
    // Any new password drops the earlier confirmation, and a confirmation that fails clears the
    // password itself.
    model.SetPassword(QStringLiteral("Secret"));
    EXPECT_FALSE(model.PasswordConfirmed);
    EXPECT_FALSE(model.ConfirmPassword(QStringLiteral("Other")));
    EXPECT_TRUE(model.Password.isEmpty());

    // DefaultUserName keeps only the part after the backslash and drops the trailing blank.
    model.Name = QStringLiteral("DOMAIN\\ann ");
    EXPECT_EQ(model.DefaultUserName(), QStringLiteral("ann"));
    // PickAccount joins the first two fields of the chosen account with a backslash to form Name.
    model.PickAccount({QStringLiteral("CORP"), QStringLiteral("Clerks"), QString(), true});
    EXPECT_EQ(model.Name, QStringLiteral("CORP\\Clerks"));
}

} // namespace
