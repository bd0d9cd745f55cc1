// The models of the dialogs that create a database user, create a database role and add members
// to a role: what each offers, when OK may be pressed, and the security operations it runs.
#pragma once

#include <functional>
#include <vector>
#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"
#include "security/users_list_model.h"

namespace tessaly {

class TSQLServer;

struct TRoleChoice {
    QString Name;
    bool Checked = false;
};

// Shared by the three: the session and database they work on, their error record, and the
// refresh of the server manager after a change.
class TDatabasePrincipalModel {
public:
    TDatabasePrincipalModel(TSQLServer* session, const QString& database)
        : m_session(session), m_database(database.trimmed())
    {
    }
    virtual ~TDatabasePrincipalModel() = default;

    TSQLServer* Session() const { return m_session; }
    QString DatabaseName() const { return m_database; }
    TZanError& Error() { return m_error; }
    std::function<void()> RefreshManager;

protected:
    bool Fail(const QString& message);
    // Copies the session's failure into the model's record.
    bool FailFromSession();
    // Adds each user to the role; a failure is shown and the next user is tried.
    void AddMembers(const QString& role, const QStringList& users) const;
    void Refresh() const
    {
        if (RefreshManager)
            RefreshManager();
    }

    TSQLServer* m_session;
    QString m_database;

private:
    TZanError m_error;
};

class TUserDialogModel : public TDatabasePrincipalModel {
public:
    using TDatabasePrincipalModel::TDatabasePrincipalModel;

    QStringList Logins;
    QString LoginName;
    QString UserName;
    // "public" first and always checked; application roles take no members and are not offered.
    std::vector<TRoleChoice> Roles;

    // The logins, then the database's roles; each failure is shown and the other still loads.
    bool Load();
    // Choosing a login proposes its name as the user name while the name was not typed.
    void ChooseLogin(const QString& login);
    void SetRoleChecked(int row, bool checked);
    void LeaveUserName() { UserName = UserName.trimmed(); }
    bool CanApply(bool managerBound) const;
    // Adds the user, then one membership per checked role other than "public".
    bool Apply();

private:
    bool IsPublic(int row) const;
};

class TRoleDialogModel : public TDatabasePrincipalModel {
public:
    TRoleDialogModel(TSQLServer* session, const QString& database);

    QString RoleName;
    bool ApplicationRole = false;
    // Kept as typed: blanks in a password are part of it.
    QString Password;
    TUsersListModel Users;

    bool Load() { return Users.LoadUsers() || Fail(Users.Error().Message); }
    void LeaveRoleName() { RoleName = RoleName.trimmed(); }
    bool CanApply() const;
    // Adds the role; a standard role then gets each checked user as a member.
    bool Apply();
};

class TAddRoleMembersModel : public TDatabasePrincipalModel {
public:
    TAddRoleMembersModel(TSQLServer* session, const QString& database);

    // Trims the name; an empty one leaves the role as it was.
    void SetRoleName(const QString& name);
    QString RoleName() const { return m_roleName; }
    TUsersListModel Users;

    // The users who are not members of the role yet.
    bool LoadUsers();
    bool CanApply() const { return Users.CheckedCount() > 0; }
    // Adds each checked user; a failure is shown and the next is tried. Always succeeds.
    bool Apply();

private:
    QString m_roleName;
};

} // namespace tessaly
