// The server session against the sandbox, in-process and over TDS through FreeTDS.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextStream>

#include "platform/sql/session.h"
#include "sandbox/engine/instance.h"
#include "sandbox/tds/tds_listener.h"
#include "server/sql_server.h"
#include "sqltext/memory_text_source.h"
#include "app/cli/server_commands.h"


using namespace tessaly;

// Lets googletest print a failing QString comparison as quoted text instead of raw bytes.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The sa password is used both to open every sandbox instance and for each correct login, so the
// two must match for Connect to succeed.
const QString saPassword = QStringLiteral("Sandbox-Pa55!");

// Each test in the SandboxSession suite runs once for each transport.
enum class Transport { InProcess, Tds };

class SandboxSession : public ::testing::TestWithParam<Transport> {
protected:
    // Every test gets a new temporary directory and sandbox instance, so databases made by one
    // test never reach another.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        instance = sandbox::Instance::open(dir.path(), saPassword);
        if (GetParam() == Transport::Tds) {
            listener = std::make_unique<sandbox::tds::TdsListener>(
                [inst = instance] { return inst->newSession(false); });
            ASSERT_TRUE(listener->start()) << listener->errorText().toStdString();
            // Over TDS the server is named as the loopback address, a comma, and the port the
            // listener picked. In-process runs use the label "sandbox" and get their connections
            // from the factory set up in newSession.
            serverName = QStringLiteral("127.0.0.1,%1").arg(listener->port());
        } else {
            serverName = QStringLiteral("sandbox");
        }
        session = newSession();
        session->TakeConnection(serverName, QStringLiteral("sa"), saPassword, false);
        ASSERT_TRUE(session->Connect()) << session->ErrorMessage().toStdString();
        // Every test expects a database named Shop to exist already, so it is created here in
        // master.
        ASSERT_TRUE(session->ExecuteSQL(QStringLiteral("master"), QStringLiteral("CREATE DATABASE Shop")))
            << session->ErrorMessage().toStdString();
    }

    void TearDown() override
    {
        // The session is dropped before the listener stops, so its connection is closed while the
        // listener is still running.
        session.reset();
        if (listener)
            listener->stop();
    }

    // A session whose server object opens connections on this test's sandbox.
    std::unique_ptr<TSQLServer2000> newSession()
    {
        // For TDS the factory stays default-constructed. For in-process runs it is replaced by a
        // lambda that opens a sandbox session directly with the connect options the server object
        // passes in.
        dmo::SessionFactory factory;
        if (GetParam() == Transport::InProcess) {
            factory = [inst = instance](const sql::ConnectOptions& options) {
                auto opened = inst->newSession(true);
                opened->open(options);
                return opened;
            };
        }
        return std::make_unique<TSQLServer2000>(factory);
    }

    bool exec(const QString& database, const QString& sql)
    {
        // A failure is recorded together with the SQL text and the server message but does not end
        // the test. The result is returned so callers can still act on it.
        const bool ok = session->ExecuteSQL(database, sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << session->ErrorMessage().toStdString();
        return ok;
    }

    // Members are destroyed in reverse order: the session, then the listener, then the instance,
    // and last the directory that holds the instance's files.
    QTemporaryDir dir;
    std::shared_ptr<sandbox::Instance> instance;
    std::unique_ptr<sandbox::tds::TdsListener> listener;
    QString serverName;
    std::unique_ptr<TSQLServer2000> session;
};

TEST_P(SandboxSession, ConnectFailureSaysWhy)
{
    // A second session uses the same server but the wrong password, so the connection is refused.
    auto refused = newSession();
    refused->TakeConnection(serverName, QStringLiteral("sa"), QStringLiteral("wrong"), false);
    EXPECT_FALSE(refused->Connect());
    EXPECT_FALSE(refused->Connected());
    // The message names the server and the login, then gives the server's reason after CRLF. The
    // password must never appear in it.
    EXPECT_EQ(refused->ErrorMessage(),
              QStringLiteral("Cannot connect to the server: '%1'. Login Name: 'sa'.\r\nLogin failed for user 'sa'.").arg(serverName));
    EXPECT_FALSE(refused->ErrorMessage().contains(QStringLiteral("wrong")));
    // The failed login in the other session leaves the fixture's own login name untouched.
    EXPECT_EQ(session->LoginName, QStringLiteral("sa"));
}

