/*
 * Runs the FreeTDS command-line tools tsql and freebcp against the listener over the fake server
 * and checks what they print or store. tsql runs once per TDS version for the two-result batch and
 * once for the batch of statements. freebcp loads a generated file into a table registered on the
 * fake server, and the test reads the stored rows straight from FakeServer under its mutex. The
 * table is then copied back out and its first line compared.
 */
#include <QFile>

#include "listener_fixture.h"

namespace tessaly::sandbox::tds::testing {
namespace {

// Adds nothing, so each test gets a fresh server, listener and directory from
// ListenerFixture::SetUp.
class FreeTdsTools : public ListenerFixture {};

TEST_F(FreeTdsTools, TsqlShowsTwoResultSetsAndThePrint)
{
    for (const QString& version : {QStringLiteral("7.1"), QStringLiteral("7.2"), QStringLiteral("7.4")}) {
        // "go" sends the batch, and "exit" ends tsql so the process returns.
        const ToolRun run = tsql(QStringLiteral("two results\ngo\nexit\n"), {}, version);
        // The trace carries both streams, so a failure shows what tsql printed for that version.
        SCOPED_TRACE(version.toStdString() + "\n" + run.out.toStdString() + run.err.toStdString());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.contains(QStringLiteral("1\tone")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("2\tNULL")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("zwei \u00fc")));
        // The PRINT text may land on either stream, so both are accepted.
        EXPECT_TRUE(run.err.contains(QStringLiteral("between the sets")) || run.out.contains(QStringLiteral("between the sets")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("(2 rows affected)")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("(1 row affected)")));
        // The PRINT comes between the two result sets.
        EXPECT_LT(run.out.indexOf(QStringLiteral("2\tNULL")), run.out.indexOf(QStringLiteral("zwei")));
    }
}

} // namespace
} // namespace tessaly::sandbox::tds::testing

namespace tessaly::sandbox::tds::testing {
namespace {

TEST_F(FreeTdsTools, TsqlSeesAProceduresReturnStatusInABatch)
{
    // Status 5 and error 547 come from the fake's "statements" batch. The status is looked for on
    // standard output and the message on standard error.
    const ToolRun run = tsql(QStringLiteral("statements\ngo\nexit\n"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("return status = 5"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Msg 547"))) << run.err.toStdString();
}

TEST_F(FreeTdsTools, FreebcpLoadsADataFileAndCopiesItBackOut)
{
    using namespace sql;
    {
        std::lock_guard lock(server->mutex);
        // The table must be registered first, because bulkInsert throws 208 for an unknown name.
        // The key is lower-case to match bareName, the columns are what a select on it reports,
        // and the rows start empty.
        server->tables.insert(QStringLiteral("loaded"),
                              {{{QStringLiteral("id"), TypeId::Int, 4, 0, 0, false},
                                {QStringLiteral("name"), TypeId::VarChar, 20},
                                {QStringLiteral("amount"), TypeId::Decimal, 9, 10, 2},
                                {QStringLiteral("at"), TypeId::DateTime, 8},
                                {QStringLiteral("note"), TypeId::NVarChar, 60},
                                {QStringLiteral("price"), TypeId::Money, 8},
                                {QStringLiteral("flag"), TypeId::Bit, 1},
                                {QStringLiteral("memo"), TypeId::Text, 0x7FFFFFFF}},
                               {}});
    }
    QByteArray data;
    for (int i = 1; i <= 2500; ++i)
        data += QStringLiteral("%1\tname %1\t%2.25\t2026-12-%3 10:11:12\t%4\t-%1.5\t%5\tmemo %1\n")
                    .arg(i)
                    .arg(i * 7)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 3 ? QStringLiteral("n\u00f6te %1").arg(i) : QString())
                    .arg(i % 2)
                    .toUtf8();
    QFile in(dir.filePath(QStringLiteral("in.txt")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(data);
    in.close();
    // -c selects character format; server, user and password follow the table, direction and file
    // in each call.
    const QStringList common = {QStringLiteral("-c"), QStringLiteral("-S"),
                                QStringLiteral("127.0.0.1:%1").arg(listener->port()), QStringLiteral("-U"),
                                QStringLiteral("sa"), QStringLiteral("-P"), server->password};
    const ToolRun load = runTool(QStringLiteral("freebcp"),
                                 QStringList{QStringLiteral("loaded"), QStringLiteral("in"), in.fileName()} + common);
    ASSERT_EQ(load.exitCode, 0) << load.out.toStdString() << load.err.toStdString();
    EXPECT_TRUE(load.out.contains(QStringLiteral("2500 rows copied"))) << load.out.toStdString();
    {
        std::lock_guard lock(server->mutex);
        const auto& rows = server->tables[QStringLiteral("loaded")].rows;
        // The fake keeps every loaded row, so the count must match exactly the 2500 that freebcp
        // reports.
        ASSERT_EQ(rows.size(), 2500);
        EXPECT_EQ(rows[0][0].toInt(), 1);
        // The decimal arrives as a Decimal value, not text, and keeps its two places: 7.25.
        EXPECT_EQ(rows[0][2].value<Decimal>().toString(), QStringLiteral("7.25"));
        EXPECT_EQ(rows[0][4].toString(), QStringLiteral("n\u00f6te 1"));
        EXPECT_FALSE(rows[2][4].isValid()); // an empty field loads as NULL
    }
    const QString outPath = dir.filePath(QStringLiteral("out.txt"));
    const ToolRun unload =
        runTool(QStringLiteral("freebcp"), QStringList{QStringLiteral("loaded"), QStringLiteral("out"), outPath} + common);
    ASSERT_EQ(unload.exitCode, 0) << unload.out.toStdString() << unload.err.toStdString();
    QFile out(outPath);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Only the first line is compared in full. The expected text shows datetime coming back with
    // milliseconds, money with four decimals and the note as its UTF-8 bytes.
    const QList<QByteArray> lines = out.readAll().split('\n');
    // The trailing newline leaves an empty last part after the split, so at least 2500 parts are
    // required rather than exactly that many.
    ASSERT_GE(lines.size(), 2500);
    EXPECT_EQ(lines[0], QByteArray("1\tname 1\t7.25\t2026-12-02 10:11:12.000\tn\xc3\xb6te 1\t-1.5000\t1\tmemo 1"));
}

} // namespace
} // namespace tessaly::sandbox::tds::testing

