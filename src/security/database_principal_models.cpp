/*
 * Implements the three dialog models that create a database user, create a database role and add
 * users to a role, each working on one session and one database. Load fills the lists a dialog
 * offers, CanApply decides when OK is enabled, and Apply runs the server calls in order. The main
 * object comes first: its failure stops Apply and is kept in the error record. Memberships follow,
 * and each failed one is shown in a message box while the rest go on. After a successful Apply,
 * the RefreshManager callback, when set, updates the server manager.
 */
#include "security/database_principal_models.h"

#include "foundation/message_box.h"
#include "security/session_scopes.h"
#include "server/sql_server.h"

namespace tessaly {

namespace {

const QString Public = QStringLiteral("public");

// Shows a failed step of a multi-step change at once; the caller goes on with the next step.
void ShowStepFailure(const QString& message)
{
    // An empty message shows nothing, so a step that fails with no session text passes silently.
    if (!message.isEmpty())
        ShowMessageBox(MessageBoxKind::Error, message);
}

} // namespace

bool TDatabasePrincipalModel::Fail(const QString& message)
{
    m_error.SetError(ErrorCode::Failure, message);
    return false;
}

bool TDatabasePrincipalModel::FailFromSession()
{
    // With no session there is no message to copy, so the record gets the fixed "Unassigned
    // server" text.
    return Fail(m_session ? m_session->ErrorMessage() : QStringLiteral("Unassigned server"));
}

void TDatabasePrincipalModel::AddMembers(const QString& role, const QStringList& users) const
{
    // Dereferences m_session unchecked; every caller in this file tests it for null first.
    for (const QString& user : users)
        if (!m_session->AddRoleMember(m_database, role, user))
            ShowStepFailure(m_session->ErrorMessage());
}

// --- the user dialog ---

bool TUserDialogModel::Load()
{
    // Both lists are cleared first, so a failed load leaves them empty rather than holding names
    // from an earlier load.
    Error().Clear();
    Logins.clear();
    Roles.clear();
    if (!m_session)
        return Fail(QStringLiteral("Unassigned server"));
    // Every login and role is offered, whatever the tree's system-object filter.
    SystemFilterScope all(m_session);
    bool ok = true;
    if (m_session->GetLoginsList()) {
        Logins = m_session->NameList.Names();
    } else {
        ok = false;
        ShowStepFailure(m_session->ErrorMessage());
    }
    if (m_session->GetDatabaseRolesList(m_database)) {
        const QStringList names = m_session->NameList.Names();
        QStringList appRoles;
        if (const auto database = m_session->CurrentDatabase()) {
            auto& roles = database->DatabaseRoles();
            // The roles collection is indexed from 1: with three roles the loop reads Item(1),
            // Item(2) and Item(3).
            for (int i = 1; i <= roles.Count(); ++i)
                if (roles.Item(i)->AppRole)
                    appRoles << roles.Item(i)->Name;
        }
        // "public" is put first and checked whatever its place in the server's list, and the loop
        // skips it. For example, names {db_owner, public, App} with App an application role give
        // Roles = public (checked), db_owner.
        Roles.push_back({Public, true});
        for (const QString& name : names)
            if (!SameName(name, Public) && !appRoles.contains(name, Qt::CaseInsensitive))
                Roles.push_back({name, false});
    } else {
        ok = false;
        ShowStepFailure(m_session->ErrorMessage());
    }
    // Each failure was already shown; the record keeps the session's last message for the caller.
    if (!ok)
        Fail(m_session->ErrorMessage());
    return ok;
}

void TUserDialogModel::ChooseLogin(const QString& login)
{
    // A user name that is blank or still equal to the previous login follows the new login; a
    // typed name such as "bob" is kept.
    if (UserName.trimmed().isEmpty() || SameName(UserName, LoginName))
        UserName = login.trimmed();
    LoginName = login.trimmed();
}

bool TUserDialogModel::IsPublic(int row) const
{
    // An out-of-range row is never treated as "public".
    return row >= 0 && row < int(Roles.size()) && SameName(Roles[row].Name, Public);
}

void TUserDialogModel::SetRoleChecked(int row, bool checked)
{
    if (row < 0 || row >= int(Roles.size()))
        return;
    // Every user is a member of "public": its box stays ticked.
    Roles[row].Checked = IsPublic(row) || checked;
}

bool TUserDialogModel::CanApply(bool managerBound) const
{
    return managerBound && !LoginName.trimmed().isEmpty() && !UserName.trimmed().isEmpty();
}

bool TUserDialogModel::Apply()
{
    Error().Clear();
    if (!m_session)
        return Fail(QStringLiteral("Unassigned server"));
    // The user name is trimmed before it reaches the server.
    LeaveUserName();
    if (!m_session->AddDatabaseUser(m_database, LoginName, UserName))
        return FailFromSession();
    for (int row = 0; row < int(Roles.size()); ++row) {
        // "public" is skipped because AddDatabaseUser already makes the user a member of it.
        if (!Roles[row].Checked || IsPublic(row))
            continue;
        // A failed membership is shown with a prefix and the loop goes on; Apply still returns
        // true.
        if (!m_session->AddRoleMember(m_database, Roles[row].Name, UserName))
            ShowStepFailure(QStringLiteral("Cannot add user to role: %1").arg(m_session->ErrorMessage()));
    }
    Refresh();
    return true;
}

// --- the role dialog ---

TRoleDialogModel::TRoleDialogModel(TSQLServer* session, const QString& database)
    : TDatabasePrincipalModel(session, database)
{
    Users.SetSession(session);
    Users.SetDatabaseName(database);
}

bool TRoleDialogModel::CanApply() const
{
    if (RoleName.trimmed().isEmpty())
        return false;
    // An application role needs a non-blank password (for example, "  " fails); a standard role
    // needs at least one checked user.
    return ApplicationRole ? !Password.trimmed().isEmpty() : Users.CheckedCount() > 0;
}

bool TRoleDialogModel::Apply()
{
    Error().Clear();
    if (!m_session)
        return Fail(QStringLiteral("Unassigned server"));
    LeaveRoleName();
    if (!m_session->AddDatabaseRole(m_database, RoleName, ApplicationRole, ApplicationRole ? Password : QString()))
        return FailFromSession();
    // Application roles take no members, so checked users are ignored for them.
    if (!ApplicationRole)
        AddMembers(RoleName, Users.CheckedUsers());
    Refresh();
    return true;
}

// --- the add-members dialog ---

TAddRoleMembersModel::TAddRoleMembersModel(TSQLServer* session, const QString& database)
    : TDatabasePrincipalModel(session, database)
{
    Users.SetSession(session);
    Users.SetDatabaseName(database);
}

void TAddRoleMembersModel::SetRoleName(const QString& name)
{
    if (!name.trimmed().isEmpty())
        m_roleName = name.trimmed();
}

bool TAddRoleMembersModel::LoadUsers()
{
    Error().Clear();
    Users.Excluded.clear();
    // Without a session or role name, or when the query fails, Excluded stays empty and every user
    // is offered.
    if (m_session && !m_roleName.isEmpty() && m_session->GetRoleMembers(m_database, m_roleName))
        Users.Excluded = m_session->NameList.Names();
    if (!Users.LoadUsers())
        return Fail(Users.Error().Message);
    return true;
}

bool TAddRoleMembersModel::Apply()
{
    Error().Clear();
    if (!m_session)
        return Fail(QStringLiteral("Unassigned server"));
    AddMembers(m_roleName, Users.CheckedUsers());
    Refresh();
    return true;
}

} // namespace tessaly
