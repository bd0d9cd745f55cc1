/*
 * Implements the main window: it builds the tool bar and menus, loads the docking state, options
 * and keywords while it is constructed, and saves them again in closeEvent. Other windows call it
 * to create server sessions through a replaceable factory and to open or find windows. Most window
 * kinds come from factories the application registers; when one is missing, the open call fails
 * with an "is not available yet" message in Error(). Most Open… methods clear Error() first and
 * report failure there, and the Find… methods bring a matching window to the front. After the
 * first show, a queued call opens the connections window, and each activation shows the error of a
 * missing data-access layer again.
 */
#include "shell/main_window.h"
#include "shell/sql_server_child.h"
#include "shell/editor_windows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "connections/password_store.h"
#include "foundation/options/options.h"
#include "help/help_window.h"
#include "keywords/default_keywords.h"
#include "keywords/pm_keywords.h"
#include "platform/grid/banding.h"
#include "shell/connections_window.h"
#include "shell/dock_state_snapshot.h"
#include "shell/manager_window.h"
#include "shell/kind_icons.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {
// Set by the constructor and cleared by the destructor only while it still points at that window,
// so a main window created later keeps its own entry.
TfrmMain* g_instance = nullptr;
}

TfrmMain* TfrmMain::Instance()
{
    return g_instance;
}

TfrmMain::TfrmMain(QWidget* parent)
    : TTabSheetMDIParent(parent)
{
    g_instance = this;
    help::HelpKeyFilter::Install();
    setWindowTitle(QStringLiteral("Tessaly"));
    setObjectName(QStringLiteral("frmMain"));
    // Default factory and probe that reach the real server; SetSessionFactory and SetVersionProbe
    // replace them. The factory receives the timeout, bulk-copy flag and library version that
    // CreateServerSession collects.
    m_sessionFactory = [](const TRegisteredConnection& c, const SessionSettings& settings) {
        return shell::ConnectServerBrowser(c, settings.loginTimeout, settings.enableBulkCopy, settings.libraryMajor);
    };
    m_versionProbe = [](const TRegisteredConnection& c, int timeout) {
        return shell::PingServerVersion(c, timeout);
    };
    m_passwords = std::make_unique<KeychainPasswordStore>();

    // Without a saved placement the window takes the available screen area.
    resize(1024, 700);
    BuildActions();
    setAcceptDrops(true);
    // Must exist before LoadSettings below, because TfrmMain::LoadSettings dereferences the
    // snapshot. Inside the constructor the virtual call resolves to TfrmMain's own override.
    m_dockSnapshot = std::make_unique<DockStateSnapshot>(QStringLiteral("ObjectsBrowser"));
    if (!LoadSettings())
        Error().Show();

    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        QDir().mkpath(runtime);
        m_lock = std::make_unique<QLockFile>(runtime + QStringLiteral("/TessalyMutex.lock"));
        // A stale time of 0 means the lock is never treated as stale. tryLock(0) returns at once
        // whatever the outcome, and HoldsInstanceLock reports the result.
        m_lock->setStaleLockTime(0);
        // Another instance holding it is no reason to stop: the lock is only there to be seen.
        m_lock->tryLock(0);
    }

    // Serves as the working folder when the saved one is unusable.
    m_programFolder = QCoreApplication::applicationDirPath();
    // The object model is linked in: its version is that of the layer built with the program.
    if (!m_dmoApplication.Load())
        SetLayersAvailable(m_adoAvailable, false,
                           QStringLiteral("Cannot find MS SQL Server distributed management objects on this computer.\r\n"
                                          "See \"Troubleshooting\" section of the help file for details."));
    // One options object for the whole run: loaded whole here, saved whole at close.
    m_appOptions = std::make_unique<TOptions>();
    // Options are created only after LoadSettings, so nothing in the settings load may read them.
    m_appOptions->SetSubKey(TOptions::DefaultSubKey());
    if (!m_appOptions->Load())
        m_appOptions->Error().Show();
    m_keywords = std::make_unique<TPMKeywords>();
    const QString keywordsFile = TPMKeywords::DefaultFileName();
    QString keywordsError;
    // When the default keyword file cannot be ensured, its message is shown and loading is
    // skipped, which leaves the keyword set as constructed.
    if (!EnsureDefaultKeywordsFile(keywordsFile, &keywordsError))
        ShowMessageBox(MessageBoxKind::Error, keywordsError);
    else if (!m_keywords->LoadFromFile(keywordsFile))
        m_keywords->Error().Show();
    const QString workingDir = m_appOptions->WorkingDir;
    // The saved folder counts only when it is non-empty and names an existing directory. An empty
    // option or a deleted folder falls back to the program folder.
    SetWorkingFolder(!workingDir.isEmpty() && QFileInfo(workingDir).isDir() ? workingDir : m_programFolder);
    connect(this, &TTabSheetMDIParent::ChildrenChanged, this, &TfrmMain::UpdateArrangeActions);
    // With no children yet this starts the three arrange actions disabled; from then on the
    // ChildrenChanged connection keeps them in step.
    UpdateArrangeActions();
}

