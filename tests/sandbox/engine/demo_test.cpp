// The demo database: created through a session, realistic and consistent, created once.
#include "platform/sql/collected_result.h"
#include "sandbox/demo/demo.h"
#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::sandbox::test {
namespace {

class DemoTest : public SandboxFixture {};

TEST_P(DemoTest, CreatesARelatedDatabaseOnce)
{
    auto s = connect();
    QString error;
    ASSERT_TRUE(runDemoScript(*s, &error)) << error.toStdString();
    EXPECT_EQ(s->currentDatabase(), QStringLiteral("master"));
    sql::CollectedResult r;
    s->execute(QStringLiteral(
        "USE Greenfield "
        "SELECT o.name, i.rows FROM sysobjects o JOIN sysindexes i ON i.id = o.id AND i.indid < 2 WHERE o.type = 'U' ORDER BY o.name "
        "SELECT count(*) FROM sysobjects WHERE type IN ('V', 'PK', 'F', 'C', 'D', 'UQ') "
        "SELECT count(*) FROM OrderLines l LEFT JOIN Orders o ON o.OrderID = l.OrderID WHERE o.OrderID IS NULL "
        "SELECT TOP 1 RegionName FROM SalesByRegion ORDER BY Sales DESC "
        "SELECT count(*) FROM ProductCatalog "
        "SELECT count(*) FROM OrderTotals"), r);
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    ASSERT_EQ(r.resultSets.size(), 6);
    QStringList counts;
    qint64 total = 0;
    for (const auto& row : r.resultSets[0].rows) {
        counts.append(row[0].toString() + u'=' + row[1].toString());
        total += row[1].toLongLong();
    }
    EXPECT_EQ(counts.join(u' '), QStringLiteral("Categories=6 Customers=48 Employees=6 OrderLines=480 Orders=240 Products=26 "
                                                "Regions=4 Suppliers=6"));
    EXPECT_GT(total, 300);
    EXPECT_GE(r.resultSets[1].rows[0][0].toInt(), 30);
    EXPECT_EQ(r.resultSets[2].rows[0][0].toInt(), 0);
    EXPECT_EQ(r.resultSets[4].rows[0][0].toInt(), 24);
    EXPECT_EQ(r.resultSets[5].rows[0][0].toInt(), 240);
    // a second run leaves the database as it is
    ASSERT_TRUE(runDemoScript(*s, &error));
    sql::CollectedResult again;
    s->execute(QStringLiteral("SELECT count(*) FROM Greenfield.dbo.Orders"), again);
    EXPECT_EQ(again.scalar().toInt(), 240);
}

INSTANTIATE_TEST_SUITE_P(Transports, DemoTest, ::testing::ValuesIn(transportValues()), TransportNamer());

} // namespace
} // namespace tessaly::sandbox::test
