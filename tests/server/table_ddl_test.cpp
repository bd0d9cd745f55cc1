// Column change tracking, keys and indexes, and the exact DDL texts, without a server.
#include <gtest/gtest.h>

#include "server/table_ddl.h"
#include "server/zan_data_types.h"

using namespace tessaly;

// gtest finds this PrintTo overload through argument lookup on QString, so failed EXPECT_EQ checks
// print the texts in quotes.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A small type catalogue: five system types with fixed ids, precision and scale, and one
// user-defined type named 'zip]code'.
struct Types {
    Types()
    {
        add("int", 56, 10, 0);
        add("varchar", 167, 0, 0);
        add("nchar", 239, 0, 0);
        add("decimal", 106, 38, 38);
        add("datetime", 61, 23, 3);
        auto user = std::make_unique<TZanUserDefinedDataType>();
        // The user type is built on the varchar entry found by name, so varchar must be added
        // before it; the cast treats that entry as a system type.
        user->SetValues(QStringLiteral("zip]code"), static_cast<const TZanSystemDataType*>(list.FindByName(QStringLiteral("varchar"))),
                        10, false);
        list.Add(std::move(user));
    }
    void add(const char* name, int id, int prec, int scale)
    {
        auto type = std::make_unique<TZanSystemDataType>();
        type->SetValues(QString::fromLatin1(name), id, std::int16_t(prec), std::int16_t(scale));
        list.Add(std::move(type));
    }
    const TZanDataType* operator[](const char* name) const { return list.FindByName(QString::fromLatin1(name)); }
    TZanDataTypes list;
};

// The name is set first, then the type, so the column takes whatever length and precision
// SetDataType chooses; varchar columns here come out as (50).
void init(TZanColumn& c, const Types& types, const QString& name, const char* type)
{
    c.SetName(name);
    c.SetDataType(types[type]);
}

// Identifiers are bracketed with ']' doubled. The varchar defaults become N'' literals with quotes
// doubled, while the int default 1+2 is wrapped in parentheses. Types with no length part leave
// two spaces before the nullability.
TEST(TableDdl, ColumnDefinitionsKeepTheirShapeAndQuoteEverything)
{
    Types types;
    TZanColumn name;
    init(name, types, QStringLiteral("name"), "varchar");
    name.SetDefault(QStringLiteral("x"));
    TZanColumn id;
    init(id, types, QStringLiteral("id"), "int");
    id.SetAllowNulls(false);
    TZanColumn price;
    init(price, types, QStringLiteral("price"), "decimal");
    price.SetPrecision(10);
    price.SetScale(2);
    TZanColumn hostile;
    init(hostile, types, QStringLiteral("a]b"), "varchar");
    hostile.SetDefault(QStringLiteral("it's"));
    TZanColumn counter;
    init(counter, types, QStringLiteral("n"), "int");
    counter.SetDefault(QStringLiteral("1+2"));
    TZanColumn zip;
    init(zip, types, QStringLiteral("zip"), "zip]code");

    EXPECT_EQ(TableDdl::ColumnDefinition(name), QStringLiteral("[name] varchar (50) NULL DEFAULT N'x'"));
    EXPECT_EQ(TableDdl::ColumnDefinition(id), QStringLiteral("[id] int  NOT NULL"));
    EXPECT_EQ(TableDdl::ColumnDefinition(price), QStringLiteral("[price] decimal (10,2) NULL"));
    EXPECT_EQ(TableDdl::ColumnDefinition(hostile), QStringLiteral("[a]]b] varchar (50) NULL DEFAULT N'it''s'"));
    EXPECT_EQ(TableDdl::ColumnDefinition(counter), QStringLiteral("[n] int  NULL DEFAULT (1+2)"));
    // Passing false leaves out the DEFAULT clause.
    EXPECT_EQ(TableDdl::ColumnDefinition(name, false), QStringLiteral("[name] varchar (50) NULL"));
    // A user-defined type brings its own length.
    EXPECT_EQ(TableDdl::ColumnDefinition(zip), QStringLiteral("[zip] [zip]]code]  NOT NULL"));

    // Unlike ColumnDefinition, AlterColumnText puts no space between type and length, drops the
    // default and ends with a trailing space.
    EXPECT_EQ(TableDdl::AlterColumnText(QStringLiteral("t"), name), QStringLiteral("ALTER TABLE [t] ALTER COLUMN [name] varchar(50) NULL "));
    EXPECT_EQ(TableDdl::AlterColumnText(QStringLiteral("t"), price),
              QStringLiteral("ALTER TABLE [t] ALTER COLUMN [price] decimal(10,2) NULL "));
    EXPECT_EQ(TableDdl::AlterColumnText(QStringLiteral("t"), id), QStringLiteral("ALTER TABLE [t] ALTER COLUMN [id] int NOT NULL "));
    // Definitions are joined by commas with no spaces; an empty list gives an empty text rather
    // than a bare ALTER TABLE.
    EXPECT_EQ(TableDdl::AddColumnsText(QStringLiteral("t"), {TableDdl::ColumnDefinition(name), TableDdl::ColumnDefinition(price)}),
              QStringLiteral("ALTER TABLE [t] ADD [name] varchar (50) NULL DEFAULT N'x',[price] decimal (10,2) NULL"));
    EXPECT_TRUE(TableDdl::AddColumnsText(QStringLiteral("t"), {}).isEmpty());
    // The table and old column form a bracketed object name inside an N'' literal, so ']' is
    // doubled inside the brackets and the quotes are doubled for the literal.
    EXPECT_EQ(TableDdl::RenameColumnText(QStringLiteral("x'y]z"), QStringLiteral("old"), QStringLiteral("n'ew")),
              QStringLiteral("EXEC sp_rename N'[x''y]]z].[old]', N'n''ew', 'COLUMN'"));

    // Seed 100 shows as IDENTITY (100, 1) between type and nullability, and the columns are joined
    // by ', '.
    id.SetIdentity(true);
    id.SetIdentitySeed(100);
    EXPECT_EQ(TableDdl::CreateTableText(QStringLiteral("a]b"), {&id, &price}),
              QStringLiteral("CREATE TABLE [a]]b] ([id] int  IDENTITY (100, 1) NOT NULL, [price] decimal (10,2) NULL)"));
}

