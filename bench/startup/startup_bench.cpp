// Starts Tessaly's main window as `tessaly` does, offscreen, in a fresh per-user folder, and reports
// the time until the connections window is up and the peak resident memory. Without arguments it
// runs itself a few times and prints each run and the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "shell/connections_window.h"
#include "shell/main_window.h"

namespace {

// Child mode: the time from process start to ConnectionsShown is recorded, and closing is deferred
// through a zero-delay timer so it happens after the signal's handlers return; reject closes the
// connections window and quit ends exec.
int RunOnce(int argc, char** argv, const QElapsedTimer& sinceStart)
{
    QApplication app(argc, argv);
    // Qt builds settings and standard-path locations from these names, so they are set before the
    // main window is constructed.
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    tessaly::TfrmMain main;
    qint64 shownAt = -1;
    QObject::connect(&main, &tessaly::TfrmMain::ConnectionsShown, &main, [&] {
        shownAt = sinceStart.nsecsElapsed();
        QTimer::singleShot(0, &main, [&] {
            main.ConnectionsWindow()->reject();
            QApplication::quit();
        });
    });
    main.show();
    app.exec();
    // ru_maxrss is the process's peak resident set size, which Linux reports in kilobytes; the
    // parent parses the "ms KiB" line.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f %ld\n", shownAt / 1e6, usage.ru_maxrss);
    // shownAt stays -1 when the event loop ends without the window being shown, and the run counts
    // as failed.
    return shownAt < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    // Started before QApplication exists, so the figure includes the application's construction.
    sinceStart.start();
    if (argc > 1 && qstrcmp(argv[1], "--once") == 0)
        return RunOnce(argc, argv, sinceStart);

    QCoreApplication app(argc, argv);
    // One home folder serves all seven runs: the first creates the settings and the later ones
    // reuse them.
    QTemporaryDir home;
    QList<double> times;
    QList<long> memories;
    for (int run = 0; run < 7; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An existing QT_QPA_PLATFORM value is kept; otherwise the child runs offscreen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")));
        // XDG locations point into the temporary folder, so the user's own configuration is
        // neither read nor changed.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        child.setProcessEnvironment(env);
        QElapsedTimer wall;
        wall.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once")});
        // Each child has 60 seconds; a timeout or a non-zero exit stops the whole benchmark.
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", run, child.readAllStandardError().constData());
            return 1;
        }
        // A missing field converts to 0.
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        const double ms = fields.value(0).toDouble();
        const long kb = fields.value(1).toLong();
        times << ms;
        memories << kb;
        std::printf("run %d: %s to the shown connections window (%lld ms wall incl. exit), peak RSS %ld KiB%s\n", run,
                    QByteArray::number(ms, 'f', 1).append(" ms").constData(), wall.elapsed(), kb,
                    run == 0 ? " (first run: creates the settings)" : "");
    }
    // The two lists are sorted separately, so the median time and the median memory may come from
    // different runs; with seven runs index 3 is the median.
    std::sort(times.begin(), times.end());
    std::sort(memories.begin(), memories.end());
    std::printf("median: %.1f ms to the shown connections window, peak RSS %ld KiB\n", times[times.size() / 2],
                memories[memories.size() / 2]);
    return 0;
}
