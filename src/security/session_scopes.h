// Small helpers the security models share over a session.
#pragma once

#include <cstdint>
#include <QString>

#include "server/sql_server.h"

namespace tessaly {

// Names compared as the server compares them: trimmed, without regard to case.
inline bool SameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Shows every object, system and user, for a scope; the session's own filter comes back after it.
class SystemFilterScope {
public:
    explicit SystemFilterScope(TSQLServer* session) : m_session(session), m_saved(session->SystemObjectFilter)
    {
        session->SystemObjectFilter = SystemFilter::All;
    }
    ~SystemFilterScope() { m_session->SystemObjectFilter = m_saved; }
    SystemFilterScope(const SystemFilterScope&) = delete;
    SystemFilterScope& operator=(const SystemFilterScope&) = delete;

private:
    TSQLServer* m_session;
    std::uint8_t m_saved;
};

} // namespace tessaly