TEST_P(SandboxSession, HostileNamesAreCreatedListedFoundAndDeleted)
{
    // The names test quoting: a closing bracket, a quote with a comment marker, a lone opening
    // bracket, blanks, non-ASCII letters, and a 128-character name.
    const QStringList names{QStringLiteral("a]b"), QStringLiteral("x';DROP TABLE t--"), QStringLiteral("["),
                            QStringLiteral("with blanks"), QStringLiteral("Bücher Ωμέγα"), QString(128, QLatin1Char('n'))};
    // Puts a name in square brackets and doubles any closing bracket inside it, so "a]b" becomes
    // "[a]]b]".
    auto quote = [](QString name) { return QLatin1Char('[') + name.replace(QStringLiteral("]"), QStringLiteral("]]")) + QLatin1Char(']'); };
    // Prefixes "v " and cuts to 128 characters. The 128-n name becomes "v " plus 126 n's, which
    // keeps the view name different from the table name.
    auto viewOf = [](const QString& name) { return (QStringLiteral("v ") + name).left(128); };
    for (const QString& name : names) {
        exec(QStringLiteral("Shop"), QStringLiteral("CREATE TABLE %1 (id int)").arg(quote(name)));
        exec(QStringLiteral("Shop"), QStringLiteral("CREATE VIEW %1 AS SELECT 1 AS one").arg(quote(viewOf(name))));
    }
    // The user-only filter keeps system tables out, so the list holds only what this test created.
    session->SystemObjectFilter = SystemFilter::UserOnly;
    ASSERT_TRUE(session->GetTablesList(QStringLiteral("Shop"))) << session->ErrorMessage().toStdString();
    for (const QString& name : names) {
        EXPECT_GE(session->NameList.IndexOf(name), 0) << name.toStdString();
        // The table is looked up in upper case, so the lookup must ignore case.
        EXPECT_TRUE(session->FindTable(QStringLiteral("Shop"), name.toUpper())) << name.toStdString();
        EXPECT_TRUE(session->FindView(QStringLiteral("Shop"), viewOf(name))) << name.toStdString();
    }
    for (const QString& name : names) {
        EXPECT_TRUE(session->DeleteView(QStringLiteral("Shop"), viewOf(name))) << session->ErrorMessage().toStdString();
        EXPECT_TRUE(session->DeleteTable(QStringLiteral("Shop"), name)) << session->ErrorMessage().toStdString();
    }
    ASSERT_TRUE(session->GetTablesList(QStringLiteral("Shop")));
    // Once every object is deleted, both lists must be empty. The names are joined into the
    // failure message to show what was left over.
    EXPECT_TRUE(session->NameList.IsEmpty()) << session->NameList.Names().join(',').toStdString();
    ASSERT_TRUE(session->GetViewsList(QStringLiteral("Shop")));
    EXPECT_TRUE(session->NameList.IsEmpty());

    // Databases with the same names.
    for (const QString& name : names)
        exec(QStringLiteral("master"), QStringLiteral("CREATE DATABASE %1").arg(quote(name)));
    // The filter is set again before the database list, so system databases stay out of it.
    session->SystemObjectFilter = SystemFilter::UserOnly;
    ASSERT_TRUE(session->GetDatabasesList());
    for (const QString& name : names)
        EXPECT_GE(session->NameList.IndexOf(name), 0) << name.toStdString();
    for (const QString& name : names) {
        exec(name, QStringLiteral("CREATE TABLE t (id int)"));
        // Each new database holds only table t, and under the user-only filter that is the whole
        // list.
        ASSERT_TRUE(session->GetTablesList(name)) << session->ErrorMessage().toStdString();
        EXPECT_EQ(session->NameList.Names(), QStringList{QStringLiteral("t")});
        // The index must be above zero before it is passed to Databases().Remove, which drops the
        // database through the server object rather than through SQL.
        const int index = session->FindDatabaseIndex(name);
        ASSERT_GT(index, 0) << session->ErrorMessage().toStdString();
        session->ServerObject()->Databases().Remove(index);
    }
    ASSERT_TRUE(session->GetDatabasesList());
    // After the removals, Shop is the only user database left.
    EXPECT_EQ(session->NameList.Names(), QStringList{QStringLiteral("Shop")});
}

