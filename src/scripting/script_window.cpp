/*
 * Builds and runs the Generate SQL Script dialog over a TScriptGeneration. The dialog copies a
 * registered connection and opens its own server session through the main window. It finds the
 * chosen database and loads the object lists. Check boxes, Add/Remove buttons and double-clicks
 * change the generation's lists, after which both trees are redrawn from it. Opening the script
 * page or pressing OK generates the script into a read-only editor, and OK then saves it to a
 * chosen file. OpenScriptWindow makes the calls in their needed order: SetConnection, SetDatabase,
 * Prepare, then exec.
 */
#include "scripting/script_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTreeWidget>

#include "foundation/message_box.h"
#include "platform/editor/sql_editor.h"
#include "server/sql_server.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"
#include "shell/server_browser.h"

namespace tessaly {

namespace {

// Flat two-column list for one side of the picker. Single selection gives MoveItem exactly one
// item to move, and in-place editing is off.
QTreeWidget* objectList(QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Object"), QStringLiteral("Owner")});
    list->setColumnWidth(0, 105);
    list->setColumnWidth(1, 70);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

// Rebuilds the tree from scratch in list order. The kind code is kept in the first column's user
// role.
void fillList(QTreeWidget* list, const QList<ScriptListItem>& items)
{
    list->clear();
    for (const ScriptListItem& item : items) {
        auto* row = new QTreeWidgetItem(list, {item.name, item.owner});
        row->setIcon(0, KindIcon(item.kind));
        row->setData(0, Qt::UserRole, item.kind);
    }
}

} // namespace

TfrmScript::TfrmScript(QWidget* parent) : TfrmZanDialog(parent)
{
    setObjectName(QStringLiteral("frmScript"));
    setWindowTitle(QStringLiteral("Generate SQL Script"));
    BuildForm();
    // The save dialog is a replaceable function member. It starts in the given folder with the SQL
    // filter chosen and returns an empty string on cancel, which SaveScript treats as no save.
    ChooseSaveFile = [this](const QString& folder) {
        QString selected = QStringLiteral("SQL Scripts (*.sql)");
        QFileDialog dialog(this, QString(), folder,
                           QStringLiteral("All Files (*.*);;Text Files (*.txt);;SQL Scripts (*.sql)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("sql"));
        dialog.selectNameFilter(selected);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
}

TfrmScript::~TfrmScript() = default;

void TfrmScript::BuildForm()
{
    resize(720, 560);
    m_pages = new QTabWidget(this);
    m_tsObjects = new QWidget;
    m_tsObjects->setObjectName(QStringLiteral("tsObjects"));
    m_tsSQLScript = new QWidget;
    m_tsSQLScript->setObjectName(QStringLiteral("tsSQLScript"));
    m_pages->addTab(m_tsObjects, QStringLiteral("Objects"));
    m_pages->addTab(m_tsSQLScript, QStringLiteral("SQL Script"));

    auto* group = new QGroupBox(QStringLiteral("Objects To Script"), m_tsObjects);
    auto* boxes = new QGridLayout(group);
    m_cbDatabase = new QCheckBox(QStringLiteral("Database"), group);
    m_cbDatabase->setIcon(KindIcon(ObjectKind::Database));
    boxes->addWidget(m_cbDatabase, 0, 0);
    // Grid cell 0 holds the Database box, so the kind boxes fill two columns from there: tables at
    // (0,1), views at (1,0), procedures at (1,1), and so on.
    int position = 1;
    for (const ScriptObjectKind& kind : ScriptWindowKinds()) {
        auto* box = new QCheckBox(kind.allCaption, group);
        box->setIcon(KindIcon(kind.kind));
        m_cbAll.insert(kind.kind, box);
        boxes->addWidget(box, position / 2, position % 2);
        ++position;
        // Each box captures its kind code. Toggling it moves all items of that kind and redraws
        // both lists, which also refreshes the buttons.
        connect(box, &QCheckBox::toggled, this, [this, k = kind.kind](bool checked) {
            m_generation.SetAllChecked(k, checked);
            FillLists();
        });
    }
    connect(m_cbDatabase, &QCheckBox::toggled, this, [this](bool checked) {
        m_generation.SetDatabaseChecked(checked);
        UpdateButtons();
    });

    m_available = objectList(m_tsObjects);
    m_available->setObjectName(QStringLiteral("lvAvailableObjs"));
    m_selected = objectList(m_tsObjects);
    m_selected->setObjectName(QStringLiteral("lvSelectedObjs"));
    m_btnAdd = new QPushButton(QStringLiteral("Add >>"), m_tsObjects);
    m_btnRemove = new QPushButton(QStringLiteral("Remove <<"), m_tsObjects);
    connect(m_btnAdd, &QPushButton::clicked, this, [this] { MoveItem(true); });
    connect(m_btnRemove, &QPushButton::clicked, this, [this] { MoveItem(false); });
    connect(m_available, &QTreeWidget::itemSelectionChanged, this, &TfrmScript::UpdateButtons);
    connect(m_selected, &QTreeWidget::itemSelectionChanged, this, &TfrmScript::UpdateButtons);
    connect(m_available, &QTreeWidget::itemDoubleClicked, this, [this] { MoveItem(true); });
    connect(m_selected, &QTreeWidget::itemDoubleClicked, this, [this] { MoveItem(false); });

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnAdd);
    buttons->addWidget(m_btnRemove);
    buttons->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Available Objects")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Selected Objects")), 0, 2);
    lists->addWidget(m_available, 1, 0);
    lists->addLayout(buttons, 1, 1);
    lists->addWidget(m_selected, 1, 2);
    auto* objectsPage = new QVBoxLayout(m_tsObjects);
    objectsPage->addWidget(group);
    objectsPage->addLayout(lists, 1);

