// The table operations of a session against the sandbox, in-process and over TDS.
#include <gtest/gtest.h>

#include "sandbox_tables_fixture.h"
#include "server/zan_index.h"

using namespace tessaly;
using test_support::SandboxTables;
using test_support::Transport;

// gtest calls this overload whenever an assertion has to print a QString, so failure messages show
// the text in double quotes instead of raw bytes.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Each test runs once per transport listed at the instantiation at the end of the file. The base
// supplies `tables`, `session`, the `sent` list of statements the session sent, and the `exec` and
// `column` helpers that the tests use on the sandbox.
class TableOperations : public SandboxTables {
protected:
    // Looks the type up by name in the types loaded by LoadDataTypes, so that load must come
    // first. FindByName gives null for a name it does not list. The returned reference stays valid
    // after later pushes because the vector owns the column through a unique_ptr and the column
    // itself never moves.
    TZanColumn& add(TZanColumnList& columns, const QString& name, const char* type)
    {
        auto column = std::make_unique<TZanColumn>();
        column->SetName(name);
        column->SetDataType(tables->DataTypes().FindByName(QString::fromLatin1(type)));
        columns.push_back(std::move(column));
        return *columns.back();
    }

    // Creates "t" with id identity, k2 int, price decimal(10,2), name varchar(20) default 'x',
    // note varchar(50), and the key (id, k2).
    void createFiveColumns(const QString& table, TZanColumnList& columns)
    {
        // A failed ASSERT here returns only from this helper, not from the calling test. The
        // caller then goes on with a table that may not exist.
        ASSERT_TRUE(tables->LoadDataTypes(QStringLiteral("Shop"))) << session->ErrorMessage().toStdString();
        TZanColumn& id = add(columns, QStringLiteral("id"), "int");
        id.SetAllowNulls(false);
        // The identity flag on id becomes "IDENTITY (1, 1)" in the CREATE TABLE that the first
        // test expects.
        id.SetIdentity(true);
        add(columns, QStringLiteral("k2"), "int").SetAllowNulls(false);
        TZanColumn& price = add(columns, QStringLiteral("price"), "decimal");
        price.SetPrecision(10);
        price.SetScale(2);
        TZanColumn& name = add(columns, QStringLiteral("name"), "varchar");
        name.SetLength(20);
        // A default is not part of CREATE TABLE: it goes out afterwards as its own ALTER TABLE ...
        // ADD DEFAULT statement.
        name.SetDefault(QStringLiteral("x"));
        // No length is set here, and the expected CREATE TABLE shows this column as varchar (50).
        add(columns, QStringLiteral("note"), "varchar");
        ASSERT_TRUE(tables->CreateTable(QStringLiteral("Shop"), table, columns)) << session->ErrorMessage().toStdString();
        TTableKey key;
        key.DatabaseName = QStringLiteral("Shop");
        key.SetTableName(table);
        key.Columns = {QStringLiteral("id"), QStringLiteral("k2")};
        // The key is made after the table, with no name and no fill factor given. The expected
        // statement shows it named PK_ plus the table name, CLUSTERED, with FILLFACTOR = 80.
        ASSERT_TRUE(tables->CreatePrimaryKey(key)) << session->ErrorMessage().toStdString();
    }
};

