/*
 * Checks the session's catalogue operations against a FakeServer instead of a live server. Each
 * test takes a ConnectedSession, whose fake answers batches that contain a registered SQL fragment
 * with canned rows or an error number and text, and records each batch it receives in batches. The
 * list methods refill NameList with names and kinds, filtered by SystemObjectFilter; finds and
 * deletes resolve names through those lists before acting, and the editor tests feed
 * CreateObjectFromEditor a text source and an object-name reader. Registering a fragment again
 * changes its reply, which the failure cases use.
 */
#include <gtest/gtest.h>

#include "server/sql_server.h"
#include "server_fixture.h"
#include "sqltext/memory_text_source.h"
#include "sqltext/text_source.h"

using namespace tessaly;
using namespace tessaly::test_support;

namespace {

// A name that would close a quoted literal and append a DROP if pasted into SQL; the tests expect
// it only inside a bracket-quoted identifier.
const QString hostileTable = QStringLiteral("x';DROP TABLE t--");

// Shop holds a user table, a system table and a table with a hostile name.
void addShopTables(FakeServer& fake)
{
    // Rows are name, owner, id, type padded with a blank and a system flag. Orders' id 101 is what
    // later column, index and trigger queries are keyed on; "a]b" tests bracket escaping and "
    // lead " that blanks inside names are kept.
    fake.on(QStringLiteral("o.type IN ('U','S')"),
            objectRows({{QStringLiteral("Orders"), QStringLiteral("dbo"), QStringLiteral("101"), QStringLiteral("U "), QStringLiteral("0")},
                        {QStringLiteral("sysobjects"), QStringLiteral("dbo"), QStringLiteral("1"), QStringLiteral("S "), QStringLiteral("1")},
                        {hostileTable, QStringLiteral("dbo"), QStringLiteral("102"), QStringLiteral("U "), QStringLiteral("0")},
                        {QStringLiteral("a]b"), QStringLiteral("dbo"), QStringLiteral("103"), QStringLiteral("U "), QStringLiteral("0")},
                        {QStringLiteral(" lead "), QStringLiteral("dbo"), QStringLiteral("104"), QStringLiteral("U "), QStringLiteral("0")}}));
}

TEST(ServerCatalogue, TablesListHonoursTheSystemFilter)
{
    ConnectedSession<> s;
    addShopTables(*s.fake);
    // Names come sorted without regard to case and untrimmed: " lead " first for its leading
    // blank, then "a]b" before "Orders", which a case-sensitive order would swap.
    const QList<QPair<int, QStringList>> cases{
        {SystemFilter::All, {QStringLiteral(" lead "), QStringLiteral("a]b"), QStringLiteral("Orders"), QStringLiteral("sysobjects"), hostileTable}},
        {SystemFilter::SystemOnly, {QStringLiteral("sysobjects")}},
        {SystemFilter::UserOnly, {QStringLiteral(" lead "), QStringLiteral("a]b"), QStringLiteral("Orders"), hostileTable}},
    };
    for (const auto& [filter, names] : cases) {
        // SystemOnly keeps the rows whose system flag is 1, UserOnly the others, All both.
        s.session.SystemObjectFilter = std::uint8_t(filter);
        ASSERT_TRUE(s.session.GetTablesList(QStringLiteral("Shop"))) << s.session.ErrorMessage().toStdString();
        EXPECT_EQ(s.session.NameList.Names(), names) << "filter " << filter;
        // Each entry counts as a table, whether its type is "U " or "S ".
        for (const auto& entry : s.session.NameList)
            EXPECT_EQ(entry.kind, ObjectKind::Table);
    }
    // An unknown database fails with its name in the message and leaves NameList empty, though the
    // last pass had filled it.
    EXPECT_FALSE(s.session.GetTablesList(QStringLiteral("Nowhere")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot get tables list. Cannot find database 'Nowhere'"));
    EXPECT_TRUE(s.session.NameList.IsEmpty());
}

TEST(ServerCatalogue, EachListItsKindFilterAndFailure)
{
    // One row per list method: the fragment its query contains, the fake reply, the kind its
    // entries get, the names left under UserOnly, and the exact message when the server answers
    // with an error.
    struct Case {
        QString name;
        std::function<bool(TSQLServer&)> list;
        QString key;
        FakeReply reply;
        int kind;
        QStringList userOnly; // names with the filter at 2
        QString failure;      // with a server error "boom"
    };
    // Rules, defaults and data types keep rows whose system flag is 1; users drop dbo and guest;
    // roles treat fixed roles such as db_owner as system objects.
    const QList<Case> cases{
        {QStringLiteral("views"), [](TSQLServer& t) { return t.GetViewsList(QStringLiteral("Shop")); },
         QStringLiteral("o.type = 'V'"),
         objectRows({{"v1", "dbo", "5", "V", "0"}, {"sysconstraints", "dbo", "6", "V", "1"}}), 27, {"v1"},
         QStringLiteral("Cannot get views list. boom.")},
        {QStringLiteral("procedures"), [](TSQLServer& t) { return t.GetStoredProceduresList(QStringLiteral("Shop")); },
         QStringLiteral("o.type = 'P'"),
         objectRows({{"p1", "dbo", "5", "P", "0"}, {"dt_addtosourcecontrol", "dbo", "6", "P", "1"}}), 29, {"p1"},
         QStringLiteral("Cannot get stored procedures list. boom")},
        {QStringLiteral("rules are not filtered"), [](TSQLServer& t) { return t.GetRulesList(QStringLiteral("Shop")); },
         QStringLiteral("o.type = 'R'"), objectRows({{"r1", "dbo", "5", "R", "0"}, {"r2", "dbo", "6", "R", "1"}}), 33,
         {"r1", "r2"}, QStringLiteral("Cannot get rules list. boom")},
        {QStringLiteral("defaults are not filtered"), [](TSQLServer& t) { return t.GetDefaultsList(QStringLiteral("Shop")); },
         QStringLiteral("o.type = 'D' AND o.parent_obj = 0"), objectRows({{"d1", "dbo", "5", "D", "1"}}), 35, {"d1"},
         QStringLiteral("Cannot get defaults list. boom")},
        {QStringLiteral("functions"), [](TSQLServer& t) { return t.GetUserDefinedFunctionsList(QStringLiteral("Shop")); },
         QStringLiteral("o.type IN ('FN','IF','TF')"),
         objectRows({{"f1", "dbo", "5", "FN", "0"}, {"fn_x", "dbo", "6", "IF", "1"}}), 102, {"f1"},
         QStringLiteral("Cannot get uder defined functions list. boom")},
        {QStringLiteral("users"), [](TSQLServer& t) { return t.GetUsersList(QStringLiteral("Shop")); },
         QStringLiteral("FROM sysusers u WHERE u.issqlrole = 0"),
         rowsReply(3, {{"dbo", "sa", "1"}, {"guest", "<null>", "2"}, {"alice", "alice", "5"}}), 19, {"alice"},
         QStringLiteral("Cannot get users list. boom")},
        {QStringLiteral("roles: fixed roles count as system"), [](TSQLServer& t) { return t.GetDatabaseRolesList(QStringLiteral("Shop")); },
         QStringLiteral("WHERE u.issqlrole = 1"),
         rowsReply(3, {{"db_owner", "16384", "0"}, {"public", "0", "0"}, {"clerks", "16400", "0"}}), 21,
         {"clerks", "public"}, QStringLiteral("Cannot get database roles list. boom")},
        {QStringLiteral("types are not filtered"), [](TSQLServer& t) { return t.GetUserDefinedDataTypesList(QStringLiteral("Shop")); },
         QStringLiteral("WHERE t.xusertype > 256"), rowsReply(6, {{"zip", "dbo", "257", "char", "5", "0"}}), 37, {"zip"},
         QStringLiteral("Cannot get user defined data types list. boom")},
    };
    for (const auto& c : cases) {
        // A fresh session per case keeps one case's replies from answering another's query.
        ConnectedSession<> s;
        s.fake->on(c.key, c.reply);
        s.session.SystemObjectFilter = SystemFilter::UserOnly;
        ASSERT_TRUE(c.list(s.session)) << c.name.toStdString() << ": " << s.session.ErrorMessage().toStdString();
        EXPECT_EQ(s.session.NameList.Names(), c.userOnly) << c.name.toStdString();
        for (const auto& entry : s.session.NameList)
            EXPECT_EQ(entry.kind, c.kind) << c.name.toStdString();
        // Re-registering the same fragment turns its reply into error 50000, so the second call
        // must fail with the list's own prefix and the server's text.
        s.fake->on(c.key, errorReply(50000, QStringLiteral("boom")));
        EXPECT_FALSE(c.list(s.session)) << c.name.toStdString();
        EXPECT_EQ(s.session.ErrorMessage(), c.failure) << c.name.toStdString();
    }
}

TEST(ServerCatalogue, RolesWithAChoiceAndFunctionsOnSevenPointZero)
{
    ConnectedSession<> s;
    s.fake->on(QStringLiteral("WHERE u.issqlrole = 1"),
               rowsReply(3, {{"db_owner", "16384", "0"}, {"db_datareader", "16390", "0"}, {"public", "0", "0"}, {"clerks", "16400", "0"}}));
    // true lists only fixed roles, false only the others; both come sorted by name.
    ASSERT_TRUE(s.session.GetRolesList(QStringLiteral("Shop"), true));
    EXPECT_EQ(s.session.NameList.Names(), (QStringList{"db_datareader", "db_owner"}));
    ASSERT_TRUE(s.session.GetRolesList(QStringLiteral("Shop"), false));
    EXPECT_EQ(s.session.NameList.Names(), (QStringList{"clerks", "public"}));

    // A 7.0 session has no functions: the list succeeds, clears the left-over name and sends no
    // batch, and deleting a function also reports success.
    ConnectedSession<TSQLServer7> seven;
    seven.session.NameList.AddName(QStringLiteral("left over"));
    EXPECT_TRUE(seven.session.GetUserDefinedFunctionsList(QStringLiteral("Shop")));
    EXPECT_TRUE(seven.session.NameList.IsEmpty());
    EXPECT_TRUE(seven.fake->batches.isEmpty());
    EXPECT_TRUE(seven.session.DeleteUserDefinedFunction(QStringLiteral("Shop"), QStringLiteral("f")));
}

TEST(ServerCatalogue, DatabasesOwnersTablesAndViewsOtherObjects)
{
    ConnectedSession<> s;
    s.session.SystemObjectFilter = SystemFilter::UserOnly;
    // The fake's own catalogue supplies the databases: Shop as a user database and master, model,
    // msdb and tempdb as system ones.
    ASSERT_TRUE(s.session.GetDatabasesList());
    EXPECT_EQ(s.session.NameList.Names(), QStringList{"Shop"});
    EXPECT_EQ(s.session.NameList.Kind(0), ObjectKind::Database);
    s.session.SystemObjectFilter = SystemFilter::SystemOnly;
    ASSERT_TRUE(s.session.GetDatabasesList());
    EXPECT_EQ(s.session.NameList.Names(), (QStringList{"master", "model", "msdb", "tempdb"}));

    ASSERT_TRUE(s.session.GetDatabaseOwnersList());
    // The one owner, sa, is listed with kind 0.
    EXPECT_EQ(s.session.NameList.Names(), QStringList{"sa"});
    EXPECT_EQ(s.session.NameList.Kind(0), 0);

    // Type codes are read trimmed and without regard to case, so "v " makes v1 a view; Orders is
    // listed though the filter is still SystemOnly, so this list ignores the filter.
    s.fake->on(QStringLiteral("SELECT o.name, o.type FROM sysobjects o WHERE o.type = 'S' OR o.type = 'U' OR o.type = 'V'"),
               rowsReply(2, {{"Orders", "U "}, {"v1", "v "}, {"sysobjects", "S "}}));
    ASSERT_TRUE(s.session.GetTablesAndViewsList(QStringLiteral("Shop")));
    EXPECT_EQ(s.session.NameList.Names(), (QStringList{"Orders", "sysobjects", "v1"}));
    EXPECT_EQ(s.session.NameList.Kind(0), ObjectKind::Table);
    EXPECT_EQ(s.session.NameList.Kind(1), ObjectKind::Table);
    EXPECT_EQ(s.session.NameList.Kind(2), ObjectKind::View);

    // Other objects merge two queries; the data type "P1" matches "p1" without regard to case and
    // is listed once, giving p1, r1, zip.
    s.fake->on(QStringLiteral("SELECT o.name FROM sysobjects o WHERE o.type IN ('P','R','IF','FN','X')"),
               rowsReply(1, {{"p1"}, {"r1"}}));
    s.fake->on(QStringLiteral("SELECT t.name FROM systypes t WHERE t.name <> 'sysname' AND t.xtype <> t.xusertype"),
               rowsReply(1, {{"zip"}, {"P1"}}));
    ASSERT_TRUE(s.session.GetOtherObjectsList(QStringLiteral("Shop")));
    EXPECT_EQ(s.session.NameList.Names(), (QStringList{"p1", "r1", "zip"}));

    // On a session that is not connected the list says why.
    s.session.Disconnect();
    // After Disconnect a list call fails and says the server is not connected.
    EXPECT_FALSE(s.session.GetDatabasesList());
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot get databases list. Server is not connected."));
}

TEST(ServerCatalogue, ServerLogs)
{
    ConnectedSession<> s;
    // Rows are log number, date and size; each entry reads "#<number> - Current" for log 0 or
    // "Archive" for the rest, then the date with its trailing blank trimmed, and the size is not
    // shown.
    s.fake->on(QStringLiteral("xp_enumerrorlogs"),
               rowsReply(3, {{"0", "12/12/2026 21:37 ", "2048"}, {"1", "12/11/2026 08:00", "100"}}));
    ASSERT_TRUE(s.session.GetServerLogsList());
    EXPECT_EQ(s.session.NameList.Names(),
              (QStringList{"#0 - Current 12/12/2026 21:37", "#1 - Archive 12/11/2026 08:00"}));
    EXPECT_EQ(s.session.NameList.Kind(0), ObjectKind::ServerLog);
    s.fake->on(QStringLiteral("xp_enumerrorlogs"), errorReply(15247, QStringLiteral("denied")));
    // A server error makes the call fail with the fixed prefix in front.
    EXPECT_FALSE(s.session.GetServerLogsList());
    EXPECT_TRUE(s.session.ErrorMessage().startsWith(QStringLiteral("Cannot get SQL server logs.")));
}

TEST(ServerCatalogue, FindsCompareWithoutCaseAndBlanks)
{
    ConnectedSession<> s;
    s.fake->on(QStringLiteral("o.type = 'V'"), objectRows({{"order view", "dbo", "5", "V", "0"}}));
    // Both the database and object names compare without case and surrounding blanks; the object
    // returned carries the stored name.
    const auto view = s.session.FindView(QStringLiteral("shop"), QStringLiteral("  ORDER VIEW "));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Name, QStringLiteral("order view"));

    struct Case {
        std::function<bool(TSQLServer2000&)> find;
        QString message;
    };
    // Each failing lookup has its own wording, with the server srv\inst and the database where
    // shown; a missing database is named as such, and a trigger whose table is missing reports the
    // table instead of the trigger.
    const QList<Case> cases{
        {[](TSQLServer2000& t) { return bool(t.FindView(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot find view: 'nope'\r\nServer: 'srv\\inst'\r\nDatabase: 'Shop'")},
        {[](TSQLServer2000& t) { return bool(t.FindTable(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot find the table: 'nope'\r\nServer: 'srv\\inst'\r\nDatabase: 'Shop'")},
        {[](TSQLServer2000& t) { return bool(t.FindStoredProcedure(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot find stored prodedure: 'nope'\r\nServer: 'srv\\inst'\r\nDatabase: 'Shop'")},
        {[](TSQLServer2000& t) { return bool(t.FindUserDefinedFunction(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot find user defined function: 'nope'\r\nServer: 'srv\\inst'\r\nDatabase: 'Shop'")},
        // A missing rule, default, data type or user is a failure with the operation's text.
        {[](TSQLServer2000& t) { return bool(t.GetRule(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot get rule. Cannot find 'nope' in database 'Shop'")},
        {[](TSQLServer2000& t) { return bool(t.GetDefault(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot get default. Cannot find 'nope' in database 'Shop'")},
        {[](TSQLServer2000& t) { return bool(t.GetUserDefinedDataType(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot get user defined data type. Cannot find 'nope' in database 'Shop'")},
        {[](TSQLServer2000& t) { return bool(t.GetUser(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot get user. Cannot find 'nope' in database 'Shop'")},
        {[](TSQLServer2000& t) { return bool(t.GetDatabaseRole(QStringLiteral("Shop"), QStringLiteral("nope"))); },
         QStringLiteral("Cannot get database role 'nope'")},
        {[](TSQLServer2000& t) { return bool(t.GetUser(QStringLiteral("Nope"), QStringLiteral("x"))); },
         QStringLiteral("Cannot get user. Cannot find database 'Nope'")},
        {[](TSQLServer2000& t) { return bool(t.GetTrigger(QStringLiteral("Shop"), QStringLiteral("nope"), QStringLiteral("tr"))); },
         QStringLiteral("Cannot find trigger: 'cannot find table'\r\nDatabase: 'Shop'\r\nTable: 'nope'\r\nTrigger: 'tr'")},
    };
    // All cases share one session, and each failure overwrites ErrorMessage.
    for (const auto& c : cases) {
        EXPECT_FALSE(c.find(s.session));
        EXPECT_EQ(s.session.ErrorMessage(), c.message);
    }
}

TEST(ServerCatalogue, DeletesFindThenDropQuoted)
{
    ConnectedSession<> s;
    addShopTables(*s.fake);
    // The table is looked up first, so a missing one fails without any DROP being sent.
    EXPECT_FALSE(s.session.DeleteTable(QStringLiteral("Shop"), QStringLiteral("Missing")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot delete table 'Missing'.\r\n Cannot find the table."));
    EXPECT_TRUE(s.fake->sent(QStringLiteral("DROP")).isEmpty());

    // "A]B" matches "a]b" without case; the DROP uses the stored name and owner in brackets, with
    // each "]" doubled.
    for (const QString& name : {hostileTable, QStringLiteral("A]B")})
        EXPECT_TRUE(s.session.DeleteTable(QStringLiteral("Shop"), name)) << s.session.ErrorMessage().toStdString();
    EXPECT_EQ(s.fake->sent(QStringLiteral("DROP")),
              (QStringList{QStringLiteral("DROP TABLE [dbo].[x';DROP TABLE t--]"), QStringLiteral("DROP TABLE [dbo].[a]]b]")}));

    s.fake->on(QStringLiteral("WHERE t.xusertype > 256"), rowsReply(6, {{"zip'code", "dbo", "257", "char", "5", "0"}}));
    // The type is found as "zip'code" and dropped by its stored name as an N'' literal, with the
    // quote doubled.
    EXPECT_TRUE(s.session.DeleteUserDefinedDataType(QStringLiteral("Shop"), QStringLiteral("ZIP'CODE")));
    EXPECT_EQ(s.fake->batches.last(), QStringLiteral("EXEC sp_droptype N'zip''code'"));
    EXPECT_FALSE(s.session.DeleteUserDefinedDataType(QStringLiteral("Shop"), QStringLiteral("gone")));
    EXPECT_EQ(s.session.ErrorMessage(),
              QStringLiteral("Cannot delete user defined data type 'gone'\r\nCannot get user defined data type index: gone"));

    s.fake->on(QStringLiteral("o.type = 'V'"), objectRows({{"v", "dbo", "5", "V", "0"}}));
    // The server's refusal of the DROP follows "Cannot delete view 'v'" on its own line.
    s.fake->on(QStringLiteral("DROP VIEW"), errorReply(3701, QStringLiteral("Cannot drop the view 'v'.")));
    EXPECT_FALSE(s.session.DeleteView(QStringLiteral("Shop"), QStringLiteral("v")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot delete view 'v'\r\nCannot drop the view 'v'."));

    // An inline function, type IF, is dropped with DROP FUNCTION under its stored name f.
    s.fake->on(QStringLiteral("o.type IN ('FN','IF','TF')"), objectRows({{"f", "dbo", "9", "IF", "0"}}));
    EXPECT_TRUE(s.session.DeleteUserDefinedFunction(QStringLiteral("Shop"), QStringLiteral("F")));
    EXPECT_EQ(s.fake->batches.last(), QStringLiteral("DROP FUNCTION [dbo].[f]"));

    s.fake->on(QStringLiteral("o.type = 'TR'"), objectRows({{"trg", "dbo", "30", "TR", "0"}}));
    // The trigger's table must exist: "none" fails naming the table, while "orders" resolves to
    // Orders, whose id 101 keys the single trigger query.
    EXPECT_FALSE(s.session.DeleteTrigger(QStringLiteral("Shop"), QStringLiteral("none"), QStringLiteral("trg")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot delete trigger 'trg'\r\ncannot find table \"none\""));
    EXPECT_TRUE(s.session.DeleteTrigger(QStringLiteral("Shop"), QStringLiteral("orders"), QStringLiteral("TRG")));
    EXPECT_EQ(s.fake->batches.last(), QStringLiteral("DROP TRIGGER [dbo].[trg]"));
    EXPECT_EQ(s.fake->sent(QStringLiteral("o.parent_obj = 101")).size(), 1);
}

TEST(ServerCatalogue, FieldsDescriptionsRowCountAndVariables)
{
    ConnectedSession<> s;
    addShopTables(*s.fake);
    // Column rows: name, type and length first; length is in bytes, so nvarchar 80 means 40
    // characters.
    s.fake->on(QStringLiteral("FROM syscolumns c"),
               rowsReply(7, {{"id", "int", "4", "10", "0", "0", "1"},
                             {"name", "varchar", "50", "0", "0", "1", "2"},
                             {"note", "nvarchar", "80", "0", "0", "1", "3"},
                             {"body", "text", "16", "0", "0", "1", "4"}}));
    TNameList fields(false);
    ASSERT_TRUE(s.session.GetTableFields(QStringLiteral("Shop"), QStringLiteral("orders"), fields));
    EXPECT_EQ(fields.Names(), (QStringList{"id", "name", "note", "body"}));
    EXPECT_EQ(fields.Kind(0), ObjectKind::Field);
    // "orders" resolves to Orders, so the column query asks for id 101 exactly once.
    EXPECT_EQ(s.fake->sent(QStringLiteral("WHERE c.id = 101")).size(), 1);

    TNameList extended(false);
    ASSERT_TRUE(s.session.GetTableExtendedFields(QStringLiteral("Shop"), QStringLiteral("Orders"), extended));
    // Each extended name is "name : type", with "(length)" for every type but int: varchar(50),
    // nvarchar(40) from 80 bytes, and text(16).
    EXPECT_EQ(extended.Names(), (QStringList{"id : int", "name : varchar(50)", "note : nvarchar(40)", "body : text(16)"}));

    TNameList none(false);
    EXPECT_FALSE(s.session.GetTableFields(QStringLiteral("Shop"), QStringLiteral("nope"), none));
    // The table-fields message wraps the find message and ends with a period; the view-fields
    // message starts with the database and view on their own lines.
    EXPECT_EQ(s.session.ErrorMessage(),
              QStringLiteral("Cannot get table fields. Cannot find the table: 'nope'\r\nServer: 'srv\\inst'\r\nDatabase: 'Shop'."));
    EXPECT_FALSE(s.session.GetViewFields(QStringLiteral("Shop"), QStringLiteral("nope"), none));
    EXPECT_TRUE(s.session.ErrorMessage().startsWith(QStringLiteral("Database 'Shop'\r\nView 'nope'\r\nCannot load field list. ")));

    // The count comes from sysindexes for Orders' id; a missing table gives -1 with its own
    // message.
    s.fake->on(QStringLiteral("FROM sysindexes i WHERE i.id = 101 AND i.indid < 2"), rowsReply(1, {{"1234"}}));
    EXPECT_EQ(s.session.GetTableRowCount(QStringLiteral("Shop"), QStringLiteral("Orders")), 1234);
    EXPECT_EQ(s.session.GetTableRowCount(QStringLiteral("Shop"), QStringLiteral("nope")), -1);
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot get table rows number. Cannot find table 'nope'"));

    ASSERT_TRUE(s.session.GetTableVariables(QStringLiteral("Shop"), QStringLiteral("Orders")));
    // GetTableVariables puts one variable per column into ObjectList, four here.
    ASSERT_EQ(s.session.ObjectList.size(), 4u);
    // Variables are found without regard to case; each declaration is "DECLARE @" with the
    // column's name and sized type, nvarchar again counted in characters.
    ASSERT_TRUE(s.session.FindVariable(QStringLiteral("NAME")));
    EXPECT_EQ(s.session.FindVariable(QStringLiteral("NAME"))->Declaration(), QStringLiteral("DECLARE @name varchar(50)"));
    EXPECT_EQ(s.session.FindVariable(QStringLiteral("id"))->Declaration(), QStringLiteral("DECLARE @id int"));
    EXPECT_EQ(s.session.FindVariable(QStringLiteral("note"))->Declaration(), QStringLiteral("DECLARE @note nvarchar(40)"));
    EXPECT_FALSE(s.session.FindVariable(QStringLiteral("missing")));
}

TEST(ServerCatalogue, LoginDatabases)
{
    ConnectedSession<> s;
    // A name of blanks only is refused as blank.
    EXPECT_FALSE(s.session.GetLoginDatabases(QStringLiteral("  ")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot get login database list. Blank login name"));

    s.fake->on(QStringLiteral("IS_SRVROLEMEMBER(N'sysadmin')"), rowsReply(1, {{"0"}}));
    // The login's name reaches the query with its quote doubled; an empty reply means no user maps
    // to it.
    s.fake->on(QStringLiteral("SUSER_SID(N'al''ice')"), rowsReply(1, {}));
    // No database maps the login to a user, then every one does.
    ASSERT_TRUE(s.session.GetLoginDatabases(QStringLiteral("al'ice")));
    EXPECT_TRUE(s.session.NameList.IsEmpty());
    s.fake->on(QStringLiteral("SUSER_SID(N'al''ice')"), rowsReply(1, {{"alice"}}));
    // For a login that is not sysadmin, the mapping query's row puts each of the five databases in
    // the list.
    ASSERT_TRUE(s.session.GetLoginDatabases(QStringLiteral("al'ice")));
    EXPECT_EQ(s.session.NameList.Count(), 5);
    EXPECT_EQ(s.session.NameList.Kind(0), ObjectKind::Database);

    s.fake->on(QStringLiteral("SUSER_SID(N'al''ice')"), rowsReply(1, {}));
    s.fake->on(QStringLiteral("IS_SRVROLEMEMBER(N'sysadmin')"), rowsReply(1, {{"1"}}));
    // A sysadmin login gets all five databases even when no user maps to it.
    ASSERT_TRUE(s.session.GetLoginDatabases(QStringLiteral("al'ice")));
    EXPECT_EQ(s.session.NameList.Count(), 5);
}

// An object-name reader that reports a fixed kind and name.
TObjectNameReader fixedReader(int kind, const QString& name)
{
    // Ignores the text and reports success with the given kind, name and a description built from
    // the name.
    return [kind, name](const TextSource&, TEditorObjectInfo& info, QString&) {
        info.Kind = kind;
        info.Name = name;
        info.Description = QStringLiteral("object ") + name;
        return true;
    };
}

// A TextSource over a list of lines, whose text is the lines joined with CRLF; CharAt rebuilds
// that text on every call and gives a null QChar outside it.
class LinesSource : public TextSource {
public:
    explicit LinesSource(QStringList lines) : m_lines(std::move(lines)) {}
    qsizetype CharCount() const override { return m_lines.join(QStringLiteral("\r\n")).size(); }
    QChar CharAt(qsizetype index) const override
    {
        const QString text = m_lines.join(QStringLiteral("\r\n"));
        return index >= 0 && index < text.size() ? text[index] : QChar();
    }
    int LineCount() const override { return int(m_lines.size()); }
    QString LineText(int line) const override { return m_lines.value(line); }
    // Line starts, the line of a position and the selection all report 0 whatever is asked.
    qsizetype LineStart(int) const override { return 0; }
    int LineOfPos(qsizetype) const override { return 0; }
    qsizetype SelStart() const override { return 0; }
    qsizetype SelLength() const override { return 0; }

private:
    QStringList m_lines;
};

TEST(ServerCatalogue, CreateFromEditorByKind)
{
    LinesSource editor({QStringLiteral("CREATE X [dbo].[n]"), QStringLiteral("AS"), QStringLiteral("body")});
    // The batch a successful create sends is the editor's whole text, lines joined with CRLF.
    const QString text = QStringLiteral("CREATE X [dbo].[n]\r\nAS\r\nbody");
    struct Case {
        int kind;
        QString table;
        bool ok;
        QString message;
    };
    // Triggers need a table of Shop: a blank name and an unknown name each fail with their own
    // message, and a table is never created from the editor.
    const QList<Case> cases{
        {ObjectKind::View, {}, true, {}},
        {ObjectKind::StoredProcedure, {}, true, {}},
        {ObjectKind::Rule, {}, true, {}},
        {ObjectKind::UserDefinedFunction, {}, true, {}},
        {ObjectKind::Trigger, QStringLiteral("orders"), true, {}},
        {ObjectKind::Trigger, QStringLiteral(" "), false, QStringLiteral("Cannot create trigger. blank table name")},
        {ObjectKind::Trigger, QStringLiteral("nope"), false, QStringLiteral("Cannot create trigger. cannot find table")},
        {ObjectKind::Table, {}, false, QStringLiteral("Cannot create an object: unknown object type")},
    };
    for (const auto& c : cases) {
        // A fresh session per case keeps one case's batches out of the next case's check.
        ConnectedSession<> s;
        addShopTables(*s.fake);
        s.session.SetEditor(&editor);
        s.session.SetObjectNameReader(fixedReader(c.kind, QStringLiteral("[n]")));
        EXPECT_EQ(s.session.CreateObjectFromEditor(QStringLiteral("Shop"), c.table), c.ok) << c.kind;
        EXPECT_EQ(s.session.ErrorMessage(), c.message) << c.kind;
        EXPECT_EQ(s.fake->batches.contains(text), c.ok) << c.kind;
    }

    ConnectedSession<> s;
    s.session.SetEditor(&editor);
    s.session.SetObjectNameReader(fixedReader(ObjectKind::View, QStringLiteral("v")));
    EXPECT_FALSE(s.session.CreateObjectFromEditor(QStringLiteral("Elsewhere"), {}));
    // An unknown database fails with the name the reader gave.
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot create object v: unknown database: Elsewhere"));

    // Error 2714 from the server: the message gives the kind being created, then the server's
    // text.
    s.fake->on(QStringLiteral("CREATE X"), errorReply(2714, QStringLiteral("There is already an object named 'n' in the database.")));
    EXPECT_FALSE(s.session.CreateObjectFromEditor(QStringLiteral("Shop"), {}));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot create view. There is already an object named 'n' in the database."));

    // When the reader fails, its error text becomes ErrorMessage unchanged.
    s.session.SetObjectNameReader([](const TextSource&, TEditorObjectInfo&, QString& error) {
        error = QStringLiteral("Cannot find object type");
        return false;
    });
    EXPECT_FALSE(s.session.CreateObjectFromEditor(QStringLiteral("Shop"), {}));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot find object type"));

    // A 7.0 session creates no function.
    ConnectedSession<TSQLServer7> seven;
    seven.session.SetEditor(&editor);
    seven.session.SetObjectNameReader(fixedReader(ObjectKind::UserDefinedFunction, QStringLiteral("f")));
    // A 7.0 session refuses a function and never sends the text.
    EXPECT_FALSE(seven.session.CreateObjectFromEditor(QStringLiteral("Shop"), {}));
    EXPECT_FALSE(seven.fake->batches.contains(text));
}

// No reader is set here, so kind and name come from the text: a leading comment line is passed
// over, and the message names the view as v, without brackets or owner.
TEST(ServerCatalogue, CreateFromEditorReadsTheKindFromTheText)
{
    struct Case {
        QString text;
        QString table;
        bool ok;
        QString message;
    };
    const QList<Case> cases{
        {QStringLiteral("-- a view\r\nCREATE VIEW [dbo].[v 1] AS SELECT 1 AS one"), {}, true, {}},
        {QStringLiteral("CREATE PROCEDURE p AS SELECT 1"), {}, true, {}},
        {QStringLiteral("CREATE RULE r AS @v > 0"), {}, true, {}},
        {QStringLiteral("CREATE FUNCTION dbo.f() RETURNS int AS BEGIN RETURN 1 END"), {}, true, {}},
        {QStringLiteral("CREATE TRIGGER t ON Orders FOR INSERT AS RETURN"), QStringLiteral("Orders"), true, {}},
        {QStringLiteral("CREATE VIEW [dbo].[v] AS SELECT 1"), {}, false,
         QStringLiteral("Cannot create view 'v': unknown database: Elsewhere")},
    };
    for (const auto& c : cases) {
        ConnectedSession<> s;
        addShopTables(*s.fake);
        MemoryTextSource editor(c.text);
        s.session.SetEditor(&editor);
        // Only the failing case points at a database the session does not know.
        const QString database = c.ok ? QStringLiteral("Shop") : QStringLiteral("Elsewhere");
        EXPECT_EQ(s.session.CreateObjectFromEditor(database, c.table), c.ok) << c.text.toStdString();
        EXPECT_EQ(s.session.ErrorMessage(), c.message) << c.text.toStdString();
        EXPECT_EQ(s.fake->batches.contains(editor.Text()), c.ok) << c.text.toStdString();
    }
}

} // namespace
