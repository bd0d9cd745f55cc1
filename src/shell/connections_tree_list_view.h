#pragma once

#include <QTreeWidget>

#include "connections/connections_list_view.h"

namespace tessaly {

// The connections list kept in step with the connections window's list widget: one row per
// registered connection, its "Last Connection" cell sorting as a date and time.
class ConnectionsTreeListView : public ConnectionsListView {
public:
    static constexpr int ConnectionRole = Qt::UserRole;
    static constexpr int DaysRole = Qt::UserRole + 1;

    explicit ConnectionsTreeListView(QTreeWidget& tree) : m_tree(tree) {}

    int AddItem(const QString& caption, const QStringList& subItems, const TRegisteredConnection* data) override;
    void SetItem(int index, const QString& caption, const QStringList& subItems) override;
    void RemoveItem(int index) override;
    int Count() const override { return m_tree.topLevelItemCount(); }
    const TRegisteredConnection* ItemData(int index) const override;
    void ProcessPendingEvents() override;

    static const TRegisteredConnection* ConnectionOf(const QTreeWidgetItem* item);

private:
    void Fill(QTreeWidgetItem* item, const QString& caption, const QStringList& subItems) const;

    QTreeWidget& m_tree;
};

} // namespace tessaly
