/*
 * Builds the import dialog and runs a bulk copy of a delimited file into the table chosen in a
 * server manager. The constructor lays out the target labels, the file rows and the numeric
 * options, and SetManager or SetTarget fills the target and stores the database and table in
 * m_bulkCopy. Apply copies every control into m_bulkCopy, then RunOnWorker first sets up the
 * progress bar and the sinks and then runs TDataImport. The import's events pass through
 * QueuedBulkCopySink to TZanBulkCopySink, which moves the bar and keeps the last batch message for
 * the closing report. OpenImportDialog sets the bulk-copy flag before ConnectFor and only then
 * shows the dialog.
 */
#include "export/import_dialog.h"

#include <optional>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include "export/data_import.h"
#include "foundation/message_box.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"
#include "shell/progress_form.h"
#include "shell/server_browser.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// Hands the import's events from its worker to the GUI thread, queued on `context`.
class QueuedBulkCopySink : public IZanBulkCopySink {
public:
    // Holds a reference to the target, so the target must outlive this object and every call it
    // queues.
    QueuedBulkCopySink(IZanBulkCopySink& target, QObject* context) : m_target(target), m_context(context) {}
    void RowsCopied(const QString& message, int rows) override
    {
        // The message and count are captured by value, since the queued call runs after this one
        // returns; `this` is captured too, so this object must still exist when the call runs on
        // `context`'s thread.
        QMetaObject::invokeMethod(m_context, [this, message, rows] { m_target.RowsCopied(message, rows); }, Qt::QueuedConnection);
    }
    void BatchImported(const QString& message) override
    {
        QMetaObject::invokeMethod(m_context, [this, message] { m_target.BatchImported(message); }, Qt::QueuedConnection);
    }

private:
    IZanBulkCopySink& m_target;
    QObject* m_context;
};

QSpinBox* NumberBox(QWidget* parent, int minimum, int value)
{
    auto* box = new QSpinBox(parent);
    // The upper bound is shared by every numeric option; only the lower bound differs, e.g. 0 for
    // the last row so that it can mean the file's end.
    box->setRange(minimum, 999999999);
    box->setValue(value);
    return box;
}

} // namespace

void TZanBulkCopySink::RowsCopied(const QString& message, int rows)
{
    if (m_progress) {
        // Clamped to the range set in Apply: with a range of 0..100 a count of 150 shows 100, and
        // with the open-ended range 0..0 the value stays 0.
        m_progress->ProgressBar()->setValue(std::min(rows, m_progress->ProgressBar()->maximum()));
        m_progress->SetLabel(message);
        m_progress->repaint();
    }
    // Emitted only after the bar and label have been updated and repainted.
    if (m_dialog)
        emit m_dialog->RowsCopiedShown(rows);
}

void TZanBulkCopySink::BatchImported(const QString& message)
{
    // The dialog keeps the message; Apply shows it instead of the row count when it is not empty.
    if (m_dialog)
        m_dialog->SetCompletionMessage(message);
}

