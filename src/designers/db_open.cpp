/*
 * Opens the database designers: the database window from the main window, and the backup, restore,
 * attach and shrink dialogs from a manager. The window is shown as an MDI child before it connects
 * and is closed again if connecting or loading fails, with its error copied to the main window;
 * the dialogs run modally on the stack.
 */
#include "designers/db_open.h"

#include <QMdiSubWindow>

#include "designers/attach_dialog.h"
#include "designers/backup_dialog.h"
#include "designers/database_window.h"
#include "designers/restore_dialog.h"
#include "designers/shrink_dialog.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"

namespace tessaly {

QWidget* OpenDatabaseWindow(TfrmMain& main, const TRegisteredConnection& connection, const QString& database)
{
    auto* window = new TfrmDatabase(&main, connection);
    if (window->SubWindow())
        window->SubWindow()->show();
    // Connect must succeed before Open reads the server's folder and the database.
    if (!window->Connect() || !window->Open(database)) {
        // A window error without a code still reaches the main window as Failure.
        main.Error().SetError(window->Error().Code ? window->Error().Code : ErrorCode::Failure, window->Error().Message);
        // A window with a sub window closes through it; one without is deleted later.
        if (window->SubWindow())
            window->SubWindow()->close();
        else
            window->deleteLater();
        return nullptr;
    }
    return window;
}

namespace {

// Backup and restore open a session of their own for the manager's connection.
template <class Dialog>
void RunEventsDialog(TfrmManager& manager)
{
    Dialog dialog(&manager);
    dialog.SetManager(&manager);
    const TRegisteredConnection connection = manager.Connection();
    // Both steps run before exec, so a failed connection or load shows its error and the dialog
    // never opens.
    if (!dialog.ConnectFor(&connection) || !dialog.Load(manager.CurrentDatabaseName())) {
        dialog.Error().Show();
        return;
    }
    dialog.exec();
}

} // namespace

void OpenDatabaseDialog(TfrmManager& manager, ExplorerCommandId command)
{
    switch (command) {
    case ExplorerCommandId::Backup:
        RunEventsDialog<TfrmBackupDb>(manager);
        break;
    case ExplorerCommandId::RestoreDatabase:
        RunEventsDialog<TfrmRestoreDb>(manager);
        break;
    // Attach loads nothing before it is shown.
    case ExplorerCommandId::AttachDatabase: {
        TfrmAttachDb dialog(&manager);
        dialog.SetManager(&manager);
        dialog.exec();
        break;
    }
    case ExplorerCommandId::Shrink: {
        TfrmShrinkDb dialog(&manager);
        dialog.SetManager(&manager);
        if (!dialog.Load(manager.CurrentDatabaseName())) {
            dialog.Error().Show();
            break;
        }
        dialog.exec();
        break;
    }
    // Any other command does nothing.
    default:
        break;
    }
}

} // namespace tessaly
