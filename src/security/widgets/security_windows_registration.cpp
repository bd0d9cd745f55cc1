/*
 * Fills the shell's shared table of security windows with one factory and five openers. The
 * factory returns a new permissions page. Each opener builds its dialog on the stack with the
 * manager as parent, passes it the manager, and runs it modally with exec(), so the dialog is
 * destroyed when the call returns.
 */
#include "security/widgets/security_windows_registration.h"

#include "security/widgets/database_principal_dialogs.h"
#include "security/widgets/login_dialog.h"
#include "security/widgets/permissions_page.h"
#include "security/widgets/server_properties_dialog.h"
#include "shell/security_windows.h"

namespace tessaly {

void RegisterSecurityWindows()
{
    SecurityWindows& windows = RegisteredSecurityWindows();
    windows.makePermissionsPage = [](QWidget* parent, TSQLServer* session) -> PermissionsPage* {
        return new TfrmPermissions(parent, session, parent);
    };
    windows.openServerProperties = [](TfrmManager* manager) {
        TfrmServerProperties dialog(manager);
        dialog.SetManager(manager);
        dialog.exec();
    };
    windows.openLoginDialog = [](TfrmManager* manager, const QString& login) {
        TfrmLoginDialog dialog(manager);
        dialog.SetManager(manager);
        // An empty login opens the dialog to create a new login. Otherwise the dialog edits the
        // named login.
        dialog.SetNewMode(login.isEmpty());
        if (!login.isEmpty())
            dialog.SetLoginName(login);
        dialog.exec();
    };
    windows.openUserDialog = [](TfrmManager* manager) {
        TfrmUserDialog dialog(manager);
        dialog.SetManager(manager);
        dialog.exec();
    };
    windows.openRoleDialog = [](TfrmManager* manager) {
        TfrmRoleDialog dialog(manager);
        dialog.SetManager(manager);
        dialog.exec();
    };
    windows.openAddRoleMembers = [](TfrmManager* manager, const QString& role) {
        TfrmAddRoleMembers dialog(manager);
        dialog.SetManager(manager);
        dialog.SetRoleName(role);
        // When the users cannot be loaded, the error is shown and the dialog never opens.
        if (!dialog.LoadUsers()) {
            dialog.Error().Show();
            return;
        }
        dialog.exec();
    };
}

} // namespace tessaly
