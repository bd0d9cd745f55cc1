/*
 * Shows a connected server as a tree that fills in as it is expanded: a Databases folder, its
 * databases, one folder per object kind, and the objects themselves. It can also show the columns,
 * parameters or definition of the selected object on a second tab, and inserts names into an SQL
 * editor. Open gets or reuses a session and builds the root. Expanding a node not yet marked
 * loaded runs ReloadNode, which calls LoadChildren; switching to the Details tab runs LoadDetails,
 * which uses the session's lookups and catalog queries. Errors gather in m_error, and each caller
 * lambda shows them when a step returns false. Double-click and Enter go through InsertName into
 * the bound docked editor or the main window's active one.
 */
#include "shell/browser/objects_browser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/widgets/dock_widget_target.h"
#include "platform/dmo/database.h"
#include "platform/dmo/query_results.h"
#include "platform/editor/sql_editor.h"
#include "server/sql_server.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/shell_support.h"
#include "shell/sql_server_child.h"
#include "shell/tab_sheet_mdi_child.h"

namespace tessaly {

namespace {

// Item data roles: KindRole holds the ObjectKind of a tree node. LoadedRole is set once its
// children have been listed, and only an expand of a node without it triggers a load.
constexpr int KindRole = Qt::UserRole + 1;
constexpr int LoadedRole = Qt::UserRole + 2;

struct FolderInfo {
    int kind;
    const char* text;
};
// Database nodes get these folders in this order. Each folder's listed objects get the kind folder
// + 1, so every leaf kind must directly follow its folder kind in ObjectKind.
constexpr FolderInfo Folders[] = {
    {ObjectKind::TablesFolder, "Tables"},
    {ObjectKind::ViewsFolder, "Views"},
    {ObjectKind::StoredProceduresFolder, "Stored Procedures"},
    {ObjectKind::RulesFolder, "Rules"},
    {ObjectKind::DefaultsFolder, "Defaults"},
    {ObjectKind::UserDefinedDataTypesFolder, "User Defined Data Types"},
    {ObjectKind::UserDefinedFunctionsFolder, "User Defined Functions"},
};

bool IsFolderKind(int kind)
{
    for (const FolderInfo& folder : Folders)
        if (folder.kind == kind)
            return true;
    return false;
}

// A null node gives kind 0, which matches no folder or leaf kind, so callers can pass
// currentItem() unchecked.
int KindOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, KindRole).toInt() : 0;
}

// Characters that may begin a name left unbracketed. IsWordPart adds digits and '$' for the later
// characters.
bool IsWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#');
}

bool IsWordPart(QChar c)
{
    return IsWordStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// Image-list position of the key picture: primary-key columns show it.
constexpr int KeyImage = 24;

QTreeWidgetItem* AddRow(QTreeWidget* list, const QStringList& cells, const QIcon& icon = QIcon())
{
    auto* item = new QTreeWidgetItem(list, cells);
    item->setIcon(0, icon);
    return item;
}

// The text of a rule or default, trimmed; the declaration head ("CREATE RULE r AS") removed.
QString BoundValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    // The head is cut at the first whole word AS, case-insensitively: "CREATE RULE r AS @v > 0"
    // gives "@v > 0". Text that does not start with CREATE, or has no AS after its first
    // character, is returned just trimmed.
    const int as = int(trimmed.indexOf(QRegularExpression(QStringLiteral("\\bAS\\b"), QRegularExpression::CaseInsensitiveOption)));
    if (trimmed.startsWith(QStringLiteral("CREATE"), Qt::CaseInsensitive) && as > 0)
        return trimmed.mid(as + 2).trimmed();
    return trimmed;
}

} // namespace

// An empty name, one starting with a digit, or one containing a space or other mark needs
// brackets: "Order Details" does, "@count" and "#tmp" do not.
bool NameNeedsBrackets(const QString& name)
{
    if (name.isEmpty() || !IsWordStart(name.at(0)))
        return true;
    for (QChar c : name)
        if (!IsWordPart(c))
            return true;
    return false;
}

