// The engine through sql::Session: logins, parameters, procedures, bulk copy, cancel and time-outs,
// concurrent writers, hostile text, and durability of committed work when the process dies.
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <sqlite3.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

#include "platform/sql/collected_result.h"
#include "sandbox/engine/instance.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/support/sandbox_fixture.h"
#include "sandbox/support/script_runner.h"

namespace tessaly::sandbox::test {
namespace {

// Tests on a fixture instance, once per transport.
class SessionTest : public SandboxFixture {};

// Copies a folder tree, hidden entries included. An ASSERT on a failed copy returns only from the
// current call, so the parent folder's loop carries on.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else
            ASSERT_TRUE(QFile::copy(entry.filePath(), target)) << entry.filePath().toStdString();
    }
}

// Every database file of an instance (its log aside) with its contents.
QMap<QString, QByteArray> databaseFiles(const QString& folder)
{
    // Only the top level is read, so the LOG and Backup subfolders are left out; a file that
    // cannot be opened is skipped rather than failing.
    QMap<QString, QByteArray> files;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(entry.filePath());
        if (f.open(QIODevice::ReadOnly))
            files.insert(entry.fileName(), f.readAll());
    }
    return files;
}

TEST_P(SessionTest, LoginsAreCheckedAndLogged)
{
    // A wrong password throws sql::Error carrying exactly one message, 18456 with the login-failed
    // text.
    try {
        connect(QStringLiteral("sa"), QStringLiteral("wrong"));
        FAIL() << "a wrong password was accepted";
    } catch (const sql::Error& e) {
        ASSERT_EQ(e.messages().size(), 1);
        EXPECT_EQ(e.messages().first().number, 18456);
        EXPECT_EQ(e.messages().first().text, QStringLiteral("Login failed for user 'sa'."));
    }
    // An unknown login is refused the same way.
    EXPECT_THROW(connect(QStringLiteral("nobody"), QStringLiteral("x")), sql::Error);
    auto sa = connect();
    run(*sa, QStringLiteral("EXEC sp_addlogin 'ann', 'S3cret!', 'master'"));
    // The login is given as ANN but reported as ann, so login names match without regard to case.
    auto ann = connect(QStringLiteral("ANN"), QStringLiteral("S3cret!"));
    EXPECT_EQ(ann->loginName(), QStringLiteral("ann"));
    const auto roles = run(*ann, QStringLiteral("SELECT IS_SRVROLEMEMBER('sysadmin'), SUSER_SNAME()"));
    ASSERT_EQ(roles.resultSets.size(), 1);
    EXPECT_EQ(roles.resultSets[0].rows[0][0].toInt(), 0);
    EXPECT_EQ(roles.resultSets[0].rows[0][1].toString(), QStringLiteral("ann"));
    // the password is stored as a salted hash, never as text
    const auto stored = run(*sa, QStringLiteral("SELECT CAST(password AS varchar(200)) FROM master..syslogins WHERE name = 'ann'"));
    EXPECT_FALSE(stored.scalar().toString().contains(QStringLiteral("S3cret!")));
    EXPECT_TRUE(stored.scalar().toString().startsWith(QStringLiteral("pbkdf2-sha256$")));
    // ERRORLOG in the LOG subfolder records the failed and the successful login, never the
    // password.
    QFile log(folder() + QStringLiteral("/LOG/ERRORLOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("Login failed for user 'sa'."));
    EXPECT_TRUE(text.contains("Login succeeded for user 'ann'."));
    EXPECT_FALSE(text.contains("S3cret!"));
}

// Parameters, output values, batch-local variables and procedure calls through sql::Session.
TEST_P(SessionTest, ParametersAndProcedures)
{
    auto s = connect();
    QList<sql::Parameter> params;
    // Only @o carries true in its last field, a type of TypeId::Int and 4; it is the one output
    // read back.
    params.append(sql::Parameter{QStringLiteral("@a"), QVariant(41), 0, 0, 0, 0, false});
    // The text looks like SQL but comes back unchanged as column n, so it was passed as a value.
    params.append(sql::Parameter{QStringLiteral("@name"), QVariant(QStringLiteral("x';DROP TABLE t--")), 0, 0, 0, 0, false});
    params.append(sql::Parameter{QStringLiteral("@o"), QVariant(), sql::TypeId::Int, 4, 0, 0, true});
    sql::CollectedResult r;
    s->execute(QStringLiteral("SELECT @o = @a + 1 SELECT @name AS n"), params, r);
    EXPECT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    ASSERT_EQ(r.outputs.size(), 1);
    EXPECT_EQ(r.outputs[0].first, QStringLiteral("@o"));
    EXPECT_EQ(r.outputs[0].second.toInt(), 42);
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(r.resultSets[0].rows[0][0].toString(), QStringLiteral("x';DROP TABLE t--"));
    ASSERT_TRUE(r.status.has_value()) << "a parameterised statement runs as sp_executesql, whose status is 0";
    EXPECT_EQ(*r.status, 0);

    // variables live for one batch or one parameterised call: none of them leaks into the next
    for (const QString& batch : {QStringLiteral("DECLARE @a int SET @a = 7 SELECT @a"), QStringLiteral("DECLARE @a varchar(3) SELECT @a = 'abc' SELECT @a")}) {
        sql::CollectedResult b;
        s->execute(batch, b);
        EXPECT_FALSE(b.hasErrors()) << batch.toStdString() << ": " << b.errorText().toStdString();
        sql::CollectedResult p;
        s->execute(QStringLiteral("DECLARE @o int SELECT @a + 1"), {params[0]}, p);
        EXPECT_FALSE(p.hasErrors()) << p.errorText().toStdString();
        ASSERT_EQ(p.resultSets.size(), 1);
        EXPECT_EQ(p.resultSets[0].rows[0][0].toInt(), 42);
    }
    sql::CollectedResult after;
    // DECLARE @o in a plain batch succeeds only if no @o from the earlier output parameter
    // remains.
    s->execute(QStringLiteral("DECLARE @o int SELECT @o = 1 SELECT @o"), after);
    EXPECT_FALSE(after.hasErrors()) << after.errorText().toStdString();

    sql::CollectedResult roles;
    // sp_helsrvrole is called as a procedure; it returns one set of 8 rows and status 0.
    s->callProcedure(QStringLiteral("sp_helpsrvrole"), {}, roles);
    ASSERT_EQ(roles.resultSets.size(), 1);
    EXPECT_EQ(roles.resultSets[0].rows.size(), 8);
    ASSERT_TRUE(roles.status.has_value());
    EXPECT_EQ(*roles.status, 0);

    sql::CollectedResult missing;
    // An unknown procedure does not throw: it comes back as a single message 2812 in the result.
    s->callProcedure(QStringLiteral("sp_no_such_thing"), {}, missing);
    ASSERT_EQ(missing.messages.size(), 1);
    EXPECT_EQ(missing.messages[0].number, 2812);
}

// Row source over an in-memory list; `at` is the read position, which tests set back to 0 to send
// the same rows again.
class Rows : public sql::BulkRowSource {
public:
    QList<QList<QVariant>> rows;
    int at = 0;
    bool next(QList<QVariant>& row) override
    {
        if (at >= rows.size())
            return false;
        // Copies the current row and then advances, so next() returns false once every row has
        // been handed out.
        row = rows[at++];
        return true;
    }
};

// Values at the edge of each type, 38 digits with no scale, 28 plus 10 digits, and the most
// negative money value, must come back with the same text.
TEST_P(SessionTest, BulkInsertKeepsExactNumbers)
{
    auto s = connect();
    run(*s, QStringLiteral("CREATE TABLE x (big decimal(38,0) NOT NULL, fine decimal(38,10) NOT NULL, m money NOT NULL)"));
    const QStringList texts = {QStringLiteral("-12345678901234567890123456789012345678"),
                               QStringLiteral("1234567890123456789012345678.0123456789"), QStringLiteral("-922337203685477.5808")};
    Rows rows;
    QList<QVariant> row;
    for (const QString& t : texts)
        row.append(QVariant::fromValue(sql::Decimal::fromString(t)));
    rows.rows = {row};
    // bulkInsert returns the number of rows it stored, here 1, with default options.
    EXPECT_EQ(s->bulkInsert(QStringLiteral("x"), rows, {}), 1);
    const auto r = run(*s, QStringLiteral("SELECT big, fine, m FROM x"));
    ASSERT_EQ(r.resultSets.size(), 1);
    ASSERT_EQ(r.resultSets[0].rows.size(), 1);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(r.resultSets[0].rows[0][i].value<sql::Decimal>().toString(), texts[i]);
}

TEST_P(SessionTest, SqlVariantKeepsEachBaseValue)
{
    auto s = connect();
    run(*s, QStringLiteral("CREATE TABLE v (id int NOT NULL, x sql_variant NULL)"));
    // Four base types in one sql_variant column: int, nvarchar, varbinary and float.
    run(*s, QStringLiteral("INSERT INTO v VALUES (1, 42), (2, N'h\u00e9llo'), (3, 0x0102), (4, 2.5E0)"));
    const auto r = run(*s, QStringLiteral("SELECT x, CAST(id AS sql_variant) AS c FROM v ORDER BY id"));
    ASSERT_EQ(r.resultSets.size(), 1);
    const auto& set = r.resultSets[0];
    ASSERT_EQ(set.columns.size(), 2);
    EXPECT_EQ(set.columns[0].typeId, sql::TypeId::SqlVariant);
    EXPECT_EQ(set.columns[1].typeId, sql::TypeId::SqlVariant);
    ASSERT_EQ(set.rows.size(), 4);
    if (transport() != Transport::InProcess)
        return; // db-lib hands a sql_variant over as its raw bytes
    EXPECT_EQ(set.rows[0][0].toLongLong(), 42);
    EXPECT_EQ(set.rows[1][0], QVariant(QString::fromUtf8("h\u00e9llo")));
    EXPECT_EQ(set.rows[2][0], QVariant(QByteArray("\x01\x02", 2)));
    EXPECT_EQ(set.rows[3][0].toDouble(), 2.5);
    // CAST(id AS sql_variant) on the fourth row keeps the integer 4.
    EXPECT_EQ(set.rows[3][1].toLongLong(), 4);
}

TEST_P(SessionTest, SqlVariantDecimalsAndDatesKeepTheirBaseType)
{
    auto s = connect();
    run(*s, QStringLiteral("CREATE TABLE vd (id int NOT NULL, x sql_variant NULL)"));
    // A 29-digit decimal, a datetime with half a second and a money value, each stored as
    // sql_variant.
    run(*s, QStringLiteral("INSERT INTO vd VALUES (1, 12345678901234567890.123456789), (2, CAST('2024-02-29 13:45:10.5' AS datetime)), "
                           "(3, CAST(1.5 AS money))"));
    const auto r = run(*s, QStringLiteral("DECLARE @v sql_variant SET @v = CAST(-0.5 AS decimal(9,3)) "
                                          "SELECT x FROM vd ORDER BY id SELECT @v AS v"));
    ASSERT_EQ(r.resultSets.size(), 2);
    ASSERT_EQ(r.resultSets[0].rows.size(), 3);
    EXPECT_EQ(r.resultSets[0].columns[0].typeId, sql::TypeId::SqlVariant);
    if (transport() != Transport::InProcess)
        return; // db-lib hands a sql_variant over as its raw bytes
    const auto& rows = r.resultSets[0].rows;
    ASSERT_TRUE(rows[0][0].canConvert<sql::Decimal>());
    EXPECT_EQ(rows[0][0].value<sql::Decimal>().toString(), QStringLiteral("12345678901234567890.123456789"));
    // The half second comes back as .500 milliseconds.
    EXPECT_EQ(rows[1][0].toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), QStringLiteral("2024-02-29 13:45:10.500"));
    // Money keeps four decimal places, so 1.5 reads as 1.5000.
    EXPECT_EQ(rows[2][0].value<sql::Decimal>().toString(), QStringLiteral("1.5000"));
    // The variable's decimal(9,3) keeps its scale, so -0.5 reads as -0.500.
    EXPECT_EQ(r.resultSets[1].rows[0][0].value<sql::Decimal>().toString(), QStringLiteral("-0.500"));
}

TEST_P(SessionTest, FloatingDecimalColumnsOfAnOlderDatabaseBecomeExact)
{
    QString file, schema;
    {
        auto s = connect();
        run(*s, QStringLiteral("CREATE DATABASE olddec"));
        run(*s, QStringLiteral("CREATE TABLE olddec..t (id int NOT NULL PRIMARY KEY, d decimal(9,2) NULL, m money NULL, s smallmoney NULL) "
                               "CREATE INDEX ix_d ON olddec..t (d) "
                               "INSERT INTO olddec..t VALUES (1, 12.35, 3.5, 1.25), (2, -0.1, 922337203685.4775, NULL), (3, NULL, 0, 0)"));
        // The database's file name and dbid are read so the file can be opened directly; "d" plus
        // the dbid becomes the schema name for ATTACH.
        const auto r = run(*s, QStringLiteral("SELECT filename, dbid FROM master..sysdatabases WHERE name = 'olddec'"));
        ASSERT_EQ(r.resultSets.size(), 1);
        // Trimmed before use as a path.
        file = r.resultSets[0].rows[0][0].toString().trimmed();
        schema = QStringLiteral("d%1").arg(r.resultSets[0].rows[0][1].toInt());
    }
    // write the table as an earlier sandbox did: floating-point columns holding doubles
    sqlite3* raw = nullptr;
    // An in-memory SQLite connection, used only to attach the database file and rewrite it.
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // Rewrites the stored table definition, swapping the decimal_text and money_text column types
    // for decimal_real and money_real; detaching and attaching again makes SQLite read the edited
    // schema; then the values are stored as REAL and the index is rebuilt for them.
    const QString older = QStringLiteral(
        "ATTACH DATABASE '%1' AS %2;"
        "PRAGMA %2.writable_schema = ON;"
        "UPDATE %2.sqlite_master SET sql = replace(replace(sql, 'decimal_text(9,2) COLLATE TSQL_DECIMAL', 'decimal_real(9,2)'), "
        "'money_text COLLATE TSQL_DECIMAL', 'money_real') WHERE name = 't';"
        "PRAGMA %2.writable_schema = OFF;"
        "DETACH DATABASE %2;"
        "ATTACH DATABASE '%1' AS %2;"
        "UPDATE %2.t SET d = CAST(d AS REAL), m = CAST(m AS REAL);"
        "REINDEX %2.t;").arg(QString(file).replace(u'\'', QStringLiteral("''")), schema);
    // sqlite3_exec runs every statement in turn; on failure SQLite's own message is shown.
    ASSERT_EQ(sqlite3_exec(raw, older.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);

    auto s = connect();
    // ORDER BY d puts the NULL row first, then -0.10, then 12.35.
    const auto r = run(*s, QStringLiteral("USE olddec SELECT id, d, m FROM t ORDER BY d "
                                          "SELECT id FROM t WHERE d = 12.35 "
                                          "SELECT sum(m) FROM t"));
    ASSERT_EQ(r.resultSets.size(), 3);
    const auto& rows = r.resultSets[0].rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0].toInt(), 3); // NULL first
    EXPECT_EQ(rows[1][1].value<sql::Decimal>().toString(), QStringLiteral("-0.10"));
    EXPECT_EQ(rows[2][1].value<sql::Decimal>().toString(), QStringLiteral("12.35"));
    EXPECT_EQ(rows[1][2].value<sql::Decimal>().toString(), QStringLiteral("922337203685.4775"));
    // d = 12.35 finds its row only if the stored value is exact again.
    ASSERT_EQ(r.resultSets[1].rows.size(), 1);
    // 3.5 + 922337203685.4775 + 0 = 922337203688.9775, with the NULL of nothing added.
    EXPECT_EQ(r.resultSets[2].rows[0][0].value<sql::Decimal>().toString(), QStringLiteral("922337203688.9775"));
    // the index survives, and the table is upgraded once
    const auto again = run(*s, QStringLiteral("SELECT count(*) FROM sysindexes WHERE name = 'ix_d' SELECT d FROM t WHERE id = 1"));
    // The index is still listed once after the upgrade.
    EXPECT_EQ(again.resultSets[0].rows[0][0].toInt(), 1);
    EXPECT_EQ(again.resultSets[1].rows[0][0].value<sql::Decimal>().toString(), QStringLiteral("12.35"));
}