TEST_P(SandboxSession, ListsFiltersAndKinds)
{
    const QString db = QStringLiteral("Shop");
    exec(db, QStringLiteral("CREATE TABLE Orders (id int NOT NULL, note varchar(50) NULL)"));
    exec(db, QStringLiteral("CREATE VIEW OrderView AS SELECT id FROM Orders"));

    struct Case {
        // One list call, a name it must return, and the kind that name must carry.
        std::function<bool()> list;
        QString name;
        int kind;
    };
    const QList<Case> cases{
        {[&] { return session->GetTablesList(db); }, QStringLiteral("Orders"), ObjectKind::Table},
        {[&] { return session->GetViewsList(db); }, QStringLiteral("OrderView"), ObjectKind::View},
        {[&] { return session->GetUsersList(db); }, QStringLiteral("dbo"), ObjectKind::User},
        {[&] { return session->GetDatabaseRolesList(db); }, QStringLiteral("db_owner"), ObjectKind::Role},
        {[&] { return session->GetDatabasesList(); }, QStringLiteral("Shop"), ObjectKind::Database},
    };
    for (const auto& c : cases) {
        // The filter is reset to All on each pass so every list can include system objects such as
        // dbo and db_owner.
        session->SystemObjectFilter = SystemFilter::All;
        ASSERT_TRUE(c.list()) << c.name.toStdString() << ": " << session->ErrorMessage().toStdString();
        const int index = session->NameList.IndexOf(c.name);
        ASSERT_GE(index, 0) << c.name.toStdString() << " in " << session->NameList.Names().join(',').toStdString();
        EXPECT_EQ(session->NameList.Kind(index), c.kind);
    }

    // System-only lists include sysobjects but not Orders. The database list is exactly the four
    // system databases, sorted. dbo counts as a system user and db_datareader as a system role,
    // while public is left out of the database roles list.
    session->SystemObjectFilter = SystemFilter::SystemOnly;
    ASSERT_TRUE(session->GetTablesList(db));
    EXPECT_GE(session->NameList.IndexOf(QStringLiteral("sysobjects")), 0);
    EXPECT_LT(session->NameList.IndexOf(QStringLiteral("Orders")), 0);
    ASSERT_TRUE(session->GetDatabasesList());
    EXPECT_EQ(session->NameList.Names(), (QStringList{QStringLiteral("master"), QStringLiteral("model"),
                                                      QStringLiteral("msdb"), QStringLiteral("tempdb")}));
    ASSERT_TRUE(session->GetUsersList(db));
    EXPECT_GE(session->NameList.IndexOf(QStringLiteral("dbo")), 0);
    ASSERT_TRUE(session->GetDatabaseRolesList(db));
    EXPECT_GE(session->NameList.IndexOf(QStringLiteral("db_datareader")), 0);
    EXPECT_LT(session->NameList.IndexOf(QStringLiteral("public")), 0);

    // Under the user-only filter, GetRolesList with false includes public but not db_owner, which
    // is the reverse of what the database roles list gave under the system-only filter.
    session->SystemObjectFilter = SystemFilter::UserOnly;
    ASSERT_TRUE(session->GetTablesList(db));
    EXPECT_EQ(session->NameList.Names(), QStringList{QStringLiteral("Orders")});
    ASSERT_TRUE(session->GetViewsList(db));
    EXPECT_EQ(session->NameList.Names(), QStringList{QStringLiteral("OrderView")});
    ASSERT_TRUE(session->GetRolesList(db, false));
    EXPECT_GE(session->NameList.IndexOf(QStringLiteral("public")), 0);
    EXPECT_LT(session->NameList.IndexOf(QStringLiteral("db_owner")), 0);
    // The tables-and-views query ignores the filter.
    ASSERT_TRUE(session->GetTablesAndViewsList(db)) << session->ErrorMessage().toStdString();
    EXPECT_GE(session->NameList.IndexOf(QStringLiteral("sysobjects")), 0);
    EXPECT_EQ(session->NameList.Kind(session->NameList.IndexOf(QStringLiteral("OrderView"))), ObjectKind::View);
    EXPECT_EQ(session->NameList.Kind(session->NameList.IndexOf(QStringLiteral("Orders"))), ObjectKind::Table);

    // On a new instance, sa is the only database owner.
    ASSERT_TRUE(session->GetDatabaseOwnersList()) << session->ErrorMessage().toStdString();
    EXPECT_EQ(session->NameList.Names(), QStringList{QStringLiteral("sa")});
    ASSERT_TRUE(session->GetOtherObjectsList(db)) << session->ErrorMessage().toStdString();

    // The field lists are built unsorted so columns keep table order. Each field is shown as "name
    // : type", with its length where there is one. The table and view are named in a different
    // case than when they were created.
    TNameList fields(false);
    ASSERT_TRUE(session->GetTableExtendedFields(db, QStringLiteral("orders"), fields)) << session->ErrorMessage().toStdString();
    EXPECT_EQ(fields.Names(), (QStringList{QStringLiteral("id : int"), QStringLiteral("note : varchar(50)")}));
    TNameList viewFields(false);
    ASSERT_TRUE(session->GetViewFields(db, QStringLiteral("ORDERVIEW"), viewFields)) << session->ErrorMessage().toStdString();
    EXPECT_EQ(viewFields.Names(), QStringList{QStringLiteral("id")});
    // Both inserts run in one batch, so the row count must then be 2.
    exec(db, QStringLiteral("INSERT INTO Orders (id) VALUES (1) INSERT INTO Orders (id) VALUES (2)"));
    EXPECT_EQ(session->GetTableRowCount(db, QStringLiteral("Orders")), 2) << session->ErrorMessage().toStdString();
    // Variables are built from the table's columns, so note's declaration takes its varchar(50)
    // type.
    ASSERT_TRUE(session->GetTableVariables(db, QStringLiteral("Orders")));
    ASSERT_TRUE(session->FindVariable(QStringLiteral("note")));
    EXPECT_EQ(session->FindVariable(QStringLiteral("note"))->Declaration(), QStringLiteral("DECLARE @note varchar(50)"));
}