TEST_P(TableOperations, CreateAndAlterSendExactlyTheseStatementsInThisOrder)
{
    TZanColumnList columns;
    createFiveColumns(QStringLiteral("t"), columns);
    // The order matters: the table first, then each default, then the key.
    EXPECT_EQ(sent, (QStringList{
        QStringLiteral("CREATE TABLE [t] ([id] int  IDENTITY (1, 1) NOT NULL, [k2] int  NOT NULL, [price] decimal (10,2) NULL, "
                       "[name] varchar (20) NULL, [note] varchar (50) NULL)"),
        QStringLiteral("ALTER TABLE [t] ADD DEFAULT N'x' FOR [name]"),
        QStringLiteral("ALTER TABLE [t] ADD CONSTRAINT [PK_t] PRIMARY KEY CLUSTERED ([id],[k2]) WITH FILLFACTOR = 80")}));
    // Puts one row in the table, so the ALTER statements that follow run on a table that holds
    // data.
    exec(QStringLiteral("INSERT INTO t (k2, price) VALUES (1, 12.34)"));

    // A rename alone runs sp_rename and nothing else.
    sent.clear();
    // columns[4] is note. Changing only its name must produce a single sp_rename and no ALTER
    // COLUMN.
    columns[4]->SetName(QStringLiteral("remark"));
    ASSERT_TRUE(tables->AlterTable(QStringLiteral("Shop"), QStringLiteral("t"), columns)) << session->ErrorMessage().toStdString();
    EXPECT_EQ(sent, QStringList{QStringLiteral("EXEC sp_rename N'[t].[note]', N'remark', 'COLUMN'")});

    sent.clear();
    // The same column is renamed again, this time from remark. The old name comes from the alter
    // just done, not from the create.
    columns[4]->SetName(QStringLiteral("memo"));
    columns[4]->SetLength(80);
    columns[3]->SetDefault(QStringLiteral("y"));
    TZanColumn& added = add(columns, QStringLiteral("extra"), "decimal");
    added.SetPrecision(10);
    added.SetScale(2);
    ASSERT_TRUE(tables->AlterTable(QStringLiteral("Shop"), QStringLiteral("t"), columns)) << session->ErrorMessage().toStdString();
    // Expected order: renames first, so the ALTER COLUMN can use the new name memo. Then new
    // columns. Then a changed default is dropped by its constraint and added again with the new
    // text.
    ASSERT_EQ(sent.size(), 5) << sent.join('\n').toStdString();
    EXPECT_EQ(sent[0], QStringLiteral("EXEC sp_rename N'[t].[remark]', N'memo', 'COLUMN'"));
    EXPECT_EQ(sent[1], QStringLiteral("ALTER TABLE [t] ALTER COLUMN [memo] varchar(80) NULL "));
    EXPECT_EQ(sent[2], QStringLiteral("ALTER TABLE [t] ADD [extra] decimal (10,2) NULL"));
    // The server generates the name of the old default constraint, so only its DF_ prefix can be
    // checked.
    EXPECT_TRUE(sent[3].startsWith(QStringLiteral("ALTER TABLE [t] DROP CONSTRAINT [DF_"))) << sent[3].toStdString();
    EXPECT_EQ(sent[4], QStringLiteral("ALTER TABLE [t] ADD DEFAULT N'y' FOR [name]"));
    // A successful AlterTable clears every column's Modified and New flags.
    for (const auto& column : columns)
        EXPECT_FALSE(column->Modified || column->New) << column->Name().toStdString();

    TZanColumnList loaded;
    QStringList key;
    // Passing &key also returns the key columns in key order. The six loaded columns are the five
    // created ones plus extra.
    ASSERT_TRUE(tables->LoadTableColumns(QStringLiteral("Shop"), QStringLiteral("t"), loaded, &key)) << session->ErrorMessage().toStdString();
    EXPECT_EQ(key, (QStringList{QStringLiteral("id"), QStringLiteral("k2")}));
    ASSERT_EQ(loaded.size(), 6u);
    EXPECT_TRUE(loaded[0]->Identity());
    EXPECT_TRUE(loaded[0]->InPrimaryKey());
    EXPECT_EQ(loaded[3]->Default(), QStringLiteral("y"));
    EXPECT_EQ(loaded[4]->Name(), QStringLiteral("memo"));
    EXPECT_EQ(loaded[4]->Length(), 80);
}