// An instance folder copied elsewhere writes only into the copy, though its catalogues were made
// in the original.
TEST_P(SessionTest, ACopiedInstanceFolderWritesOnlyItsOwnFiles)
{
    {
        // made in process, so that every file is closed when the session is
        auto s = openSession(Transport::InProcess, folder(), QStringLiteral("sa"), SaPassword);
        // Rows written here are meant to stay in the original: one row in moved..t.
        const auto r = run(*s, QStringLiteral("CREATE DATABASE moved "
                                              "CREATE TABLE moved..t (id int NOT NULL PRIMARY KEY) INSERT INTO moved..t VALUES (1)"));
        ASSERT_EQ(errorNumbers(r), QList<int>());
    }
    // The copy sits next to the original, and its name contains spaces.
    const QString copy = QFileInfo(folder()).absolutePath() + QStringLiteral("/copy of it");
    copyFolder(folder(), copy);
    // The original's bytes are taken before the copy is used, to compare afterwards.
    const QMap<QString, QByteArray> original = databaseFiles(folder());
    {
        // The copy is opened on the test's own transport.
        auto s = openSession(transport(), copy, QStringLiteral("sa"), SaPassword);
        const auto r = run(*s, QStringLiteral("INSERT INTO moved..t VALUES (2) CREATE TABLE moved..u (id int) "
                                              "CREATE TABLE master..v (id int) CREATE DATABASE more "
                                              "SELECT rtrim(filename) FROM master..sysdatabases WHERE name IN ('moved', 'master', 'more') "
                                              "SELECT rtrim(filename) FROM moved..sysfiles "
                                              "SELECT count(*) FROM moved..t"));
        ASSERT_EQ(errorNumbers(r), QList<int>());
        ASSERT_EQ(r.resultSets.size(), 3);
        // Every file path in the first two result sets must lie under the copy's folder.
        for (int set = 0; set < 2; ++set)
            for (const auto& row : r.resultSets[set].rows)
                EXPECT_TRUE(row[0].toString().startsWith(copy + u'/')) << row[0].toString().toStdString();
        EXPECT_EQ(r.resultSets[2].rows[0][0].toInt(), 2);
    }
    // The original database files must be byte for byte what they were before the copy was used.
    EXPECT_EQ(databaseFiles(folder()), original);
    auto s = openSession(Transport::InProcess, folder(), QStringLiteral("sa"), SaPassword);
    const auto r = run(*s, QStringLiteral("SELECT count(*) FROM moved..t SELECT DB_ID('more')"));
    ASSERT_EQ(r.resultSets.size(), 2);
    // The original still has one row in moved..t, and `more` exists only in the copy.
    EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 1);
    EXPECT_TRUE(r.resultSets[1].rows[0][0].isNull());
}

