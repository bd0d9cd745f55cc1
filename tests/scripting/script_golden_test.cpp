// The script of one object of each kind, as the explorers' script pages ask for it, and the flags
// that change it.
#include <gtest/gtest.h>

#include "platform/dmo/script_text.h"
#include "platform/dmo/scripter.h"
#include "script_test_support.h"

using namespace tessaly;
using T = dmo::ScriptObjectType;

namespace {

const QString kTiny = QStringLiteral(R"sql(EXEC sp_addtype code5, 'char(5)', 'NOT NULL'
GO
CREATE RULE r_code AS @c LIKE '[A-Z]%'
GO
CREATE DEFAULT d_zero AS 0
GO
CREATE TABLE dbo.Items (
    id int IDENTITY(7, 2) NOT NULL CONSTRAINT PK_Items PRIMARY KEY,
    code code5,
    qty int NULL CONSTRAINT CK_Items_qty CHECK (qty >= 0),
    price money NOT NULL CONSTRAINT DF_Items_price DEFAULT 0,
    total AS (qty * price)
)
CREATE INDEX IX_Items_code ON dbo.Items (code)
CREATE TABLE dbo.Lines (item int NOT NULL CONSTRAINT FK_Lines_Items REFERENCES dbo.Items (id) ON DELETE CASCADE, n smallint NOT NULL)
GO
EXEC sp_bindrule 'r_code', 'Items.code'
EXEC sp_bindefault 'd_zero', 'Items.qty'
GO
CREATE VIEW dbo.CheapItems AS SELECT id FROM dbo.Items WHERE price < 1
GO
CREATE PROCEDURE dbo.CountItems AS SELECT count(*) FROM dbo.Items
GO
CREATE FUNCTION dbo.Twice (@v int) RETURNS int AS BEGIN RETURN @v * 2 END
GO
CREATE TRIGGER dbo.trItems ON dbo.Items FOR DELETE AS SET NOCOUNT ON
GO
EXEC sp_addrole 'readers'
EXEC sp_grantdbaccess 'tiny_login', 'tiny_user'
EXEC sp_addrolemember 'readers', 'tiny_user'
GO
)sql");

class ScriptGolden : public test::ScriptSandbox {
protected:
    void SetUp() override
    {
        ScriptSandbox::SetUp();
        exec(QStringLiteral("master"), QStringLiteral("EXEC sp_addlogin N'tiny_login', N'Tiny#Pw1'\nCREATE DATABASE Tiny"));
        exec(QStringLiteral("Tiny"), kTiny);
    }

