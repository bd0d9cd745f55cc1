/*
 * A child window that creates a new database, or alters the files of an existing one, on a SQL
 * Server session. Open reads the server's root folder and, when the version code is 16 or more,
 * the list of collations. It then either loads an existing database or stays in New mode.
 * TDatabaseFilesModel holds the file lists. FillGrid and ShowFileProperties copy the model into
 * two grids and a properties panel under the m_filling guard, and GridEdited and PanelChanged
 * write user edits back. CreateDatabase and AlterDatabase send the model to the session, then
 * reload the database so the window shows the server's result.
 */
#include "designers/database_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "platform/dmo/db_files.h"
#include "platform/dmo/quoting.h"
#include "server/sql_server.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// Column order of the data grid. The log grid shares the first three columns and has no file group
// column.
enum DataColumn { ColIcon = 0, ColName = 1, ColSize = 2, ColGroup = 3, ColLocation = 4 };

// The log grid has no file group: its location is the fourth column.
int LocationColumn(bool log)
{
    return log ? 3 : ColLocation;
}

} // namespace

TfrmDatabase::TfrmDatabase(TTabSheetMDIParent* frame, const TRegisteredConnection& connection)
    : TfrmSQLServerChild(frame, connection, QStringLiteral("Database"))
{
    setObjectName(QStringLiteral("frmDatabase"));
    BuildForm();
    BuildActions();
    UpdateActions();
}

TfrmDatabase::~TfrmDatabase() = default;

TSQLServer* TfrmDatabase::Session() const
{
    // A session set on the window itself takes precedence over the server's session; without
    // either, the result is null.
    if (m_session)
        return m_session;
    return Server() ? Server()->Session() : nullptr;
}

