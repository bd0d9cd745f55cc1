#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "connections/connections_list_view.h"
#include "connections/registered_connection.h"

namespace tessaly {

// The registered connections, in the order of the file, kept in step with a list view.
class TRegisteredConnections : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TRegisteredConnections"); }

    // Fails with "Unassigned list view" when no list view is set.
    bool Validate() override;
    // Frees every connection; the list view is not touched.
    void Clear() override;

    ConnectionsListView* ListView() const { return m_listView; }
    void SetListView(ConnectionsListView* view) { m_listView = view; }

    int Count() const { return int(m_items.size()); }
    // None for an index outside 0..Count-1.
    TRegisteredConnection* Items(std::int16_t index) const;

    // Takes ownership, appends, adds the list item and lets the interface catch up.
    TRegisteredConnection* Add(std::unique_ptr<TRegisteredConnection> connection);
    // Appends without touching the interface beyond the list item (used while loading).
    TRegisteredConnection* Append(std::unique_ptr<TRegisteredConnection> connection);
    bool AddItem(const TRegisteredConnection& connection);
    void UpdateItem(const TRegisteredConnection& connection);
    // Removes and frees a connection of this list; true in every case, with an error when its list
    // item was missing.
    bool Delete(TRegisteredConnection* connection);
    std::int16_t IndexOfItem(const TRegisteredConnection* connection) const;
    // A connection with this server and login (trimmed, letter case ignored).
    bool Exists(const QString& serverName, const QString& loginName) const;
    TRegisteredConnection* Find(const QString& serverName, const QString& loginName) const;

private:
    QStringList subItemsOf(const TRegisteredConnection& connection) const;

    ConnectionsListView* m_listView = nullptr;
    std::vector<std::unique_ptr<TRegisteredConnection>> m_items;
};

} // namespace tessaly
