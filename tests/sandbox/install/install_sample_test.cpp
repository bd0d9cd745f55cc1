// The sample install script as a DBA runs it: tessaly-cli exec, twice in a row, on the in-process
// sandbox and over TDS against tessaly-sandboxd; then the catalogue and data it leaves.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "platform/sql/types.h"

namespace {

namespace sql = tessaly::sql;

// The same password reaches the daemon and the CLI through TESSALY_SA_PASSWORD, reaches the CLI on
// stdin over TDS, and is used by connect() for the sa login.
const QString password = QStringLiteral("Install#Sample1");

// Each test runs once for each value: against an in-process sandbox directory, or over TDS against
// a tessaly-sandboxd started in SetUp.
enum class Path { InProcess, Tds };

// One tessaly-cli run as install() captures it: the exit code, and stdout and stderr decoded as
// UTF-8.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// "Msg N, Level L, …" lines of errors (level above 10) in what tessaly-cli printed.
QStringList errorLines(const QString& out)
{
    // MultilineOption lets ^ and $ match at each line of the whole output, and capture 1 holds the
    // level.
    static const QRegularExpression header(QStringLiteral("^Msg \\d+, Level (\\d+),.*$"), QRegularExpression::MultilineOption);
    QStringList lines;
    auto it = header.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        // "Msg 547, Level 16, …" is kept, while a line with Level 10 or lower is passed over.
        if (m.captured(1).toInt() > 10)
            lines << m.captured(0);
    }
    return lines;
}

// A value as text; exact numbers travel as sql::Decimal over TDS.
QString valueText(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    // Exact numbers arrive as sql::Decimal, so their own toString is used; a money output then
    // reads like "8.2500".
    if (v.userType() == qMetaTypeId<sql::Decimal>())
        return v.value<sql::Decimal>().toString();
    return v.toString();
}

// Rows as text: cells joined by '|', rows by ' '.
QString rowsText(const sql::ResultSet& set)
{
    // Rows (1, 'a') and (2, NULL) give "1|a 2|NULL", and a result set with no rows gives an empty
    // string.
    QStringList rows;
    for (const auto& row : set.rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << valueText(v);
        rows << cells.join(u'|');
    }
    return rows.join(u' ');
}

// SetUp prepares an isolated environment and, on the TDS path, a running daemon. install() and
// connect() both aim at server(), so the session reads the database that the CLI built.
class InstallSample : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env = QProcessEnvironment::systemEnvironment();
        // The XDG directories point into the temporary directory, so the config and data of the
        // CLI and the daemon land there. The D-Bus address names a path that does not exist.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        env.insert(QStringLiteral("TESSALY_SA_PASSWORD"), password);
        // The in-process path needs no daemon; server() then names an "embedded" directory
        // instead.
        if (GetParam() != Path::Tds)
            return;
        daemon.setProcessEnvironment(env);
        daemon.start(QStringLiteral(TESSALY_SANDBOXD_PATH), {QStringLiteral("--data"), dir.filePath(QStringLiteral("served"))});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        // The daemon's first stdout line is read as its port, and on a timeout its stderr is
        // shown. toInt gives 0 on text that is not a number, and ASSERT_GT rejects that.
        ASSERT_TRUE(daemon.waitForReadyRead(30000)) << daemon.readAllStandardError().toStdString();
        port = daemon.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
    }

    void TearDown() override
    {
        // On the in-process path the daemon never started, so it is NotRunning. Otherwise it is
        // asked to stop and is killed only if it has not exited within ten seconds.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(10000)) {
                daemon.kill();
                daemon.waitForFinished();
            }
        }
    }

    QString server() const
    {
        return GetParam() == Path::Tds ? QStringLiteral("127.0.0.1,%1").arg(port)
                                       : QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("embedded"));
    }

    // Runs tessaly-cli exec on a script, by default the sample install script, and waits up to
    // five minutes. A failed start or a timeout is recorded as a test failure, but whatever output
    // there is still comes back.
    CliRun install(const QString& script = QStringLiteral(TESSALY_INSTALL_SCRIPT))
    {
        QStringList arguments{QStringLiteral("exec"), QStringLiteral("-S"), server()};
        if (GetParam() == Path::Tds)
            arguments << QStringLiteral("-U") << QStringLiteral("sa") << QStringLiteral("--password-stdin");
        arguments << QStringLiteral("-i") << script;
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TESSALY_CLI_PATH), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        if (GetParam() == Path::Tds)
            process.write(password.toUtf8() + '\n');
        // Closing the write channel ends stdin. The in-process path writes nothing first.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(300000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Opens a session on the server that install() used, by default on Millbrook. It logs in as sa
    // over TDS and uses an integrated login in process.
    std::unique_ptr<sql::Session> connect(const QString& database = QStringLiteral("Millbrook"))
    {
        sql::ConnectOptions options;
        options.server = server();
        options.database = database;
        if (GetParam() == Path::Tds) {
            options.login = QStringLiteral("sa");
            options.password = password;
        } else {
            options.integrated = true;
        }
        return sql::connect(options);
    }

    // Holds the config, data, served and embedded directories and any copied scripts, and is
    // removed with the fixture. port stays 0 until the daemon reports one.
    QTemporaryDir dir;
    QProcessEnvironment env;
    QProcess daemon;
    int port = 0;
};