void TfrmDatabase::BuildForm()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_pages = new QTabWidget(central);
    auto* databasePage = new QWidget;
    auto* databaseLayout = new QVBoxLayout(databasePage);
    auto* head = new QFormLayout;
    m_name = new QLineEdit(databasePage);
    m_name->setObjectName(QStringLiteral("DbName"));
    head->addRow(QStringLiteral("Name"), m_name);
    m_collations = new QComboBox(databasePage);
    m_collations->setObjectName(QStringLiteral("cbCollations"));
    m_collationLabel = new QLabel(QStringLiteral("Collation"), databasePage);
    head->addRow(m_collationLabel, m_collations);
    databaseLayout->addLayout(head);
    m_dataGrid = new QTableWidget(0, 5, databasePage);
    m_dataGrid->setObjectName(QStringLiteral("grdDataFiles"));
    m_dataGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("File Name"), QStringLiteral("Initial Size (MB)"),
                                           QStringLiteral("File Group"), QStringLiteral("Location")});
    databaseLayout->addWidget(m_dataGrid, 1);
    m_pages->addTab(databasePage, QStringLiteral("Database"));
    auto* logPage = new QWidget;
    auto* logLayout = new QVBoxLayout(logPage);
    m_logGrid = new QTableWidget(0, 4, logPage);
    m_logGrid->setObjectName(QStringLiteral("grdLogFiles"));
    m_logGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("File Name"), QStringLiteral("Initial Size (MB)"), QStringLiteral("Location")});
    logLayout->addWidget(m_logGrid, 1);
    m_pages->addTab(logPage, QStringLiteral("Transaction Log"));
    // Each grid selects one whole row at a time, so currentRow is the file that the panel and the
    // Delete action work on.
    for (QTableWidget* grid : {m_dataGrid, m_logGrid}) {
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->verticalHeader()->hide();
        grid->setColumnWidth(0, 24);
        grid->setColumnWidth(1, 140);
        grid->horizontalHeader()->setStretchLastSection(true);
    }
    layout->addWidget(m_pages, 1);

    m_panel = new QGroupBox(QStringLiteral("File Properties"), central);
    auto* panel = new QHBoxLayout(m_panel);
    m_autoGrow = new QCheckBox(QStringLiteral("Automatically Grow"), m_panel);
    m_autoGrow->setChecked(true);
    panel->addWidget(m_autoGrow, 0, Qt::AlignTop);
    m_growthGroup = new QGroupBox(QStringLiteral("File Growth"), m_panel);
    auto* growth = new QGridLayout(m_growthGroup);
    m_growMB = new QRadioButton(QStringLiteral("Megabytes"), m_growthGroup);
    m_growMBValue = new QSpinBox(m_growthGroup);
    // These ranges keep growth at 1 MB or 1 percent at least, and a restricted maximum at 2 MB at
    // least.
    m_growMBValue->setRange(1, 999999999);
    m_growPercent = new QRadioButton(QStringLiteral("Percent"), m_growthGroup);
    m_growPercent->setChecked(true);
    m_growPercentValue = new QSpinBox(m_growthGroup);
    m_growPercentValue->setRange(1, 100);
    m_growPercentValue->setValue(10);
    growth->addWidget(m_growMB, 0, 0);
    growth->addWidget(m_growMBValue, 0, 1);
    growth->addWidget(m_growPercent, 1, 0);
    growth->addWidget(m_growPercentValue, 1, 1);
    panel->addWidget(m_growthGroup);
    m_maxGroup = new QGroupBox(QStringLiteral("Maximum File Size"), m_panel);
    auto* maximum = new QGridLayout(m_maxGroup);
    m_unrestricted = new QRadioButton(QStringLiteral("Unrestricted File Growth"), m_maxGroup);
    m_unrestricted->setChecked(true);
    m_restricted = new QRadioButton(QStringLiteral("Restrict File Growth (MB)"), m_maxGroup);
    m_maxSize = new QSpinBox(m_maxGroup);
    m_maxSize->setRange(2, 999999999);
    maximum->addWidget(m_unrestricted, 0, 0, 1, 2);
    maximum->addWidget(m_restricted, 1, 0);
    maximum->addWidget(m_maxSize, 1, 1);
    panel->addWidget(m_maxGroup);
    layout->addWidget(m_panel);
    setCentralWidget(central);

    m_filesPanel = new QLabel(this);
    statusBar()->addWidget(m_filesPanel);

    // textEdited is not emitted by setText, so LoadDatabase putting the name in the box never
    // renames files.
    connect(m_name, &QLineEdit::textEdited, this, &TfrmDatabase::NameEdited);
    // Switching tabs changes which grid CurrentFile reads, so the panel and actions are refreshed.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        ShowFileProperties();
        UpdateActions();
    });
    // cellChanged also fires for changes made by code. GridEdited ignores these through m_filling,
    // and FillGrid also blocks the grid's signals.
    connect(m_dataGrid, &QTableWidget::cellChanged, this, [this](int row, int column) { GridEdited(false, row, column); });
    connect(m_logGrid, &QTableWidget::cellChanged, this, [this](int row, int column) { GridEdited(true, row, column); });
    for (QTableWidget* grid : {m_dataGrid, m_logGrid})
        connect(grid, &QTableWidget::itemSelectionChanged, this, [this] {
            ShowFileProperties();
            UpdateActions();
        });
    // Every panel control leads to PanelChanged, which compares the panel with the current file
    // and writes only the differences.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{m_autoGrow, m_growMB, m_growPercent, m_unrestricted, m_restricted})
        connect(button, &QAbstractButton::toggled, this, [this] { PanelChanged(); });
    for (QSpinBox* spin : {m_growMBValue, m_growPercentValue, m_maxSize})
        connect(spin, &QSpinBox::valueChanged, this, [this] { PanelChanged(); });
}

