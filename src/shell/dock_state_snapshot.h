#pragma once

#include "foundation/dock_client_storage.h"

namespace tessaly {

// A docking state held apart from any window: what the dock storage last loaded or captured, so
// that it can be written at close even when the window it came from is gone (or never opened).
class DockStateSnapshot final : public TDockClientTarget {
public:
    explicit DockStateSnapshot(QString componentName) : m_name(std::move(componentName)) {}

    // Takes the values a storage holds (after Load or SetTarget).
    void TakeFrom(const TDockClientStorage& state)
    {
        m_floating = !state.Docked;
        m_visible = state.Visible;
        m_siteTag = state.DockSiteTag;
        m_bounds = QRect(state.Left, state.Top, state.Width, state.Height);
        m_undocked = QSize(state.UndockWidth, state.UndockHeight);
    }

    QString ComponentName() const override { return m_name; }
    bool IsFloating() const override { return m_floating; }
    bool IsVisible() const override { return m_visible; }
    std::int32_t DockSiteTag() const override { return m_siteTag; }
    QRect Bounds() const override { return m_bounds; }
    QSize UndockedSize() const override { return m_undocked; }

private:
    QString m_name;
    bool m_floating = false;
    bool m_visible = true;
    std::int32_t m_siteTag = 1;
    QRect m_bounds;
    QSize m_undocked;
};

} // namespace tessaly
