/*
 * Gives the list view storage access to a QTreeView. Column widths go through the view itself, and
 * the view style is kept on the view as a dynamic property.
 */
#include "foundation/widgets/tree_view_list_target.h"

#include <QHeaderView>

namespace tessaly {

TViewStyle TreeViewListTarget::ViewStyle() const
{
    const QVariant style = m_view.property(ViewStyleProperty);
    // A view whose property was never set reports Report.
    return style.isValid() ? static_cast<TViewStyle>(style.toInt()) : TViewStyle::Report;
}

void TreeViewListTarget::SetViewStyle(TViewStyle style)
{
    m_view.setProperty(ViewStyleProperty, static_cast<int>(style));
}

int TreeViewListTarget::ColumnCount() const
{
    return m_view.header()->count();
}

std::int32_t TreeViewListTarget::ColumnWidth(int column) const
{
    return m_view.columnWidth(column);
}

// Negative widths are ignored and leave the column unchanged.
void TreeViewListTarget::SetColumnWidth(int column, std::int32_t width)
{
    if (width >= 0)
        m_view.setColumnWidth(column, width);
}

} // namespace tessaly