void TfrmDatabase::BuildActions()
{
    m_actCreate = new QAction(QStringLiteral("Create Database"), this);
    SetHint(m_actCreate, QStringLiteral("Create Database|Create new database"));
    m_actCreate->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    m_actAlter = new QAction(QStringLiteral("Alter Database"), this);
    SetHint(m_actAlter, QStringLiteral("Alter Database|Alter database properties"));
    m_actAlter->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    m_actAdd = new QAction(QStringLiteral("Add File"), this);
    m_actAdd->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    m_actDelete = new QAction(QStringLiteral("Delete File"), this);
    m_actDelete->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    const QList<QAction*> actions{m_actCreate, m_actAlter, m_actAdd, m_actDelete};
    // The shortcuts work only while focus is inside this window or its children.
    for (QAction* action : actions)
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions(actions);
    auto* toolBar = addToolBar(QStringLiteral("Database"));
    toolBar->setMovable(false);
    toolBar->addActions(actions);
    menuBar()->addMenu(QStringLiteral("&Tools"))->addActions(actions);
    // The grids' context menus offer Add and Delete, whose hints UpdateActions switches between
    // data and log files.
    for (QTableWidget* grid : {m_dataGrid, m_logGrid}) {
        grid->setContextMenuPolicy(Qt::ActionsContextMenu);
        grid->addActions({m_actAdd, m_actDelete});
    }
    connect(m_actCreate, &QAction::triggered, this, [this] { CreateDatabase(); });
    connect(m_actAlter, &QAction::triggered, this, [this] { AlterDatabase(); });
    connect(m_actAdd, &QAction::triggered, this, [this] { AddFile(); });
    connect(m_actDelete, &QAction::triggered, this, [this] { DeleteFile(); });
}

bool TfrmDatabase::Open(const QString& database)
{
    Error().Clear();
    TSQLServer* session = Session();
    if (!session) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Server is not connected."));
        return false;
    }
    if (!session->GetSQLRootPath(m_serverFolder)) {
        Error().SetError(ErrorCode::Failure, session->ErrorMessage());
        return false;
    }
    m_model.SetDataFolder(dmo::JoinServerPath(m_serverFolder, QStringLiteral("Data")));
    // Collations are offered only when VersionCode is 16 or more. Otherwise the label and box stay
    // hidden, and CreateDatabase sends no collation.
    const bool collations = session->VersionCode() >= 16;
    m_collationLabel->setVisible(collations);
    m_collations->setVisible(collations);
    if (collations) {
        // The collation box is rebuilt with its signals blocked.
        const QSignalBlocker block(m_collations);
        m_collations->clear();
        try {
            auto master = session->FindDatabase(QStringLiteral("master"));
            auto rows = master->ExecuteWithResults(QStringLiteral("SELECT name FROM ::fn_helpcollations() ORDER BY name"));
            // The empty first entry stands for no collation chosen. LoadDatabase selects it when
            // the server reports an empty collation.
            m_collations->addItem(QString());
            // The result rows are read from 1 up to Rows(), with the name in column 1.
            for (int row = 1; row <= rows.Rows(); ++row)
                m_collations->addItem(rows.GetColumnString(row, 1));
        } catch (...) {
            Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get collations list. %s"), {CurrentExceptionMessage()}));
            return false;
        }
    }
    // A non-empty name opens that database in Existing mode. An empty one leaves New mode, with no
    // files until a name is typed.
    if (!database.isEmpty())
        return LoadDatabase(database);
    m_mode = Mode::New;
    SetTitle(QStringLiteral("New Database"));
    UpdateActions();
    return true;
}

