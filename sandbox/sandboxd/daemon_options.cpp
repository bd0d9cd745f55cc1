/*
 * Turns the daemon's command line and environment into DaemonOptions, supplies its usage text, and
 * derives a connection ceiling from the descriptor limit. parseDaemonOptions walks the arguments
 * once, filling options in place and stopping at the first bad one with a message in error. Only
 * after the loop does it require --data and resolve the sa password, so a password file named
 * anywhere on the line wins over TESSALY_SA_PASSWORD.
 */
#include "sandbox/sandboxd/daemon_options.h"

#include <algorithm>
#include <QFile>
#include <QHostAddress>

namespace tessaly::sandbox {

QString daemonUsage()
{
    return QStringLiteral(
        "Usage: tessaly-sandboxd --data DIR [--bind ADDRESS] [--port N] [--sa-password-file FILE]\n"
        "                        [--login-timeout-ms N] [--max-connections N]\n"
        "                        [--max-connections-per-address N] [--login-failure-delay-ms N]\n"
        "Serves the sandbox instance in DIR over TDS. --port 0 (the default) picks a free port and\n"
        "prints it. The listener binds 127.0.0.1 unless --bind says otherwise. A new instance's \"sa\"\n"
        "password is read from FILE or from the TESSALY_SA_PASSWORD environment variable.\n"
        "A client must finish logging in within --login-timeout-ms (30000). At most --max-connections\n"
        "(256, fewer when the descriptor limit is low) are served, --max-connections-per-address (64)\n"
        "of them from one address; an address that keeps failing to log in has its failures\n"
        "answered after up to --login-failure-delay-ms (2000).\n");
}

int connectionCapForFileLimit(long long fileLimit)
{
    constexpr long long Reserved = 48;      // the instance's own files, the listener, the log
    constexpr long long PerConnection = 12; // socket, wake-up, and master, tempdb and one database (file, WAL, SHM)
    // A limit of 1024 gives (1024 - 48) / 12 = 81 connections, and 256 gives 17.
    const long long cap = (fileLimit - Reserved) / PerConnection;
    // The floor of 4 also catches limits below the reserve, where the quotient goes negative; from
    // a limit of 3120 upward the result stays at 256.
    return int(std::clamp<long long>(cap, 4, 256));
}

bool isLoopbackAddress(const QString& address)
{
    return QHostAddress(address).isLoopback();
}

bool parseDaemonOptions(const QStringList& arguments, const QProcessEnvironment& environment,
                        DaemonOptions& options, QString& error)
{
    QString passwordFile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Consumes the next argument by advancing i itself, so the loop's ++i then steps past the
        // value; a flag in last position fails with error naming it.
        auto value = [&](QString& into) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value.").arg(a);
                return false;
            }
            into = arguments[++i];
            return true;
        };
        QString text;
        if (a == QLatin1String("--data")) {
            if (!value(options.dataFolder))
                return false;
        } else if (a == QLatin1String("--bind")) {
            if (!value(options.bindAddress))
                return false;
            // QHostAddress does no name lookup, so a host name is refused here.
            if (QHostAddress(options.bindAddress).isNull()) {
                error = QStringLiteral("--bind needs a numeric IP address, not \"%1\".").arg(options.bindAddress);
                return false;
            }
        } else if (a == QLatin1String("--port")) {
            if (!value(text))
                return false;
            bool ok = false;
            const uint port = text.toUInt(&ok);
            // The range is checked before the narrowing cast, which would wrap 65536 to 0.
            if (!ok || port > 65535) {
                error = QStringLiteral("--port needs a number from 0 to 65535, not \"%1\".").arg(text);
                return false;
            }
            options.port = quint16(port);
        } else if (a == QLatin1String("--login-timeout-ms") || a == QLatin1String("--max-connections")
                   || a == QLatin1String("--max-connections-per-address") || a == QLatin1String("--login-failure-delay-ms")) {
            if (!value(text))
                return false;
            bool ok = false;
            const int n = text.toInt(&ok);
            const bool delay = a == QLatin1String("--login-failure-delay-ms");
            // Only the failure delay may be 0; the other three need at least 1.
            if (!ok || n < (delay ? 0 : 1) || n > 100000000) {
                error = QStringLiteral("%1 needs a number from %2 to 100000000, not \"%3\".").arg(a).arg(delay ? 0 : 1).arg(text);
                return false;
            }
            // The per-address limit is the last branch because it is the only one of the four
            // names left.
            std::optional<int>& into = a == QLatin1String("--login-timeout-ms")  ? options.loginTimeoutMs
                                     : a == QLatin1String("--max-connections") ? options.maxConnections
                                     : delay                                   ? options.loginFailureDelayMs
                                                                               : options.maxConnectionsPerAddress;
            // A repeated flag keeps its last value.
            into = n;
        } else if (a == QLatin1String("--sa-password-file")) {
            if (!value(passwordFile))
                return false;
        } else {
            error = QStringLiteral("Unknown argument \"%1\".").arg(a);
            return false;
        }
    }
    if (options.dataFolder.isEmpty()) {
        error = QStringLiteral("--data DIR is required.");
        return false;
    }
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the password file \"%1\".").arg(passwordFile);
            return false;
        }
        // Only the first 4096 bytes are read, decoded as UTF-8.
        QString password = QString::fromUtf8(file.read(4096));
        // Trailing CR and LF are dropped so a file ending in a newline works; other whitespace
        // stays part of the password.
        while (password.endsWith(u'\n') || password.endsWith(u'\r'))
            password.chop(1);
        if (password.isEmpty()) {
            error = QStringLiteral("The password file \"%1\" is empty.").arg(passwordFile);
            return false;
        }
        options.saPassword = password;
    } else if (environment.contains(QStringLiteral("TESSALY_SA_PASSWORD"))
               && !environment.value(QStringLiteral("TESSALY_SA_PASSWORD")).isEmpty()) {
        // An empty variable leaves saPassword as the caller set it, the same as an absent one.
        options.saPassword = environment.value(QStringLiteral("TESSALY_SA_PASSWORD"));
    }
    return true;
}

} // namespace tessaly::sandbox
