// The login dialog: a new login or an existing one, its database access and its server roles.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "security/login_dialog_model.h"
#include "shell/manager_window.h" // the dialog base keeps a guarded pointer to its manager
#include "shell/zan_dialog.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly {

class TfrmLoginDialog : public TfrmSQLServerDialog {
    Q_OBJECT
public:
    explicit TfrmLoginDialog(QWidget* parent = nullptr);
    ~TfrmLoginDialog() override;

    void SetManager(TfrmManager* manager) override;
    // Binds the dialog to a session without a server manager (the sandbox's own tools, tests).
    void SetSession(TSQLServer* session);
    void SetNewMode(bool isNew);
    void SetLoginName(const QString& name);

    void ResetModified() override;
    bool CanApply() const override;
    bool Apply() override;
    bool IsModified() const override;
    void UpdateOkButton() override;

    TLoginDialogModel* Model() const { return m_model.get(); }
    // Asks the password a second time; none when cancelled. Tests answer it themselves.
    std::function<std::optional<QString>()> AskConfirmation;

    QLineEdit* Name() const { return m_name; }
    QLineEdit* Password() const { return m_password; }
    QRadioButton* rbWinAuthent() const { return m_rbWinAuthent; }
    QRadioButton* rbSQLServerAuth() const { return m_rbSQLServerAuth; }
    QComboBox* cbDatabases() const { return m_cbDatabases; }
    QComboBox* cbLanguages() const { return m_cbLanguages; }
    QTabWidget* PageControl() const { return m_pages; }
    QTreeWidget* lvDatabases() const { return m_lvDatabases; }
    QTreeWidget* lvDbRoles() const { return m_lvDbRoles; }
    QTreeWidget* lvServerRoles() const { return m_lvServerRoles; }

private:
    void BuildGeneralPage();
    void BuildDatabasesPage();
    void BuildServerRolesPage();
    void ShowModel();
    void ShowDatabaseRows();
    void ShowRoleRows();
    void ShowServerRoleRows();
    void ShowPasswordState();
    void SetWindowsMode(bool windows);
    void PageChanging(int index);
    void PasswordExit();
    void sbWinUsersClick();
    void actEditDbUserNameExecute();
    void Modify();

    std::unique_ptr<TLoginDialogModel> m_model;
    TSQLServer* m_session = nullptr;
    bool m_showing = false; // the lists are being filled from the model: their signals change nothing
    int m_page = 0;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_name = nullptr;
    QToolButton* m_sbWinUsers = nullptr;
    QRadioButton* m_rbWinAuthent = nullptr;
    QRadioButton* m_rbSQLServerAuth = nullptr;
    QComboBox* m_cbDomains = nullptr;
    QLineEdit* m_password = nullptr;
    QRadioButton* m_rbDeny = nullptr;
    QRadioButton* m_rbGrant = nullptr;
    QButtonGroup* m_securityAccess = nullptr;
    QComboBox* m_cbDatabases = nullptr;
    QComboBox* m_cbLanguages = nullptr;
    QTreeWidget* m_lvDatabases = nullptr;
    QTreeWidget* m_lvDbRoles = nullptr;
    QTreeWidget* m_lvServerRoles = nullptr;
    QAction* m_actEditDbUserName = nullptr;
};

} // namespace tessaly