bool TfrmDatabase::LoadDatabase(const QString& name)
{
    Error().Clear();
    TSQLServer* session = Session();
    auto found = session->FindDatabase(name);
    if (!found) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot find database '") + name + QStringLiteral("'."));
        return false;
    }
    // isVisible is false while the window is not yet shown, so the version is tested as well.
    if (m_collations->isVisible() || session->VersionCode() >= 16) {
        try {
            // asked from master: a window left in the database would keep a restore from getting it alone
            const QString collation = session->FindDatabase(QStringLiteral("master"))
                                          ->ExecuteWithResults(QStringLiteral("SELECT convert(sysname, DATABASEPROPERTYEX(%1, 'Collation'))")
                                                                   .arg(dmo::QuoteString(name)))
                                          .GetColumnString(1, 1);
            // MatchFixedString compares without regard to case. A non-empty collation that is not
            // listed fails the load; an empty one gives -1, which qMax turns into the blank entry.
            const int index = m_collations->findText(collation, Qt::MatchFixedString);
            if (index < 0 && !collation.isEmpty()) {
                Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot find collation '") + collation + QStringLiteral("'."));
                return false;
            }
            m_collations->setCurrentIndex(qMax(0, index));
        } catch (...) {
            // a server that cannot say its collation leaves the box empty
        }
    }
    // The model is cleared before the session fills it, so a reload replaces the files instead of
    // appending to them.
    m_model.Clear();
    if (!session->GetDatabaseFiles(name, m_model.Files().DataFiles, m_model.Files().LogFiles)) {
        Error().SetError(ErrorCode::Failure, session->ErrorMessage());
        return false;
    }
    m_mode = Mode::Existing;
    // The name as FindDatabase returns it is preferred; the requested name is used only when that
    // is empty.
    m_databaseName = found->Name.isEmpty() ? name : found->Name;
    {
        const QSignalBlocker block(m_name);
        m_name->setText(m_databaseName);
    }
    // An existing database's name and collation are fixed here; only its files can be altered.
    m_name->setReadOnly(true);
    m_collations->setEnabled(false);
    m_windowModified = false;
    SetTitle(m_databaseName);
    FillGrids();
    return true;
}

void TfrmDatabase::NameEdited(const QString& text)
{
    if (m_mode != Mode::New)
        return;
    m_model.DatabaseNameChanged(text);
    m_windowModified = true;
    FillGrids();
}

void TfrmDatabase::FillGrids()
{
    FillGrid(false);
    FillGrid(true);
    ShowFileProperties();
    UpdateActions();
}

bool TfrmDatabase::CellEditable(const TDbZanFile& file, int column, bool log) const
{
    if (column == ColIcon)
        return false;
    // In New mode every cell except the icon is editable. For an existing database, files added
    // now are fully editable, while files already on the server allow only the size to change. For
    // example, an existing log file's location is read-only, but a new one's is editable.
    if (m_mode == Mode::New || file.New)
        return true;
    (void)log;
    return column == ColSize;
}

void TfrmDatabase::FillGrid(bool log)
{
    QTableWidget* grid = log ? m_logGrid : m_dataGrid;
    // The current row is remembered and clamped after refilling. For example, row 3 in a list that
    // now has 3 rows selects row 2, and no current row (-1) selects row 0.
    const int current = grid->currentRow();
    m_filling = true;
    // Blocking the grid also silences its selection signals, which is why FillGrids calls
    // ShowFileProperties and UpdateActions itself afterwards.
    const QSignalBlocker block(grid);
    const int count = log ? int(m_model.Files().LogFiles.size()) : int(m_model.Files().DataFiles.size());
    grid->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const TDbZanFile& file = log ? static_cast<const TDbZanFile&>(*m_model.Files().LogFiles[row])
                                     : static_cast<const TDbZanFile&>(*m_model.Files().DataFiles[row]);
        // Size shows the number the file holds, under the "Initial Size (MB)" header.
        QStringList texts{QString(), file.Name(), QString::number(file.Size())};
        if (!log)
            texts << static_cast<const TDbDataFile&>(file).FileGroup();
        texts << file.Location();
        for (int column = 0; column < texts.size(); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (CellEditable(file, column, log))
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            grid->setItem(row, column, item);
        }
        // The primary data file is marked with "*" in the icon column.
        if (!log && static_cast<const TDbDataFile&>(file).PrimaryFile)
            grid->item(row, ColIcon)->setText(QStringLiteral("*"));
    }
    if (count > 0)
        grid->selectRow(qBound(0, current, count - 1));
    m_filling = false;
}