TEST_P(InstallSample, RunsTwiceCleanlyAndLeavesTheLibrary)
{
    // The first run finds no Millbrook database. The second must announce dropping it, and both
    // must end with the ready line and print no message above level 10.
    for (int run = 1; run <= 2; ++run) {
        const CliRun r = install();
        ASSERT_EQ(r.exitCode, 0) << "run " << run << '\n' << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(errorLines(r.out), QStringList()) << r.out.toStdString();
        EXPECT_EQ(r.out.contains(QStringLiteral("Dropping the existing Millbrook database...")), run == 2) << r.out.toStdString();
        EXPECT_TRUE(r.out.endsWith(QStringLiteral("The Millbrook database is ready.\n"))) << r.out.toStdString();
    }

    auto session = connect();
    struct Check {
        const char* what;
        const char* query;
        const char* expected;
    };
    // Each check is one query with one expected result set, written in rowsText form. Together
    // they pin the tables and row counts, the object kinds, the user types, the triggers, the
    // output parameters and the data left after the second run.
    const Check checks[] = {
        {"tables and their rows",
         "SELECT o.name, i.rows FROM sysobjects o JOIN sysindexes i ON i.id = o.id AND i.indid < 2 "
         "WHERE o.xtype = 'U' ORDER BY o.name",
         "Authors|16 Branches|4 Copies|90 Loans|150 Members|60 Subjects|8 Titles|30"},
        {"objects by kind",
         "SELECT RTRIM(xtype), count(*) FROM sysobjects WHERE xtype IN ('C', 'D', 'F', 'P', 'PK', 'TR', 'UQ', 'V') "
         "AND name <> 'sysconstraints' GROUP BY xtype ORDER BY RTRIM(xtype)",
         "C|10 D|10 F|7 P|5 PK|7 TR|2 UQ|1 V|1"},
        {"user types", "SELECT name, CAST(allownulls AS int) FROM systypes WHERE xusertype > 256 ORDER BY name",
         "isbn|0 member_no|0 phone_no|1 postcode|1 shortname|0"},
        {"columns of user types",
         "SELECT t.name, count(*) FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype "
         "JOIN sysobjects o ON o.id = c.id WHERE t.xusertype > 256 AND o.xtype = 'U' GROUP BY t.name ORDER BY t.name",
         "isbn|2 member_no|2 phone_no|2 postcode|2 shortname|3"},
        {"triggers", "SELECT name, OBJECT_NAME(parent_obj) FROM sysobjects WHERE xtype = 'TR' ORDER BY name",
         "trLoans_CheckOut|Loans trLoans_Return|Loans"},
        {"output parameters", "SELECT OBJECT_NAME(id), name FROM syscolumns WHERE isoutparam = 1 ORDER BY 1",
         "AddMember|@MemberNo CheckOut|@DueOn ReturnCopy|@Fine"},
        {"loans and fines", "SELECT count(*), count(ReturnedOn), CONVERT(varchar(20), sum(Fine)) FROM Loans", "150|120|70.25"},
        {"the view", "SELECT count(*), count(DISTINCT MemberNo), CONVERT(varchar(10), min(DueOn), 120) FROM CurrentLoans",
         "30|30|2024-03-29"},
        {"copies by status, kept by the triggers", "SELECT Status, count(*) FROM Copies GROUP BY Status ORDER BY Status",
         "A|57 L|30 M|1 W|2"},
        {"members through the procedure",
         "SELECT min(MemberNo), max(MemberNo), count(Phone), count(FirstName) FROM Members", "M00001|M00060|40|54"},
    };
    // A check that reports errors or does not give exactly one result set stops the test. A value
    // that differs is reported, and the loop goes on.
    for (const Check& check : checks) {
        sql::CollectedResult r;
        session->execute(QString::fromUtf8(check.query), r);
        ASSERT_FALSE(r.hasErrors()) << check.what << ": " << r.errorText().toStdString();
        ASSERT_EQ(r.resultSets.size(), 1) << check.what;
        EXPECT_EQ(rowsText(r.resultSets[0]), QString::fromUtf8(check.expected)) << check.what;
    }
}

