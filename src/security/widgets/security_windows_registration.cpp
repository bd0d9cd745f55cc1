#include "security/widgets/security_windows_registration.h"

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
        dialog.SetNewMode(login.isEmpty());
        if (!login.isEmpty())
            dialog.SetLoginName(login);
        dialog.exec();
    };
}

} // namespace tessaly