// A cell edit writes back into its file; a new name renames the physical file too.
void TfrmDatabase::GridEdited(bool log, int row, int column)
{
    if (m_filling)
        return;
    QTableWidget* grid = log ? m_logGrid : m_dataGrid;
    TDbZanFile* file = log ? static_cast<TDbZanFile*>(m_model.Files().LogFiles.at(row).get())
                           : static_cast<TDbZanFile*>(m_model.Files().DataFiles.at(row).get());
    const QString text = grid->item(row, column)->text().trimmed();
    // A blank name, group or location is ignored, and a size that is not a positive integer is
    // dropped. The queued refill then puts the file's own value back in the cell.
    if (column == ColName && !text.isEmpty()) {
        TDatabaseFilesModel::RenameFile(*file, text);
    } else if (column == ColSize) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (ok && size > 0)
            file->SetSize(size);
    } else if (!log && column == ColGroup && !text.isEmpty()) {
        static_cast<TDbDataFile*>(file)->SetFileGroup(text);
    } else if (column == LocationColumn(log) && !text.isEmpty()) {
        file->SetLocation(text);
    }
    // The refill is queued because it replaces the items of the grid whose cellChanged is still
    // being delivered; running it at once would delete the item that raised the signal.
    QMetaObject::invokeMethod(this, [this, log] {
        FillGrid(log);
        UpdateActions();
    }, Qt::QueuedConnection);
}

TDbZanFile* TfrmDatabase::CurrentFile() const
{
    // Tab 1 is the transaction log page; any other index reads the data grid.
    const bool log = m_pages->currentIndex() == 1;
    const int row = (log ? m_logGrid : m_dataGrid)->currentRow();
    if (log)
        return row >= 0 && row < int(m_model.Files().LogFiles.size()) ? m_model.Files().LogFiles[row].get() : nullptr;
    return row >= 0 && row < int(m_model.Files().DataFiles.size()) ? m_model.Files().DataFiles[row].get() : nullptr;
}

void TfrmDatabase::ShowFileProperties()
{
    const TDbZanFile* file = CurrentFile();
    // m_filling stops the setChecked and setValue calls below from reaching PanelChanged.
    m_filling = true;
    m_panel->setEnabled(file != nullptr);
    // With no current file, the disabled panel shows a default-constructed file's values.
    const TDbZanFile defaults;
    const TDbZanFile& shown = file ? *file : defaults;
    m_autoGrow->setChecked(shown.AutoGrowth());
    m_growMB->setChecked(shown.GrowthInMB());
    m_growPercent->setChecked(shown.GrowthInPercent());
    // Each spin box keeps its own unit. The box not in use shows 1 MB or 10 percent instead of a
    // value in the other unit.
    m_growMBValue->setValue(shown.GrowthInMB() && shown.Growth() > 0 ? shown.Growth() : 1);
    m_growPercentValue->setValue(shown.GrowthInPercent() && shown.Growth() > 0 ? shown.Growth() : 10);
    m_unrestricted->setChecked(shown.UnrestrictedGrowth());
    m_restricted->setChecked(shown.RestrictedGrowth());
    m_maxSize->setValue(shown.MaximumSize());
    m_growthGroup->setEnabled(shown.AutoGrowth());
    m_maxGroup->setEnabled(shown.AutoGrowth());
    m_growMBValue->setEnabled(shown.GrowthInMB());
    m_growPercentValue->setEnabled(shown.GrowthInPercent());
    m_maxSize->setEnabled(shown.RestrictedGrowth());
    m_filling = false;
}

