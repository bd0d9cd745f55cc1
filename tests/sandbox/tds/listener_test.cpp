#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "dblib_client.h"
#include "listener_fixture.h"
#include "sandbox/tds/login_messages.h"

namespace tessaly::sandbox::tds::testing {
namespace {

using namespace std::chrono;

class Listener : public ListenerFixture {
protected:
    void SetUp() override
    {
        ListenerFixture::SetUp();
        DbLibClient::configure(dir.filePath(QStringLiteral("dblib.conf")), listener->port());
        DbLibClient::clearMessages();
    }

    // A raw TCP connection to the listener.
    int rawConnect()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(listener->port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }

    // True when the listener closed the connection (rather than waiting for more).
    static bool closedByServer(int fd)
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return errno == ECONNRESET;
        }
    }

    static QByteArray packet(uint8_t type, const QByteArray& payload, uint8_t status = 1)
    {
        QByteArray p;
        const int length = int(payload.size()) + 8;
        p.append(char(type)).append(char(status)).append(char(length >> 8)).append(char(length & 0xFF));
        p.append(4, '\0');
        return p + payload;
    }
};

TEST_F(Listener, WrongPasswordIsRefusedWith18456AndNoSessionStays)
{
    DbLibClient client;
    EXPECT_FALSE(client.open(QStringLiteral("wrong")));
    EXPECT_TRUE(DbLibClient::hasMessage(18456));
    EXPECT_EQ(server->openSessions.load(), 0);
}

TEST_F(Listener, ErrorsCountsAndDatabaseChangesReachTheClient)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password));
    EXPECT_EQ(QString::fromUtf8(dbname(client.handle())), QStringLiteral("master"));

    ASSERT_EQ(dbcmd(client.handle(), "raise"), DbOk);
    dbsqlexec(client.handle());
    while (dbresults(client.handle()) == DbOk) {
    }
    EXPECT_TRUE(DbLibClient::hasMessage(50000));

    client.query(QStringLiteral("use [other]"));
    EXPECT_EQ(QString::fromUtf8(dbname(client.handle())), QStringLiteral("other"));
    // The connection goes on working after an error.
    EXPECT_EQ(client.query(QStringLiteral("two results")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("zwei \u00fc")}));
}

TEST_F(Listener, CancelEndsARunningBatchPromptlyAndTheConnectionStaysUsable)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password));
    ASSERT_EQ(dbcmd(client.handle(), "wait"), DbOk);
    ASSERT_EQ(dbsqlsend(client.handle()), DbOk);
    std::this_thread::sleep_for(milliseconds(200));
    const auto start = steady_clock::now();
    EXPECT_EQ(dbcancel(client.handle()), DbOk);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2000);
    EXPECT_EQ(server->cancels.load(), 1);
    EXPECT_EQ(client.query(QStringLiteral("two results")).size(), 3);
}

