/*
 * Loads, edits and saves the permission records of one database object, user or role.
 * SetObjectKind builds the grid adapter for the kind. LoadPermissions checks the grantee and fills
 * m_records, and the adapter lays them into m_grid. Toggle cycles one cell's image and copies the
 * new state into the matching privilege of the record, marking it modified, and ApplyChanges
 * writes each modified record to the server. For a user or role the rows are the database's
 * securables. For other kinds they are the database's users and roles as grantees of the object.
 */
#include "security/permissions_editor.h"
#include "security/session_scopes.h"

#include <algorithm>

namespace tessaly {

namespace {

// Picks the load-failure message for the kind; its %s is later filled with the server's error text
// by FormatMessage. Tables and any unlisted kind share the last message.
QString loaderFormat(int kind)
{
    switch (kind) {
    case ObjectKind::Database: return QStringLiteral("Cannot load database permissions. %s");
    case ObjectKind::View: return QStringLiteral("Cannot load view permissions. %s");
    case ObjectKind::StoredProcedure: return QStringLiteral("Cannot load stored procedure permissions. %s");
    case ObjectKind::UserDefinedFunction: return QStringLiteral("Cannot load user defined function permissions. %s");
    default: return QStringLiteral("Cannot load table permissions. %s");
    }
}

} // namespace

TPermissionsEditor::TPermissionsEditor(TSQLServer* session) : m_session(session) {}

void TPermissionsEditor::SetObjectKind(int kind)
{
    m_kind = kind;
    // A new adapter is bound to m_grid for this kind and server version. MakePermissionsGrid
    // resets it, so the grid already has that kind's headers and one empty row. The current
    // show-all choice is carried over to the new adapter.
    m_adapter = MakePermissionsGrid(kind, Server2000(), FunctionType, &m_grid);
    m_adapter->ShowAll = m_showAll;
    Notify();
}

QString TPermissionsEditor::ShowPermissionsHint() const
{
    // Kinds outside the list, such as a database, leave the noun empty.
    QString what;
    switch (m_kind) {
    case ObjectKind::User: what = QStringLiteral("user"); break;
    case ObjectKind::Role: what = QStringLiteral("role"); break;
    case ObjectKind::Table: what = QStringLiteral("table"); break;
    case ObjectKind::View: what = QStringLiteral("view"); break;
    case ObjectKind::StoredProcedure: what = QStringLiteral("stored procedure"); break;
    case ObjectKind::UserDefinedFunction: what = QStringLiteral("user defined function"); break;
    default: break;
    }
    return QStringLiteral("Objects with Permissions|Show only objects with permissions for this ") + what;
}

void TPermissionsEditor::ResetGrid()
{
    if (m_adapter)
        m_adapter->Reset();
    // A reset also brings back "Show All Objects", whatever was chosen before.
    m_showAll = true;
    Notify();
}

bool TPermissionsEditor::CheckGrantee()
{
    if (m_kind == ObjectKind::Role) {
        // The public role passes without a server lookup. Every other role must exist and be user
        // defined.
        if (SameName(ObjectName, QStringLiteral("public")))
            return true;
        const auto role = m_session->GetDatabaseRole(DatabaseName, ObjectName);
        const QString format = QStringLiteral("Cannot load role permissions. %s");
        if (!role) {
            m_error.SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find the role: '") + ObjectName + u'\''}));
            return false;
        }
        if (role->IsFixedRole) {
            m_error.SetError(ErrorCode::Notice, FormatMessage(format, {QStringLiteral("Only user defined database role can be loaded.")}));
            return false;
        }
    } else if (m_kind == ObjectKind::User) {
        const auto user = m_session->GetUser(DatabaseName, ObjectName);
        if (!user) {
            m_error.SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load user permissions. %s"),
                                                               {QStringLiteral("Cannot find the user: '") + ObjectName + u'\''}));
            return false;
        }
        if (user->SystemObject) {
            m_error.SetError(ErrorCode::Notice, QStringLiteral("Cannot load system user permissions."));
            return false;
        }
    }
    // Kinds other than role and user need no grantee check.
    return true;
}

bool TPermissionsEditor::LoadPermissions()
{
    m_error.Clear();
    // Without an adapter (SetObjectKind not yet called) there is no grid to fill, so this fails
    // the same way as a missing session.
    if (!m_session || !m_adapter) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Unassigned server"));
        return false;
    }
    if (!CheckGrantee())
        return false;
    bool loaded = false;
    {
        // The filter scope lives only across clearing the old records and loading the new ones.
        // Old records are dropped even when the load then fails, and the grid is refilled only on
        // success.
        SystemFilterScope filter(m_session);
        m_records.clear();
        loaded = m_kind == ObjectKind::User || m_kind == ObjectKind::Role ? LoadSecurableRows()
                                                                           : LoadGranteeRows(loaderFormat(m_kind));
    }
    if (loaded) {
        m_adapter->ShowAll = m_showAll;
        m_adapter->Fill(m_records);
    }
    Notify();
    return loaded;
}

