// The explorers' models without a server: list sorting by header clicks, dependency pictures,
// the version text, and loading without an object.
#include <gtest/gtest.h>

#include "server/object_kinds.h"
#include "shell/explorers/explorer_models.h"

using namespace tessaly;

namespace {

// Collects one column's cells in row order; QList::value gives an empty string for a row shorter
// than the column, so short rows add blanks instead of failing.
QStringList FirstCells(const ExplorerList& list, int column)
{
    QStringList cells;
    for (const ExplorerRow& row : list.Rows())
        cells << row.cells.value(column);
    return cells;
}

TEST(ExplorerList, HeaderClicksFlipTheTagAndSort)
{
    ExplorerList list(QStringLiteral("lvObjects"),
                      {{QStringLiteral("Plain"), 100, 0},
                       {QStringLiteral("Name"), 100, SortTag::Text},
                       {QStringLiteral("Rows"), 70, SortTag::Integer},
                       {QStringLiteral("Create Date"), 130, SortTag::Date}});
    list.AddRow({QStringLiteral("b"), QStringLiteral("Beta"), QStringLiteral("10"), QStringLiteral("2024-05-01 10:00:00")});
    list.AddRow({QStringLiteral("a"), QStringLiteral("alpha"), QStringLiteral("9"), QStringLiteral("2025-01-01 09:00:00")});
    list.AddRow({QStringLiteral("c"), QStringLiteral("Gamma"), QStringLiteral("x"), QStringLiteral("2023-12-31 23:59:59")});

    // tag after creation, after the first click, after the second click
    const QList<std::tuple<int, int, int, int>> tags{{0, 16, 9, 17}, {1, 17, 9, 17}, {2, 18, 10, 18}, {3, 20, 12, 20}};
    for (const auto& [column, created, first, second] : tags) {
        // Each column works on its own copy, since SortByColumn changes the tags and the row
        // order, so every column starts from its tag at creation. For columns 1 to 3 the second
        // click brings the tag back to its created value (17, 18, 20), while column 0 goes 16, 9,
        // 17.
        ExplorerList copy = list;
        EXPECT_EQ(copy.SortTagOf(column), created) << column;
        copy.SortByColumn(column);
        EXPECT_EQ(copy.SortTagOf(column), first) << column;
        copy.SortByColumn(column);
        EXPECT_EQ(copy.SortTagOf(column), second) << column;
    }

    // The first click sorts text and dates down, integers up (an unparsable cell counts as 0).
    ExplorerList byName = list;
    byName.SortByColumn(1);
    // Descending ignores case: by character codes the lowercase "alpha" would sort above "Gamma"
    // and "Beta", yet it comes last.
    EXPECT_EQ(FirstCells(byName, 1), QStringList({"Gamma", "Beta", "alpha"}));
    byName.SortByColumn(1);
    EXPECT_EQ(FirstCells(byName, 1), QStringList({"alpha", "Beta", "Gamma"}));
    ExplorerList byRows = list;
    byRows.SortByColumn(2);
    // The sort is numeric, not textual: "x" counts as 0, and 9 sorts before 10, where a text sort
    // would put "10" before "9".
    EXPECT_EQ(FirstCells(byRows, 2), QStringList({"x", "9", "10"}));
    ExplorerList byDate = list;
    byDate.SortByColumn(3);
    // Column 0 is checked because the dates are distinct: a is 2025, b 2024, c 2023.
    EXPECT_EQ(FirstCells(byDate, 0), QStringList({"a", "b", "c"})); // newest first
}

TEST(ExplorerModels, DependencyPictures)
{
    // Types outside the mapped set, here 0, 32 and 8192, all get picture 0.
    const QList<QPair<int, int>> pictures{{1, 6}, {2, 1}, {8, 1}, {4, 2}, {16, 3}, {64, 5}, {128, 4},
                                          {256, 8}, {4096, 7}, {0, 0}, {32, 0}, {8192, 0}};
    for (const auto& [type, picture] : pictures)
        EXPECT_EQ(DependencyPicture(type), picture) << type;
}

TEST(ExplorerModels, VersionText)
{
    EXPECT_EQ(ServerVersionText(16, 8, 0), QStringLiteral("2000 (Internal 8.0)"));
    EXPECT_EQ(ServerVersionText(8, 7, 0), QStringLiteral("7.0 (Internal 7.0)"));
    // The first argument decides the name: 16 gives "2000", 8 gives "7.0", and 0 gives "Unknown"
    // even with the same internal 8.0 as the first case.
    EXPECT_EQ(ServerVersionText(0, 8, 0), QStringLiteral("Unknown"));
}

TEST(ExplorerModels, ReloadWithoutAnObjectFails)
{
    // Every listed title builds a model whose Reload fails, leaving no items, when no object has
    // been set.
    for (const char* title : {"Server Explorer", "Tables Explorer", "Table", "View Explorer", "Rule Explorer", "UDF Expolrer"}) {
        auto model = MakeExplorerModel(QString::fromLatin1(title));
        ASSERT_TRUE(model) << title;
        EXPECT_FALSE(model->Reload()) << title;
        EXPECT_EQ(model->Error().Message, QStringLiteral("Cannot load object. Object is not found.")) << title;
        EXPECT_EQ(model->ItemCount(), 0);
    }
    // Explorers of later windows keep their placeholders.
    EXPECT_FALSE(MakeExplorerModel(QStringLiteral("Locks Explorer")));
}

TEST(ExplorerModels, WithoutASessionTheLoadSaysWhy)
{
    auto model = MakeExplorerModel(QStringLiteral("Tables Explorer"));
    model->SetObject({ObjectKind::TablesFolder, QStringLiteral("Shop"), QStringLiteral("Tables")});
    // With an object set, the failure moves on to the missing session, so Reload checks the object
    // before the connection.
    EXPECT_FALSE(model->Reload());
    EXPECT_EQ(model->Error().Message, QStringLiteral("Cannot load tables properties. Server is not connected"));
}

} // namespace