QString BrowserInsertionText(const QString& name, bool withComma)
{
    QString text = name;
    // Closing brackets inside the name are doubled before wrapping, so a]b becomes "[a]b]" with
    // the inner one doubled to "[a]]b]".
    if (NameNeedsBrackets(name))
        text = QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
    if (withComma)
        text += QLatin1Char(',');
    // A trailing space is always appended, so consecutive insertions stay apart: "[Order Details],
    // " with a comma, "id " without.
    return text + QLatin1Char(' ');
}

// The kinds that are shown with a Details tab and whose names are inserted on activation.
bool IsBrowserLeafKind(int kind)
{
    return kind == ObjectKind::Table || kind == ObjectKind::View || kind == ObjectKind::StoredProcedure
           || kind == ObjectKind::Rule || kind == ObjectKind::Default || kind == ObjectKind::UserDefinedDataType
           || kind == ObjectKind::UserDefinedFunction;
}

TfrmObjectsBrowser::TfrmObjectsBrowser(QWidget* parent)
    : TDockableForm(QStringLiteral("Objects Browser"), parent)
{
    setObjectName(QStringLiteral("ObjectsBrowser"));
    resize(290, 345);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    actRefresh = new QAction(CommandIcon(QStringLiteral("refresh")), QStringLiteral("Refresh"), this);
    SetHint(actRefresh, QStringLiteral("Refresh|Refresh selected item"));
    actShowSysObjects = new QAction(CommandIcon(QStringLiteral("system-objects")), QStringLiteral("System Objects"), this);
    SetHint(actShowSysObjects, QStringLiteral("System Objects Only|Show system objects only"));
    actShowUserObjects = new QAction(CommandIcon(QStringLiteral("user-objects")), QStringLiteral("User Objects"), this);
    SetHint(actShowUserObjects, QStringLiteral("Users Objects Only|Show users objects only"));
    actShowSysObjects->setCheckable(true);
    actShowUserObjects->setCheckable(true);
    connect(actRefresh, &QAction::triggered, this, [this] {
        if (!actRefreshExecute())
            m_error.Show();
    });
    // Filter 1 shows system objects only, 2 user objects only, and 0 (either button released)
    // everything. SetObjectFilter keeps the two buttons exclusive.
    connect(actShowSysObjects, &QAction::triggered, this, [this](bool down) { SetObjectFilter(down ? 1 : 0); });
    connect(actShowUserObjects, &QAction::triggered, this, [this](bool down) { SetObjectFilter(down ? 2 : 0); });
    auto* bar = new QToolBar(body);
    bar->setIconSize(QSize(16, 16));
    bar->addAction(actRefresh);
    bar->addSeparator();
    bar->addAction(actShowSysObjects);
    bar->addAction(actShowUserObjects);
    layout->addWidget(bar);

    // Tab 0 is the object tree and tab 1 the details. Tab 1 stays hidden until SelectionChanged
    // finds a leaf selected.
    PageControl = new QTabWidget(body);
    PageControl->setTabPosition(QTabWidget::South);
    TreeView = new QTreeWidget(PageControl);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setRootIsDecorated(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setDragEnabled(true);
    TreeView->setContextMenuPolicy(Qt::ActionsContextMenu);
    TreeView->addAction(actRefresh);
    // Both views are filtered here so eventFilter can turn a released Return or Enter into an
    // insertion.
    TreeView->installEventFilter(this);
    PageControl->addTab(TreeView, QStringLiteral("Objects"));

    auto* details = new QWidget(PageControl);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(2, 2, 2, 2);
    ObjName = new QLabel(details);
    QFont bold = ObjName->font();
    bold.setBold(true);
    ObjName->setFont(bold);
    detailsLayout->addWidget(ObjName);
    ListView = new QTreeWidget(details);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setRootIsDecorated(false);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setDragEnabled(true);
    ListView->installEventFilter(this);
    detailsLayout->addWidget(ListView, 1);
    PageControl->addTab(details, QStringLiteral("Details"));
    PageControl->setTabVisible(1, false);
    layout->addWidget(PageControl, 1);
    setWidget(body);

    connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        if (!node->data(0, LoadedRole).toBool() && !ReloadNode(node))
            m_error.Show();
    });
    connect(TreeView, &QTreeWidget::itemSelectionChanged, this, &TfrmObjectsBrowser::SelectionChanged);
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { NodeActivated(false); });
    // Inserts the first cell of the row, a column or parameter name, only while the tree's current
    // node is a leaf; focus then moves to the editor.
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        if (IsBrowserLeafKind(KindOf(TreeView->currentItem())) && row)
            InsertName(row->text(0), ListView, false, false);
    });
    // Leaving the Details tab empties it, so the next visit reloads the details of whatever is
    // then selected.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1) {
            if (!LoadDetails())
                m_error.Show();
        } else {
            ClearDetails();
        }
        UpdateActions();
    });
    connect(this, &QDockWidget::topLevelChanged, this, &TfrmObjectsBrowser::DockChanged);
    connect(this, &QDockWidget::dockLocationChanged, this, &TfrmObjectsBrowser::DockChanged);
    UpdateActions();
}

