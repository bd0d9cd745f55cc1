/*
 * Shows a SQL Server as a tree of objects on the left and, on the right, a stacked panel holding
 * the explorer of the selected node's kind. Connect builds the root and its folders. Other nodes
 * are listed lazily on first expansion by ListChildren, which keeps each node's kind, owner and
 * listed flag in item data roles. Selecting a node makes TreeViewChange show the cached explorer
 * for its kind, and UpdateActions enables the actions from the kind's flags. The Command menu and
 * tree popup add the current explorer's commands to the window's own. Deleting and detaching first
 * refuse objects that another window of the main window has open.
 */
#include "shell/manager_window.h"
#include "shell/search/object_search_window.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/main_window.h"
#include "shell/object_explorer.h"
#include "shell/explorers/explorer_models.h"
#include "shell/explorers/model_explorer.h"
#include "shell/kind_icons.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// Wait cursor for the length of a scope.
class WaitCursor {
public:
    // Each constructor pushes one override cursor and the destructor pops it, so nested instances
    // unwind in order and an early return still restores the cursor.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The nouns of the delete questions and refusals, by the kind of the node deleted.
struct DeleteTexts {
    QString noun;       // "table"
    QString inUse;      // "The table is currently in use."
};

// Gives empty texts for any kind without the CanDelete flag; DeleteSelected takes the empty noun
// as the sign that the node cannot be deleted.
DeleteTexts DeleteTextsFor(int kind)
{
    const ObjectKindInfo& info = ObjectKindInfoOf(kind);
    if (!(info.flags & KindFlag::CanDelete))
        return {};
    return {QString::fromUtf16(info.deleteNoun), QString::fromUtf16(info.inUseText)};
}

} // namespace

TfrmManager::TfrmManager(TfrmMain* main, const TRegisteredConnection& connection)
    : TfrmSQLServerChild(main, connection, QStringLiteral("SQL Server Manager"))
    , m_main(main)
{
    setObjectName(QStringLiteral("frmManager"));
    BuildForm();
    SetIconIndex(0);
    auto* server = ExplorerFor(ObjectKind::Server);
    server->ServerVersion = connection.ServerVersion();
    // The server explorer is made current from the start, so the details panel is never empty
    // before Connect.
    m_currentExplorer = server;
    m_detailsPanel->setCurrentWidget(server->HostControl());
    // Counts the menu's own entries (Refresh, a separator and ManagerCommands); MergeCommands
    // removes only the entries at or past this index.
    m_commandMenuBase = int(m_commandMenu->actions().size());
}

TfrmManager::~TfrmManager()
{
    // The explorers' commands sit in the Command menu; take them out before the explorers go.
    m_commandMenu->clear();
    // The tree popup may also hold explorer commands copied in by the context menu handler, so it
    // is cleared as well.
    m_treePopup->clear();
}