    m_memo = new editor::SqlEditor(m_tsSQLScript);
    m_memo->setObjectName(QStringLiteral("PlusMemo"));
    m_memo->setReadOnly(true);
    auto* scriptPage = new QVBoxLayout(m_tsSQLScript);
    scriptPage->setContentsMargins(0, 0, 0, 0);
    scriptPage->addWidget(m_memo);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->hide();
    Body()->addWidget(m_pages, 1);
    Body()->addWidget(m_progress);

    // Each switch to the script page generates afresh from the current choice.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_pages->widget(index) == m_tsSQLScript && !Generate())
            Error().Show();
    });
    ResetWindow();
}

void TfrmScript::SetConnection(const TRegisteredConnection& connection)
{
    connection.AssignTo(m_connection);
    // Only version code 16 shows the All Functions box. The generation gets the same code, so its
    // loading skips functions whenever the box is hidden.
    const bool functions = connection.ServerVersion() == 16;
    m_generation.SetVersionCode(connection.ServerVersion());
    m_cbAll.value(ObjectKind::UserDefinedFunction)->setVisible(functions);
}

bool TfrmScript::Prepare(TfrmMain& main)
{
    Error().Clear();
    std::unique_ptr<shell::ServerBrowser> server;
    try {
        // A thrown exception and a null session both become "Cannot init SQL Server". In the null
        // case the reason is taken from the main window's error.
        server = main.CreateServerSession(m_connection);
    } catch (...) {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot init SQL Server. %s"), {CurrentExceptionMessage()}));
        return false;
    }
    if (!server) {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot init SQL Server. %s"), {main.Error().Message}));
        return false;
    }
    return PrepareWith(std::move(server));
}

bool TfrmScript::PrepareWith(std::unique_ptr<shell::ServerBrowser> server)
{
    Error().Clear();
    m_server = std::move(server);
    // No server gives the reason "No session". A session without the named database gives the
    // session's own error message.
    TSQLServer* session = m_server ? m_server->Session() : nullptr;
    const auto database = session ? session->FindDatabase(m_databaseName) : nullptr;
    if (!database) {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot init SQL Server. %s"),
                                                           {session ? session->ErrorMessage() : QStringLiteral("No session")}));
        return false;
    }
    m_generation.SetDatabase(database->context());
    // ResetWindow clears the controls, and LoadAvailableObjects clears the lists and checked
    // kinds, so the window and the generation start out in agreement.
    ResetWindow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = m_generation.LoadAvailableObjects();
    QApplication::restoreOverrideCursor();
    // Even after a load failure the lists are redrawn and the title is set. The caller gets false
    // with the generation's message.
    if (!loaded)
        Error().SetError(ErrorCode::Failure, m_generation.Error().Message);
    FillLists();
    // The server and database names are joined with a backslash, as in "Generate SQL Script -
    // SRV\Sales".
    setWindowTitle(QStringLiteral("Generate SQL Script - %1\\%2").arg(m_server->ServerName(), m_databaseName));
    return loaded;
}

