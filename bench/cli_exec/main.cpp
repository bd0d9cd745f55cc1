// Runs a generated INSERT script of about 20 MB (a transaction per GO batch) through
// `tessaly-cli exec` against the embedded sandbox, and the same rows through the sqlite3 shell,
// and prints the time and the peak memory of each process.
//   cli_exec_bench [megabytes] [--cli PROGRAM]
// The peak of a child process counts the pages it shares with this one when it starts, so the
// scripts are written by a child of their own and this process stays small; the floor that is
// left shows as the peak of /bin/true.

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/support/insert_script.h"

using namespace tessaly;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
};

// Runs a program with its standard input and output on the given files and waits for it.
Run runProgram(const QStringList& command, const QString& input, const QString& output)
{
    QList<QByteArray> args;
    for (const QString& a : command)
        args << a.toLocal8Bit();
    QList<char*> argv;
    for (QByteArray& a : args)
        argv << a.data();
    argv << nullptr;
    const QByteArray in = input.toLocal8Bit();
    const QByteArray out = output.toLocal8Bit();
    Run run;
    const auto start = Clock::now();
    // fork rather than posix_spawn: a child that shares this process's memory until it runs the
    // program would inherit this process's peak as its own
    const pid_t pid = fork();
    if (pid == 0) {
        const int inFd = open(in.constData(), O_RDONLY);
        const int outFd = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (inFd < 0 || outFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The child that writes the scripts: tsql file, sqlite file, megabytes.
int writeScripts(const QStringList& args)
{
    const bench::InsertScript script = bench::makeInsertScript(args[2].toLongLong() * 1000 * 1000);
    if (!writeFile(args[0], script.tsql) || !writeFile(args[1], script.sqlite))
        return 1;
    std::printf("script: %.1f MB, %lld rows, %lld batches\n", double(script.tsql.size()) / 1e6, script.rows,
                script.rows / 1000);
    return 0;
}

int run(const QStringList& args)
{
    if (args.size() == 4 && args[0] == QLatin1String("--write-scripts"))
        return writeScripts(args.mid(1));
    const qint64 megabytes = !args.isEmpty() && !args[0].startsWith(QLatin1String("--")) ? args[0].toLongLong() : 20;
    const qsizetype cliAt = args.indexOf(QStringLiteral("--cli"));
    const QString cli = cliAt >= 0 && cliAt + 1 < args.size() ? args[cliAt + 1] : QStringLiteral(TESSALY_CLI);
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "sqlite3 is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString tsqlFile = dir.filePath(QStringLiteral("rows.sql"));
    const QString sqliteFile = dir.filePath(QStringLiteral("rows.sqlite.sql"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString written = dir.filePath(QStringLiteral("written.txt"));
    if (!writeFile(empty, {})
        || !runProgram({QCoreApplication::applicationFilePath(), QStringLiteral("--write-scripts"), tsqlFile, sqliteFile,
                        QString::number(megabytes)},
                       empty, written)
                .ok) {
        std::fprintf(stderr, "cannot write the scripts\n");
        return 1;
    }
    QFile summary(written);
    if (summary.open(QIODevice::ReadOnly))
        std::printf("%s", summary.readAll().constData());
    const QString server = QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("instance"));
    const QString output = dir.filePath(QStringLiteral("out.txt"));

    const Run floor = runProgram({QStringLiteral("/bin/true")}, empty, output);
    // the instance is made (with its demo database) before the clock runs
    const Run warm = runProgram({cli, QStringLiteral("exec"), QStringLiteral("-S"), server, QStringLiteral("-Q"),
                                 QStringLiteral("SELECT 1")},
                                empty, output);
    const Run ours = runProgram({cli, QStringLiteral("exec"), QStringLiteral("-S"), server, QStringLiteral("-i"), tsqlFile},
                                empty, output);
    const Run peer = runProgram({sqlite3, dir.filePath(QStringLiteral("rows.db"))}, sqliteFile, dir.filePath(QStringLiteral("sqlite.txt")));
    if (!warm.ok || !ours.ok || !peer.ok) {
        std::fprintf(stderr, "a run failed (tessaly-cli %d/%d, sqlite3 %d); see %s\n", warm.ok, ours.ok, peer.ok,
                     qPrintable(output));
        dir.setAutoRemove(false);
        return 2;
    }
    std::printf("tessaly-cli exec: %.2f s, peak %.1f MB\n", ours.seconds, ours.peakMB);
    std::printf("sqlite3:          %.2f s, peak %.1f MB\n", peer.seconds, peer.peakMB);
    std::printf("floor (/bin/true started the same way): peak %.1f MB\n", floor.peakMB);
    std::printf("BENCH cli_exec-time: ours %.2f s, peer %.2f s, ratio %.2f\n", ours.seconds, peer.seconds,
                peer.seconds / ours.seconds);
    std::printf("BENCH cli_exec-memory: ours %.1f MB, peer %.1f MB, ratio %.2f\n", ours.peakMB, peer.peakMB,
                peer.peakMB / ours.peakMB);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return run(app.arguments().mid(1));
}
