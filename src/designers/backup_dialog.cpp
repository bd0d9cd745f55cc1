/*
 * Proposes and runs a full backup of a database into a file on the server. Load reads the server's
 * root folder and fills the database box. Choosing a database fills the name, description and file
 * from ProposeBackup, and the user may then edit them. Apply checks that the target folder exists
 * on the server, renews a proposed description's time, runs the backup through RunWithEvents with
 * a sink the session reports to, and shows the completion message when there is one. The folder
 * button goes through the replaceable ChooseBackupFile callback.
 */
#include "designers/backup_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "platform/dmo/db_files.h"
#include "server/sql_server.h"
#include "shell/manager_window.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "server/object_kinds.h"

namespace tessaly {

TBackupProposal ProposeBackup(const QString& serverRoot, const QString& database, const QDateTime& now)
{
    TBackupProposal proposal;
    proposal.Name = database + QStringLiteral(" Complete Backup");
    // Apply tests for the "Occurred at: " prefix to tell a proposed description from a typed one,
    // so the two texts must stay identical.
    proposal.Description = QStringLiteral("Occurred at: ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The file comes from JoinServerPath applied twice: the trimmed root joined with "Backup",
    // then that joined with "<database>.bak". For example, database "Sales" gives the set name
    // "Sales Complete Backup" and a file named Sales.bak in the root's Backup folder.
    proposal.File = dmo::JoinServerPath(dmo::JoinServerPath(serverRoot.trimmed(), QStringLiteral("Backup")), database + QStringLiteral(".bak"));
    return proposal;
}

TfrmBackupDb::TfrmBackupDb(QWidget* parent) : TfrmSQLServerEventsDialog(parent)
{
    setObjectName(QStringLiteral("frmBackupDb"));
    setWindowTitle(QStringLiteral("Backup Database"));
    auto* form = new QFormLayout;
    m_databases = new QComboBox(this);
    m_databases->setObjectName(QStringLiteral("cbDatabases"));
    form->addRow(QStringLiteral("Database:"), m_databases);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("BackupName"));
    m_name->setMaxLength(100);
    form->addRow(QStringLiteral("Name:"), m_name);
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("BackupDescription"));
    m_description->setMaxLength(100);
    form->addRow(QStringLiteral("Description:"), m_description);
    Body()->addLayout(form);

    auto* type = new QGroupBox(QStringLiteral("Backup Type"), this);
    auto* typeLayout = new QHBoxLayout(type);
    m_newBackup = new QRadioButton(QStringLiteral("New Backup"), type);
    m_append = new QRadioButton(QStringLiteral("Append to Existing Backup"), type);
    // New Backup is the default; Apply passes its state as params.Init.
    m_newBackup->setChecked(true);
    typeLayout->addWidget(m_newBackup);
    typeLayout->addWidget(m_append);
    Body()->addWidget(type);

    AddFileBox(QStringLiteral("Destination"), m_file, m_folderButton);
    resize(520, 260);

    ChooseBackupFile = [this](const QString& folder) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Select Backup File"), folder,
                                            QStringLiteral("Backup Files (*.bak);;All Files (*)"));
    };
    // Each database change replaces the name, description and file with a fresh proposal, so
    // earlier edits to them are discarded.
    connect(m_databases, &QComboBox::currentIndexChanged, this, [this] { DatabaseChosen(); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    connect(m_file, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    connect(m_folderButton, &QToolButton::clicked, this, [this] { FolderClicked(); });
}

bool TfrmBackupDb::Load(const QString& database)
{
    Error().Clear();
    TSQLServer* session = Session();
    if (!session)
        return false;
    // The root path must be read before any proposal, because every proposed file lies under it.
    if (!session->GetSQLRootPath(m_root)) {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load database list. %s"), {session->ErrorMessage()}));
        return false;
    }
    if (!FillDatabases(m_databases, database))
        return false;
    // Called explicitly so the fields match the final selection, whatever index signals were
    // raised while the box was filled.
    DatabaseChosen();
    return true;
}

void TfrmBackupDb::DatabaseChosen()
{
    const QString database = m_databases->currentText();
    // An empty box, with no database, leaves the fields as they are.
    if (database.isEmpty())
        return;
    const TBackupProposal proposal = ProposeBackup(m_root, database, QDateTime::currentDateTime());
    m_name->setText(proposal.Name);
    m_description->setText(proposal.Description);
    m_file->setText(proposal.File);
    m_name->setFocus();
    UpdateOkButton();
}

// The chosen file is kept as chosen: replacing its name by "<database>.bak" could make a new backup
// (which initialises the file) overwrite another database's backup.
void TfrmBackupDb::FolderClicked()
{
    // The chooser starts in the folder part of the current file text; a cancelled choice returns
    // empty and keeps the text.
    const QString chosen = ChooseInBackupFolder(ChooseBackupFile, dmo::ServerFolderOf(m_file->text()));
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

bool TfrmBackupDb::CanApply() const
{
    const QString file = m_file->text().trimmed();
    // Besides being non-blank, the text must yield a file name from ServerFileNameOf, or OK stays
    // disabled.
    return TfrmDbSessionDialog::CanApply() && !m_name->text().trimmed().isEmpty() && !file.isEmpty()
           && !dmo::ServerFileNameOf(file).isEmpty();
}

bool TfrmBackupDb::Apply()
{
    Error().Clear();
    TSQLServer* session = Session();
    const QString database = m_databases->currentText();
    const QString file = m_file->text().trimmed();
    const QString folder = dmo::ServerFolderOf(file);
    bool exists = false;
    // The return value only tells whether the question could be asked; whether the folder is there
    // arrives in `exists`, so both cases fail separately.
    if (!session->ServerFolderExists(folder, exists)) {
        Error().SetError(ErrorCode::Failure, session->ErrorMessage());
        return false;
    }
    if (!exists) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot find directory '") + folder + QLatin1Char('\''));
        return false;
    }
    // a description the user typed is kept; only the proposed one is brought up to date
    if (m_description->text().startsWith(QLatin1String("Occurred at: ")))
        m_description->setText(ProposeBackup(m_root, database, QDateTime::currentDateTime()).Description);
    TBackupParams params;
    params.DatabaseName = database;
    params.BackupSetName = m_name->text().trimmed();
    params.BackupSetDescription = m_description->text().trimmed();
    params.Action = 0;
    // Init is true for New Backup and false for Append to Existing Backup.
    params.Init = m_newBackup->isChecked();
    params.SetFile(file);
    // RunWithEvents calls the lambda with a sink, and the lambda's result decides ok. params is
    // captured by reference from this frame.
    const bool ok = RunWithEvents(QStringLiteral("Backup Database - ") + database,
                                  [session, &params](IZanBackupSink* sink) { return session->BackupDatabase(params, sink); });
    if (!ok) {
        Error().SetError(ErrorCode::Failure, session->ErrorMessage());
        return false;
    }
    // The information box appears only when the run left a completion message.
    if (!CompletionMessage().isEmpty())
        ShowMessageBox(MessageBoxKind::Information, CompletionMessage());
    return true;
}

} // namespace tessaly