TfrmMain::~TfrmMain()
{
    m_destroying = true;
    // m_connections is a QPointer, so if the dialog was already deleted this deletes null.
    delete m_connections;
    if (g_instance == this)
        g_instance = nullptr;
}

void TfrmMain::BuildActions()
{
    m_actShowConns = new QAction(CommandIcon(QStringLiteral("connect")), QStringLiteral("&Registered Connections"), this);
    m_actShowConns->setObjectName(QStringLiteral("actShowConns"));
    SetHint(m_actShowConns, QStringLiteral("Connections|Show SQL server connections"));
    // The menu's Connections item below forwards to this action, so both run
    // ShowConnections(true).
    connect(m_actShowConns, &QAction::triggered, this, [this] { ShowConnections(true); });
    m_actOptions = new QAction(CommandIcon(QStringLiteral("options")), QStringLiteral("Options"), this);
    SetHint(m_actOptions, QStringLiteral("Options|Environment options"));
    connect(m_actOptions, &QAction::triggered, this, [this] {
        // Without a registered runner, the action shows the "not available yet" error that
        // NotAvailable stores, since NotAvailable always returns false.
        if (m_optionsDialogRunner)
            m_optionsDialogRunner(*this);
        else if (!NotAvailable(QStringLiteral("The options dialog")))
            Error().Show();
    });
    m_actArrangeHorizont = new QAction(CommandIcon(QStringLiteral("tile-horizontal")), QStringLiteral("Arrange Horizontaly"), this);
    SetHint(m_actArrangeHorizont, QStringLiteral("Arrange Horizontaly|Arrange windows horizontaly"));
    connect(m_actArrangeHorizont, &QAction::triggered, this, &TTabSheetMDIParent::TileHorizontally);
    m_actArrangeVertical = new QAction(CommandIcon(QStringLiteral("tile-vertical")), QStringLiteral("Arrange Vertically"), this);
    SetHint(m_actArrangeVertical, QStringLiteral("Arrange Vertically|Arrange windows vertically"));
    connect(m_actArrangeVertical, &QAction::triggered, this, &TTabSheetMDIParent::TileVertically);
    m_actArrangeCascade = new QAction(CommandIcon(QStringLiteral("cascade")), QStringLiteral("Arrange Cascade"), this);
    SetHint(m_actArrangeCascade, QStringLiteral("Arrange Cascade|Arrange windows so they overlap"));
    connect(m_actArrangeCascade, &QAction::triggered, this, &TTabSheetMDIParent::Cascade);

    m_toolBar = addToolBar(QStringLiteral("Main"));
    m_toolBar->setObjectName(QStringLiteral("MainToolBar"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMovable(false);
    m_toolBar->addAction(m_actShowConns);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actOptions);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actArrangeHorizont);
    m_toolBar->addAction(m_actArrangeVertical);
    m_toolBar->addAction(m_actArrangeCascade);
    m_toolBar->addSeparator();

    QMenu* file = FileMenu();
    file->menuAction()->setStatusTip(QStringLiteral("Actions related commands"));
    QAction* connections = new QAction(m_actShowConns->icon(), QStringLiteral("Co&nnections"), this);
    SetHint(connections, QStringLiteral("Connections|Show SQL server connections"));
    connect(connections, &QAction::triggered, m_actShowConns, &QAction::trigger);
    // Keeps the menu item's enabled state following the tool bar action; ActivationChecks disables
    // the action when the object model is missing, and the item follows.
    connect(m_actShowConns, &QAction::enabledChanged, connections, &QAction::setEnabled);
    file->insertAction(actClose(), connections);
    SetHint(actClose(), QStringLiteral("Close|Close window"));
    actCloseAll()->setVisible(false);
    actExit()->setText(QStringLiteral("E&xit"));
    SetHint(actExit(), QStringLiteral("Exit Application"));
    auto* view = new QMenu(QStringLiteral("&View"), this);
    view->addAction(m_actOptions);
    // The View menu is inserted just before the Window menu in the menu bar.
    menuBar()->insertMenu(WindowMenu()->menuAction(), view);
    actAbout()->setVisible(false);
    statusBar()->hide();
}