TfrmObjectsBrowser::~TfrmObjectsBrowser()
{
    // Once set, ReloadNode refuses to run and returns false.
    m_destroying = true;
}

QTreeWidgetItem* TfrmObjectsBrowser::RootNode() const
{
    return TreeView->topLevelItem(0);
}

// Matches each path element case-insensitively against the children of the node found so far,
// starting under the root. An empty path gives the root, and any element that is missing or not
// yet loaded gives nullptr.
QTreeWidgetItem* TfrmObjectsBrowser::FindNode(const QStringList& path) const
{
    QTreeWidgetItem* node = RootNode();
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; node && i < node->childCount() && !next; ++i)
            if (node->child(i)->text(0).compare(text, Qt::CaseInsensitive) == 0)
                next = node->child(i);
        node = next;
    }
    return node;
}

bool TfrmObjectsBrowser::Open(const TRegisteredConnection& connection)
{
    m_error.Clear();
    SetEditorProcessing(true);
    m_connection = connection;
    bool ok = true;
    // An existing session is reused, so a second Open only rebuilds the tree; on failure
    // OpenSession leaves its reason in m_error.
    if (!m_server) {
        m_server = TfrmSQLServerChild::OpenSession(m_connection, m_error);
        ok = m_server != nullptr;
    }
    if (ok) {
        TreeView->clear();
        // The root is a Server node named after the server; reloading it creates and lists the
        // Databases folder.
        QTreeWidgetItem* root = AddNode(nullptr, ObjectKind::Server, m_server->ServerName(), true);
        ok = ReloadNode(root);
    }
    SetEditorProcessing(false);
    UpdateActions();
    return ok;
}

QTreeWidgetItem* TfrmObjectsBrowser::AddNode(QTreeWidgetItem* parent, int kind, const QString& text, bool expandable)
{
    auto* node = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(TreeView, {text});
    node->setData(0, KindRole, kind);
    node->setIcon(0, KindIcon(kind));
    // An expandable node shows the expand arrow before it has any children; expanding it is what
    // triggers the first load.
    if (expandable)
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return node;
}

bool TfrmObjectsBrowser::ReloadNode(QTreeWidgetItem* node)
{
    if (m_destroying || !node)
        return false;
    m_error.Clear();
    // LoadChildren deletes and recreates the children, so the node's expanded state is saved first
    // and restored afterwards.
    const bool expanded = node->isExpanded();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TreeView->setUpdatesEnabled(false);
    SetEditorProcessing(true);
    // The details may describe a node that is about to be deleted.
    ClearDetails();
    const bool ok = LoadChildren(node);
    // Expanding a node runs this again only while it is not loaded; a failed list leaves it so.
    if (expanded)
        node->setExpanded(true);
    SetEditorProcessing(false);
    TreeView->setUpdatesEnabled(true);
    // The cursor, repainting and editor processing state set above are undone in reverse order on
    // every path, including a failed load.
    QApplication::restoreOverrideCursor();
    return ok;
}

