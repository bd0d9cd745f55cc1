/*
 * Converts between the main window's dock areas and the stored integer dock-site tags, and applies
 * a loaded dock state to a QDockWidget. DockWidgetTarget reads a dock's current placement for
 * saving. ApplyDockClientState writes it back in a set order: the floating size, then the area or
 * floating geometry, and visibility last.
 */
#include "foundation/widgets/dock_widget_target.h"

namespace tessaly {

// Any other area gives 0, the tag that DockSiteTag also reports for a floating dock.
std::int32_t DockSiteTagOf(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::LeftDockWidgetArea:
        return 1;
    case Qt::RightDockWidgetArea:
        return 2;
    case Qt::TopDockWidgetArea:
        return 3;
    case Qt::BottomDockWidgetArea:
        return 4;
    default:
        return 0;
    }
}

// Tags 0, 1 and any unknown value all map to the left area.
Qt::DockWidgetArea DockAreaOfTag(std::int32_t tag)
{
    switch (tag) {
    case 2:
        return Qt::RightDockWidgetArea;
    case 3:
        return Qt::TopDockWidgetArea;
    case 4:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::LeftDockWidgetArea;
    }
}

std::int32_t DockWidgetTarget::DockSiteTag() const
{
    if (m_dock.isFloating())
        return 0;
    return DockSiteTagOf(m_mainWindow.dockWidgetArea(&m_dock));
}

// While docked, the current size is not the floating size, so the size kept in the property is
// used. Without a valid kept size, the current size is the fallback.
QSize DockWidgetTarget::UndockedSize() const
{
    if (m_dock.isFloating())
        return m_dock.size();
    const QSize kept = m_dock.property(UndockedSizeProperty).toSize();
    return kept.isValid() ? kept : m_dock.size();
}

void ApplyDockClientState(const TDockClientStorage& state, QDockWidget& dock, QMainWindow& mainWindow)
{
    // The floating size is stored even for a dock restored as docked, so UndockedSize can report
    // it later.
    if (state.UndockWidth > 0 && state.UndockHeight > 0)
        dock.setProperty(DockWidgetTarget::UndockedSizeProperty, QSize(state.UndockWidth, state.UndockHeight));
    if (state.Docked) {
        const Qt::DockWidgetArea area = DockAreaOfTag(state.DockSiteTag);
        dock.setFloating(false);
        // addDockWidget is only called when the dock is in a different area, which leaves its
        // place in its current area untouched.
        if (mainWindow.dockWidgetArea(&dock) != area)
            mainWindow.addDockWidget(area, &dock);
        // Left and right docks are sized by width, top and bottom docks by height. A zero or
        // negative value keeps the current size.
        if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
            if (state.Width > 0)
                mainWindow.resizeDocks({&dock}, {state.Width}, Qt::Horizontal);
        } else if (state.Height > 0) {
            mainWindow.resizeDocks({&dock}, {state.Height}, Qt::Vertical);
        }
    } else {
        // A dock that belongs to no area is added to the left area first, so it is part of the
        // main window before it floats.
        if (mainWindow.dockWidgetArea(&dock) == Qt::NoDockWidgetArea)
            mainWindow.addDockWidget(Qt::LeftDockWidgetArea, &dock);
        dock.setFloating(true);
        if (state.Width > 0 && state.Height > 0)
            dock.setGeometry(state.Left, state.Top, state.Width, state.Height);
    }
    // Visibility is set last so it holds after the re-docking calls above.
    dock.setVisible(state.Visible);
}

} // namespace tessaly
