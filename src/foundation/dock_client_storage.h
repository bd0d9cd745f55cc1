#pragma once

#include <cstdint>
#include <QRect>
#include <QSize>
#include <QString>

#include "foundation/zan_object_storage.h"

namespace tessaly {

// What the dock storage captures of a dockable window when it is bound. The widget layer adapts a
// QDockWidget (foundation/widgets/dock_widget_target.h).
class TDockClientTarget {
public:
    virtual ~TDockClientTarget() = default;
    virtual QString ComponentName() const = 0;
    virtual bool IsFloating() const = 0;
    // False while the window is being destroyed.
    virtual bool IsVisible() const = 0;
    // The tag of the dock site the window sits in; 0 when it has none.
    virtual std::int32_t DockSiteTag() const = 0;
    virtual QRect Bounds() const = 0;
    virtual QSize UndockedSize() const = 0;
};

// Saves and restores the docking state of a dockable window. The values live in fields, so the
// window reads them after Load and they are captured from it (SetTarget) before Save:
// "Visible", "Docked" (booleans); "Dock Site Tag", "Top", "Left", "Width", "Height",
// "Undock Height", "Undock Width" (integers).
class TDockClientStorage : public TZanObjectStorage {
public:
    QString ClassName() const override { return QStringLiteral("TDockClientStorage"); }

    // Binds the window and captures its state; without one the fields are zeroed.
    virtual void SetTarget(TDockClientTarget* client);
    TDockClientTarget* Client() const { return m_client; }
    // Zeroes the fields as well as the keys.
    void Clear() override;

    // Zeroes the fields, then reads them with defaults for missing values (docked, visible, dock
    // site 1, 290 x 345). Needs no target; true also when the key cannot be opened.
    bool Load() override;
    // Writes the nine values from the fields; a target must be bound.
    bool Save() override;

    bool Docked = false;
    std::int32_t DockSiteTag = 0;
    std::int16_t Height = 0;
    std::int16_t Width = 0;
    std::int16_t Top = 0;
    std::int16_t Left = 0;
    bool Visible = false;
    std::int16_t UndockHeight = 0;
    std::int16_t UndockWidth = 0;

private:
    void clearFields();

    TDockClientTarget* m_client = nullptr;
};

} // namespace tessaly
