// Importing data files through the client's bulk copy, against the sandbox on both transports.
#include <gtest/gtest.h>

#include "export/data_import.h"
#include "export_fixture.h"
#include "tests/sandbox/tds/tds_transport_support.h"

using namespace tessaly;
using namespace tessaly::export_test;

namespace {

// Turns each callback into one line, "rows N: message" or "batch: message". A test can then
// compare the whole order of callbacks with a single equality check.
class RecordingSink : public IZanBulkCopySink {
public:
    QStringList events;
    void RowsCopied(const QString& message, int rows) override { events << QStringLiteral("rows %1: %2").arg(rows).arg(message); }
    void BatchImported(const QString& message) override { events << QStringLiteral("batch: ") + message; }
};

// Each test runs once per transport. SetUp opens a separate bulk-copy session, `bulk`, which is
// handed to TDataImport, while table setup and checks go through run() against Shop.
class ImportTest : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        sql::ConnectOptions options;
        options.login = QStringLiteral("sa");
        options.password = SaPassword;
        options.database = QStringLiteral("Shop");
        options.bulkCopy = true;
        if (transport() == sandbox::test::Transport::InProcess) {
            // In process, the server name is "sandbox:" followed by the fixture folder. Over TDS,
            // the folder and the same options go to openSandboxOverTds.
            options.server = QStringLiteral("sandbox:") + folder();
            bulk = sql::connect(options);
        } else {
            bulk = sandbox::tds::testing::openSandboxOverTds(folder(), options);
        }
    }
    void TearDown() override
    {
        // The import session is closed first, while everything the base fixture set up still
        // exists.
        bulk.reset();
        ExportFixture::TearDown();
    }

    // A failed open is recorded but the path is still returned, so the test goes on to fail on its
    // own checks. The QFile closes at the end of this scope, before the import reads the file.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }

    // QList::value yields an empty result set when the query returned none, so this gives no rows
    // instead of failing.
    QList<QList<QVariant>> rowsOf(const QString& select) { return run(select, QStringLiteral("Shop")).resultSets.value(0).rows; }

    // The log and error files always get the same names in the fixture folder, so the tests read
    // import.log and import.err from fixed paths.
    void params(TZanBulkCopy& p, const QString& file, int first, int last, int batch, int maxErrors)
    {
        p.DataFilePath = file;
        p.FirstRow = first;
        p.LastRow = last;
        p.RowsPerBatch = batch;
        p.MaximumErrorsBeforeAbort = maxErrors;
        p.LogFilePath = path(QStringLiteral("import.log"));
        p.ErrorFilePath = path(QStringLiteral("import.err"));
    }

    std::unique_ptr<sql::Session> bulk;
};

TEST_P(ImportTest, SixLinesFromRowTwoToFourInBatchesOfTwoLoadThreeRowsWithTheirEvents)
{
    run(QStringLiteral("CREATE TABLE T (id int, name varchar(10))"), QStringLiteral("Shop"));
    // Lines end in a mix of CRLF and bare LF, and both count as line ends.
    const QString file = writeFile(QStringLiteral("six.csv"), "1,a\r\n2,b\n3,c\r\n4,d\r\n5,e\n6,f\r\n");
    // batches kept in memory, and batches read from the file a second time
    for (size_t cachedRows : {size_t(20000), size_t(0)}) {
        // Without emptying T, the second pass would also find the first pass's three rows.
        run(QStringLiteral("TRUNCATE TABLE T"), QStringLiteral("Shop"));
        TZanBulkCopy p;
        params(p, file, 2, 4, 2, 10);
        RecordingSink sink;
        TDataImport import;
        import.CachedRows = cachedRows;
        ASSERT_TRUE(import.Run(*bulk, QStringLiteral("[dbo].[T]"), p, &sink)) << import.ErrorMessage().toStdString();
        EXPECT_EQ(p.RowsImported, 3);
        // Rows 2 to 4 in batches of two make batch 1 from rows 2 and 3 and batch 2 from row 4. The
        // RowsCopied count is the running total, 2 then 3, not the batch size.
        EXPECT_EQ(sink.events, (QStringList{QStringLiteral("rows 2: 2 row(s) copied."),
                                            QStringLiteral("batch: Batch 1 committed: 2 row(s); 2 row(s) imported in all."),
                                            QStringLiteral("rows 3: 3 row(s) copied."),
                                            QStringLiteral("batch: Batch 2 committed: 1 row(s); 3 row(s) imported in all.")}));
        const auto rows = rowsOf(QStringLiteral("SELECT id, name FROM T ORDER BY id"));
        ASSERT_EQ(rows.size(), 3);
        // FirstRow 2 skipped row 1, so the lowest id is 2 and the third row holds "d".
        EXPECT_EQ(rows[0][0].toInt(), 2);
        EXPECT_EQ(rows[2][1].toString(), QStringLiteral("d"));
        EXPECT_TRUE(bytesOf(path(QStringLiteral("import.log"))).contains("3 row(s) copied, 0 row(s) rejected."));
        EXPECT_EQ(bytesOf(path(QStringLiteral("import.err"))), QByteArray());
    }
}