TfrmImportData::TfrmImportData(QWidget* parent) : TfrmSQLServerEventsDialog(parent)
{
    setObjectName(QStringLiteral("frmImportData"));
    setWindowTitle(QStringLiteral("Import Data"));

    auto* target = new QFormLayout;
    m_lblServer = new QLabel(this);
    m_lblDatabase = new QLabel(this);
    m_lblTable = new QLabel(this);
    target->addRow(QStringLiteral("Server:"), m_lblServer);
    target->addRow(QStringLiteral("Database:"), m_lblDatabase);
    target->addRow(QStringLiteral("Table:"), m_lblTable);
    Body()->addLayout(target);

    auto* files = new QGroupBox(QStringLiteral("Files"), this);
    auto* filesLayout = new QFormLayout(files);
    // Builds one file row: an edit, a browse button whose hint is split at '|' into tool tip and
    // status tip, and a label whose buddy is the edit, so that its mnemonic focuses the edit.
    auto fileRow = [&](const QString& caption, QLineEdit*& edit, const QString& hint, const QString& title, int filterIndex) {
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(files);
        auto* button = new QToolButton(files);
        button->setText(QStringLiteral("..."));
        button->setToolTip(hint.section(u'|', 0, 0));
        button->setStatusTip(hint.section(u'|', 1));
        row->addWidget(edit, 1);
        row->addWidget(button);
        auto* label = new QLabel(caption, files);
        label->setBuddy(edit);
        filesLayout->addRow(label, row);
        QLineEdit* target = edit;
        connect(button, &QToolButton::clicked, this, [this, target, title, filterIndex] {
            // Filter index 0 follows the data type: Comma Delimited picks filter 1 (*.csv) and Tab
            // Delimited filter 2 (*.txt); the log and error rows pass 2 directly.
            const int index = filterIndex == 0 ? (m_cbFileType->currentIndex() == 0 ? 1 : 2) : filterIndex;
            Choose(target, title, index);
        });
        // Trims on leaving the edit, but calls setText only when trimming changes something, so
        // textChanged is not emitted needlessly.
        connect(edit, &QLineEdit::editingFinished, this, [target] {
            if (target->text() != target->text().trimmed())
                target->setText(target->text().trimmed());
        });
    };
    // Index 0 is comma and index 1 is tab; Apply and the data file's browse button both rely on
    // that order.
    m_cbFileType = new QComboBox(files);
    m_cbFileType->addItems({QStringLiteral("Comma Delimited"), QStringLiteral("Tab Delimited")});
    fileRow(QStringLiteral("&Data File"), m_dataFile, QStringLiteral("Select Data File|Select data file"),
            QStringLiteral("Select Data Source File"), 0);
    filesLayout->addRow(QStringLiteral("Data &Type"), m_cbFileType);
    fileRow(QStringLiteral("&Log File"), m_logFile, QStringLiteral("Select Log File|Select log file"), QStringLiteral("Select Log File"), 2);
    fileRow(QStringLiteral("&Error File"), m_errorFile, QStringLiteral("Select Error File|Select error file"),
            QStringLiteral("Select Error File"), 2);
    Body()->addWidget(files);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsLayout = new QFormLayout(options);
    // Minimums: first row, rows per batch and maximum errors start at 1, while the last row
    // accepts 0.
    m_firstRow = NumberBox(options, 1, 1);
    m_lastRow = NumberBox(options, 0, 1);
    m_lastRow->setSpecialValueText(QStringLiteral("end")); // 0: to the end of the file
    m_lastRow->setToolTip(QStringLiteral("0 (shown as \"end\") loads to the end of the file"));
    m_rowsPerBatch = NumberBox(options, 1, 1);
    m_maxErrors = NumberBox(options, 1, 10);
    m_includeIdentity = new QCheckBox(QStringLiteral("Include &Identity Values"), options);
    m_truncateLog = new QCheckBox(QStringLiteral("Truncate Lo&g"), options);
    optionsLayout->addRow(QStringLiteral("&First Row"), m_firstRow);
    optionsLayout->addRow(QStringLiteral("Last &Row"), m_lastRow);
    optionsLayout->addRow(QStringLiteral("Rows &Per Batch"), m_rowsPerBatch);
    optionsLayout->addRow(QStringLiteral("&Maximum Errors"), m_maxErrors);
    optionsLayout->addRow(m_includeIdentity);
    optionsLayout->addRow(m_truncateLog);
    Body()->addWidget(options);

    // Only the data file decides whether OK is enabled, matching CanApply.
    connect(m_dataFile, &QLineEdit::textChanged, this, &TfrmImportData::UpdateOkButton);
    // Default chooser: filterIndex is 1-based into the ';;'-separated list, so 2 picks the second
    // entry; an index past the list leaves the selected filter empty.
    ChooseFile = [this](const QString& title, const QString& folder, const QString& filters, int filterIndex) {
        QString selected = filters.split(QStringLiteral(";;")).value(filterIndex - 1);
        return QFileDialog::getOpenFileName(this, title, folder, filters, &selected);
    };
}

void TfrmImportData::SetManager(TfrmManager* manager)
{
    TfrmSQLServerEventsDialog::SetManager(manager);
    if (!manager)
        return;
    // A manager without a tree view or without a selected node leaves the table name empty.
    const QTreeWidgetItem* node = manager->TreeView() ? manager->TreeView()->currentItem() : nullptr;
    SetTarget(manager->Connection().ServerName(), manager->CurrentDatabaseName(), node ? node->text(0) : QString());
}

void TfrmImportData::SetTarget(const QString& server, const QString& database, const QString& table)
{
    m_lblServer->setText(server);
    m_lblDatabase->setText(database);
    m_lblTable->setText(table);
    // The server is only displayed; the database and table go into the bulk-copy settings that
    // Apply uses.
    m_bulkCopy.DatabaseName = database;
    m_bulkCopy.TableName = table;
}

bool TfrmImportData::CanApply() const
{
    // A data file of only spaces counts as empty.
    return !m_dataFile->text().trimmed().isEmpty();
}

