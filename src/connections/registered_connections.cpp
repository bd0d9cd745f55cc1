/*
 * Owns the registered connections in a vector and mirrors each one as an item of an optional list
 * view, whose item data is the connection's address. IndexOfItem finds a connection's row by that
 * address, so list rows and vector entries are matched by identity rather than by position. Append
 * and Add create list items only when a list view is set, and Validate makes AddItem fail without
 * one. Each item shows the server name, with the version text and the last-connected text as
 * sub-items.
 */
#include "connections/registered_connections.h"

namespace tessaly {

bool TRegisteredConnections::Validate()
{
    if (!m_listView) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned list view"));
        return false;
    }
    return true;
}

void TRegisteredConnections::Clear()
{
    TZanObject::Clear();
    m_items.clear();
}

TRegisteredConnection* TRegisteredConnections::Items(std::int16_t index) const
{
    // Index 3 with three connections gives null, as does any negative index.
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[std::size_t(index)].get();
}

TRegisteredConnection* TRegisteredConnections::Append(std::unique_ptr<TRegisteredConnection> connection)
{
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
    // vector keeps ownership, and the pointer stays valid until Delete or Clear.
    TRegisteredConnection* raw = connection.get();
    m_items.push_back(std::move(connection));
    if (m_listView)
        AddItem(*raw);
    return raw;
}

TRegisteredConnection* TRegisteredConnections::Add(std::unique_ptr<TRegisteredConnection> connection)
{
    TRegisteredConnection* raw = Append(std::move(connection));
    // Only Add lets the list view handle its pending events, so loading through Append skips that
    // step for each item.
    if (m_listView)
        m_listView->ProcessPendingEvents();
    return raw;
}

QStringList TRegisteredConnections::subItemsOf(const TRegisteredConnection& connection) const
{
    return {connection.VersionText(), connection.LastConnectedText()};
}

bool TRegisteredConnections::AddItem(const TRegisteredConnection& connection)
{
    if (!Validate())
        return false;
    // The connection's address is stored as the item data; IndexOfItem and UpdateItem rely on it
    // to find the row again.
    m_listView->AddItem(connection.ServerName(), subItemsOf(connection), &connection);
    return true;
}

void TRegisteredConnections::UpdateItem(const TRegisteredConnection& connection)
{
    const int index = IndexOfItem(&connection);
    if (index >= 0)
        m_listView->SetItem(index, connection.ServerName(), subItemsOf(connection));
}

bool TRegisteredConnections::Delete(TRegisteredConnection* connection)
{
    // The error is reset first, so afterwards it reports only a missing list item. A null
    // connection does nothing.
    Error().Clear();
    if (!connection)
        return true;
    const int index = IndexOfItem(connection);
    if (index >= 0)
        m_listView->RemoveItem(index);
    else
        SetError(ErrorCode::Failure, QStringLiteral("Cannot find list view item: ") + connection->ServerName());
    // The connection is freed even when its list item was not found. The vector is searched by
    // address, so a pointer that is not in this list frees nothing.
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() == connection) {
            m_items.erase(it);
            break;
        }
    }
    return true;
}

std::int16_t TRegisteredConnections::IndexOfItem(const TRegisteredConnection* connection) const
{
    if (!m_listView)
        return -1;
    for (int i = 0; i < m_listView->Count(); ++i) {
        if (m_listView->ItemData(i) == connection)
            return std::int16_t(i);
    }
    return -1;
}

TRegisteredConnection* TRegisteredConnections::Find(const QString& serverName, const QString& loginName) const
{
    // Both sides are trimmed and compared with letter case ignored, and the first match in file
    // order wins. For example, server " HOST\A " with login "SA" finds host\a with login sa.
    const QString server = serverName.trimmed();
    const QString login = loginName.trimmed();
    for (const auto& c : m_items) {
        if (c->ServerName().compare(server, Qt::CaseInsensitive) == 0
            && c->LoginName().compare(login, Qt::CaseInsensitive) == 0)
            return c.get();
    }
    return nullptr;
}

bool TRegisteredConnections::Exists(const QString& serverName, const QString& loginName) const
{
    return Find(serverName, loginName) != nullptr;
}

} // namespace tessaly