// Covers adding a decimal column and widening an existing one while the table holds a row. Both
// columns must keep their scale and their values.
TEST_P(TableOperations, DecimalKeepsPrecisionScaleAndValuesThroughAddAndAlter)
{
    TZanColumnList columns;
    createFiveColumns(QStringLiteral("t"), columns);
    TZanColumn& added = add(columns, QStringLiteral("amount"), "decimal");
    added.SetPrecision(10);
    added.SetScale(2);
    ASSERT_TRUE(tables->AlterTable(QStringLiteral("Shop"), QStringLiteral("t"), columns)) << session->ErrorMessage().toStdString();
    // The row is written before the widening alter, so the check at the end shows the values
    // survived it.
    exec(QStringLiteral("INSERT INTO t (k2, price, amount) VALUES (1, 12.34, 56.78)"));

    columns[2]->SetPrecision(12); // price: wider, same scale
    ASSERT_TRUE(tables->AlterTable(QStringLiteral("Shop"), QStringLiteral("t"), columns)) << session->ErrorMessage().toStdString();

    TZanColumnList loaded;
    ASSERT_TRUE(tables->LoadTableColumns(QStringLiteral("Shop"), QStringLiteral("t"), loaded)) << session->ErrorMessage().toStdString();
    EXPECT_EQ(loaded[2]->Precision(), 12);
    EXPECT_EQ(loaded[2]->Scale(), 2);
    // loaded[5] is amount, the column added by the first AlterTable.
    EXPECT_EQ(loaded[5]->Precision(), 10);
    EXPECT_EQ(loaded[5]->Scale(), 2);
    // CONVERT to varchar gives the stored decimals exactly, so "12.34/56.78" proves that neither
    // alter rounded or cut the values.
    EXPECT_EQ(column(QStringLiteral("SELECT CONVERT(varchar(20), price) + '/' + CONVERT(varchar(20), amount) FROM t")),
              QStringList{QStringLiteral("12.34/56.78")});
}

TEST_P(TableOperations, AnIndexWhoseNewFormFailsStaysAsItWas)
{
    exec(QStringLiteral("CREATE TABLE t (a int, b int, c int)"));
    TTableIndex index;
    index.DatabaseName = QStringLiteral("Shop");
    index.SetTableName(QStringLiteral("t"));
    index.Name = QStringLiteral("ix");
    // The key order c, a, b is not alphabetical, so LoadIndex must keep the declared order for the
    // comparison below to pass.
    index.Columns = {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
    index.Type = IndexType::Unique;
    index.SetFillFactor(70);
    index.NoRecompute = true;
    ASSERT_TRUE(tables->CreateIndex(index)) << session->ErrorMessage().toStdString();

    TTableIndex loaded;
    loaded.DatabaseName = QStringLiteral("Shop");
    loaded.SetTableName(QStringLiteral("t"));
    loaded.Name = QStringLiteral("ix");
    // `loaded` holds only the database, table and index name. LoadIndex fills in the columns, fill
    // factor, flags and type.
    ASSERT_TRUE(tables->LoadIndex(loaded)) << session->ErrorMessage().toStdString();
    EXPECT_EQ(loaded.Columns, index.Columns);
    EXPECT_EQ(loaded.FillFactor, 70);
    EXPECT_TRUE(loaded.NoRecompute);
    // Type is tested as a bit flag, so other bits that the loader sets beside Unique do not fail
    // the check.
    EXPECT_TRUE(loaded.Type & IndexType::Unique);

    // An index on a column the table lacks cannot be built. UpdateIndex must fail with its "Cannot
    // update index. " prefix and leave the old c, a, b index in place.
    index.Columns = {QStringLiteral("nosuch")};
    EXPECT_FALSE(tables->UpdateIndex(index));
    EXPECT_TRUE(session->ErrorMessage().startsWith(QStringLiteral("Cannot update index. "))) << session->ErrorMessage().toStdString();
    ASSERT_TRUE(tables->LoadIndex(loaded)) << session->ErrorMessage().toStdString();
    EXPECT_EQ(loaded.Columns, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));

    // A valid new form replaces the index, and a reload shows only b.
    index.Columns = {QStringLiteral("b")};
    ASSERT_TRUE(tables->UpdateIndex(index)) << session->ErrorMessage().toStdString();
    ASSERT_TRUE(tables->LoadIndex(loaded));
    EXPECT_EQ(loaded.Columns, QStringList{QStringLiteral("b")});
}

