// The demo database: created through a session, realistic and consistent, created once.
#include "platform/sql/collected_result.h"
#include "platform/sql/types.h"
#include "sandbox/demo/demo.h"
#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::sandbox::test {
namespace {

class DemoTest : public SandboxFixture {
protected:
    // A session in the demo database, created for the test.
    std::unique_ptr<sql::Session> demo()
    {
        auto s = connect();
        QString error;
        EXPECT_TRUE(runDemoScript(*s, &error)) << error.toStdString();
        sql::CollectedResult use;
        s->execute(QStringLiteral("USE Greenfield"), use);
        EXPECT_FALSE(use.hasErrors()) << use.errorText().toStdString();
        return s;
    }
};

// A value as text; exact numbers travel as sql::Decimal over TDS.
QString valueText(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.userType() == qMetaTypeId<sql::Decimal>())
        return v.value<sql::Decimal>().toString();
    return v.toString();
}

// Rows as text: cells joined by '|', rows by ' '.
QString rowsText(const sql::ResultSet& set)
{
    QStringList rows;
    for (const auto& row : set.rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << valueText(v);
        rows << cells.join(u'|');
    }
    return rows.join(u' ');
}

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

TEST_P(DemoTest, ProceduresAnswerThroughOutputParameters)
{
    auto s = demo();
    sql::CollectedResult before;
    s->callProcedure(QStringLiteral("dbo.CustomerBalance"),
                     {{QStringLiteral("@CustomerID"), QStringLiteral("C0001")},
                      {QStringLiteral("@Orders"), QVariant(), sql::TypeId::Int, 4, 0, 0, true},
                      {QStringLiteral("@Total"), QVariant(), sql::TypeId::Money, 8, 19, 4, true}},
                     before);
    ASSERT_FALSE(before.hasErrors()) << before.errorText().toStdString();
    ASSERT_EQ(before.outputs.size(), 2);
    EXPECT_EQ(before.outputs[0].second.toInt(), 5);
    EXPECT_EQ(sql::Decimal::fromString(valueText(before.outputs[1].second)), sql::Decimal(7232, 1));
    EXPECT_EQ(before.status, 0);

    sql::CollectedResult r;
    s->execute(QStringLiteral("DECLARE @order int, @rc int, @orders int, @before money, @after money\n"
                              "EXEC dbo.CustomerBalance 'C0001', @orders OUTPUT, @before OUTPUT\n"
                              "EXEC @rc = dbo.PlaceOrder 'C0001', 3, 7, 2, @order OUTPUT, '2024-02-01'\n"
                              "SELECT @rc, @order\n"
                              "EXEC dbo.CustomerBalance @CustomerID = 'C0001', @Orders = @orders OUTPUT, @Total = @after OUTPUT\n"
                              "SELECT @orders, CONVERT(varchar(20), @after - @before)\n"
                              "EXEC @rc = dbo.PlaceOrder 'C0001', 3, 26, 1, @order OUTPUT\n"
                              "SELECT @rc, count(*) FROM Orders"),
               r);
    ASSERT_EQ(r.resultSets.size(), 3) << r.errorText().toStdString();
    EXPECT_EQ(rowsText(r.resultSets[0]), QStringLiteral("0|10488"));
    EXPECT_EQ(rowsText(r.resultSets[1]), QStringLiteral("6|43.00")) << "two secateurs at 21.50, no freight";
    EXPECT_EQ(r.errorText(), QStringLiteral("Product 26 cannot be ordered.")) << "the potting bench is discontinued";
    EXPECT_EQ(rowsText(r.resultSets[2]), QStringLiteral("1|241"));
}

TEST_P(DemoTest, PostalCodesShareAUserType)
{
    auto s = demo();
    sql::CollectedResult r;
    s->execute(QStringLiteral("SELECT o.name, c.name, c.length, c.isnullable FROM syscolumns c "
                              "JOIN sysobjects o ON o.id = c.id JOIN systypes t ON t.xusertype = c.xusertype "
                              "WHERE t.name = 'PostalCode' ORDER BY o.name"),
               r);
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(rowsText(r.resultSets[0]), QStringLiteral("Customers|PostalCode|10|1 Suppliers|PostalCode|10|1"));
}

