#include "sandbox/tds/tds_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaly::sandbox::tds {

TdsListener::TdsListener(SessionFactory factory, ListenerOptions options)
    : m_factory(std::move(factory)), m_options(std::move(options))
{
}

TdsListener::~TdsListener()
{
    stop();
}

bool TdsListener::start()
{
    const QByteArray address = m_options.bindAddress.toUtf8();
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(m_options.port);
        length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, address.constData(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(m_options.port);
        length = sizeof(sockaddr_in6);
    } else {
        m_error = QStringLiteral("Not a numeric IP address: %1").arg(m_options.bindAddress);
        return false;
    }
    m_listenFd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(m_listenFd, 64) != 0) {
        m_error = QStringLiteral("Cannot listen on %1:%2: %3")
                      .arg(m_options.bindAddress)
                      .arg(m_options.port)
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    m_port = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port)
                               : ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!m_options.connection.throttle)
        m_options.connection.throttle = std::make_shared<LoginFailureThrottle>(m_options.loginFailureMaxDelay);
    m_stopping = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

namespace {

QString addressText(const sockaddr_storage& peer)
{
    char text[INET6_ADDRSTRLEN] = {0};
    if (peer.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

void TdsListener::acceptLoop()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Wakes every second to join the threads of connections that ended.
        const int ready = ::poll(fds, 2, 1000);
        if (ready < 0)
            continue;
        if (fds[1].revents || m_stopping)
            break;
        reapFinished();
        if (fds[0].revents)
            acceptOne();
    }
}

void TdsListener::acceptOne()
{
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE)
            shedOne();
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const QString address = addressText(peer);
    std::lock_guard lock(m_mutex);
    if (int(m_clients.size()) >= m_options.maxConnections
        || m_perAddress.value(address) >= m_options.maxConnectionsPerAddress) {
        ::close(fd);
        return;
    }
    auto connection = std::make_shared<TdsConnection>(fd, m_factory, m_options.connection, address);
    ++m_perAddress[address];
    m_clients.push_back(Client{connection, std::thread([connection] { connection->run(); }), address});
}

void TdsListener::shedOne()
{
    // Without a free descriptor the waiting client stays queued and poll() keeps waking: give the
    // reserve back, refuse the client, and take the reserve again.
    if (m_spareFd >= 0)
        ::close(m_spareFd);
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void TdsListener::reapFinished()
{
    std::list<Client> done;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (it->connection->finished()) {
                auto next = std::next(it);
                if (--m_perAddress[it->address] <= 0)
                    m_perAddress.remove(it->address);
                done.splice(done.end(), m_clients, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    for (auto& c : done)
        c.thread.join();
}

int TdsListener::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& c : m_clients)
        n += c.connection->finished() ? 0 : 1;
    return n;
}

void TdsListener::stop()
{
    if (m_listenFd < 0)
        return;
    m_stopping = true;
    const uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0) {
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::list<Client> clients;
    {
        std::lock_guard lock(m_mutex);
        clients.swap(m_clients);
        m_perAddress.clear();
    }
    for (auto& c : clients)
        c.connection->abort();
    for (auto& c : clients)
        c.thread.join();
    ::close(m_listenFd);
    ::close(m_wakeFd);
    if (m_spareFd >= 0)
        ::close(m_spareFd);
    m_listenFd = -1;
    m_wakeFd = -1;
    m_spareFd = -1;
}

} // namespace tessaly::sandbox::tds
