// tessaly-cli exec and objects as a user runs them: on the in-process sandbox, and over TDS
// against tessaly-sandboxd.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The sa password is given to the daemon through TESSALY_SA_PASSWORD and typed to the CLI on stdin
// for TDS runs. It is also the text that must never appear in refusal output.
const QString password = QStringLiteral("Cli#Sandbox1");

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CliEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The config and data directories point into the temporary directory, so neither the
        // daemon nor the CLI reads or writes the user's real settings.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TESSALY_SA_PASSWORD"), password);
        daemon.setProcessEnvironment(env);
        // The daemon stores its data in "served", apart from the "embedded" directory the
        // in-process runs use. The two paths therefore start empty and separate.
        daemon.start(QStringLiteral(TESSALY_SANDBOXD_PATH), {QStringLiteral("--data"), dir.filePath(QStringLiteral("served"))});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        // The daemon reports readiness by writing its port as the first line on stdout. If nothing
        // comes within 30 seconds, its stderr is shown to explain why.
        ASSERT_TRUE(daemon.waitForReadyRead(30000)) << daemon.readAllStandardError().toStdString();
        port = daemon.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
    }

    void TearDown() override
    {
        // The daemon gets 10 seconds to stop after terminate before it is killed, so a hung daemon
        // cannot block the next test.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(10000)) {
                daemon.kill();
                daemon.waitForFinished();
            }
        }
    }

    // Runs the CLI binary once with the test environment and returns its exit code and both output
    // streams. It uses EXPECT rather than ASSERT because the function returns a value.
    CliRun cli(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TESSALY_CLI_PATH), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        // Closing stdin after writing the input gives the CLI end-of-file, so --password-stdin
        // reads just the given line and never waits for more.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Connection arguments for the TDS path: host and port joined by a comma, and the sa password
    // read from stdin. Every caller must pass the password as input.
    QStringList overTds() const
    {
        return {QStringLiteral("-S"), QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("-U"), QStringLiteral("sa"),
                QStringLiteral("--password-stdin")};
    }
    // Connection arguments for the in-process path: a sandbox at a path inside the temporary
    // directory, which needs no password.
    QStringList inProcess() const { return {QStringLiteral("-S"), QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("embedded"))}; }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QProcess daemon;
    int port = 0;
};

TEST_F(CliEndToEnd, ExecPrintsTheSameInProcessAndOverTds)
{
    const QString script = dir.filePath(QStringLiteral("script.sql"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script mixes CRLF with upper- and lowercase separators and uses a table name escaped as
    // [a]]b] (the name a]b). The string literal is split after \xbc because the next letter c is a
    // hex digit and would otherwise become part of the escape.
    file.write("CREATE DATABASE Shop\r\nGO\r\nUSE Shop\r\ngo\r\n"
               "CREATE TABLE [a]]b] (id int NOT NULL, name nvarchar(40) NULL, pay decimal(9,2) NULL)\r\nGO\r\n"
               "INSERT INTO [a]]b] VALUES (1, N'B\xc3\xbc" "cher', 12.5)\r\nINSERT INTO [a]]b] VALUES (2, NULL, NULL)\r\nGO\r\n"
               "PRINT 'listing'\r\nSELECT * FROM [a]]b] ORDER BY id\r\nGO\r\n"
               "SELECT * FROM Missing\r\nGO\r\n"
               "PRINT 'not reached'\r\nGO\r\n");
    file.close();

    const CliRun local = cli(QStringList{QStringLiteral("exec")} + inProcess() + QStringList{QStringLiteral("-i"), script});
    const CliRun remote = cli(QStringList{QStringLiteral("exec")} + overTds() + QStringList{QStringLiteral("-i"), script},
                           password.toUtf8() + '\n');
    // Both runs exit 1 because the SELECT from Missing fails. The output must match byte for byte,
    // which shows the sandbox and the TDS server format results the same way.
    EXPECT_EQ(local.exitCode, 1) << local.err.toStdString();
    EXPECT_EQ(remote.exitCode, 1) << remote.err.toStdString();
    EXPECT_EQ(local.out, remote.out) << local.out.toStdString() << "\n----\n" << remote.out.toStdString();
    EXPECT_TRUE(local.out.contains(QStringLiteral("Bücher"))) << local.out.toStdString();
    EXPECT_TRUE(local.out.contains(QStringLiteral("Invalid object name 'Missing'."))) << local.out.toStdString();
    // The failing batch stops the script, so the PRINT after it never runs.
    EXPECT_FALSE(local.out.contains(QStringLiteral("not reached")));

    // The objects group lists what the script made, on both paths.
    const QStringList objects{QStringLiteral("objects"), QStringLiteral("-d"), QStringLiteral("Shop"), QStringLiteral("--kind"),
                              QStringLiteral("tables"), QStringLiteral("--user")};
    const CliRun localTables = cli(objects + inProcess());
    const CliRun remoteTables = cli(objects + overTds(), password.toUtf8() + '\n');
    EXPECT_EQ(localTables.exitCode, 0) << localTables.err.toStdString();
    // The table list prints the unescaped name, one per line.
    EXPECT_EQ(localTables.out, QStringLiteral("a]b\n"));
    EXPECT_EQ(remoteTables.out, localTables.out) << remoteTables.err.toStdString();

    const CliRun missing = cli(QStringList{QStringLiteral("objects"), QStringLiteral("-d"), QStringLiteral("Nope"),
                                        QStringLiteral("--kind"), QStringLiteral("views")} + inProcess());
    EXPECT_EQ(missing.exitCode, 1);
    // A missing database gives exit code 1 and a one-line reason on stderr, and nothing on stdout
    // is checked.
    EXPECT_EQ(missing.err, QStringLiteral("Cannot get views list. Cannot find database 'Nope'.\n"));
}

TEST_F(CliEndToEnd, AWrongPasswordIsRefusedWithoutShowingIt)
{
    // The password line on stdin is deliberately wrong, so the daemon refuses the sa login.
    const CliRun run = cli({QStringLiteral("exec"), QStringLiteral("-S"), QStringLiteral("127.0.0.1,%1").arg(port),
                         QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("--password-stdin"), QStringLiteral("-Q"),
                         QStringLiteral("SELECT 1")},
                        "Not-The-Password\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Login failed for user 'sa'."))) << run.err.toStdString();
    // The wrong password must not be echoed on either stream.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Not-The-Password")));
    EXPECT_FALSE(run.out.contains(QStringLiteral("Not-The-Password")));
}

