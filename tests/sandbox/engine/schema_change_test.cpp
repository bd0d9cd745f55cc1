// What a session keeps of the schema between batches follows every change to it: another session's,
// and its own that a rollback takes back.
#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::sandbox::test {
namespace {

class SchemaChangeTest : public SandboxFixture {};

QStringList columnsOf(const sql::CollectedResult& r)
{
    QStringList names;
    if (!r.resultSets.isEmpty())
        for (const auto& c : r.resultSets.last().columns)
            names.append(c.name);
    return names;
}

TEST_P(SchemaChangeTest, AnotherSessionsChangesAreSeenByTheNextBatch)
{
    auto a = connect();
    auto b = connect();
    run(*a, QStringLiteral("CREATE TABLE t (a int)"));
    EXPECT_EQ(columnsOf(run(*a, QStringLiteral("SELECT * FROM t"))), QStringList({"a"}));

    ASSERT_TRUE(errorNumbers(run(*b, QStringLiteral("ALTER TABLE t ADD b int"))).isEmpty());
    EXPECT_EQ(columnsOf(run(*a, QStringLiteral("SELECT * FROM t"))), QStringList({"a", "b"}));

    run(*b, QStringLiteral("DROP TABLE t\nCREATE TABLE t (x varchar(5))"));
    const auto inserted = run(*a, QStringLiteral("INSERT t VALUES ('abc')\nSELECT * FROM t"));
    EXPECT_TRUE(errorNumbers(inserted).isEmpty()) << inserted.errorText().toStdString();
    EXPECT_EQ(columnsOf(inserted), QStringList({"x"}));

    // a procedure of the other session's that changes the table counts as well
    run(*b, QStringLiteral("CREATE PROCEDURE widen AS ALTER TABLE t ADD y int"));
    run(*b, QStringLiteral("EXEC widen"));
    EXPECT_EQ(columnsOf(run(*a, QStringLiteral("SELECT * FROM t"))), QStringList({"x", "y"}));
}

TEST_P(SchemaChangeTest, ARolledBackChangeIsForgotten)
{
    auto a = connect();
    run(*a, QStringLiteral("CREATE TABLE t (a int)"));
    const auto r = run(*a, QStringLiteral("BEGIN TRAN\nALTER TABLE t ADD b int\nSELECT * FROM t\nROLLBACK\nSELECT * FROM t"));
    ASSERT_EQ(r.resultSets.size(), 2);
    EXPECT_EQ(r.resultSets[0].columns.size(), 2);
    EXPECT_EQ(columnsOf(r), QStringList({"a"}));
    EXPECT_EQ(columnsOf(run(*a, QStringLiteral("SELECT * FROM t"))), QStringList({"a"}));

    // a trigger's ROLLBACK, in the middle of an INSERT, takes the change back as well
    run(*a, QStringLiteral("CREATE TRIGGER t_no ON t FOR INSERT AS ROLLBACK TRAN"));
    EXPECT_EQ(columnsOf(run(*a, QStringLiteral("BEGIN TRAN\nALTER TABLE t ADD c int\nSELECT * FROM t"))), QStringList({"a", "c"}));
    run(*a, QStringLiteral("INSERT t (a) VALUES (1)"));
    EXPECT_EQ(columnsOf(run(*a, QStringLiteral("SELECT @@TRANCOUNT AS n\nSELECT * FROM t"))), QStringList({"a"}));
}

INSTANTIATE_TEST_SUITE_P(Transports, SchemaChangeTest, ::testing::ValuesIn(transportValues()), TransportNamer());

} // namespace
} // namespace tessaly::sandbox::test
