/*
 * Builds the restore dialog and runs the restore through the events dialog base. Load fills the
 * database list from the current session. The file box asks the server whether the typed path
 * exists, and the OK state follows that answer and the database text. Apply passes the database,
 * the file and the replace choice to RestoreDatabase while the base shows events, then reports the
 * error or the completion message.
 */
#include "designers/restore_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "foundation/message_box.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"
#include "shell/manager_window.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"

namespace tessaly {

TfrmRestoreDb::TfrmRestoreDb(QWidget* parent) : TfrmSQLServerEventsDialog(parent)
{
    setObjectName(QStringLiteral("frmRestoreDb"));
    setWindowTitle(QStringLiteral("Restore Database"));
    auto* form = new QFormLayout;
    m_databases = new QComboBox(this);
    m_databases->setObjectName(QStringLiteral("cbDatabases"));
    m_databases->setEditable(true);
    form->addRow(QStringLiteral("Database:"), m_databases);
    Body()->addLayout(form);

    // restoring a log is kept for the parameters but not offered, as in the backup dialog
    auto* restore = new QGroupBox(QStringLiteral("Restore"), this);
    auto* restoreLayout = new QHBoxLayout(restore);
    m_database = new QRadioButton(QStringLiteral("Database"), restore);
    m_log = new QRadioButton(QStringLiteral("Transaction Log"), restore);
    m_database->setChecked(true);
    restoreLayout->addWidget(m_database);
    restoreLayout->addWidget(m_log);
    restore->hide();
    Body()->addWidget(restore);

    AddFileBox(QStringLiteral("Source"), m_file, m_fileButton);
    m_replace = new QCheckBox(QStringLiteral("Replace Database"), this);
    // Replace starts checked, and its state is passed to RestoreDatabase unchanged.
    m_replace->setChecked(true);
    Body()->addWidget(m_replace);
    resize(520, 200);

    // The chooser is a public function member so it can be replaced. It returns the first selected
    // existing file, or empty when the dialog is cancelled.
    ChooseBackupFile = [this](const QString& folder) {
        QFileDialog dialog(this, QStringLiteral("Select Backup File"), folder,
                           QStringLiteral("Backup Files (*.bak);;All Files (*.*)"));
        dialog.setDefaultSuffix(QStringLiteral("bak"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    // Each edit of the database text or the path recomputes the OK state, and a path edit also
    // asks the server again.
    connect(m_databases, &QComboBox::currentTextChanged, this, [this] { UpdateOkButton(); });
    connect(m_file, &QLineEdit::textChanged, this, [this] { FileChanged(); });
    connect(m_fileButton, &QToolButton::clicked, this, [this] { FileClicked(); });
}

bool TfrmRestoreDb::Load(const QString& database)
{
    Error().Clear();
    TSQLServer* session = Session();
    if (!session)
        return false;
    if (!FillDatabases(m_databases, database))
        return false;
    UpdateOkButton();
    return true;
}

// Whether the file exists is asked of the server, where the restore will read it.
void TfrmRestoreDb::FileChanged()
{
    // The flag is reset first, so an empty path or a missing session leaves OK off.
    m_fileExists = false;
    const QString file = m_file->text().trimmed();
    if (TSQLServer* session = Session(); session && !file.isEmpty())
        session->ServerFileExists(file, m_fileExists);
    UpdateOkButton();
}

void TfrmRestoreDb::FileClicked()
{
    // An empty result from the chooser keeps the current path.
    const QString chosen = ChooseInBackupFolder(ChooseBackupFile, QString());
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

bool TfrmRestoreDb::CanApply() const
{
    // The file flag comes from the last FileChanged, so it changes only when the path text
    // changes.
    return TfrmDbSessionDialog::CanApply() && !m_databases->currentText().trimmed().isEmpty() && m_fileExists;
}

bool TfrmRestoreDb::Apply()
{
    Error().Clear();
    TSQLServer* session = Session();
    TBackupParams params;
    params.DatabaseName = m_databases->currentText().trimmed();
    // Action 2 stands for a log and 0 for a database. With its group hidden, the log radio can be
    // checked only through rbTransactionLog.
    params.Action = m_log->isChecked() ? 2 : 0;
    params.SetFile(m_file->text());
    const bool replace = m_replace->isChecked();
    const bool ok = RunWithEvents(QStringLiteral("Restore Database - ") + params.DatabaseName,
                                  [session, &params, replace](IZanBackupSink* sink) { return session->RestoreDatabase(params, replace, sink); });
    if (!ok) {
        Error().SetError(ErrorCode::Failure, session->ErrorMessage());
        return false;
    }
    // The completion message is shown only when the run left one.
    if (!CompletionMessage().isEmpty())
        ShowMessageBox(MessageBoxKind::Information, CompletionMessage());
    return true;
}

} // namespace tessaly