// Bulk copy fills an identity column, reports progress per batch and keeps row counts current.
TEST_P(SessionTest, BulkInsertFillsIdentityAndCounts)
{
    auto s = connect();
    // IDENTITY(10, 10) numbers the rows 10, 20, 30 and on.
    run(*s, QStringLiteral("CREATE TABLE b (id int IDENTITY(10, 10) PRIMARY KEY, name nvarchar(20) NOT NULL, amount decimal(9,2) NULL)"));
    Rows full;
    // This row gives 999 for id, yet the lowest id afterwards is 10, so the supplied value is not
    // kept.
    full.rows = {{QVariant(999), QStringLiteral("full"), QVariant::fromValue(sql::Decimal::fromString(QStringLiteral("1.25")))}};
    Rows shortRows;
    // Rows with two values, name and amount, and no id.
    for (int i = 0; i < 5; ++i)
        shortRows.rows.append({QStringLiteral("n%1").arg(i), QVariant()});
    QList<qint64> progress;
    sql::BulkOptions options;
    // With batchSize 2, five rows report progress 2, 4 and 5.
    options.batchSize = 2;
    options.progress = [&](qint64 n) { progress.append(n); };
    EXPECT_EQ(s->bulkInsert(QStringLiteral("dbo.b"), full, {}), 1);
    // The bracketed three-part name reaches the same table b, as the final count of 6 shows.
    EXPECT_EQ(s->bulkInsert(QStringLiteral("[master].[dbo].[b]"), shortRows, options), 5);
    EXPECT_EQ(progress, (QList<qint64>{2, 4, 5}));
    const auto r = run(*s, QStringLiteral("SELECT min(id), max(id), count(*), sum(amount) FROM b "
                                          "SELECT rows FROM sysindexes WHERE id = OBJECT_ID('b') AND indid < 2"));
    ASSERT_EQ(r.resultSets.size(), 2);
    EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 10);
    // Six rows from 10 in steps of 10 end at 60.
    EXPECT_EQ(r.resultSets[0].rows[0][1].toInt(), 60);
    EXPECT_EQ(r.resultSets[0].rows[0][2].toInt(), 6);
    // sysindexes' row count for the table follows the bulk copies: 6.
    EXPECT_EQ(r.resultSets[1].rows[0][0].toInt(), 6);

    Rows bad;
    // The second row has NULL for name, which is NOT NULL.
    bad.rows = {{QStringLiteral("ok"), QVariant()}, {QVariant(), QVariant()}};
    try {
        s->bulkInsert(QStringLiteral("b"), bad, {});
        FAIL() << "a NULL in a NOT NULL column was accepted";
    } catch (const sql::Error& e) {
        ASSERT_FALSE(e.messages().isEmpty());
        // The refusal is reported as 515.
        EXPECT_EQ(e.messages().first().number, 515);
    }
    // Still 6, so the valid first row of the failed copy was not kept either.
    EXPECT_EQ(run(*s, QStringLiteral("SELECT count(*) FROM b")).scalar().toInt(), 6);
}

