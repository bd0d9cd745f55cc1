/*
 * Checks parseDaemonOptions against a table of command lines and environments, each expected to be
 * accepted or refused, and checks connectionCapForFileLimit at three descriptor limits. For
 * accepted cases, the table gives the password, bind address and port that the options must hold.
 * Refused cases must leave a non-empty error. The listener-limit fields are checked by a second
 * parse after the table, since the table's columns carry no such values.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sandbox/sandboxd/daemon_options.h"

namespace tessaly::sandbox {
namespace {

TEST(DaemonOptions, CommandLinesAreReadOrRefused)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pw")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The trailing newline, together with the expected "from file", checks that the newline is
    // stripped from the file's contents.
    file.write("from file\n");
    file.close();
    QFile empty(dir.filePath(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    QProcessEnvironment withPassword;
    withPassword.insert(QStringLiteral("TESSALY_SA_PASSWORD"), QStringLiteral("from env"));
    // An empty environment, so that only the cases given withPassword see a password variable.
    const QProcessEnvironment none;

    struct Case {
        const char* what;
        QStringList arguments;
        QProcessEnvironment environment;
        bool ok;
        // Also drives the has_value check, where an empty expectation means no password may be
        // set.
        QString password; // expected; empty: none
        // Defaults expected from any accepted command line without --bind or --port.
        QString bind = QStringLiteral("127.0.0.1");
        quint16 port = 0;
    };
    const QString pw = file.fileName();
    // Trailing members take the Case defaults through aggregate initialization, so only the
    // bind-and-port case spells out bind and port.
    const QList<Case> cases = {
        {"defaults: loopback, any port, no password", {"--data", "d"}, none, true, {}},
        {"environment password", {"--data", "d"}, withPassword, true, "from env"},
        {"file wins over the environment", {"--data", "d", "--sa-password-file", pw}, withPassword, true, "from file"},
        {"bind and port", {"--data", "d", "--bind", "0.0.0.0", "--port", "1433"}, none, true, {}, "0.0.0.0", 1433},
        {"no data folder", {"--port", "1"}, none, false, {}},
        {"port out of range", {"--data", "d", "--port", "65536"}, none, false, {}},
        {"port not a number", {"--data", "d", "--port", "x"}, none, false, {}},
        {"host name instead of an address", {"--data", "d", "--bind", "localhost.example"}, none, false, {}},
        {"missing value", {"--data"}, none, false, {}},
        {"unknown argument", {"--data", "d", "--verbose"}, none, false, {}},
        {"unreadable password file", {"--data", "d", "--sa-password-file", dir.filePath("nope")}, none, false, {}},
        {"empty password file", {"--data", "d", "--sa-password-file", empty.fileName()}, none, false, {}},
        {"listener limits", {"--data", "d", "--login-timeout-ms", "500", "--max-connections", "9",
                             "--max-connections-per-address", "3", "--login-failure-delay-ms", "0"}, none, true, {}},
        {"a zero login time-out", {"--data", "d", "--login-timeout-ms", "0"}, none, false, {}},
        {"a negative failure delay", {"--data", "d", "--login-failure-delay-ms", "-1"}, none, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DaemonOptions options;
        QString error;
        // An ASSERT inside the loop ends the whole test at the first case whose result differs,
        // with the parser's error as context.
        ASSERT_EQ(parseDaemonOptions(c.arguments, c.environment, options, error), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        // An unset password compares as an empty string here.
        EXPECT_EQ(options.saPassword.value_or(QString()), c.password);
        EXPECT_EQ(options.saPassword.has_value(), !c.password.isEmpty());
        EXPECT_EQ(options.bindAddress, c.bind);
        EXPECT_EQ(options.port, c.port);
    }
    DaemonOptions limits;
    QString error;
    ASSERT_TRUE(parseDaemonOptions({"--data", "d", "--login-timeout-ms", "500", "--max-connections", "9",
                                    "--max-connections-per-address", "3", "--login-failure-delay-ms", "0"},
                                   none, limits, error));
    EXPECT_EQ(limits.loginTimeoutMs, 500);
    EXPECT_EQ(limits.maxConnections, 9);
    EXPECT_EQ(limits.maxConnectionsPerAddress, 3);
    EXPECT_EQ(limits.loginFailureDelayMs, 0);
}

TEST(DaemonOptions, TheConnectionCapFollowsTheDescriptorLimit)
{
    // A very large limit is held at 256, a limit of 256 gives 17, and a limit of 20 still gives 4.
    EXPECT_EQ(connectionCapForFileLimit(1 << 20), 256);
    EXPECT_EQ(connectionCapForFileLimit(256), 17);
    EXPECT_EQ(connectionCapForFileLimit(20), 4); // never below a handful
}

} // namespace
} // namespace tessaly::sandbox