TEST_P(InstallSample, ProceduresAnswerThroughOutputParameters)
{
    // A single install gives fresh data for the calls below, which change it.
    const CliRun installed = install();
    ASSERT_EQ(installed.exitCode, 0) << installed.out.toStdString() << installed.err.toStdString();
    auto session = connect();

    // Copy 1031 went out on 8 March 2024 for 21 days: back on 1 May, 33 days late.
    sql::CollectedResult returned;
    // @Fine is passed with no value and typed as money; its result comes back in returned.outputs.
    session->callProcedure(QStringLiteral("dbo.ReturnCopy"),
                           {{QStringLiteral("@CopyID"), 1031},
                            {QStringLiteral("@ReturnedOn"), QStringLiteral("2024-05-01")},
                            {QStringLiteral("@Fine"), QVariant(), sql::TypeId::Money, 8, 19, 4, true}},
                           returned);
    ASSERT_FALSE(returned.hasErrors()) << returned.errorText().toStdString();
    EXPECT_EQ(returned.status, 0);
    ASSERT_EQ(returned.outputs.size(), 1);
    // 33 days late and a fine of 8.25 make 0.25 per day, written with four decimals.
    EXPECT_EQ(valueText(returned.outputs[0].second), QStringLiteral("8.2500"));

    sql::CollectedResult loans;
    // One batch runs the checkout of the copy just returned, a refused checkout of 1009, the
    // member's loans and the copy's status. The refusal does not stop the batch.
    session->execute(QStringLiteral("DECLARE @due datetime, @rc int\n"
                                    "EXEC @rc = dbo.CheckOut 1031, 'M00002', '2024-05-02', @due OUTPUT\n"
                                    "SELECT @rc, CONVERT(varchar(10), @due, 120)\n"
                                    "EXEC @rc = dbo.CheckOut 1009, 'M00002', '2024-05-02', @due OUTPUT\n"
                                    "SELECT @rc\n"
                                    "EXEC dbo.MemberLoans 'M00002', 1\n"
                                    "SELECT Status FROM Copies WHERE CopyID = 1031"),
                     loans);
    ASSERT_EQ(loans.resultSets.size(), 4) << loans.errorText().toStdString();
    // A return code of 0, and 2024-05-02 plus the 21-day loan gives a due date of 2024-05-23.
    EXPECT_EQ(rowsText(loans.resultSets[0]), QStringLiteral("0|2024-05-23"));
    EXPECT_EQ(loans.errorText(), QStringLiteral("Copy 1009 is not available for loan."));
    // The refusal comes as one message, number 50000 at severity 16. Its text is also what
    // errorText() returns.
    ASSERT_EQ(loans.messages.size(), 1);
    EXPECT_EQ(loans.messages[0].number, 50000);
    EXPECT_EQ(loans.messages[0].severity, 16);
    EXPECT_EQ(rowsText(loans.resultSets[1]), QStringLiteral("2")) << "a withdrawn copy is refused";
    ASSERT_EQ(loans.resultSets[2].rows.size(), 1);
    // Column 1 of the single current-loan row is the title of copy 1031.
    EXPECT_EQ(loans.resultSets[2].rows[0][1].toString(), QStringLiteral("The Salt Road"));
    EXPECT_EQ(rowsText(loans.resultSets[3]), QStringLiteral("L")) << "back, then out again";

    sql::CollectedResult member;
    // The install leaves members M00001 to M00060, so the next number handed out is M00061.
    session->callProcedure(QStringLiteral("dbo.AddMember"),
                           {{QStringLiteral("@LastName"), QStringLiteral("Quinn")},
                            {QStringLiteral("@HomeBranch"), 2},
                            {QStringLiteral("@MemberNo"), QVariant(), sql::TypeId::Char, 6, 0, 0, true}},
                           member);
    ASSERT_FALSE(member.hasErrors()) << member.errorText().toStdString();
    ASSERT_EQ(member.outputs.size(), 1);
    EXPECT_EQ(member.outputs[0].second.toString(), QStringLiteral("M00061"));
}

