/*
 * Tests the TDS listener end to end through FreeTDS db-lib (DbLibClient and callRpc), raw sockets
 * carrying hand-built packets, and the raw-login helpers. SetUp points db-lib at the fixture's
 * port and empties the message list, so hasMessage sees only the current test's messages. Tests
 * that need other options stop the fixture's listener and replace it with a new one. Tests of
 * running batches synchronise on FakeServer::waitUntil instead of sleeping.
 */
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "dblib_client.h"
#include "listener_fixture.h"
#include "raw_tds_client.h"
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
        // The connection comes from 127.0.0.1. The five-second receive timeout makes a read from a
        // silent server fail instead of blocking the test.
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

    // Wraps the payload in an 8-byte TDS header: type, status (1 marks the last packet of a
    // message), a big-endian length that counts the header, and four zero bytes. A 20-byte payload
    // gives length 28, sent as 0x00 0x1C.
    static QByteArray packet(uint8_t type, const QByteArray& payload, uint8_t status = 1)
    {
        QByteArray p;
        const int length = int(payload.size()) + 8;
        p.append(char(type)).append(char(status)).append(char(length >> 8)).append(char(length & 0xFF));
        p.append(4, '\0');
        return p + payload;
    }
};

// Sends an RPC and collects every column of every row as text, the return status and output values.
struct RpcResult {
    QStringList values;
    // Stays -1 when the reply carries no return status.
    int status = -1;
    QList<DBINT> outputs;
    // True only when dbresults ended with NO_MORE_RESULTS; any earlier failure leaves the
    // defaults.
    bool ok = false;
};

struct RpcArg {
    const char* name;
    int type;
    const void* value;
    // -1 for fixed-length types. A null value with length 0 sends NULL.
    DBINT length;
    bool output = false;
};

// Stops with the defaults if init, send or dbsqlok fails. Otherwise it reads every row of every
// result set, converting each column through dbconvert into at most 127 bytes. The return status
// and output values are read once dbresults has no more to give.
RpcResult callRpc(DBPROCESS* db, const char* procedure, const QList<RpcArg>& args)
{
    RpcResult r;
    if (dbrpcinit(db, const_cast<char*>(procedure), 0) != DbOk)
        return r;
    for (const auto& a : args)
        dbrpcparam(db, const_cast<char*>(a.name), a.output ? DBRPCRETURN : 0, a.type, -1, a.length,
                   static_cast<BYTE*>(const_cast<void*>(a.value)));
    if (dbrpcsend(db) != DbOk || dbsqlok(db) != DbOk)
        return r;
    RETCODE rc;
    while ((rc = dbresults(db)) == DbOk) {
        while (dbnextrow(db) != NO_MORE_ROWS) {
            for (int c = 1; c <= dbnumcols(db); ++c) {
                char buf[128] = {0};
                // db-lib gives a null data pointer for a NULL column, which is recorded as the
                // text "NULL".
                if (!dbdata(db, c)) {
                    r.values << QStringLiteral("NULL");
                    continue;
                }
                const DBINT n = dbconvert(db, dbcoltype(db, c), dbdata(db, c), dbdatlen(db, c), SYBCHAR,
                                          reinterpret_cast<BYTE*>(buf), sizeof buf - 1);
                r.values << QString::fromUtf8(buf, n);
            }
        }
    }
    r.ok = rc == NO_MORE_RESULTS;
    if (dbhasretstat(db))
        r.status = dbretstatus(db);
    for (int i = 1; i <= dbnumrets(db); ++i)
        r.outputs << (dbretdata(db, i) ? *reinterpret_cast<const DBINT*>(dbretdata(db, i)) : -1);
    return r;
}

TEST_F(Listener, WrongPasswordIsRefusedWith18456AndNoSessionStays)
{
    DbLibClient client;
    EXPECT_FALSE(client.open(QStringLiteral("wrong")));
    EXPECT_TRUE(DbLibClient::hasMessage(18456));
    // The fake throws before it increments openSessions, so a refused login leaves the count at 0.
    EXPECT_EQ(server->openSessions.load(), 0);
}

TEST_F(Listener, ErrorsCountsAndDatabaseChangesReachTheClient)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password, QStringLiteral("sa"), QStringLiteral("start")));
    // The name comes from the login, "start", not the fake's default "master".
    EXPECT_EQ(QString::fromUtf8(dbname(client.handle())), QStringLiteral("start"));

    ASSERT_EQ(dbcmd(client.handle(), "raise"), DbOk);
    // The return codes are not checked; error 50000 reaches the test only through db-lib's message
    // handler.
    dbsqlexec(client.handle());
    while (dbresults(client.handle()) == DbOk) {
    }
    EXPECT_TRUE(DbLibClient::hasMessage(50000));

    // The fake strips the brackets and reports 5701, from which db-lib takes the new name.
    client.query(QStringLiteral("use [other]"));
    EXPECT_EQ(QString::fromUtf8(dbname(client.handle())), QStringLiteral("other"));
    // The connection goes on working after an error.
    EXPECT_EQ(client.query(QStringLiteral("two results")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("zwei \u00fc")}));
}

