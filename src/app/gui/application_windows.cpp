/*
 * Shared start-up for the windowed programs. PrepareApplication sets the application's names and
 * routes the message-box hook to Qt's dialogs. RegisterApplicationWindows gives the main window
 * the functions it uses to open consoles, data windows, editors, designers and dialogs, then
 * registers the security windows. Both need an existing QApplication, since they set
 * application-wide state and show dialogs.
 */
#include "app/gui/application_windows.h"

#include <QApplication>
#include <QMessageBox>

#include "data/data_window.h"
#include "designers/db_open.h"
#include "designers/index_dialog.h"
#include "designers/table_designer.h"
#include "export/import_dialog.h"
#include "foundation/message_box.h"
#include "keywords/windows/options_dialog.h"
#include "jobs/widgets/job_dialog.h"
#include "query/object_editor.h"
#include "query/query_window.h"
#include "scripting/object_scripter.h"
#include "scripting/script_window.h"
#include "security/widgets/security_windows_registration.h"
#include "shell/main_window.h"

namespace tessaly {

void PrepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaly"));
    // An Error box is shown as critical and any other kind as information; each is parented to
    // whatever window is active, which may be none, and titled with the application name.
    SetMessageBoxHook([](MessageBoxKind kind, const QString& text) {
        if (kind == MessageBoxKind::Error)
            QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
        else
            QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), text);
    });
}

void RegisterApplicationWindows(TfrmMain& main)
{
    // Each factory is stored on the main window so the shell can open these windows on demand.
    main.SetQueryConsoleFactory(&OpenQueryConsoleWindow);
    main.SetDataWindowFactory(&OpenDataWindow);
    main.SetEditorWindowFactory(&OpenObjectEditorWindow);
    main.SetScriptWindowFactory(&OpenScriptWindow);
    main.SetTableDesignerFactory(&OpenTableDesigner);
    main.SetIndexDialogFactory(&OpenIndexDialog);
    main.SetObjectScripter(&ScriptExplorerObject);
    main.SetDatabaseWindowFactory(&OpenDatabaseWindow);
    main.SetDatabaseDialogFactory(&OpenDatabaseDialog);
    main.SetJobDialogFactory(&OpenJobDialog);
    main.SetImportDialogFactory(&OpenImportDialog);
    main.SetOptionsDialogRunner(&RunOptionsDialog);
    // The security windows are registered through their own function rather than a setter on the
    // main window.
    RegisterSecurityWindows();
}

} // namespace tessaly
