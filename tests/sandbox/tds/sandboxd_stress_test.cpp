// tessaly-sandboxd under a small descriptor limit, attacked by clients that never log in and by
// thousands of wrong passwords, still lets the administrator in at once and gives back what the
// attack took.
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "raw_tds_client.h"

namespace tessaly::sandbox::tds::testing {
namespace {

using namespace std::chrono;

struct ProcessFootprint {
    qint64 rssKb = 0;
    int openFiles = 0;
    QStringList files; // what the descriptors point at
};

ProcessFootprint footprintOf(qint64 pid)
{
    ProcessFootprint f;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                f.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        f.files << QFile::symLinkTarget(fds.filePath(fd));
    f.files.sort();
    f.openFiles = int(f.files.size());
    return f;
}

TEST(SandboxDaemonUnderAttack, StalledClientsAndFailedLoginsDoNotLockOutTheAdministrator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString password = QStringLiteral("Stress#Pw1");
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSALY_SA_PASSWORD"), password);
    daemon.setProcessEnvironment(env);
    daemon.setChildProcessModifier([] {
        const rlimit files{256, 256};
        ::setrlimit(RLIMIT_NOFILE, &files);
    });
    // a short login deadline drops the stalled clients; a small failure delay keeps the test quick
    daemon.start(QStringLiteral(TESSALY_SANDBOXD_PATH),
                 {QStringLiteral("--data"), dir.filePath(QStringLiteral("instance")), QStringLiteral("--login-timeout-ms"),
                  QStringLiteral("500"), QStringLiteral("--login-failure-delay-ms"), QStringLiteral("5")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(daemon.waitForReadyRead(30000)) << daemon.readAllStandardError().toStdString();
    const quint16 port = quint16(daemon.readLine().trimmed().toUInt());
    ASSERT_GT(port, 0);
    const qint64 pid = daemon.processId();

    int first = -1;
    ASSERT_EQ(rawLogin("127.0.0.1", port, QStringLiteral("sa"), password, &first), LoginOutcome::Accepted);
    const ProcessFootprint before = footprintOf(pid);

    // 300 clients from one address that connect and stall, half of them mid-header.
    std::vector<int> stalled;
    for (int i = 0; i < 300; ++i) {
        const int fd = connectFrom("127.0.0.2", port);
        ASSERT_GE(fd, 0) << "connection " << i;
        if (i % 2)
            ::send(fd, "\x12\x01\x00", 3, MSG_NOSIGNAL);
        stalled.push_back(fd);
    }

    // 5,000 failed logins from another address: wrong passwords for sa, and a login that does not exist.
    constexpr int Workers = 4;
    constexpr int Failures = 5000;
    std::atomic<int> refused{0}, other{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w)
        workers.emplace_back([&, w] {
            for (int i = w; i < Failures; i += Workers) {
                const bool wrongPassword = i % 20 == 0;
                const LoginOutcome o = rawLogin("127.0.0.3", port, wrongPassword ? QStringLiteral("sa") : QStringLiteral("intruder"),
                                                QStringLiteral("guess%1").arg(i));
                (o == LoginOutcome::Refused ? refused : other)++;
            }
        });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(refused.load(), Failures);
    EXPECT_EQ(other.load(), 0);

    // The administrator gets in within two seconds (a refused connection is tried again).
    const auto start = steady_clock::now();
    int second = -1;
    LoginOutcome admin = LoginOutcome::Dropped;
    while (admin == LoginOutcome::Dropped && steady_clock::now() - start < seconds(2))
        admin = rawLogin("127.0.0.1", port, QStringLiteral("sa"), password, &second);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    EXPECT_EQ(admin, LoginOutcome::Accepted);
    EXPECT_LT(took, 2000);

    // Every stalled client is dropped by the login deadline; the second session ends.
    int dropped = 0;
    for (int fd : stalled) {
        dropped += closedByServer(fd) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(dropped, 300);
    if (second >= 0) {
        ::shutdown(second, SHUT_WR);
        EXPECT_TRUE(closedByServer(second));
        ::close(second);
    }
    const ProcessFootprint after = footprintOf(pid);
    std::printf("sandboxd before: RSS %lld KB, %d open files; after 300 stalled clients and %d failed logins: "
                "RSS %lld KB, %d open files; sa logged in after %lld ms\n",
                before.rssKb, before.openFiles, Failures, after.rssKb, after.openFiles, (long long)took);
    // SQLite keeps the descriptor of a database file that another connection still has locked for
    // its next open of that file, so a few may stay; one per failed login would be 5,000.
    EXPECT_LE(after.openFiles, before.openFiles + 8) << before.files.join(u' ').toStdString() << "\n"
                                                 << after.files.join(u' ').toStdString();
    EXPECT_LT(after.rssKb, before.rssKb + 64 * 1024);

    ::close(first);
    daemon.terminate();
    EXPECT_TRUE(daemon.waitForFinished(10000));
}

} // namespace
} // namespace tessaly::sandbox::tds::testing