bool TfrmObjectsBrowser::LoadChildren(QTreeWidgetItem* node)
{
    if (!m_server) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Server is not connected."));
        return false;
    }
    const int kind = KindOf(node);
    QList<shell::NameEntry> names;
    switch (kind) {
    case ObjectKind::Server: {
        // The root always gets exactly one child, the Databases folder, and is marked loaded
        // before that folder is filled. If the database list fails, the root stays loaded while
        // the folder does not, so expanding the folder retries.
        qDeleteAll(node->takeChildren());
        QTreeWidgetItem* databases = AddNode(node, ObjectKind::DatabasesFolder, QStringLiteral("Databases"), true);
        node->setData(0, LoadedRole, true);
        if (!LoadChildren(databases))
            return false;
        node->setExpanded(true);
        TreeView->setCurrentItem(node);
        databases->setExpanded(true);
        return true;
    }
    case ObjectKind::DatabasesFolder:
        // The folder keeps the databases it shows when they cannot be listed again.
        m_server->SetSystemObjectFilter(m_filter);
        // The filter and role flags are set on the session before listing, so the names returned
        // follow the current filter.
        m_server->LoadRoleFlags();
        if (!m_server->ListDatabases(names)) {
            m_error.SetError(m_server->Error().Code, m_server->Error().Message);
            return false;
        }
        qDeleteAll(node->takeChildren());
        for (const shell::NameEntry& entry : names)
            AddNode(node, ObjectKind::Database, entry.name, true);
        break;
    case ObjectKind::Database:
        qDeleteAll(node->takeChildren());
        for (const FolderInfo& folder : Folders)
            if (folder.kind != ObjectKind::UserDefinedFunctionsFolder || m_connection.ServerVersion() == 16)
                AddNode(node, folder.kind, QString::fromLatin1(folder.text), true);
        break;
    default:
        // Leaf kinds have no children to list; they return true without being marked loaded.
        if (!IsFolderKind(kind))
            return true;
        m_server->SetSystemObjectFilter(m_filter);
        // A folder's parent is always its database node, whose text names the database to list.
        if (!m_server->ListObjects(node->parent()->text(0), kind, names)) {
            m_error.SetError(m_server->Error().Code, m_server->Error().Message);
            return false;
        }
        qDeleteAll(node->takeChildren());
        for (const shell::NameEntry& entry : names)
            AddNode(node, kind + 1, entry.name, false);
        break;
    }
    node->setData(0, LoadedRole, true);
    // A node that turned out empty loses its arrow; DockChanged puts it back for databases and
    // folders.
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return true;
}

bool TfrmObjectsBrowser::actRefreshExecute()
{
    // Refreshing a leaf only clears the details, because LoadChildren does nothing for leaf kinds.
    return ReloadNode(TreeView->currentItem());
}

void TfrmObjectsBrowser::SetObjectFilter(int filter)
{
    ClearDetails();
    m_filter = filter;
    actShowSysObjects->setChecked(filter == 1);
    actShowUserObjects->setChecked(filter == 2);
    // The whole tree is reloaded from the root, so every database and folder is listed again under
    // the new filter.
    if (QTreeWidgetItem* root = RootNode()) {
        TreeView->setCurrentItem(root);
        if (!actRefreshExecute())
            m_error.Show();
    }
}

void TfrmObjectsBrowser::UpdateActions()
{
    const bool connected = m_server != nullptr;
    // Refresh and both filters are enabled only with a session, a current node and the Objects tab
    // showing.
    actRefresh->setEnabled(connected && TreeView->currentItem() && PageControl->currentIndex() == 0);
    actShowSysObjects->setEnabled(actRefresh->isEnabled());
    actShowUserObjects->setEnabled(actRefresh->isEnabled());
}

void TfrmObjectsBrowser::SelectionChanged()
{
    PageControl->setTabVisible(1, IsBrowserLeafKind(KindOf(TreeView->currentItem())));
    UpdateActions();
}

void TfrmObjectsBrowser::ClearDetails()
{
    ObjName->clear();
    ListView->clear();
}

QString TfrmObjectsBrowser::DatabaseOf(const QTreeWidgetItem* node) const
{
    // Climbs to the nearest Database ancestor; a server or Databases folder node gives an empty
    // string.
    while (node && KindOf(node) != ObjectKind::Database)
        node = node->parent();
    return node ? node->text(0) : QString();
}

