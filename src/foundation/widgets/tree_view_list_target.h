#pragma once

#include <QTreeView>

#include "foundation/list_view_storage.h"

namespace tessaly {

// A QTreeView (or QTreeWidget) as the list view storage sees it: its header's column widths, and
// the view style the window shows it in, kept on the view as the property "viewStyle" (a tree view
// itself always draws a report; a window that offers other styles reads the property).
class TreeViewListTarget final : public TListViewTarget {
public:
    static constexpr const char* ViewStyleProperty = "viewStyle";

    explicit TreeViewListTarget(QTreeView& view) : m_view(view) {}

    QString ComponentName() const override { return m_view.objectName(); }
    TViewStyle ViewStyle() const override;
    void SetViewStyle(TViewStyle style) override;
    int ColumnCount() const override;
    std::int32_t ColumnWidth(int column) const override;
    void SetColumnWidth(int column, std::int32_t width) override;

private:
    QTreeView& m_view;
};

} // namespace tessaly