void TfrmManager::BuildForm()
{
    // Creates an action owned by the window and added to it. An empty icon name gives no icon, and
    // the hint string goes whole to SetHint.
    const auto action = [this](const QString& icon, const QString& caption, const QString& hint,
                               const QKeySequence& key = QKeySequence()) {
        auto* a = new QAction(icon.isEmpty() ? QIcon() : CommandIcon(icon), caption, this);
        SetHint(a, hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // Limits the shortcut to this window and its children, so the same keys in another
            // window do not reach it.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        return a;
    };
    m_actRefresh = action(QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("Refresh|Refresh selected item"), QKeySequence(Qt::Key_F5));
    m_actCommandConsole = action(QStringLiteral("console"), QStringLiteral("SQL Co&nsole"), QStringLiteral("SQL Console|Open SQL command console"), QKeySequence(Qt::CTRL | Qt::Key_N));
    m_actScriptObject = action(QStringLiteral("script"), QStringLiteral("SQL &Script ..."), QStringLiteral("SQL Script|Generate SQL script of the database objects"), QKeySequence(Qt::CTRL | Qt::Key_S));
    m_actObjectSearch = action(QStringLiteral("search"), QStringLiteral("&Object Search..."), QStringLiteral("Object Search|Search database objects"), QKeySequence(Qt::CTRL | Qt::Key_O));
    m_actCreateNewObject = action(QString(), QStringLiteral("New"), QStringLiteral("New Object|Create new server object"));
    m_actProperties = action(QString(), QStringLiteral("Properties ..."), QStringLiteral("Properties|Show object properties"));
    m_actClose = action(QStringLiteral("close"), QStringLiteral("&Close"), QStringLiteral("Close|Close window"));
    m_actShowSysObjects = action(QStringLiteral("system-objects"), QStringLiteral("System Objects"), QStringLiteral("System Objects Only|Show system objects only"));
    m_actShowUserObjects = action(QStringLiteral("user-objects"), QStringLiteral("User Objects"), QStringLiteral("Users Objects Only|Show users objects only"));
    m_actObjectsExplorer = action(QString(), QStringLiteral("Objects Explorer"), QStringLiteral("Objects Explorer|Browse the objects of the database"));
    m_actDelete = action(QStringLiteral("delete"), QStringLiteral("Delete ..."), QStringLiteral("Delete|Delete selected object"));
    m_actDetach = action(QString(), QStringLiteral("Detach Database ..."), QStringLiteral("Detach Database|Detach selected database"));
    // The two filter actions act as toggle buttons, and FilterClicked reads their checked state.
    m_actShowSysObjects->setCheckable(true);
    m_actShowUserObjects->setCheckable(true);

    connect(m_actRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(m_actShowSysObjects, &QAction::triggered, this, [this] { FilterClicked(m_actShowSysObjects); });
    connect(m_actShowUserObjects, &QAction::triggered, this, [this] { FilterClicked(m_actShowUserObjects); });
    connect(m_actClose, &QAction::triggered, this, [this] { if (SubWindow()) SubWindow()->close(); });
    connect(m_actCreateNewObject, &QAction::triggered, this, &TfrmManager::CreateNewObject);
    connect(m_actProperties, &QAction::triggered, this, &TfrmManager::ShowProperties);
    // A No answer and an in-use refusal return true, so only false results reach Error().Show().
    connect(m_actDelete, &QAction::triggered, this, [this] {
        if (!DeleteSelected())
            Error().Show();
    });
    connect(m_actDetach, &QAction::triggered, this, [this] {
        if (!DetachDatabase())
            Error().Show();
    });
    connect(m_actCommandConsole, &QAction::triggered, this, [this] {
        if (!Main()->OpenQueryConsole(Connection(), CurrentDatabaseName()))
            Main()->Error().Show();
    });
    connect(m_actScriptObject, &QAction::triggered, this, [this] {
        if (!Main()->OpenScriptWindow(Connection(), CurrentDatabaseName()))
            Main()->Error().Show();
    });
    connect(m_actObjectSearch, &QAction::triggered, this, [this] {
        if (!OpenObjectSearch(*Main(), Connection()))
            Main()->Error().Show();
    });

    m_toolBar = addToolBar(QStringLiteral("Manager"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMovable(false);
    m_toolBar->addAction(m_actRefresh);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actCommandConsole);
    m_toolBar->addAction(m_actScriptObject);
    m_toolBar->addAction(m_actObjectSearch);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actShowSysObjects);
    m_toolBar->addAction(m_actShowUserObjects);

    // The Command menu starts with the window's own entries; MergeCommands appends the current
    // explorer's commands each time it opens.
    m_commandMenu = new QMenu(QStringLiteral("&Command"), this);
    m_commandMenu->addAction(m_actRefresh);
    m_commandMenu->addSeparator();
    for (QAction* own : ManagerCommands())
        m_commandMenu->addAction(own);
    connect(m_commandMenu, &QMenu::aboutToShow, this, &TfrmManager::MergeCommands);
    m_toolsMenu = new QMenu(QStringLiteral("&Tools"), this);
    m_toolsMenu->addAction(m_actCommandConsole);
    m_toolsMenu->addAction(m_actScriptObject);
    m_toolsMenu->addAction(m_actObjectSearch);
    m_toolsMenu->addSeparator();
    m_toolsMenu->addAction(m_actShowSysObjects);
    m_toolsMenu->addAction(m_actShowUserObjects);
    AddChildMenu(m_commandMenu);
    AddChildMenu(m_toolsMenu);
    // The popup's entries are rebuilt on every right click by the handler below.
    m_treePopup = new QMenu(this);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* treePanel = new QWidget(splitter);
    auto* treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(2);
    m_treeViewInfo = new QLabel(treePanel);
    m_treeView = new QTreeWidget(treePanel);
    m_treeView->setObjectName(QStringLiteral("TreeView"));
    m_treeView->setHeaderHidden(true);
    m_treeView->setIndentation(21);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Dragging is on for the tree, and AddNode turns it off again for each node that Draggable
    // rejects.
    m_treeView->setDragEnabled(true);
    treeLayout->addWidget(m_treeViewInfo);
    treeLayout->addWidget(m_treeView, 1);

    auto* details = new QWidget(splitter);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->setSpacing(2);
    m_listViewInfo = new QLabel(details);
    m_listViewInfo->setObjectName(QStringLiteral("ListViewInfo"));
    m_detailsPanel = new QStackedWidget(details);
    m_detailsPanel->setObjectName(QStringLiteral("DetailsPanel"));
    detailsLayout->addWidget(m_listViewInfo);
    detailsLayout->addWidget(m_detailsPanel, 1);
    // The details side takes twice the tree's share of any extra width; 300 extra pixels give 100
    // to the tree and 200 to the details.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    setCentralWidget(splitter);

    m_textPanel = new QLabel(this);
    m_textPanel->setMinimumWidth(70);
    statusBar()->addPermanentWidget(m_textPanel);

    connect(m_treeView, &QTreeWidget::itemExpanded, this, &TfrmManager::TreeViewExpanding);
    // A double click on a node with children expands it (the tree does that itself); on one
    // without, it runs the explorer's default command. Enter is handled in eventFilter.
    connect(m_treeView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A node that shows an expand arrow before it has been listed also has no children yet. It
        // is excluded, so a double click on it expands it rather than running a command.
        if (item && item->childCount() == 0 && item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
            RunDefaultCommand();
    });
    // Enter, Delete and typed characters in the tree are handled by eventFilter.
    m_treeView->installEventFilter(this);
    connect(m_treeView, &QTreeWidget::currentItemChanged, this, &TfrmManager::TreeViewChange);
    connect(m_treeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The node under the cursor becomes current first. TreeViewChange therefore switches to
        // its explorer before the popup copies that explorer's commands.
        if (QTreeWidgetItem* item = m_treeView->itemAt(pos))
            m_treeView->setCurrentItem(item);
        m_treePopup->clear();
        m_treePopup->addAction(m_actRefresh);
        m_treePopup->addSeparator();
        for (QAction* own : ManagerCommands())
            m_treePopup->addAction(own);
        if (m_currentExplorer && !m_currentExplorer->CmdMenu()->actions().isEmpty()) {
            m_treePopup->addSeparator();
            m_treePopup->addActions(m_currentExplorer->CmdMenu()->actions());
        }
        m_treePopup->popup(m_treeView->viewport()->mapToGlobal(pos));
    });
    resize(800, 500);
}

QTreeWidgetItem* TfrmManager::RootNode() const
{
    // Null until Connect has added the root.
    return m_treeView->topLevelItemCount() ? m_treeView->topLevelItem(0) : nullptr;
}

// Walks down from the root one caption per level, case-insensitively, taking the first child that
// matches. An empty path returns the root and any miss returns null. For example, {"Databases",
// "master"} follows root, then its Databases child, then that folder's master child.
QTreeWidgetItem* TfrmManager::FindNode(const QStringList& path) const
{
    QTreeWidgetItem* node = RootNode();
    for (const QString& caption : path) {
        if (!node)
            return nullptr;
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (node->child(i)->text(0).compare(caption, Qt::CaseInsensitive) == 0)
                next = node->child(i);
        node = next;
    }
    return node;
}

int TfrmManager::KindOf(const QTreeWidgetItem* node)
{
    // Null nodes, and nodes without a KindRole value, give kind 0.
    return node ? node->data(0, KindRole).toInt() : 0;
}

bool TfrmManager::Relistable(int kind)
{
    return HasKindFlag(kind, KindFlag::Relistable);
}

// Stores the kind, and the owner only when one is given, in the item data roles that ListChildren
// and DeleteSelected read back. An expandable node shows its arrow before it has children, which
// lets TreeViewExpanding list them on first opening.
QTreeWidgetItem* TfrmManager::AddNode(QTreeWidgetItem* parent, const QString& caption, int kind, bool expandable,
                                      const QString& owner)
{
    auto* node = new QTreeWidgetItem(parent);
    node->setText(0, caption);
    node->setData(0, KindRole, kind);
    if (!owner.isEmpty())
        node->setData(0, OwnerRole, owner);
    node->setIcon(0, KindIcon(kind));
    // Draggable counts the node's ancestors, so it runs only after the item has been created under
    // its parent.
    if (!Draggable(node))
        node->setFlags(node->flags() & ~Qt::ItemIsDragEnabled);
    if (expandable)
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return node;
}

// Connects, loads the login's role flags and rebuilds the tree from scratch; the tool bar and tree
// are enabled only when all of this succeeds. The role flags must load first, because
// BuildServerNode picks its folders by role.
bool TfrmManager::Connect()
{
    WaitCursor wait;
    SetProcessingText(QStringLiteral("Loading ..."));
    bool ok = TfrmSQLServerChild::Connect();
    if (ok && !Server()->LoadRoleFlags()) {
        Error().SetError(ErrorCode::Failure, Server()->Error().Message);
        ok = false;
    }
    if (ok) {
        // The saved object filter reaches the server before any listing is made.
        SetSystemObjectFilter(Main()->AppOptions().ObjectsViewType);
        SetTitle(GetWindowCaption());
        m_treeView->clear();
        const QString rootCaption = Connection().IsSandbox() ? Connection().DisplayName() : Server()->ServerName();
        QTreeWidgetItem* root = AddNode(nullptr, rootCaption, ObjectKind::Server, true);
        m_treeView->addTopLevelItem(root);
        ok = BuildServerNode();
        if (ok) {
            // Making the root current fires TreeViewChange, which shows the server explorer.
            root->setExpanded(true);
            m_treeView->setCurrentItem(root);
        }
    }
    m_treeView->setFocus();
    m_toolBar->setEnabled(ok);
    m_treeView->setEnabled(ok);
    UpdateActions();
    SetProcessing(false);
    return ok;
}

// Rebuilds every child of the root: the databases folder, listed at once, then the management and
// security folders, whose content depends on the login's roles. Only a failed database listing
// fails the rebuild. A failed agent check is reported, but the agent node is still added and shows
// as stopped, since running stays false.
bool TfrmManager::BuildServerNode()
{
    QTreeWidgetItem* root = RootNode();
    if (!root)
        return false;
    Error().Clear();
    root->setData(0, KindRole, ObjectKind::Server);
    // The old children are detached and deleted, so no pointer into the previous tree stays valid.
    qDeleteAll(root->takeChildren());
    QTreeWidgetItem* databases = AddNode(root, QStringLiteral("Databases"), ObjectKind::DatabasesFolder, true);
    if (!ListChildren(databases))
        return false;
    QTreeWidgetItem* management = AddNode(root, QStringLiteral("Management"), ObjectKind::ManagementFolder, false);
    AddNode(management, QStringLiteral("Locks"), ObjectKind::Locks, false);
    AddNode(management, QStringLiteral("Processes"), ObjectKind::Processes, false);
    if (Server()->HasRole(RoleFlag::SysAdmin)) {
        QTreeWidgetItem* agent = AddNode(management, QStringLiteral("SQL Server Agent"), ObjectKind::SqlServerAgent, false);
        bool running = false;
        if (!Server()->AgentRunning(running))
            ShowMessageBox(MessageBoxKind::Error,
                           QStringLiteral("Cannot check SQL Server Agent: %1")
                               .arg(Server()->Error().Message.isEmpty() ? QStringLiteral("Unknown Error") : Server()->Error().Message));
        if (running)
            agent->setIcon(0, ImageListIcon(Image::AgentRunning));
        AddNode(agent, QStringLiteral("Jobs"), ObjectKind::JobsFolder, false);
    }
    if (Server()->HasRole(RoleFlag::SecurityAdmin))
        AddNode(management, QStringLiteral("SQL Server Logs"), ObjectKind::ServerLogsFolder, true);
    if (Server()->HasRole(RoleFlag::SecurityAdmin)) {
        QTreeWidgetItem* security = AddNode(root, QStringLiteral("Security"), ObjectKind::SecurityFolder, false);
        AddNode(security, QStringLiteral("Logins"), ObjectKind::LoginsFolder, false);
        AddNode(security, QStringLiteral("Server Roles"), ObjectKind::ServerRolesFolder, false);
    }
    return true;
}

// Adds one expandable folder for each ObjectFolder entry of the kind table, in table order.
// Entries flagged Since2000 are added only when the connection's ServerVersion() returns 16.
void TfrmManager::AddDatabaseFolders(QTreeWidgetItem* database)
{
    for (const ObjectKindInfo& folder : ObjectKindTable()) {
        if (!(folder.flags & KindFlag::ObjectFolder))
            continue;
        if ((folder.flags & KindFlag::Since2000) && Connection().ServerVersion() != 16)
            continue;
        AddNode(database, QString::fromUtf16(folder.folderCaption), folder.kind, true);
    }
}

// Replaces a node's children with a fresh listing chosen by its kind and marks the node in
// ListedRole. A server node is rebuilt wholesale, and a database node gets its fixed folders
// without a server call. Object folders list the objects of their database, and a kind with no
// listing is left untouched and reports success.
bool TfrmManager::ListChildren(QTreeWidgetItem* node)
{
    const int kind = KindOf(node);
    Error().Clear();
    if (kind == ObjectKind::Server)
        return BuildServerNode();
    QList<shell::NameEntry> names;
    bool ok = true;
    if (kind == ObjectKind::DatabasesFolder) {
        ok = Server()->LoadRoleFlags() && Server()->ListDatabases(names);
    } else if (kind == ObjectKind::Database) {
        qDeleteAll(node->takeChildren());
        AddDatabaseFolders(node);
        node->setData(0, ListedRole, true);
        return true;
    } else if (IsObjectFolderKind(kind)) {
        QTreeWidgetItem* database = DatabaseNodeOf(node);
        ok = Server()->ListObjects(database ? database->text(0) : QString(), kind, names);
    } else if (kind == ObjectKind::ServerLogsFolder) {
        ok = Server()->ListServerLogs(names);
    } else {
        return true;
    }
    // The old children go before the result is checked. A failed listing therefore leaves the node
    // empty, with ListedRole false, so the next expansion tries again.
    qDeleteAll(node->takeChildren());
    if (!ok) {
        Error().SetError(ErrorCode::Failure, Server()->Error().Message);
        node->setData(0, ListedRole, false);
        return false;
    }
    for (const shell::NameEntry& entry : std::as_const(names))
        AddNode(node, entry.name, entry.kind, entry.kind == ObjectKind::Database, entry.owner);
    node->setData(0, ListedRole, true);
    // An empty listing hides the arrow, so the node no longer looks expandable.
    if (names.isEmpty())
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return true;
}

// Checks the node itself first; null input, and nodes outside any database, give null.
QTreeWidgetItem* TfrmManager::DatabaseNodeOf(QTreeWidgetItem* node) const
{
    for (QTreeWidgetItem* n = node; n; n = n->parent())
        if (KindOf(n) == ObjectKind::Database)
            return n;
    return nullptr;
}

// Lists a node only on its first opening or after a failed listing. A node that already has
// children, or is marked listed, is left as it is.
void TfrmManager::TreeViewExpanding(QTreeWidgetItem* node)
{
    if (node->childCount() == 0 && !node->data(0, ListedRole).toBool()) {
        WaitCursor wait;
        SetProcessingText(QStringLiteral("Loading ..."));
        const bool ok = ListChildren(node);
        SetProcessing(false);
        if (!ok)
            Error().Show();
        else if (node == m_treeView->currentItem() && !ShowExplorer(KindOf(node)))
            Error().Show(); // the selected folder's pane was shown before its children were listed
    }
    UpdateActions();
    SetTitle(GetWindowCaption());
}

void TfrmManager::TreeViewChange(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // The three top folders show an open folder while selected.
    const auto openFolder = [](int kind) { return kind == ObjectKind::DatabasesFolder || kind == ObjectKind::ManagementFolder || kind == ObjectKind::SecurityFolder; };
    // The icons are swapped before the guard below, so they follow the selection even while it is
    // being put back.
    if (previous && openFolder(KindOf(previous)))
        previous->setIcon(0, KindIcon(KindOf(previous)));
    if (current && openFolder(KindOf(current)))
        current->setIcon(0, ImageListIcon(Image::OpenFolder));
    // setCurrentItem inside this slot re-enters it; while the flag is set, the nested call only
    // updates the icons.
    if (m_changingSelection || !current)
        return;
    // If the current explorer holds changes and the user does not agree to leave, the selection
    // returns to the previous node.
    if (previous && m_currentExplorer && m_currentExplorer->IsModified() && !m_currentExplorer->ConfirmLeave()) {
        m_changingSelection = true;
        m_treeView->setCurrentItem(previous);
        m_changingSelection = false;
        return;
    }
    {
        WaitCursor wait;
        SetProcessingText(QStringLiteral("Loading ..."));
        if (!ShowExplorer(KindOf(current))) {
            Error().Show();
            // When the explorer fails, the selection moves up to the parent, unless the node is
            // the root or the current explorer carries the view explorer's title.
            if (current->parent() && (!m_currentExplorer || m_currentExplorer->Title() != ExplorerTitle(ObjectKind::View))) {
                m_changingSelection = true;
                m_treeView->setCurrentItem(current->parent());
                m_changingSelection = false;
            }
        }
        SetProcessing(false);
    }
    UpdateActions();
    SetTitle(GetWindowCaption());
}

// Returns the explorer for a kind's title, creating it on first use and caching it for the
// window's life; kinds without a title share the server's. A title T is stored under T when a
// session exists and under "T|placeholder" otherwise, so once connected a live explorer is built
// instead of reusing the placeholder.
TfrmObjectExplorer* TfrmManager::ExplorerFor(int kind)
{
    QString title = ExplorerTitle(kind);
    if (title.isEmpty())
        title = ExplorerTitle(ObjectKind::Server);
    // Before connecting, and on a scripted server (no session of its own), the panes are placeholders.
    const bool live = Server() && Server()->Session();
    const QString key = live ? title : title + QStringLiteral("|placeholder");
    TfrmObjectExplorer* explorer = m_explorers.value(key);
    if (!explorer) {
        auto* host = new QWidget(m_detailsPanel);
        m_detailsPanel->addWidget(host);
        std::unique_ptr<ExplorerModel> model = live ? MakeExplorerModel(title) : nullptr;
        if (model)
            explorer = new TfrmModelExplorer(this, host, std::move(model));
        else
            explorer = new TfrmPlaceholderExplorer(this, host, title);
        // AllowDrag is set only when the explorer is created, from the kind that first asked for
        // it.
        explorer->AllowDrag = kind != ObjectKind::Database;
        m_explorers.insert(key, explorer);
    }
    return explorer;
}

// Points the explorer of a kind at the current node, passing the node's caption, its children's
// captions and, for database-level kinds, the enclosing database's name. A database-level kind
// with no database ancestor fails. The explorer becomes current before Reload, so it stays current
// even when Reload fails.
bool TfrmManager::ShowExplorer(int kind)
{
    Error().Clear();
    QTreeWidgetItem* node = m_treeView->currentItem();
    if (!node)
        return false;
    QString database;
    if (IsDatabaseLevelKind(kind)) {
        QTreeWidgetItem* databaseNode = DatabaseNodeOf(node);
        if (!databaseNode) {
            Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot find database node"));
            return false;
        }
        database = databaseNode->text(0);
    }
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << node->child(i)->text(0);
    setUpdatesEnabled(false);
    TfrmObjectExplorer* explorer = ExplorerFor(kind);
    explorer->SetObject(kind, database, node->text(0), children);
    explorer->ServerVersion = Connection().ServerVersion();
    m_detailsPanel->setCurrentWidget(explorer->HostControl());
    m_currentExplorer = explorer;
    setUpdatesEnabled(true);
    if (!explorer->Reload()) {
        Error().SetError(ErrorCode::Failure, explorer->Error().Message);
        return false;
    }
    return true;
}

// Relists the current node when its kind is relistable, then points the current explorer at the
// node again and reloads it. The node's expanded state is read before the relist and restored
// after it. A relist error is always shown. An explorer error is shown only when no relist
// succeeded, so a good relist with a failed reload returns true and shows nothing.
bool TfrmManager::Refresh()
{
    QTreeWidgetItem* node = m_treeView->currentItem();
    if (!node)
        return false;
    if (m_currentExplorer && m_currentExplorer->IsModified() && !m_currentExplorer->ConfirmLeave()) {
        Error().SetError(ErrorCode::Failure, m_currentExplorer->Error().Message);
        return false;
    }
    WaitCursor wait;
    SetProcessingText(QStringLiteral("Loading ..."));
    m_treeView->setUpdatesEnabled(false);
    const bool expanded = node->isExpanded();
    const int kind = KindOf(node);
    bool relisted = false;
    QString relistError;
    if (Relistable(kind)) {
        relisted = ListChildren(node);
        if (!relisted)
            relistError = Error().Message;
        // A rebuilt server node leaves the root selected but its old children gone.
        node = m_treeView->currentItem() ? m_treeView->currentItem() : node;
    }
    bool explorerOk = true;
    if (m_currentExplorer) {
        QStringList children;
        for (int i = 0; i < node->childCount(); ++i)
            children << node->child(i)->text(0);
        QString database;
        if (QTreeWidgetItem* db = DatabaseNodeOf(node))
            database = db->text(0);
        m_currentExplorer->SetObject(kind, database, node->text(0), children);
        explorerOk = m_currentExplorer->BeforeRefresh() && m_currentExplorer->Reload();
    }
    if (expanded)
        node->setExpanded(true);
    m_treeView->setUpdatesEnabled(true);
    SetProcessing(false);
    UpdateActions();
    // A failed relist is shown even when the explorer reloaded.
    if (!relistError.isEmpty()) {
        Error().SetError(ErrorCode::Failure, relistError);
        Error().Show();
        return false;
    }
    if (!explorerOk && !relisted) {
        Error().SetError(ErrorCode::Failure, m_currentExplorer->Error().Message);
        Error().Show();
        return false;
    }
    return true;
}

// Values outside 0 to 2 fall back to 0. Going by the buttons checked, 1 means system objects only,
// 2 user objects only and 0 every object. The value goes to the server and to the saved options,
// and the two buttons are set to match.
void TfrmManager::SetSystemObjectFilter(int value)
{
    if (value < 0 || value > 2)
        value = 0;
    if (Server())
        Server()->SetSystemObjectFilter(value);
    Main()->AppOptions().ObjectsViewType = std::uint8_t(value);
    m_actShowSysObjects->setChecked(value == 1);
    m_actShowUserObjects->setChecked(value == 2);
}

int TfrmManager::SystemObjectFilter() const
{
    return Server() ? Server()->SystemObjectFilter() : 0;
}

void TfrmManager::FilterClicked(QAction* clicked)
{
    // The button just pressed wins; pressing it up again shows every object.
    int value = 0;
    // For example, pressing User Objects while System Objects is checked gives 2, and
    // SetSystemObjectFilter unchecks System Objects. Pressing User Objects again leaves it
    // unchecked and gives 0.
    if (clicked->isChecked())
        value = clicked == m_actShowSysObjects ? 1 : 2;
    SetSystemObjectFilter(value);
    // The root is made current and refreshed, so the listings are made again under the new filter.
    if (QTreeWidgetItem* root = RootNode()) {
        m_treeView->setCurrentItem(root);
        Refresh();
    }
}

// Runs each time the Command menu opens. It removes last time's explorer entries, including their
// separator, lets the current explorer update its actions' states, and then appends its commands
// after a new separator.
void TfrmManager::MergeCommands()
{
    const QList<QAction*> actions = m_commandMenu->actions();
    for (int i = m_commandMenuBase; i < actions.size(); ++i)
        m_commandMenu->removeAction(actions[i]);
    if (!m_currentExplorer)
        return;
    m_currentExplorer->UpdateActions();
    const QList<QAction*> commands = m_currentExplorer->CmdMenu()->actions();
    if (commands.isEmpty())
        return;
    m_commandMenu->addSeparator();
    m_commandMenu->addActions(commands);
}

QString TfrmManager::CurrentDatabaseName() const
{
    // Empty when no node is current or the node is not inside a database.
    QTreeWidgetItem* database = DatabaseNodeOf(m_treeView->currentItem());
    return database ? database->text(0) : QString();
}

void TfrmManager::ShowItemCount(int count)
{
    QTreeWidgetItem* node = m_treeView->currentItem();
    // For a node "Tables" and a count of 12 the text reads "Tables: 12 item(s)".
    m_listViewInfo->setText(QStringLiteral("%1: %2 item(s)").arg(node ? node->text(0) : QString()).arg(count));
}

QString TfrmManager::GetWindowCaption() const
{
    // A sandbox connection shows its display name; with a login the caption reads login@server,
    // and without one just the server.
    const QString server = Connection().IsSandbox() ? Connection().DisplayName() : Connection().ServerName();
    const QString login = Server() ? Server()->LoginName() : QString();
    return login.isEmpty() ? server : login + QLatin1Char('@') + server;
}

QString TfrmManager::GetTabCaption() const
{
    const QString database = CurrentDatabaseName();
    // The server's short name, followed by a backslash and the database name when a database
    // encloses the current node.
    return Connection().ServerShortName() + (database.isEmpty() ? QString() : QLatin1Char('\\') + database);
}

void TfrmManager::UpdateActions()
{
    QTreeWidgetItem* node = m_treeView ? m_treeView->currentItem() : nullptr;
    const bool selected = node != nullptr;
    const int kind = KindOf(node);
    const bool inDatabase = selected && DatabaseNodeOf(node) != nullptr;
    m_actShowSysObjects->setEnabled(selected);
    m_actShowUserObjects->setEnabled(selected);
    m_actRefresh->setEnabled(selected);
    // New is updated only while a node is selected, so with none it keeps its last state.
    if (selected)
        m_actCreateNewObject->setEnabled(HasKindFlag(kind, KindFlag::CanCreate));
    m_actProperties->setEnabled(selected && HasKindFlag(kind, KindFlag::HasProperties));
    m_actDelete->setEnabled(selected && HasKindFlag(kind, KindFlag::CanDelete));
    m_actDetach->setEnabled(selected && HasKindFlag(kind, KindFlag::CanDetach));
    // The console also needs the main window to report ADO as available.
    m_actCommandConsole->setEnabled(inDatabase && Main()->AdoAvailable());
    m_actObjectsExplorer->setEnabled(inDatabase);
    m_actScriptObject->setEnabled(inDatabase);
    m_actObjectSearch->setEnabled(selected);
}

// Deletes the selected object after a Yes answer. It returns false only with no node, an
// undeletable kind or a failed server call, and returns true after a No answer or an in-use
// refusal.
bool TfrmManager::DeleteSelected()
{
    Error().Clear();
    QTreeWidgetItem* node = m_treeView->currentItem();
    if (!node)
        return false;
    const int kind = KindOf(node);
    const DeleteTexts texts = DeleteTextsFor(kind);
    if (texts.noun.isEmpty()) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot delete '%1': not an object that can be deleted").arg(node->text(0)));
        return false;
    }
    const QString name = node->text(0);
    if (AskQuestion(QStringLiteral("Delete ") + texts.noun + QStringLiteral(" '") + name + QStringLiteral("' ?"),
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return true;
    const QString server = Connection().ServerName();
    // A database node is itself the database being deleted; any other object belongs to the
    // enclosing database.
    const QString database = kind == ObjectKind::Database ? name : CurrentDatabaseName();
    bool inUse = false;
    // Tables are checked against open data and table windows, code objects against open editors
    // and databases against open database windows. Every other kind goes straight to the server.
    switch (kind) {
    case ObjectKind::Table:
        inUse = Main()->FindDataWindow(server, database, name) || Main()->FindTableWindow(server, database, name);
        break;
    case ObjectKind::View:
    case ObjectKind::StoredProcedure:
    case ObjectKind::UserDefinedFunction:
        inUse = Main()->FindEditor(server, database, name, kind);
        break;
    case ObjectKind::Database:
        inUse = Main()->FindDatabaseWindow(server, database);
        break;
    default:
        break;
    }
    if (inUse) {
        ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Cannot delete ") + texts.noun + QStringLiteral(" '")
                                                        + name + QStringLiteral("'\r\n") + texts.inUse);
        return true;
    }
    WaitCursor wait;
    SetProcessingText(QStringLiteral("Processing ..."));
    // The owner comes from OwnerRole and is empty for nodes listed without one.
    const bool ok = Server()->DeleteObject(database, kind, node->data(0, OwnerRole).toString(), name);
    if (ok) {
        // The parent becomes current before the node is deleted, so the selection never points at
        // a freed item.
        m_treeView->setCurrentItem(node->parent());
        delete node;
    } else {
        Error().SetError(ErrorCode::Failure, Server()->Error().Message);
    }
    SetProcessing(false);
    return ok;
}

bool TfrmManager::DetachDatabase()
{
    Error().Clear();
    QTreeWidgetItem* node = m_treeView->currentItem();
    // Only database nodes can be detached; as in DeleteSelected, a No answer or an open database
    // window returns true.
    if (!node || KindOf(node) != ObjectKind::Database)
        return false;
    const QString name = node->text(0);
    if (AskQuestion(QStringLiteral("Detach database '") + name + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return true;
    if (Main()->FindDatabaseWindow(Connection().ServerName(), name)) {
        ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Cannot detach database '") + name
                                                        + QStringLiteral("'\r\nThe database is currently in use."));
        return true;
    }
    WaitCursor wait;
    const bool ok = Server()->DetachDatabase(name);
    if (ok) {
        m_treeView->setCurrentItem(node->parent());
        delete node;
    } else {
        Error().SetError(ErrorCode::Failure, Server()->Error().Message);
    }
    return ok;
}

// Returns true when something ran. A false result lets Enter toggle expansion instead, including
// when the default command is disabled.
bool TfrmManager::RunDefaultCommand()
{
    QAction* command = m_currentExplorer ? m_currentExplorer->DefaultCommand() : nullptr;
    if (!command) {
        // Until tables and views have explorers of their own, their nodes open their data.
        QTreeWidgetItem* node = m_treeView->currentItem();
        if (!node || (KindOf(node) != ObjectKind::Table && KindOf(node) != ObjectKind::View))
            return false;
        if (!OpenSelectedData())
            Error().Show();
        return true;
    }
    if (!command->isEnabled())
        return false;
    command->trigger();
    return true;
}

bool TfrmManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_treeView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter opens what the default command opens; without one it expands or collapses.
            if (!RunDefaultCommand()) {
                if (QTreeWidgetItem* node = m_treeView->currentItem())
                    node->setExpanded(!node->isExpanded());
            }
            return true;
        }
        // The Delete key runs the delete action only when it is enabled, and is consumed either
        // way.
        if (key == Qt::Key_Delete) {
            if (m_actDelete->isEnabled())
                m_actDelete->trigger();
            return true;
        }
        // Typed characters do nothing here: no search by the first letters of the captions.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    // Every other event, and every key not caught above, goes to the base class.
    return TfrmSQLServerChild::eventFilter(watched, event);
}