void TfrmMain::SetPasswordStore(std::unique_ptr<PasswordStore> store)
{
    m_passwords = std::move(store);
}

QString TfrmMain::ConfigFolder() const
{
    // Each call creates the folder if needed and narrows its permissions to the owner only, then
    // returns the path.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

std::unique_ptr<shell::ServerBrowser> TfrmMain::CreateServerSession(const TRegisteredConnection& connection)
{
    Error().Clear();
    SessionSettings settings;
    settings.enableBulkCopy = BulkCopyNextSession;
    settings.libraryMajor = m_dmoApplication.MajorVersion;
    // The absolute value is used, so an option of -30 gives a login timeout of 30.
    settings.loginTimeout = std::abs(int(m_appOptions->ConnectionTimeout));
    // The flag is for the one session asked for next, whether it opens or not.
    BulkCopyNextSession = false;
    // Only versions 8 and 16 pass; any other version fails here, before the factory is called.
    if (connection.ServerVersion() != 8 && connection.ServerVersion() != 16) {
        Error().SetError(ErrorCode::Failure,
                         QStringLiteral("Cannot create server object. Version ") + connection.VersionText()
                             + QStringLiteral(" is not supported"));
        return nullptr;
    }
    try {
        std::unique_ptr<shell::ServerBrowser> session = m_sessionFactory(connection, settings);
        // A null session from the factory is turned into an exception and reported by the generic
        // handler below.
        if (!session)
            throw std::runtime_error("Unknown error");
        // The session is told the connection's version code before it is handed to the caller, who
        // then owns it.
        session->SetVersionCode(connection.ServerVersion());
        return session;
    } catch (const shell::SessionCreationError& error) {
        // The factory's message is already the whole text.
        Error().SetError(ErrorCode::Failure, QString::fromUtf8(error.what()));
        return nullptr;
    } catch (...) {
        Error().SetError(ErrorCode::Failure,
                         FormatMessage(QStringLiteral("Cannot create server object. %s"), {CurrentExceptionMessage()}));
        return nullptr;
    }
}

TfrmManager* TfrmMain::OpenManager(const TRegisteredConnection& connection)
{
    Error().Clear();
    // The first child is shown maximized; later ones open at their default placement.
    const bool first = ChildCount() == 0;
    // Painting is held off while the sub-window is created and shown.
    setUpdatesEnabled(false);
    auto* manager = new TfrmManager(this, connection);
    if (first)
        manager->SubWindow()->showMaximized();
    else
        manager->SubWindow()->show();
    setUpdatesEnabled(true);
    manager->SetTabImage(Image::Server);
    // On a failed connect the manager's error is shown, copied into the main window's Error()
    // (Failure when its code is zero), and the sub-window is closed, so the caller gets null.
    if (!manager->Connect()) {
        manager->Error().Show();
        Error().SetError(manager->Error().Code ? manager->Error().Code : ErrorCode::Failure, manager->Error().Message);
        manager->SubWindow()->close();
        return nullptr;
    }
    UpdateArrangeActions();
    return manager;
}

bool TfrmMain::NotAvailable(const QString& what)
{
    // Always returns false, so callers can write `return NotAvailable(...)`.
    Error().SetError(ErrorCode::Failure, what + QStringLiteral(" is not available yet."));
    return false;
}

// --- the query console ---------------------------------------------------------------------------

QWidget* TfrmMain::OpenQueryConsole(const TRegisteredConnection& connection)
{
    // An empty database name is passed on to the factory.
    return OpenQueryConsole(connection, QString());
}

QWidget* TfrmMain::OpenQueryConsole(const TRegisteredConnection& connection, const QString& database)
{
    Error().Clear();
    if (!m_queryConsoleFactory) {
        NotAvailable(QStringLiteral("The SQL console"));
        return nullptr;
    }
    QWidget* console = m_queryConsoleFactory(*this, connection, database);
    UpdateArrangeActions();
    return console;
}

// --- end of the query console ----------------------------------------------------------------------

bool TfrmMain::OpenScriptWindow(const TRegisteredConnection& connection, const QString& database)
{
    Error().Clear();
    if (!m_scriptWindowFactory) {
        NotAvailable(QStringLiteral("The script window"));
        return false;
    }
    return m_scriptWindowFactory(*this, connection, database);
}

bool TfrmMain::OpenDataWindow(const TRegisteredConnection& connection, const QString& database, const QString& name,
                              int kind)
{
    Error().Clear();
    // An open data window for the same object wins even when no factory is registered; that path
    // returns true without calling it.
    if (FindDataWindow(connection.ServerName(), database, name))
        return true;
    if (!m_dataWindowFactory)
        return NotAvailable(QStringLiteral("The table data window"));
    const bool opened = m_dataWindowFactory(*this, connection, database, name, kind);
    UpdateArrangeActions();
    return opened;
}

namespace {

// The first child of a kind that shows the object (server, database, name; compared without regard
// to letter case), or none. `keyOf` reads those three from a window of the kind.
template <class Window>
TTabSheetMDIChild* findShowing(const QList<TTabSheetMDIChild*>& children, const QStringList& wanted,
                               QStringList (*keyOf)(const Window&))
{
    // Children of other window types are skipped by the dynamic_cast. Only the first wanted.size()
    // entries of the key are compared, and a missing key entry reads as empty. Only the wanted
    // values are trimmed, so " Orders " matches a window keyed "orders" but not one keyed "
    // Orders".
    for (TTabSheetMDIChild* child : children) {
        const auto* window = dynamic_cast<const Window*>(child);
        if (!window)
            continue;
        const QStringList key = keyOf(*window);
        bool same = true;
        for (int i = 0; i < wanted.size() && same; ++i)
            same = key.value(i).compare(wanted.at(i).trimmed(), Qt::CaseInsensitive) == 0;
        if (same)
            return child;
    }
    return nullptr;
}

} // namespace

bool TfrmMain::FindDataWindow(const QString& server, const QString& database, const QString& name)
{
    // Matches on server, database and object name; the object kind plays no part.
    TTabSheetMDIChild* child = findShowing<DataWindow>(Children(), {server, database, name}, [](const DataWindow& w) {
        return QStringList{w.DataServer(), w.DataDatabase(), w.DataObjectName()};
    });
    if (child)
        ActivateChild(child);
    return child != nullptr;
}

bool TfrmMain::OpenTableDesigner(const TRegisteredConnection& connection, const QString& database, const QString& name)
{
    Error().Clear();
    // An empty or blank name asks for a new table, so no open designer is searched for and a new
    // one always opens.
    if (!name.trimmed().isEmpty() && FindTableWindow(connection.ServerName(), database, name))
        return true;
    if (!m_tableDesignerFactory)
        return NotAvailable(QStringLiteral("The table designer"));
    const bool opened = m_tableDesignerFactory(*this, connection, database, name);
    UpdateArrangeActions();
    return opened;
}

bool TfrmMain::FindTableWindow(const QString& server, const QString& database, const QString& name)
{
    TTabSheetMDIChild* child = findShowing<TableWindow>(Children(), {server, database, name}, [](const TableWindow& w) {
        return QStringList{w.DesignedServer(), w.DesignedDatabase(), w.DesignedTable()};
    });
    if (child)
        ActivateChild(child);
    return child != nullptr;
}

bool TfrmMain::OpenIndexDialog(TfrmManager& manager, const QString& table, const QString& name, bool primaryKey)
{
    Error().Clear();
    if (!m_indexDialogFactory)
        return NotAvailable(QStringLiteral("The index dialog"));
    return m_indexDialogFactory(*this, manager, table, name, primaryKey);
}

bool TfrmMain::OpenJobDialog(TfrmManager& manager, const QString& job)
{
    Error().Clear();
    if (!m_jobDialogFactory)
        return NotAvailable(QStringLiteral("The job dialog"));
    return m_jobDialogFactory(manager, job);
}

QWidget* TfrmMain::OpenDatabaseWindow(const TRegisteredConnection& connection, const QString& database)
{
    Error().Clear();
    // FindDatabaseWindow has just activated the match, so the active child is that window.
    if (!database.isEmpty() && FindDatabaseWindow(connection.ServerName(), database))
        return ActiveChild();
    if (!m_databaseWindowFactory) {
        NotAvailable(QStringLiteral("The database window"));
        return nullptr;
    }
    QWidget* window = m_databaseWindowFactory(*this, connection, database);
    UpdateArrangeActions();
    return window;
}

// Unlike the other Open… methods this leaves Error() as it is, and it returns true once the
// factory has run, whatever the dialog did.
bool TfrmMain::OpenDatabaseDialog(TfrmManager& manager, ExplorerCommandId command)
{
    if (!m_databaseDialogFactory)
        return NotAvailable(QStringLiteral("The database dialogs"));
    m_databaseDialogFactory(manager, command);
    return true;
}

// A database window of the server shows the database's name as its title.
bool TfrmMain::FindDatabaseWindow(const QString& server, const QString& database)
{
    for (TTabSheetMDIChild* child : Children()) {
        auto* window = qobject_cast<TfrmSQLServerChild*>(child);
        // A database window is recognised by its object name "frmDatabase"; the connection's
        // server name and the window title are compared case-insensitively against trimmed
        // arguments.
        if (window && window->objectName() == QLatin1String("frmDatabase")
            && window->Connection().ServerName().compare(server.trimmed(), Qt::CaseInsensitive) == 0
            && window->Title().compare(database.trimmed(), Qt::CaseInsensitive) == 0) {
            ActivateChild(child);
            return true;
        }
    }
    return false;
}

int TfrmMain::ManagerCount() const
{
    int count = 0;
    // Counts only children that are server managers.
    for (TTabSheetMDIChild* child : Children())
        if (qobject_cast<TfrmManager*>(child))
            ++count;
    return count;
}

void TfrmMain::UpdateArrangeActions()
{
    const bool any = ChildCount() > 0;
    m_actArrangeHorizont->setEnabled(any);
    m_actArrangeVertical->setEnabled(any);
    m_actArrangeCascade->setEnabled(any);
}

bool TfrmMain::ChildClosed()
{
    // Refreshes the arrange actions after a child goes and returns true.
    UpdateArrangeActions();
    return true;
}

void TfrmMain::ShowConnections(bool modal)
{
    // Created lazily, with a wait cursor while it is built; the QPointer clears itself when the
    // dialog is deleted, and then a new one is made on the next call.
    if (!m_connections) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_connections = new TfrmConnections(this);
        QApplication::restoreOverrideCursor();
    }
    if (!modal) {
        m_connections->Prepare();
        m_connections->show();
        emit ConnectionsShown();
        return;
    }
    // The manager opens after the dialog has returned; a failure shows the dialog again.
    for (;;) {
        // The signal is queued because exec() blocks: the zero timer fires inside the dialog's
        // nested loop, after the dialog is up. Cancelling ends the loop. An accepted dialog whose
        // chosen connection fails to open is prepared and shown again.
        m_connections->Prepare();
        QTimer::singleShot(0, this, [this] { emit ConnectionsShown(); });
        if (m_connections->exec() != QDialog::Accepted)
            break;
        if (m_connections->OpenChosen())
            break;
    }
}

