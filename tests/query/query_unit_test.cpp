// Paging of result sets, the cells of result windows and execution times.
#include <gtest/gtest.h>

#include <QDateTime>

#include "query/query_data_pager.h"
#include "query/result_cell_text.h"

using namespace tessaly;

namespace {

// Builds a result set of one Int column named n holding the values 1 to rows in order, so row k
// (counted from 0) shows k + 1. With complete false the set stays open, and the caller may append
// rows and call setComplete itself.
TResultSetHandle setOf(int rows, bool complete = true)
{
    auto data = std::make_shared<TResultSetData>();
    sql::ColumnInfo column;
    column.name = QStringLiteral("n");
    column.typeId = sql::TypeId::Int;
    data->Fields = ado::FieldsOf({column});
    for (int i = 1; i <= rows; ++i)
        data->Rows->append({QVariant(i)});
    // Without this mark the pager treats the set as still filling, which
    // FollowsRowsStillArrivingAndStops relies on.
    if (complete)
        data->Rows->setComplete();
    return data;
}

} // namespace

TEST(QueryDataPagerTest, PagesOfAHundred)
{
    struct Case {
        int rows;
        QList<int> shownAfterEachFetch; // first page, then each Fetch Next Page
    };
    // Each list gives ShownRows after the first page and after each further fetch. Pages hold 100
    // rows, so 250 rows show 100, 200, then 250. 100 rows fit one page, and 0 rows give an empty
    // first page with nothing more to fetch.
    const QList<Case> cases{{250, {100, 200, 250}}, {101, {100, 101}}, {100, {100}}, {0, {0}}};
    for (const Case& c : cases) {
        TQueryDataPager pager(setOf(c.rows));
        pager.LoadFirstPage();
        for (int i = 0; i < c.shownAfterEachFetch.size(); ++i) {
            if (i > 0)
                pager.FetchNextPage();
            EXPECT_EQ(pager.ShownRows(), c.shownAfterEachFetch[i]) << c.rows << " rows, step " << i;
            EXPECT_EQ(pager.Model()->rowCount(), c.shownAfterEachFetch[i]);
            // Only at the last step of a complete set are both fetch actions off.
            const bool last = i + 1 == c.shownAfterEachFetch.size();
            EXPECT_EQ(pager.CanFetchNextPage(), !last) << c.rows << " rows, step " << i;
            EXPECT_EQ(pager.CanFetchAll(), !last);
        }
    }
    TQueryDataPager pager(setOf(250));
    pager.LoadFirstPage();
    EXPECT_EQ(pager.StatusText(), QStringLiteral("100 : 250"));
    // Index 99 is the hundredth row, whose value is 100 because setOf counts from 1.
    EXPECT_EQ(pager.Model()->data(pager.Model()->index(99, 0)).toString(), QStringLiteral("100"));
    pager.FetchAll();
    EXPECT_EQ(pager.StatusText(), QStringLiteral("250 : 250"));
    EXPECT_FALSE(pager.Loading());
}

TEST(QueryDataPagerTest, FollowsRowsStillArrivingAndStops)
{
    auto data = setOf(40, false);
    TQueryDataPager pager(data);
    pager.LoadFirstPage();
    EXPECT_EQ(pager.ShownRows(), 40);
    EXPECT_TRUE(pager.Loading()); // the first page is not full yet
    EXPECT_FALSE(pager.CanFetchNextPage());
    for (int i = 41; i <= 150; ++i)
        data->Rows->append({QVariant(i)});
    pager.RowsArrived();
    // RowsArrived tops up the first page to 100 of the 150 rows now present, and that ends the
    // loading of the page.
    EXPECT_EQ(pager.ShownRows(), 100);
    EXPECT_FALSE(pager.Loading());
    EXPECT_TRUE(pager.CanFetchNextPage()); // more may come

    // FetchAll takes every row present, 150, but keeps loading because the set is not complete, so
    // Stop is offered and Copy is not.
    pager.FetchAll();
    EXPECT_EQ(pager.ShownRows(), 150);
    EXPECT_TRUE(pager.Loading());
    EXPECT_TRUE(pager.CanStop());
    EXPECT_FALSE(pager.CanCopy());
    pager.Stop();
    for (int i = 151; i <= 180; ++i)
        data->Rows->append({QVariant(i)});
    pager.RowsArrived();
    EXPECT_EQ(pager.ShownRows(), 150); // the rows read so far stay, no more are added
    EXPECT_FALSE(pager.Loading());
    EXPECT_TRUE(pager.CanFetchNextPage());
    EXPECT_TRUE(pager.CanFetchAll());
    // Once the set is complete, FetchAll reaches all 180 rows and leaves nothing to fetch.
    data->Rows->setComplete();
    pager.FetchAll();
    EXPECT_EQ(pager.ShownRows(), 180);
    EXPECT_FALSE(pager.CanFetchAll());
}