bool TfrmObjectsBrowser::LoadDetails()
{
    m_error.Clear();
    QTreeWidgetItem* leaf = TreeView->currentItem();
    const int kind = KindOf(leaf);
    // Only leaf kinds have details; anything else succeeds without touching the list.
    if (!IsBrowserLeafKind(kind))
        return true;
    TSQLServer* session = m_server ? m_server->Session() : nullptr;
    const QString name = leaf->text(0);
    const QString database = DatabaseOf(leaf);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetEditorProcessing(true);
    ListView->clear();
    ObjName->setText(name);

    QString subject;
    QStringList headers;
    QList<int> widths;
    switch (kind) {
    case ObjectKind::Table: subject = QStringLiteral("table"); break;
    case ObjectKind::View: subject = QStringLiteral("view"); break;
    case ObjectKind::StoredProcedure: subject = QStringLiteral("stored procedure"); break;
    case ObjectKind::Rule: subject = QStringLiteral("rule"); break;
    case ObjectKind::Default: subject = QStringLiteral("default"); break;
    case ObjectKind::UserDefinedDataType: subject = QStringLiteral("user defined data type"); break;
    // IsBrowserLeafKind has already limited the kind, so the default case here can only be a
    // user-defined function.
    default: subject = QStringLiteral("user defined function"); break;
    }
    if (kind == ObjectKind::Table || kind == ObjectKind::View) {
        headers = {QStringLiteral("Column"), QStringLiteral("Type"), QStringLiteral("Size"), QStringLiteral("Nulls")};
        widths = {100, 100, 50, 50};
    } else if (kind == ObjectKind::StoredProcedure) {
        headers = {QStringLiteral("Parameter"), QStringLiteral("Type"), QStringLiteral("Length"), QStringLiteral("Direction")};
        widths = {100, 60, 50, 80};
    } else if (kind == ObjectKind::Rule) {
        headers = {QStringLiteral("Value")};
        widths = {200};
    } else if (kind == ObjectKind::Default) {
        headers = {QStringLiteral("Value")};
        widths = {100};
    } else if (kind == ObjectKind::UserDefinedDataType) {
        headers = {QStringLiteral("Base Type"), QStringLiteral("Length"), QStringLiteral("Allow Nulls"), QStringLiteral("Default"), QStringLiteral("Rule")};
        widths = {100, 50, 70, 50, 50};
    } else {
        headers = {QStringLiteral("Parameter Name"), QStringLiteral("Type"), QStringLiteral("Length")};
        widths = {100, 100, 50};
    }
    ListView->setColumnCount(int(headers.size()));
    ListView->setHeaderLabels(headers);
    for (int c = 0; c < widths.size(); ++c)
        ListView->setColumnWidth(c, widths[c]);

    const QString format = QStringLiteral("Cannot load %1 details. %2");
    const QString notFound = QStringLiteral("Cannot find %1 '%2'").arg(subject, name);
    // Lists the parameters of the object with this id, meaning its catalog columns whose names
    // start with '@', in declaration order. Result rows and columns are counted from 1. With
    // withDirection, an isoutparam of 1 shows as "Input/Output" and anything else as "Input".
    const auto parameters = [&](int id, bool withDirection, std::shared_ptr<dmo::Database> db) {
        const dmo::QueryResults rows = db->ExecuteWithResults(
            QStringLiteral("SELECT c.name, t.name, c.length, c.isoutparam FROM syscolumns c "
                           "JOIN systypes t ON t.xusertype = c.xusertype WHERE c.id = %1 AND c.name LIKE N'@%' "
                           "ORDER BY c.colid").arg(id));
        for (int r = 1; r <= rows.Rows(); ++r) {
            QStringList cells{rows.GetColumnString(r, 1).trimmed(), rows.GetColumnString(r, 2).trimmed(),
                              QString::number(rows.GetColumnLong(r, 3))};
            if (withDirection)
                cells << (rows.GetColumnLong(r, 4) == 1 ? QStringLiteral("Input/Output") : QStringLiteral("Input"));
            AddRow(ListView, cells);
        }
    };
    try {
        if (!session)
            throw std::runtime_error("Server is not connected.");
        bool found = true;
        if (kind == ObjectKind::Table || kind == ObjectKind::View) {
            QList<std::shared_ptr<dmo::Column>> columns;
            QStringList keys;
            if (kind == ObjectKind::Table) {
                const auto table = session->FindTable(database, name);
                found = table != nullptr;
                if (table) {
                    columns = table->Columns().items();
                    const auto db = session->FindDatabase(database);
                    // Collects the columns of the table's indexes that have the 2048 status bit;
                    // those columns get the key picture below.
                    const dmo::QueryResults rows = db->ExecuteWithResults(
                        QStringLiteral("SELECT COL_NAME(k.id, k.colid) FROM sysindexes i JOIN sysindexkeys k "
                                       "ON k.id = i.id AND k.indid = i.indid WHERE i.id = %1 AND (i.status & 2048) <> 0")
                            .arg(table->ID));
                    for (int r = 1; r <= rows.Rows(); ++r)
                        keys << rows.GetColumnString(r, 1);
                }
            } else {
                const auto view = session->FindView(database, name);
                found = view != nullptr;
                if (view)
                    columns = view->ListColumns().items();
            }
            for (const auto& column : columns) {
                QString size = QString::number(column->Length);
                // A numeric column shows its length followed by precision and scale: length 9,
                // precision 18, scale 2 gives "9 (18,2)". Other types show only the length.
                if (column->NumericPrecision >= 1 || column->NumericScale >= 1)
                    size += QStringLiteral(" (%1,%2)").arg(column->NumericPrecision).arg(column->NumericScale);
                AddRow(ListView, {column->Name, column->Datatype, size, column->AllowNulls ? QStringLiteral("Yes") : QString()},
                       keys.contains(column->Name, Qt::CaseInsensitive) ? ImageListIcon(KeyImage) : QIcon());
            }
        } else if (kind == ObjectKind::StoredProcedure) {
            const auto procedure = session->FindStoredProcedure(database, name);
            found = procedure != nullptr;
            if (procedure)
                parameters(procedure->ID, true, session->FindDatabase(database));
        } else if (kind == ObjectKind::UserDefinedFunction) {
            // Functions are looked up only through a TSQLServer2000 session; any other session
            // reports the function as not found.
            auto* server2000 = dynamic_cast<TSQLServer2000*>(session);
            const auto function = server2000 ? server2000->FindUserDefinedFunction(database, name) : nullptr;
            found = function != nullptr;
            if (function)
                parameters(function->ID, false, session->FindDatabase(database));
        } else if (kind == ObjectKind::Rule || kind == ObjectKind::Default) {
            std::shared_ptr<dmo::SchemaObject> object;
            if (kind == ObjectKind::Rule)
                object = session->GetRule(database, name);
            else
                object = session->GetDefault(database, name);
            found = object != nullptr;
            if (object)
                AddRow(ListView, {BoundValue(object->Text())}, KindIcon(kind));
        } else {
            const auto type = session->GetUserDefinedDataType(database, name);
            found = type != nullptr;
            if (type) {
                const auto db = session->FindDatabase(database);
                // Fetches the names of the default and the rule bound to the type. When the query
                // returns no row, both cells stay empty.
                const dmo::QueryResults rows = db->ExecuteWithResults(
                    QStringLiteral("SELECT ISNULL(OBJECT_NAME(tdefault), N''), ISNULL(OBJECT_NAME(domain), N'') "
                                   "FROM systypes WHERE xusertype = %1").arg(type->ID));
                AddRow(ListView,
                       {type->BaseType.trimmed(), QString::number(type->Length),
                        type->AllowNulls ? QStringLiteral("True") : QStringLiteral("False"),
                        rows.Rows() ? rows.GetColumnString(1, 1).trimmed() : QString(),
                        rows.Rows() ? rows.GetColumnString(1, 2).trimmed() : QString()},
                       KindIcon(kind));
            }
        }
        // A missing object gives, for example, "Cannot load table details. Cannot find table
        // 'Orders'".
        if (!found)
            m_error.SetError(ErrorCode::Failure, format.arg(subject, notFound));
    } catch (...) {
        // Any exception, including the one for a missing session, becomes an error with its
        // message, so the cursor and processing state below are always restored.
        m_error.SetError(ErrorCode::Failure, format.arg(subject, CurrentExceptionMessage()));
    }
    SetEditorProcessing(false);
    QApplication::restoreOverrideCursor();
    // m_error was cleared on entry, so success means neither a missing object nor an exception was
    // recorded.
    return m_error.Code == ErrorCode::None;
}

