/*
 * Checks the object search engine with a fake catalogue and a recording sink: first the two pure
 * matching helpers, name matching and source-text matching, then whole runs of SearchEngine::Run.
 * FixedCatalogue answers object lists, member lists and object texts from fixed tables and records
 * each listing call. RecordingSink keeps every hit, failure, progress step and database start the
 * engine reports. Each run shares one std::atomic stop flag, which the sink can raise from inside
 * Found to test how early the engine stops.
 */
#include <gtest/gtest.h>

#include <QHash>

#include "server/object_kinds.h"
#include "shell/search/object_search_engine.h"

using namespace tessaly;
using namespace tessaly::shell;

namespace {

// A catalogue of fixed lists: two tables, a procedure whose text mentions a word, a view.
class FixedCatalogue : public SearchCatalogue {
public:
    // Table names are filtered by the filter argument in ListObjects; the other kinds are returned
    // whole.
    QHash<int, QStringList> objects{{ObjectKind::Table, {"Orders", "OrderLines", "sysobjects"}},
                                    {ObjectKind::StoredProcedure, {"PlaceOrder", "Lost"}},
                                    {ObjectKind::View, {"OrderTotals"}}};
    // Lost has no entry here, so asking for its text fails and gives the per-object failure the
    // run test expects.
    QHash<QString, QString> texts{{"PlaceOrder", "CREATE PROCEDURE PlaceOrder AS\r\nSELECT @price = UnitPrice FROM Products"},
                                  {"OrderTotals", "CREATE VIEW OrderTotals AS SELECT * FROM Orders"}};
    // Kinds are held as decimal strings and compared against QString::number(kind).
    QStringList failingKinds;
    // Each ListObjects call appends "database:kind:filter", so a test can check which filter the
    // engine asked for.
    QStringList listed;

    // The call is recorded before the failure check, so failed listings also show up in listed.
    bool ListObjects(const QString& database, int kind, int filter, QStringList& names, QString& error) override
    {
        listed << QStringLiteral("%1:%2:%3").arg(database).arg(kind).arg(filter);
        // The message carries the numeric kind, which is why the failing-kind test expects "kind
        // 29" for stored procedures.
        if (failingKinds.contains(QString::number(kind))) {
            error = QStringLiteral("Cannot list objects of kind %1").arg(kind);
            return false;
        }
        // Filter 0 keeps every table, filter 1 keeps only names starting with "sys", and any other
        // filter keeps only names that do not; for example, filter 2 lists Orders and OrderLines
        // but not sysobjects.
        for (const QString& name : objects.value(kind))
            if (kind != ObjectKind::Table || filter == 0 || (filter == 1) == name.startsWith("sys"))
                names << name;
        return true;
    }
    bool ListMembers(const QString&, const QString& table, int memberKind, QStringList& names, QString&) override
    {
        // A member kind of -13 gives two names per table: Orders and OrderLines share OrderID, and
        // any other table gets id and name. Only OrderLines has a trigger, and any other request
        // leaves names empty and still succeeds.
        if (memberKind == -13)
            names = table == "Orders"       ? QStringList{"OrderID", "CustomerID"}
                    : table == "OrderLines" ? QStringList{"OrderID", "Quantity"}
                                            : QStringList{"id", "name"};
        else if (memberKind == ObjectKind::Trigger && table == "OrderLines")
            names = {"trOrderLines_Stock"};
        return true;
    }
    // Only the object name is used; database, kind and the extra argument are ignored.
    bool ObjectText(const QString&, int, const QString& name, const QString&, QString& text, QString& error) override
    {
        if (!texts.contains(name)) {
            error = QStringLiteral("cannot find the database object");
            return false;
        }
        text = texts.value(name);
        return true;
    }
};

class RecordingSink : public SearchSink {
public:
    QList<SearchHit> hits;
    QStringList kindFailures, objectFailures, actions, databases;
    int advanced = 0;
    // When set, the first Found raises this flag, which lets a test stop the run from inside the
    // engine's callback.
    std::atomic<bool>* stopAfterFirstHit = nullptr;

