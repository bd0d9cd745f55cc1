#pragma once

#include <QWidget>

#include "foundation/form_storage.h"

namespace tessaly {

// A top-level QWidget as the form storage sees it. Position is the frame's (as move() takes it),
// size the client area's (as resize() takes it); a maximized or minimized window reports its
// normal placement, so that restoring it later gives a sensible window.
class WidgetFormTarget final : public TFormTarget {
public:
    explicit WidgetFormTarget(QWidget& widget) : m_widget(widget) {}

    QString ComponentName() const override { return m_widget.objectName(); }
    std::int32_t Top() const override;
    std::int32_t Left() const override;
    std::int32_t Width() const override;
    std::int32_t Height() const override;
    TWindowState WindowState() const override;
    void SetTop(std::int32_t value) override;
    void SetLeft(std::int32_t value) override;
    void SetWidth(std::int32_t value) override;
    void SetHeight(std::int32_t value) override;
    void SetWindowState(TWindowState state) override;
    QSize ScreenSize() const override;

private:
    QRect placement() const;

    QWidget& m_widget;
};

} // namespace tessaly
