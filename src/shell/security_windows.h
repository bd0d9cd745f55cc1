#pragma once

#include <functional>
#include <QString>

#include "foundation/zan_object.h"

class QWidget;

namespace tessaly {

class TfrmManager;
class TSQLServer;

// What an explorer asks of the permissions editor embedded in its "Permissions" tab.
class PermissionsPage {
public:
    virtual ~PermissionsPage() = default;
    virtual QWidget* PageWidget() = 0;
    // The session the page reads through; an explorer knows it only once it is loaded.
    virtual void SetPermissionsSession(TSQLServer* session) = 0;
    virtual void SetPermissionsObject(int kind, const QString& database, const QString& name, const QString& owner,
                                      int functionType) = 0;
    virtual bool LoadPermissions() = 0;
    virtual void ResetGrid() = 0;
    // Asks what to do with unsaved changes; false when the user stays.
    virtual bool ConfirmLeave() = 0;
    virtual bool PageModified() const = 0;
    virtual int RowCount() const = 0;
    virtual TZanError& PageError() = 0;
};

// The security subsystem's windows build on the shell, so the application registers them at start
// and the shell opens them through here. An unset entry means the window is not available.
struct SecurityWindows {
    // A permissions page whose widget is a child of `parent` (Qt owns it).
    std::function<PermissionsPage*(QWidget* parent, TSQLServer* session)> makePermissionsPage;
    std::function<void(TfrmManager* manager)> openServerProperties;
    // A new login when `login` is empty, else that login.
    std::function<void(TfrmManager* manager, const QString& login)> openLoginDialog;
    // The dialogs of the manager's current database: a new user, a new role, new members of a role.
    std::function<void(TfrmManager* manager)> openUserDialog;
    std::function<void(TfrmManager* manager)> openRoleDialog;
    std::function<void(TfrmManager* manager, const QString& role)> openAddRoleMembers;
};

SecurityWindows& RegisteredSecurityWindows();

} // namespace tessaly