TEST_P(DemoTest, ARuleGuardsCustomersPostalCodesAndADefaultSetsReorderLevels)
{
    auto s = demo();
    const QString conflict = QStringLiteral(
        "A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was "
        "terminated. The conflict occurred in database 'Greenfield', table 'Customers', column 'PostalCode'.");
    for (const char* statement : {"INSERT INTO Customers (CustomerID, CompanyName, City, PostalCode, RegionID) "
                                  "VALUES ('C0100', N'Jardin Paris 100', N'Paris', '750', 1)",
                                  "UPDATE Customers SET PostalCode = 'F-69002' WHERE CustomerID = 'C0008'"}) {
        sql::CollectedResult r;
        s->execute(QString::fromUtf8(statement), r);
        EXPECT_EQ(r.errorText(), conflict) << statement;
        ASSERT_FALSE(r.messages.isEmpty());
        EXPECT_EQ(r.messages[0].number, 513);
    }

    sql::CollectedResult r;
    s->execute(QStringLiteral("INSERT INTO Customers (CustomerID, CompanyName, City, PostalCode, RegionID) "
                              "VALUES ('C0100', N'Jardin Paris 100', N'Paris', '75011', 1)\n"
                              "INSERT INTO Products (ProductName, SupplierID, CategoryID, UnitPrice) VALUES (N'Watering can', 2, 2, 12.00)\n"
                              "SELECT ProductName, ReorderLevel FROM Products WHERE ProductName IN (N'Watering can', N'Oak bench') ORDER BY 1\n"
                              "SELECT count(*) FROM Customers c JOIN Suppliers s ON s.PostalCode = c.PostalCode\n"
                              "SELECT OBJECT_NAME(c.id), c.name, OBJECT_NAME(c.domain), OBJECT_NAME(c.cdefault) FROM syscolumns c "
                              "WHERE c.domain <> 0 OR c.cdefault IN (SELECT id FROM sysobjects WHERE xtype = 'D' AND parent_obj = 0) ORDER BY 1"),
               r);
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    ASSERT_EQ(r.resultSets.size(), 3);
    EXPECT_EQ(rowsText(r.resultSets[0]), QStringLiteral("Oak bench|2 Watering can|10"));
    EXPECT_EQ(rowsText(r.resultSets[1]), QStringLiteral("1")) << "the new customer shares the Paris supplier's code";
    EXPECT_EQ(rowsText(r.resultSets[2]),
              QStringLiteral("Customers|PostalCode|FrenchPostalCode|NULL Products|ReorderLevel|NULL|StandardReorderLevel"));
}

TEST_P(DemoTest, ATriggerTakesOrderedUnitsOffTheShelf)
{
    auto s = demo();
    sql::CollectedResult r;
    s->execute(QStringLiteral("INSERT INTO OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice) VALUES "
                              "(10250, 4, 7, 2, 21.50), (10250, 5, 7, 3, 21.50), (10250, 6, 8, 1, 8.75)\n"
                              "SELECT ProductID, UnitsInStock FROM Products WHERE ProductID IN (7, 8, 9) ORDER BY ProductID\n"
                              "DECLARE @order int\n"
                              "EXEC dbo.PlaceOrder 'C0002', 4, 9, 5, @order OUTPUT\n"
                              "SELECT UnitsInStock FROM Products WHERE ProductID = 9"),
               r);
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    ASSERT_EQ(r.resultSets.size(), 2);
    EXPECT_EQ(rowsText(r.resultSets[0]), QStringLiteral("7|35 8|69 9|15")) << "one update for the rows of a statement";
    EXPECT_EQ(rowsText(r.resultSets[1]), QStringLiteral("10")) << "the procedure's insert fires it too";
}

TEST_P(DemoTest, FunctionsOfTheThreeKindsAndAViewOverOne)
{
    auto s = demo();
    sql::CollectedResult r;
    s->execute(QStringLiteral(
                   "SELECT dbo.LineAmount(3, 10.00, 0.10)\n"
                   "DECLARE @from datetime, @to datetime\n"
                   "SELECT @from = '20230101', @to = '20240101'\n"
                   "SELECT count(*), sum(Units), CAST(sum(Amount) AS decimal(12, 2)) FROM dbo.ProductSales(@from, @to)\n"
                   "SELECT count(DISTINCT l.ProductID), sum(l.Quantity), CAST(sum(l.Quantity * l.UnitPrice * (1 - l.Discount)) AS decimal(12, 2)) "
                   "FROM OrderLines l JOIN Orders o ON o.OrderID = l.OrderID WHERE o.OrderDate >= @from AND o.OrderDate < @to\n"
                   "SELECT ProductName, UnitsInStock, ReorderLevel, Supplier FROM dbo.ProductsToReorder() ORDER BY ProductID\n"
                   "SELECT count(*), sum(Units) FROM dbo.ProductSales2023\n"
                   "SELECT TOP 1 ProductName, CategoryName FROM dbo.ProductSales2023 ORDER BY Amount DESC\n"
                   "SELECT name, RTRIM(xtype) FROM sysobjects WHERE xtype IN ('FN', 'IF', 'TF') ORDER BY name"),
               r);
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    ASSERT_EQ(r.resultSets.size(), 7);
    EXPECT_EQ(rowsText(r.resultSets[0]), QStringLiteral("27.0000"));
    EXPECT_EQ(rowsText(r.resultSets[1]), rowsText(r.resultSets[2])) << "the inline function sums 2023's lines";
    EXPECT_EQ(rowsText(r.resultSets[3]), QStringLiteral("Window box|4|10|Terra Cotta Works Allium giganteum, 5|8|10|Bloom & Bulb"));
    EXPECT_EQ(rowsText(r.resultSets[4]), rowsText(r.resultSets[1]).section(u'|', 0, 1)) << "the view over the function";
    EXPECT_EQ(rowsText(r.resultSets[5]), QStringLiteral("Potting bench|Furniture"));
    EXPECT_EQ(rowsText(r.resultSets[6]), QStringLiteral("LineAmount|FN ProductSales|IF ProductsToReorder|TF"));
}

INSTANTIATE_TEST_SUITE_P(Transports, DemoTest, ::testing::ValuesIn(transportValues()), TransportNamer());

} // namespace
} // namespace tessaly::sandbox::test
