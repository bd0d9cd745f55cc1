#pragma once

#include <QWidget>

namespace tessaly {

// A form that lives either on its own or embedded, filling a host control of another window (the
// explorer panes of the server manager are such forms).
class TStickForm : public QWidget {
    Q_OBJECT
public:
    explicit TStickForm(QWidget* owner = nullptr, QWidget* hostControl = nullptr);
    QWidget* HostControl() const { return m_hostControl; }
    bool IsEmbedded() const { return m_hostControl && m_hostControl->parentWidget(); }

private:
    QWidget* m_hostControl = nullptr;
};

} // namespace tessaly