void TfrmMain::showEvent(QShowEvent* event)
{
    TTabSheetMDIParent::showEvent(event);
    // Only the first show does this; the window being shown again after a hide does not reopen the
    // connections window.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    UpdateArrangeActions();
    // Opens the connections window once the main window is up and the event loop runs.
    QMetaObject::invokeMethod(this, &TfrmMain::StartupMessage, Qt::QueuedConnection);
}

void TfrmMain::StartupMessage()
{
    // The connections window opens only when the object model is available and the flag is still
    // set.
    if (m_dmoAvailable && OpenConnectionsAtStart)
        ShowConnections(true);
}

void TfrmMain::changeEvent(QEvent* event)
{
    TTabSheetMDIParent::changeEvent(event);
    // Only an activation change that leaves the window active runs the checks.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ActivationChecks();
}

void TfrmMain::SetLayersAvailable(bool ado, bool dmo, const QString& message)
{
    m_adoAvailable = ado;
    m_dmoAvailable = dmo;
    // The message is stored only when a layer is missing. The constructor passes the current ADO
    // state and false for the object model when it fails to load.
    if (!ado || !dmo)
        Error().SetError(ErrorCode::Failure, message);
}

void TfrmMain::ActivationChecks()
{
    // An error box takes the activation away and gives it back: it must not run the checks again.
    if (m_inActivation)
        return;
    m_inActivation = true;
    // These boxes show on every activation while a layer is missing, not only once.
    if (!m_adoAvailable)
        Error().Show();
    if (m_dmoAvailable) {
        UpdateArrangeActions();
    } else {
        // Without the object model no connection can be opened, so the action, and the menu item
        // that follows it, stay disabled.
        m_actShowConns->setEnabled(false);
        Error().Show();
    }
    m_inActivation = false;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    TTabSheetMDIParent::closeEvent(event);
    // When the base class refuses the close, nothing is saved.
    if (!event->isAccepted())
        return;
    if (m_connections)
        m_connections->SaveConnections();
    // The folder the user works in now, not the one read at start.
    m_appOptions->WorkingDir = WorkingFolder();
    if (!m_appOptions->Save())
        m_appOptions->Error().Show();
    // A keyword file that could not be read is not replaced by what little was read of it.
    if (m_keywords->ShouldSaveAtExit() && !m_keywords->SaveToFile(TPMKeywords::DefaultFileName()))
        m_keywords->Error().Show();
}