void TfrmScript::ResetWindow()
{
    // Blocking signals keeps the page change from running generation.
    m_pages->blockSignals(true);
    m_pages->setCurrentWidget(m_tsObjects);
    m_pages->blockSignals(false);
    m_memo->setPlainText(QString());
    // Boxes are unchecked with signals blocked so their handlers do not move items between the
    // generation's lists. Only the controls are reset here.
    for (QCheckBox* box : m_cbAll) {
        const QSignalBlocker blocker(box);
        box->setChecked(false);
    }
    {
        const QSignalBlocker blocker(m_cbDatabase);
        m_cbDatabase->setChecked(false);
    }
    m_cbDatabase->setFocus();
    UpdateButtons();
}

void TfrmScript::FillLists()
{
    fillList(m_available, m_generation.Available());
    fillList(m_selected, m_generation.Selected());
    UpdateButtons();
}

void TfrmScript::UpdateButtons()
{
    btnOk()->setEnabled(m_generation.CanGenerate());
    // A button is enabled only when its list's current item is also selected. A current item can
    // remain after its selection is cleared.
    m_btnAdd->setEnabled(m_available->currentItem() && m_available->currentItem()->isSelected());
    m_btnRemove->setEnabled(m_selected->currentItem() && m_selected->currentItem()->isSelected());
}

void TfrmScript::MoveItem(bool add)
{
    QTreeWidget* list = add ? m_available : m_selected;
    QTreeWidgetItem* item = list->currentItem();
    // A button press or double-click with nothing selected only beeps.
    if (!item || !item->isSelected()) {
        QApplication::beep();
        return;
    }
    // The row index equals the item's index in the generation's list, because fillList adds the
    // rows in list order.
    const int index = list->indexOfTopLevelItem(item);
    if (add)
        m_generation.Add(index);
    else
        m_generation.Remove(index);
    FillLists();
}

bool TfrmScript::Generate()
{
    Error().Clear();
    m_memo->setPlainText(QString());
    m_lastProgressMaximum = 0;
    const int count = int(m_generation.Selected().size());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The bar appears only for more than one selected object; with three objects its range is 0 to
    // 3. The database box is not counted.
    if (count > 1) {
        m_progress->setRange(0, count);
        m_progress->setValue(0);
        m_progress->show();
        m_lastProgressMaximum = count;
    }
    QString script;
    const bool ok = m_generation.Generate(script, [this, count](int done) {
        // the generation runs on this thread: paint the bar now rather than when it is over
        if (count > 1) {
            m_progress->setValue(done);
            m_progress->repaint();
        }
    });
    // On failure the editor ends up empty, because TScriptGeneration::Generate clears the script
    // and assigns it only after a complete run.
    m_memo->setPlainText(script);
    m_memo->moveCursor(QTextCursor::Start);
    m_progress->reset();
    m_progress->hide();
    QApplication::restoreOverrideCursor();
    if (!ok)
        Error().SetError(ErrorCode::Failure, m_generation.Error().Message);
    return ok;
}

bool TfrmScript::SaveScript()
{
    // The first save offers the home folder. Later saves from this dialog start in the folder of
    // the last saved file.
    const QString path = ChooseSaveFile(m_saveFolder.isEmpty() ? QDir::homePath() : m_saveFolder);
    if (path.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    bool saved = file.open(QIODevice::WriteOnly);
    if (saved) {
        file.write(m_memo->toPlainText().toUtf8());
        saved = file.commit();
    }
    QApplication::restoreOverrideCursor();
    if (!saved) {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot save script file: %s"), {file.errorString()}));
        Error().Show();
        return false;
    }
    m_saveFolder = QFileInfo(path).absolutePath();
    return true;
}

void TfrmScript::accept()
{
    // From the Objects page, OK generates first. From the script page, the text shown is saved as
    // is, since opening that page already generated it.
    if (m_pages->currentWidget() == m_tsObjects && !Generate()) {
        Error().Show();
        return;
    }
    // Cancelling the file dialog keeps the window open.
    if (SaveScript())
        QDialog::accept();
}

bool OpenScriptWindow(TfrmMain& main, const TRegisteredConnection& connection, const QString& database)
{
    // The dialog lives on the stack, so its server session ends when the function returns.
    TfrmScript window(&main);
    window.SetConnection(connection);
    window.SetDatabase(database);
    // A failed prepare passes the window's message to the main window's error and shows no dialog.
    if (!window.Prepare(main)) {
        main.Error().SetError(ErrorCode::Failure, window.Error().Message);
        return false;
    }
    // A failure to apply the editor settings does not stop the window; the main window's error is
    // cleared instead.
    if (!main.ApplyEditorSettings(window.PlusMemo(), true))
        main.Error().Clear();
    window.exec();
    return true;
}

} // namespace tessaly