bool TPermissionsEditor::LoadGranteeRows(const QString& failureFormat)
{
    auto copyError = [&] {
        m_error.SetError(ErrorCode::Failure, m_session->ErrorMessage());
        return false;
    };
    if (!m_session->GetUsersList(DatabaseName))
        return copyError();
    // The user names are copied out of NameList before GetRolesList, because the roles are then
    // read through the same NameList. dbo is dropped from the users, matched without regard to
    // case.
    QStringList users = m_session->NameList.Names();
    users.sort(Qt::CaseInsensitive);
    users.erase(std::remove_if(users.begin(), users.end(), [](const QString& u) { return SameName(u, QStringLiteral("dbo")); }),
                users.end());
    if (!m_session->GetRolesList(DatabaseName, false))
        return copyError();
    QStringList roles = m_session->NameList.Names();
    roles.sort(Qt::CaseInsensitive);

    // Database permissions are statement permissions, so the owner and the object name are sent
    // empty and left empty in each record.
    const bool statement = m_kind == ObjectKind::Database;
    std::vector<TPermissionEntry> entries;
    if (!m_session->ListObjectPermissions(DatabaseName, statement ? QString() : ObjectOwner, statement ? QString() : ObjectName, entries)) {
        m_error.SetError(ErrorCode::Failure, FormatMessage(failureFormat, {m_session->ErrorMessage()}));
        return false;
    }
    auto addRecord = [&](const QString& grantee, int granteeKind) {
        auto record = MakePermission(m_kind, Server2000(), FunctionType);
        record->DatabaseName = DatabaseName;
        record->ObjectName = ObjectName;
        record->ObjectOwner = statement ? QString() : ObjectOwner;
        record->ObjectKind = m_kind;
        record->GranteeName = grantee.trimmed();
        record->SetGranteeKind(granteeKind);
        // One grantee may have several entries, one per privilege type. Each entry whose grantee
        // matches the name sets that privilege's state. Grantees with no entry keep the states
        // MakePermission gave them.
        for (const auto& e : entries)
            if (SameName(e.Grantee, record->GranteeName))
                record->SetPrivilegeState(e.PrivilegeType, e.Granted);
        m_records.push_back(std::move(record));
    };
    // Users are added before roles, and each group is in its sorted order, so the grid lists them
    // the same way unless the adapter hides some.
    for (const QString& user : users)
        addRecord(user, ObjectKind::User);
    for (const QString& role : roles)
        addRecord(role, ObjectKind::Role);
    return true;
}

bool TPermissionsEditor::LoadSecurableRows()
{
    std::vector<TPermissionEntry> securables;
    std::vector<TPermissionEntry> entries;
    if (!m_session->ListSecurables(DatabaseName, securables)
        || !m_session->ListGranteePermissions(DatabaseName, ObjectName, entries)) {
        m_error.SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load permissions. %s"), {m_session->ErrorMessage()}));
        return false;
    }
    // One type object is reused to turn each securable's kind into the name shown in the type
    // column.
    TSQLServerObjectType type;
    for (const auto& s : securables) {
        auto record = MakePermission(s.ObjectKind, Server2000(), s.FunctionType);
        record->DatabaseName = DatabaseName;
        record->ObjectName = s.ObjectName;
        record->ObjectOwner = s.ObjectOwner;
        record->ObjectKind = s.ObjectKind;
        type.SetKind(s.ObjectKind);
        record->ObjectKindName = type.Name();
        // In this mode the grantee of every record is the edited user or role itself, and each row
        // is the securable.
        record->GranteeName = ObjectName;
        record->SetGranteeKind(m_kind);
        // Matched by owner and name: objects of one name and two owners keep their own rows.
        for (const auto& e : entries)
            if (SameName(e.ObjectName, s.ObjectName) && SameName(e.ObjectOwner, s.ObjectOwner))
                record->SetPrivilegeState(e.PrivilegeType, e.Granted);
        m_records.push_back(std::move(record));
    }
    return true;
}