TEST_P(ImportTest, MoreBadRowsThanAllowedFailWithTheirRowsInTheErrorFileAndEarlierBatchesKept)
{
    run(QStringLiteral("CREATE TABLE T (id int, name varchar(3))"), QStringLiteral("Shop"));
    const QString file = writeFile(QStringLiteral("bad.csv"), "1,a\r\n2,b\r\n3,c\r\nx,d\r\n5,toolong\r\n6,f\r\n");
    TZanBulkCopy p;
    // LastRow 0 reads to the end of the file, in batches of two, with only one rejected row
    // allowed.
    params(p, file, 1, 0, 2, 1);
    RecordingSink sink;
    TDataImport import;
    import.CachedRows = 0;
    // Row 4 ("x" for an int) and row 5 (seven characters for varchar(3)) are rejected. The second
    // rejection exceeds the allowance of 1, so Run returns false.
    EXPECT_FALSE(import.Run(*bulk, QStringLiteral("[dbo].[T]"), p, &sink));
    EXPECT_TRUE(import.ErrorMessage().startsWith(QStringLiteral("Cannot import data. 2 row(s) were rejected, more than the 1 allowed")))
        << import.ErrorMessage().toStdString();
    // Rejected lines are copied to the error file as read, line ends included.
    EXPECT_EQ(bytesOf(path(QStringLiteral("import.err"))), QByteArray("x,d\r\n5,toolong\r\n"));
    const QByteArray log = bytesOf(path(QStringLiteral("import.log")));
    EXPECT_TRUE(log.contains("Row 4 rejected: field 1: 'x' is not a valid int value for column 'id'.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Row 5 rejected: field 2: the value is longer than the 3 characters of column 'name'."));
    // the first batch stays; row 3 belonged to the batch the import stopped in
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT id FROM T ORDER BY id")), (QList<QList<QVariant>>{{1}, {2}}));
    // Only batch 1 was committed: two rows imported and two sink events.
    EXPECT_EQ(p.RowsImported, 2);
    EXPECT_EQ(sink.events.size(), 2);
}