TEST(ResultCellTextTest, PlaceholdersAndDates)
{
    auto field = [](int typeId) {
        sql::ColumnInfo c;
        c.typeId = typeId;
        return ado::FieldsOf({c}).first();
    };
    // With the second argument false and no format, a midnight value is shown as a date alone,
    // without a colon.
    const TResultCellText text(16, false, QString());
    // Image, Text, NText and VarBinary cells show a placeholder whatever their content. A null
    // DateTime shows empty text, and a VarChar shows its value.
    EXPECT_EQ(text.Text(QVariant(QByteArray("x")), field(sql::TypeId::Image)), QStringLiteral("(BLOB)"));
    EXPECT_EQ(text.Text(QVariant(QStringLiteral("long")), field(sql::TypeId::Text)), QStringLiteral("(MEMO)"));
    EXPECT_EQ(text.Text(QVariant(QStringLiteral("long")), field(sql::TypeId::NText)), QStringLiteral("(MEMO)"));
    EXPECT_EQ(text.Text(QVariant(), field(sql::TypeId::DateTime)), QString());
    EXPECT_EQ(text.Text(QVariant(QStringLiteral("abc")), field(sql::TypeId::VarChar)), QStringLiteral("abc"));
    EXPECT_EQ(text.Text(QVariant(QByteArray("\x01\xAB", 2)), field(sql::TypeId::VarBinary)), QStringLiteral("(BLOB)"));

    const QDateTime withTime(QDate(2023, 4, 5), QTime(13, 14, 15), Qt::UTC);
    const QDateTime dateOnly(QDate(2023, 4, 5), QTime(0, 0), Qt::UTC);
    const QString dateText = text.Text(QVariant(dateOnly), field(sql::TypeId::DateTime));
    const QString timeText = text.Text(QVariant(withTime), field(sql::TypeId::SmallDateTime));
    EXPECT_FALSE(dateText.contains(QLatin1Char(':'))) << dateText.toStdString();
    // The value with a time starts with the same date text, so only a time part is added, and that
    // part holds the 14 of 13:14:15.
    EXPECT_TRUE(timeText.startsWith(dateText)) << timeText.toStdString();
    EXPECT_TRUE(timeText.contains(QStringLiteral("14"))) << timeText.toStdString();

    // With true and a format, even a midnight value is written in full by that format.
    const TResultCellText always(16, true, QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(always.Text(QVariant(dateOnly), field(sql::TypeId::DateTime)), QStringLiteral("2023-04-05 00:00"));
}

TEST(ResultCellTextTest, ExecutionTimes)
{
    // Milliseconds become minutes, seconds and three-digit milliseconds: 61500 is 1 min, 1 s and
    // 500 ms. 3602000 gives 60 minutes, because minutes do not roll over into hours.
    EXPECT_EQ(FormatExecTime(61500), QStringLiteral("01:01:500"));
    EXPECT_EQ(FormatExecTime(7), QStringLiteral("00:00:007"));
    EXPECT_EQ(FormatExecTime(3600000 + 2000), QStringLiteral("60:02:000"));
}
