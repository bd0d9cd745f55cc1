/*
 * Removes the object model's product and server prefixes from error text: Clean lets a plain
 * TZanError trim the message, removes the first occurrence of each prefix, then trims again, and
 * SetError stores that result.
 */
#include "server/sql_server_error.h"

#include "platform/dmo/dmo_error.h"

namespace tessaly {

QString TSQLServerError::Clean(const QString& message)
{
    TZanError trimmed;
    trimmed.SetError(ErrorCode::Failure, message);
    QString text = trimmed.Message;
    for (const QString& fixed : {QString::fromUtf16(dmo::ProductPrefix), QString::fromUtf16(dmo::ServerPrefix)}) {
        const qsizetype at = text.indexOf(fixed);
        if (at >= 0)
            text.remove(at, fixed.size());
    }
    trimmed.SetError(ErrorCode::Failure, text);
    return trimmed.Message;
}

void TSQLServerError::SetError(std::uint16_t code, const QString& message)
{
    TZanError::SetError(code, Clean(message));
}

} // namespace tessaly
