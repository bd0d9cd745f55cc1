#pragma once

#include <QHash>
#include <QPointer>

#include "shell/explorers/explorer_model.h"
#include "shell/object_explorer.h"
#include "shell/sql_server_child.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly {

class TAgentStatePoller;

class TfrmMain;
class TfrmObjectExplorer;

// The server manager: a tree of the server's objects, listed from the catalogue only when a folder is
// first expanded or refreshed, and beside it the explorer pane of the selected node.
class TfrmManager : public TfrmSQLServerChild {
    Q_OBJECT
public:
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int OwnerRole = Qt::UserRole + 1;
    static constexpr int ListedRole = Qt::UserRole + 2;

    TfrmManager(TfrmMain* main, const TRegisteredConnection& connection);
    ~TfrmManager() override;

    // Obtains the session, loads the role flags and builds the root; stops at the first failure.
    bool Connect() override;

    QString GetWindowCaption() const override;
    QString GetTabCaption() const override;
    void UpdateActions() override;

    QString CurrentDatabaseName() const;
    // "%s: %d item(s)" above the explorer, with the selected node's caption.
    void ShowItemCount(int count);
    void SetSystemObjectFilter(int value);
    int SystemObjectFilter() const;
    // Puts the current explorer's commands after the manager's own in the Command menu.
    void MergeCommands();

    // Refresh of the selected node (F5): relists its children and reloads the explorer.
    bool Refresh();

    // Delete operations the explorers call for the selected node; a refusal or "No" ends in success.
    bool DeleteTable() { return DeleteSelected(); }
    bool DeleteView() { return DeleteSelected(); }
    bool DeleteStoredProcedure() { return DeleteSelected(); }
    bool DeleteUserDefinedFunction() { return DeleteSelected(); }
    bool DeleteDatabase() { return DeleteSelected(); }
    bool DeleteUser() { return DeleteSelected(); }
    bool DeleteRole() { return DeleteSelected(); }
    bool DeleteRule() { return DeleteSelected(); }
    bool DeleteDefault() { return DeleteSelected(); }
    bool DeleteUserDefinedDataType() { return DeleteSelected(); }
    bool DetachDatabase();
    bool OpenSelectedData();
    bool EditObject(const QString& name, int kind);
    // Runs the current explorer's default command when it has one and it is enabled.
    bool RunDefaultCommand();
    // What the explorers read through: the session, the version, the filter, the script engine.
    ExplorerContext ExplorerContextFor() const;
    bool AdoAvailable() const;
    // Runs an explorer's command on the selected node; `item` is the row selected in the explorer's
    // list (a trigger, an index, a key). Failures are shown here.
    void RunExplorerCommand(ExplorerCommandId id, const QString& item);

    // The log number in a server log node's caption: the digits after the leading "#" signs.
    static int LogNumberOf(const QString& caption);

    QTreeWidget* TreeView() const { return m_treeView; }
    QTreeWidgetItem* RootNode() const;
    QTreeWidgetItem* FindNode(const QStringList& path) const;
    TfrmObjectExplorer* CurrentExplorer() const { return m_currentExplorer; }
    QLabel* ListViewInfo() const { return m_listViewInfo; }
    QMenu* CommandMenu() const { return m_commandMenu; }
    QAction* actRefresh() const { return m_actRefresh; }
    QAction* actShowSysObjects() const { return m_actShowSysObjects; }
    QAction* actShowUserObjects() const { return m_actShowUserObjects; }
    QAction* actCreateNewObject() const { return m_actCreateNewObject; }
    QAction* actProperties() const { return m_actProperties; }
    QAction* actCommandConsole() const { return m_actCommandConsole; }
    QAction* actScriptObject() const { return m_actScriptObject; }
    QAction* actObjectSearch() const { return m_actObjectSearch; }
    QAction* actObjectsExplorer() const { return m_actObjectsExplorer; }
    QAction* actDelete() const { return m_actDelete; }
    QAction* actDetach() const { return m_actDetach; }
    // The manager's own commands on the selected node, on the Command menu and the tree pop-up.
    QList<QAction*> ManagerCommands() const { return {m_actCreateNewObject, m_actProperties, m_actDelete, m_actDetach}; }
    // Whether a node may be dragged out: a database node, or anything four or more levels below the root.
    static bool Draggable(const QTreeWidgetItem* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    bool BuildServerNode();
    bool ListChildren(QTreeWidgetItem* node);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& caption, int kind, bool expandable,
                             const QString& owner = QString());
    void AddDatabaseFolders(QTreeWidgetItem* database);
    void TreeViewExpanding(QTreeWidgetItem* node);
    void TreeViewChange(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    bool ShowExplorer(int kind);
    TfrmObjectExplorer* ExplorerFor(int kind);
    void FilterClicked(QAction* clicked);
    bool DeleteSelected();
    void RunLoginCommand(ExplorerCommandId id, const QString& login);
    bool RunDatabaseSecurityCommand(ExplorerCommandId id, const QString& item);
    // The agent's and its jobs' commands (manager_job_commands.cpp).
    void RunJobCommand(ExplorerCommandId id, const QString& job);
    // Starts or stops the agent and waits, without blocking, for it to get there.
    void ChangeAgentState(bool start);
    void ShowAgentRunning(bool running);
    bool DeleteTableItem(ExplorerCommandId id, const QString& item);
    // Reloads the explorer shown, staying on its page.
    void ReloadExplorerPage();
    void CreateNewObject();
    void ShowProperties();
    static int KindOf(const QTreeWidgetItem* node);
    static bool Relistable(int kind);
    QTreeWidgetItem* DatabaseNodeOf(QTreeWidgetItem* node) const;
    TfrmMain* Main() const { return m_main; }

    TfrmMain* m_main = nullptr;
    QTreeWidget* m_treeView = nullptr;
    QLabel* m_treeViewInfo = nullptr;
    QLabel* m_listViewInfo = nullptr;
    QStackedWidget* m_detailsPanel = nullptr;
    QLabel* m_textPanel = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_commandMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_treePopup = nullptr;
    int m_commandMenuBase = 0;
    QHash<QString, TfrmObjectExplorer*> m_explorers;
    QPointer<TfrmObjectExplorer> m_currentExplorer;
    bool m_changingSelection = false;
    QAction* m_actRefresh = nullptr;
    QAction* m_actCommandConsole = nullptr;
    QAction* m_actScriptObject = nullptr;
    QAction* m_actObjectSearch = nullptr;
    QAction* m_actCreateNewObject = nullptr;
    QAction* m_actProperties = nullptr;
    QAction* m_actClose = nullptr;
    QAction* m_actShowSysObjects = nullptr;
    QAction* m_actShowUserObjects = nullptr;
    QAction* m_actObjectsExplorer = nullptr;
    QAction* m_actDelete = nullptr;
    QAction* m_actDetach = nullptr;
    TAgentStatePoller* m_agentPoller = nullptr; // while the agent starts or stops
};

} // namespace tessaly
