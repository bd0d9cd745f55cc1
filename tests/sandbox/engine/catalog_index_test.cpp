// The engine's own indexes on the catalogue tables: everyday batches look catalogue rows up through
// them instead of building a throwaway index each time, and a database made without them gets them
// when it is opened.
#include <mutex>
#include <sqlite3.h>
#include <QFile>
#include <QStringList>

#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::sandbox::test {
namespace {

// SQLite reports each automatic index it plans through its log, which must be set up before the
// library starts: hence at load time.
std::mutex logMutex;
QStringList automaticIndexes;

void collectLog(void*, int code, const char* message)
{
    if (code != SQLITE_WARNING_AUTOINDEX)
        return;
    std::lock_guard lock(logMutex);
    automaticIndexes.append(QString::fromUtf8(message));
}

const int logConfigured = sqlite3_config(SQLITE_CONFIG_LOG, collectLog, nullptr);

QStringList takeCatalogueIndexes()
{
    std::lock_guard lock(logMutex);
    QStringList onCatalogue;
    for (const QString& m : std::as_const(automaticIndexes))
        if (m.startsWith(QLatin1String("automatic index on sys")))
            onCatalogue.append(m);
    automaticIndexes.clear();
    return onCatalogue;
}

QStringList engineIndexes(const QString& file)
{
    sqlite3* db = nullptr;
    QStringList names;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '#tessaly!_ix!_%' ESCAPE '!' ORDER BY name",
                           -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            names.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return names;
}

// The log is this process's: the engine runs in it on the in-process transport only.
class CatalogIndexTest : public SandboxFixture {};
class CatalogIndexOnOpenTest : public SandboxFixture {};

TEST_P(CatalogIndexTest, EverydayBatchesBuildNoThrowawayIndexOnTheCatalogue)
{
    ASSERT_EQ(logConfigured, SQLITE_OK) << "SQLite started before its log could be set up";
    auto sa = connect();
    const char* setup[] = {
        "CREATE DATABASE shop",
        "USE shop",
        "CREATE TABLE items (id int IDENTITY PRIMARY KEY, name varchar(20) DEFAULT 'new', kind char(2))",
        "CREATE TABLE moves (item int REFERENCES items (id), qty int)",
        "CREATE TRIGGER items_kind ON items FOR INSERT AS UPDATE items SET kind = 'N' WHERE kind IS NULL",
        "CREATE VIEW named AS SELECT id, name FROM items",
        "CREATE PROCEDURE add_item @name varchar(20) AS INSERT items (name) VALUES (@name)",
        "EXEC sp_adduser guest",
    };
    for (const char* batch : setup)
        run(*sa, QString::fromLatin1(batch));
    takeCatalogueIndexes();

    const char* everyday[] = {
        "INSERT items (name) VALUES ('pen')",
        "EXEC add_item 'ink'",
        "INSERT moves VALUES (1, 3)",
        "UPDATE items SET name = 'pencil' WHERE id = 1",
        "SELECT i.name, m.qty FROM items i JOIN moves m ON m.item = i.id",
        "SELECT * FROM named",
        "SELECT COUNT(*) FROM items",
        "SELECT OBJECT_ID('items'), COL_LENGTH('items', 'name'), USER_NAME(), IS_MEMBER('db_owner')",
        "DELETE FROM moves",
        "EXEC sp_help 'items'",
    };
    for (const char* batch : everyday) {
        const auto r = run(*sa, QString::fromLatin1(batch));
        EXPECT_TRUE(errorNumbers(r).isEmpty()) << batch << ": " << r.errorText().toStdString();
        EXPECT_EQ(takeCatalogueIndexes(), QStringList()) << batch;
    }
    // the log does report one: a join on columns nothing indexes
    run(*sa, QStringLiteral("SELECT COUNT(*) FROM sysobjects o JOIN syscolumns c ON c.xprec = o.info"));
    EXPECT_FALSE(takeCatalogueIndexes().isEmpty());
}

TEST_P(CatalogIndexOnOpenTest, ADatabaseWithoutThemGetsThemWhenOpened)
{
    auto sa = connect();
    run(*sa, QStringLiteral("CREATE DATABASE shop"));
    const QString file = folder() + QStringLiteral("/shop.mdf");
    const QStringList made = engineIndexes(file);
    EXPECT_TRUE(made.contains(QStringLiteral("#tessaly_ix_sysobjects_name"))) << made.join(u' ').toStdString();

    ASSERT_TRUE(errorNumbers(run(*sa, QStringLiteral("EXEC sp_detach_db 'shop'"))).isEmpty());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        for (const QString& name : made)
            sqlite3_exec(db, QStringLiteral("DROP INDEX \"%1\"").arg(name).toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ASSERT_EQ(engineIndexes(file), QStringList());

    const auto attached = run(*sa, QStringLiteral("EXEC sp_attach_db 'shop', '%1'").arg(file));
    ASSERT_TRUE(errorNumbers(attached).isEmpty()) << attached.errorText().toStdString();
    EXPECT_EQ(run(*sa, QStringLiteral("SELECT COUNT(*) FROM shop..sysobjects WHERE name = 'SYSOBJECTS'")).scalar().toInt(), 1);
    EXPECT_EQ(engineIndexes(file), made);
}

INSTANTIATE_TEST_SUITE_P(Transports, CatalogIndexTest, ::testing::Values(Transport::InProcess), TransportNamer());
INSTANTIATE_TEST_SUITE_P(Transports, CatalogIndexOnOpenTest, ::testing::ValuesIn(transportValues()), TransportNamer());

} // namespace
} // namespace tessaly::sandbox::test