TEST_P(TableOperations, HostileNamesRoundTrip)
{
    // The names contain a closing bracket, a quote followed by SQL text, non-Latin letters, and
    // 128 characters, which is the longest identifier SQL Server allows. Derived names are cut
    // with left(128) to stay within that limit.
    const QStringList names{QStringLiteral("a]b"), QStringLiteral("x';DROP TABLE t--"), QStringLiteral("Bücher Ωμέγα"),
                            QString(128, QLatin1Char('n'))};
    ASSERT_TRUE(tables->LoadDataTypes(QStringLiteral("Shop")));
    // Inside brackets a ] is written twice, so this creates a default object named d]ef'ault.
    exec(QStringLiteral("CREATE DEFAULT [d]]ef'ault] AS 7"));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TZanColumnList columns;
        TZanColumn& key = add(columns, name, "int");
        key.SetAllowNulls(false);
        // The text default is the name itself, so quotes and brackets must survive as literal
        // text.
        add(columns, (QStringLiteral("v ") + name).left(128), "varchar").SetDefault(name);
        // This default is the name of an existing default object, so it is bound to the column
        // rather than stored as text.
        add(columns, QStringLiteral("bound"), "int").SetDefault(QStringLiteral("d]ef'ault"));
        ASSERT_TRUE(tables->CreateTable(QStringLiteral("Shop"), name, columns)) << session->ErrorMessage().toStdString();
        // Warnings would report anything CreateTable changed or skipped. None is expected for any
        // of these names.
        EXPECT_TRUE(tables->Warnings.isEmpty()) << tables->Warnings.toStdString();
        TTableKey pk;
        pk.DatabaseName = QStringLiteral("Shop");
        pk.SetTableName(name);
        pk.Name = (QStringLiteral("PK ") + name).left(128);
        pk.Columns = {name};
        ASSERT_TRUE(tables->CreatePrimaryKey(pk)) << session->ErrorMessage().toStdString();
        TTableIndex index;
        index.DatabaseName = QStringLiteral("Shop");
        index.SetTableName(name);
        index.Name = name;
        // The index goes on the second column, whose name carries the same characters behind a "v
        // " prefix.
        index.Columns = {columns[1]->Name()};
        ASSERT_TRUE(tables->CreateIndex(index)) << session->ErrorMessage().toStdString();

        // Renaming only the third column makes AlterTable quote the old and the new name in an
        // sp_rename.
        columns[2]->SetName((QStringLiteral("r ") + name).left(128));
        ASSERT_TRUE(tables->AlterTable(QStringLiteral("Shop"), name, columns)) << session->ErrorMessage().toStdString();

        TZanColumnList loaded;
        QStringList keyColumns;
        ASSERT_TRUE(tables->LoadTableColumns(QStringLiteral("Shop"), name, loaded, &keyColumns)) << session->ErrorMessage().toStdString();
        ASSERT_EQ(loaded.size(), 3u);
        EXPECT_EQ(loaded[0]->Name(), name);
        EXPECT_EQ(loaded[1]->Default(), name) << "a text default comes back as it was written";
        EXPECT_EQ(loaded[2]->Name(), columns[2]->Name());
        // After the rename the column must still be bound to the default object, and the loader
        // reports it by the object's name.
        EXPECT_EQ(loaded[2]->Default(), QStringLiteral("d]ef'ault")) << "a default object's name binds it";
        EXPECT_EQ(keyColumns, QStringList{name});
        TTableIndex back;
        back.DatabaseName = QStringLiteral("Shop");
        back.SetTableName(name);
        back.Name = name;
        ASSERT_TRUE(tables->LoadIndex(back)) << session->ErrorMessage().toStdString();
        EXPECT_EQ(back.Columns, QStringList{columns[1]->Name()});
    }
    // No object named t exists, so the text inside the second name never ran as a statement of its
    // own.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = N't'")), QStringList{QStringLiteral("0")});
}

