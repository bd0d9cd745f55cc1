#pragma once

#include <stdexcept>
#include <QList>
#include <QString>

#include "platform/sql/session.h"

namespace tessaly::dmo {

// The texts the object model puts before every server message it raises, in this order. The server
// session's error record removes the first occurrence of each, so users read the server's own words.
inline constexpr char16_t ProductPrefix[] = u"[Tessaly]";
inline constexpr char16_t ServerPrefix[] = u"[SQL Server]";

// A failed call of the object model: the server's message (or the object model's own reason).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text, QList<sql::ServerMessage> messages = {});
    const QList<sql::ServerMessage>& messages() const { return m_messages; }
    QString text() const { return QString::fromUtf8(what()); }

    // A server message or a transport failure, with the object model's prefixes.
    static Error fromServer(const QString& serverText, QList<sql::ServerMessage> messages = {});

private:
    QList<sql::ServerMessage> m_messages;
};

} // namespace tessaly::dmo
