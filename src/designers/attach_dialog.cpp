/*
 * Builds a dialog that collects a database name and a list of server file paths, then asks the
 * session to attach those files under that name. The Add and Remove actions sit on the list's
 * context menu and also as push buttons that copy each action's enabled state. Adding goes through
 * the replaceable ChooseFiles callback, which starts in the folder of the last file chosen, and
 * skips duplicates regardless of case. UpdateActions runs after every list change, so Remove
 * follows the selection and OK follows CanApply. A successful Apply also refreshes the manager
 * window.
 */
#include "designers/attach_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "foundation/message_box.h"
#include "server/sql_server.h"
#include "shell/manager_window.h"
#include "shell/shell_support.h"

namespace tessaly {

TfrmAttachDb::TfrmAttachDb(QWidget* parent) : TfrmDbSessionDialog(parent)
{
    setObjectName(QStringLiteral("frmAttachDb"));
    setWindowTitle(QStringLiteral("Attach Database"));
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("DbName"));
    form->addRow(QStringLiteral("Database Name"), m_name);
    Body()->addLayout(form);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView"));
    m_list->setHeaderLabels({QStringLiteral("File")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    Body()->addWidget(m_list, 1);

    m_actAdd = new QAction(QStringLiteral("Add File"), this);
    SetHint(m_actAdd, QStringLiteral("Add File|Add database file"));
    m_actRemove = new QAction(QStringLiteral("Remove File"), this);
    SetHint(m_actRemove, QStringLiteral("Remove File|Remove selected file(s) from list"));
    m_list->addActions({m_actAdd, m_actRemove});
    auto* buttons = new QHBoxLayout;
    // Each action gets a button. A click triggers the action, and the action's changed signal
    // copies its enabled state to the button, so disabling Remove in UpdateActions also greys out
    // its button.
    for (QAction* action : {m_actAdd, m_actRemove}) {
        auto* button = new QPushButton(action->text(), this);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    Body()->addLayout(buttons);
    resize(520, 320);

    // The first Add starts in the application's folder; after that, m_folder follows the last file
    // chosen.
    m_folder = QCoreApplication::applicationDirPath();
    // This is the default chooser. Assigning ChooseFiles changes how files are asked for, and when
    // it is empty, Add finds no files.
    ChooseFiles = [this](const QString& folder) {
        QFileDialog dialog(this, QStringLiteral("Select Database Files"), folder);
        const QStringList filters{QStringLiteral("Primary Data File (*.mdf)"), QStringLiteral("Data Files (*.ndf)"),
                                  QStringLiteral("Transaction Log Files (*.ldf)"),
                                  QStringLiteral("All Database Files(*.mdf *.ndf *.ldf)"), QStringLiteral("All Files (*)")};
        dialog.setNameFilters(filters);
        // Index 3 is the combined .mdf/.ndf/.ldf filter, so the dialog opens showing all database
        // files.
        dialog.selectNameFilter(filters.at(3));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    connect(m_actAdd, &QAction::triggered, this, [this] {
        const QStringList chosen = ChooseFiles ? ChooseFiles(m_folder) : QStringList();
        // Only the last chosen file sets the next start folder; cancelling leaves it unchanged.
        if (!chosen.isEmpty())
            m_folder = QFileInfo(chosen.last()).absolutePath();
        AddFiles(chosen);
    });
    connect(m_actRemove, &QAction::triggered, this, [this] { RemoveSelected(); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Runs once so Remove starts disabled, and OK reflects the empty name and list.
    UpdateActions();
}

void TfrmAttachDb::AddFiles(const QStringList& files)
{
    for (const QString& raw : files) {
        // Entries are trimmed and blank ones skipped, so a whitespace-only pick never reaches the
        // list.
        const QString file = raw.trimmed();
        if (file.isEmpty())
            continue;
        // Files() is rebuilt from the list for each entry, so a file given twice in one batch is
        // caught the second time. For example, adding "C:\a.MDF" while "c:\a.mdf" is listed shows
        // the information box and skips it.
        if (Files().contains(file, Qt::CaseInsensitive)) {
            ShowMessageBox(MessageBoxKind::Information, QStringLiteral("File '%1' is already included.").arg(file));
            continue;
        }
        new QTreeWidgetItem(m_list, {file});
    }
    UpdateActions();
}

void TfrmAttachDb::RemoveSelected()
{
    // The question is asked only when something is selected; anything but Yes keeps the list as it
    // is.
    if (m_list->selectedItems().isEmpty()
        || AskQuestion(QStringLiteral("Remove selected file(s) from the list ?"), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    qDeleteAll(m_list->selectedItems());
    UpdateActions();
}

QStringList TfrmAttachDb::Files() const
{
    QStringList files;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        files << m_list->topLevelItem(i)->text(0);
    return files;
}

void TfrmAttachDb::UpdateActions()
{
    m_actRemove->setEnabled(!m_list->selectedItems().isEmpty());
    UpdateOkButton();
}

bool TfrmAttachDb::CanApply() const
{
    // OK needs the base dialog's conditions, a non-blank name and at least one listed file.
    return TfrmDbSessionDialog::CanApply() && !m_name->text().trimmed().isEmpty() && m_list->topLevelItemCount() > 0;
}

bool TfrmAttachDb::Apply()
{
    Error().Clear();
    TSQLServer* session = Session();
    // The name is trimmed as in CanApply. If the attach fails, the session's message becomes the
    // dialog's error and the manager window is not refreshed.
    if (!session->AttachDatabase(m_name->text().trimmed(), Files())) {
        Error().SetError(ErrorCode::Failure, session->ErrorMessage());
        return false;
    }
    if (Manager())
        Manager()->Refresh();
    return true;
}

} // namespace tessaly