    void DatabaseStarted(const QString& database, int number, int count) override
    {
        databases << QStringLiteral("%1 (%2 of %3)").arg(database).arg(number).arg(count);
    }
    void KindStarted(const QString& actionText) override { actions << actionText; }
    void ObjectsListed(int) override {}
    void Advanced() override { ++advanced; }
    void Found(const SearchHit& hit) override
    {
        hits << hit;
        if (stopAfterFirstHit)
            *stopAfterFirstHit = true;
    }
    void KindFailed(const QString& message) override { kindFailures << message; }
    void ObjectFailed(const QString& message) override { objectFailures << message; }
};

// Builds search parameters with only the given kinds turned on, indexing the kinds array by the
// enum value; one database, Demo, unless others are given.
SearchParams Params(const QString& text, std::initializer_list<SearchKind> kinds, bool whole = false,
                    QStringList databases = {"Demo"})
{
    SearchParams params;
    params.text = text;
    params.wholeValue = whole;
    params.databases = databases;
    for (SearchKind kind : kinds)
        params.kinds[std::size_t(kind)] = true;
    return params;
}

// Keeps the hit order, so tests compare both the names and the order in which they were found.
QStringList Names(const QList<SearchHit>& hits)
{
    QStringList names;
    for (const SearchHit& hit : hits)
        names << hit.name;
    return names;
}

} // namespace

