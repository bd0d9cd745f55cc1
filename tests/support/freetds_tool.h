/*
 * Runs a FreeTDS command-line tool as a child process under a private configuration and returns
 * its exit code and both outputs. runFreeTdsTool writes a minimal freetds.conf once into the
 * temporary folder, points FREETDSCONF and HOME there, sets TDSVER and drops TDSDUMP.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace tessaly::test_support {

struct ToolRun {
    // Stays -1 when the tool did not start or did not exit normally, including after a kill.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a FreeTDS command-line tool with a configuration of its own in `dir` (never the system's);
// `input` goes to its standard input.
inline ToolRun runFreeTdsTool(const QTemporaryDir& dir, const QString& program, const QStringList& arguments,
                              const QByteArray& input = {}, const QString& tdsVersion = QStringLiteral("7.4"))
{
    QFile conf(dir.filePath(QStringLiteral("freetds.conf")));
    if (!conf.exists() && conf.open(QIODevice::WriteOnly)) {
        conf.write("[global]\n");
        conf.close();
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FREETDSCONF"), dir.filePath(QStringLiteral("freetds.conf")));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("TDSVER"), tdsVersion);
    // Removed so a trace setting inherited from the caller does not change the run.
    env.remove(QStringLiteral("TDSDUMP"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    // Closing standard input lets a tool that reads until end of input go on.
    process.closeWriteChannel();
    // After 30 seconds the tool is killed; it then counts as a crash, so exitCode is -1.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace tessaly::test_support