// Only what differs from the file is written, so a file is modified only by a real change.
void TfrmDatabase::PanelChanged()
{
    if (m_filling)
        return;
    TDbZanFile* file = CurrentFile();
    if (!file)
        return;
    if (file->AutoGrowth() != m_autoGrow->isChecked()) {
        file->SetAutoGrowth(m_autoGrow->isChecked());
        // When growth is switched on, the value comes from the spin box of the file's present
        // unit; a change of unit is applied below and its value taken again.
        if (file->AutoGrowth())
            file->SetGrowth(file->GrowthInMB() ? m_growMBValue->value() : m_growPercentValue->value());
    }
    if (file->AutoGrowth()) {
        if (file->GrowthInMB() != m_growMB->isChecked())
            file->SetGrowthInMB(m_growMB->isChecked());
        const int growth = file->GrowthInMB() ? m_growMBValue->value() : m_growPercentValue->value();
        if (file->Growth() != growth)
            file->SetGrowth(growth);
        if (file->RestrictedGrowth() != m_restricted->isChecked())
            file->SetRestrictedGrowth(m_restricted->isChecked());
        if (file->RestrictedGrowth() && file->MaximumSize() != m_maxSize->value())
            file->SetMaximumSize(m_maxSize->value());
    }
    // The window counts as modified after any panel event that passes the guards, even when no
    // value differed.
    m_windowModified = true;
    // Showing the file again updates which groups and spin boxes are enabled.
    ShowFileProperties();
    UpdateActions();
}

void TfrmDatabase::UpdateActions()
{
    // The null checks let this run before BuildForm or BuildActions has made the widgets and
    // actions.
    const bool log = m_pages && m_pages->currentIndex() == 1;
    const bool named = m_name && !m_name->text().trimmed().isEmpty();
    if (!m_actCreate)
        return;
    m_actCreate->setEnabled(m_mode == Mode::New && named);
    // Alter is offered only for an existing database whose model reports a file change.
    m_actAlter->setEnabled(m_mode == Mode::Existing && m_model.AnyFileModified());
    m_actAdd->setEnabled(named);
    const QTableWidget* grid = log ? m_logGrid : m_dataGrid;
    const int row = grid->currentRow();
    QString reason;
    // Delete follows the same checks DeleteFile uses, so it is disabled on the primary data file
    // and on existing log files.
    m_actDelete->setEnabled(log ? m_model.CanDeleteLogFile(row, reason) : m_model.CanDeleteDataFile(row, reason));
    SetHint(m_actAdd, log ? QStringLiteral("Add File|Add transaction log file") : QStringLiteral("Add File|Add database file"));
    SetHint(m_actDelete, log ? QStringLiteral("Delete File|Delete new transaction log file") : QStringLiteral("Delete File|Delete data file"));
    m_dataGrid->setEnabled(!m_model.Files().DataFiles.empty());
    m_logGrid->setEnabled(!m_model.Files().LogFiles.empty());
    m_collations->setEnabled(m_mode == Mode::New && named);
    // The count is of the files on the current tab.
    m_filesPanel->setText(QStringLiteral("Files(s): %1").arg(log ? m_model.Files().LogFiles.size() : m_model.Files().DataFiles.size()));
}

void TfrmDatabase::AddFile()
{
    // No file is added before the database has a name, because the file names are built from it.
    if (m_name->text().trimmed().isEmpty())
        return;
    const bool log = m_pages->currentIndex() == 1;
    if (log)
        m_model.AddLogFile();
    else
        m_model.AddDataFile();
    m_windowModified = true;
    FillGrids();
    QTableWidget* grid = log ? m_logGrid : m_dataGrid;
    // The new file is the last row in its list and becomes the selected row.
    grid->selectRow(grid->rowCount() - 1);
}