// F1 and Help -> Contents: the page of the active child's topic, else the guide's start page.
void TfrmMain::HelpContents()
{
    TTabSheetMDIChild* child = ActiveChild();
    // With no active child, help is looked up for the main window itself.
    help::ShowHelpFor(child ? static_cast<QWidget*>(child) : this);
}

// ---- Grids, record clipboard, dropped files, docking state ----

namespace {

QColor ColorOf(TColor value)
{
    // Stored as 0x00BBGGRR.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

grid::GridBanding TfrmMain::GridBanding() const
{
    const TOptions& options = *m_appOptions;
    grid::GridBanding banding;
    // Read from the live options each time, so banding applied after the options dialog uses the
    // new values.
    banding.enabled = options.ShowGridBands;
    banding.color1 = ColorOf(options.GridBandsColor1);
    banding.color2 = ColorOf(options.GridBandsColor2);
    return banding;
}

void TfrmMain::ApplyGridBanding(grid::BandedGrid* grid)
{
    // A null grid or view is ignored.
    if (!grid)
        return;
    const grid::GridBanding banding = GridBanding();
    grid->SetBanding(banding.enabled, banding.color1, banding.color2);
}

void TfrmMain::ApplyGridBanding(QAbstractItemView* view)
{
    if (view)
        grid::ApplyBanding(view, GridBanding());
}

bool TfrmMain::CopyRecord(const TDataSetRecord& dataset)
{
    Error().Clear();
    // The clipboard is emptied first, so a failure part way leaves it empty rather than half
    // filled.
    m_recordClipboard.clear();
    try {
        if (!dataset.HasCurrentRecord())
            throw std::runtime_error("the dataset has no current record");
        for (int i = 0; i < dataset.RecordFieldCount(); ++i) {
            auto field = std::make_unique<TDatasetRecordField>();
            field->DataType = dataset.FieldDataType(i);
            field->FieldName = dataset.FieldName(i);
            field->Value = dataset.FieldValue(i);
            m_recordClipboard.push_back(std::move(field));
        }
    } catch (...) {
        m_recordClipboard.clear();
        Error().SetError(ErrorCode::Failure,
                         FormatMessage(QStringLiteral("Cannot copy the record. %s."), {CurrentExceptionMessage()}));
    }
    // Emitted after success and after failure, so data windows re-check Paste Record either way.
    // The result rests on Error(), which was cleared at the start.
    emit RecordClipboardChanged(!m_recordClipboard.empty());
    return Error().Code == ErrorCode::None;
}

bool TfrmMain::CopyFieldToClipboard(const TDataSetRecord& dataset, int field)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The system clipboard is cleared before the index check, so an index outside 0..field count−1
    // leaves it empty and returns false.
    clipboard->clear();
    if (field < 0 || field >= dataset.RecordFieldCount())
        return false;
    switch (dataset.FieldContent(field)) {
    case TFieldContent::Binary:
    case TFieldContent::Picture:
        clipboard->setText(QStringLiteral("(BLOB)"));
        break;
    case TFieldContent::Memo:
        clipboard->setText(QStringLiteral("(MEMO)"));
        break;
    case TFieldContent::Plain:
        clipboard->setText(dataset.FieldText(field).trimmed());
        break;
    }
    return true;
}

namespace {

bool IsTextFile(const QString& fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName);
    // A file named *.sql counts as text whatever its detected type.
    return type.inherits(QStringLiteral("text/plain"))
           || fileName.endsWith(QStringLiteral(".sql"), Qt::CaseInsensitive);
}

} // namespace