TEST_P(SandboxSession, ExecuteKillRolesAndLogs)
{
    // PRINT output ends up in Messages, and error text arrives without its bracketed tags.
    EXPECT_TRUE(session->ExecuteSQL(QStringLiteral("Shop"), QStringLiteral("PRINT 'hello'")));
    EXPECT_EQ(session->Messages, QStringLiteral("hello"));
    EXPECT_FALSE(session->ExecuteSQL(QStringLiteral("Shop"), QStringLiteral("SELECT * FROM nothing_here")));
    EXPECT_EQ(session->ErrorMessage(), QStringLiteral("Invalid object name 'nothing_here'."));

    // The editor's text is run as the create statement. The editor is cleared right after, before
    // the local text source goes out of scope.
    MemoryTextSource editor(QStringLiteral("CREATE VIEW [dbo].[V1] AS SELECT 1 AS one"));
    session->SetEditor(&editor);
    EXPECT_TRUE(session->CreateObjectFromEditor(QStringLiteral("Shop"), {})) << session->ErrorMessage().toStdString();
    session->SetEditor(nullptr);
    EXPECT_TRUE(session->FindView(QStringLiteral("Shop"), QStringLiteral("v1")));

    // A second connection gives a process to kill. Its own @@SPID is read from row 1, column 1 of
    // the result.
    auto victim = newSession();
    victim->TakeConnection(serverName, QStringLiteral("sa"), saPassword, false);
    ASSERT_TRUE(victim->Connect());
    const int spid = int(victim->ServerObject()->ExecuteWithResults(QStringLiteral("SELECT @@SPID")).GetColumnLong(1, 1));
    EXPECT_TRUE(session->KillProcess(spid)) << session->ErrorMessage().toStdString();
    // No process 32000 exists, so the kill fails and the server's reason follows a fixed lead-in.
    EXPECT_FALSE(session->KillProcess(32000));
    EXPECT_TRUE(session->ErrorMessage().startsWith(QStringLiteral("Cannot kill server process. ")));

    EXPECT_TRUE(session->RefreshServerRoleFlags());
    // For sa, all eight role flag bits are set.
    EXPECT_EQ(session->RoleFlags, 0xFF);
    EXPECT_TRUE(session->CanManageDatabase(QStringLiteral("Shop"))) << session->ErrorMessage().toStdString();
    ASSERT_TRUE(session->GetServerLogsList()) << session->ErrorMessage().toStdString();
    ASSERT_FALSE(session->NameList.IsEmpty());
    // The first log entry is the current one, numbered 0.
    EXPECT_TRUE(session->NameList.Name(0).startsWith(QStringLiteral("#0 - Current "))) << session->NameList.Name(0).toStdString();
    ASSERT_TRUE(session->GetLoginDatabases(QStringLiteral("sa"))) << session->ErrorMessage().toStdString();
    EXPECT_GE(session->NameList.IndexOf(QStringLiteral("Shop")), 0);
}