// The second sample, saved as Windows tools save scripts (UTF-16 with a byte-order mark): types,
// rules and defaults, rows loaded children first with the keys switched off, money constants, a
// ROLLUP report and the statistics commands, run twice without an error.
TEST_P(InstallSample, LedgerScriptRunsFromAUtf16File)
{
    // Reads the UTF-8 script and writes a UTF-16 little-endian copy after the FF FE byte-order
    // mark. Each QChar goes low byte first, so 'A' (0x0041) becomes 41 00.
    QFile source(QStringLiteral(TESSALY_LEDGER_SCRIPT));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    QByteArray utf16("\xff\xfe", 2);
    for (const QChar c : text)
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    const QString path = dir.filePath(QStringLiteral("install_ledger.sql"));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(utf16);
    copy.close();
    // The same rerun check as the Millbrook test, using the copied file and the Harbourside ready
    // line.
    for (int run = 1; run <= 2; ++run) {
        const CliRun r = install(path);
        ASSERT_EQ(r.exitCode, 0) << "run " << run << '\n' << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(errorLines(r.out), QStringList()) << r.out.toStdString();
        EXPECT_TRUE(r.out.endsWith(QStringLiteral("The Harbourside database is ready.\n"))) << r.out.toStdString();
    }

    auto session = connect(QStringLiteral("Harbourside"));
    sql::CollectedResult report;
    session->execute(QStringLiteral("EXEC dbo.SalesByRegion"), report);
    ASSERT_FALSE(report.hasErrors()) << report.errorText().toStdString();
    ASSERT_EQ(report.resultSets.size(), 1);
    // Each region's products are followed by an "All" subtotal and then a grand total. North has
    // 109.50 + 120.00 = 229.50 over 2 + 1 invoices, and 229.50 + 512.99 = 742.49 over 6.
    EXPECT_EQ(rowsText(report.resultSets[0]),
              QStringLiteral("North|Paint|109.5000|2 North|Rope|120.0000|1 North|All|229.5000|3 "
                             "South|Charts|80.2500|1 South|Fittings|412.7500|1 South|Rope|19.9900|1 South|All|512.9900|3 "
                             "All regions|All|742.4900|6"));

    sql::CollectedResult owed;
    // S2001 is expected to owe 193.0000, returned through the money output @Owed.
    session->callProcedure(QStringLiteral("dbo.Outstanding"),
                           {{QStringLiteral("@AccountNo"), QStringLiteral("S2001")},
                            {QStringLiteral("@Owed"), QVariant(), sql::TypeId::Money, 8, 19, 4, true}},
                           owed);
    ASSERT_FALSE(owed.hasErrors()) << owed.errorText().toStdString();
    ASSERT_EQ(owed.outputs.size(), 1);
    EXPECT_EQ(valueText(owed.outputs[0].second), QStringLiteral("193.0000"));

    sql::CollectedResult checks;
    // The INSERT gives no result set. It must be refused with message 547 as the first of two
    // messages, which shows that the keys switched off during loading work again.
    session->execute(QStringLiteral("SELECT count(*) FROM sysobjects WHERE xtype IN ('F', 'C') AND OBJECTPROPERTY(id, 'CnstIsDisabled') = 1\n"
                                    "SELECT Country FROM Customers WHERE AccountNo = 'N1001'\n"
                                    "INSERT INTO Invoices VALUES (1007, 'Z9999', '2024-03-01', 'Rope', $1)"),
                     checks);
    ASSERT_EQ(checks.resultSets.size(), 2);
    EXPECT_EQ(rowsText(checks.resultSets[0]), QStringLiteral("0")) << "every key is on again";
    EXPECT_EQ(rowsText(checks.resultSets[1]), QStringLiteral("GB")) << "the default bound to the type";
    ASSERT_EQ(checks.messages.size(), 2) << checks.errorText().toStdString();
    EXPECT_EQ(checks.messages[0].number, 547);
}

// The suffix labels each run, as in Paths/InstallSample.RunsTwiceCleanlyAndLeavesTheLibrary/Tds.
INSTANTIATE_TEST_SUITE_P(Paths, InstallSample, ::testing::Values(Path::InProcess, Path::Tds),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             return std::string(info.param == Path::Tds ? "Tds" : "InProcess");
                         });

} // namespace
