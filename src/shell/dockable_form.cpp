/*
 * Tracks the main window this dock widget is docked in, refreshing it on each float or dock
 * change. On close it emits Undocking with that window before the widget deletes itself.
 */
#include "shell/dockable_form.h"

#include <QCloseEvent>
#include <QMainWindow>

namespace tessaly {

TDockableForm::TDockableForm(const QString& title, QWidget* parent)
    : QDockWidget(title, parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    connect(this, &QDockWidget::topLevelChanged, this, &TDockableForm::DockChanged);
    // Sets the starting state, because topLevelChanged is emitted only on later changes of the
    // floating state.
    DockChanged(isFloating());
}

void TDockableForm::DockChanged(bool floating)
{
    m_dockedEditor = floating ? nullptr : qobject_cast<QMainWindow*>(parentWidget());
}

void TDockableForm::closeEvent(QCloseEvent* event)
{
    if (m_dockedEditor)
        emit Undocking(m_dockedEditor);
    QDockWidget::closeEvent(event);
}

} // namespace tessaly
