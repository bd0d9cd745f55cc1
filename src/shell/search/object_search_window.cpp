/*
 * The window gathers the search value, the chosen database and the checked kinds into SearchParams
 * and hands them to a Worker thread, which runs SearchEngine over a SessionSearchCatalogue built
 * on the window's session. The worker turns each sink call into a signal; because the window lives
 * on another thread, Qt delivers those signals queued, so labels, progress bar and result list are
 * only touched on the window's thread. m_stop is shared by reference: Stop Search raises it and
 * the engine reads it. When the thread's finished signal arrives, SearchEnded releases the worker,
 * resets the progress display and reports skipped objects. Each result row stores its kind so Show
 * Object can choose between the table designer, a data window and an object editor.
 */
#include "shell/search/object_search_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/search/session_search_catalogue.h"
#include "shell/shell_support.h"

namespace tessaly {

using shell::SearchHit;
using shell::SearchKind;

namespace {

// Inserted as item 0 of cbDatabase only when at least one database was listed, so a search with it
// selected takes every item from index 1 on; it is matched without regard to case.
const QString AllDatabases = QStringLiteral("<All>");
// Both roles are stored on column 0 of each result row and read back by actShowObjectExecute:
// KindRole holds the hit's rowKind, SourceRole whether its picture was 14.
constexpr int KindRole = Qt::UserRole + 1;
constexpr int SourceRole = Qt::UserRole + 2;

} // namespace

// The search on its own thread: the engine reports through signals that reach the window queued,
// so every control is touched on the window's thread only.
class TfrmObjectSearch::Worker : public QThread, private shell::SearchSink {
    Q_OBJECT
public:
    // The parameters are copied into the worker, so the thread never reads the window's controls;
    // the stop flag is the window's m_stop held by reference, which is why the window must outlive
    // the thread.
    Worker(TSQLServer* session, shell::SearchParams params, const std::atomic<bool>& stop)
        : m_session(session), m_params(std::move(params)), m_stop(stop)
    {
    }

signals:
    void DatabaseShown(const QString& text);
    void ActionShown(const QString& text);
    void RangeSet(int maximum);
    void Stepped();
    void Hit(const shell::SearchHit& hit);
    // wholeKind is true when a whole kind failed or there is no session, and false for one skipped
    // object; the window shows the first kind at once and collects the second.
    void Failed(const QString& message, bool wholeKind);

protected:
    // Runs on the worker thread. The catalogue is created per run, so its per-database cache
    // starts empty for every search.
    void run() override
    {
        // With no session the only report is one Failed signal; finished still fires afterwards,
        // so SearchEnded still returns the window to idle.
        if (!m_session) {
            emit Failed(QStringLiteral("Cannot search: the server is not connected."), true);
            return;
        }
        shell::SessionSearchCatalogue catalogue(*m_session);
        // Run returns once every listed database is done or the stop flag is seen; the engine is a
        // temporary that reports through this object as its sink.
        shell::SearchEngine(catalogue, *this).Run(m_params, m_stop);
    }

private:
    void DatabaseStarted(const QString& database, int number, int count) override
    {
        // For example the second of five databases named "sales" shows as "sales (2 of 5)".
        emit DatabaseShown(QStringLiteral("%1 (%2 of %3)").arg(database).arg(number).arg(count));
    }
    void KindStarted(const QString& actionText) override
    {
        emit ActionShown(actionText);
        // The range is reset before the kind's objects are listed; the window clamps 0 to a
        // maximum of 1, so the bar reads empty until ObjectsListed sends the real count.
        emit RangeSet(0);
    }
    void ObjectsListed(int count) override { emit RangeSet(count); }
    void Advanced() override { emit Stepped(); }
    void Found(const SearchHit& hit) override { emit Hit(hit); }
    void KindFailed(const QString& message) override { emit Failed(message, true); }
    void ObjectFailed(const QString& message) override { emit Failed(message, false); }