TEST_P(ImportTest, LastRowZeroLoadsTabDelimitedRowsToTheEndOfTheFile)
{
    run(QStringLiteral("CREATE TABLE T (id int IDENTITY(1, 1), name nvarchar(20), amount money, at datetime, ok bit)"),
        QStringLiteral("Shop"));
    // a byte-order mark, an identity field left to the server, a row within the error allowance,
    // and a last row without a line end
    const QString file = writeFile(QStringLiteral("tab.txt"),
                                   "\xEF\xBB\xBF" "9\tZo\xC3\xAB\t12.5\t2024-02-29 13:05:09\t1\n"
                                   "9\t\t-0.25\t2024-03-01\t0\n"
                                   "9\tbad\tnot money\t2024-03-01\t0\n"
                                   "9\tlast\t7\t\tfalse");
    TZanBulkCopy p;
    params(p, file, 1, 0, 1000, 10);
    p.DataFileType = TZanBulkCopy::TabDelimited;
    TDataImport import;
    // A null sink is accepted.
    ASSERT_TRUE(import.Run(*bulk, QStringLiteral("[dbo].[T]"), p, nullptr)) << import.ErrorMessage().toStdString();
    EXPECT_EQ(p.RowsImported, 3);
    EXPECT_EQ(import.RowsRejected(), 1);
    // The source line ended in LF, but the error file line ends in CRLF.
    EXPECT_EQ(bytesOf(path(QStringLiteral("import.err"))), QByteArray("9\tbad\tnot money\t2024-03-01\t0\r\n"));
    const auto rows = rowsOf(QStringLiteral("SELECT id, name, CONVERT(varchar(20), amount), CONVERT(varchar(19), at, 120), ok FROM T ORDER BY id"));
    ASSERT_EQ(rows.size(), 3);
    // The byte-order mark was skipped, so the first field parsed and the UTF-8 name arrived as
    // "Zoë". Money converts to text with two decimals, and style 120 gives yyyy-mm-dd hh:mi:ss.
    EXPECT_EQ(rows[0], (QList<QVariant>{1, QStringLiteral("Zoë"), QStringLiteral("12.50"), QStringLiteral("2024-02-29 13:05:09"), true}));
    // An empty field is stored as NULL, which reads back as an invalid QVariant.
    EXPECT_FALSE(rows[1][1].isValid());
    // The file's 9s were not used for the identity column: the three loaded rows got 1, 2 and 3,
    // and the rejected row took no value. This row also shows that "false" is accepted for bit and
    // that a final line without a line end is loaded.
    EXPECT_EQ(rows[2][0].toInt(), 3);
    EXPECT_FALSE(rows[2][3].isValid());
}

TEST_P(ImportTest, ABatchTheServerRefusesFailsTheImportAndKeepsTheBatchesBeforeIt)
{
    run(QStringLiteral("CREATE TABLE T (id int PRIMARY KEY)"), QStringLiteral("Shop"));
    const QString file = writeFile(QStringLiteral("dup.csv"), "1\r\n2\r\n3\r\n3\r\n5\r\n");
    TZanBulkCopy p;
    params(p, file, 1, 0, 2, 10);
    TDataImport import;
    EXPECT_FALSE(import.Run(*bulk, QStringLiteral("[dbo].[T]"), p, nullptr));
    // Batches of two put the duplicate 3s together in rows 3 and 4. Batch 1 (ids 1 and 2) stays
    // committed, and row 5 is never loaded.
    EXPECT_TRUE(import.ErrorMessage().contains(QStringLiteral("the batch of rows 3 to 4 was not committed"))) << import.ErrorMessage().toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT id FROM T ORDER BY id")), (QList<QList<QVariant>>{{1}, {2}}));

    // refused before any row is read
    const struct { int first, last, batch; QString reason; } invalid[] = {
        {0, 1, 1, QStringLiteral("First Row must be 1 or more")},
        {3, 2, 1, QStringLiteral("Last Row must be 0 (the end of the file) or not less than First Row")},
        {1, 0, 0, QStringLiteral("Rows Per Batch must be 1 or more")},
    };
    // The same TDataImport is reused. Each message is compared whole, so a failed check replaces
    // the message of the earlier run.
    for (const auto& c : invalid) {
        TZanBulkCopy q;
    params(q, file, c.first, c.last, c.batch, 10);
        EXPECT_FALSE(import.Run(*bulk, QStringLiteral("[dbo].[T]"), q, nullptr));
        EXPECT_EQ(import.ErrorMessage(), QStringLiteral("Cannot import data. %1.").arg(c.reason));
    }
}

// transportValues lists the transports, and TransportNamer supplies the instance names.
INSTANTIATE_TEST_SUITE_P(Transports, ImportTest, ::testing::ValuesIn(sandbox::test::transportValues()),
                         sandbox::test::TransportNamer());

} // namespace
