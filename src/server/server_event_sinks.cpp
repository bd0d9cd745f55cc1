/*
 * Filters the server's messages during a backup or restore into progress events for an optional
 * sink, keeping error texts even without a sink.
 */
#include "server/server_event_sinks.h"

#include <QRegularExpression>

namespace tessaly {

void TBackupMessageSink::message(const sql::ServerMessage& message)
{
    if (message.isError()) {
        Errors << message.text;
        return;
    }
    if (!m_sink)
        return;
    static const QRegularExpression percent(QStringLiteral("^\\s*(\\d{1,3})\\s+percent"), QRegularExpression::CaseInsensitiveOption);
    const auto match = percent.match(message.text);
    // A 3211 message without a leading number moves nothing; a matched percent is clamped to
    // 0–100.
    if (message.number == 3211 || match.hasMatch()) {
        if (match.hasMatch())
            m_sink->PercentComplete(message.text, qBound(0, match.captured(1).toInt(), 100));
    } else if (message.number == 3014) {
        m_sink->Complete(message.text.trimmed());
    }
}

} // namespace tessaly