    QString script(T type, const QString& name, qint64 flags = dmo::ScriptFlag::WindowDefault)
    {
        return dmo::ScriptObject(dmo::DatabaseContext{connection, QStringLiteral("Tiny")},
                                 dmo::ScriptTarget{type, QString(), name}, flags);
    }
};

TEST_P(ScriptGolden, OneObjectOfEachKind)
{
    const struct {
        T type;
        const char* name;
        const char* expected;
    } cases[] = {
        {T::Table, "Items",
         "IF OBJECT_ID(N'[dbo].[Items]') IS NULL\n"
         "CREATE TABLE [dbo].[Items] (\n"
         "    [id] int IDENTITY (7, 2) NOT NULL,\n"
         "    [code] [code5] NOT NULL,\n"
         "    [qty] int NULL CONSTRAINT [CK_Items_qty] CHECK (qty >= 0),\n"
         "    [price] money NOT NULL CONSTRAINT [DF_Items_price] DEFAULT (0),\n"
         "    [total] AS (qty * price),\n"
         "    CONSTRAINT [PK_Items] PRIMARY KEY CLUSTERED ([id])\n"
         ")\nGO\n"
         "IF NOT EXISTS (SELECT * FROM dbo.sysindexes WHERE id = OBJECT_ID(N'[dbo].[Items]') AND name = N'IX_Items_code')\n"
         "CREATE NONCLUSTERED INDEX [IX_Items_code] ON [dbo].[Items] ([code])\nGO\n"
         "EXEC sp_bindrule N'[dbo].[r_code]', N'[dbo].[Items].[code]'\nGO\n"
         "EXEC sp_bindefault N'[dbo].[d_zero]', N'[dbo].[Items].[qty]'\nGO\n"},
        {T::Table, "Lines",
         "IF OBJECT_ID(N'[dbo].[Lines]') IS NULL\n"
         "CREATE TABLE [dbo].[Lines] (\n    [item] int NOT NULL,\n    [n] smallint NOT NULL\n)\nGO\n"
         "IF OBJECT_ID(N'[dbo].[FK_Lines_Items]') IS NULL\n"
         "ALTER TABLE [dbo].[Lines] ADD CONSTRAINT [FK_Lines_Items] FOREIGN KEY ([item]) REFERENCES [dbo].[Items] ([id]) "
         "ON DELETE CASCADE\nGO\n"},
        {T::View, "CheapItems",
         "IF OBJECT_ID(N'[dbo].[CheapItems]') IS NULL\n"
         "EXEC (N'CREATE VIEW dbo.CheapItems AS SELECT id FROM dbo.Items WHERE price < 1')\nGO\n"},
        {T::StoredProcedure, "CountItems",
         "IF OBJECT_ID(N'[dbo].[CountItems]') IS NULL\n"
         "EXEC (N'CREATE PROCEDURE dbo.CountItems AS SELECT count(*) FROM dbo.Items')\nGO\n"},
        {T::UserDefinedFunction, "Twice",
         "IF OBJECT_ID(N'[dbo].[Twice]') IS NULL\n"
         "EXEC (N'CREATE FUNCTION dbo.Twice (@v int) RETURNS int AS BEGIN RETURN @v * 2 END')\nGO\n"},
        {T::Trigger, "trItems",
         "IF OBJECT_ID(N'[dbo].[trItems]') IS NULL\n"
         "EXEC (N'CREATE TRIGGER dbo.trItems ON dbo.Items FOR DELETE AS SET NOCOUNT ON')\nGO\n"},
        {T::Rule, "r_code",
         "IF OBJECT_ID(N'[dbo].[r_code]') IS NULL\nEXEC (N'CREATE RULE r_code AS @c LIKE ''[A-Z]%''')\nGO\n"},
        {T::Default, "d_zero", "IF OBJECT_ID(N'[dbo].[d_zero]') IS NULL\nEXEC (N'CREATE DEFAULT d_zero AS 0')\nGO\n"},
        {T::UserDefinedDatatype, "code5",
         "IF NOT EXISTS (SELECT * FROM dbo.systypes WHERE name = N'code5')\n"
         "EXEC sp_addtype N'code5', N'char(5)', N'NOT NULL'\nGO\n"},
        {T::Role, "readers",
         "IF NOT EXISTS (SELECT * FROM dbo.sysusers WHERE name = N'readers')\nEXEC sp_addrole N'readers'\nGO\n"},
        {T::User, "tiny_user",
         "IF NOT EXISTS (SELECT * FROM dbo.sysusers WHERE name = N'tiny_user')\n"
         "EXEC sp_grantdbaccess N'tiny_login', N'tiny_user'\nGO\n"
         "IF NOT EXISTS (SELECT * FROM dbo.sysmembers WHERE memberuid = USER_ID(N'tiny_user') AND groupuid = "
         "USER_ID(N'readers'))\nEXEC sp_addrolemember N'readers', N'tiny_user'\nGO\n"},
        {T::Table, "NoSuchTable", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(script(c.type, QString::fromUtf8(c.name)).toStdString(), c.expected) << c.name;
}

TEST_P(ScriptGolden, DatabaseFromItsFiles)
{
    QString text = script(T::Database, QString());
    text.replace(folder(), QStringLiteral("<folder>"));
    EXPECT_EQ(text.toStdString(),
              "IF NOT EXISTS (SELECT * FROM master.dbo.sysdatabases WHERE name = N'Tiny')\n"
              "CREATE DATABASE [Tiny]\nON PRIMARY\n"
              "(NAME = N'Tiny', FILENAME = N'<folder>/Tiny.mdf', SIZE = 1MB, MAXSIZE = UNLIMITED, FILEGROWTH = 10%)\n"
              "LOG ON (NAME = N'Tiny_log', FILENAME = N'<folder>/Tiny_log.ldf', SIZE = 512KB, MAXSIZE = UNLIMITED, "
              "FILEGROWTH = 10%)\nGO\n");
}

TEST_P(ScriptGolden, FlagsChooseWhatIsWritten)
{
    using namespace dmo::ScriptFlag;
    // the creation text alone: no test, no owner, no keys, no index, no binding
    EXPECT_EQ(script(T::Table, QStringLiteral("Items"), PrimaryObject).toStdString(),
              "CREATE TABLE [Items] (\n    [id] int IDENTITY (7, 2) NOT NULL,\n    [code] [code5] NOT NULL,\n"
              "    [qty] int NULL CONSTRAINT [CK_Items_qty] CHECK (qty >= 0),\n"
              "    [price] money NOT NULL CONSTRAINT [DF_Items_price] DEFAULT (0),\n    [total] AS (qty * price)\n)\nGO\n");
    // declared constraints of one sort only; triggers after the table
    const QString checksOnly = script(T::Table, QStringLiteral("Items"), PrimaryObject | DRIChecks | Triggers);
    EXPECT_TRUE(checksOnly.contains(QStringLiteral("CHECK (qty >= 0)")));
    EXPECT_FALSE(checksOnly.contains(QStringLiteral("DEFAULT")));
    EXPECT_TRUE(checksOnly.contains(QStringLiteral("CREATE TRIGGER dbo.trItems")));
    EXPECT_FALSE(script(T::Table, QStringLiteral("Lines"), PrimaryObject | NoDRI).contains(QStringLiteral("FOREIGN KEY")));
    // a module without the existence test is its text as the server keeps it
    EXPECT_EQ(script(T::View, QStringLiteral("CheapItems"), PrimaryObject).toStdString(),
              "CREATE VIEW dbo.CheapItems AS SELECT id FROM dbo.Items WHERE price < 1\nGO\n");
}

TEST_P(ScriptGolden, OneObjectReadsTheCatalogueInTwoRoundTrips)
{
    dmo::Scripter scripter(dmo::DatabaseContext{connection, QStringLiteral("Tiny")});
    scripter.LoadFor({{T::Table, QString(), QStringLiteral("Lines")}});
    EXPECT_EQ(scripter.Catalogue().RoundTrips(), 2);
    // the referenced table's columns came along for the foreign key
    EXPECT_TRUE(scripter.Script({T::Table, QString(), QStringLiteral("Lines")}, dmo::ScriptFlag::WindowDefault)
                    .contains(QStringLiteral("REFERENCES [dbo].[Items] ([id])")));
}

INSTANTIATE_TEST_SUITE_P(Transports, ScriptGolden, ::testing::ValuesIn(sandbox::test::transportValues()),
                         sandbox::test::TransportNamer());

TEST(ScriptText, RedundantOuterParenthesesOfStoredExpressions)
{
    const struct {
        const char* stored;
        const char* written;
    } cases[] = {
        {"(([id] + 1))", "([id] + 1)"},
        {"([id] + 1)", "([id] + 1)"},
        {"((a) + (b))", "((a) + (b))"},
        {"(('(' + b))", "('(' + b)"},
        {"(([a)]] + 1))", "([a)]] + 1)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dmo::script_text::unwrapDoubleParentheses(QString::fromUtf8(c.stored)).toStdString(), c.written)
            << c.stored;
}

} // namespace
