#pragma once

#include <functional>

#include "designers/db_events_dialog.h"
#include "server/database_files.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace tessaly {

class TfrmImportData;

// The import dialog's sink: rows copied move the progress form's bar and label, a batch's message
// is kept by the dialog. Called on the GUI thread.
class TZanBulkCopySink : public IZanBulkCopySink {
public:
    TZanBulkCopySink(TfrmProgress* progress, TfrmImportData* dialog) : m_progress(progress), m_dialog(dialog) {}
    void RowsCopied(const QString& message, int rows) override;
    void BatchImported(const QString& message) override;

private:
    TfrmProgress* m_progress;
    TfrmImportData* m_dialog;
};

// Loads a delimited data file into the table selected in a server manager, through bulk copy on
// the dialog's own session. The dialog stays open after each import, so that several files can
// go into the same table in a row.
class TfrmImportData : public TfrmSQLServerEventsDialog {
    Q_OBJECT
public:
    explicit TfrmImportData(QWidget* parent = nullptr);

    // Shows the server, the manager's database and the selected table, and keeps the last two.
    void SetManager(TfrmManager* manager) override;
    // The server and table named directly (tests).
    void SetTarget(const QString& server, const QString& database, const QString& table);
    bool CanApply() const override;
    bool Apply() override;

    TZanBulkCopy& BulkCopy() { return m_bulkCopy; }
    QLineEdit* DataFile() const { return m_dataFile; }
    QComboBox* cbFileType() const { return m_cbFileType; }
    QLineEdit* LogFile() const { return m_logFile; }
    QLineEdit* ErrorFile() const { return m_errorFile; }
    QSpinBox* FirstRow() const { return m_firstRow; }
    QSpinBox* LastRow() const { return m_lastRow; }
    QSpinBox* RowsPerBatch() const { return m_rowsPerBatch; }
    QSpinBox* MaximumErrors() const { return m_maxErrors; }
    QCheckBox* IncludeIdentity() const { return m_includeIdentity; }
    // The last batch message of the running or last import.
    QString LastEventMessage() const { return CompletionMessage(); }

    // Asks for a file to open starting in `folder`, with a title and a filter entry; tests replace it.
    std::function<QString(const QString& title, const QString& folder, const QString& filters, int filterIndex)> ChooseFile;

signals:
    // Each RowsCopied event after the bar moved.
    void RowsCopiedShown(int rows);

private:
    friend class TZanBulkCopySink;
    void Choose(QLineEdit* edit, const QString& title, int filterIndex);

    TZanBulkCopy m_bulkCopy;
    QLabel* m_lblServer = nullptr;
    QLabel* m_lblDatabase = nullptr;
    QLabel* m_lblTable = nullptr;
    QLineEdit* m_dataFile = nullptr;
    QComboBox* m_cbFileType = nullptr;
    QLineEdit* m_logFile = nullptr;
    QLineEdit* m_errorFile = nullptr;
    QSpinBox* m_firstRow = nullptr;
    QSpinBox* m_lastRow = nullptr;
    QSpinBox* m_rowsPerBatch = nullptr;
    QSpinBox* m_maxErrors = nullptr;
    QCheckBox* m_includeIdentity = nullptr;
    QCheckBox* m_truncateLog = nullptr;
};

// The table explorer's "Import Data ..." for the manager's selected table: the dialog on a session
// of its own, opened with bulk copy on; a session that cannot be opened shows its error instead.
void OpenImportDialog(TfrmManager& manager);

} // namespace tessaly