// Procedures, rules, defaults, types, functions and triggers: created from the editor, listed, found, deleted.
TEST_P(SandboxSession, ProgrammableObjects)
{
    const QString db = QStringLiteral("Shop");
    exec(db, QStringLiteral("CREATE TABLE Orders (id int)"));
    // Creates the user defined data type zip for the list, lookup and delete checks below.
    exec(db, QStringLiteral("EXEC sp_addtype N'zip', N'char(5)', N'NOT NULL'"));
    const QList<QPair<QString, int>> texts{
        {QStringLiteral("CREATE PROCEDURE P1 AS SELECT 1"), ObjectKind::StoredProcedure},
        {QStringLiteral("CREATE RULE R1 AS @v > 0"), ObjectKind::Rule},
        {QStringLiteral("CREATE FUNCTION F1() RETURNS int AS BEGIN RETURN 1 END"), ObjectKind::UserDefinedFunction},
        {QStringLiteral("CREATE TRIGGER T1 ON Orders FOR INSERT AS RETURN"), ObjectKind::Trigger},
    };
    // Each text is run through the editor with Orders as the second argument. Each expected kind
    // is listed next to its text.
    for (const auto& [text, kind] : texts) {
        MemoryTextSource editor(text);
        session->SetEditor(&editor);
        EXPECT_TRUE(session->CreateObjectFromEditor(db, QStringLiteral("Orders")))
            << text.toStdString() << ": " << session->ErrorMessage().toStdString();
        session->SetEditor(nullptr);
    }
    // The default is created by plain SQL instead of through the editor.
    exec(db, QStringLiteral("CREATE DEFAULT D1 AS 0"));
    struct Case {
        std::function<bool()> list;
        QString name;
        int kind;
    };
    const QList<Case> cases{
        {[&] { return session->GetStoredProceduresList(db); }, QStringLiteral("P1"), ObjectKind::StoredProcedure},
        {[&] { return session->GetRulesList(db); }, QStringLiteral("R1"), ObjectKind::Rule},
        {[&] { return session->GetDefaultsList(db); }, QStringLiteral("D1"), ObjectKind::Default},
        {[&] { return session->GetUserDefinedDataTypesList(db); }, QStringLiteral("zip"), ObjectKind::UserDefinedDataType},
        {[&] { return session->GetUserDefinedFunctionsList(db); }, QStringLiteral("F1"), ObjectKind::UserDefinedFunction},
    };
    // With only this test's objects present, each list must hold exactly one name with the
    // expected kind.
    session->SystemObjectFilter = SystemFilter::UserOnly;
    for (const auto& c : cases) {
        ASSERT_TRUE(c.list()) << c.name.toStdString() << ": " << session->ErrorMessage().toStdString();
        EXPECT_EQ(session->NameList.Names(), QStringList{c.name});
        EXPECT_EQ(session->NameList.Kind(0), c.kind);
    }
    ASSERT_TRUE(session->GetOtherObjectsList(db));
    EXPECT_GE(session->NameList.IndexOf(QStringLiteral("zip")), 0);
    // Lookups and deletes use a different case from creation, so they must all ignore case.
    EXPECT_TRUE(session->GetRule(db, QStringLiteral("r1")));
    EXPECT_TRUE(session->GetDefault(db, QStringLiteral("d1")));
    EXPECT_TRUE(session->GetUserDefinedDataType(db, QStringLiteral("ZIP")));
    EXPECT_TRUE(session->GetTrigger(db, QStringLiteral("orders"), QStringLiteral("t1"))) << session->ErrorMessage().toStdString();

    EXPECT_TRUE(session->DeleteTrigger(db, QStringLiteral("orders"), QStringLiteral("T1"))) << session->ErrorMessage().toStdString();
    EXPECT_TRUE(session->DeleteUserDefinedDataType(db, QStringLiteral("ZIP"))) << session->ErrorMessage().toStdString();
    EXPECT_TRUE(session->DeleteRule(db, QStringLiteral("r1"))) << session->ErrorMessage().toStdString();
    EXPECT_TRUE(session->DeleteDefault(db, QStringLiteral("d1"))) << session->ErrorMessage().toStdString();
    EXPECT_TRUE(session->DeleteStoredProcedure(db, QStringLiteral("p1"))) << session->ErrorMessage().toStdString();
    EXPECT_TRUE(session->DeleteUserDefinedFunction(db, QStringLiteral("f1"))) << session->ErrorMessage().toStdString();
    // After the deletes, none of the removed objects appear among the other objects.
    ASSERT_TRUE(session->GetOtherObjectsList(db));
    for (const QString& gone : {QStringLiteral("P1"), QStringLiteral("R1"), QStringLiteral("F1"), QStringLiteral("zip")})
        EXPECT_LT(session->NameList.IndexOf(gone), 0) << gone.toStdString();
}

