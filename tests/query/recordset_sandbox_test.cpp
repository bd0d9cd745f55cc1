// Recordsets against the sandbox: navigation, Locate, and edits that touch exactly one row.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/recordset.h"

using namespace tessaly;
using namespace tessaly::query_test;

namespace {

// Each test gets its own open ado::Connection to the Shop database of the sandbox as sa. The
// fixture's run helper sets up tables and reads back what the recordset wrote.
class RecordsetSandboxTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        connection = std::make_unique<ado::Connection>(factory());
        connection->ConnectionString = ado::BuildConnectionString(QStringLiteral("SQLOLEDB.1"), QStringLiteral("sandbox"),
                                                                  QStringLiteral("Shop"), QStringLiteral("sa"), SaPassword, false);
        connection->Open();
    }
    void TearDown() override
    {
        // The connection is dropped before the base fixture tears down, while the sandbox it talks
        // to still exists.
        connection.reset();
        ConsoleFixture::TearDown();
    }

    // Yields the rows of the first result set, or an empty list when the batch returns none, since
    // value(0) falls back to an empty result.
    QList<QList<QVariant>> rowsOf(const QString& select)
    {
        return run(select, QStringLiteral("Shop")).resultSets.value(0).rows;
    }

    std::unique_ptr<ado::Connection> connection;
};

TEST_P(RecordsetSandboxTest, NavigatesLocatesAndReportsNoResultSet)
{
    run(QStringLiteral("CREATE TABLE People (id int PRIMARY KEY, name varchar(20))\r\n"
                       "INSERT INTO People VALUES (1, 'Ada')\r\nINSERT INTO People VALUES (2, 'Brian')\r\n"
                       "INSERT INTO People VALUES (3, 'brenda')"), QStringLiteral("Shop"));
    ado::Recordset rs(*connection);
    rs.SQL = QStringLiteral("SELECT id, name FROM People WHERE id >= ? ORDER BY id");
    // The single parameter fills the ?, and with id >= 1 all three rows come back.
    rs.Parameters = {QVariant(1)};
    rs.Open();
    ASSERT_EQ(rs.RecordCount(), 3);
    EXPECT_TRUE(rs.Bof());
    EXPECT_EQ(rs.RecNo(), 1);
    // On the last row Eof already reads true in this recordset, as the test expects.
    rs.Last();
    EXPECT_TRUE(rs.Eof());
    // Field names are looked up regardless of letter case.
    EXPECT_EQ(rs.FieldValue(QStringLiteral("NAME")).toString(), QStringLiteral("brenda"));
    const auto mark = rs.GetBookmark();
    // With both options on, BR matches Brian, the first name starting with those letters in any
    // case. With both off, brian does not equal Brian, and the failed Locate leaves the position
    // on row 2.
    EXPECT_TRUE(rs.Locate(QStringLiteral("name"), QStringLiteral("BR"), {true, true}));
    EXPECT_EQ(rs.RecNo(), 2);
    EXPECT_FALSE(rs.Locate(QStringLiteral("name"), QStringLiteral("brian"), {false, false}));
    EXPECT_EQ(rs.RecNo(), 2);
    // The bookmark taken on row 3 brings the recordset back there after Locate moved it.
    EXPECT_TRUE(rs.GotoBookmark(mark));
    EXPECT_EQ(rs.RecNo(), 3);
    EXPECT_EQ(rs.Fields()[0].Kind, ado::FieldKind::Integer);
    EXPECT_EQ(rs.Fields()[1].Kind, ado::FieldKind::String);

    ado::Recordset none(*connection);
    // A statement with no result set makes Open throw instead of giving an empty recordset.
    none.SQL = QStringLiteral("UPDATE People SET name = name WHERE id = 0");
    try {
        none.Open();
        FAIL() << "no result set expected";
    } catch (const ado::Error& e) {
        EXPECT_STREQ(e.what(), "CommandText does not return a result set");
    }
}

TEST_P(RecordsetSandboxTest, EditsByKeyAppendsWithIdentityAndDeletes)
{
    // The two rows differ only in their identity id, so an edit that matched by name would hit
    // both.
    run(QStringLiteral("CREATE TABLE Items (id int IDENTITY(1,1) PRIMARY KEY, name nvarchar(20), note text)\r\n"
                       "INSERT INTO Items (name, note) VALUES (N'same', 'x')\r\nINSERT INTO Items (name, note) VALUES (N'same', 'x')"),
        QStringLiteral("Shop"));
    ado::Recordset rs(*connection);
    rs.SQL = QStringLiteral("SELECT * FROM Items ORDER BY id");
    rs.Open();
    rs.SetRecNo(2);
    rs.Edit();
    // The apostrophe is stored as typed. Only row 2 changes because the row is found by its key.
    rs.SetFieldValue(1, QStringLiteral("it's new"));
    rs.Post();
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT name FROM Items ORDER BY id")),
              (QList<QList<QVariant>>{{QStringLiteral("same")}, {QStringLiteral("it's new")}}));

    // Append plus Post inserts a row and reads back the identity value the server assigned, here 3
    // after ids 1 and 2.
    rs.Append();
    rs.SetFieldValue(1, QStringLiteral("third"));
    rs.Post();
    EXPECT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs.FieldValue(0).toInt(), 3); // the identity the server gave it

    rs.SetRecNo(1);
    // Deleting record 1 removes id 1 from both the table and the recordset.
    rs.Delete();
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT id FROM Items ORDER BY id")), (QList<QList<QVariant>>{{2}, {3}}));
}

