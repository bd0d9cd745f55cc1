#include "raw_tds_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QList>

#include "sandbox/tds/login_messages.h"

namespace tessaly::sandbox::tds::testing {

namespace {

void putU16(QByteArray& b, int at, int value)
{
    b[at] = char(value & 0xFF);
    b[at + 1] = char((value >> 8) & 0xFF);
}

QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Reads one whole response message; empty when the connection closed first.
QByteArray readResponse(int fd)
{
    QByteArray message;
    for (;;) {
        char header[8];
        size_t got = 0;
        while (got < sizeof header) {
            const ssize_t n = ::recv(fd, header + got, sizeof header - got, 0);
            if (n <= 0)
                return {};
            got += size_t(n);
        }
        const int length = (uint8_t(header[2]) << 8) | uint8_t(header[3]);
        QByteArray body(length - 8, '\0');
        got = 0;
        while (got < size_t(body.size())) {
            const ssize_t n = ::recv(fd, body.data() + got, size_t(body.size()) - got, 0);
            if (n <= 0)
                return {};
            got += size_t(n);
        }
        message += body;
        if (header[1] & 1)
            return message;
    }
}

// The first ERROR or LOGINACK among the login response's tokens.
LoginOutcome judge(const QByteArray& tokens)
{
    int at = 0;
    while (at + 3 <= tokens.size()) {
        const uint8_t token = uint8_t(tokens[at]);
        if (token == 0xAA)
            return LoginOutcome::Refused;
        if (token == 0xAD)
            return LoginOutcome::Accepted;
        if (token != 0xE3 && token != 0xAB)
            break;
        at += 3 + (uint8_t(tokens[at + 1]) | (uint8_t(tokens[at + 2]) << 8));
    }
    return LoginOutcome::Dropped;
}

} // namespace

QByteArray tdsPacket(uint8_t type, const QByteArray& payload, uint8_t status)
{
    QByteArray p;
    const int length = int(payload.size()) + 8;
    p.append(char(type)).append(char(status)).append(char(length >> 8)).append(char(length & 0xFF));
    p.append(4, '\0');
    return p + payload;
}

QByteArray preLoginPayload()
{
    return QByteArray::fromHex("00000b0006" "0100110001" "ff" "080000000000" "02");
}

QByteArray login7Payload(const QString& user, const QString& password, const QString& database)
{
    constexpr int Fixed = 94;
    QByteArray b(Fixed, '\0');
    b[4] = 0x04; b[7] = 0x74; // TDS 7.4
    b[9] = 0x10;              // packet size 4096
    QByteArray data;
    // host, user, password, application, server, extension, library, language, database
    const QList<QByteArray> fields = {utf16(QStringLiteral("tester")), utf16(user), obfuscatePassword(password),
                                      utf16(QStringLiteral("raw")), utf16(QStringLiteral("sandbox")), {},
                                      utf16(QStringLiteral("raw")), {}, utf16(database)};
    for (int i = 0; i < fields.size(); ++i) {
        putU16(b, 36 + 4 * i, Fixed + int(data.size()));
        putU16(b, 38 + 4 * i, int(fields[i].size() / 2));
        data += fields[i];
    }
    for (int at : {78, 82, 86})
        putU16(b, at, Fixed + int(data.size()));
    b += data;
    const int total = int(b.size());
    b[0] = char(total & 0xFF);
    b[1] = char((total >> 8) & 0xFF);
    return b;
}

bool closedByServer(int fd)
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

int connectFrom(const char* source, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

LoginOutcome rawLogin(const char* source, quint16 port, const QString& user, const QString& password, int* keepOpen)
{
    const int fd = connectFrom(source, port);
    if (fd < 0)
        return LoginOutcome::Dropped;
    LoginOutcome outcome = LoginOutcome::Dropped;
    const QByteArray hello = tdsPacket(18, preLoginPayload());
    if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size() && !readResponse(fd).isEmpty()) {
        const QByteArray login = tdsPacket(16, login7Payload(user, password));
        if (::send(fd, login.constData(), size_t(login.size()), MSG_NOSIGNAL) == login.size())
            outcome = judge(readResponse(fd));
    }
    if (outcome == LoginOutcome::Refused) {
        // the listener closes a refused connection: wait for that, as a client would
        char rest[256];
        while (::recv(fd, rest, sizeof rest, 0) > 0) {
        }
    }
    if (keepOpen && outcome == LoginOutcome::Accepted)
        *keepOpen = fd;
    else
        ::close(fd);
    return outcome;
}

} // namespace tessaly::sandbox::tds::testing