TEST_F(Listener, ProcedureCallsReturnStatusOutputParametersAndRows)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password));
    DBPROCESS* db = client.handle();
    DBINT number = 21;
    const char* text = "h\xc3\xa9llo";
    DBFLT8 real = 2.5;
    ASSERT_EQ(dbrpcinit(db, const_cast<char*>("echo_proc"), 0), DbOk);
    ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@n"), DBRPCRETURN, SYBINT4, -1, -1, reinterpret_cast<BYTE*>(&number)), DbOk);
    ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@s"), 0, SYBVARCHAR, -1, DBINT(strlen(text)),
                         reinterpret_cast<BYTE*>(const_cast<char*>(text))), DbOk);
    ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@f"), 0, SYBFLT8, -1, -1, reinterpret_cast<BYTE*>(&real)), DbOk);
    ASSERT_EQ(dbrpcparam(db, const_cast<char*>("@null"), 0, SYBINT4, -1, 0, nullptr), DbOk);
    ASSERT_EQ(dbrpcsend(db), DbOk);
    ASSERT_EQ(dbsqlok(db), DbOk);
    QStringList row;
    while (dbresults(db) == DbOk) {
        while (dbnextrow(db) != NO_MORE_ROWS) {
            for (int c = 1; c <= dbnumcols(db); ++c) {
                char buf[128] = {0};
                if (!dbdata(db, c)) {
                    row << QStringLiteral("NULL");
                    continue;
                }
                const DBINT n = dbconvert(db, dbcoltype(db, c), dbdata(db, c), dbdatlen(db, c), SYBCHAR,
                                          reinterpret_cast<BYTE*>(buf), sizeof buf - 1);
                row << QString::fromUtf8(buf, n);
            }
        }
    }
    EXPECT_EQ(row, (QStringList{QStringLiteral("21"), QStringLiteral("h\u00e9llo"), QStringLiteral("2.5"),
                                QStringLiteral("NULL")}));
    ASSERT_EQ(dbhasretstat(db), TRUE);
    EXPECT_EQ(dbretstatus(db), 7);
    ASSERT_EQ(dbnumrets(db), 1);
    EXPECT_EQ(QString::fromUtf8(dbretname(db, 1)), QStringLiteral("@n"));
    EXPECT_EQ(*reinterpret_cast<const DBINT*>(dbretdata(db, 1)), 42);
}

TEST_F(Listener, MalformedOrHugePacketsCloseOnlyThatConnection)
{
    DbLibClient bystander;
    ASSERT_TRUE(bystander.open(server->password));

    const QByteArray validPreLogin = QByteArray::fromHex("0000060006" "01000c0001" "ff" "080000000000" "02");
    const QList<QPair<const char*, QByteArray>> attacks = {
        {"length below the header", QByteArray::fromHex("12010003000000000000")},
        {"length above any packet size", QByteArray::fromHex("1201ffff00000000") + QByteArray(100, 'x')},
        {"unknown first message", packet(0x55, QByteArray(20, 'x'))},
        {"PRELOGIN option outside the message", packet(18, QByteArray::fromHex("00ff000006ff"))},
        {"LOGIN7 with a wrong length", packet(18, validPreLogin) + packet(16, QByteArray::fromHex("ffff0000") + QByteArray(90, '\0'))},
        {"LOGIN7 cut short", packet(18, validPreLogin) + packet(16, QByteArray::fromHex("10000000") + QByteArray(12, '\0'))},
        {"batch before login", packet(1, QByteArray("s\0e\0l\0", 6))},
    };
    for (const auto& [what, bytes] : attacks) {
        SCOPED_TRACE(what);
        const int fd = rawConnect();
        ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
        EXPECT_TRUE(closedByServer(fd));
        ::close(fd);
    }
    // The connection that behaved is untouched.
    EXPECT_EQ(bystander.query(QStringLiteral("two results")).size(), 3);
}

TEST_F(Listener, ManyClientsAtOnce)
{
    constexpr int Clients = 8;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Clients; ++i)
        threads.emplace_back([&] {
            DbLibClient client;
            if (!client.open(server->password))
                return;
            bool ok = true;
            for (int q = 0; q < 20; ++q)
                ok = ok && client.query(QStringLiteral("two results")).size() == 3;
            good += ok ? 1 : 0;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), Clients);
}

TEST_F(Listener, StopEndsOpenConnectionsAndRunningBatches)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password));
    ASSERT_EQ(dbcmd(client.handle(), "wait"), DbOk);
    ASSERT_EQ(dbsqlsend(client.handle()), DbOk);
    std::this_thread::sleep_for(milliseconds(100));
    const auto start = steady_clock::now();
    listener->stop();
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2000);
    EXPECT_EQ(server->openSessions.load(), 0);
    EXPECT_NE(dbsqlok(client.handle()), DbOk);
}

} // namespace
} // namespace tessaly::sandbox::tds::testing