TEST_P(RecordsetSandboxTest, WithoutKeyOriginalValuesLocateTheRowAndTwoMatchesAreRefused)
{
    // Loose has no key, so rows are found by all their original values. Rows 2 and 3 are equal in
    // every column.
    run(QStringLiteral("CREATE TABLE Loose (a int, b varchar(10), c int NULL)\r\n"
                       "INSERT INTO Loose VALUES (1, 'one', NULL)\r\nINSERT INTO Loose VALUES (2, 'twin', 5)\r\n"
                       "INSERT INTO Loose VALUES (2, 'twin', 5)"), QStringLiteral("Shop"));
    ado::Recordset rs(*connection);
    rs.SQL = QStringLiteral("SELECT a, b, c FROM Loose ORDER BY a");
    rs.Open();
    rs.Edit(); // the row with a NULL is found by IS NULL
    rs.SetFieldValue(1, QStringLiteral("uno"));
    rs.Post();
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT b FROM Loose WHERE a = 1")), (QList<QList<QVariant>>{{QStringLiteral("uno")}}));

    rs.SetRecNo(2);
    rs.Edit();
    rs.SetFieldValue(1, QStringLiteral("changed"));
    // An update that would match both twins is refused by throwing, and nothing in the table
    // changes.
    EXPECT_THROW(rs.Post(), ado::Error);
    // Cancel drops the pending edit, so the Delete that follows runs on its own and is refused for
    // the same reason.
    rs.Cancel();
    EXPECT_THROW(rs.Delete(), ado::Error);
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM Loose WHERE b = 'twin'")), (QList<QList<QVariant>>{{2}}));
    EXPECT_EQ(rs.RecordCount(), 3);

    // a row changed by someone else since it was read is not found
    run(QStringLiteral("UPDATE Loose SET b = 'gone' WHERE a = 1"), QStringLiteral("Shop"));
    // Row 1 still holds its original b in the recordset, so a search by those values finds no row
    // and Post throws.
    rs.SetRecNo(1);
    rs.Edit();
    rs.SetFieldValue(2, QVariant(9));
    try {
        rs.Post();
        FAIL() << "the changed row must not be found";
    } catch (const ado::Error& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(QStringLiteral("Row cannot be located for updating")));
    }
}

TEST_P(RecordsetSandboxTest, AHostileDatabaseValueStaysAValue)
{
    // The database name carries a connection string key and value. It must come through as one
    // database name, not as a second Database setting pointing at master.
    run(QStringLiteral("CREATE DATABASE [Shop;Database=master]"));
    // The Marker table is created in that oddly named database, not in master.
    run(QStringLiteral("CREATE TABLE Marker (n int)"), QStringLiteral("Shop;Database=master"));
    ado::Connection hostile(factory());
    hostile.ConnectionString = ado::BuildConnectionString(QStringLiteral("SQLOLEDB.1"), QStringLiteral("sandbox"),
                                                          QStringLiteral("Shop;Database=master"), QStringLiteral("sa"),
                                                          SaPassword, false);
    hostile.Open();
    EXPECT_EQ(hostile.DefaultDatabase(), QStringLiteral("Shop;Database=master"));
    ado::Recordset rs(hostile);
    rs.SQL = QStringLiteral("SELECT DB_NAME()");
    rs.Open();
    EXPECT_EQ(rs.FieldValue(0).toString(), QStringLiteral("Shop;Database=master"));

    ado::Connection wrongPassword(factory());
    wrongPassword.ConnectionString = ado::BuildConnectionString(QStringLiteral("SQLOLEDB.1"), QStringLiteral("sandbox"),
                                                                QStringLiteral("Shop"), QStringLiteral("sa"),
                                                                QStringLiteral("x;Password=") + SaPassword, false);
    EXPECT_THROW(wrongPassword.Open(), ado::Error);
    EXPECT_FALSE(wrongPassword.Errors().join(QString()).contains(SaPassword));
}

// Every test runs once for each transport listed by transportValues.
INSTANTIATE_TEST_SUITE_P(Transports, RecordsetSandboxTest, ::testing::ValuesIn(sandbox::test::transportValues()),
                         sandbox::test::TransportNamer());

} // namespace