void TfrmObjectsBrowser::BindEditor(editor::SqlEditor* editor)
{
    m_boundEditor = editor;
}

editor::SqlEditor* TfrmObjectsBrowser::TargetEditor() const
{
    // The bound editor is used only while the browser is docked in an editor. Otherwise the main
    // window's active editor is used, or nothing when there is none.
    if (DockedEditor() && m_boundEditor)
        return m_boundEditor;
    TfrmMain* main = TfrmMain::Instance();
    return main ? main->ActiveMemo() : nullptr;
}

void TfrmObjectsBrowser::InsertName(const QString& text, QWidget* source, bool keepFocus, bool withComma)
{
    editor::SqlEditor* target = TargetEditor();
    if (!target || text.isEmpty())
        return;
    QTextCursor cursor = target->textCursor();
    // insertText replaces any selected text in the editor with the name.
    cursor.insertText(BrowserInsertionText(text, withComma));
    target->setTextCursor(cursor);
    target->viewport()->update();
    // With keepFocus, focus returns to the source view if it can take focus, so Enter can be
    // pressed on item after item. Otherwise the editor gets focus.
    if (keepFocus && source && source->focusPolicy() != Qt::NoFocus)
        source->setFocus();
    else if (!keepFocus)
        target->setFocus();
}