bool TPermissionsEditor::Toggle(int col, int row)
{
    if (m_readOnly || m_records.empty() || !m_adapter)
        return false;
    // The current cell moves to the clicked cell even when the click is then rejected.
    m_grid.CurrentCol = col;
    m_grid.CurrentRow = row;
    // Row 0 is the header, and leading columns carry header code 0, so only privilege cells of
    // data rows get past this check.
    if (row < 1 || row >= m_grid.RowCount() || !m_adapter->IsPrivilegeColumn(col) || m_grid.HeaderCode(col) == 0)
        return false;
    TGridCell& cell = m_grid.Cell(col, row);
    // A cell with no image has no privilege for that row's object, as when a user/role row's
    // object lacks that column's privilege.
    if (cell.Image == GridImage::None)
        return false;
    // The grid's one empty row (nothing shown) is no record.
    if (m_grid.RowCount() == 2 && m_grid.Cell(m_adapter->NameColumn, 1).Text.isEmpty())
        return false;
    TObjPermission* record = m_adapter->RecordOfRow(m_records, row);
    if (!record)
        return false;
    TPrivilege* privilege = record->FindPrivilege(m_grid.HeaderCode(col));
    if (!privilege)
        return false;
    // The image moves to the next state first. CellState then reads that new image back, so the
    // record's privilege always matches what the grid shows.
    cell.Image = TPermissionsGrid::NextStateImage(cell.Image);
    privilege->State = std::uint8_t(m_adapter->CellState(col, row));
    record->Modified = 1;
    SetModified(true);
    return true;
}

bool TPermissionsEditor::Update(TObjPermission& record, int kind)
{
    switch (kind) {
    case ObjectKind::Database: return m_session->UpdateDatabasePermissions(record);
    case ObjectKind::View: return m_session->UpdateViewPermissions(record);
    case ObjectKind::StoredProcedure: return m_session->UpdateStoredProcPermissions(record);
    case ObjectKind::UserDefinedFunction: return m_session->UpdateFunctionPermissions(record);
    default: return m_session->UpdateTablePermissions(record);
    }
}

bool TPermissionsEditor::ApplyChanges()
{
    m_error.Clear();
    if (!m_session)
        return false;
    // In grantee mode the records hold mixed object kinds, so each is written with the update call
    // for its own kind.
    const bool granteeMode = m_kind == ObjectKind::User || m_kind == ObjectKind::Role;
    for (const auto& record : m_records) {
        if (record->Modified != 1)
            continue;
        // Stops at the first failure. Records written before it stay written, the modified flag
        // stays set, and the server's message is kept in m_error.
        if (!Update(*record, granteeMode ? record->ObjectKind : m_kind)) {
            m_error.SetError(ErrorCode::Failure, m_session->ErrorMessage());
            return false;
        }
    }
    SetModified(false);
    return true;
}

bool TPermissionsEditor::ConfirmLeave(const TQuestion& ask)
{
    if (!m_modified)
        return true;
    // Yes writes the changes and No discards them. Cancel keeps the page as it is.
    const TQuestionAnswer answer = ask(QStringLiteral("Update permissions ?"), true, false);
    if (answer == TQuestionAnswer::Cancel)
        return false;
    // If the write fails, the user sees the error and is asked whether to leave anyway. Any answer
    // but Yes keeps the page open with its changes.
    if (answer == TQuestionAnswer::Yes && !ApplyChanges()
        && ask(m_error.Message + QStringLiteral("\r\nExit now ?"), false, true) != TQuestionAnswer::Yes)
        return false;
    // Leaving clears the grid and the modified flag, including after No, which drops the unsaved
    // changes.
    ResetGrid();
    SetModified(false);
    return true;
}

int TPermissionsEditor::RowCount() const
{
    // Row 0 is the header, and (1, 1) is the name cell of the first data row. With two rows and an
    // empty name this gives 0. Five rows give 4.
    if (m_grid.RowCount() <= 2 && m_grid.Cell(1, 1).Text.isEmpty())
        return 0;
    return m_grid.RowCount() - 1;
}

void TPermissionsEditor::DecideReadOnly()
{
    m_readOnly = true; // until shown otherwise: a failure to tell keeps the grid read-only
    if (!m_session)
        return;
    // Server role flags are refreshed first, so a sysadmin can edit at once without the database
    // check.
    m_session->RefreshServerRoleFlags();
    if (m_session->RoleFlags & RoleFlag::SysAdmin) {
        m_readOnly = false;
        return;
    }
    const int flags = m_session->GetLoginDatabaseRoleFlags(DatabaseName);
    // Editing is allowed only when the role-flag call reports no error and the returned flags
    // carry bit 0x080.
    m_readOnly = m_session->Error().Code != ErrorCode::None || !(flags & 0x080);
}

void TPermissionsEditor::SetModified(bool value)
{
    // Every change of the flag, set or cleared, is announced through Changed.
    m_modified = value;
    Notify();
}

} // namespace tessaly
