// The model of the login dialog: what the dialog shows for a new or an existing login, its pages
// of database access and server roles, and the calls that create or change the login.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"
#include "server/sql_server.h"

namespace tessaly {

struct TLoginDatabaseRow {
    QString Database;
    QString UserName;
    bool Checked = false;
};

struct TLoginRoleRow {
    QString Name;
    bool Checked = false;
};

struct TLoginServerRoleRow {
    QString FullName;
    QString Description;
    QString Name;
    bool Checked = false;
};

// A group or account the picker offers, with the domain it belongs to.
struct TAccountChoice {
    QString Domain;
    QString Name;
    QString Comment;
    bool IsGroup = false;
};

class TLoginDialogModel {
public:
    explicit TLoginDialogModel(TSQLServer* session);

    // --- mode ---
    void SetNewMode(bool isNew) { IsNew = isNew; }
    void SetLoginName(const QString& name);
    bool IsNew = true;
    QString LoginName;

    // --- what the "General" page shows ---
    QString Name;
    bool WindowsAuthentication = true;
    QString Domain;
    QString Password;
    int SecurityAccess = 1; // 0 "Deny", 1 "Grant", -1 none chosen
    QString DefaultDatabase;
    QString LanguageAlias;
    QStringList Databases; // the default-database list
    QStringList Languages; // aliases
    QStringList Domains;

    // --- the "Databases" and "Server Roles" pages ---
    std::vector<TLoginDatabaseRow> DatabaseRows;
    int SelectedDatabaseRow = -1;
    std::vector<TLoginRoleRow> RoleRows;
    std::vector<TLoginServerRoleRow> ServerRoleRows;
    std::vector<std::unique_ptr<TPersistent>> LoginUserRoles;

    bool Modified = false;
    bool PasswordChanged = false;
    bool PasswordConfirmed = false;
    bool Loading = false;
    bool DatabasesChanged = false;
    bool ServerRolesChanged = false;

    QString DefaultUserName() const;
    // Every entry and database row takes the login name and the default user name.
    void PassNameOn();
    static QString ComputerName();

    // The load run when the dialog is shown: default databases, languages, and the login in edit mode.
    bool Load();
    bool LoadDomains();
    void SetWindowsMode(bool windows);
    void SetDomain(const QString& domain);
    void SetPassword(const QString& text);
    // The confirmation typed in the second box: equal without regard to case confirms; otherwise the
    // password is emptied. Returns the new confirmed state.
    bool ConfirmPassword(const QString& confirmation);

    bool LoadDatabases();
    // Showing the "Databases" page the first time: its rows, and in edit mode the login's users and roles.
    bool ShowDatabasesPage();
    bool ShowServerRolesPage();
    bool LoadDatabaseRoles(const QString& database);
    bool LoadServerRoles();
    void SelectDatabaseRow(int row);
    void SetDatabaseChecked(int row, bool checked);
    void SetRoleChecked(int row, bool checked);
    void SetServerRoleChecked(int row, bool checked);
    bool EditUserName(int row, const QString& userName);

    // The picker's choices: the computer's own groups and accounts for its own name (or none), else
    // the domain's groups through the server.
    bool GatherAccounts(std::vector<TAccountChoice>& choices);
    void PickAccount(const TAccountChoice& choice);

    bool CanApply(bool passwordHasFocus) const;
    bool Apply();

    TZanError& Error() { return m_error; }
    // Asked to refresh the server manager after a change.
    std::function<void()> RefreshManager;

private:
    TLoginUserRoles* EntryOf(const QString& database) const;
    bool CreateLogin();
    bool UpdateLogin();
    TLoginProperties Properties() const;
    bool LoadLoginProperties();
    bool Fail(const QString& message);

    TSQLServer* m_session;
    std::optional<bool> m_pickedGroup;
    int m_loadedType = 2;
    TZanError m_error;
};

} // namespace tessaly
