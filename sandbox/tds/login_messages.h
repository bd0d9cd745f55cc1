#pragma once

#include <cstdint>
#include <QByteArray>
#include <QString>

namespace tessaly::sandbox::tds {

// What the client's PRELOGIN asked for.
struct PreLoginRequest {
    uint8_t encryption = 2; // 0 off, 1 on, 2 not supported, 3 required
};

// Parses a PRELOGIN payload; throws ProtocolError when malformed.
PreLoginRequest parsePreLogin(const QByteArray& payload);
// The listener's answer: version 8.0, no encryption offered, no MARS.
QByteArray preLoginResponse();

struct Login7 {
    uint32_t tdsVersion = 0;
    uint32_t packetSize = 0;
    bool integratedSecurity = false;
    bool featureExtension = false;
    QString hostName;
    QString userName;
    QString password;
    QString appName;
    QString serverName;
    QString language;
    QString database;
};

// Parses a LOGIN7 payload and reverses the password obfuscation; throws ProtocolError when malformed.
Login7 parseLogin7(const QByteArray& payload);
// The obfuscation clients apply to the password (exposed for tests and the fuzz target).
QByteArray obfuscatePassword(const QString& password);

} // namespace tessaly::sandbox::tds
