// The table designer's and the index dialog's models against the sandbox, on both transports.
#include <gtest/gtest.h>

#include "designers/index_dialog_model.h"
#include "designers/table_design_model.h"
#include "server/sandbox_tables_fixture.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using test_support::RecordingMessageBox;
using test_support::SandboxTables;
using test_support::Transport;
using Cell = TableGridColumn;

// Lets googletest print QString values as quoted text in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Runs on the SandboxTables fixture and adds a table design model for the Shop database, plus a
// recorder for the message boxes the model raises.
class TableDesign : public SandboxTables {
protected:
    void SetUp() override
    {
        SandboxTables::SetUp();
        // The data types must load before the model is built. ASSERT here ends the test at once
        // when they can't.
        ASSERT_TRUE(tables->LoadDataTypes(QStringLiteral("Shop"))) << session->ErrorMessage().toStdString();
        design = std::make_unique<TableDesignModel>(*tables, QStringLiteral("Shop"));
    }

    // Appends a column and sets its cells, in order.
    int addColumn(const QString& name, const QString& type, const QList<std::pair<Cell, QVariant>>& cells = {})
    {
        EXPECT_TRUE(design->AddColumn());
        const int row = design->ColumnCount() - 1;
        EXPECT_TRUE(design->SetCell(row, Cell::Name, name));
        EXPECT_TRUE(design->SetCell(row, Cell::DataType, type)) << type.toStdString();
        for (const auto& [cell, value] : cells)
            EXPECT_TRUE(design->SetCell(row, cell, value)) << name.toStdString() << " cell " << int(cell);
        return row;
    }

    RecordingMessageBox boxes;
    std::unique_ptr<TableDesignModel> design;
};

TEST_P(TableDesign, NamesNewTablesAndColumnsAndStopsAt255Columns)
{
    // StartNew takes the names already in use. Table1 and TABLE2 are taken regardless of case, so
    // the proposed name is Table3.
    design->StartNew({QStringLiteral("Table1"), QStringLiteral("TABLE2")});
    EXPECT_EQ(design->TableName(), QStringLiteral("Table3"));
    ASSERT_TRUE(design->AddColumn());
    EXPECT_EQ(design->Column(0).Name(), QStringLiteral("Column1"));
    // A new column defaults to char of length 10.
    EXPECT_EQ(design->Column(0).TypeName(), QStringLiteral("char"));
    EXPECT_EQ(design->Column(0).Length(), 10);
    ASSERT_TRUE(design->SetCell(0, Cell::Name, QStringLiteral("Column2")));
    ASSERT_TRUE(design->AddColumn());
    // Column2 is now taken by the renamed first column, so the next default name skips to Column3.
    EXPECT_EQ(design->Column(1).Name(), QStringLiteral("Column3"));
    EXPECT_FALSE(design->SetCell(1, Cell::Name, QStringLiteral("COLUMN2"))) << "names are unique without regard to case";

    // Fills the table up to MaxColumns. One more AddColumn is refused with a single box and the
    // count stays at 255.
    while (design->ColumnCount() < TableDesignModel::MaxColumns)
        ASSERT_TRUE(design->AddColumn());
    boxes.boxes.clear();
    EXPECT_FALSE(design->AddColumn());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot create more than 255 columns."));
    EXPECT_EQ(design->ColumnCount(), 255);
}

TEST_P(TableDesign, KeyTogglesRefuseNullableColumns)
{
    design->StartNew({});
    addColumn(QStringLiteral("a"), QStringLiteral("int"));
    // A new table allows key changes, but ToggleKey refuses a nullable column with a box and
    // leaves the key empty.
    EXPECT_TRUE(design->CanChangeKey());
    EXPECT_FALSE(design->ToggleKey(0));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot include nullable column 'a' in the primary key."));
    EXPECT_TRUE(design->KeyColumns().isEmpty());

    ASSERT_TRUE(design->SetCell(0, Cell::AllowNulls, false));
    ASSERT_TRUE(design->ToggleKey(0));
    EXPECT_EQ(design->KeyColumns(), QStringList{QStringLiteral("a")});
    // Key columns are drawn with the PrimaryKey row image.
    EXPECT_EQ(design->RowImage(0), TableRowImage::PrimaryKey);

    // Allowing NULL takes the column out of the key, with a word why.
    ASSERT_TRUE(design->SetCell(0, Cell::AllowNulls, true));
    EXPECT_EQ(boxes.boxes.last().text, QStringLiteral("The column 'a' is in the primary key."));
    EXPECT_TRUE(design->KeyColumns().isEmpty());
    EXPECT_EQ(design->RowImage(0), TableRowImage::Other);
}

