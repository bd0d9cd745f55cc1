#pragma once

#include <QDockWidget>
#include <QMainWindow>

#include "foundation/dock_client_storage.h"

namespace tessaly {

// Dock sites are the main window's four dock areas, tagged 1 left, 2 right, 3 top, 4 bottom.
std::int32_t DockSiteTagOf(Qt::DockWidgetArea area);
Qt::DockWidgetArea DockAreaOfTag(std::int32_t tag);

// A QDockWidget in a QMainWindow as the dock storage sees it. The size it had when last floating is
// kept on the dock widget as the property "undockedSize".
class DockWidgetTarget final : public TDockClientTarget {
public:
    static constexpr const char* UndockedSizeProperty = "undockedSize";

    DockWidgetTarget(QDockWidget& dock, QMainWindow& mainWindow) : m_dock(dock), m_mainWindow(mainWindow) {}

    QString ComponentName() const override { return m_dock.objectName(); }
    bool IsFloating() const override { return m_dock.isFloating(); }
    bool IsVisible() const override { return !m_dock.isHidden(); }
    std::int32_t DockSiteTag() const override;
    QRect Bounds() const override { return m_dock.geometry(); }
    QSize UndockedSize() const override;

private:
    QDockWidget& m_dock;
    QMainWindow& m_mainWindow;
};

// Puts a dock widget where a loaded storage says: docked in the area of its dock site (the left one
// for an unknown tag) with its width or height, or floating with its bounds; shown or hidden.
void ApplyDockClientState(const TDockClientStorage& state, QDockWidget& dock, QMainWindow& mainWindow);

} // namespace tessaly