// The first error number a failed call reports, or 0 when it succeeds.
template <typename Call>
int refusal(Call call)
{
    try {
        call();
    } catch (const sql::Error& e) {
        // -1 when the error carries no messages.
        return e.messages().isEmpty() ? -1 : e.messages().first().number;
    }
    return 0;
}

// Bulk copy needs INSERT permission and cannot write to a catalogue table, even as sa.
TEST_P(SessionTest, BulkCopyTakesInsertPermissionAndLeavesTheCatalogueAlone)
{
    auto sa = connect();
    // sp_grantdbaccess makes ann a user in the current database, where bk is.
    run(*sa, QStringLiteral("CREATE TABLE bk (id int) EXEC sp_addlogin 'ann', 'S3cret!' EXEC sp_grantdbaccess 'ann'"));
    auto ann = connect(QStringLiteral("ann"), QStringLiteral("S3cret!"));
    Rows one;
    one.rows = {{QVariant(1)}};
    // Without a grant the copy is refused with 229.
    EXPECT_EQ(refusal([&] { ann->bulkInsert(QStringLiteral("bk"), one, {}); }), 229);
    run(*sa, QStringLiteral("GRANT INSERT, SELECT ON bk TO ann")); // a bulk copy over TDS reads the table's columns first
    // The refused attempt may have read the row already, so the cursor is set back.
    one.at = 0;
    EXPECT_EQ(ann->bulkInsert(QStringLiteral("bk"), one, {}), 1);
    Rows member;
    member.rows = {{QVariant(5), QVariant(16384)}};
    // Even sa is refused with 259 when writing master..sysmembers; nothing is added for memberuid
    // 5.
    EXPECT_EQ(refusal([&] { sa->bulkInsert(QStringLiteral("master..sysmembers"), member, {}); }), 259);
    EXPECT_EQ(run(*sa, QStringLiteral("SELECT count(*) FROM bk")).scalar().toInt(), 1);
    EXPECT_EQ(run(*sa, QStringLiteral("SELECT count(*) FROM sysmembers WHERE memberuid = 5")).scalar().toInt(), 0);
}

