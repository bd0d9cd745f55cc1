// Object and statement permissions held in memory: one record per grantee and securable, one
// tri-state privilege per permission the securable offers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QString>

namespace tessaly {

namespace Privilege {
constexpr int Select = 1;
constexpr int Insert = 2;
constexpr int Update = 4;
constexpr int Delete = 8;
constexpr int Execute = 16;
constexpr int References = 32; // shown as "DRI"
constexpr int CreateTable = 128;
constexpr int CreateDatabase = 256;
constexpr int CreateView = 512;
constexpr int CreateProcedure = 1024;
constexpr int BackupDatabase = 2048; // shown as "BACKUP DB"
constexpr int CreateDefault = 4096;
constexpr int BackupLog = 8192;
constexpr int CreateRule = 16384;
constexpr int CreateFunction = 65536;
} // namespace Privilege

// The display name of a privilege code ("DRI", "BACKUP DB", …); empty for an unknown code.
QString PrivilegeDisplayName(int code);
// The T-SQL words that grant a privilege code ("REFERENCES", "BACKUP DATABASE", …); empty for an
// unknown code. Display names never reach a statement.
QString PrivilegeKeyword(int code);

namespace PrivilegeState {
constexpr std::uint8_t Granted = 0;
constexpr std::uint8_t Denied = 1;
constexpr std::uint8_t NotSet = 2;
} // namespace PrivilegeState

class TPrivilege {
public:
    int PrivilegeType = -1;
    QString Name;
    std::uint8_t State = PrivilegeState::NotSet;

    void SetPrivilegeType(int code);
    bool IsSet() const { return State != PrivilegeState::NotSet; }
    void SetGranted(bool granted) { State = granted ? PrivilegeState::Granted : PrivilegeState::Denied; }
};

// The permissions of one grantee on one securable (or, for statement permissions, on a database).
class TObjPermission {
public:
    TObjPermission() = default;
    virtual ~TObjPermission() = default;
    TObjPermission(const TObjPermission&) = delete;
    TObjPermission& operator=(const TObjPermission&) = delete;

    QString DatabaseName;
    QString ObjectName;
    int ObjectKind = 0;
    QString ObjectKindName;
    QString ObjectOwner;
    QString GranteeName;
    int GranteeKind = 0;
    QString GranteeKindName;
    std::uint8_t Modified = 0;
    std::vector<TPrivilege> Privileges;

    virtual void InitPrivileges() { Privileges.clear(); }
    virtual void Clear();

    bool HasAnySet() const;
    TPrivilege* FindPrivilege(int code);
    const TPrivilege* FindPrivilege(int code) const;
    void SetPrivilegeState(int code, bool granted);
    void SetGranteeKind(int kind);

protected:
    void SetPrivileges(std::initializer_list<int> codes);
};

class TTablePermission : public TObjPermission {
public:
    void InitPrivileges() override;
};
class TViewPermission : public TObjPermission {
public:
    void InitPrivileges() override;
};
class TStoredProcPermission : public TObjPermission {
public:
    void InitPrivileges() override;
};
class TScalarUDFPermission : public TObjPermission {
public:
    void InitPrivileges() override;
};
class TDbPermission : public TObjPermission {
public:
    void InitPrivileges() override;
};
class TDb2000Permission : public TDbPermission {
public:
    void InitPrivileges() override;
};

// Makes a record of the class that fits a securable: statement permissions for a database, the
// table record for tables, views on 2000 and table-valued functions (function type 2 or 3), …
// The record's privileges are initialised and it is cleared.
std::unique_ptr<TObjPermission> MakePermission(int objectKind, bool server2000, int functionType = 0);

using TObjPermissionList = std::vector<std::unique_ptr<TObjPermission>>;

} // namespace tessaly
