// SQLite's authorizer on a session's connection: records what each statement reads and changes.
#include "sandbox/engine/authorization.h"

#include <sqlite3.h>

namespace tessaly::sandbox {

StatementAuthorizer::StatementAuthorizer(sqlite3* db) : m_db(db)
{
    // SQLite keeps one authorizer per connection, so this replaces any earlier one. `this` is
    // passed back to callback as `self`.
    sqlite3_set_authorizer(m_db, &StatementAuthorizer::callback, this);
}

// Saves the target in force and points the authorizer at this recording's list. Recordings
// therefore nest: an inner one collects alone and hands back to the outer one when it ends.
StatementAuthorizer::Recording::Recording(StatementAuthorizer& authorizer)
    : m_authorizer(authorizer), m_outer(authorizer.m_target)
{
    m_authorizer.m_target = &m_accesses;
}

StatementAuthorizer::Recording::~Recording()
{
    m_authorizer.m_target = m_outer;
}

QList<TableAccess> StatementAuthorizer::Recording::take()
{
    // Restores the outer target first, so statements prepared after take no longer land in the
    // moved-out list.
    m_authorizer.m_target = m_outer;
    return std::move(m_accesses);
}

int StatementAuthorizer::callback(void* self, int action, const char* a, const char* b, const char* database, const char* via)
{
    auto* authorizer = static_cast<StatementAuthorizer*>(self);
    if (!authorizer->m_target)
        return SQLITE_OK;
    TableAccess access;
    switch (action) {
    case SQLITE_READ:
        access.kind = TableAccess::Read;
        access.column = QString::fromUtf8(b ? b : "");
        break;
    case SQLITE_INSERT:
        access.kind = TableAccess::Insert;
        break;
    case SQLITE_UPDATE:
        access.kind = TableAccess::Update;
        access.column = QString::fromUtf8(b ? b : "");
        break;
    case SQLITE_DELETE:
        access.kind = TableAccess::Delete;
        break;
    default:
        // Every other action, such as a function call or a transaction statement, is allowed and
        // not recorded.
        return SQLITE_OK;
    }
    access.table = QString::fromUtf8(a ? a : "");
    access.schema = QString::fromUtf8(database ? database : "");
    access.via = QString::fromUtf8(via ? via : "");
    // SQLITE_IGNORE on a read makes the column read as NULL. Such reads are also left out of the
    // recording.
    if (access.kind == TableAccess::Read && !authorizer->m_secretsVisible
        && access.column.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0
        && (access.table.compare(QLatin1String("syslogins"), Qt::CaseInsensitive) == 0
            || access.table.compare(QLatin1String("sysusers"), Qt::CaseInsensitive) == 0))
        return SQLITE_IGNORE; // reads as NULL
    authorizer->m_target->append(access);
    return SQLITE_OK;
}

} // namespace tessaly::sandbox