// Triggers on bt fire during a bulk copy only when fireTriggers is set.
TEST_P(SessionTest, BulkInsertFiresTriggersOnlyWhenAsked)
{
    auto s = connect();
    run(*s, QStringLiteral("CREATE TABLE bt (id int NOT NULL, name nvarchar(20) NULL) CREATE TABLE bt_log (rows_seen int)"));
    run(*s, QStringLiteral("CREATE TRIGGER trBt ON bt FOR INSERT AS INSERT INTO bt_log SELECT count(*) FROM inserted"));
    Rows rows;
    rows.rows = {{QVariant(1), QStringLiteral("a")}, {QVariant(2), QStringLiteral("b")}, {QVariant(3), QStringLiteral("c")}};
    // Default options: three rows stored and bt_log stays empty.
    EXPECT_EQ(s->bulkInsert(QStringLiteral("bt"), rows, {}), 3);
    EXPECT_EQ(run(*s, QStringLiteral("SELECT count(*) FROM bt_log")).scalar().toInt(), 0);
    rows.at = 0;
    sql::BulkOptions options;
    // batchSize 0 with triggers on: one log row seeing all three rows.
    options.batchSize = 0;
    options.fireTriggers = true;
    EXPECT_EQ(s->bulkInsert(QStringLiteral("bt"), rows, options), 3);
    const QList<QVariant> log = run(*s, QStringLiteral("SELECT count(*), sum(rows_seen) FROM bt_log")).resultSets.value(0).rows.value(0);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].toInt(), 1); // once for the batch
    EXPECT_EQ(log[1].toInt(), 3);

    // a trigger that refuses the rows undoes the batch and says why
    run(*s, QStringLiteral("CREATE TRIGGER trBtRefuse ON bt FOR INSERT AS RAISERROR ('No more rows.', 16, 1) ROLLBACK TRANSACTION"));
    // Now two triggers fire on bt, the second of which rolls back; the copy must throw.
    rows.at = 0;
    try {
        s->bulkInsert(QStringLiteral("bt"), rows, options);
        FAIL() << "the trigger's rollback was not reported";
    } catch (const sql::Error& e) {
        QList<int> numbers;
        for (const sql::ServerMessage& m : e.messages())
            numbers.append(m.number);
        // RAISERROR with a text and no number reports 50000.
        EXPECT_TRUE(numbers.contains(50000)) << e.what();
    }
    // Three rows from each of the first two copies make 6; the refused third copy adds none.
    EXPECT_EQ(run(*s, QStringLiteral("SELECT count(*) FROM bt")).scalar().toInt(), 6);
}

