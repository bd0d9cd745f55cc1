/*
 * Shows each registered connection as one row of a QTreeWidget for the connections list interface.
 * AddItem stores the connection pointer in the row's first cell, and Fill writes the name,
 * tooltip, icon, version and last-connection cells from it. Rows are addressed by top-level index.
 * Sorting on the third column uses the row's stored date value rather than its text.
 */
#include "shell/connections_tree_list_view.h"

#include <QCoreApplication>
#include <QStyle>

#include "connections/registered_connection.h"
#include "shell/kind_icons.h"

namespace tessaly {

namespace {

// A row that compares its "Last Connection" cell by the stored date, not by its text.
class ConnectionItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Column 2 (Last Connection) compares the number stored under DaysRole, so a row stamped later
    // sorts after an earlier one whatever the date text looks like. Every other column compares
    // its text in the user's locale. A row not yet in a tree sorts by column 0.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 2)
            return data(2, ConnectionsTreeListView::DaysRole).toDouble()
                   < other.data(2, ConnectionsTreeListView::DaysRole).toDouble();
        return QString::localeAwareCompare(text(column), other.text(column)) < 0;
    }
};

} // namespace

const TRegisteredConnection* ConnectionsTreeListView::ConnectionOf(const QTreeWidgetItem* item)
{
    // The pointer is stored untyped under ConnectionRole in column 0 and cast back. A null item,
    // or a row without that data, gives null.
    return item ? static_cast<const TRegisteredConnection*>(item->data(0, ConnectionRole).value<const void*>()) : nullptr;
}

void ConnectionsTreeListView::Fill(QTreeWidgetItem* item, const QString& caption, const QStringList& subItems) const
{
    // Without a connection, the caption is shown and the tooltip, icon and date value are left as
    // they were.
    const TRegisteredConnection* c = ConnectionOf(item);
    // The embedded sandbox's server name is a folder: the list shows what it is instead.
    item->setText(0, c ? c->DisplayName() : caption);
    if (c) {
        // With Windows authentication the tooltip is just the server name; otherwise the login
        // follows in parentheses, e.g. "srv (sa)".
        item->setToolTip(0, c->ServerName() + (c->UsesWindowsAuthentication() ? QString()
                                                                              : QStringLiteral(" (") + c->LoginName() + QLatin1Char(')')));
        item->setIcon(0, KindIcon(c->IsSandbox() ? ObjectKind::Database : ObjectKind::Server));
        item->setData(2, DaysRole, c->LastConnected());
    }
    item->setText(1, subItems.value(0));
    item->setText(2, subItems.value(1));
    // The user's long time format can be long: the cell is widened rather than cut.
    const int needed = m_tree.fontMetrics().horizontalAdvance(item->text(2)) + 2 * m_tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    if (m_tree.columnWidth(2) < needed)
        m_tree.setColumnWidth(2, needed);
}

int ConnectionsTreeListView::AddItem(const QString& caption, const QStringList& subItems, const TRegisteredConnection* data)
{
    auto* item = new ConnectionItem(&m_tree);
    // Stored before Fill, because Fill reads the connection back through ConnectionOf.
    item->setData(0, ConnectionRole, QVariant::fromValue(static_cast<const void*>(data)));
    Fill(item, caption, subItems);
    // The new row becomes the only selected row and the current row.
    m_tree.clearSelection();
    m_tree.setCurrentItem(item);
    item->setSelected(true);
    return m_tree.indexOfTopLevelItem(item);
}

void ConnectionsTreeListView::SetItem(int index, const QString& caption, const QStringList& subItems)
{
    if (QTreeWidgetItem* item = m_tree.topLevelItem(index))
        Fill(item, caption, subItems);
}

void ConnectionsTreeListView::RemoveItem(int index)
{
    // An index out of range gives null, and deleting null does nothing.
    delete m_tree.takeTopLevelItem(index);
}

const TRegisteredConnection* ConnectionsTreeListView::ItemData(int index) const
{
    return ConnectionOf(m_tree.topLevelItem(index));
}

void ConnectionsTreeListView::ProcessPendingEvents()
{
    // Lets pending painting and timers run during long work, while keyboard and mouse input stays
    // queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace tessaly