// The exec command prints the same on both transports.
TEST(SandboxCliExec, SameOutputInProcessAndOverTds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto instance = sandbox::Instance::open(dir.path(), saPassword);
    sandbox::tds::TdsListener listener([instance] { return instance->newSession(false); });
    ASSERT_TRUE(listener.start()) << listener.errorText().toStdString();

    // Each batch ends at a GO line. The script creates a table, inserts two rows including NULLs,
    // prints a message with a result set, hits a missing table, and drops the table.
    const QString script = QStringLiteral(
        "CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
        "CREATE TABLE People (id int NOT NULL, name nvarchar(40) NULL, born datetime NULL, pay decimal(9,2) NULL)\nGO\n"
        "INSERT INTO People VALUES (1, N'Ann', '2001-02-03T04:05:06', 12.5)\n"
        "INSERT INTO People VALUES (2, NULL, NULL, NULL)\nGO\n"
        "PRINT 'listing'\nSELECT * FROM People ORDER BY id\nGO\n"
        "SELECT * FROM Missing\nGO\n"
        "DROP TABLE People\nGO\n");
    auto run = [&](sql::Session& session) {
        QString text;
        QTextStream out(&text);
        // Both runs must give the same return value of 1 for this script, and all output goes into
        // text.
        EXPECT_EQ(cli::runScript(session, script, QStringLiteral("GO"), true, out), 1);
        return text;
    };
    sql::ConnectOptions options;
    options.login = QStringLiteral("sa");
    options.password = saPassword;
    auto inProcess = instance->newSession(true);
    inProcess->open(options);
    const QString local = run(*inProcess);
    inProcess->close();

    // A second instance, so that both runs start from the same state.
    QTemporaryDir otherDir;
    auto other = sandbox::Instance::open(otherDir.path(), saPassword);
    sandbox::tds::TdsListener otherListener([other] { return other->newSession(false); });
    ASSERT_TRUE(otherListener.start());
    // The same login options, now with the second listener's address, are passed to sql::connect.
    options.server = QStringLiteral("127.0.0.1,%1").arg(otherListener.port());
    auto remote = sql::connect(options);
    const QString overTds = run(*remote);
    remote->close();
    otherListener.stop();
    listener.stop();

    // The whole printed text must match, including rows, NULLs, dates, decimals, the PRINT line
    // and the error message.
    EXPECT_EQ(local, overTds);
    EXPECT_TRUE(local.contains(QStringLiteral("listing")));
    EXPECT_TRUE(local.contains(QStringLiteral("Invalid object name 'Missing'.")));
}

// Gives each instantiated test a suffix of "InProcess" or "Tds".
INSTANTIATE_TEST_SUITE_P(Transports, SandboxSession, ::testing::Values(Transport::InProcess, Transport::Tds),
                         [](const auto& info) { return info.param == Transport::Tds ? "Tds" : "InProcess"; });

} // namespace
