// tessaly-sandboxd: one sandbox instance served over TDS until SIGTERM or SIGINT.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <QCoreApplication>
#include <QDir>

#include "sandbox/engine/instance.h"
#include "sandbox/sandboxd/daemon_options.h"
#include "sandbox/tds/tds_listener.h"

using namespace tessaly;

int main(int argc, char** argv)
{
    // Block the stop signals before any thread starts, so that only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writes to a closed client socket then fail with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    sandbox::DaemonOptions options;
    QString error;
    if (!sandbox::parseDaemonOptions(app.arguments().mid(1), QProcessEnvironment::systemEnvironment(), options, error)) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(error), qPrintable(sandbox::daemonUsage()));
        // Status 2 marks a bad command line; 1 marks a failure to open the instance or to start
        // listening.
        return 2;
    }
    std::shared_ptr<sandbox::Instance> instance;
    try {
        instance = sandbox::Instance::open(QDir(options.dataFolder).absolutePath(), options.saPassword);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Cannot open the sandbox instance in \"%s\": %s\n", qPrintable(options.dataFolder), e.what());
        return 1;
    }
    if (!sandbox::isLoopbackAddress(options.bindAddress))
        std::fprintf(stderr, "Warning: listening on %s, reachable from other machines.\n", qPrintable(options.bindAddress));

    sandbox::tds::ListenerOptions listenerOptions;
    listenerOptions.bindAddress = options.bindAddress;
    listenerOptions.port = options.port;
    listenerOptions.connection.serverName = instance->serverName();
    rlimit files{};
    // An unreadable or unlimited soft limit falls back to 256; a soft limit of 1024 gives 81.
    const int fileCap = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                            ? sandbox::connectionCapForFileLimit((long long)files.rlim_cur)
                            : 256;
    listenerOptions.maxConnections = std::min(options.maxConnections.value_or(256), fileCap);
    // one address may take a quarter of the connections unless told otherwise
    listenerOptions.maxConnectionsPerAddress = std::min(
        options.maxConnectionsPerAddress.value_or(std::min(64, std::max(2, listenerOptions.maxConnections / 4))),
        listenerOptions.maxConnections);
    if (options.loginTimeoutMs)
        listenerOptions.connection.loginTimeoutMs = *options.loginTimeoutMs;
    if (options.loginFailureDelayMs)
        listenerOptions.loginFailureMaxDelay = std::chrono::milliseconds(*options.loginFailureDelayMs);
    // Each accepted connection gets a new session; the lambda's copy of the shared_ptr keeps the
    // instance alive while the lambda exists.
    sandbox::tds::TdsListener listener([instance] { return instance->newSession(false); }, listenerOptions);
    if (!listener.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(listener.errorText()));
        return 1;
    }
    // The bound port is printed and flushed at once, so a parent reading stdout learns the one
    // chosen for --port 0.
    std::printf("%u\n", unsigned(listener.port()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    // Listening stops before this reference to the instance is dropped.
    listener.stop();
    instance.reset();
    return 0;
}