// Each text here contains an unmatched parenthesis, a semicolon or a comment marker, and each is
// refused: DefaultValue returns empty and fills reason.
TEST(TableDdl, DefaultExpressionsThatEscapeTheirParenthesesAreRefused)
{
    Types types;
    for (const QString& text : {QStringLiteral("0) DROP TABLE t --"), QStringLiteral("0; DROP TABLE t"), QStringLiteral("(0"),
                                QStringLiteral("0 -- c"), QStringLiteral("0 /* c */")}) {
        TZanColumn c;
    init(c, types, QStringLiteral("c"), "int");
        c.SetDefault(text);
        QString reason;
        EXPECT_TRUE(TableDdl::DefaultValue(c, &reason).isEmpty()) << text.toStdString();
        EXPECT_FALSE(reason.isEmpty());
    }
    TZanColumn c;
    init(c, types, QStringLiteral("c"), "datetime");
    // Parentheses inside the quoted ')(' pass the check, and the whole text is wrapped once more
    // in parentheses.
    c.SetDefault(QStringLiteral("dateadd(day, 1, ')(')"));
    EXPECT_EQ(TableDdl::DefaultValue(c), QStringLiteral("(dateadd(day, 1, ')('))"));
}

// Validate checks the database name before the columns. SetTableName derives the key name as 'PK_'
// plus the raw table name, and brackets are added only when the DDL is built.
TEST(TableDdl, KeyAndIndexTexts)
{
    TTableKey key;
    EXPECT_FALSE(key.Validate());
    EXPECT_EQ(key.ErrorMessage(), QStringLiteral("Unassigned database name"));
    key.DatabaseName = QStringLiteral("Shop");
    key.SetTableName(QStringLiteral("a]b"));
    EXPECT_EQ(key.Name, QStringLiteral("PK_a]b"));
    EXPECT_FALSE(key.Validate());
    EXPECT_EQ(key.ErrorMessage(), QStringLiteral("Unassigned key columns"));
    key.Columns = {QStringLiteral("k1"), QStringLiteral("k]2")};
    EXPECT_TRUE(key.Validate());
    EXPECT_EQ(TableDdl::PrimaryKeyText(key),
              QStringLiteral("ALTER TABLE [a]]b] ADD CONSTRAINT [PK_a]]b] PRIMARY KEY CLUSTERED ([k1],[k]]2]) WITH FILLFACTOR = 80"));
    // 999 is clamped to 100. A fill factor of 0 leaves out the WITH clause, and a FileGroup adds
    // ON [group].
    key.SetFillFactor(999);
    EXPECT_EQ(key.FillFactor, 100);
    key.SetFillFactor(0);
    key.Clustered = false;
    key.FileGroup = QStringLiteral("PRIMARY");
    EXPECT_EQ(TableDdl::PrimaryKeyText(key),
              QStringLiteral("ALTER TABLE [a]]b] ADD CONSTRAINT [PK_a]]b] PRIMARY KEY NONCLUSTERED ([k1],[k]]2]) ON [PRIMARY]"));
    // Clearing the table name also clears the derived key name.
    key.SetTableName(QString());
    EXPECT_TRUE(key.Name.isEmpty());

    TTableIndex index;
    index.SetTableName(QStringLiteral("t"));
    index.Name = QStringLiteral("ix");
    // Columns keep the order given, not sorted.
    index.Columns = {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(index.ColumnsText(), QStringLiteral("[c],[a],[b]"));
    index.SetFillFactor(0);
    EXPECT_EQ(TableDdl::CreateIndexText(index, false), QStringLiteral("CREATE NONCLUSTERED INDEX [ix] ON [t] ([c],[a],[b])"));
    // The WITH list comes out as PAD_INDEX, FILLFACTOR, IGNORE_DUP_KEY. STATISTICS_NORECOMPUTE
    // appears only with the second argument true, since no Type flag asks for it.
    index.Type = IndexType::Unique | IndexType::Clustered | IndexType::PadIndex | IndexType::IgnoreDupKey;
    index.SetFillFactor(70);
    EXPECT_EQ(TableDdl::CreateIndexText(index, true),
              QStringLiteral("CREATE UNIQUE CLUSTERED INDEX [ix] ON [t] ([c],[a],[b]) "
                             "WITH PAD_INDEX, FILLFACTOR = 70, IGNORE_DUP_KEY, STATISTICS_NORECOMPUTE"));
    // The index is named as table.index, each part bracketed with ']' doubled.
    EXPECT_EQ(TableDdl::DropIndexText(QStringLiteral("t]"), QStringLiteral("i]")), QStringLiteral("DROP INDEX [t]]].[i]]]"));

    // Zero gives 'Nonclustered'; other values give comma-joined names, pinned exactly here.
    EXPECT_EQ(TSQLServerColumnInfo::IndexTypeText(0), QStringLiteral("Nonclustered"));
    EXPECT_EQ(TSQLServerColumnInfo::IndexTypeText(0x812), QStringLiteral("DRIIndex,DRIPrimaryKey,Unique,Clustered"));
    EXPECT_EQ(TSQLServerColumnInfo::KeyTypeText(3), QStringLiteral("PrimaryKey,UniqueKey,ForeignKey"));
}

// Load sets values without raising Modified. Each setter then compares with the loaded value and
// raises Modified together with one of DefaultChanged, NameChanged or StructureChanged.
TEST(ZanColumn, SettersRaiseTheirFlags)
{
    Types types;
    TZanColumn c;
    c.Load(QStringLiteral("code"), types["varchar"], 20, true, QStringLiteral("abc"), 0, 0, false, 1, 1, false);
    EXPECT_FALSE(c.Modified);

    // ' CODE ' matches 'code' once trimmed and compared without case, so nothing is marked.
    c.SetName(QStringLiteral(" CODE "));
    EXPECT_FALSE(c.Modified) << "names compare without regard to case";
    c.SetDefault(QStringLiteral("ABC"));
    EXPECT_TRUE(c.Modified) << "a default is data: its case matters";
    EXPECT_TRUE(c.DefaultChanged);
    EXPECT_FALSE(c.StructureChanged);

    c.SetName(QStringLiteral("code2"));
    EXPECT_TRUE(c.NameChanged);
    EXPECT_FALSE(c.StructureChanged);
    // NameChanged compares with the loaded name, not with the previous setter value, so going back
    // to 'Code' clears it.
    c.SetName(QStringLiteral("Code"));
    EXPECT_FALSE(c.NameChanged) << "renamed back";

    TZanColumn price;
    price.Load(QStringLiteral("p"), types["decimal"], 9, true, QString(), 10, 2, false, 1, 1, false);
    // Changing the scale of the decimal column from 2 to 3 counts as a structure change.
    price.SetScale(3);
    EXPECT_TRUE(price.StructureChanged);

    // SetDataType on a fresh column resets the sizes from the type: nchar gives length 45, while
    // decimal gives length 9, precision 38 and scale 0, not the type's 38.
    TZanColumn n;
    n.SetDataType(types["nchar"]);
    EXPECT_EQ(n.Length(), 45);
    n.SetDataType(types["decimal"]);
    EXPECT_EQ(n.Length(), 9);
    EXPECT_EQ(n.Precision(), 38);
    EXPECT_EQ(n.Scale(), 0);
    EXPECT_EQ(types["decimal"]->MaxScale, 38) << "the scale of a decimal may go up to its precision";
    n.SetAllowNulls(false);
    n.SetIdentity(true);
    n.SetAllowNulls(true);
    EXPECT_FALSE(n.Identity()) << "a nullable column cannot be an identity";
}

} // namespace
