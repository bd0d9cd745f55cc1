// The data window's rules without a server: the query text, the filter dialog and its checks,
// the value search's comparisons and walk, and the grid's column layouts.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "data/columns_layout.h"
#include "data/field_search_value.h"
#include "data/filter_dialog.h"
#include "data/filter_rules.h"
#include "data/table_data.h"
#include "sqltext/sql_command_clause.h"

using namespace tessaly;

namespace {

TEST(TableDataRules, BuildsBracketedTextWithPositionalParameters)
{
    TTableData data;
    data.TableName = QStringLiteral("Order Details");
    // String values are quoted into the text, while the integer becomes a positional ? backed by a
    // LongLong parameter.
    data.SetClause(QStringLiteral("Product Name"), ftString, QStringLiteral("LIKE"), QStringLiteral("Ch%"));
    data.SetClause(QStringLiteral("Quantity"), ftInteger, QStringLiteral(">="), QStringLiteral("12"));
    // A closing bracket in a name is doubled inside the brackets, and IS NULL takes no value.
    data.SetClause(QStringLiteral("Discount]x"), ftFloat, QStringLiteral("IS NULL"), QString());
    // Direction 2 sorts descending and 1 ascending; ORDER BY keeps the order of this list, not the
    // order of the clauses.
    data.SortFields = {{QStringLiteral("Quantity"), 2}, {QStringLiteral("Product Name"), 1}};
    data.BuildSQL();
    EXPECT_EQ(data.Query().SQL, QStringLiteral("SELECT * FROM [Order Details]\r\n"
                                               "WHERE [Product Name] LIKE 'Ch%'\r\n"
                                               "AND [Quantity] >= ?\r\n"
                                               "AND [Discount]]x] IS NULL\r\n"
                                               "ORDER BY [Quantity] DESC,[Product Name] ASC"));
    ASSERT_EQ(data.Query().Parameters.size(), 1);
    EXPECT_EQ(data.Query().Parameters[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(data.Query().Parameters[0].toLongLong(), 12);

    data.TableName = QStringLiteral("a]b");
    // With false, the text stops after the FROM line even though clauses and sort fields remain
    // set, and no parameters are left from the previous build.
    data.BuildSQL(false);
    EXPECT_EQ(data.SqlLines(), QStringList{QStringLiteral("SELECT * FROM [a]]b]")});
    EXPECT_TRUE(data.Query().Parameters.isEmpty());
}

TEST(TableDataRules, MultiColumnSortUpdatesAnExistingEntry)
{
    TTableData data;
    data.TableName = QStringLiteral("t");
    data.MultiColumnSort = true;
    data.SortFields = {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}};
    // what AddSort does for a field already in the list, without an open query
    data.SortFields[0].Direction = 2;
    data.BuildSQL();
    // Only the direction changes; the entry keeps its place, so A stays first.
    EXPECT_EQ(data.SqlLines().last(), QStringLiteral("ORDER BY [A] DESC,[B] DESC"));
}

TEST(FilterRules, VerifiesByClassAndSkipsTheNullTests)
{
    struct Case {
        TFieldType type;
        const char* criterion;
        const char* value;
        const char* error; // empty: accepted
    };
    const Case cases[] = {
        {ftInteger, "IS NULL", "", ""},
        {ftInteger, "IS NOT NULL", "", ""},
        {ftDateTime, "IS NULL", "", ""},
        {ftInteger, "=", "abc", "Invalid integer value: abc"},
        {ftInteger, ">", " 42 ", ""},
        {ftBoolean, "=", "", ""},
        {ftFloat, "<", "1.5x", "Invalid float value: 1.5x"},
        {ftCurrency, "=", "3.25", ""},
        {ftDateTime, "=", "yesterday", "Invalid date/time value: yesterday"},
        {ftDateTime, ">=", "2024-02-29", ""},
        {ftDateTime, "<", "2024-02-29 13:45:00", ""},
        {ftString, "LIKE", "O'Brien%", "Cannot filter value containing an apostrophe character: O'Brien%"},
        {ftWideString, "=", "plain", ""},
        {ftGuid, "=", "x", "Cannot verify the value. Unknown field type."},
    };
    // IS NULL and IS NOT NULL accept any type with an empty value; other criteria check the value
    // by type. Integers are trimmed before parsing, an empty boolean passes, and dates take a date
    // alone or with a time. Strings refuse an apostrophe, and an unhandled type such as ftGuid is
    // refused.
    for (const Case& c : cases)
        EXPECT_EQ(filter_rules::Verify(c.type, QString::fromLatin1(c.criterion), QString::fromLatin1(c.value)),
                  QString::fromLatin1(c.error))
            << c.criterion << " " << c.value;
}

TEST(FilterDialog, InitialStatesFromClauseOrCurrentValue)
{
    TfrmFilterClause dialog;
    // a text column: "LIKE" and the value with "%"
    dialog.SetField(QStringLiteral("name"), ftString, nullptr, QStringLiteral("Ada"), QStringLiteral("Ada"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Field: name"));
    EXPECT_EQ(dialog.Criterion(), QStringLiteral("LIKE"));
    // A text column without a clause starts at LIKE, with "%" appended to the current text.
    EXPECT_EQ(dialog.Value()->text(), QStringLiteral("Ada%"));
    // A text column offers five criteria; the integer column below offers eight.
    EXPECT_EQ(dialog.cbCriteria()->count(), 5);
    EXPECT_TRUE(dialog.btnOk()->isEnabled());

    // a NULL current value preselects IS NULL, the value control disabled, OK enabled
    dialog.SetField(QStringLiteral("qty"), ftInteger, nullptr, QVariant(), QString());
    EXPECT_EQ(dialog.Criterion(), QStringLiteral("IS NULL"));
    EXPECT_TRUE(dialog.Value()->text().isEmpty());
    EXPECT_FALSE(dialog.Value()->isEnabled());
    EXPECT_TRUE(dialog.btnOk()->isEnabled());
    EXPECT_EQ(dialog.cbCriteria()->count(), 8);

    // an existing boolean clause shows its entry; a boolean without a value disables OK
    TSQLCommandClause clause;
    clause.FieldName = QStringLiteral("active");
    clause.FieldType = ftBoolean;
    clause.Operator = QStringLiteral("<>");
    clause.Value = 1;
    // The clause wins over the current value: its 1 shows as True and ClauseValue gives 1.
    dialog.SetField(QStringLiteral("active"), ftBoolean, &clause, false, QStringLiteral("False"));
    EXPECT_EQ(dialog.Criterion(), QStringLiteral("<>"));
    EXPECT_EQ(dialog.cbBoolValues()->currentText(), QStringLiteral("True"));
    EXPECT_EQ(dialog.ClauseValue().toInt(), 1);
    clause.Operator = QStringLiteral("=");
    // A value of -1 selects no boolean entry, so OK stays disabled.
    clause.Value = -1;
    dialog.SetField(QStringLiteral("active"), ftBoolean, &clause, false, QStringLiteral("False"));
    EXPECT_FALSE(dialog.btnOk()->isEnabled());

    // an empty value disables OK; an apostrophe is refused and the dialog stays open
    dialog.SetField(QStringLiteral("name"), ftString, nullptr, QStringLiteral("x"), QStringLiteral("x"));
    dialog.Value()->clear();
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    dialog.Value()->setText(QStringLiteral("it's"));
    // Verify applies the filter rule check to the typed text and keeps the message in Error.
    EXPECT_FALSE(dialog.Verify());
    EXPECT_EQ(dialog.Error().Message, QStringLiteral("Cannot filter value containing an apostrophe character: it's"));
}

TEST(ValueSearch, ConvertsByClassAndComparesFloatsWithinTolerance)
{
    TFieldSearchValue value;
    value.SetFieldType(ftInteger);
    value.SetValue(QStringLiteral("abc"));
    EXPECT_FALSE(value.Valid);
    value.SetValue(QStringLiteral("7"));
    EXPECT_TRUE(value.Valid);
    EXPECT_TRUE(value.Matches(qlonglong(7)));

    value.Clear();
    value.SetFieldType(ftFloat);
    value.SetValue(QStringLiteral("1.23"));
    ASSERT_TRUE(value.Valid && value.IsFloat);
    // 1.23004 lies 0.00004 from 1.23 and matches; 1.2302 lies 0.0002 away and does not, so the
    // tolerance falls between the two.
    EXPECT_TRUE(value.Matches(1.23004));
    EXPECT_FALSE(value.Matches(1.2302));
    // A null field value does not match.
    EXPECT_FALSE(value.Matches(QVariant()));

    value.Clear();
    value.SetFieldType(ftWideString);
    value.SetValue(QStringLiteral("ada"));
    // Text compares whole values without regard to case, so a longer value is no match.
    EXPECT_TRUE(value.Matches(QStringLiteral("ADA")));
    EXPECT_FALSE(value.Matches(QStringLiteral("Adam")));
}

TEST(ColumnsLayout, RestoresByFieldNameAndOnlyTheCapturedColumns)
{
    QStandardItemModel model(1, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QTableView grid;
    grid.setModel(&model);
    QHeaderView* header = grid.horizontalHeader();

    TDBGridColumnsLayout inactive(&grid);
    QStandardItemModel empty;
    grid.setModel(&empty);
    // Capturing with an empty model marks the capture inactive instead of recording columns.
    inactive.Capture();
    EXPECT_TRUE(inactive.CapturedInactive);
    grid.setModel(&model);
    header = grid.horizontalHeader();
    header->resizeSection(0, 33);
    inactive.Restore();
    // Restoring an inactive capture sets section 0 to 100, replacing the 33 just set.
    EXPECT_EQ(header->sectionSize(0), 100);

    header->moveSection(2, 0); // c a b
    header->resizeSection(2, 150);
    header->hideSection(1);
    // The constructor captures at once, listing field names in visual order.
    TDBGridColumnsLayout layout(&grid);
    EXPECT_EQ(layout.FieldNames, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));

    // a reload that gained a column "d" before the others
    QStandardItemModel grown(1, 4);
    grown.setHorizontalHeaderLabels({QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    grid.setModel(&grown);
    header = grid.horizontalHeader();
    // Restore works by field name: captured columns come first in captured order, with their
    // widths and hidden states. The new column d goes after them, visible.
    layout.Restore();
    QStringList order;
    for (int v = 0; v < header->count(); ++v)
        order << grown.headerData(header->logicalIndex(v), Qt::Horizontal).toString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(header->sectionSize(header->logicalIndex(0)), 150);
    EXPECT_TRUE(header->isSectionHidden(header->logicalIndex(2)));
    EXPECT_FALSE(header->isSectionHidden(header->logicalIndex(3)));
}

} // namespace