int TfrmMain::OpenDroppedFiles(const QStringList& fileNames)
{
    int opened = 0;
    QStringList refused;
    for (const QString& fileName : fileNames) {
        // Missing paths, folders and non-text files are collected and reported together in one box
        // after the loop.
        if (!QFileInfo(fileName).isFile() || !IsTextFile(fileName)) {
            refused << QDir::toNativeSeparators(fileName);
            continue;
        }
        // A file already open in an editor is brought to the front instead of opened twice.
        if (ActivateEditorForFile(fileName)) {
            ++opened;
            AddRecentFile(fileName);
            continue;
        }
        // Each new editor opens on the last connection used. If no editor window can be made, the
        // loop stops: later files are neither opened nor listed as refused.
        QWidget* window = OpenEditor(m_lastConnection);
        if (!window) {
            Error().Show();
            break;
        }
        // A file that cannot be loaded shows its error and is not counted, and the loop goes on
        // with the next file.
        if (LoadFileIntoNewEditor(window, fileName))
            ++opened;
        else
            Error().Show();
    }
    if (!refused.isEmpty())
        ShowMessageBox(MessageBoxKind::Error,
                       QStringLiteral("Cannot open the file (not a text file):\r\n") + refused.join(QStringLiteral("\r\n")));
    // For a.sql, b.png and c.txt, b is refused and the result is 2.
    return opened;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted here; non-local URLs are dropped in dropEvent and
    // non-text files refused by OpenDroppedFiles.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    // Opened once the drag is over, so that boxes and editors do not appear inside it.
    QMetaObject::invokeMethod(this, [this, files] { OpenDroppedFiles(files); }, Qt::QueuedConnection);
}

