/*
 * Tests the server session classes against a fake server reached through fakeFactory. They cover
 * readiness checks before connecting, connect and disconnect state, and the factory that builds a
 * connected session from a request. They also cover name helpers, SQL execution, database lookup,
 * role flags, killing a process and database-management checks. Most tests build a
 * ConnectedSession, which has already connected and cleared the fake's batch log. They then
 * register canned replies with on(), matched against the batch text, and inspect the batches the
 * session sent. Error texts are compared exactly, so any change of wording in the session code
 * shows up here.
 */
#include <gtest/gtest.h>

#include "server/session_factory.h"
#include "server/sql_server.h"
#include "server_fixture.h"

using namespace tessaly;
using namespace tessaly::test_support;

namespace {

// An empty expected message means IsReady and Connect must both succeed; otherwise both fail with
// that same message. A server name of two blanks counts as unassigned even with integrated
// security, while an empty login is accepted only when integrated is true.
TEST(ServerSession, ReadinessBeforeConnecting)
{
    struct Case {
        QString server;
        QString login;
        bool integrated;
        QString message;
    };
    const QList<Case> cases{
        {QString(), QStringLiteral("bob"), false, QStringLiteral("Unassigned server name")},
        {QStringLiteral("  "), QStringLiteral("bob"), true, QStringLiteral("Unassigned server name")},
        {QStringLiteral("srv"), QString(), false, QStringLiteral("Unassigned login name")},
        {QStringLiteral("srv"), QString(), true, QString()},
        {QStringLiteral("srv"), QStringLiteral("bob"), false, QString()},
    };
    // One fake serves every case, but each iteration builds a fresh session, so no session state
    // carries from one case to the next.
    auto fake = std::make_shared<FakeServer>();
    for (const auto& c : cases) {
        TSQLServer2000 session(fakeFactory(fake));
        // The password is empty in every case, so readiness here depends only on server name,
        // login and the integrated flag.
        session.TakeConnection(c.server, c.login, QString(), c.integrated);
        EXPECT_EQ(session.IsReady(), c.message.isEmpty());
        EXPECT_EQ(session.ErrorMessage(), c.message);
        // ErrorMessage is checked again after Connect, so Connect must leave the IsReady message
        // in place rather than clearing or rewording it.
        EXPECT_EQ(session.Connect(), c.message.isEmpty());
        EXPECT_EQ(session.ErrorMessage(), c.message);
    }
}

// With integrated security and no login given, a successful Connect copies the login name reported
// by the fake into LoginName.
TEST(ServerSession, ConnectTakesTheServersLoginName)
{
    auto fake = std::make_shared<FakeServer>();
    fake->loginName = QStringLiteral("HOST\\alice");
    TSQLServer7 session(fakeFactory(fake));
    session.TakeConnection(QStringLiteral("srv"), QString(), QString(), true);
    // LoginTimeout reaches the open call as loginTimeoutSeconds; the query timeout of 60 seen on
    // the fake is set by Connect, since this test never sets it.
    session.LoginTimeout = 7;
    // EnableBulkCopy starts false, so the first open asks for no bulk copy; after Connect it reads
    // true.
    EXPECT_FALSE(session.EnableBulkCopy);
    ASSERT_TRUE(session.Connect()) << session.ErrorMessage().toStdString();
    EXPECT_TRUE(session.Connected());
    EXPECT_EQ(session.LoginName, QStringLiteral("HOST\\alice"));
    EXPECT_TRUE(fake->opens[0].integrated);
    EXPECT_FALSE(fake->opens[0].bulkCopy);
    EXPECT_EQ(fake->opens[0].loginTimeoutSeconds, 7);
    EXPECT_EQ(fake->queryTimeout, 60);
    EXPECT_TRUE(session.EnableBulkCopy);

    // RoleFlags is set by hand only to show that Disconnect resets it to zero.
    session.RoleFlags = 0xFF;
    EXPECT_TRUE(session.Disconnect());
    EXPECT_FALSE(session.Connected());
    EXPECT_EQ(session.RoleFlags, 0);
    // Without a server object the session cannot connect again.
    EXPECT_FALSE(session.Connect());
    EXPECT_EQ(session.ErrorMessage(), QStringLiteral("Unassigned server object"));
}

// A failed open builds its message from the server name, the login name and the fake's failure
// text joined by CRLF; the password must never appear in it.
TEST(ServerSession, ConnectFailureMessage)
{
    auto fake = std::make_shared<FakeServer>();
    fake->openFailure = QStringLiteral("Login failed for user 'bob'.");
    TSQLServer2000 session(fakeFactory(fake));
    session.TakeConnection(QStringLiteral("srv"), QStringLiteral("bob"), QStringLiteral("secret"), false);
    EXPECT_FALSE(session.Connect());
    EXPECT_FALSE(session.Connected());
    EXPECT_EQ(session.ErrorMessage(),
              QStringLiteral("Cannot connect to the server: 'srv'. Login Name: 'bob'.\r\nLogin failed for user 'bob'."));
    EXPECT_FALSE(session.ErrorMessage().contains(QStringLiteral("secret")));
    // The next attempt of the same session asks for bulk copy.
    EXPECT_TRUE(session.EnableBulkCopy);
    // Clearing the failure text lets the same session object connect without being rebuilt.
    fake->openFailure.clear();
    EXPECT_TRUE(session.Connect());
    EXPECT_TRUE(fake->opens.last().bulkCopy);
}

// CreateConnectedSession picks the session class from versionCode, copies the request settings
// into it and connects. On failure it returns an empty result and writes the reason into error,
// prefixed with 'Cannot create server object. '.
TEST(ServerSession, FactoryConnectsOrSaysWhy)
{
    auto fake = std::make_shared<FakeServer>();
    SessionRequest request;
    // Version code 16 yields a TSQLServer2000 session, as the ClassName check below shows.
    request.versionCode = 16;
    request.serverName = QStringLiteral("srv");
    request.loginName = QStringLiteral("bob");
    request.password = QStringLiteral("pw");
    request.enableBulkCopy = true;
    request.loginTimeout = 9;
    QString error;
    auto session = CreateConnectedSession(request, error, fakeFactory(fake));
    ASSERT_TRUE(session) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(session->ClassName(), QStringLiteral("TSQLServer2000"));
    EXPECT_TRUE(session->Connected());
    EXPECT_TRUE(fake->opens[0].bulkCopy);
    EXPECT_EQ(fake->opens[0].loginTimeoutSeconds, 9);

    fake->openFailure = QStringLiteral("Login failed for user 'bob'.");
    EXPECT_FALSE(CreateConnectedSession(request, error, fakeFactory(fake)));
    EXPECT_EQ(error, QStringLiteral("Cannot create server object. Cannot connect to the server: 'srv'. Login Name: 'bob'.\r\n"
                                    "Login failed for user 'bob'."));

    // This version code is rejected before any connection, with an error that names the version as
    // unknown.
    request.versionCode = 4;
    EXPECT_FALSE(CreateConnectedSession(request, error, fakeFactory(fake)));
    EXPECT_EQ(error, QStringLiteral("Cannot create server object. unknown server version 6.5"));
}

// These helpers need no connection, so a session built without a factory is enough.
TEST(ServerSession, NonVirtualHelpers)
{
    TSQLServer2000 session;
    session.ServerName = QStringLiteral("host\\sql2000");
    // InstanceName returns the text after the backslash, or the whole server name when there is
    // none.
    EXPECT_EQ(session.InstanceName(), QStringLiteral("sql2000"));
    session.ServerName = QStringLiteral("host");
    EXPECT_EQ(session.InstanceName(), QStringLiteral("host"));
    // StripBrackets removes every bracket, including both characters of a doubled ']]', so
    // '[dbo].[a]]b]' becomes 'dbo.ab'.
    EXPECT_EQ(TSQLServer::StripBrackets(QStringLiteral("[dbo].[a]]b]")), QStringLiteral("dbo.ab"));
    EXPECT_EQ(session.KindToName(27), QStringLiteral("View"));
    EXPECT_EQ(session.KindToLibraryType(5), 135168);
    // WindowsUserName is filled in when the session is constructed, before any connection.
    EXPECT_FALSE(session.WindowsUserName.isEmpty());

    TNameList from;
    from.AddName(QStringLiteral("a"), 25);
    TNameList to;
    // CopyList copies each name with its kind, and the calls with a null source or target do
    // nothing, so 'to' ends with exactly one entry.
    TSQLServer::CopyList(&from, &to);
    TSQLServer::CopyList(nullptr, &to);
    TSQLServer::CopyList(&from, nullptr);
    ASSERT_EQ(to.Count(), 1);
    EXPECT_EQ(to.Kind(0), 25);
}

// ExecuteSQL checks the database name and command before sending anything, trims both and finds
// the database regardless of case. Local failures carry the 'Cannot execute SQL command: ' prefix.
// A server error sets ErrorMessage to the server text alone.
TEST(ServerSession, ExecuteSqlChecksAndMessages)
{
    ConnectedSession<> s;
    ASSERT_TRUE(s.connected);
    // Two informational messages in one reply; Messages must hold their texts in this order,
    // joined by CRLF.
    FakeReply printed;
    printed.messages << sql::ServerMessage{0, 0, 1, 1, {}, {}, QStringLiteral("one")}
                     << sql::ServerMessage{0, 0, 1, 2, {}, {}, QStringLiteral("two")};
    s.fake->on(QStringLiteral("PRINT"), printed);
    s.fake->on(QStringLiteral("SELECT nothing"), errorReply(208, QStringLiteral("Invalid object name 'nothing'.")));

    struct Case {
        QString database;
        QString command;
        bool ok;
        QString error;
        QString messages;
    };
    const QList<Case> cases{
        {QStringLiteral("  "), QStringLiteral("PRINT 1"), false, QStringLiteral("Cannot execute SQL command: empty database name"), {}},
        {QStringLiteral("Shop"), QStringLiteral("   "), false, QStringLiteral("Cannot execute SQL command: Empty SQL command."), {}},
        {QStringLiteral("Nope"), QStringLiteral("PRINT 1"), false, QStringLiteral("Cannot execute SQL command: Cannot find database 'Nope'"), {}},
        {QStringLiteral(" shop "), QStringLiteral(" PRINT 'one' PRINT 'two' "), true, QString(), QStringLiteral("one\r\ntwo")},
        {QStringLiteral("Shop"), QStringLiteral("SELECT nothing"), false, QStringLiteral("Invalid object name 'nothing'."),
         QStringLiteral("Invalid object name 'nothing'.")},
    };
    // The cases run in order on one session. The last case's Messages holds only the error text,
    // not the earlier 'one\r\ntwo', so each call starts Messages afresh, and a server error is
    // also recorded there.
    for (const auto& c : cases) {
        EXPECT_EQ(s.session.ExecuteSQL(c.database, c.command), c.ok) << c.command.toStdString();
        EXPECT_EQ(s.session.ErrorMessage(), c.error);
        EXPECT_EQ(s.session.Messages, c.messages);
    }
    // Only one PRINT batch reached the fake, with its surrounding blanks trimmed: the failing
    // local checks before it sent nothing.
    EXPECT_EQ(s.fake->sent(QStringLiteral("PRINT")), QStringList{QStringLiteral("PRINT 'one' PRINT 'two'")});

    s.session.Disconnect();
    EXPECT_FALSE(s.session.ExecuteSQL(QStringLiteral("Shop"), QStringLiteral("PRINT 1")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot execute SQL command: Server is not connected."));
}

// FindDatabase trims and ignores case but needs the whole name. It also sets CurrentDatabase: to
// the match, or to empty with an error message on a miss.
TEST(ServerSession, FindDatabaseIgnoresCaseAndBlanks)
{
    ConnectedSession<> s;
    const auto found = s.session.FindDatabase(QStringLiteral("  sHOP "));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name, QStringLiteral("Shop"));
    EXPECT_EQ(s.session.CurrentDatabase(), found);
    EXPECT_FALSE(s.session.FindDatabase(QStringLiteral("Sho")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot find database 'Sho'"));
    EXPECT_FALSE(s.session.CurrentDatabase());
}

// RefreshServerRoleFlags sends one batch of IS_SRVROLEMEMBER calls and maps the returned row to
// RoleFlags by column order. For 7.0, '1' in columns 2, 4 and 7 gives ServerAdmin, SecurityAdmin
// and DiskAdmin, and bulkadmin is never asked. For 2000, '1' in columns 1 and 8 gives SysAdmin and
// BulkAdmin.
TEST(ServerSession, RoleFlagsPerVariant)
{
    ConnectedSession<TSQLServer7> seven;
    seven.fake->on(QStringLiteral("IS_SRVROLEMEMBER"),
                   rowsReply(7, {{"0", "1", "0", "1", "0", "0", "1"}}));
    EXPECT_TRUE(seven.session.RefreshServerRoleFlags());
    EXPECT_EQ(seven.session.RoleFlags, RoleFlag::ServerAdmin | RoleFlag::SecurityAdmin | RoleFlag::DiskAdmin);
    ASSERT_EQ(seven.fake->batches.size(), 1);
    EXPECT_FALSE(seven.fake->batches[0].contains(QStringLiteral("bulkadmin")));
    EXPECT_EQ(seven.fake->batches[0].count(QStringLiteral("IS_SRVROLEMEMBER")), 7);

    ConnectedSession<> twoThousand;
    twoThousand.fake->on(QStringLiteral("IS_SRVROLEMEMBER"), rowsReply(8, {{"1", "0", "0", "0", "0", "0", "0", "1"}}));
    EXPECT_TRUE(twoThousand.session.RefreshServerRoleFlags());
    EXPECT_EQ(twoThousand.session.RoleFlags, RoleFlag::SysAdmin | RoleFlag::BulkAdmin);
    EXPECT_TRUE(twoThousand.fake->batches[0].contains(QStringLiteral("IS_SRVROLEMEMBER(N'bulkadmin')")));

    // A failing read still succeeds, with no roles.
    twoThousand.fake->on(QStringLiteral("IS_SRVROLEMEMBER"), errorReply(229, QStringLiteral("denied")));
    EXPECT_TRUE(twoThousand.session.RefreshServerRoleFlags());
    // RoleFlags drops to zero even though the refresh before it had set two flags.
    EXPECT_EQ(twoThousand.session.RoleFlags, 0);
}

// KillProcess sends 'KILL' and the id as its own batch. On a server error it returns false,
// prefixes the text with 'Cannot kill server process. ' and appends a period, which gives '..'
// when the server text already ends with one.
TEST(ServerSession, KillProcess)
{
    ConnectedSession<> s;
    EXPECT_TRUE(s.session.KillProcess(57));
    EXPECT_EQ(s.fake->batches.last(), QStringLiteral("KILL 57"));
    s.fake->on(QStringLiteral("KILL 99"), errorReply(6106, QStringLiteral("Process ID 99 is not an active process ID.")));
    EXPECT_FALSE(s.session.KillProcess(99));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot kill server process. Process ID 99 is not an active process ID.."));
}

// CanManageDatabase asks about sysadmin, db_owner and dbo. A '1' from sysadmin or db_owner is
// enough to grant it. All three answering '0' gives false with ErrorCode 0, a plain refusal rather
// than an error.
TEST(ServerSession, CanManageDatabase)
{
    ConnectedSession<> s;
    s.fake->on(QStringLiteral("IS_SRVROLEMEMBER(N'sysadmin')"), rowsReply(1, {{"0"}}));
    s.fake->on(QStringLiteral("IS_MEMBER(N'db_owner')"), rowsReply(1, {{"0"}}));
    s.fake->on(QStringLiteral("USER_NAME() = N'dbo'"), rowsReply(1, {{"0"}}));
    EXPECT_FALSE(s.session.CanManageDatabase(QStringLiteral("Shop")));
    EXPECT_EQ(s.session.ErrorCode(), 0);
    // Registering a reply for the same text again makes the later reply the one used, so each
    // check below sees different answers.
    s.fake->on(QStringLiteral("IS_MEMBER(N'db_owner')"), rowsReply(1, {{"1"}}));
    EXPECT_TRUE(s.session.CanManageDatabase(QStringLiteral("Shop")));
    s.fake->on(QStringLiteral("IS_MEMBER(N'db_owner')"), rowsReply(1, {{"0"}}));
    s.fake->on(QStringLiteral("IS_SRVROLEMEMBER(N'sysadmin')"), rowsReply(1, {{"1"}}));
    EXPECT_TRUE(s.session.CanManageDatabase(QStringLiteral("Shop")));

    // A blank name and an unknown database fail locally with their own messages, each ending in a
    // period.
    EXPECT_FALSE(s.session.CanManageDatabase(QStringLiteral(" ")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot check database management privileges. Unassigned database name."));
    EXPECT_FALSE(s.session.CanManageDatabase(QStringLiteral("Gone")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot check database management privileges. Cannot find database 'Gone'."));

    // With the fake's standard databases, 'SA' counts as owner of Shop and 'bob' does not.
    const auto shop = s.session.FindDatabase(QStringLiteral("Shop"));
    EXPECT_TRUE(s.session.IsDatabaseOwner(shop, QStringLiteral("SA")));
    EXPECT_FALSE(s.session.IsDatabaseOwner(shop, QStringLiteral("bob")));
}

} // namespace
