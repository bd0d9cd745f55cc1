#pragma once

#include <QDockWidget>
#include <QPointer>

namespace tessaly {

// A floating tool window that can be docked into a dock area of an editor window; it takes nothing
// docked into itself. On close it frees itself and tells the editor it sat in.
class TDockableForm : public QDockWidget {
    Q_OBJECT
public:
    explicit TDockableForm(const QString& title, QWidget* parent = nullptr);
    // The window into whose dock area the form is docked, or none while floating.
    QWidget* DockedEditor() const { return m_dockedEditor; }

signals:
    void Undocking(QWidget* editor);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DockChanged(bool floating);
    QPointer<QWidget> m_dockedEditor;
};

} // namespace tessaly