void TfrmImportData::Choose(QLineEdit* edit, const QString& title, int filterIndex)
{
    TfrmMain* main = TfrmMain::Instance();
    const QString folder = main ? main->AppOptions().WorkingDir : QString();
    // The filter string has three entries; the 1-based indexes 1 and 2 choose between the first
    // two.
    const QString chosen =
        ChooseFile(title, folder, QStringLiteral("Comma Separated Value Files (*.csv);;Text Files (*.txt);;All Files (*)"), filterIndex).trimmed();
    // A cancelled file dialog returns an empty name and leaves the edit and the working folder
    // unchanged.
    if (chosen.isEmpty())
        return;
    edit->setText(chosen);
    // The chosen file's folder becomes the start folder of the next browse.
    if (main)
        main->AppOptions().WorkingDir = QFileInfo(chosen).absolutePath();
    edit->setFocus();
}

bool TfrmImportData::Apply()
{
    Error().Clear();
    const QString file = m_dataFile->text().trimmed();
    // Returns true without importing when there is no file or no session, and likewise when the
    // question below is not answered Yes; no error is set in these cases.
    if (file.isEmpty() || !Session())
        return true;
    if (AskQuestion(QStringLiteral("Import data file '") + file + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return true;
    if (Manager())
        Manager()->SetProcessingText(QStringLiteral("Importing ..."));

    m_bulkCopy.DataFilePath = file;
    // Combo index 1 is Tab Delimited; any other index is treated as comma.
    m_bulkCopy.DataFileType = m_cbFileType->currentIndex() == 1 ? TZanBulkCopy::TabDelimited : TZanBulkCopy::CommaDelimited;
    m_bulkCopy.LogFilePath = m_logFile->text().trimmed();
    m_bulkCopy.ErrorFilePath = m_errorFile->text().trimmed();
    m_bulkCopy.FirstRow = m_firstRow->value();
    // 0 here is the 'end' choice, which the progress setup below treats as an unknown total.
    m_bulkCopy.LastRow = m_lastRow->value();
    m_bulkCopy.RowsPerBatch = m_rowsPerBatch->value();
    m_bulkCopy.MaximumErrorsBeforeAbort = m_maxErrors->value();
    m_bulkCopy.IncludeIdentityValues = m_includeIdentity->isChecked();
    m_bulkCopy.TruncateLog = m_truncateLog->isChecked();

    TDataImport import;
    TSQLServer* session = Session();
    // Both sinks are built inside the setup step, once the progress form exists; sink is declared
    // first because queued refers to it and must be destroyed before it.
    std::optional<TZanBulkCopySink> sink;
    std::optional<QueuedBulkCopySink> queued;
    const bool ok = RunOnWorker(
        QStringLiteral("Import Data File"),
        [&](TfrmProgress& progress) {
            // the rows the file's range holds; to the end of the file the bar only shows activity
            const int rows = m_bulkCopy.LastRow == 0 ? 0 : m_bulkCopy.LastRow - m_bulkCopy.FirstRow + 1;
            // Example: rows 1 to 100 give a 0..100 bar; last row 0 gives 0..0, which QProgressBar
            // shows as busy; a last row below the first gives a negative count, raised to 0.
            progress.ProgressBar()->setRange(0, std::max(rows, 0));
            progress.ProgressBar()->setValue(0);
            sink.emplace(&progress, this);
            // Events are queued onto the progress form's thread and only there handed to sink.
            queued.emplace(*sink, &progress);
        },
        [&] { return import.Run(*session, m_bulkCopy, &*queued); });
    // Processing is switched off whether or not the import succeeded.
    if (Manager())
        Manager()->SetProcessing(false);
    if (!ok) {
        // The reason is the import's own error message passed through ReasonWithoutStop before the
        // format adds the final period.
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot import data file '%s'. %s."),
                                                           {file, ReasonWithoutStop(import.ErrorMessage())}));
        return false;
    }
    // Prefers the last batch message from BatchImported; otherwise it reports RowsImported from
    // the bulk-copy settings.
    ShowMessageBox(MessageBoxKind::Information, CompletionMessage().isEmpty()
                                                    ? QStringLiteral("Total row(s) imported: %1").arg(m_bulkCopy.RowsImported)
                                                    : CompletionMessage());
    return true;
}

void OpenImportDialog(TfrmManager& manager)
{
    // A modal dialog on the stack, parented to the manager and destroyed when this function
    // returns.
    TfrmImportData dialog(&manager);
    dialog.SetManager(&manager);
    const TRegisteredConnection connection = manager.Connection();
    // The flag is set before ConnectFor opens the dialog's session; without a main window it is
    // not set.
    if (TfrmMain* main = TfrmMain::Instance())
        main->BulkCopyNextSession = true;
    // On failure the dialog's error is shown and the dialog is never opened.
    if (!dialog.ConnectFor(&connection)) {
        dialog.Error().Show();
        return;
    }
    dialog.exec();
}

} // namespace tessaly