// A cancel ends a running batch, a query time-out ends an endless loop, and the session can be
// used afterwards.
TEST_P(SessionTest, CancelAndTimeOutEndTheBatch)
{
    auto s = connect();
    const int spid = s->processId();
    // Waits up to 30 s for the session's process to show status runnable, then cancels. The
    // predicate is given null while no such process is listed.
    std::thread canceller([&] {
        // cancel once the server runs the batch (a generous limit guards a hang)
        instance().waitForProcess(spid, [](const sandbox::ProcessInfo* p) { return p && p->status == QLatin1String("runnable"); },
                                  std::chrono::seconds(30));
        s->cancel();
    });
    sql::CollectedResult r;
    // execute returns how the batch ended rather than throwing.
    const sql::Outcome outcome = s->execute(QStringLiteral("WAITFOR DELAY '00:00:30' SELECT 1"), r);
    canceller.join();
    // the WAITFOR lasts 30 s: ending as Cancelled is the cancel's doing
    EXPECT_EQ(outcome, sql::Outcome::Cancelled);
    EXPECT_TRUE(r.resultSets.isEmpty());

    // Query time-out of 1 for the endless loop, set back to 0 before the next batch.
    s->setQueryTimeout(1);
    sql::CollectedResult loop;
    EXPECT_EQ(s->execute(QStringLiteral("DECLARE @i int SET @i = 0 WHILE 1 = 1 SET @i = @i + 1"), loop), sql::Outcome::TimedOut);
    s->setQueryTimeout(0);
    // the session is usable afterwards
    EXPECT_EQ(run(*s, QStringLiteral("SELECT 7")).scalar().toInt(), 7);
}

// Two sessions inserting at once into one identity table lose no row and no number.
TEST_P(SessionTest, ConcurrentWritersAreSerialised)
{
    auto setup = connect();
    run(*setup, QStringLiteral("CREATE TABLE c (id int IDENTITY PRIMARY KEY, who int NOT NULL)"));
    // With 100 rows each, count, distinct ids and highest id must all be 200: ids 1 to 200 with
    // none repeated.
    constexpr int perWriter = 100;
    auto writer = [&](int who, QString* error) {
        auto s = connect();
        for (int i = 0; i < perWriter; ++i) {
            const auto r = run(*s, QStringLiteral("INSERT INTO c (who) VALUES (%1)").arg(who));
            // The first error stops that writer and is kept for the report.
            if (r.hasErrors()) {
                *error = r.errorText();
                return;
            }
        }
    };
    QString e1, e2;
    std::thread a(writer, 1, &e1), b(writer, 2, &e2);
    a.join();
    b.join();
    EXPECT_TRUE(e1.isEmpty()) << e1.toStdString();
    EXPECT_TRUE(e2.isEmpty()) << e2.toStdString();
    const auto r = run(*setup, QStringLiteral("SELECT count(*), count(DISTINCT id), max(id) FROM c"));
    EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 2 * perWriter);
    EXPECT_EQ(r.resultSets[0].rows[0][1].toInt(), 2 * perWriter);
    EXPECT_EQ(r.resultSets[0].rows[0][2].toInt(), 2 * perWriter);
}

