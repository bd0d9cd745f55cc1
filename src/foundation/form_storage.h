#pragma once

#include <cstdint>
#include <QSize>
#include <QString>

#include "foundation/zan_object_storage.h"

namespace tessaly {

enum class TWindowState : std::int32_t { Normal = 0, Minimized = 1, Maximized = 2 };

// What the form storage needs of a window: its placement, read and set one property at a time.
// The widget layer adapts a QWidget (foundation/widgets/widget_form_target.h).
class TFormTarget {
public:
    virtual ~TFormTarget() = default;
    virtual QString ComponentName() const = 0;
    virtual std::int32_t Top() const = 0;
    virtual std::int32_t Left() const = 0;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    virtual TWindowState WindowState() const = 0;
    virtual void SetTop(std::int32_t value) = 0;
    virtual void SetLeft(std::int32_t value) = 0;
    virtual void SetWidth(std::int32_t value) = 0;
    virtual void SetHeight(std::int32_t value) = 0;
    virtual void SetWindowState(TWindowState state) = 0;
    // The size of the screen the window is on, for centring a window that has no saved place.
    virtual QSize ScreenSize() const = 0;
};

// Saves and restores a window's place: "Top", "Left", "Width", "Height" (pixels) and
// "Window State" (0 normal, 1 minimized, 2 maximized) under `FullKey`.
class TFormStorage : public TZanObjectStorage {
public:
    QString ClassName() const override { return QStringLiteral("TFormStorage"); }

    virtual void SetTarget(TFormTarget* form);
    TFormTarget* Form() const { return m_form; }
    void Clear() override;

    // Writes the five values, creating the key.
    bool Save() override;
    // Applies each stored value that exists; with no saved key and `CenterIfNew`, centres the window.
    bool Load() override;

    bool CenterIfNew = false;

private:
    TFormTarget* m_form = nullptr;
};

} // namespace tessaly