bool TfrmManager::OpenSelectedData()
{
    QTreeWidgetItem* node = m_treeView->currentItem();
    if (!node)
        return false;
    SetProcessingText(QStringLiteral("Loading ..."));
    const bool ok = Main()->OpenDataWindow(Connection(), CurrentDatabaseName(), node->text(0), KindOf(node));
    SetProcessing(false);
    // The main window's error message is copied into this window's Error for the caller to show.
    if (!ok)
        Error().SetError(ErrorCode::Failure, Main()->Error().Message);
    return ok;
}

bool TfrmManager::EditObject(const QString& name, int kind)
{
    // Shows the main window's error itself, so callers need only the result.
    if (!Main()->OpenObjectEditor(Connection(), CurrentDatabaseName(), name, kind)) {
        Main()->Error().Show();
        return false;
    }
    return true;
}

void TfrmManager::CreateNewObject()
{
    const int kind = KindOf(m_treeView->currentItem());
    switch (kind) {
    case ObjectKind::ViewsFolder:
    case ObjectKind::StoredProceduresFolder:
    case ObjectKind::UserDefinedFunctionsFolder:
        // The template of a new object of the folder's kind, for the selected database.
        if (!Main()->OpenNewObjectEditor(Connection(), CurrentDatabaseName(), ObjectKindInfoOf(kind).createKind))
            Main()->Error().Show();
        break;
    case ObjectKind::DatabasesFolder:
        ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Create New Database"));
        break;
    // Other kinds, New included while they are selected, do nothing.
    default:
        break;
    }
}

