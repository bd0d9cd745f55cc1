// The server manager's side of the explorers: the context they read through and the commands
// they offer, run on the selected node.
#include <QApplication>
#include <QTreeWidget>

#include "platform/dmo/quoting.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"
#include "shell/explorers/model_explorer.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"
#include "shell/security_windows.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// Shows an information box saying the named feature is not available yet; used where a dialog hook
// is not registered or a dialog reports it cannot open.
void NotAvailable(const QString& what)
{
    ShowMessageBox(MessageBoxKind::Information, what + QStringLiteral(" is not available yet."));
}

} // namespace

// Gathers what an explorer reads through: the server session (null when there is no server), the
// server version, the system-object filter and a scripter. The main window's scripter is used when
// there is a main window, and a default-constructed ObjectScripter otherwise.
ExplorerContext TfrmManager::ExplorerContextFor() const
{
    ExplorerContext context;
    context.session = Server() ? Server()->Session() : nullptr;
    context.serverVersion = Connection().ServerVersion();
    context.systemFilter = SystemObjectFilter();
    context.scripter = m_main ? m_main->GetObjectScripter() : ObjectScripter();
    return context;
}

bool TfrmManager::AdoAvailable() const
{
    // False when the manager has no main window.
    return m_main && m_main->AdoAvailable();
}