namespace {

void PrepareDockStorage(TDockClientStorage& storage)
{
    // Both loading and saving go through this, so they use the same key and section.
    storage.SetSubKey(TTabSheetMDIParent::WorkKey());
    storage.SetSection(QStringLiteral("Objects Browser"));
}

} // namespace

void TfrmMain::CaptureDockState(TDockClientTarget* client)
{
    // A null client is ignored and the storage keeps its current target.
    if (!client)
        return;
    m_dockStorage.SetTarget(client);
    // The storage points at the client only for this copy; TakeFrom fills the snapshot from it.
    m_dockSnapshot->TakeFrom(m_dockStorage);
    // The window may go before the main window closes: the storage keeps the snapshot instead.
    m_dockStorage.SetTarget(m_dockSnapshot.get());
}

bool TfrmMain::LoadSettings()
{
    // The docking state first; its failure is shown and the rest still loads.
    PrepareDockStorage(m_dockStorage);
    if (!m_dockStorage.Load())
        m_dockStorage.Error().Show();
    // Until the first capture, the snapshot holds what was just loaded, so a save before any
    // docking operation writes that state back.
    m_dockSnapshot->TakeFrom(m_dockStorage);
    m_dockStorage.SetTarget(m_dockSnapshot.get());
    // A failed docking load does not change the result; only the base class's load decides it.
    return TTabSheetMDIParent::LoadSettings();
}

bool TfrmMain::SaveSettings()
{
    PrepareDockStorage(m_dockStorage);
    // Writes what the storage targets, normally the snapshot; a failure is shown, and the result
    // is only the base class's save.
    if (!m_dockStorage.Save())
        m_dockStorage.Error().Show();
    return TTabSheetMDIParent::SaveSettings();
}

// ---- end ----

} // namespace tessaly