// Counts the node's ancestors: root 0, the Databases folder 1, a database 2, its object folders 3
// and objects 4. A database node (level 2) and any node at level 4 or deeper can be dragged, while
// Management's Locks, also at level 2, cannot.
bool TfrmManager::Draggable(const QTreeWidgetItem* node)
{
    int level = 0;
    for (const QTreeWidgetItem* n = node ? node->parent() : nullptr; n; n = n->parent())
        ++level;
    return (level == 2 && KindOf(node) == ObjectKind::Database) || level >= 4;
}

void TfrmManager::ShowProperties()
{
    QTreeWidgetItem* node = m_treeView->currentItem();
    const int kind = KindOf(node);
    // Rules are skipped. Kinds other than views, procedures and functions pass the permission
    // check below but then open nothing.
    if (!node || kind == ObjectKind::Rule)
        return;
    const QString database = kind == ObjectKind::Database ? node->text(0) : CurrentDatabaseName();
    // What the login may not manage is not opened for change.
    if (!Server()->CanManageDatabase(database)) {
        if (Server()->Error().Code != ErrorCode::None)
            ShowMessageBox(MessageBoxKind::Error, Server()->Error().Message);
        else
            ShowMessageBox(MessageBoxKind::Information,
                           QStringLiteral("Cannot show the properties: the login cannot manage database '%1'.").arg(database));
        return;
    }
    if (kind == ObjectKind::View || kind == ObjectKind::StoredProcedure || kind == ObjectKind::UserDefinedFunction)
        EditObject(node->text(0), kind);
}

// Skips any leading '#' characters and reads the digits that follow. For example, "##12 log" gives
// 12 and "7" gives 7, while a caption with no digit at that point gives -1.
int TfrmManager::LogNumberOf(const QString& caption)
{
    int i = 0;
    while (i < caption.size() && caption.at(i) == QLatin1Char('#'))
        ++i;
    int start = i;
    while (i < caption.size() && caption.at(i).isDigit())
        ++i;
    return i == start ? -1 : caption.mid(start, i - start).toInt();
}

} // namespace tessaly
