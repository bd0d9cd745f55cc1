/*
 * Tests the server-object layer against a scripted server that records every session it opens and
 * every batch it receives, and answers with replies registered against pieces of statement text.
 * The tests cover quoting of names and literals, the one-based result grid and its text forms, and
 * version codes. They also cover connecting, collections that load with one catalogue query,
 * statements built from quoted names, and server errors turned into dmo::Error with a fixed
 * prefix. Each fixture test starts connected, with the standard databases registered and the batch
 * log emptied.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "platform/dmo/dmo_error.h"
#include "platform/dmo/query_results.h"
#include "platform/dmo/quoting.h"
#include "platform/dmo/sql_server.h"
#include "platform/dmo/fake_session.h"

using namespace tessaly;
using namespace tessaly::test_support;

namespace {

// 128 characters, to check that long names are wrapped whole and not cut.
const QString longName = QString(128, QLatin1Char('n'));

struct QuoteCase {
    QString name;
    QString identifier;
    QString literal;
};

TEST(DmoQuoting, HostileNamesStayOneIdentifierAndOneLiteral)
{
    // Identifiers go in brackets with each ] doubled. Literals get N'' with each ' doubled. An
    // opening [ and non-ASCII text pass through unchanged.
    const QList<QuoteCase> cases{
        {QStringLiteral("a]b"), QStringLiteral("[a]]b]"), QStringLiteral("N'a]b'")},
        {QStringLiteral("x';DROP TABLE t--"), QStringLiteral("[x';DROP TABLE t--]"), QStringLiteral("N'x'';DROP TABLE t--'")},
        {QStringLiteral("["), QStringLiteral("[[]"), QStringLiteral("N'['")},
        {QStringLiteral("  "), QStringLiteral("[  ]"), QStringLiteral("N'  '")},
        {QStringLiteral("Bücher Ωμέγα"), QStringLiteral("[Bücher Ωμέγα]"), QStringLiteral("N'Bücher Ωμέγα'")},
        {QStringLiteral("]]'"), QStringLiteral("[]]]]']"), QStringLiteral("N']]'''")},
        {longName, QLatin1Char('[') + longName + QLatin1Char(']'), QStringLiteral("N'") + longName + QLatin1Char('\'')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dmo::QuoteName(c.name), c.identifier) << c.name.toStdString();
        EXPECT_EQ(dmo::QuoteString(c.name), c.literal) << c.name.toStdString();
    }
    // The owner and table are quoted separately and joined by a dot. An empty owner leaves only
    // the quoted table.
    EXPECT_EQ(dmo::QuoteQualified(QStringLiteral("o]"), QStringLiteral("t")), QStringLiteral("[o]]].[t]"));
    EXPECT_EQ(dmo::QuoteQualified(QString(), QStringLiteral("t")), QStringLiteral("[t]"));
}

TEST(DmoQueryResults, ColumnTypeCodesAndTexts)
{
    const QList<QPair<int, int>> types{
        {sql::TypeId::Image, -4},       {sql::TypeId::Binary, -2},    {sql::TypeId::VarBinary, -2},
        {sql::TypeId::DateTime, 93},    {sql::TypeId::SmallDateTime, 11}, {sql::TypeId::Text, -1},
        {sql::TypeId::NText, -10},      {sql::TypeId::VarChar, 12},   {sql::TypeId::NVarChar, -9},
        {sql::TypeId::Int, 4},          {sql::TypeId::Bit, -7},       {sql::TypeId::Decimal, 3},
    };
    // Each type id maps to a fixed code, and Binary and VarBinary share -2.
    for (const auto& [typeId, code] : types)
        EXPECT_EQ(dmo::ColumnTypeOf(typeId), code) << typeId;

    sql::CollectedResult result;
    result.columns({sql::ColumnInfo{QStringLiteral("when"), sql::TypeId::DateTime, 8},
                    sql::ColumnInfo{QStringLiteral("amount"), sql::TypeId::Money, 8},
                    sql::ColumnInfo{QStringLiteral("data"), sql::TypeId::VarBinary, 4},
                    sql::ColumnInfo{QStringLiteral("flag"), sql::TypeId::Bit, 1},
                    sql::ColumnInfo{QStringLiteral("n"), sql::TypeId::Int, 4}});
    result.row({QDateTime(QDate(2026, 12, 12), QTime(21, 5, 7, 30), Qt::UTC),
                QVariant::fromValue(sql::Decimal::fromString(QStringLiteral("-12.3400"))), QByteArray("\x01\xab", 2),
                true, QVariant()});
    // Rows and columns are counted from 1, so column 2 is "amount".
    const dmo::QueryResults rows(result);
    EXPECT_EQ(rows.Rows(), 1);
    EXPECT_EQ(rows.Columns(), 5);
    EXPECT_EQ(rows.ColumnName(2), QStringLiteral("amount"));
    // Date-times are shown with three-digit milliseconds, decimals keep their scale, binary
    // becomes 0x with upper-case hex, and a bit becomes 1.
    EXPECT_EQ(rows.GetColumnString(1, 1), QStringLiteral("2026-12-12 21:05:07.030"));
    EXPECT_EQ(rows.GetColumnString(1, 2), QStringLiteral("-12.3400"));
    EXPECT_EQ(rows.GetColumnString(1, 3), QStringLiteral("0x01AB"));
    EXPECT_EQ(rows.GetColumnString(1, 4), QStringLiteral("1"));
    // A null field reads as an empty string and as 0.
    EXPECT_EQ(rows.GetColumnString(1, 5), QString());
    EXPECT_EQ(rows.GetColumnLong(1, 5), 0);
    // Row 2, column 6 and column 0 lie outside the grid and throw instead of returning an empty
    // value.
    EXPECT_THROW(rows.GetColumnString(2, 1), dmo::Error);
    EXPECT_THROW(rows.GetColumnString(1, 6), dmo::Error);
    EXPECT_THROW(rows.ColumnName(0), dmo::Error);
}

TEST(DmoSqlServer, VersionCodes)
{
    // Each known major version has its own code, with 8.x and 9.x sharing 16. Text that is too old
    // or is not a version gives 0.
    const QList<QPair<QString, int>> cases{{QStringLiteral("6.00.121"), 2}, {QStringLiteral("6.50.201"), 4},
                                           {QStringLiteral("7.00.623"), 8}, {QStringLiteral("8.00.2039"), 16},
                                           {QStringLiteral("9.00.1399"), 16}, {QStringLiteral("5.0"), 0},
                                           {QStringLiteral("garbage"), 0}};
    for (const auto& [text, code] : cases)
        EXPECT_EQ(dmo::SQLServer::VersionCodeOf(text), code) << text.toStdString();

    auto server = std::make_shared<FakeServer>();
    // The ping asks the server for its product version, and 8.00.194 maps to 16 like the other 8.x
    // texts.
    server->on(QStringLiteral("SERVERPROPERTY(N'ProductVersion')"), rowsReply(1, {{QStringLiteral("8.00.194")}}));
    EXPECT_EQ(dmo::SQLServer::PingSQLServerVersion(QStringLiteral("srv"), QStringLiteral("u"), QStringLiteral("p"),
                                                   false, 5, fakeFactory(server)),
              16);
    ASSERT_EQ(server->opens.size(), 1);
    // The login timeout passed to the ping reaches the session it opens.
    EXPECT_EQ(server->opens[0].loginTimeoutSeconds, 5);
}

class DmoServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The standard databases are registered before connecting. The batch log is cleared
        // afterwards, so each test sees only the statements it causes.
        addStandardDatabases(*fake);
        server.Connect(QStringLiteral("srv"), QStringLiteral("u"), QStringLiteral("p"));
        fake->batches.clear();
    }

    // Declared before server, so it is built before server's initialiser passes it to fakeFactory.
    std::shared_ptr<FakeServer> fake = std::make_shared<FakeServer>();
    dmo::SQLServer server{fakeFactory(fake)};
};

TEST_F(DmoServerTest, ConnectPassesTheOptionsAndReadsTheLoginBack)
{
    ASSERT_EQ(fake->opens.size(), 1);
    EXPECT_EQ(fake->opens[0].server, QStringLiteral("srv"));
    EXPECT_EQ(fake->opens[0].login, QStringLiteral("u"));
    EXPECT_FALSE(fake->opens[0].integrated);
    // Login reports the name the server gives back, here sa, not the one passed to Connect.
    EXPECT_EQ(server.Login(), QStringLiteral("sa"));

    dmo::SQLServer secure(fakeFactory(fake));
    secure.LoginSecure = true;
    // With LoginSecure set, the session is opened as integrated and the password is not passed on.
    secure.Connect(QStringLiteral("srv"), QStringLiteral("ignored"), QStringLiteral("secret"));
    EXPECT_TRUE(fake->opens[1].integrated);
    EXPECT_TRUE(fake->opens[1].password.isEmpty());

    fake->openFailure = QStringLiteral("Login failed for user 'x'.");
    dmo::SQLServer refused(fakeFactory(fake));
    try {
        refused.Connect(QStringLiteral("srv"), QStringLiteral("x"), QStringLiteral("bad"));
        FAIL() << "connected";
    } catch (const dmo::Error& e) {
        // The server's text is prefixed with [Tessaly][SQL Server], and the object stays
        // disconnected afterwards.
        EXPECT_EQ(e.text(), QStringLiteral("[Tessaly][SQL Server]Login failed for user 'x'."));
    }
    EXPECT_FALSE(refused.isConnected());
}

TEST_F(DmoServerTest, CollectionsAreOneQueryAndOneBased)
{
    auto& databases = server.Databases();
    // One catalogue query fills the collection. Items are counted from 1, so 0 and 6 both throw
    // for five databases.
    databases.Refresh(true);
    EXPECT_EQ(databases.Count(), 5);
    EXPECT_EQ(fake->batches.size(), 1);
    EXPECT_EQ(databases.Item(1)->Name, QStringLiteral("master"));
    EXPECT_TRUE(databases.Item(1)->SystemObject);
    // Lookup by name ignores letter case.
    EXPECT_FALSE(databases.ItemByName(QStringLiteral("SHOP"))->SystemObject);
    EXPECT_THROW(databases.Item(0), dmo::Error);
    EXPECT_THROW(databases.Item(6), dmo::Error);

    QList<QStringList> tables;
    for (int i = 0; i < 10000; ++i)
        tables << QStringList{QStringLiteral("t%1").arg(i), QStringLiteral("dbo"), QString::number(i + 100),
                              QStringLiteral("U "), QStringLiteral("0")};
    // Each row gives a name, owner, id, type and flag, with the type padded as U plus a space.
    fake->on(QStringLiteral("o.type IN ('U','S')"), rowsReply(5, tables));
    fake->batches.clear();
    auto shop = databases.ItemByName(QStringLiteral("Shop"));
    shop->Tables().Refresh(true);
    EXPECT_EQ(shop->Tables().Count(), 10000);
    // The type code is trimmed, and the last of the 10000 rows is item 10000.
    EXPECT_EQ(shop->Tables().Item(10000)->TypeCode, QStringLiteral("U"));
    // One USE and one catalogue query, however many tables.
    EXPECT_EQ(fake->batches, (QStringList{QStringLiteral("USE [Shop]"), fake->batches.value(1)}));
    // Refreshing again sends exactly one more batch, three in all.
    shop->Tables().Refresh(true);
    EXPECT_EQ(fake->batches.size(), 3);
}

TEST_F(DmoServerTest, RemoveAndAddSendQuotedStatements)
{
    const QString hostile = QStringLiteral("x';DROP TABLE t--");
    fake->on(QStringLiteral("o.type IN ('U','S')"),
             rowsReply(5, {{hostile, QStringLiteral("o]wner"), QStringLiteral("7"), QStringLiteral("U"), QStringLiteral("0")}}));
    fake->on(QStringLiteral("FROM systypes t LEFT JOIN"),
             rowsReply(6, {{QStringLiteral("a]b'"), QStringLiteral("dbo"), QStringLiteral("257"), QStringLiteral("int"),
                            QStringLiteral("4"), QStringLiteral("1")}}));
    auto shop = server.Databases().ItemByName(QStringLiteral("Shop"));
    // The drop names the table through its owner and name, each bracketed with ] doubled, so the
    // quote in the table name stays inside the identifier. The removed item also leaves the
    // collection.
    shop->Tables().Remove(1);
    EXPECT_EQ(fake->sent(QStringLiteral("DROP")), QStringList{QStringLiteral("DROP TABLE [o]]wner].[x';DROP TABLE t--]")});
    EXPECT_EQ(shop->Tables().Count(), 0);

    shop->UserDefinedDatatypes().Remove(1);
    // A type is dropped by passing its name as an N literal with the quote doubled.
    EXPECT_EQ(fake->sent(QStringLiteral("sp_droptype")), QStringList{QStringLiteral("EXEC sp_droptype N'a]b'''")});

    auto view = std::make_shared<dmo::View>();
    view->Name = QStringLiteral("v");
    view->SetText(QStringLiteral("CREATE VIEW v AS SELECT 1 AS one"));
    // Adding a view sends its text exactly as set.
    shop->Views().Add(view);
    EXPECT_EQ(fake->batches.last(), QStringLiteral("CREATE VIEW v AS SELECT 1 AS one"));

    auto& databases = server.Databases();
    databases.Refresh(true);
    // Item 5 is Shop. The batch just before the DROP shows that the session switches to master
    // first.
    databases.Remove(5);
    EXPECT_EQ(fake->sent(QStringLiteral("DROP DATABASE")), QStringList{QStringLiteral("DROP DATABASE [Shop]")});
    // The session left the database it dropped.
    EXPECT_EQ(fake->batches.value(fake->batches.size() - 2), QStringLiteral("USE [master]"));
}

TEST_F(DmoServerTest, ServerErrorsBecomeExceptionsWithThePrefixes)
{
    fake->on(QStringLiteral("SELECT boom"), errorReply(208, QStringLiteral("Invalid object name 'boom'.")));
    try {
        // An error reply becomes a dmo::Error whose text carries the prefix and whose message list
        // keeps the server's error number.
        server.ExecuteImmediate(QStringLiteral("SELECT boom"));
        FAIL() << "no error";
    } catch (const dmo::Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("[Tessaly][SQL Server]Invalid object name 'boom'."));
        ASSERT_EQ(e.messages().size(), 1);
        EXPECT_EQ(e.messages()[0].number, 208);
    }

    FakeReply mixed = rowsReply(1, {{QStringLiteral("1")}});
    mixed.messages << sql::ServerMessage{0, 0, 1, 1, {}, {}, QStringLiteral("hello")};
    fake->on(QStringLiteral("PRINT 'hello'"), mixed);
    auto shop = server.Databases().ItemByName(QStringLiteral("Shop"));
    QString messages;
    // Informational messages are gathered into the string while the result rows stay readable.
    const auto results = shop->ExecuteWithResultsAndMessages(QStringLiteral("PRINT 'hello'; SELECT 1"), &messages);
    EXPECT_EQ(messages, QStringLiteral("hello"));
    EXPECT_EQ(results.GetColumnLong(1, 1), 1);

    server.DisConnect();
    // After DisConnect, any statement throws dmo::Error.
    EXPECT_THROW(server.ExecuteImmediate(QStringLiteral("SELECT 1")), dmo::Error);
    // Objects handed out before the disconnect fail cleanly too.
    EXPECT_THROW(shop->Tables().Refresh(true), dmo::Error);
}

TEST_F(DmoServerTest, RoleMembershipIsOneRoundTrip)
{
    fake->on(QStringLiteral("IS_SRVROLEMEMBER"), rowsReply(3, {{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")}}));
    // All roles go into one SELECT, each as a quoted literal, and the answers come back as
    // booleans in the same order.
    const auto members =
        server.IsServerRoleMember({QStringLiteral("sysadmin"), QStringLiteral("serveradmin"), QStringLiteral("x'y")});
    EXPECT_EQ(members, (QList<bool>{true, false, true}));
    EXPECT_EQ(fake->batches, QStringList{QStringLiteral(
                                 "SELECT IS_SRVROLEMEMBER(N'sysadmin'), IS_SRVROLEMEMBER(N'serveradmin'), "
                                 "IS_SRVROLEMEMBER(N'x''y')")});

    server.KillProcess(53);
    EXPECT_EQ(fake->batches.last(), QStringLiteral("KILL 53"));
}

} // namespace