void TfrmObjectsBrowser::NodeActivated(bool enter)
{
    QTreeWidgetItem* node = TreeView->currentItem();
    const int kind = KindOf(node);
    // Double-click inserts only leaf names, with a space and the focus moving to the editor. Enter
    // also inserts the server node's name, with a comma, and keeps focus in the tree.
    if (IsBrowserLeafKind(kind) || (enter && kind == ObjectKind::Server))
        InsertName(node->text(0), TreeView, enter, enter);
}

bool TfrmObjectsBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // In the tree, Return or Enter is always consumed. In the list, it is consumed only
            // when a leaf is selected and a row is current; otherwise the key passes on.
            if (watched == TreeView) {
                NodeActivated(true);
                return true;
            }
            if (watched == ListView && IsBrowserLeafKind(KindOf(TreeView->currentItem())) && ListView->currentItem()) {
                InsertName(ListView->currentItem()->text(0), ListView, true, true);
                return true;
            }
        }
    }
    return TDockableForm::eventFilter(watched, event);
}

void TfrmObjectsBrowser::DockChanged()
{
    // Databases and folders not yet listed can be expanded again after the move.
    QList<QTreeWidgetItem*> pending{RootNode()};
    // Walks the whole tree with an explicit stack rather than recursion.
    while (!pending.isEmpty()) {
        QTreeWidgetItem* node = pending.takeLast();
        if (!node)
            continue;
        const int kind = KindOf(node);
        if ((kind == ObjectKind::Database || IsFolderKind(kind)) && node->childCount() == 0)
            node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        for (int i = 0; i < node->childCount(); ++i)
            pending.append(node->child(i));
    }
    setProperty("tag", 567);
    // The main window captures the docking state once the move has settled.
    QTimer::singleShot(0, this, [this] {
        TfrmMain* main = TfrmMain::Instance();
        auto* window = qobject_cast<QMainWindow*>(parentWidget());
        if (main && window) {
            // The target wraps this dock widget and the main window it now sits in.
            DockWidgetTarget target(*this, *window);
            main->CaptureDockState(&target);
        }
    });
}

void TfrmObjectsBrowser::closeEvent(QCloseEvent* event)
{
    TDockableForm::closeEvent(event);
    // The next editor does not open the browser by itself.
    if (TfrmMain* main = TfrmMain::Instance())
        main->DockStorage().Visible = false;
}

void TfrmObjectsBrowser::SetEditorProcessing(bool on)
{
    // Nothing happens unless the browser is docked in a tab sheet child. Every caller pairs a true
    // with a false, so the "Loading ..." text is always cleared.
    if (auto* child = qobject_cast<TTabSheetMDIChild*>(DockedEditor())) {
        if (on)
            child->SetProcessingText(QStringLiteral("Loading ..."));
        else
            child->SetProcessing(false);
    }
}

} // namespace tessaly
