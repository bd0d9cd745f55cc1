#pragma once

#include <QByteArray>
#include <QString>

namespace tessaly::sandbox::tds::testing {

// A TDS packet of one message around `payload`.
QByteArray tdsPacket(uint8_t type, const QByteArray& payload, uint8_t status = 1);
// A PRELOGIN payload: version 8.0, encryption not supported.
QByteArray preLoginPayload();
// A LOGIN7 payload (TDS 7.4) for a SQL Server login.
QByteArray login7Payload(const QString& user, const QString& password, const QString& database = {});

// A TCP connection to 127.0.0.1:`port` from the loopback address `source` (127.0.0.x), so that
// one test can play several clients; -1 when it could not connect.
int connectFrom(const char* source, quint16 port);

// Reads until the listener closes `fd` (true) or the socket's receive time-out passes (false).
bool closedByServer(int fd);

enum class LoginOutcome {
    Accepted, // LOGINACK
    Refused,  // an ERROR token (returned once the listener has closed the connection)
    Dropped,  // the listener closed the connection without an answer
};

// Logs in over a raw socket. When `keepOpen` is given and the login was accepted, the socket is
// left open and its descriptor stored there; otherwise it is closed.
LoginOutcome rawLogin(const char* source, quint16 port, const QString& user, const QString& password,
                      int* keepOpen = nullptr);

} // namespace tessaly::sandbox::tds::testing