TEST_F(CliEndToEnd, ScriptWritesTheSameTextInProcessAndOverTds)
{
    const QByteArray setup = "CREATE DATABASE Yard\nGO\nUSE Yard\nGO\n"
                             "CREATE TABLE [a]]b] (id int NOT NULL CONSTRAINT pk_ab PRIMARY KEY, note nvarchar(20) NULL)\n"
                             "CREATE TABLE Lots (id int NOT NULL, ab int NULL CONSTRAINT fk_lots_ab REFERENCES [a]]b] (id))\n"
                             "GO\nCREATE VIEW LotView AS SELECT id FROM Lots\nGO\n";
    const QString file = dir.filePath(QStringLiteral("yard.sql"));
    QFile script(file);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(setup);
    script.close();
    // The setup runs once on each path, because the sandbox and the daemon keep separate data.
    ASSERT_EQ(cli(QStringList{QStringLiteral("exec")} + inProcess() + QStringList{QStringLiteral("-i"), file}).exitCode, 0);
    ASSERT_EQ(cli(QStringList{QStringLiteral("exec")} + overTds() + QStringList{QStringLiteral("-i"), file},
                  password.toUtf8() + '\n').exitCode, 0);

    const QStringList all{QStringLiteral("script"), QStringLiteral("-d"), QStringLiteral("Yard")};
    const CliRun local = cli(all + inProcess());
    const CliRun remote = cli(all + overTds(), password.toUtf8() + '\n');
    EXPECT_EQ(local.exitCode, 0) << local.err.toStdString();
    // The generated script must be the same whether it is read through the sandbox or over TDS.
    EXPECT_EQ(local.out, remote.out) << remote.err.toStdString();
    // every table before the foreign key that joins them, then the view
    const qsizetype lots = local.out.indexOf(QStringLiteral("CREATE TABLE [dbo].[Lots]"));
    const qsizetype key = local.out.indexOf(QStringLiteral("ADD CONSTRAINT [fk_lots_ab] FOREIGN KEY ([ab]) REFERENCES [dbo].[a]]b] ([id])"));
    const qsizetype view = local.out.indexOf(QStringLiteral("EXEC (N'CREATE VIEW LotView"));
    // The order the script needs: both tables are created first, then the foreign key is added by
    // ALTER, and the view comes last, wrapped in EXEC so it can run inside a larger batch.
    EXPECT_TRUE(local.out.indexOf(QStringLiteral("CREATE TABLE [dbo].[a]]b]")) >= 0 && lots > 0 && key > lots && view > key)
        << local.out.toStdString();

    // one name, to a file; the database alone
    const QString out = dir.filePath(QStringLiteral("lots.sql"));
    // With --name only the one object is scripted, and --out sends it to a file instead of stdout.
    const CliRun named = cli(all + inProcess() + QStringList{QStringLiteral("--name"), QStringLiteral("dbo.Lots"),
                                                             QStringLiteral("--out"), out});
    EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // Each CREATE is guarded by an existence check, so the script can be run again against a
    // database that already has the table.
    EXPECT_TRUE(text.startsWith(QStringLiteral("IF OBJECT_ID(N'[dbo].[Lots]') IS NULL\nCREATE TABLE [dbo].[Lots]")));
    EXPECT_FALSE(text.contains(QStringLiteral("LotView")));
    // With --database only the guarded CREATE DATABASE is written, with no table definitions.
    const CliRun database = cli(all + inProcess() + QStringList{QStringLiteral("--database")});
    EXPECT_TRUE(database.out.startsWith(QStringLiteral("IF NOT EXISTS (SELECT * FROM master.dbo.sysdatabases WHERE name = N'Yard')\n"
                                                       "CREATE DATABASE [Yard]")));
    EXPECT_FALSE(database.out.contains(QStringLiteral("CREATE TABLE")));

    // An unknown object name gives exit code 1, while a misspelled --kind is a usage error with
    // exit code 2.
    const CliRun missing = cli(all + inProcess() + QStringList{QStringLiteral("--name"), QStringLiteral("Nope")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, QStringLiteral("No object named Nope in the database\n"));
    const CliRun badKind = cli(all + inProcess() + QStringList{QStringLiteral("--kind"), QStringLiteral("tabels")});
    EXPECT_EQ(badKind.exitCode, 2);
}

} // namespace
