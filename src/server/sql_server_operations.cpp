// Create from the editor, management privileges, kill and role flags.
#include "server/sql_server.h"

namespace tessaly {

// Checks that an editor and a name extractor are assigned, then asks the extractor for the
// object's name and kind. A missing piece or a failed extraction each puts its own message in the
// error record and returns false. On failure, `info` holds whatever the extractor left in it.
bool TSQLServer::ReadEditorObject(TEditorObjectInfo& info)
{
    if (!m_editor) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned editor"));
        return false;
    }
    if (!m_nameReader) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned object name extractor"));
        return false;
    }
    QString error;
    if (!m_nameReader(*m_editor, info, error)) {
        SetError(ErrorCode::Failure, error);
        return false;
    }
    return true;
}

namespace {

// Makes a new object of the collection's type, named from the editor's name with its brackets
// stripped and holding the given text, then adds it. Any exception from SetText or Add reaches the
// caller's catch, which turns it into the message for that kind.
template <class T>
void addFromText(dmo::Collection<T>& collection, const QString& name, const QString& text)
{
    auto object = std::make_shared<T>();
    object->Name = TSQLServer::StripBrackets(name);
    object->SetText(text);
    collection.Add(object);
}

} // namespace

// The database is looked up before anything is created. A lookup exception or an unknown name is
// reported with the object's description. For example, an unknown "sales" gives "Cannot create
// <description>: unknown database: sales".
bool TSQLServer::CreateObjectFromEditor(const QString& database, const QString& table)
{
    Clear();
    TEditorObjectInfo info;
    if (!ReadEditorObject(info))
        return false;
    const QString format = QStringLiteral("Cannot create %s: %s");
    std::shared_ptr<dmo::Database> found;
    try {
        found = FindDatabase(database);
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {info.Description, CurrentExceptionMessage()}));
        return false;
    }
    if (!found) {
        SetError(ErrorCode::Failure,
                 FormatMessage(format, {info.Description, QStringLiteral("unknown database: ") + database}));
        return false;
    }
    // Clears the record again, so that only a failure of the creation itself is left in it.
    Clear();
    return CreateFromEditor(found, info, table);
}

bool TSQLServer::CreateFromEditor(const std::shared_ptr<dmo::Database>& database, const TEditorObjectInfo& info,
                                  const QString& table)
{
    // The editor's text is read once here and serves whichever kind the switch picks.
    const QString text = EditorText();
    switch (info.Kind) {
    case ObjectKind::View:
        try {
            addFromText(database->Views(), info.Name, text);
            return true;
        } catch (...) {
            SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot create view. %s"), {CurrentExceptionMessage()}));
            return false;
        }
    case ObjectKind::StoredProcedure:
        try {
            addFromText(database->StoredProcedures(), info.Name, text);
            return true;
        } catch (...) {
            SetError(ErrorCode::Failure,
                     FormatMessage(QStringLiteral("Cannot create stored procedure. %s"), {CurrentExceptionMessage()}));
            return false;
        }
    case ObjectKind::Rule:
        // A rule is created from its text like every other kind.
        try {
            addFromText(database->Rules(), info.Name, text);
            return true;
        } catch (...) {
            SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot create rule. %s"), {CurrentExceptionMessage()}));
            return false;
        }
    case ObjectKind::UserDefinedFunction:
        // Hands off to the per-version method. On the base class that method always returns null,
        // so this case yields false there.
        return CreateUserDefinedFunctionFromEditor(database) != nullptr;
    case ObjectKind::Trigger: {
        const QString format = QStringLiteral("Cannot create trigger. %s");
        // A blank or whitespace-only table name is refused before any server call.
        if (table.trimmed().isEmpty()) {
            SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("blank table name")}));
            return false;
        }
        try {
            auto& tables = database->Tables();
            tables.Refresh(true);
            std::shared_ptr<dmo::Table> target;
            // Tables are numbered from 1. The loop stops at the first table whose trimmed name
            // matches case-insensitively, so " Orders" matches "orders".
            for (int i = 1; i <= tables.Count() && !target; ++i)
                if (tables.Item(i)->Name.trimmed().compare(table.trimmed(), Qt::CaseInsensitive) == 0)
                    target = tables.Item(i);
            if (!target) {
                SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("cannot find table")}));
                return false;
            }
            addFromText(target->Triggers(), info.Name, text);
            return true;
        } catch (...) {
            SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
            return false;
        }
    }
    default:
        SetError(ErrorCode::Failure, QStringLiteral("Cannot create an object: unknown object type"));
        return false;
    }
}

