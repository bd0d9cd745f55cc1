// Scripts of whole databases run into empty databases on the sandbox, on both transports: the copy
// scripts to the same text and its catalogue agrees with the original's.
#include <gtest/gtest.h>

#include "harbour_install.h"
#include "platform/dmo/quoting.h"
#include "sandbox/demo/demo.h"
#include "script_test_support.h"

using namespace tessaly;
using tessaly::test::ScriptSandbox;

namespace {

// The catalogue by names, so that two databases can be compared whatever their object ids.
const QStringList kCatalogueQueries{
    QStringLiteral("SELECT o.name, o.type, USER_NAME(o.uid), ISNULL(p.name, N'') FROM sysobjects o "
                   "LEFT JOIN sysobjects p ON p.id = o.parent_obj WHERE o.type <> 'S' AND o.id > 100 "
                   "ORDER BY o.name, o.type"),
    QStringLiteral("SELECT o.name, c.name, c.colid, c.xtype, t.name, c.length, c.xprec, c.xscale, c.isnullable, "
                   "c.iscomputed, ISNULL(d.name, N''), ISNULL(r.name, N''), c.colstat FROM syscolumns c "
                   "JOIN sysobjects o ON o.id = c.id JOIN systypes t ON t.xusertype = c.xusertype "
                   "LEFT JOIN sysobjects d ON d.id = c.cdefault LEFT JOIN sysobjects r ON r.id = c.domain "
                   "WHERE o.type <> 'S' AND o.id > 100 ORDER BY o.name, c.colid"),
    QStringLiteral("SELECT o.name, i.name, i.indid, i.status, i.keycnt FROM sysindexes i "
                   "JOIN sysobjects o ON o.id = i.id WHERE o.type = 'U' ORDER BY o.name, i.indid"),
    QStringLiteral("SELECT o.name, i.name, c.name, k.keyno FROM sysindexkeys k JOIN sysobjects o ON o.id = k.id "
                   "JOIN sysindexes i ON i.id = k.id AND i.indid = k.indid "
                   "JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid WHERE o.type = 'U' "
                   "ORDER BY o.name, i.name, k.keyno"),
    QStringLiteral("SELECT c.name, f.name, r.name, k.fkey, k.rkey, k.keyno FROM sysforeignkeys k "
                   "JOIN sysobjects c ON c.id = k.constid JOIN sysobjects f ON f.id = k.fkeyid "
                   "JOIN sysobjects r ON r.id = k.rkeyid ORDER BY c.name, k.keyno"),
    QStringLiteral("SELECT t.name, t.xtype, t.length, t.xprec, t.xscale, t.allownulls, ISNULL(d.name, N''), "
                   "ISNULL(r.name, N'') FROM systypes t LEFT JOIN sysobjects d ON d.id = t.tdefault "
                   "LEFT JOIN sysobjects r ON r.id = t.domain WHERE t.xusertype > 256 ORDER BY t.name"),
    QStringLiteral("SELECT u.name, u.issqlrole, ISNULL(SUSER_SNAME(u.sid), N'') FROM sysusers u ORDER BY u.name"),
    QStringLiteral("SELECT USER_NAME(m.memberuid), USER_NAME(m.groupuid) FROM sysmembers m ORDER BY 1, 2"),
};

class ScriptRoundTrip : public ScriptSandbox {
protected:
    // Scripts `database` with its CREATE DATABASE, runs the script as `copy`, and checks that the
    // copy scripts to the same text and has the same catalogue.
    void roundTrip(const QString& database, const QString& copy)
    {
        dmo::Scripter original(dmo::DatabaseContext{connection, database});
        original.LoadAll();
        dmo::ScriptRequest request = test::everyObject(original);
        request.database = true;
        const QString script = dmo::GenerateScript(original, request);
        ASSERT_FALSE(script.isEmpty());

        QString copyScript = script;
        copyScript.replace(database, copy);
        const QStringList batches = test::splitBatches(copyScript);
        ASSERT_FALSE(batches.isEmpty());
        ASSERT_NO_FATAL_FAILURE(exec(QStringLiteral("master"), batches.first())); // CREATE DATABASE
        ASSERT_NO_FATAL_FAILURE(exec(copy, batches.mid(1).join(QStringLiteral("\nGO\n"))));

        dmo::Scripter rebuilt(dmo::DatabaseContext{connection, copy});
        rebuilt.LoadAll();
        dmo::ScriptRequest again = test::everyObject(rebuilt);
        again.database = true;
        EXPECT_EQ(dmo::GenerateScript(rebuilt, again).toStdString(), copyScript.toStdString());
        for (const QString& query : kCatalogueQueries)
            EXPECT_EQ(rows(copy, query).join(QLatin1Char('\n')).toStdString(),
                      rows(database, query).join(QLatin1Char('\n')).toStdString())
                << query.toStdString();
    }
};

TEST_P(ScriptRoundTrip, DemoDatabaseRebuildsFromItsScript)
{
    QString error;
    ASSERT_TRUE(sandbox::runDemoScript(connection->session(), &error)) << error.toStdString();
    roundTrip(sandbox::demoDatabaseName(), QStringLiteral("GreenfieldCopy"));
}

TEST_P(ScriptRoundTrip, InstallScriptDatabaseRebuildsFromItsScript)
{
    exec(QStringLiteral("master"), QStringLiteral("EXEC sp_addlogin N'harbour_login', N'Harbour#Pw1'\n"
                                                  "CREATE DATABASE Harbour"));
    exec(QStringLiteral("Harbour"), harbourInstallScript());
    roundTrip(QStringLiteral("Harbour"), QStringLiteral("HarbourCopy"));
}

// Names that break naive quoting, as tables, columns, constraints, indexes, views, procedures and types.
TEST_P(ScriptRoundTrip, HostileNamesScriptAndRunCleanly)
{
    const QString longName = QString(122, QLatin1Char('L')) + QStringLiteral("]'[ é表");
    ASSERT_EQ(longName.size(), 128);
    const QString table = dmo::QuoteName(QStringLiteral("a]b"));
    const QString key = dmo::QuoteName(QStringLiteral("x';DROP TABLE t--"));
    const QString bracket = dmo::QuoteName(QStringLiteral("["));
    const QString unicode = dmo::QuoteName(QStringLiteral("Ünïcødé 表"));
    exec(QStringLiteral("master"), QStringLiteral("CREATE DATABASE [Hostile db]"));
    exec(QStringLiteral("Hostile db"),
         QStringLiteral("EXEC sp_addtype N't]y''pe', 'varchar(5)', 'NULL'\n"
                        "CREATE TABLE %1 (%2 int NOT NULL CONSTRAINT [pk a]]b] PRIMARY KEY, %3 nvarchar(10) NULL "
                        "CONSTRAINT [df '] DEFAULT (N'it''s'), %4 int NULL CONSTRAINT [ck \"q\"] CHECK (%4 > 0), "
                        "[typed] [t]]y'pe] NULL)\n"
                        "CREATE TABLE %5 ([id] int NOT NULL PRIMARY KEY, [ref] int NULL CONSTRAINT [fk ]]] "
                        "REFERENCES %1 (%2))\n"
                        "CREATE INDEX [ix \"a]]b\"] ON %1 (%3)\n"
                        "GO\n"
                        "CREATE VIEW [v ]] '1] AS SELECT %3 AS [c'1] FROM %1\n"
                        "GO\n"
                        "CREATE PROCEDURE [p;--] @a int AS SELECT 'x'';--' AS [t]\n"
                        "GO\n"
                        // a text whose lines would end a batch early and run a DROP
                        "DECLARE @s nvarchar(400)\n"
                        "SET @s = N'CREATE PROCEDURE [p go] AS /*' + NCHAR(10) + N'GO' + NCHAR(10) + N'DROP TABLE %1'"
                        " + NCHAR(10) + N'  go 2 -- again' + NCHAR(10) + N'*/ SELECT 1'\n"
                        "EXEC (@s)\n"
                        "GO\n")
             .arg(table, key, bracket, unicode, dmo::QuoteName(longName)));
    roundTrip(QStringLiteral("Hostile db"), QStringLiteral("Hostile db copy"));
    const QString script = test::scriptOfDatabase(connection, QStringLiteral("Hostile db"));
    EXPECT_TRUE(script.contains(dmo::QuoteQualified(QStringLiteral("dbo"), longName)));
    EXPECT_TRUE(script.contains(QStringLiteral("CONSTRAINT [df '] DEFAULT (N'it''s')")));
    EXPECT_TRUE(script.contains(QStringLiteral("EXEC (N'CREATE PROCEDURE [p go] AS /*\nG' + N'O\nDROP TABLE")));
}

INSTANTIATE_TEST_SUITE_P(Transports, ScriptRoundTrip, ::testing::ValuesIn(sandbox::test::transportValues()),
                         sandbox::test::TransportNamer());

} // namespace
