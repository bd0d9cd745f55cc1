/*
 * Drives the tessaly-cli executable as a child process through Cli, which points its configuration
 * folder at a fresh temporary directory for each test and leaves it no keyring to reach. The
 * connections and keywords tests check exit codes 0, 1 and 2 with their messages, the saved
 * connections file as readWithOlefile reads it back, and that damaged or read-only files are left
 * byte for byte as they were. The exec tests run scripts against a sandbox instance kept in the
 * same folder, checking how scripts in several encodings are read and how messages are printed and
 * turned into exit codes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "platform/storage/olefile_oracle.h"

namespace {

struct CliRun {
    // Stays -1 when the process does not finish in time, so a hang fails every exit-code check.
    int code = -1;
    QString out;
    QString err;
};

// Runs tessaly-cli with its configuration folder in a temporary directory and no keyring reachable.
class Cli {
public:
    CliRun operator()(const QStringList& args, const QByteArray& input = QByteArray()) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME moves the settings folder into the temporary directory, and the bus
        // address names a path that does not exist, so no keyring is reachable.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TESSALY_CLI), args);
        // The write channel is closed after the input so that a command reading standard input,
        // such as --password-stdin, meets its end.
        process.write(input);
        process.closeWriteChannel();
        CliRun run;
        // Waits at most 60 seconds.
        if (!process.waitForFinished(60000))
            return run;
        run.code = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    // Files the CLI keeps in its Tessaly folder under the redirected configuration home.
    QString file(const QString& name) const { return home.filePath(QStringLiteral("Tessaly/") + name); }

    QTemporaryDir home;
};

QByteArray contents(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(TessalyCli, ConnectionsAddListRemove)
{
    Cli cli;
    // Without a keyring the password cannot be kept, yet the command still succeeds and only
    // warns.
    CliRun r = cli({"connections", "add", "PROD\\SQL2000", "sa", "--version", "2000", "--password-stdin"}, "S3cr3t-pw\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("not remembered"))) << "no keyring here";
    // No user is given; the listing below shows this one with an empty user and version "7.0".
    ASSERT_EQ(cli({"connections", "add", "localhost", "--version", "8"}).code, 0);

    const QString file = cli.file(QStringLiteral("Tessaly.cns"));
    const auto dump = tessaly::test_support::readWithOlefile(file);
    ASSERT_TRUE(dump.error.isEmpty()) << dump.error.toStdString();
    // Exactly these two streams; the VerInfo bytes must match exactly.
    EXPECT_EQ(dump.streams.keys(), (QStringList{"Conns", "VerInfo"}));
    EXPECT_EQ(dump.streams.value(QStringLiteral("VerInfo")),
              QByteArray::fromHex("06074b6f7276616e65060754657373616c7902030204"));
    // Neither the password nor the server name may appear in the raw bytes.
    EXPECT_FALSE(contents(file).contains("S3cr3t")) << "no password byte in the file";
    EXPECT_FALSE(contents(file).contains("PROD")) << "names are scrambled";

    r = cli({"connections", "list"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One line for each connection, in the order they were added, with tab-separated fields.
    EXPECT_EQ(r.out, QStringLiteral("PROD\\SQL2000\tsa\t2000\t\nlocalhost\t\t7.0\t\n"));

    // Blanks around the name and a different case still match the existing entry, so adding fails.
    r = cli({"connections", "add", " prod\\sql2000 ", "SA"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("already registered")));

    // Removing also ignores case; a second removal fails with exit 1 and a message.
    ASSERT_EQ(cli({"connections", "remove", "LOCALHOST"}).code, 0);
    EXPECT_EQ(cli({"connections", "list"}).out, QStringLiteral("PROD\\SQL2000\tsa\t2000\t\n"));
    r = cli({"connections", "remove", "localhost"});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.isEmpty());
}

TEST(TessalyCli, BadUsageExitsWithTwo)
{
    Cli cli;
    // Each of these argument lists must give exit 2 and a usage text.
    const QList<QStringList> cases{
        {},
        {"nosuchgroup"},
        {"connections"},
        {"connections", "rename"},
        {"connections", "add"},
        {"connections", "add", "srv", "--version", "9.5"},
        {"connections", "add", "srv", "--password-stdin"},
        {"connections", "list", "extra"},
        {"connections", "list", "--file"},
        {"connections", "list", "--bogus"},
        {"keywords"},
        {"keywords", "show"},
    };
    for (const QStringList& args : cases) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage:"))) << args.join(u' ').toStdString();
    }
    // None of the usage errors may create the connections file.
    EXPECT_FALSE(QFile::exists(cli.file(QStringLiteral("Tessaly.cns"))));
}

TEST(TessalyCli, DamagedConnectionsFileIsReportedAndKept)
{
    Cli cli;
    // A damaged file and an empty one: both are reported, exit 1, and stay exactly as they were.
    for (const QByteArray& bytes : {QByteArray(1500, '\x42'), QByteArray()}) {
        const QString file = cli.home.filePath(QStringLiteral("damaged.cns"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // Both listing and adding must report the load error without touching the file.
        for (const QStringList& args : {QStringList{"connections", "list", "--file", file},
                                        QStringList{"connections", "add", "srv", "--file", file}}) {
            const CliRun r = cli(args);
            EXPECT_EQ(r.code, 1) << bytes.size();
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("Cannot load registered connections.\nCannot open the file: ") + file))
                << r.err.toStdString();
            ASSERT_TRUE(QFile::exists(file)) << "a file of " << bytes.size() << " bytes was removed";
            EXPECT_EQ(contents(file), bytes);
        }
    }
}

TEST(TessalyCli, ReadOnlyConnectionsFileLists)
{
    Cli cli;
    const QString file = cli.home.filePath(QStringLiteral("shared.cns"));
    // The listing below expects version 16 to be shown as 2000.
    ASSERT_EQ(cli({"connections", "add", "PLUTO", "sa", "--version", "16", "--file", file}).code, 0);
    const QByteArray before = contents(file);
    // With the file read-only, listing must still work and leave it unchanged.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    const CliRun r = cli({"connections", "list", "--file", file});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("PLUTO\tsa\t2000\t\n"));
    EXPECT_EQ(contents(file), before);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(TessalyCli, KeywordsListWritesTheDefaultSetOnFirstUse)
{
    Cli cli;
    // The first keywords command writes mssql.kwd with the default set, in which the Server
    // Objects category has no entries.
    CliRun r = cli({"keywords", "list"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(cli.file(QStringLiteral("mssql.kwd"))));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Reserved Words\t")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Server Objects\t0\n")));
    // Naming a category lists its keywords one per line.
    r = cli({"keywords", "list", "data types"});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.split(u'\n').contains(QStringLiteral("varchar")));

    // A missing --file and an unknown category both exit 1.
    r = cli({"keywords", "list", "--file", cli.home.filePath(QStringLiteral("none.kwd"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("file is not found")));
    r = cli({"keywords", "list", "No Such Category"});
    EXPECT_EQ(r.code, 1);
}

namespace {

// Runs a script file with tessaly-cli exec on an in-process sandbox kept in the Cli's folder.
CliRun execFile(const Cli& cli, const QByteArray& bytes)
{
    // Each call overwrites the same script file; if it cannot be written, the returned run keeps
    // code -1.
    const QString path = cli.home.filePath(QStringLiteral("script.sql"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(bytes);
    f.close();
    return cli({"exec", "-S", "sandbox:" + cli.home.filePath(QStringLiteral("instance")), "-i", path});
}

QByteArray utf16(const QString& text, bool bigEndian)
{
    // A byte-order mark, then each 16-bit unit high byte first for big-endian and low byte first
    // for little-endian.
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace

TEST(TessalyCliExec, ReadsScriptsInTheirEncoding)
{
    Cli cli;
    // The same script in every encoding; é, € and ü must come through each time, and the
    // Windows-1252 case writes them as single bytes with LF line ends.
    const QString script = QStringLiteral("PRINT N'caf\u00e9 \u20ac5'\r\nGO\r\nSELECT N'\u00fc' AS u\r\nGO\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"UTF-16 LE with a mark", utf16(script, false)},
        {"UTF-16 BE with a mark", utf16(script, true)},
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF") + script.toUtf8()},
        {"UTF-8", script.toUtf8()},
        {"Windows-1252", QByteArray("PRINT N'caf\xE9 \x80" "5'\nGO\nSELECT N'\xFC' AS u\n")},
    };
    for (const Case& c : cases) {
        const CliRun r = execFile(cli, c.bytes);
        EXPECT_EQ(r.code, 0) << c.name << '\n' << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("caf\u00e9 \u20ac5\n"))) << c.name << '\n' << r.out.toStdString();
        // The SELECT result prints the column name, a line of dashes as wide as it, and then the
        // value.
        EXPECT_TRUE(r.out.contains(QStringLiteral("u\n-\n\u00fc\n"))) << c.name << '\n' << r.out.toStdString();
    }
}

TEST(TessalyCliExec, PrintsMessagesAsSqlcmdDoesAndExitsByTheirSeverity)
{
    Cli cli;
    CliRun r = execFile(cli, "SET NOCOUNT ON\nPRINT 'plain'\nRAISERROR('a note', 10, 1)\nRAISERROR('a warning', 5, 2)\n"
                             "DBCC FREEPROCCACHE\nGO\n");
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("plain\na note\nMsg 50000, Level 5, State 2, Line 4\na warning\n"
                                    "DBCC execution completed. If DBCC printed error messages, contact your system administrator.\n"))
        << r.out.toStdString();

    // A severity 16 error raised inside a procedure makes the exit code 1, and its header names
    // the procedure and the line within it.
    r = execFile(cli, "CREATE PROCEDURE dbo.failing AS\nBEGIN\n  RAISERROR('it failed', 16, 1)\nEND\nGO\n"
                      "CREATE TABLE t (i int NOT NULL)\nGO\n"
                      "CREATE TRIGGER t_check ON t FOR INSERT AS\nRAISERROR('no rows here', 16, 1)\nROLLBACK\nGO\n"
                      "EXEC dbo.failing\nGO\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Msg 50000, Level 16, State 1, Procedure failing, Line 3\nit failed\n"))) << r.out.toStdString();

    // The sandbox keeps its state in the instance folder between runs, so the table and trigger
    // made by the previous script are still there.
    r = execFile(cli, "INSERT INTO t VALUES (1)\nGO\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Msg 50000, Level 16, State 1, Procedure t_check, Line 2\nno rows here\n"))) << r.out.toStdString();
}
