/*
 * Starts the windowed program. It shows a wait cursor, sets the application's names and the
 * message-box hook, and builds the main window. The window is given the functions it uses to open
 * consoles, data windows, editors, designers and dialogs, the security windows are registered, and
 * the window is shown. The cursor is then restored and the Qt event loop runs until the program
 * ends.
 */
#include <QApplication>
#include <QMessageBox>

#include "foundation/message_box.h"
#include "data/data_window.h"
#include "designers/index_dialog.h"
#include "designers/table_designer.h"
#include "designers/db_open.h"
#include "keywords/windows/options_dialog.h"
#include "query/query_window.h"
#include "query/object_editor.h"
#include "scripting/object_scripter.h"
#include "scripting/script_window.h"
#include "security/widgets/security_windows_registration.h"
#include "shell/main_window.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The wait cursor covers the building of the main window and is restored once the window is
    // shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaly"));
    // Error messages become critical boxes and every other kind becomes an information box, titled
    // with the application name.
    tessaly::SetMessageBoxHook([](tessaly::MessageBoxKind kind, const QString& text) {
        if (kind == tessaly::MessageBoxKind::Error)
            QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
        else
            QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), text);
    });
    tessaly::TfrmMain main;
    // The factories are set before show(), so the main window has them from its first event.
    main.SetQueryConsoleFactory(&tessaly::OpenQueryConsoleWindow);
    main.SetDataWindowFactory(&tessaly::OpenDataWindow);
    main.SetEditorWindowFactory(&tessaly::OpenObjectEditorWindow);
    main.SetScriptWindowFactory(&tessaly::OpenScriptWindow);
    main.SetTableDesignerFactory(&tessaly::OpenTableDesigner);
    main.SetIndexDialogFactory(&tessaly::OpenIndexDialog);
    main.SetObjectScripter(&tessaly::ScriptExplorerObject);
    main.SetDatabaseWindowFactory(&tessaly::OpenDatabaseWindow);
    main.SetDatabaseDialogFactory(&tessaly::OpenDatabaseDialog);
    main.SetOptionsDialogRunner(&tessaly::RunOptionsDialog);
    tessaly::RegisterSecurityWindows();
    main.show();
    QApplication::restoreOverrideCursor();
    // exec runs the event loop, and its result is the program's exit code.
    return app.exec();
}
