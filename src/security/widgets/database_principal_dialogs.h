// The dialogs of a database's users and roles: a new user with its roles, a new standard or
// application role, and new members of a role. Each works on the session and current database of
// the server manager it is bound to.
#pragma once

#include <functional>
#include <memory>

#include "security/database_principal_models.h"
#include "shell/manager_window.h" // the dialog base keeps a guarded pointer to its manager
#include "shell/zan_dialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;

namespace tessaly {

class TfrmUsersList;

// What the three share: a model made for the bound session and database, and the manager's
// refresh after a change.
template <class Model>
class TDatabasePrincipalBinding {
protected:
    // The session and database of the manager, or given directly (tests, tools without a manager).
    void Bind(TfrmManager* manager, TSQLServer* session, const QString& database)
    {
        m_model = std::make_unique<Model>(session, database);
        m_bound = session != nullptr;
        if (manager)
            m_model->RefreshManager = [manager] { manager->actRefresh()->trigger(); };
    }

    // The list shows the model's users; a change of a check calls `changed`.
    template <class List>
    void BindUsers(List* list, std::function<void()> changed)
    {
        list->SetModel(&m_model->Users);
        m_model->Users.CheckChanged = std::move(changed);
    }

    std::unique_ptr<Model> m_model;
    bool m_bound = false;
};

class TfrmUserDialog : public TfrmSQLServerDialog, private TDatabasePrincipalBinding<TUserDialogModel> {
    Q_OBJECT
public:
    explicit TfrmUserDialog(QWidget* parent = nullptr);

    void SetManager(TfrmManager* manager) override;
    void SetSession(TSQLServer* session, const QString& database);

    void ResetModified() override;
    bool CanApply() const override;
    bool Apply() override;

    TUserDialogModel* Model() const { return m_model.get(); }
    QComboBox* cbLoginNames() const { return m_cbLoginNames; }
    QLineEdit* UserName() const { return m_userName; }
    QTreeWidget* lvRoles() const { return m_lvRoles; }

private:
    void ShowRoles();
    void Modify();

    QComboBox* m_cbLoginNames = nullptr;
    QLineEdit* m_userName = nullptr;
    QTreeWidget* m_lvRoles = nullptr;
    bool m_showing = false;
};

class TfrmRoleDialog : public TfrmSQLServerDialog, private TDatabasePrincipalBinding<TRoleDialogModel> {
    Q_OBJECT
public:
    explicit TfrmRoleDialog(QWidget* parent = nullptr);

    void SetManager(TfrmManager* manager) override;
    void SetSession(TSQLServer* session, const QString& database);

    void ResetModified() override;
    bool CanApply() const override;
    bool Apply() override;

    TRoleDialogModel* Model() const { return m_model.get(); }
    QLineEdit* RoleName() const { return m_roleName; }
    QComboBox* cbRoleType() const { return m_cbRoleType; }
    QLineEdit* Password() const { return m_password; }
    TfrmUsersList* UsersList() const { return m_usersList; }
    QGroupBox* PasswordGroup() const { return m_passwordGroup; }

private:
    void RoleTypeChanged(int index);
    void Modify();

    QLineEdit* m_roleName = nullptr;
    QComboBox* m_cbRoleType = nullptr;
    QStackedWidget* m_panel = nullptr;
    TfrmUsersList* m_usersList = nullptr;
    QGroupBox* m_passwordGroup = nullptr;
    QLineEdit* m_password = nullptr;
};

class TfrmAddRoleMembers : public TfrmSQLServerDialog, private TDatabasePrincipalBinding<TAddRoleMembersModel> {
    Q_OBJECT
public:
    explicit TfrmAddRoleMembers(QWidget* parent = nullptr);

    void SetManager(TfrmManager* manager) override;
    void SetSession(TSQLServer* session, const QString& database);
    void SetRoleName(const QString& name);
    // Fills the users list; a failure leaves the list's message in the dialog's error record.
    bool LoadUsers();

    bool CanApply() const override;
    bool Apply() override;

    TAddRoleMembersModel* Model() const { return m_model.get(); }
    QLabel* lbRoleName() const { return m_lbRoleName; }
    TfrmUsersList* UsersList() const { return m_usersList; }

private:
    void Modify();

    QLabel* m_lbRoleName = nullptr;
    TfrmUsersList* m_usersList = nullptr;
};

} // namespace tessaly
