/*
 * Builds the object model's exception: a text plus the server's messages. fromServer prefixes
 * server texts with the fixed product and server prefixes.
 */
#include "platform/dmo/dmo_error.h"

namespace tessaly::dmo {

Error::Error(const QString& text, QList<sql::ServerMessage> messages)
    : std::runtime_error(text.toStdString()), m_messages(std::move(messages))
{
}

Error Error::fromServer(const QString& serverText, QList<sql::ServerMessage> messages)
{
    return Error(QString::fromUtf16(ProductPrefix) + QString::fromUtf16(ServerPrefix) + serverText,
                 std::move(messages));
}

} // namespace tessaly::dmo