TEST_F(Listener, EachStatementEndsWithItsOwnCountStatusAndErrorBit)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password));
    DBPROCESS* db = client.handle();
    ASSERT_EQ(dbcmd(db, "statements"), DbOk);
    ASSERT_EQ(dbsqlexec(db), DbOk);
    // What db-lib makes of each statement's end, in order.
    QStringList seen;
    RETCODE rc;
    // Each dbresults call ends one statement. The loop stops after eleven entries so a reply that
    // never ends cannot hang the test.
    while ((rc = dbresults(db)) != NO_MORE_RESULTS) {
        QString event = rc == DbOk ? QStringLiteral("ok") : QStringLiteral("fail");
        if (rc == DbOk && dbnumcols(db) > 0) {
            int rows = 0;
            while (dbnextrow(db) != NO_MORE_ROWS)
                ++rows;
            event += QStringLiteral(" rows %1").arg(rows);
        }
        if (dbiscount(db))
            event += QStringLiteral(" count %1").arg(DBCOUNT(db));
        if (dbhasretstat(db))
            event += QStringLiteral(" status %1").arg(dbretstatus(db));
        seen << event;
        if (seen.size() > 10)
            break;
    }
    // No count for the select; the failed statement on its own; the next statement's count.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ok rows 1"), QStringLiteral("fail"), QStringLiteral("ok count 4")}));
    EXPECT_TRUE(DbLibClient::hasMessage(547));
}

TEST_F(Listener, CancelEndsARunningBatchPromptlyAndTheConnectionStaysUsable)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password));
    ASSERT_EQ(dbcmd(client.handle(), "wait"), DbOk);
    // dbsqlsend does not wait for results, so the test can watch the server start the batch.
    ASSERT_EQ(dbsqlsend(client.handle()), DbOk);
    ASSERT_TRUE(server->waitUntil([&] { return server->runningWaits.load() == 1; }));
    // the batch never ends by itself: the cancel returning at all means the server stopped it
    EXPECT_EQ(dbcancel(client.handle()), DbOk);
    // Only a cancelled "wait" adds to cancels, so exactly one shows the batch ended by the cancel.
    EXPECT_EQ(server->cancels.load(), 1);
    // Three values: the first column of the first set's two rows, then the second set's one row.
    EXPECT_EQ(client.query(QStringLiteral("two results")).size(), 3);
}

TEST_F(Listener, ProcedureCallsReturnStatusOutputParametersAndRows)
{
    for (const char* version : {"7.1", "7.4"}) {
        SCOPED_TRACE(version);
        // Rewritten before each open so that every client uses that version.
        DbLibClient::configure(dir.filePath(QStringLiteral("dblib.conf")), listener->port(), version);
        DbLibClient client;
        ASSERT_TRUE(client.open(server->password));
        const DBINT number = 21;
        const char* text = "h\xc3\xa9llo";
        const DBFLT8 real = 2.5;
        // @n (21) is the only output and comes back doubled as 42, and status 7 is echo_proc's.
        // The four values echo the inputs in order, with the null parameter shown as "NULL".
        const RpcResult r = callRpc(client.handle(), "echo_proc",
                                    {{"@n", SYBINT4, &number, -1, true},
                                     {"@s", SYBVARCHAR, text, DBINT(strlen(text))},
                                     {"@f", SYBFLT8, &real, -1},
                                     {"@null", SYBINT4, nullptr, 0}});
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.values, (QStringList{QStringLiteral("21"), QStringLiteral("h\u00e9llo"), QStringLiteral("2.5"),
                                         QStringLiteral("NULL")}));
        EXPECT_EQ(r.status, 7);
        EXPECT_EQ(r.outputs, QList<DBINT>{42});
        EXPECT_EQ(QString::fromUtf8(dbretname(client.handle(), 1)), QStringLiteral("@n"));
    }
}

