/*
 * Reads and writes a top-level widget's placement and window state for the form storage. The
 * getters share placement(), which reports the normal geometry of a maximized, minimized or
 * full-screen window. Each setter changes one coordinate and keeps the other.
 */
#include "foundation/widgets/widget_form_target.h"

#include <QGuiApplication>
#include <QScreen>

namespace tessaly {

QRect WidgetFormTarget::placement() const
{
    // normalGeometry() is only used when it is valid. Otherwise the current frame position and
    // client size are reported.
    if (m_widget.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        const QRect normal = m_widget.normalGeometry();
        if (normal.isValid())
            return normal;
    }
    return QRect(m_widget.pos(), m_widget.size());
}

std::int32_t WidgetFormTarget::Top() const { return placement().top(); }
std::int32_t WidgetFormTarget::Left() const { return placement().left(); }
std::int32_t WidgetFormTarget::Width() const { return placement().width(); }
std::int32_t WidgetFormTarget::Height() const { return placement().height(); }

TWindowState WidgetFormTarget::WindowState() const
{
    const Qt::WindowStates state = m_widget.windowState();
    // Minimized takes precedence over maximized, and full screen is reported as maximized.
    if (state & Qt::WindowMinimized)
        return TWindowState::Minimized;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return TWindowState::Maximized;
    return TWindowState::Normal;
}

void WidgetFormTarget::SetTop(std::int32_t value) { m_widget.move(m_widget.x(), value); }
void WidgetFormTarget::SetLeft(std::int32_t value) { m_widget.move(value, m_widget.y()); }
void WidgetFormTarget::SetWidth(std::int32_t value) { m_widget.resize(value, m_widget.height()); }
void WidgetFormTarget::SetHeight(std::int32_t value) { m_widget.resize(m_widget.width(), value); }

void WidgetFormTarget::SetWindowState(TWindowState state)
{
    // Only the minimized and maximized flags are replaced. Other flags such as full screen are
    // kept, so Normal clears both of them and nothing else.
    Qt::WindowStates states = m_widget.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == TWindowState::Minimized)
        states |= Qt::WindowMinimized;
    else if (state == TWindowState::Maximized)
        states |= Qt::WindowMaximized;
    m_widget.setWindowState(states);
}

QSize WidgetFormTarget::ScreenSize() const
{
    // Falls back to the primary screen when the widget has none. With no screen at all, the result
    // is an invalid QSize.
    QScreen* screen = m_widget.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

} // namespace tessaly