void TfrmDatabase::DeleteFile()
{
    const bool log = m_pages->currentIndex() == 1;
    const int row = (log ? m_logGrid : m_dataGrid)->currentRow();
    QString reason;
    if (!(log ? m_model.CanDeleteLogFile(row, reason) : m_model.CanDeleteDataFile(row, reason))) {
        // An out-of-range row has no reason and shows nothing; a protected file shows why it
        // cannot be deleted.
        if (!reason.isEmpty())
            ShowMessageBox(MessageBoxKind::Error, reason);
        return;
    }
    // The location is read before deleting, for use in the question.
    const QString location = log ? m_model.Files().LogFiles[row]->Location() : m_model.Files().DataFiles[row]->Location();
    const QString question = log ? QStringLiteral("Delete the transaction log file '%1' ?") : QStringLiteral("Delete the data file '%1' ?");
    if (AskQuestion(question.arg(location), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (log)
        m_model.DeleteLogFile(row);
    else
        m_model.DeleteDataFile(row);
    m_windowModified = true;
    FillGrids();
}

// The primary file's folder must exist on the server; it is asked of the server and never made
// here, where it would be made on this machine rather than the server's.
bool TfrmDatabase::CheckDataFolder()
{
    const QString format = QStringLiteral("Cannot create database data directory. %s");
    // Only the folder of the front data file, the primary one, is checked.
    const QString folder = m_model.Files().DataFiles.empty() ? QString() : dmo::ServerFolderOf(m_model.Files().DataFiles.front()->Location());
    if (folder.trimmed().isEmpty()) {
        Error().SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Empty directory name.")}));
        return false;
    }
    bool exists = false;
    if (!Session()->ServerFolderExists(folder, exists)) {
        Error().SetError(ErrorCode::Failure, FormatMessage(format, {Session()->ErrorMessage()}));
        return false;
    }
    if (!exists) {
        Error().SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find directory '") + folder + QLatin1Char('\'')}));
        return false;
    }
    return true;
}

bool TfrmDatabase::CreateDatabase()
{
    Error().Clear();
    const QString name = m_name->text().trimmed();
    if (m_mode != Mode::New || name.isEmpty())
        return false;
    if (AskQuestion(QStringLiteral("Create new database '") + name + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    SetProcessingText(QStringLiteral("Creating ..."));
    m_dataGrid->setEnabled(false);
    m_logGrid->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The folder check runs before the create, and any failure skips the create and the reload.
    // The cursor and processing state are restored on every path.
    bool ok = CheckDataFolder();
    if (ok) {
        QStringList parameters{name};
        // The collation goes as a second parameter only while the box is visible, even when the
        // blank entry is selected.
        if (m_collations->isVisible())
            parameters << m_collations->currentText();
        ok = Session()->CreateDatabase(parameters, m_model.Files().DataFiles, m_model.Files().LogFiles);
        if (!ok)
            Error().SetError(ErrorCode::Failure, Session()->ErrorMessage());
    }
    QApplication::restoreOverrideCursor();
    SetProcessing(false);
    // A successful create reloads the database by name, which switches the window to Existing mode
    // so later changes alter it.
    if (ok)
        ok = LoadDatabase(name);
    if (!ok)
        Error().Show();
    UpdateActions();
    return ok;
}

bool TfrmDatabase::AlterDatabase()
{
    Error().Clear();
    if (m_mode != Mode::Existing)
        return false;
    if (AskQuestion(QStringLiteral("Alter database '") + m_databaseName + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    SetProcessingText(QStringLiteral("Altering ..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The whole model goes to the session, including the removed data files.
    bool ok = Session()->UpdateDatabase(m_databaseName, m_model.Files());
    if (!ok)
        Error().SetError(ErrorCode::Failure, Session()->ErrorMessage());
    QApplication::restoreOverrideCursor();
    SetProcessing(false);
    // Reloading replaces the model with the server's files, so the flags for new, modified and
    // removed files start fresh.
    if (ok)
        ok = LoadDatabase(m_databaseName);
    if (!ok)
        Error().Show();
    UpdateActions();
    return ok;
}

} // namespace tessaly