TEST_F(Listener, ExecuteSqlAndPreparedStatementsReachTheSession)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password));
    DBPROCESS* db = client.handle();
    const char* statement = "select @a";
    const char* declarations = "@a int";
    const DBINT five = 5;
    RpcResult r = callRpc(db, "sp_executesql",
                          {{"@stmt", SYBVARCHAR, statement, DBINT(strlen(statement))},
                           {"@params", SYBVARCHAR, declarations, DBINT(strlen(declarations))},
                           {"@a", SYBINT4, &five, -1}});
    // Only @a shows up as a value; the statement text and its declarations do not.
    EXPECT_EQ(r.values, QStringList{QStringLiteral("5")});

    const DBINT noHandle = 0;
    // The prepared handle comes back as the only output value, and the next call reuses it.
    r = callRpc(db, "sp_prepare",
                {{"@handle", SYBINT4, &noHandle, -1, true},
                 {"@params", SYBVARCHAR, declarations, DBINT(strlen(declarations))},
                 {"@stmt", SYBVARCHAR, statement, DBINT(strlen(statement))}});
    ASSERT_EQ(r.outputs.size(), 1);
    const DBINT handle = r.outputs[0];
    const DBINT seven = 7;
    r = callRpc(db, "sp_execute", {{"@handle", SYBINT4, &handle, -1}, {"@a", SYBINT4, &seven, -1}});
    EXPECT_EQ(r.values, QStringList{QStringLiteral("7")});
    callRpc(db, "sp_unprepare", {{"@handle", SYBINT4, &handle, -1}});
    // Cleared so that 8179 can only come from the execute of the unprepared handle.
    DbLibClient::clearMessages();
    r = callRpc(db, "sp_execute", {{"@handle", SYBINT4, &handle, -1}});
    EXPECT_TRUE(r.values.isEmpty());
    EXPECT_TRUE(DbLibClient::hasMessage(8179));
    {
        std::lock_guard lock(server->mutex);
        // The statement text was logged twice: once for sp_executesql and once for the successful
        // sp_execute.
        EXPECT_EQ(server->batches.count(QStringLiteral("select @a")), 2);
    }
}

