#pragma once

#include <memory>
#include <QPointer>

#include "foundation/zan_object.h"
#include "shell/dockable_form.h"
#include "shell/registered_connection.h"
#include "shell/server_browser.h"

class QAction;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly {

namespace editor {
class SqlEditor;
}

// The text the objects browser puts into an editor for a name: a name that is not a plain
// identifier in brackets with "]" doubled, then "," when asked, then a blank.
QString BrowserInsertionText(const QString& name, bool withComma);
// Whether a name must be bracketed to stand in SQL text: anything but a letter, '_', '@' or '#'
// followed by letters, digits, '_', '@', '#' or '$'.
bool NameNeedsBrackets(const QString& name);

// The objects browser: a dockable tool window with one server's databases and their objects as a
// tree (loaded as folders are expanded) and the columns or parameters of a selected object, from
// which names go into an editor by double-click, Enter or dragging. It keeps a session of its own.
class TfrmObjectsBrowser : public TDockableForm {
    Q_OBJECT
public:
    explicit TfrmObjectsBrowser(QWidget* parent = nullptr);
    ~TfrmObjectsBrowser() override;

    // Connects a session of its own for a copy of the connection and loads the server node; false
    // with the reason in Error() (the tree stays empty).
    bool Open(const TRegisteredConnection& connection);
    // Lists a node's children again; false with the reason in Error() and the old children kept.
    bool ReloadNode(QTreeWidgetItem* node);
    bool actRefreshExecute();
    // 0 every object, 1 system objects only, 2 user objects only; reloads the whole tree.
    void SetObjectFilter(int filter);
    int ObjectFilter() const { return m_filter; }
    void UpdateActions();
    // Fills the details page for the selected leaf; false with the reason in Error().
    bool LoadDetails();

    // The editor names go into while the browser sits docked in its window; otherwise the main
    // window's active editor is the target.
    void BindEditor(editor::SqlEditor* editor);
    editor::SqlEditor* TargetEditor() const;
    // Puts the text (bracketed as needed, with the comma of the Enter case) into the target editor
    // at its caret; with `keepFocus` the source control keeps the focus.
    void InsertName(const QString& text, QWidget* source, bool keepFocus, bool withComma);

    TZanError& Error() { return m_error; }
    shell::ServerBrowser* Server() const { return m_server.get(); }
    QTreeWidgetItem* RootNode() const;
    // The node at a path of texts from the server node's children, or none.
    QTreeWidgetItem* FindNode(const QStringList& path) const;

    QTreeWidget* TreeView = nullptr;
    QTabWidget* PageControl = nullptr;
    QTreeWidget* ListView = nullptr;
    QLabel* ObjName = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actShowSysObjects = nullptr;
    QAction* actShowUserObjects = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, int kind, const QString& text, bool expandable);
    bool LoadChildren(QTreeWidgetItem* node);
    void ClearDetails();
    void SelectionChanged();
    void NodeActivated(bool enter);
    void DockChanged();
    void SetEditorProcessing(bool on);
    QString DatabaseOf(const QTreeWidgetItem* node) const;

    TZanError m_error;
    TRegisteredConnection m_connection;
    std::unique_ptr<shell::ServerBrowser> m_server;
    QPointer<editor::SqlEditor> m_boundEditor;
    int m_filter = 0;
    bool m_destroying = false;
};

// Whether a node kind is an object leaf of the browser (table, view, procedure, rule, default,
// user-defined data type or function).
bool IsBrowserLeafKind(int kind);

} // namespace tessaly
