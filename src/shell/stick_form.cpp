/*
 * Builds a widget that is either a top-level window owned by `owner` or a plain child widget
 * filling `hostControl`.
 */
#include "shell/stick_form.h"

#include <QLayout>
#include <QVBoxLayout>

namespace tessaly {

TStickForm::TStickForm(QWidget* owner, QWidget* hostControl)
    : QWidget(hostControl ? hostControl : owner, hostControl ? Qt::Widget : Qt::Window)
    , m_hostControl(hostControl)
{
    if (m_hostControl) {
        QLayout* layout = m_hostControl->layout();
        // A host without a layout gets a margin-free vertical one, so the form fills the host.
        if (!layout) {
            layout = new QVBoxLayout(m_hostControl);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(this);
    }
}

} // namespace tessaly
