// The recordset layer's parts that need no server: connection strings, the row cache, the scans
// of statement text.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

#include "platform/ado/connection_string.h"
#include "platform/ado/row_cache.h"
#include "platform/ado/sql_scan.h"
#include "platform/sql/types.h"

using namespace tessaly;
using namespace tessaly::ado;

// The same value is used for the catalogue, user ID and password, so each kind of quoting is
// checked in all three places.
TEST(ConnectionStringTest, HostileValuesStayValues)
{
    const QStringList hostile{QStringLiteral(";Database=master"), QStringLiteral("a\";Initial Catalog=master;x=\""),
                              QStringLiteral("it's;\"both\""), QStringLiteral(" padded "), QStringLiteral("k=v"),
                              QString()};
    for (const QString& value : hostile) {
        const QString text = BuildConnectionString(QStringLiteral("SQLOLEDB.1"), QStringLiteral("srv"), value, value,
                                                   value, false);
        ConnectionString parsed;
        // For every value, parsing gives back exactly that value, six attributes and no Database
        // key. Semicolons, equals signs and quotes inside a value therefore stay inside it and do
        // not form a separate attribute.
        ASSERT_TRUE(parsed.Parse(text)) << text.toStdString();
        EXPECT_EQ(parsed.Value(QStringLiteral("Initial Catalog")), value) << text.toStdString();
        EXPECT_EQ(parsed.Value(QStringLiteral("User ID")), value);
        // Key lookup ignores letter case.
        EXPECT_EQ(parsed.Value(QStringLiteral("password")), value);
        EXPECT_EQ(parsed.Value(QStringLiteral("Data Source")), QStringLiteral("srv"));
        EXPECT_FALSE(parsed.Contains(QStringLiteral("Database")));
        EXPECT_EQ(parsed.Attributes().size(), 6);
    }
}

TEST(ConnectionStringTest, ParsesWrittenStrings)
{
    ConnectionString s;
    // Spaces around keys and values are trimmed. Inside single quotes, '' stands for one quote and
    // a semicolon is literal. Inside double quotes, "" stands for one double quote. A trailing
    // semicolon is accepted.
    ASSERT_TRUE(s.Parse(QStringLiteral("Provider=SQLOLEDB.1; data source = host,1433 ;Password='a;b''c';"
                                       "Initial Catalog=\"x\"\"y\";Integrated Security=SSPI")));
    EXPECT_EQ(s.Value(QStringLiteral("DATA SOURCE")), QStringLiteral("host,1433"));
    EXPECT_EQ(s.Value(QStringLiteral("Password")), QStringLiteral("a;b'c"));
    EXPECT_EQ(s.Value(QStringLiteral("Initial Catalog")), QStringLiteral("x\"y"));
    EXPECT_EQ(s.Value(QStringLiteral("Integrated Security")), QStringLiteral("SSPI"));
    // An unclosed quote makes Parse fail.
    EXPECT_FALSE(s.Parse(QStringLiteral("Password='open")));
}

TEST(RowCacheTest, KeepsEveryKindOfValue)
{
    const QList<QVariant> values{QVariant(), QVariant(true), QVariant(false), QVariant(-7), QVariant(qlonglong(1) << 40),
                                 QVariant(1.5f), QVariant(2.25), QVariant(QStringLiteral("Bücher")), QVariant(QString()),
                                 QVariant(QByteArray("\x00\x01\xff", 3)),
                                 QVariant(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)),
                                 QVariant(QUuid::createUuid()), QVariant::fromValue(sql::Decimal::fromString(QStringLiteral("-12.3400")))};
    RowCache cache;
    // Three copies of the same row are added, so row 1 is an interior row.
    for (int i = 0; i < 3; ++i)
        cache.append(values);
    ASSERT_EQ(cache.count(), 3);
    const QList<QVariant> back = cache.row(1);
    ASSERT_EQ(back.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(back[i].isValid(), values[i].isValid()) << i;
        // Decimal values are compared by text, which must keep the scale: -12.3400, not -12.34.
        if (values[i].typeId() == qMetaTypeId<sql::Decimal>())
            EXPECT_EQ(back[i].value<sql::Decimal>().toString(), QStringLiteral("-12.3400"));
        else
            EXPECT_EQ(back[i], values[i]) << i;
    }
    EXPECT_EQ(cache.value(2, 7).toString(), QStringLiteral("Bücher"));
    // Reading past the last row returns an invalid variant rather than failing.
    EXPECT_FALSE(cache.value(5, 0).isValid());
    // A replacement row may be shorter than the other rows.
    cache.replace(0, {QVariant(1)});
    // After row 1 is removed, the old row 2 becomes row 1, so its column 3 still holds -7.
    cache.remove(1);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.row(0), QList<QVariant>{QVariant(1)});
    EXPECT_EQ(cache.value(1, 3).toInt(), -7);
}

TEST(SqlScanTest, FindsTheOneBaseTable)
{
    // A name is returned only for a single plain table. A FROM inside a string or inside a
    // subquery in the select list is skipped, and bracketed names keep their brackets and doubled
    // ]]. Joins, comma lists, derived tables, grouping, a missing FROM and non-SELECT statements
    // all give an empty string.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("SELECT * FROM Orders"), QStringLiteral("Orders")},
        {QStringLiteral("select a, b from dbo.[Order Lines] o where o.a = 'FROM x, y'"), QStringLiteral("dbo.[Order Lines]")},
        {QStringLiteral("SELECT (SELECT 1 FROM y) AS n FROM [a]]b] ORDER BY 1"), QStringLiteral("[a]]b]")},
        {QStringLiteral("SELECT * FROM a JOIN b ON a.id = b.id"), QString()},
        {QStringLiteral("SELECT * FROM a, b"), QString()},
        {QStringLiteral("SELECT 1"), QString()},
        {QStringLiteral("SELECT * FROM (SELECT 1 AS x) d"), QString()},
        {QStringLiteral("SELECT k, COUNT(*) FROM t GROUP BY k"), QString()},
        {QStringLiteral("UPDATE t SET a = 1"), QString()},
    };
    for (const auto& [statement, table] : cases)
        EXPECT_EQ(SingleBaseTable(statement), table) << statement.toStdString();
}

TEST(SqlScanTest, NumbersPlaceholdersOutsideQuotes)
{
    int count = 0;
    // Question marks inside single quotes, brackets or a -- comment are left alone. The others
    // become @p1, @p2 from left to right, and the count is written through the pointer.
    EXPECT_EQ(NumberPlaceholders(QStringLiteral("SELECT '?', [a?b] FROM t -- ?\nWHERE x = ? AND y = ?"), &count),
              QStringLiteral("SELECT '?', [a?b] FROM t -- ?\nWHERE x = @p1 AND y = @p2"));
    EXPECT_EQ(count, 2);
}
