#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <QHash>
#include <QString>

#include "platform/sql/session.h"
#include "sandbox/tds/login_throttle.h"
#include "sandbox/tds/packet_channel.h"
#include "sandbox/tds/token_writer.h"

namespace tessaly::sandbox::tds {

struct Message;
struct RpcCall;

using SessionFactory = std::function<std::unique_ptr<sql::Session>()>;

struct ConnectionSettings {
    QString serverName = QStringLiteral("SANDBOX");
    // The whole PRELOGIN and LOGIN7 exchange must be over by then, however slowly it trickles in.
    int loginTimeoutMs = 30000;
    // Bytes a client may send before it has logged in (a login needs a few hundred).
    int64_t loginByteLimit = 16 * 1024;
    // Shared by every connection of a listener; none: failures are answered at once.
    std::shared_ptr<LoginFailureThrottle> throttle;
};

// One client connection: PRELOGIN and LOGIN7, then requests until the client leaves.
// run() blocks on the calling thread; abort() may be called from any other thread.
class TdsConnection {
public:
    // `peerAddress` names the client for the login failure throttle.
    TdsConnection(int fd, SessionFactory factory, ConnectionSettings settings, QString peerAddress = {});
    ~TdsConnection();

    void run();
    void abort();
    bool finished() const { return m_finished.load(); }

private:
    bool login();
    void serve();
    void handleBatch(const Message& message);
    void handleRpc(const Message& message);
    void handleBulkLoad(const QByteArray& firstPayload, bool complete);
    void acknowledgeAttention();
    // Runs `work` on a worker thread while this thread watches the socket for an attention.
    // Returns false when the connection must close.
    bool runWatched(const std::function<void()>& execute, const std::function<void(bool attention)>& finish);
    void executeCall(const RpcCall& call, TokenResultSink& sink);
    void reportDatabaseChange();
    void sendLoginFailure(const QList<sql::ServerMessage>& messages);
    void closeSocket();

    int m_fd;
    SessionFactory m_factory;
    ConnectionSettings m_settings;
    PacketReader m_reader;
    PacketWriter m_packets;
    TokenWriter m_tokens;
    std::unique_ptr<sql::Session> m_session;
    std::mutex m_sessionMutex; // guards m_session's lifetime and m_fd against abort()
    std::condition_variable m_abortSignal;
    QString m_peerAddress;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_aborted{false};
    int m_wakeFd = -1;
    uint32_t m_version = 0;
    QString m_database;
    QString m_pendingBulkTable;
    bool m_pendingBulkFiresTriggers = false;
    QHash<int, QPair<QString, QString>> m_prepared; // handle → statement, declarations
    int m_nextHandle = 1;
};

} // namespace tessaly::sandbox::tds