// Creating, disabling, enabling and dropping a trigger in one session changes what another
// session's inserts fire.
TEST_P(SessionTest, TriggerChangesOfOneSessionReachTheOthers)
{
    auto maker = connect();
    auto writer = connect();
    ASSERT_FALSE(run(*maker, QStringLiteral("CREATE TABLE k (id int) CREATE TABLE klog (id int)")).hasErrors());
    const auto insert = [&](int id) {
        const auto r = run(*writer, QStringLiteral("INSERT INTO k VALUES (%1)").arg(id));
        EXPECT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    };
    insert(1); // the writer has looked for k's triggers and found none
    ASSERT_FALSE(run(*maker, QStringLiteral("CREATE TRIGGER trk ON k FOR INSERT AS INSERT INTO klog SELECT id FROM inserted")).hasErrors());
    // Fires the trigger made by the other session, so 2 is logged.
    insert(2);
    // Disabled inside a committed transaction: 3 is not logged, 4 is after enabling, 5 is not
    // after dropping, leaving {2, 4}.
    ASSERT_FALSE(run(*maker, QStringLiteral("BEGIN TRAN ALTER TABLE k DISABLE TRIGGER trk COMMIT")).hasErrors());
    insert(3);
    ASSERT_FALSE(run(*maker, QStringLiteral("ALTER TABLE k ENABLE TRIGGER trk")).hasErrors());
    insert(4);
    ASSERT_FALSE(run(*maker, QStringLiteral("DROP TRIGGER trk")).hasErrors());
    insert(5);
    const auto r = run(*maker, QStringLiteral("SELECT id FROM klog ORDER BY id"));
    ASSERT_EQ(r.resultSets.size(), 1u);
    QList<int> fired;
    for (const auto& row : r.resultSets[0].rows)
        fired.append(row[0].toInt());
    EXPECT_EQ(fired, (QList<int>{2, 4}));
}

// Malformed, deeply nested, oversized and self-running inputs must end as messages in the result,
// not as exceptions, and leave the session usable.
TEST_P(SessionTest, HostileTextGivesMessagesNotCrashes)
{
    auto s = connect();
    const QList<QString> inputs = {
        QString(5000, u'(') + QStringLiteral("1") + QString(5000, u')'),
        QStringLiteral("SELECT ") + QStringLiteral("1+").repeated(20000) + QStringLiteral("1"),
        QStringLiteral("SELECT 'unterminated"),
        QStringLiteral("SELECT [unterminated"),
        QStringLiteral("/* never closed"),
        QStringLiteral("SELECT ") + QString(QChar(0)) + QStringLiteral(" FROM"),
        QStringLiteral("CREATE TABLE [") + QString(300, u'x') + QStringLiteral("] (a int)"),
        QString(20000, u'B') + QStringLiteral("EGIN"),
        QStringLiteral("BEGIN ").repeated(5000),
        QStringLiteral("IF 1=1 ").repeated(3000) + QStringLiteral("SELECT 1"),
        QStringLiteral("SELECT REPLICATE('x', 2000000000)"),
        QStringLiteral("SELECT SPACE(2147483647)"),
        QStringLiteral("EXEC ('EXEC (''SELECT 1'')')"),
        QStringLiteral("DECLARE @s varchar(100) SET @s = 'EXEC (@s)' EXEC (@s)"),
        QStringLiteral("SELECT * FROM (SELECT * FROM (SELECT 1 AS a) x) y WHERE a LIKE '") + QString(3000, u'%') + QStringLiteral("b'"),
    };
    for (const QString& input : inputs) {
        sql::CollectedResult r;
        // Only the first 60 characters are shown on failure, since some inputs are thousands long.
        EXPECT_NO_THROW(s->execute(input, r)) << input.left(60).toStdString();
    }
    EXPECT_EQ(run(*s, QStringLiteral("SELECT 1")).scalar().toInt(), 1);
}

// KILL from one session ends another: its next call throws, it reports closed, and its spid leaves
// sysprocesses.
TEST_P(SessionTest, KillEndsAnotherSession)
{
    auto admin = connect();
    auto victim = connect();
    const int spid = victim->processId();
    EXPECT_NE(spid, admin->processId());
    const auto r = run(*admin, QStringLiteral("KILL %1").arg(spid));
    EXPECT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    sql::CollectedResult after;
    EXPECT_THROW(victim->execute(QStringLiteral("SELECT 1"), after), sql::Error);
    EXPECT_FALSE(victim->isOpen());
    EXPECT_EQ(run(*admin, QStringLiteral("SELECT count(*) FROM master..sysprocesses WHERE spid = %1").arg(spid)).scalar().toInt(), 0);
}