std::shared_ptr<dmo::UserDefinedFunction> TSQLServer::CreateUserDefinedFunctionFromEditor(
    const std::shared_ptr<dmo::Database>&)
{
    // A 7.0 server has no user-defined functions.
    return nullptr;
}

// Reads the editor object again to get the name, so this method does not depend on the caller's
// `info`. A null database or any exception becomes the "Cannot create user defined function."
// message and a null result.
std::shared_ptr<dmo::UserDefinedFunction> TSQLServer2000::CreateUserDefinedFunctionFromEditor(
    const std::shared_ptr<dmo::Database>& database)
{
    try {
        if (!database)
            throw dmo::Error(QStringLiteral("Unassigned database"));
        TEditorObjectInfo info;
        if (!ReadEditorObject(info))
            return nullptr;
        auto function = std::make_shared<dmo::UserDefinedFunction>();
        function->Name = StripBrackets(info.Name);
        function->SetText(EditorText());
        database->UserDefinedFunctions().Add(function);
        return function;
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot create user defined function. %s"), {CurrentExceptionMessage()}));
        return nullptr;
    }
}

// A sysadmin member may always manage the database; otherwise the database's own db_owner or dbo
// tests decide. False means either denied or failed, and only a failure leaves a message.
bool TSQLServer::CanManageDatabase(const std::shared_ptr<dmo::Database>& database)
{
    Clear();
    const QString format = QStringLiteral("Cannot check database management privileges. %s.");
    try {
        if (!database)
            throw dmo::Error(QStringLiteral("Unassigned database"));
        if (!m_server)
            throw dmo::Error(QStringLiteral("Server is not connected"));
        // Full server rights; the agent node's test is the same sysadmin membership.
        if (m_server->IsServerRoleMember({QStringLiteral("sysadmin")}).value(0))
            return true;
        return database->IsDbOwnerMember() || database->IsDbo();
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::CanManageDatabase(const QString& database)
{
    Clear();
    const QString format = QStringLiteral("Cannot check database management privileges. %s.");
    if (database.trimmed().isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Unassigned database name")}));
        return false;
    }
    // A blank name is rejected and a missing database is reported before the check runs; the
    // overload then clears the record again.
    const auto found = FindDatabase(database);
    if (!found) {
        SetError(ErrorCode::Failure,
                 FormatMessage(format, {QStringLiteral("Cannot find database '") + database + QLatin1Char('\'')}));
        return false;
    }
    return CanManageDatabase(found);
}

// Returns false for a null database or a differing owner, and never sets a message. Owner names
// are compared without regard to case.
bool TSQLServer::IsDatabaseOwner(const std::shared_ptr<dmo::Database>& database, const QString& login)
{
    Clear();
    return database && database->Owner.compare(login, Qt::CaseInsensitive) == 0;
}

bool TSQLServer::KillProcess(int processId)
{
    Clear();
    try {
        if (!m_server)
            throw dmo::Error(QStringLiteral("Server is not connected"));
        m_server->KillProcess(processId);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot kill server process. %s."), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::RefreshServerRoleFlags()
{
    Clear();
    // The flags are reset first, so an early return or a failure never leaves flags from an
    // earlier login.
    RoleFlags = 0;
    try {
        // With no server there are no flags, but the call still counts as success.
        if (!m_server)
            return true;
        // Only the first RoleFlagCount fixed role names are tested, and answer i sets bit i. For
        // example, the answers true, false, true give 0b101, which is 5.
        const QList<bool> members = m_server->IsServerRoleMember(FixedServerRoleNames().mid(0, RoleFlagCount()));
        for (qsizetype i = 0; i < members.size(); ++i)
            if (members[i])
                RoleFlags |= std::uint8_t(1u << i);
    } catch (...) {
        // The flags stay clear: a login whose roles cannot be read is shown the least.
        RoleFlags = 0;
    }
    return true;
}

} // namespace tessaly