    TSQLServer* m_session;
    shell::SearchParams m_params;
    const std::atomic<bool>& m_stop;
};

TfrmObjectSearch::TfrmObjectSearch(TTabSheetMDIParent* frame, const TRegisteredConnection& connection)
    : TfrmSQLServerChild(frame, connection, QStringLiteral("Object Search"))
{
    // Registering the type lets SearchHit be copied into queued connections; without it the Hit
    // signal could not cross from the worker thread to the window.
    qRegisterMetaType<shell::SearchHit>("shell::SearchHit");
    setObjectName(QStringLiteral("frmObjectSearch"));
    // The title shows only the server name for Windows authentication or a blank login, and
    // "login@server" otherwise.
    const bool windowsAuth = connection.UsesWindowsAuthentication() || connection.LoginName().trimmed().isEmpty();
    setWindowTitle(QStringLiteral("Object Search - ")
                   + (windowsAuth ? connection.ServerName() : connection.LoginName() + QLatin1Char('@') + connection.ServerName()));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* details = new QGroupBox(QStringLiteral("Search Details"), central);
    auto* grid = new QGridLayout(details);
    cbSearchValue = new QComboBox(details);
    cbSearchValue->setObjectName(QStringLiteral("cbSearchValue"));
    cbSearchValue->setEditable(true);
    cbSearchValue->setInsertPolicy(QComboBox::NoInsert);
    cbDatabase = new QComboBox(details);
    cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    cbMatchWholeValue = new QCheckBox(QStringLiteral("Match whole value only"), details);
    grid->addWidget(new QLabel(QStringLiteral("Search Value"), details), 0, 0);
    grid->addWidget(cbSearchValue, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Database"), details), 1, 0);
    grid->addWidget(cbDatabase, 1, 1);
    grid->addWidget(cbMatchWholeValue, 2, 1);
    grid->setColumnStretch(1, 1);

    gbObjsType = new QGroupBox(QStringLiteral("Search Object"), central);
    gbObjsType->setObjectName(QStringLiteral("gbObjsType"));
    gbSourceCode = new QGroupBox(QStringLiteral("Search Source Code"), central);
    gbSourceCode->setObjectName(QStringLiteral("gbSourceCode"));
    // Each group gets its own checkbox and an empty grid that AddKindBox fills. Toggling a group
    // re-evaluates Find, because an unchecked group switches off all of its kinds.
    for (QGroupBox* group : {gbObjsType, gbSourceCode}) {
        group->setCheckable(true);
        new QGridLayout(group);
        connect(group, &QGroupBox::toggled, this, &TfrmObjectSearch::UpdateActions);
    }
    AddKindBox(gbObjsType, SearchKind::Columns, QStringLiteral("Column"));
    AddKindBox(gbObjsType, SearchKind::Indexes, QStringLiteral("Index"));
    AddKindBox(gbObjsType, SearchKind::StoredProcedures, QStringLiteral("Stored Procedure"));
    AddKindBox(gbObjsType, SearchKind::SystemTables, QStringLiteral("System Table"));
    AddKindBox(gbObjsType, SearchKind::Triggers, QStringLiteral("Trigger"));
    AddKindBox(gbObjsType, SearchKind::Views, QStringLiteral("View"));
    AddKindBox(gbObjsType, SearchKind::UserTables, QStringLiteral("User Table"));
    AddKindBox(gbObjsType, SearchKind::UserDefinedFunctions, QStringLiteral("User Defined Function"));
    // The source boxes are laid out in a different order from the enum (trigger before view), but
    // KindBoxes is indexed by kind, so the search order still follows the enum.
    AddKindBox(gbSourceCode, SearchKind::StoredProcedureSource, QStringLiteral("Stored Procedure"));
    AddKindBox(gbSourceCode, SearchKind::TriggerSource, QStringLiteral("Trigger"));
    AddKindBox(gbSourceCode, SearchKind::ViewSource, QStringLiteral("View"));
    AddKindBox(gbSourceCode, SearchKind::UserDefinedFunctionSource, QStringLiteral("User Defined Function"));
    // Functions exist from SQL Server 2000 on.
    for (SearchKind kind : {SearchKind::UserDefinedFunctions, SearchKind::UserDefinedFunctionSource})
        KindBoxes[std::size_t(kind)]->setVisible(SearchUserDefinedFunctions());

    auto* progress = new QGroupBox(QStringLiteral("Progress"), central);
    auto* progressLayout = new QGridLayout(progress);
    Database = new QLabel(progress);
    CurrentAction = new QLabel(progress);
    ProgressBar = new QProgressBar(progress);
    // Only the idle display; each RangeSet from a running search replaces this range.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    progressLayout->addWidget(new QLabel(QStringLiteral("Database :"), progress), 0, 0);
    progressLayout->addWidget(Database, 0, 1);
    progressLayout->addWidget(CurrentAction, 1, 0, 1, 2);
    progressLayout->addWidget(ProgressBar, 2, 0, 1, 2);
    progressLayout->setColumnStretch(1, 1);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(details);
    left->addWidget(progress);
    left->addStretch();
    top->addLayout(left, 2);
    top->addWidget(gbObjsType, 2);
    top->addWidget(gbSourceCode, 1);
    layout->addLayout(top);

    lvObjects = new QTreeWidget(central);
    lvObjects->setObjectName(QStringLiteral("lvObjects"));
    lvObjects->setRootIsDecorated(false);
    lvObjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvObjects->setHeaderLabels({QStringLiteral("Object Name"), QStringLiteral("Object Type"), QStringLiteral("Database"),
                                QStringLiteral("Table")});
    for (int c = 0; c < 4; ++c)
        lvObjects->setColumnWidth(c, 160);
    // Passing -1 to sortByColumn leaves rows in arrival order until the user clicks a header.
    lvObjects->setSortingEnabled(true);
    lvObjects->sortByColumn(-1, Qt::AscendingOrder);
    // With this policy the actions added to lvObjects, here Show Object, form its right-click
    // menu.
    lvObjects->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(lvObjects, 1);
    setCentralWidget(central);

    FoundPanel = new QLabel(this);
    ChildStatusBar()->addWidget(FoundPanel, 1);

    actFindObjects = new QAction(CommandIcon(QStringLiteral("search")), QStringLiteral("&Find Objects"), this);
    SetHint(actFindObjects, QStringLiteral("Find|Find selected value"));
    actFindObjects->setShortcut(Qt::Key_F3);
    actStopSearch = new QAction(QIcon::fromTheme(QStringLiteral("process-stop")), QStringLiteral("&Stop Search"), this);
    SetHint(actStopSearch, QStringLiteral("Stop|Stop searching"));
    actStopSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    actShowObject = new QAction(QIcon::fromTheme(QStringLiteral("document-open")), QStringLiteral("Show Object"), this);
    SetHint(actShowObject, QStringLiteral("Show Object|Show selected object"));
    actShowObject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    for (QAction* action : {actFindObjects, actStopSearch, actShowObject}) {
        // Limiting the shortcuts to this window and its children keeps F3, Ctrl+End and Ctrl+S
        // from firing in other child windows that share the frame.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    // The bool result is dropped here; a refused start simply leaves Find disabled.
    connect(actFindObjects, &QAction::triggered, this, [this] { actFindObjectsExecute(); });
    connect(actStopSearch, &QAction::triggered, this, &TfrmObjectSearch::actStopSearchExecute);
    // actShowObjectExecute only records a failure in Error(); the menu, the toolbar and row
    // activation all come through here, where it is shown.
    connect(actShowObject, &QAction::triggered, this, [this] {
        if (!actShowObjectExecute())
            Error().Show();
    });
    lvObjects->addAction(actShowObject);
    // Activating a row (double-click or Enter) goes through the action, so nothing opens while the
    // action is disabled.
    connect(lvObjects, &QTreeWidget::itemActivated, this, [this] {
        if (actShowObject->isEnabled())
            actShowObject->trigger();
    });

    auto* tools = new QMenu(QStringLiteral("&Tools"), this);
    tools->addAction(actFindObjects);
    tools->addAction(actStopSearch);
    tools->addSeparator();
    tools->addAction(actShowObject);
    AddChildMenu(tools);
    QToolBar* bar = addToolBar(QStringLiteral("Search"));
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(actFindObjects);
    bar->addAction(actStopSearch);
    bar->addSeparator();
    bar->addAction(actShowObject);

    connect(cbSearchValue, &QComboBox::editTextChanged, this, &TfrmObjectSearch::UpdateActions);
    connect(lvObjects, &QTreeWidget::itemSelectionChanged, this, &TfrmObjectSearch::UpdateActions);
    cbSearchValue->setFocus();
    // At this point cbDatabase is still empty, so Find stays disabled until LoadDatabases fills
    // the list.
    UpdateActions();
}

TfrmObjectSearch::~TfrmObjectSearch()
{
    // Closing is refused while searching; a window destroyed anyway (the frame going) lets its
    // worker finish first, for the worker uses the window's session.
    if (m_worker) {
        // Raising the flag makes the engine end after its current object, so the wait below does
        // not run through the remaining databases.
        m_stop = true;
        m_worker->wait();
    }
}

// Boxes fill a two-column grid in the order they are added: with n widgets already in the grid,
// the new box goes to row n / 2, column n % 2. For example the third box (n = 2) lands at row 1,
// column 0. The box is stored at its kind's index, so every kind's box must exist before code
// dereferences KindBoxes.
QCheckBox* TfrmObjectSearch::AddKindBox(QGroupBox* group, SearchKind kind, const QString& caption)
{
    auto* box = new QCheckBox(caption, group);
    auto* grid = static_cast<QGridLayout*>(group->layout());
    const int n = grid->count();
    grid->addWidget(box, n / 2, n % 2);
    KindBoxes[std::size_t(kind)] = box;
    connect(box, &QCheckBox::toggled, this, &TfrmObjectSearch::UpdateActions);
    return box;
}

bool TfrmObjectSearch::SearchUserDefinedFunctions() const
{
    // Decides whether both function boxes are visible; a hidden box is never searched.
    return Connection().ServerVersion() > 8;
}

// Only the first show checks every visible box; hidden boxes stay unchecked, and later shows keep
// whatever the user chose.
void TfrmObjectSearch::showEvent(QShowEvent* event)
{
    TfrmSQLServerChild::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    for (QCheckBox* box : KindBoxes)
        box->setChecked(!box->isHidden());
    cbMatchWholeValue->setChecked(false);
    UpdateActions();
}

// Closing is refused while m_searching is set, because the worker still uses this window's session
// and stop flag; the window is brought forward in its frame so the message is seen in context.
void TfrmObjectSearch::closeEvent(QCloseEvent* event)
{
    if (m_searching) {
        event->ignore();
        if (Frame())
            Frame()->ActivateChild(this);
        ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Cannot close the window while searching."));
        return;
    }
    TfrmSQLServerChild::closeEvent(event);
}

// The list is rebuilt from scratch. When the server lists no databases, "<All>" is not added and
// the empty combo keeps Find disabled. A listing failure copies the server's error code and
// message.
bool TfrmObjectSearch::LoadDatabases()
{
    Error().Clear();
    cbDatabase->clear();
    bool ok = false;
    if (Server()) {
        QList<shell::NameEntry> names;
        ok = Server()->ListDatabases(names);
        if (ok) {
            const QIcon icon = KindIcon(ObjectKind::Database);
            for (const shell::NameEntry& entry : names)
                cbDatabase->addItem(icon, entry.name);
            if (cbDatabase->count() > 0) {
                cbDatabase->insertItem(0, icon, AllDatabases);
                cbDatabase->setCurrentIndex(0);
            }
        } else {
            Error().SetError(Server()->Error().Code, Server()->Error().Message);
        }
    } else {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Server is not connected."));
    }
    UpdateActions();
    return ok;
}

void TfrmObjectSearch::UpdateActions()
{
    // UpdateActions is connected to checkbox and group signals during construction and may run
    // before the actions exist.
    if (!actFindObjects)
        return;
    bool anyKind = false;
    for (std::size_t k = 0; k < KindBoxes.size(); ++k) {
        // A kind counts only when its own box and its group's box are both checked. Find also
        // needs a database, a search value that is not blank once trimmed, and no search already
        // running.
        QGroupBox* group = IsSourceKind(SearchKind(k)) ? gbSourceCode : gbObjsType;
        if (KindBoxes[k] && KindBoxes[k]->isChecked() && group->isChecked())
            anyKind = true;
    }
    actFindObjects->setEnabled(cbDatabase->count() > 0 && anyKind && !cbSearchValue->currentText().trimmed().isEmpty()
                               && !m_searching);
    actStopSearch->setEnabled(m_searching);
    actShowObject->setEnabled(!lvObjects->selectedItems().isEmpty());
}

QStringList TfrmObjectSearch::History() const
{
    // Items come in combo order, most recent first, because each search moves its value to item 0.
    QStringList items;
    for (int i = 0; i < cbSearchValue->count(); ++i)
        items << cbSearchValue->itemText(i);
    return items;
}

bool TfrmObjectSearch::actFindObjectsExecute()
{
    // Re-checking here means a call from code obeys the same enabling rules as the action.
    UpdateActions();
    if (!actFindObjects->isEnabled())
        return false;
    SetProcessingText(QStringLiteral("Searching..."));
    const QString value = cbSearchValue->currentText();
    // The value moves to the top of the history without duplicates; matching is exact and
    // case-sensitive. For example the history [a, b] becomes [b, a] after a search for "b".
    const int at = cbSearchValue->findText(value, Qt::MatchExactly);
    if (at >= 0)
        cbSearchValue->removeItem(at);
    cbSearchValue->insertItem(0, value);
    cbSearchValue->setCurrentIndex(0);

    lvObjects->clear();
    m_objectErrors.clear();
    // The flags are set before UpdateActions, so Find turns off and Stop turns on for the whole
    // run; m_stop is cleared so an earlier stop does not end this search.
    m_searching = true;
    m_stop = false;
    FoundPanel->clear();
    UpdateActions();

    shell::SearchParams params;
    params.text = value;
    params.wholeValue = cbMatchWholeValue->isChecked();
    if (cbDatabase->currentText().compare(AllDatabases, Qt::CaseInsensitive) == 0) {
        for (int i = 1; i < cbDatabase->count(); ++i)
            params.databases << cbDatabase->itemText(i);
    } else {
        params.databases << cbDatabase->currentText();
    }
    for (std::size_t k = 0; k < KindBoxes.size(); ++k) {
        QGroupBox* group = IsSourceKind(SearchKind(k)) ? gbSourceCode : gbObjsType;
        // The hidden test keeps function kinds out of a search even if their box is checked.
        params.kinds[k] = group->isChecked() && KindBoxes[k]->isChecked() && !KindBoxes[k]->isHidden();
    }

    // A missing server or session passes null, which the worker reports as a whole-kind failure.
    // m_worker is kept so the destructor can wait for the thread.
    auto* worker = new Worker(Server() ? Server()->Session() : nullptr, params, m_stop);
    m_worker = worker;
    connect(worker, &Worker::DatabaseShown, Database, &QLabel::setText);
    connect(worker, &Worker::ActionShown, CurrentAction, &QLabel::setText);
    connect(worker, &Worker::RangeSet, this, [this](int maximum) {
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator. Clamping to
        // 1 makes RangeSet(0) from KindStarted show an empty bar, and a kind with 0 objects shows
        // the same.
        ProgressBar->setRange(0, std::max(maximum, 1));
        ProgressBar->setValue(0);
    });
    // The step is capped at the maximum, so extra Advanced calls cannot overflow the bar.
    connect(worker, &Worker::Stepped, this, [this] { ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum())); });
    connect(worker, &Worker::Hit, this, &TfrmObjectSearch::AddRow);
    // A failed kind is shown as it happens; skipped objects are gathered and shown together when
    // the search ends.
    connect(worker, &Worker::Failed, this, [this](const QString& message, bool wholeKind) {
        if (wholeKind)
            ShowMessageBox(MessageBoxKind::Error, message);
        else
            m_objectErrors << message;
    });
    // finished is emitted on the worker thread after run returns, so it reaches the window after
    // every signal queued before it, and no hit arrives after SearchEnded.
    connect(worker, &QThread::finished, this, &TfrmObjectSearch::SearchEnded);
    worker->start();
    return true;
}

void TfrmObjectSearch::actStopSearchExecute()
{
    m_stop = true;
}

void TfrmObjectSearch::AddRow(const SearchHit& hit)
{
    // Sorting is turned off while the row is built and then restored, which places the finished
    // row by the current sort column, if any.
    const bool sorting = lvObjects->isSortingEnabled();
    lvObjects->setSortingEnabled(false);
    auto* item = new QTreeWidgetItem(lvObjects, {hit.name, hit.typeText, hit.database, hit.table});
    // Columns and indexes show the table they belong to.
    item->setIcon(0, KindIcon(hit.rowKind == -13 || hit.rowKind == -14 ? ObjectKind::Table : hit.rowKind));
    item->setData(0, KindRole, hit.rowKind);
    item->setData(0, SourceRole, hit.picture == 14);
    lvObjects->setSortingEnabled(sorting);
    // The count is the number of top-level rows, so it includes every hit of this search so far.
    FoundPanel->setText(QStringLiteral("Found: %1").arg(lvObjects->topLevelItemCount()));
}

void TfrmObjectSearch::SearchEnded()
{
    if (m_worker) {
        // Deletion is deferred to the event loop because this slot runs from the worker's own
        // finished signal.
        m_worker->deleteLater();
        m_worker = nullptr;
    }
    m_searching = false;
    m_stop = false;
    SetProcessing(false);
    ProgressBar->setValue(0);
    Database->clear();
    CurrentAction->clear();
    cbSearchValue->setFocus();
    UpdateActions();
    // Objects that could not be searched were skipped; one box names them all.
    if (!m_objectErrors.isEmpty())
        ShowMessageBox(MessageBoxKind::Error, m_objectErrors.join(QStringLiteral("\r\n")));
    // Emitted last, once every control already reflects the idle state.
    emit SearchFinished();
}

bool TfrmObjectSearch::actShowObjectExecute()
{
    Error().Clear();
    QTreeWidgetItem* row = lvObjects->currentItem();
    TfrmMain* main = TfrmMain::Instance();
    // With no current row or no main window there is nothing to open, and that counts as success.
    if (!row || !main)
        return true;
    SetProcessingText(QStringLiteral("Loading ..."));
    const QString name = row->text(0);
    const QString database = row->text(2);
    const QString table = row->text(3);
    const int kind = row->data(0, KindRole).toInt();
    const bool source = row->data(0, SourceRole).toBool();
    bool ok = true;
    // Column and index rows (-13, -14) open the designer of their table. Table and view rows
    // without the SourceRole flag open a data window. Every other row, including flagged views,
    // opens an object editor, and only triggers pass their table.
    if (kind == -13 || kind == -14)
        ok = main->OpenTableDesigner(Connection(), database, table);
    else if (!source && (kind == ObjectKind::Table || kind == ObjectKind::View))
        ok = main->OpenDataWindow(Connection(), database, name, kind);
    else
        ok = main->OpenObjectEditor(Connection(), database, name, kind, kind == ObjectKind::Trigger ? table : QString());
    if (!ok)
        Error().SetError(main->Error().Code ? main->Error().Code : ErrorCode::Failure, main->Error().Message);
    SetProcessing(false);
    return ok;
}

// A failed Connect deletes the window and copies its error to the main window. A failed
// LoadDatabases keeps the window open and only shows the error, leaving Find disabled.
TfrmObjectSearch* OpenObjectSearch(TfrmMain& main, const TRegisteredConnection& connection)
{
    main.Error().Clear();
    auto* window = new TfrmObjectSearch(&main, connection);
    if (!window->Connect()) {
        main.Error().SetError(window->Error().Code ? window->Error().Code : ErrorCode::Failure, window->Error().Message);
        delete window;
        return nullptr;
    }
    if (!window->LoadDatabases())
        window->Error().Show();
    window->SetIconIndex(3);
    window->SetTabImage(47);
    if (window->SubWindow())
        window->SubWindow()->show();
    main.UpdateArrangeActions();
    return window;
}

} // namespace tessaly

#include "object_search_window.moc"