// A ## table stays visible to other sessions until its creator's session ends; a # table never is.
TEST_P(SessionTest, GlobalTemporaryTablesAreSharedUntilTheirCreatorLeaves)
{
    auto owner = connect();
    auto other = connect();
    auto r = run(*owner, QStringLiteral("CREATE TABLE ##shared (id int) INSERT INTO ##shared VALUES (7) CREATE TABLE #own (id int)"));
    ASSERT_FALSE(r.hasErrors()) << r.errorText().toStdString();
    EXPECT_EQ(run(*other, QStringLiteral("SELECT id FROM ##shared")).scalar().toInt(), 7);
    EXPECT_FALSE(run(*other, QStringLiteral("SELECT OBJECT_ID('tempdb..##shared')")).scalar().isNull());
    // #own belongs to the owner's session, so the other session gets an error.
    EXPECT_TRUE(run(*other, QStringLiteral("SELECT * FROM #own")).hasErrors());
    const int ownerSpid = owner->processId();
    // waitForProcess with a predicate true only for null waits, up to 30 s, for the owner's
    // process to disappear.
    owner->close();
    // over TDS the server ends the session when it sees the connection go; its ##tables go first
    EXPECT_TRUE(instance().waitForProcess(ownerSpid, [](const sandbox::ProcessInfo* p) { return p == nullptr; },
                                          std::chrono::seconds(30)));
    EXPECT_TRUE(run(*other, QStringLiteral("SELECT OBJECT_ID('tempdb..##shared')")).scalar().isNull());
    EXPECT_TRUE(run(*other, QStringLiteral("SELECT id FROM ##shared")).hasErrors());
}

// Empty login and password log in as a sysadmin whose reported login name contains a backslash.
TEST_P(SessionTest, IntegratedSecurityIsTheAdministrator)
{
    if (transport() != Transport::InProcess)
        GTEST_SKIP() << "integrated security is offered in process only";
    auto s = connect(QString(), QString());
    const auto r = run(*s, QStringLiteral("SELECT IS_SRVROLEMEMBER('sysadmin'), SUSER_SNAME()"));
    EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 1);
    EXPECT_TRUE(r.resultSets[0].rows[0][1].toString().contains(u'\\'));
}

INSTANTIATE_TEST_SUITE_P(Transports, SessionTest, ::testing::ValuesIn(transportValues()), TransportNamer());

// Opening a folder without an instance and without a password throws and creates no master.mdf.
TEST(InstanceTest, NewInstanceNeedsAPassword)
{
    QTemporaryDir dir;
    EXPECT_THROW(Instance::open(dir.path() + QStringLiteral("/none"), std::nullopt), sql::Error);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/none/master.mdf")));
}

// A forked child commits rows 1 and 2, opens a transaction holding row 3, and is killed with
// SIGKILL; reopening the instance must show rows 1 and 2 only.
TEST(InstanceTest, CommittedWorkSurvivesAKilledProcess)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/instance");
    // One pipe carries one-byte signals from child to parent; each side closes the end it does not
    // use.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, so the parent's test framework and exit handlers never run in the
    // forked process.
    if (child == 0) {
        close(ready[0]);
        // The child creates the instance with password Pw-1, which the parent uses later.
        auto instance = Instance::open(folder, QStringLiteral("Pw-1"));
        auto s = instance->newSession();
        sql::ConnectOptions options;
        options.login = QStringLiteral("sa");
        options.password = QStringLiteral("Pw-1");
        s->open(options);
        sql::CollectedResult r;
        s->execute(QStringLiteral("CREATE TABLE kept (id int PRIMARY KEY) "
                                  "INSERT INTO kept VALUES (1) "
                                  "BEGIN TRAN INSERT INTO kept VALUES (2) COMMIT"), r);
        // 'k' when the setup batch committed without errors, 'e' otherwise.
        const char ok = r.hasErrors() ? 'e' : 'k';
        if (write(ready[1], &ok, 1) != 1)
            _exit(2);
        sql::CollectedResult r2;
        s->execute(QStringLiteral("BEGIN TRAN INSERT INTO kept VALUES (3)"), r2);
        const char inside = r2.hasErrors() ? 'e' : 't'; // the transaction is open, its row written
        if (write(ready[1], &inside, 1) != 1)
            _exit(2);
        sql::CollectedResult r3;
        // Keeps the child inside its open transaction for a minute, so the COMMIT is never reached
        // before the kill.
        s->execute(QStringLiteral("WAITFOR DELAY '00:01:00' COMMIT"), r3);
        _exit(0);
    }
    close(ready[1]);
    char signal = 0;
    // Blocks until the child has committed its setup.
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    EXPECT_EQ(signal, 'k');
    // the child says when it is inside its open transaction
    char inside = 0;
    ASSERT_EQ(read(ready[0], &inside, 1), 1);
    close(ready[0]);
    EXPECT_EQ(inside, 't');
    // SIGKILL gives the child no chance to close files or end its transaction.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Checks that the child ended by the signal rather than by exiting.
    ASSERT_TRUE(WIFSIGNALED(status));

    // The instance already exists, so no password is needed to open it.
    auto instance = Instance::open(folder, std::nullopt);
    auto s = instance->newSession();
    sql::ConnectOptions options;
    options.login = QStringLiteral("sa");
    options.password = QStringLiteral("Pw-1");
    s->open(options);
    const auto r = run(*s, QStringLiteral("SELECT id FROM kept ORDER BY id"));
    ASSERT_EQ(r.resultSets.size(), 1);
    // Exactly rows 1 and 2: row 3 belonged to the transaction that never committed.
    ASSERT_EQ(r.resultSets[0].rows.size(), 2);
    EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 1);
    EXPECT_EQ(r.resultSets[0].rows[1][0].toInt(), 2);
}

} // namespace
} // namespace tessaly::sandbox::test