TEST_F(Listener, MalformedOrHugePacketsCloseOnlyThatConnection)
{
    DbLibClient bystander;
    ASSERT_TRUE(bystander.open(server->password));

    const QByteArray validPreLogin = QByteArray::fromHex("0000060006" "01000c0001" "ff" "080000000000" "02");
    // Each sequence must make the listener close that one connection, while the bystander that
    // logged in first keeps working.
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
        // MSG_NOSIGNAL keeps a write to a socket the server has already closed from raising
        // SIGPIPE.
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

TEST_F(Listener, AClientThatLeavesMidBatchHasItsBatchCancelled)
{
    {
        DbLibClient client;
        ASSERT_TRUE(client.open(server->password));
        ASSERT_EQ(dbcmd(client.handle(), "wait"), DbOk);
        ASSERT_EQ(dbsqlsend(client.handle()), DbOk);
        ASSERT_TRUE(server->waitUntil([&] { return server->runningWaits.load() == 1; }));
    } // dbclose drops the connection without reading the results
    // The session closes only after the server notices that the client left. Waiting on
    // openSessions avoids guessing how long that takes.
    EXPECT_TRUE(server->waitUntil([&] { return server->openSessions.load() == 0; }));
    // The one counted cancel shows the running wait was cancelled, not left blocked.
    EXPECT_EQ(server->cancels.load(), 1);
    EXPECT_EQ(server->openSessions.load(), 0);
}

TEST_F(Listener, IntegratedSecurityIsRefusedOverTheWire)
{
    // A LOGIN7 asking for integrated security (option flags 2, bit 0x80) with no SSPI data.
    QByteArray login(94, '\0');
    login[0] = 94;
    login[4] = 0x04; login[7] = 0x74; // TDS 7.4
    login[9] = 0x10;                   // packet size 4096
    login[25] = char(0x80);
    for (int field = 36; field < 94 && field != 72; field += 4)
        login[field] = 94; // every offset at the end, every length 0
    const QByteArray preLogin = QByteArray::fromHex("0000060006" "01000c0001" "ff" "080000000000" "00");
    const int fd = rawConnect();
    const QByteArray bytes = packet(18, preLogin) + packet(16, login);
    ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    QByteArray received;
    char buf[4096];
    ssize_t n;
    // Reads until the server closes or the five-second receive timeout ends a read.
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        received.append(buf, n);
    ::close(fd);
    // An ERROR token (0xAA) with number 18452, and no session was opened.
    EXPECT_TRUE(received.contains(QByteArray::fromHex("14480000"))) << received.toHex().toStdString();
    EXPECT_FALSE(received.contains(char(0xAD))); // no LOGINACK
    // The refusal happens before FakeSession::open, since no session was counted.
    EXPECT_EQ(server->openSessions.load(), 0);
}

TEST_F(Listener, AConnectionThatNeverLogsInIsDropped)
{
    listener->stop();
    ListenerOptions options;
    // A 200 ms deadline keeps the test short; the replacement listener takes the fixture's place.
    options.connection.loginTimeoutMs = 200;
    auto s = server;
    // rawConnect reads the port from whichever listener is current, so it dials this one.
    listener = std::make_unique<TdsListener>([s] { return std::make_unique<FakeSession>(s); }, options);
    ASSERT_TRUE(listener->start());
    const int fd = rawConnect();
    EXPECT_TRUE(closedByServer(fd)); // blocks until the server lets go: without a deadline, forever
    ::close(fd);
}

// The login deadline covers the whole exchange, however the client paces it, and a client sends
// no more than a login's worth of bytes before it has logged in.
TEST_F(Listener, ALoginMustFinishInTimeAndSmall)
{
    listener->stop();
    ListenerOptions options;
    options.connection.loginTimeoutMs = 300;
    auto s = server;
    listener = std::make_unique<TdsListener>([s] { return std::make_unique<FakeSession>(s); }, options);
    ASSERT_TRUE(listener->start());

    // one byte of a PRELOGIN every 40 ms, without end: each read is quick, the whole never ends,
    // so only the deadline can close the connection, long before the pre-login size cap would
    const int trickler = rawConnect();
    // a PRELOGIN packet header announcing 4,096 bytes, then its body a byte at a time
    const QByteArray announce = QByteArray::fromHex("1201100000000100");
    // Counts the bytes accepted. At 40 ms each, 200 bytes would take about eight seconds, far past
    // the 300 ms deadline.
    qsizetype sent = 0;
    for (;;) {
        // After the header, zero bytes stand in for the announced body.
        const char byte = sent < announce.size() ? announce[sent] : '\0';
        if (::send(trickler, &byte, 1, MSG_NOSIGNAL) != 1)
            break;
        ++sent;
        std::this_thread::sleep_for(milliseconds(40)); // the attacker's pace, not a wait
    }
    EXPECT_LT(sent, 200) << "the deadline did not close the connection";
    ::close(trickler);

    const QByteArray hello = tdsPacket(18, preLoginPayload());
    const QList<QPair<const char*, QByteArray>> floods = {
        {"one packet announcing 30,000 bytes", hello + QByteArray::fromHex("10007538000000") + QByteArray(200, 'x')},
        {"a message of many packets", hello + tdsPacket(16, QByteArray(4000, 'x'), 0).repeated(8)},
    };
    for (const auto& [what, bytes] : floods) {
        SCOPED_TRACE(what);
        const int fd = rawConnect();
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        EXPECT_TRUE(closedByServer(fd)); // at once: without the cap it would wait for the rest
        ::close(fd);
    }
}

TEST_F(Listener, OneAddressCannotTakeEveryConnection)
{
    listener->stop();
    ListenerOptions options;
    // At most two open connections per source address.
    options.maxConnectionsPerAddress = 2;
    auto s = server;
    listener = std::make_unique<TdsListener>([s] { return std::make_unique<FakeSession>(s); }, options);
    ASSERT_TRUE(listener->start());
    const QByteArray hello = tdsPacket(18, preLoginPayload());
    // A connection counts as answered when the PRELOGIN goes out and any reply comes back.
    auto answered = [&](int fd) {
        char buf[512];
        return ::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size() && ::recv(fd, buf, sizeof buf, 0) > 0;
    };
    // All 127.x addresses are loopback, so two source addresses act as two clients of one
    // listener.
    const int a1 = connectFrom("127.0.0.2", listener->port());
    const int a2 = connectFrom("127.0.0.2", listener->port());
    EXPECT_TRUE(answered(a1));
    EXPECT_TRUE(answered(a2));
    const int a3 = connectFrom("127.0.0.2", listener->port());
    EXPECT_TRUE(closedByServer(a3));
    const int b1 = connectFrom("127.0.0.3", listener->port());
    EXPECT_TRUE(answered(b1));
    // a slot the address gave back can be taken again
    ::shutdown(a1, SHUT_WR);
    EXPECT_TRUE(closedByServer(a1));
    EXPECT_EQ(rawLogin("127.0.0.2", listener->port(), QStringLiteral("sa"), server->password), LoginOutcome::Accepted);
    for (int fd : {a1, a2, a3, b1})
        ::close(fd);
}

TEST_F(Listener, StopEndsOpenConnectionsAndRunningBatches)
{
    DbLibClient client;
    ASSERT_TRUE(client.open(server->password));
    ASSERT_EQ(dbcmd(client.handle(), "wait"), DbOk);
    ASSERT_EQ(dbsqlsend(client.handle()), DbOk);
    ASSERT_TRUE(server->waitUntil([&] { return server->runningWaits.load() == 1; }));
    // the batch never ends by itself: stop returning at all means it was ended
    listener->stop();
    // Zero right after stop returns: the running batch and its session were ended before stop came
    // back.
    EXPECT_EQ(server->openSessions.load(), 0);
    // The pending results fail because the connection has gone.
    EXPECT_NE(dbsqlok(client.handle()), DbOk);
}

} // namespace
} // namespace tessaly::sandbox::tds::testing