// Both sides are trimmed and case is folded, so " Orders " matches "  orders\t" as a whole value.
// A whole value rejects OrderLines for "orders", a part match accepts it for "ORDER", and text
// that is only blanks matches nothing.
TEST(ObjectSearchEngine, NameMatchingTrimsFoldsCaseAndHonoursWholeValue)
{
    struct Case {
        const char* candidate;
        const char* text;
        bool whole;
        bool expected;
    } cases[] = {
        {"Orders", "orders", true, true},       {"OrderLines", "orders", true, false},
        {"OrderLines", "ORDER", false, true},   {" Orders ", "  orders\t", true, true},
        {"Orders", "   ", false, false},        {"Customers", "order", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchEngine::NameMatches(c.candidate, c.text, c.whole), c.expected) << c.candidate << " / " << c.text;
}

// In whole-word mode '#', '$', '@' and '_' count as word characters, while brackets and blanks end
// a word. So "products" fails inside "Products#tmp", "x" fails inside "x$y", and "@price" is a
// whole word. An empty search text never matches.
TEST(ObjectSearchEngine, SourceWholeWordTreatsIdentifierCharactersAsWordCharacters)
{
    const QString source = QStringLiteral("SELECT @price = UnitPrice FROM Products#tmp WHERE x$y = 1 AND [Price]");
    struct Case {
        const char* text;
        bool whole;
        bool expected;
    } cases[] = {
        {"price", false, true},   {"price", true, true},     // "[Price]" is a whole word
        {"unitprice", true, true}, {"products", true, false}, // "Products#tmp": '#' is a word character
        {"x", true, false},        {"@price", true, true},    // '$' joins, '@' belongs to the word
        {" from ", true, true},    {"SELECT", true, true},    // trimmed; at the very start
        {"", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchEngine::SourceContains(source, c.text, c.whole), c.expected) << c.text << " whole " << c.whole;
    // "priced" goes on past the word and "price_list" goes on through '_', so neither holds
    // "price" as a whole word.
    EXPECT_FALSE(SearchEngine::SourceContains(QStringLiteral("priced price_list"), QStringLiteral("price"), true));
}

// Kinds run in the engine's fixed order, not in the order given: triggers come before user tables
// here. Columns yields OrderID twice, once from Orders and once from OrderLines. Triggers yields
// trOrderLines_Stock. User tables yields Orders and OrderLines. The source kinds match "order"
// inside PlaceOrder's and OrderTotals' texts.
TEST(ObjectSearchEngine, RunsKindsInOrderAndFindsNamesMembersAndSources)
{
    FixedCatalogue catalogue;
    RecordingSink sink;
    std::atomic<bool> stop{false};
    SearchEngine(catalogue, sink)
        .Run(Params("order", {SearchKind::Columns, SearchKind::UserTables, SearchKind::Triggers,
                              SearchKind::StoredProcedureSource, SearchKind::ViewSource}),
             stop);
    EXPECT_EQ(sink.actions, QStringList({"Searching columns ...", "Searching triggers ...", "Searching user tables ...",
                                         "Searching stored procedures source ...", "Searching views source ..."}));
    EXPECT_EQ(Names(sink.hits), QStringList({"OrderID", "OrderID", "trOrderLines_Stock", "Orders", "OrderLines", "PlaceOrder", "OrderTotals"}));
    EXPECT_EQ(sink.hits[0], (SearchHit{"OrderID", "Column", "Demo", "Orders", 7, -13}));
    EXPECT_EQ(sink.hits[2].table, QStringLiteral("OrderLines"));
    // Source hits carry no table, and their kind is the ObjectKind of the object searched.
    EXPECT_EQ(sink.hits[6], (SearchHit{"OrderTotals", "View Source", "Demo", "", 14, ObjectKind::View}));
    // The procedure without a text is skipped with its reason; the search went on.
    EXPECT_EQ(sink.objectFailures,
              QStringList({"Stored procedure: Lost. Cannot search source: cannot find the database object"}));
    // System tables are not user tables.
    EXPECT_TRUE(catalogue.listed.contains(QStringLiteral("Demo:25:2")));
    // The database start is reported with its position and the total count.
    EXPECT_EQ(sink.databases, QStringList({"Demo (1 of 1)"}));
}

TEST(ObjectSearchEngine, FindsAProcedureByAWordInItsText)
{
    FixedCatalogue catalogue;
    RecordingSink sink;
    std::atomic<bool> stop{false};
    // Whole-word mode still finds UnitPrice, because '=' and the blank around it end the word.
    SearchEngine(catalogue, sink).Run(Params("UnitPrice", {SearchKind::StoredProcedureSource}, true), stop);
    ASSERT_EQ(sink.hits.size(), 1);
    EXPECT_EQ(sink.hits[0], (SearchHit{"PlaceOrder", "Stored Procedure Source", "Demo", "", 14, ObjectKind::StoredProcedure}));
}

TEST(ObjectSearchEngine, AFailedKindIsReportedAndTheNextKindRuns)
{
    FixedCatalogue catalogue;
    // Listing stored procedures fails, so that kind produces no hits.
    catalogue.failingKinds << QString::number(ObjectKind::StoredProcedure);
    RecordingSink sink;
    std::atomic<bool> stop{false};
    SearchEngine(catalogue, sink).Run(Params("order", {SearchKind::StoredProcedures, SearchKind::Views}), stop);
    // The failed kind is reported with the catalogue's message, and the views kind still runs and
    // finds OrderTotals by name.
    EXPECT_EQ(sink.kindFailures, QStringList({"Cannot list objects of kind 29"}));
    EXPECT_EQ(Names(sink.hits), QStringList({"OrderTotals"}));
}

// Orders is the first table searched for columns. Its OrderID hit raises the stop flag through the
// sink.
TEST(ObjectSearchEngine, StopEndsAfterTheCurrentObjectAndKeepsWhatWasFound)
{
    FixedCatalogue catalogue;
    RecordingSink sink;
    std::atomic<bool> stop{false};
    sink.stopAfterFirstHit = &stop;
    SearchEngine(catalogue, sink)
        .Run(Params("order", {SearchKind::Columns, SearchKind::UserTables}, false, {"Demo", "Sales", "Archive"}), stop);
    // Orders has one matching column; the stop came while it was searched, so its row stays and
    // nothing after it runs: no second table, kind or database.
    EXPECT_EQ(Names(sink.hits), QStringList({"OrderID"}));
    EXPECT_EQ(sink.databases, QStringList({"Demo (1 of 3)"}));
    // Only the columns kind was announced before the stop, so the user tables kind never started.
    EXPECT_EQ(sink.actions.size(), 1);
}

// The filter leaves two user tables, Orders and OrderLines. A single-database run advances once
// per table, for two steps in all. With two databases the per-table steps are not reported, so the
// count stays zero.
TEST(ObjectSearchEngine, UserTablesAdvanceTheBarOnlyOnASingleDatabase)
{
    FixedCatalogue catalogue;
    std::atomic<bool> stop{false};
    RecordingSink one, two;
    SearchEngine(catalogue, one).Run(Params("x", {SearchKind::UserTables}), stop);
    SearchEngine(catalogue, two).Run(Params("x", {SearchKind::UserTables}, false, {"a", "b"}), stop);
    EXPECT_EQ(one.advanced, 2);
    EXPECT_EQ(two.advanced, 0);
}
