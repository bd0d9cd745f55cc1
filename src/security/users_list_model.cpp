/*
 * Fills the checkable user rows of one database from the session and reports which rows were
 * ticked. LoadUsers rebuilds the rows, and SetChecked is the only method here that changes a
 * check; it notifies the owning dialog.
 */
#include "security/users_list_model.h"

#include "security/session_scopes.h"
#include "server/sql_server.h"

namespace tessaly {

bool TUsersListModel::LoadUsers()
{
    m_error.Clear();
    // Rows are emptied first, so every failure below leaves an empty list.
    Rows.clear();
    if (!m_session) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot load users list: SQLServer = nil"));
        return false;
    }
    if (m_database.isEmpty()) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot load users list: blank database name"));
        return false;
    }
    // Members come from every user: the tree's system-object filter has no say here.
    SystemFilterScope all(m_session);
    // The scope above restores the session's filter when this function returns, on every path.
    if (!m_session->GetUsersList(m_database)) {
        m_error.SetError(ErrorCode::Failure, m_session->ErrorMessage());
        return false;
    }
    for (const QString& name : m_session->NameList.Names()) {
        if (SameName(name, QStringLiteral("dbo")))
            continue;
        bool excluded = false;
        for (const QString& other : std::as_const(Excluded))
            excluded = excluded || SameName(name, other);
        if (!excluded)
            Rows.push_back({name, false});
    }
    return true;
}

void TUsersListModel::SetChecked(int row, bool checked)
{
    // Out-of-range rows and unchanged checks do nothing, so CheckChanged fires only on a real
    // change.
    if (row < 0 || row >= int(Rows.size()) || Rows[row].Checked == checked)
        return;
    Rows[row].Checked = checked;
    if (CheckChanged)
        CheckChanged();
}

int TUsersListModel::CheckedCount() const
{
    int count = 0;
    for (const TUserRow& row : Rows)
        count += row.Checked ? 1 : 0;
    return count;
}

QStringList TUsersListModel::CheckedUsers() const
{
    QStringList users;
    for (const TUserRow& row : Rows)
        if (row.Checked)
            users << row.Name;
    return users;
}

} // namespace tessaly