TEST_P(TableOperations, DefaultsAreBoundQuotedOrDropped)
{
    ASSERT_TRUE(tables->LoadDataTypes(QStringLiteral("Shop")));
    // A default object named zero. The column defaults below are matched against it.
    exec(QStringLiteral("CREATE DEFAULT zero AS 0"));
    TZanColumnList columns;
    // "ZERO" matches the object zero despite the letter case, so it is bound with sp_bindefault.
    add(columns, QStringLiteral("a"), "int").SetDefault(QStringLiteral("ZERO"));
    // "zero'" names no default object, so it becomes a quoted text default with the quote doubled.
    add(columns, QStringLiteral("b"), "varchar").SetDefault(QStringLiteral("zero'"));
    ASSERT_TRUE(tables->CreateTable(QStringLiteral("Shop"), QStringLiteral("t"), columns)) << session->ErrorMessage().toStdString();
    // mid(1) skips the CREATE TABLE. The bind and the text default follow it in column order.
    EXPECT_EQ(sent.mid(1), (QStringList{QStringLiteral("EXEC sp_bindefault N'[zero]', N'[t].[a]'"),
                                       QStringLiteral("ALTER TABLE [t] ADD DEFAULT N'zero''' FOR [b]")}));
    exec(QStringLiteral("INSERT INTO t DEFAULT VALUES"));
    EXPECT_EQ(column(QStringLiteral("SELECT CONVERT(varchar(10), a) + '|' + b FROM t")), QStringList{QStringLiteral("0|zero'")});

    sent.clear();
    // An empty default removes the default: unbinding for the bound column, dropping the
    // constraint for the text one.
    columns[0]->SetDefault(QString());
    columns[1]->SetDefault(QString());
    ASSERT_TRUE(tables->AlterTable(QStringLiteral("Shop"), QStringLiteral("t"), columns)) << session->ErrorMessage().toStdString();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], QStringLiteral("EXEC sp_unbindefault N'[t].[a]'"));
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("ALTER TABLE [t] DROP CONSTRAINT ")));
    // A nonzero cdefault in syscolumns marks a column that still has a default. The count must be
    // zero.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM syscolumns WHERE id = OBJECT_ID('t') AND cdefault <> 0")),
              QStringList{QStringLiteral("0")});
}

TEST_P(TableOperations, LoaderAndKeyEdges)
{
    ASSERT_TRUE(tables->LoadDataTypes(QStringLiteral("Shop"))) << session->ErrorMessage().toStdString();
    // sysname is left out of the loaded types, so FindByName returns null for it.
    EXPECT_EQ(tables->DataTypes().FindByName(QStringLiteral("sysname")), nullptr);
    const TZanDataType* decimal = tables->DataTypes().FindByName(QStringLiteral("decimal"));
    ASSERT_NE(decimal, nullptr);
    EXPECT_EQ(decimal->MaxScale, 38);
    // An empty database name fails before anything is sent, with this exact message.
    EXPECT_FALSE(tables->LoadDataTypes(QString()));
    EXPECT_EQ(session->ErrorMessage(), QStringLiteral("Cannot load data types. Unassigned database name."));

    TZanColumnList none;
    // A column list with no columns is refused with its own message.
    EXPECT_FALSE(tables->CreateTable(QStringLiteral("Shop"), QStringLiteral("t"), none));
    EXPECT_EQ(session->ErrorMessage(), QStringLiteral("Cannot create new table. table has no columns"));

    TZanColumnList columns;
    createFiveColumns(QStringLiteral("t"), columns);
    TTableKey key;
    key.DatabaseName = QStringLiteral("Shop");
    key.SetTableName(QStringLiteral("t"));
    // AlterPrimaryKey with an empty column list drops the key (id, k2) that createFiveColumns
    // made, and still succeeds.
    EXPECT_TRUE(tables->AlterPrimaryKey(key)) << session->ErrorMessage().toStdString();
    bool found = true;
    // With no key present, LoadKeyDetails may return false. The test accepts that as long as found
    // is false.
    EXPECT_TRUE(tables->LoadKeyDetails(key, &found) || !found);
    EXPECT_FALSE(found) << "a key with no columns is dropped";

    // A one-column key with fill factor 50 creates a key again. Both settings must come back
    // through LoadKeyDetails.
    key.Columns = {QStringLiteral("k2")};
    key.SetFillFactor(50);
    ASSERT_TRUE(tables->AlterPrimaryKey(key)) << session->ErrorMessage().toStdString();
    TTableKey back;
    back.DatabaseName = QStringLiteral("Shop");
    back.SetTableName(QStringLiteral("t"));
    ASSERT_TRUE(tables->LoadKeyDetails(back, &found));
    EXPECT_EQ(back.Columns, QStringList{QStringLiteral("k2")});
    EXPECT_EQ(back.FillFactor, 50);
}

// TransportName gives each instance its name, so a failure shows whether it came from the
// in-process or the TDS run.
INSTANTIATE_TEST_SUITE_P(Transports, TableOperations, ::testing::Values(Transport::InProcess, Transport::Tds),
                         test_support::TransportName);

} // namespace