// Runs an explorer command on the current tree node, and does nothing when no node is selected.
// Login-folder commands, then user, role and role-member commands, then job and agent nodes go to
// their own handlers first, in that order. For example, Delete on the logins folder drops a login,
// not the selected object. The remaining commands switch on id; item is the name picked inside the
// explorer, such as a trigger or index, while name is the node's own text.
void TfrmManager::RunExplorerCommand(ExplorerCommandId id, const QString& item)
{
    QTreeWidgetItem* node = m_treeView->currentItem();
    if (!node)
        return;
    const QString name = node->text(0);
    const QString database = CurrentDatabaseName();
    // Shows the main window's error when a main-window call reports failure, because those calls
    // set Main()->Error() rather than this window's Error().
    const auto showMainError = [this](bool ok) {
        if (!ok)
            Main()->Error().Show();
    };
    if (KindOf(node) == ObjectKind::LoginsFolder) {
        RunLoginCommand(id, item);
        return;
    }
    if (RunDatabaseSecurityCommand(id, item))
        return;
    if (KindOf(node) == ObjectKind::JobsFolder || KindOf(node) == ObjectKind::SqlServerAgent) {
        RunJobCommand(id, item);
        return;
    }
    switch (id) {
    case ExplorerCommandId::OpenData:
        if (!OpenSelectedData())
            Error().Show();
        break;
    case ExplorerCommandId::Delete:
        if (!DeleteSelected())
            Error().Show();
        break;
    case ExplorerCommandId::DetachDatabase:
        if (!DetachDatabase())
            Error().Show();
        break;
    case ExplorerCommandId::Edit:
        EditObject(name, KindOf(node));
        break;
    case ExplorerCommandId::New:
        // On the tables folder, New opens an empty table designer; on other nodes it creates a
        // generic new object.
        if (KindOf(node) == ObjectKind::TablesFolder)
            showMainError(Main()->OpenTableDesigner(Connection(), database, QString()));
        else
            CreateNewObject();
        break;
    case ExplorerCommandId::DesignTable:
        showMainError(Main()->OpenTableDesigner(Connection(), database, name));
        break;
    case ExplorerCommandId::NewTrigger:
        // The node's name is passed as the trigger's table, with an empty owner.
        showMainError(Main()->OpenNewObjectEditor(Connection(), database, ObjectKind::Trigger, QString(), name));
        break;
    case ExplorerCommandId::AlterTrigger:
        // Alter needs a picked trigger; with none, nothing happens.
        if (!item.isEmpty())
            showMainError(Main()->OpenObjectEditor(Connection(), database, item, ObjectKind::Trigger, name));
        break;
    case ExplorerCommandId::DeleteTrigger:
    case ExplorerCommandId::DeleteIndex:
    case ExplorerCommandId::DeleteKey:
    case ExplorerCommandId::RebuildIndex:
    case ExplorerCommandId::RebuildKey:
        // With no picked item these do nothing; DeleteTableItem asks first and reloads the page
        // itself on success.
        if (!item.isEmpty() && !DeleteTableItem(id, item))
            Error().Show();
        break;
    case ExplorerCommandId::NewIndex:
    case ExplorerCommandId::AlterIndex:
    case ExplorerCommandId::NewKey:
    case ExplorerCommandId::AlterKey: {
        // Alter commands pass the picked name, returning early when none is picked, while New
        // commands pass an empty name; key selects the key form of the dialog. A true result
        // reloads the page, and a false one shows the main window's error.
        const bool alter = id == ExplorerCommandId::AlterIndex || id == ExplorerCommandId::AlterKey;
        if (alter && item.isEmpty())
            break;
        const bool key = id == ExplorerCommandId::NewKey || id == ExplorerCommandId::AlterKey;
        if (Main()->OpenIndexDialog(*this, name, alter ? item : QString(), key))
            ReloadExplorerPage();
        else
            showMainError(false);
        break;
    }
    case ExplorerCommandId::ImportData:
        // A false result from the import dialog is reported as the import not being available, not
        // as an error.
        if (!Main()->OpenImportDialog(*this))
            NotAvailable(QStringLiteral("The data import"));
        break;
    case ExplorerCommandId::Settings:
        if (RegisteredSecurityWindows().openServerProperties)
            RegisteredSecurityWindows().openServerProperties(this);
        else
            NotAvailable(QStringLiteral("The server properties dialog"));
        break;
    case ExplorerCommandId::AttachDatabase:
    case ExplorerCommandId::RestoreDatabase:
    case ExplorerCommandId::Backup:
    case ExplorerCommandId::Shrink:
        Main()->OpenDatabaseDialog(*this, id);
        break;
    case ExplorerCommandId::NewDatabase:
        // A null window counts as failure and shows the main window's error; an empty name opens
        // the window for a new database.
        showMainError(Main()->OpenDatabaseWindow(Connection(), QString()) != nullptr);
        break;
    case ExplorerCommandId::AlterDatabase:
        showMainError(Main()->OpenDatabaseWindow(Connection(), name) != nullptr);
        break;
    case ExplorerCommandId::NewJob:
    case ExplorerCommandId::EditJob:
    case ExplorerCommandId::DeleteJob:
    case ExplorerCommandId::StartJob:
    case ExplorerCommandId::StopJob:
    case ExplorerCommandId::StartAgent:
    case ExplorerCommandId::StopAgent:
    case ExplorerCommandId::PurgeJobHistory:
        RunJobCommand(id, item);
        break;
    case ExplorerCommandId::TruncateLog:
        // The log is truncated only after Yes, and the session's error message is shown if
        // truncation fails.
        if (AskQuestion(QStringLiteral("Truncate trunsaction log ?"), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
            && !Server()->Session()->TruncateLog(name))
            ShowMessageBox(MessageBoxKind::Error, Server()->Session()->ErrorMessage());
        break;
    }
}

// New, Edit and Delete on the logins: the login dialog, or the login dropped after asking.
void TfrmManager::RunLoginCommand(ExplorerCommandId id, const QString& login)
{
    // The login dialog hook may be unset; New and Edit then show the not-available message
    // instead.
    const auto& open = RegisteredSecurityWindows().openLoginDialog;
    TSQLServer* session = Server() ? Server()->Session() : nullptr;
    // Edit needs a login name, and New opens the dialog with an empty one. After the dialog is
    // opened, the explorer is reloaded below.
    if (id == ExplorerCommandId::New || id == ExplorerCommandId::Edit) {
        if (!open)
            NotAvailable(QStringLiteral("The login dialog"));
        else if (id == ExplorerCommandId::New || !login.isEmpty())
            open(this, id == ExplorerCommandId::New ? QString() : login);
    } else if (id == ExplorerCommandId::Delete && session && !login.isEmpty()) {
        // A No answer returns without dropping or reloading anything.
        if (AskQuestion(QStringLiteral("Delete login '%1' ?").arg(login), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        // On failure the session's error is shown only when it carries a code, and the list is
        // left unchanged.
        if (!session->DeleteLogin(login)) {
            if (session->Error().Code != ErrorCode::None)
                session->Error().Show();
            return;
        }
        // The login's row goes; the rest of the list stays as it was read.
        if (auto* explorer = qobject_cast<TfrmModelExplorer*>(m_currentExplorer.data()); explorer && explorer->RemoveItem(login))
            return;
    } else {
        // Other commands, and Delete without a session or a login name, change nothing and skip
        // the reload.
        return;
    }
    // Reached after the login dialog, or when the dropped login's row could not be removed from a
    // model explorer, so the whole list is read again.
    if (m_currentExplorer)
        m_currentExplorer->Reload();
}

// New users and roles, and the members of a role; false when the command is not one of these.
bool TfrmManager::RunDatabaseSecurityCommand(ExplorerCommandId id, const QString& item)
{
    QTreeWidgetItem* node = m_treeView->currentItem();
    const int kind = KindOf(node);
    const SecurityWindows& windows = RegisteredSecurityWindows();
    // New on the users or roles folder opens the registered dialog, and the command counts as
    // handled even when the dialog is missing.
    if (id == ExplorerCommandId::New && kind == ObjectKind::UsersFolder) {
        if (windows.openUserDialog)
            windows.openUserDialog(this);
        else
            NotAvailable(QStringLiteral("The user dialog"));
        return true;
    }
    if (id == ExplorerCommandId::New && kind == ObjectKind::RolesFolder) {
        if (windows.openRoleDialog)
            windows.openRoleDialog(this);
        else
            NotAvailable(QStringLiteral("The role dialog"));
        return true;
    }
    // Only adding and removing members on a role node go further; every other command returns
    // false so RunExplorerCommand keeps dispatching.
    if (kind != ObjectKind::Role || (id != ExplorerCommandId::AddRoleMember && id != ExplorerCommandId::RemoveRoleMember))
        return false;
    const QString role = node->text(0);
    if (id == ExplorerCommandId::AddRoleMember) {
        if (windows.openAddRoleMembers)
            windows.openAddRoleMembers(this, role);
        else
            NotAvailable(QStringLiteral("The add role members dialog"));
        return true;
    }
    // Removal needs a session, a picked member and a Yes answer; if any is missing, the method
    // still returns true because the command counts as handled.
    TSQLServer* session = Server() ? Server()->Session() : nullptr;
    if (!session || item.isEmpty()
        || AskQuestion(QStringLiteral("Remove role member '") + item + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return true;
    if (!session->DropRoleMember(CurrentDatabaseName(), role, item))
        session->Error().Show();
    // The tree is refreshed after each attempt, including when the drop failed and its error was
    // shown.
    Refresh();
    return true;
}

// Deletes or rebuilds a trigger, index or key of the selected table after asking; a "No" ends in
// success. The table's explorer is reloaded afterwards.
bool TfrmManager::DeleteTableItem(ExplorerCommandId id, const QString& item)
{
    Error().Clear();
    QTreeWidgetItem* node = m_treeView->currentItem();
    TSQLServer* session = Server() ? Server()->Session() : nullptr;
    // Without a selected node or a session, this returns false with Error() left clear.
    if (!node || !session)
        return false;
    const QString table = node->text(0);
    const QString database = CurrentDatabaseName();
    // The table name is quoted once and reused in every statement below.
    const QString quotedTable = dmo::QuoteName(table);
    bool ok = true;
    switch (id) {
    case ExplorerCommandId::DeleteTrigger:
        if (AskQuestion(QStringLiteral("Delete trigger '") + item + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return true;
        // A trigger that is open in an editor for this server and database is not dropped; the
        // user is told, and success is returned so no error box follows.
        if (Main()->FindEditor(Connection().ServerName(), database, item, ObjectKind::Trigger)) {
            ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Cannot delete trigger '") + item
                                                            + QStringLiteral("'\r\nThe trigger is currently in use."));
            return true;
        }
        ok = session->DeleteTrigger(database, table, item);
        break;
    case ExplorerCommandId::DeleteIndex:
        if (AskQuestion(QStringLiteral("Delete Index '") + item + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return true;
        // For table T and index I, this builds DROP INDEX followed by the quoted T, a dot and the
        // quoted I.
        ok = session->ExecuteSQL(database, QStringLiteral("DROP INDEX ") + quotedTable + QLatin1Char('.') + dmo::QuoteName(item));
        break;
    case ExplorerCommandId::DeleteKey:
        if (AskQuestion(QStringLiteral("Delete Key '") + item + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return true;
        ok = session->ExecuteSQL(database, QStringLiteral("ALTER TABLE ") + quotedTable + QStringLiteral(" DROP CONSTRAINT ")
                                               + dmo::QuoteName(item));
        break;
    default: {
        // From RunExplorerCommand only RebuildIndex and RebuildKey reach here, and any id other
        // than RebuildIndex gets the key wording. The already quoted table name is then passed to
        // DBCC DBREINDEX as a string literal, with the item as the index name.
        const bool index = id == ExplorerCommandId::RebuildIndex;
        if (AskQuestion((index ? QStringLiteral("Rebuild Index '") : QStringLiteral("Rebuild Key '")) + item + QStringLiteral("' ?"),
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return true;
        ok = session->ExecuteSQL(database, QStringLiteral("DBCC DBREINDEX (") + dmo::QuoteString(quotedTable) + QStringLiteral(", ")
                                               + dmo::QuoteString(item) + QLatin1Char(')'));
        break;
    }
    }
    // A failed statement puts the session's message into Error() with code Failure, and the page
    // is not reloaded.
    if (!ok) {
        Error().SetError(ErrorCode::Failure, session->ErrorMessage());
        return false;
    }
    ReloadExplorerPage();
    return true;
}

void TfrmManager::ReloadExplorerPage()
{
    if (!m_currentExplorer)
        return;
    // The tab index is read before the reload and set again after it, so the user stays on the
    // same page.
    const int page = m_currentExplorer->PageControl()->currentIndex();
    m_currentExplorer->Reload();
    m_currentExplorer->PageControl()->setCurrentIndex(page);
}

} // namespace tessaly
