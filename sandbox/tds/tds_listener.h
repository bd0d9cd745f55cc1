#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <QHash>
#include <QString>

#include "sandbox/tds/tds_connection.h"

namespace tessaly::sandbox::tds {

struct ListenerOptions {
    QString bindAddress = QStringLiteral("127.0.0.1");
    quint16 port = 0; // 0: any free port
    int maxConnections = 256;
    // No single client address may hold more than this many of them (logged in or not).
    int maxConnectionsPerAddress = 64;
    // The longest a failed login's answer is held back once an address keeps failing.
    std::chrono::milliseconds loginFailureMaxDelay{2000};
    ConnectionSettings connection;
};

// Accepts TDS clients and serves each on a thread of its own, with sessions from `factory`.
class TdsListener {
public:
    explicit TdsListener(SessionFactory factory, ListenerOptions options = {});
    ~TdsListener();

    // Binds and starts accepting; false with errorText() when the address cannot be used.
    bool start();
    // Stops accepting, ends every connection (cancelling what runs) and waits for their threads.
    void stop();

    quint16 port() const { return m_port; }
    QString errorText() const { return m_error; }
    int connectionCount() const;

private:
    struct Client {
        std::shared_ptr<TdsConnection> connection;
        std::thread thread;
        QString address;
    };
    void acceptLoop();
    void acceptOne();
    // Takes a waiting connection off the queue and closes it when the process is out of descriptors.
    void shedOne();
    void reapFinished();

    SessionFactory m_factory;
    ListenerOptions m_options;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_spareFd = -1; // held in reserve so that a full descriptor table can still refuse clients
    quint16 m_port = 0;
    QString m_error;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::list<Client> m_clients;
    QHash<QString, int> m_perAddress; // open connections by client address
};

} // namespace tessaly::sandbox::tds
