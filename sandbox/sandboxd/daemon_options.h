#pragma once

#include <optional>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tessaly::sandbox {

// The command line of tessaly-sandboxd.
struct DaemonOptions {
    QString dataFolder;
    QString bindAddress = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    // Limits of the listener; unset: its defaults (the connection cap also follows the process's
    // descriptor limit).
    std::optional<int> loginTimeoutMs;
    std::optional<int> maxConnections;
    std::optional<int> maxConnectionsPerAddress;
    std::optional<int> loginFailureDelayMs;
    // The "sa" password for an instance created by this start; empty when none was given.
    std::optional<QString> saPassword;
};

// Parses `arguments` (without the program name). The password comes from --sa-password-file or,
// failing that, TESSALY_SA_PASSWORD in `environment`; there is no built-in one. False with
// `error` set on a bad command line or an unreadable password file.
bool parseDaemonOptions(const QStringList& arguments, const QProcessEnvironment& environment,
                        DaemonOptions& options, QString& error);

QString daemonUsage();

// The most connections a process allowed `fileLimit` descriptors can serve: each logged-in one
// holds a socket, a wake-up descriptor and the files of the databases it has open.
int connectionCapForFileLimit(long long fileLimit);

bool isLoopbackAddress(const QString& address);

} // namespace tessaly::sandbox