TEST_P(TableDesign, EditabilityOfNewColumns)
{
    design->StartNew({});
    const int ch = addColumn(QStringLiteral("c"), QStringLiteral("char"));
    const int id = addColumn(QStringLiteral("id"), QStringLiteral("int"), {{Cell::Identity, true}});
    const int n = addColumn(QStringLiteral("n"), QStringLiteral("int"));
    const int d = addColumn(QStringLiteral("d"), QStringLiteral("decimal"));
    const int g = addColumn(QStringLiteral("g"), QStringLiteral("uniqueidentifier"));
    const int ts = addColumn(QStringLiteral("ts"), QStringLiteral("datetime"));
    struct Case {
        int row;
        Cell cell;
        bool editable;
    };
    // Length is editable only for char, precision and scale only for decimal. Identity and its
    // seed are editable only on the identity column. RowGuid is editable only for
    // uniqueidentifier. n cannot take identity while id holds it, and id's identity blocks its
    // default.
    const Case cases[] = {
        {ch, Cell::Length, true},     {n, Cell::Length, false},      {ch, Cell::Precision, false}, {d, Cell::Precision, true},
        {d, Cell::Scale, true},       {id, Cell::Default, false},    {n, Cell::Default, true},     {n, Cell::Identity, false},
        {id, Cell::Identity, true},   {id, Cell::IdentitySeed, true}, {n, Cell::IdentitySeed, false}, {g, Cell::RowGuid, true},
        {ch, Cell::RowGuid, false},   {n, Cell::AllowNulls, true},   {ch, Cell::DataType, true},   {ts, Cell::Name, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(design->CanEdit(c.row, c.cell), c.editable) << "row " << c.row << " cell " << int(c.cell);

    // Checking identity empties the default and clears nulls.
    ASSERT_TRUE(design->SetCell(n, Cell::Default, QStringLiteral("5")));
    // id gives up identity first; only then does n accept it.
    ASSERT_TRUE(design->SetCell(id, Cell::Identity, false));
    ASSERT_TRUE(design->SetCell(n, Cell::Identity, true));
    EXPECT_TRUE(design->Column(n).Default().isEmpty());
    EXPECT_FALSE(design->Column(n).AllowNulls());

    // Spin values are held within their range.
    ASSERT_TRUE(design->SetCell(ch, Cell::Length, 99999));
    EXPECT_EQ(design->Column(ch).Length(), 8000);
    ASSERT_TRUE(design->SetCell(ch, Cell::Length, 0));
    EXPECT_EQ(design->Column(ch).Length(), 1);
    ASSERT_TRUE(design->SetCell(d, Cell::Precision, 10));
    ASSERT_TRUE(design->SetCell(d, Cell::Scale, 30));
    EXPECT_EQ(design->Column(d).Scale(), 10) << "no more scale than precision";
    ASSERT_TRUE(design->SetCell(n, Cell::IdentitySeed, 5000000));
    EXPECT_EQ(design->Column(n).IdentitySeed(), 1000000);
}

TEST_P(TableDesign, CreatesThenAltersAndRefusesWhileTheTableIsOpen)
{
    design->StartNew({});
    design->SetTableName(QStringLiteral("Orders"));
    // id (identity) and line (NOT NULL) are the two non-nullable columns, which lets both go into
    // the key below.
    addColumn(QStringLiteral("id"), QStringLiteral("int"), {{Cell::Identity, true}});
    addColumn(QStringLiteral("line"), QStringLiteral("int"), {{Cell::AllowNulls, false}});
    addColumn(QStringLiteral("price"), QStringLiteral("decimal"), {{Cell::Precision, 10}, {Cell::Scale, 2}});
    addColumn(QStringLiteral("state"), QStringLiteral("varchar"), {{Cell::Length, 10}, {Cell::Default, QStringLiteral("new")}});
    addColumn(QStringLiteral("note"), QStringLiteral("text"));
    ASSERT_TRUE(design->ToggleKey(0));
    ASSERT_TRUE(design->ToggleKey(1));
    ASSERT_TRUE(design->CanSave());
    // Saving a new table creates it. The model then switches to Existing, names the key PK_Orders
    // after the table, and no longer allows key changes.
    ASSERT_TRUE(design->Save({})) << design->ErrorText().toStdString();
    EXPECT_EQ(design->CurrentMode(), TableDesignModel::Mode::Existing);
    EXPECT_EQ(design->Key().Name, QStringLiteral("PK_Orders"));
    EXPECT_EQ(design->KeyColumns(), (QStringList{QStringLiteral("id"), QStringLiteral("line")}));
    EXPECT_FALSE(design->IsModified());
    EXPECT_FALSE(design->CanChangeKey());

    // An existing key column: no type, length, nulls or identity change; its name may change.
    struct Case {
        int row;
        Cell cell;
        bool editable;
    };
    const Case cases[] = {{1, Cell::DataType, false}, {1, Cell::AllowNulls, false}, {1, Cell::Name, true},
                          {0, Cell::Identity, false}, {2, Cell::Precision, true},   {3, Cell::Length, true},
                          {4, Cell::DataType, false}, {3, Cell::AllowNulls, true}};
    for (const Case& c : cases)
        EXPECT_EQ(design->CanEdit(c.row, c.cell), c.editable) << "row " << c.row << " cell " << int(c.cell);
    EXPECT_EQ(design->RowImage(1), TableRowImage::PrimaryKey);

    ASSERT_TRUE(design->SetCell(3, Cell::Length, 40));
    ASSERT_TRUE(design->SetCell(2, Cell::Name, QStringLiteral("amount")));
    ASSERT_TRUE(design->AddColumn());
    // The added column is row 5, the sixth column.
    EXPECT_FALSE(design->CanEdit(5, Cell::AllowNulls)) << "a column added to an existing table stays nullable";
    EXPECT_FALSE(design->CanEdit(5, Cell::Identity));
    ASSERT_TRUE(design->CanAlter());
    // Save takes a callback. When it returns true, Save fails with the in-use text and keeps every
    // edit. When it returns false, the alter goes through.
    EXPECT_FALSE(design->Save([] { return true; }));
    EXPECT_EQ(design->ErrorText(), QStringLiteral("Cannot alter table 'Orders'.\r\nThe table is currently in use."));
    EXPECT_TRUE(design->IsModified()) << "nothing was lost";

    // After the alter, the rename, the decimal's precision and scale, the new length and the
    // default all read back as set.
    ASSERT_TRUE(design->Save([] { return false; })) << design->ErrorText().toStdString();
    EXPECT_EQ(design->Column(2).Name(), QStringLiteral("amount"));
    EXPECT_EQ(design->Column(2).Precision(), 10);
    EXPECT_EQ(design->Column(2).Scale(), 2);
    EXPECT_EQ(design->Column(3).Length(), 40);
    EXPECT_EQ(design->Column(3).Default(), QStringLiteral("new"));
    EXPECT_EQ(design->ColumnCount(), 6);

    // Deleting refuses while the table is open, then drops at once.
    boxes.boxes.clear();
    // DeleteColumn uses the same callback as Save. The added column got the default name Column6.
    // On success it drops the column on the server at once, so syscolumns shows five again.
    EXPECT_FALSE(design->DeleteColumn(5, [] { return true; }));
    EXPECT_EQ(boxes.boxes.value(0).text, QStringLiteral("Cannot delete the column 'Column6'.\r\nThe table 'Orders' is currently in use."));
    ASSERT_TRUE(design->DeleteColumn(5, [] { return false; }));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM syscolumns WHERE id = OBJECT_ID('Orders')")), QStringList{QStringLiteral("5")});
}

TEST_P(TableDesign, IndexDialogOrdersColumnsAsCheckedAndKeepsFillFactor)
{
    // Columns are created as a, b, c; they are checked below in a different order.
    exec(QStringLiteral("CREATE TABLE t (a int NOT NULL, b varchar(10), c decimal(10,2))"));
    IndexDialogModel dialog(*tables, IndexDialogModel::Kind::Index, QStringLiteral("Shop"), QStringLiteral("t"));
    ASSERT_TRUE(dialog.Open()) << dialog.ErrorText().toStdString();
    EXPECT_EQ(dialog.Title(), QStringLiteral("Create Index"));
    EXPECT_TRUE(dialog.CanManage());
    ASSERT_EQ(dialog.Columns().size(), 3);
    EXPECT_EQ(dialog.Columns()[2].size, QStringLiteral("9 (10,2)"));
    EXPECT_EQ(dialog.FileGroups(), QStringList{QStringLiteral("PRIMARY")});
    dialog.SetName(QStringLiteral("ix"));
    EXPECT_FALSE(dialog.CanApply()) << "no column checked";
    // Checking order sets key order: c is first and b third, and the CREATE statement lists them
    // as c, a, b.
    for (const char* name : {"c", "a", "b"})
        dialog.SetChecked(QString::fromLatin1(name), true);
    EXPECT_EQ(dialog.OrderText(QStringLiteral("c")), QStringLiteral("1"));
    EXPECT_EQ(dialog.OrderText(QStringLiteral("b")), QStringLiteral("3"));
    // With fill factor off, no FILLFACTOR clause is written. With statistics recompute off,
    // STATISTICS_NORECOMPUTE is added.
    dialog.SetOption(IndexDialogModel::IndexOption::FillFactor, false);
    dialog.SetOption(IndexDialogModel::IndexOption::RecomputeStatistics, false);
    ASSERT_TRUE(dialog.CanApply());
    ASSERT_TRUE(dialog.Apply()) << dialog.ErrorText().toStdString();
    EXPECT_EQ(sent.last(), QStringLiteral("CREATE NONCLUSTERED INDEX [ix] ON [t] ([c],[a],[b]) WITH STATISTICS_NORECOMPUTE ON [PRIMARY]"));

    // Opening with an existing index name gives the Alter title and reads back its column order
    // and options as created.
    IndexDialogModel alter(*tables, IndexDialogModel::Kind::Index, QStringLiteral("Shop"), QStringLiteral("t"), QStringLiteral("ix"));
    ASSERT_TRUE(alter.Open()) << alter.ErrorText().toStdString();
    EXPECT_EQ(alter.Title(), QStringLiteral("Alter Index"));
    EXPECT_EQ(alter.CheckedColumns(), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(alter.IsOptionSet(IndexDialogModel::IndexOption::RecomputeStatistics));
    EXPECT_FALSE(alter.IsOptionSet(IndexDialogModel::IndexOption::FillFactor));
    // Fill factor is clamped to at most 100.
    alter.SetFillFactor(999);
    EXPECT_EQ(alter.FillFactor(), 100);

    // For a primary key the name is PK_ plus the table name, and the key-only options are
    // disabled. The generated statement makes it CLUSTERED.
    IndexDialogModel key(*tables, IndexDialogModel::Kind::PrimaryKey, QStringLiteral("Shop"), QStringLiteral("t"));
    ASSERT_TRUE(key.Open()) << key.ErrorText().toStdString();
    EXPECT_EQ(key.Name(), QStringLiteral("PK_t"));
    for (auto option : {IndexDialogModel::IndexOption::IgnoreDuplicates, IndexDialogModel::IndexOption::PadIndex,
                        IndexDialogModel::IndexOption::RecomputeStatistics, IndexDialogModel::IndexOption::Unique})
        EXPECT_FALSE(key.IsOptionEnabled(option));
    key.SetChecked(QStringLiteral("a"), true);
    key.SetOption(IndexDialogModel::IndexOption::FillFactor, true);
    key.SetFillFactor(90);
    ASSERT_TRUE(key.Apply()) << key.ErrorText().toStdString();
    EXPECT_EQ(sent.last(), QStringLiteral("ALTER TABLE [t] ADD CONSTRAINT [PK_t] PRIMARY KEY CLUSTERED ([a]) WITH FILLFACTOR = 90 ON [PRIMARY]"));
}

TEST_P(TableDesign, IndexDialogNeverOffersOkToALoginWithoutTheRight)
{
    exec(QStringLiteral("CREATE TABLE t (a int)"));
    // The reader login has access to Shop but is granted no rights on t.
    exec(QStringLiteral("EXEC sp_addlogin 'reader', 'Reader-Pa55!', 'Shop'"));
    exec(QStringLiteral("EXEC sp_grantdbaccess 'reader'"));
    auto reader = connectAs(QStringLiteral("reader"), QStringLiteral("Reader-Pa55!"));
    ASSERT_TRUE(reader);
    TSQLServerTables readerTables(*reader);
    IndexDialogModel dialog(readerTables, IndexDialogModel::Kind::Index, QStringLiteral("Shop"), QStringLiteral("t"));
    ASSERT_TRUE(dialog.Open()) << dialog.ErrorText().toStdString();
    // Without the right, CanManage is false, and even a named index with a checked column cannot
    // be applied.
    EXPECT_FALSE(dialog.CanManage());
    dialog.SetName(QStringLiteral("ix"));
    dialog.SetChecked(QStringLiteral("a"), true);
    EXPECT_FALSE(dialog.CanApply());
}

// Every TableDesign test runs once in process and once over TDS, with each instance named by
// TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, TableDesign, ::testing::Values(Transport::InProcess, Transport::Tds),
                         test_support::TransportName);

} // namespace
