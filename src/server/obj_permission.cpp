/*
 * Maps privilege codes to the words shown and the words sent in T-SQL, and builds permission
 * records whose privilege list depends on the securable's class. MakePermission picks the subclass
 * from the object kind, server version and function type. It calls InitPrivileges to fill one
 * NotSet TPrivilege per offered code through SetPrivileges, then clears the record's names and
 * kinds. Privileges are later found by code and set granted or denied, and HasAnySet reports
 * whether any has left NotSet.
 */
#include "server/obj_permission.h"

#include "server/object_kinds.h"

namespace tessaly {

namespace {

struct PrivilegeWords {
    int code;
    const char* display;
    const char* keyword;
};

// Display and keyword differ only for References and BackupDatabase; a code missing here gets
// empty text from both lookups.
constexpr PrivilegeWords Words[] = {
    {Privilege::Select, "SELECT", "SELECT"},
    {Privilege::Insert, "INSERT", "INSERT"},
    {Privilege::Update, "UPDATE", "UPDATE"},
    {Privilege::Delete, "DELETE", "DELETE"},
    {Privilege::Execute, "EXECUTE", "EXECUTE"},
    {Privilege::References, "DRI", "REFERENCES"},
    {Privilege::CreateTable, "CREATE TABLE", "CREATE TABLE"},
    {Privilege::CreateDatabase, "CREATE DATABASE", "CREATE DATABASE"},
    {Privilege::CreateView, "CREATE VIEW", "CREATE VIEW"},
    {Privilege::CreateProcedure, "CREATE PROCEDURE", "CREATE PROCEDURE"},
    {Privilege::BackupDatabase, "BACKUP DB", "BACKUP DATABASE"},
    {Privilege::CreateDefault, "CREATE DEFAULT", "CREATE DEFAULT"},
    {Privilege::BackupLog, "BACKUP LOG", "BACKUP LOG"},
    {Privilege::CreateRule, "CREATE RULE", "CREATE RULE"},
    {Privilege::CreateFunction, "CREATE FUNCTION", "CREATE FUNCTION"},
};

// Linear search over Words; null for an unknown code, which the two public lookups turn into an
// empty string.
const PrivilegeWords* wordsOf(int code)
{
    for (const auto& w : Words)
        if (w.code == code)
            return &w;
    return nullptr;
}

} // namespace

QString PrivilegeDisplayName(int code)
{
    const auto* w = wordsOf(code);
    return w ? QString::fromLatin1(w->display) : QString();
}

QString PrivilegeKeyword(int code)
{
    const auto* w = wordsOf(code);
    return w ? QString::fromLatin1(w->keyword) : QString();
}

void TPrivilege::SetPrivilegeType(int code)
{
    PrivilegeType = code;
    const QString name = PrivilegeDisplayName(code);
    // An unknown code keeps whatever Name already held, while PrivilegeType takes the code anyway.
    if (!name.isEmpty())
        Name = name;
}

void TObjPermission::Clear()
{
    DatabaseName.clear();
    ObjectName.clear();
    ObjectKindName.clear();
    ObjectOwner.clear();
    GranteeName.clear();
    GranteeKindName.clear();
    // Only names, kinds and Modified are reset; the Privileges list and its states are left as
    // they are.
    ObjectKind = 0;
    GranteeKind = 0;
    Modified = 0;
}

bool TObjPermission::HasAnySet() const
{
    for (const auto& p : Privileges)
        if (p.IsSet())
            return true;
    return false;
}

TPrivilege* TObjPermission::FindPrivilege(int code)
{
    for (auto& p : Privileges)
        if (p.PrivilegeType == code)
            return &p;
    return nullptr;
}

const TPrivilege* TObjPermission::FindPrivilege(int code) const
{
    return const_cast<TObjPermission*>(this)->FindPrivilege(code);
}

void TObjPermission::SetPrivilegeState(int code, bool granted)
{
    if (TPrivilege* p = FindPrivilege(code))
        p->SetGranted(granted);
}

void TObjPermission::SetGranteeKind(int kind)
{
    GranteeKind = kind;
    TSQLServerObjectType type;
    // The kind's display name comes from the object-kind table, "Unknown" for kinds it does not
    // name.
    type.SetKind(kind);
    GranteeKindName = type.Name();
}

void TObjPermission::SetPrivileges(std::initializer_list<int> codes)
{
    // Replaces any earlier list; each new TPrivilege starts NotSet and takes its display name from
    // its code.
    Privileges.clear();
    for (int code : codes) {
        TPrivilege p;
        p.SetPrivilegeType(code);
        Privileges.push_back(p);
    }
}

void TTablePermission::InitPrivileges()
{
    SetPrivileges({Privilege::Select, Privilege::Insert, Privilege::Update, Privilege::Delete, Privilege::References});
}

void TViewPermission::InitPrivileges()
{
    SetPrivileges({Privilege::Select, Privilege::Insert, Privilege::Update, Privilege::Delete});
}

void TStoredProcPermission::InitPrivileges()
{
    SetPrivileges({Privilege::Execute});
}

void TScalarUDFPermission::InitPrivileges()
{
    SetPrivileges({Privilege::Execute, Privilege::References});
}

void TDbPermission::InitPrivileges()
{
    SetPrivileges({Privilege::CreateTable, Privilege::CreateView, Privilege::CreateProcedure, Privilege::CreateDefault,
                   Privilege::CreateRule, Privilege::BackupDatabase, Privilege::BackupLog});
}

void TDb2000Permission::InitPrivileges()
{
    SetPrivileges({Privilege::CreateTable, Privilege::CreateView, Privilege::CreateProcedure, Privilege::CreateDefault,
                   Privilege::CreateRule, Privilege::CreateFunction, Privilege::BackupDatabase, Privilege::BackupLog});
}

std::unique_ptr<TObjPermission> MakePermission(int objectKind, bool server2000, int functionType)
{
    std::unique_ptr<TObjPermission> record;
    switch (objectKind) {
    case ObjectKind::Database:
        // Statement permissions: the 2000 variant adds CreateFunction to the seven codes of
        // TDbPermission.
        record = server2000 ? std::make_unique<TDb2000Permission>() : std::make_unique<TDbPermission>();
        break;
    case ObjectKind::View:
        record = server2000 ? std::unique_ptr<TObjPermission>(std::make_unique<TTablePermission>())
                            : std::make_unique<TViewPermission>();
        break;
    case ObjectKind::StoredProcedure:
        record = std::make_unique<TStoredProcPermission>();
        break;
    case ObjectKind::UserDefinedFunction:
        // Function types 2 and 3 get the table privileges; any other type gets the Execute and
        // References pair.
        record = functionType == 2 || functionType == 3 ? std::unique_ptr<TObjPermission>(std::make_unique<TTablePermission>())
                                                        : std::make_unique<TScalarUDFPermission>();
        break;
    default:
        record = std::make_unique<TTablePermission>();
        break;
    }
    // InitPrivileges runs before Clear and Clear does not touch the list, so every privilege of
    // the returned record is NotSet.
    record->InitPrivileges();
    record->Clear();
    return record;
}

} // namespace tessaly
