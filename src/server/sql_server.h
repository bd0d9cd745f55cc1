#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QPair>
#include <vector>
#include <QString>
#include <QStringList>

#include "connections/win_accounts.h"
#include "foundation/zan_object.h"
#include "platform/dmo/sql_server.h"
#include "server/database_files.h"
#include "server/login_user_roles.h"
#include "server/name_list.h"
#include "server/obj_permission.h"
#include "server/object_kinds.h"
#include "server/sql_server_error.h"
#include "server/sql_variable.h"
#include "sqltext/sql_server_object_name_extractor.h"

namespace tessaly {

class IZanBackupSink;
namespace dmo {
struct DBFile;
}

// What the session learns from the head of the editor's text before it creates an object.
struct TEditorObjectInfo {
    int Kind = -1;        // 27 view, 29 stored procedure, 33 rule, 102 function, -10 trigger
    QString Database;
    QString Owner;
    QString Name;
    QString Description;  // "view [dbo].[v]", used in failure messages
};

// Reads kind and name from an editor's text; false with a reason in `error` when it cannot.
using TObjectNameReader = std::function<bool(const TextSource& text, TEditorObjectInfo& info, QString& error)>;

// Fixed server roles as one byte, in this order.
namespace RoleFlag {
constexpr std::uint8_t SysAdmin = 0x01;
constexpr std::uint8_t ServerAdmin = 0x02;
constexpr std::uint8_t SetupAdmin = 0x04;
constexpr std::uint8_t SecurityAdmin = 0x08;
constexpr std::uint8_t ProcessAdmin = 0x10;
constexpr std::uint8_t DbCreator = 0x20;
constexpr std::uint8_t DiskAdmin = 0x40;
constexpr std::uint8_t BulkAdmin = 0x80;
} // namespace RoleFlag
// "sysadmin", "serveradmin", …, "bulkadmin": the fixed server roles in the order of the role flags.
const QStringList& FixedServerRoleNames();

// A server login as the security operations read and write it.
struct TLoginProperties {
    QString Name;
    int Type = 2; // 0 Windows user, 1 Windows group, 2 SQL Server login
    bool DenyNTLogin = false;
    QString Database;
    QString Language; // the language's name, not its alias
    bool SystemObject = false;
};

// One language of the server.
struct TLanguage {
    QString Name;
    QString Alias;
    int LangId = -1;
};

// One permission row of the server: who holds which privilege on what, granted or denied.
struct TPermissionEntry {
    QString Grantee;
    QString ObjectOwner; // empty for statement permissions
    QString ObjectName;
    int ObjectKind = 0;
    int PrivilegeType = 0;
    bool Granted = true;
    int FunctionType = 0;
};

// Authentication mode and audit level of the server's integrated security.
namespace SecurityMode {
constexpr int Mixed = 2;
constexpr int WindowsOnly = 1;
constexpr int Unknown = 9;
} // namespace SecurityMode

// System-object filter of the list operations.
namespace SystemFilter {
constexpr std::uint8_t All = 0;
constexpr std::uint8_t SystemOnly = 1;
constexpr std::uint8_t UserOnly = 2;
} // namespace SystemFilter

// The session through which every window administers a server: each operation returns success and
// leaves its message in the error record; list operations fill the name list.
class TSQLServer : public TZanObject {
public:
    ~TSQLServer() override;

    QString ClassName() const override { return QStringLiteral("TSQLServer"); }

    // The error record is a TSQLServerError: messages lose the object model's prefixes.

    // --- fields ---
    std::uint8_t RoleFlags = 0;
    int VersionCode() const { return m_versionCode; }
    QString ServerName;
    QString LoginName;
    QString Password;
    bool IntegratedSecurity = false;
    bool EnableBulkCopy = false;
    bool Connected() const { return m_connected; }
    TNameList NameList;
    std::vector<std::unique_ptr<TPersistent>> ObjectList;
    QString Messages;
    QString WindowsUserName;
    std::uint8_t SystemObjectFilter = SystemFilter::All;
    TSQLServerObjectType& ObjectType() { return m_objectType; }
    int LoginTimeout = 15; // the "Connection Timeout" option, given to the server object on connect

    dmo::SQLServer* ServerObject() const { return m_server.get(); }
    // The database found by the last find-database operation.
    std::shared_ptr<dmo::Database> CurrentDatabase() const { return m_currentDatabase; }

    // --- non-virtual operations ---
    void TakeConnection(const QString& server, const QString& login, const QString& password, bool integrated);
    // Binds the editor whose text create-from-editor compiles; not owned.
    void SetEditor(TextSource* editor);
    TextSource* Editor() const { return m_editor; }
    // Replaces the object-name extractor as the reader of the editor's text (tests).
    void SetObjectNameReader(TObjectNameReader reader) { m_nameReader = std::move(reader); }
    TSQLServerObjectNameExtractor Extractor;
    QString InstanceName() const;
    static QString StripBrackets(const QString& name);
    int AddName(const QString& name, int kind = 0) { return NameList.AddName(name, kind); }
    static void CopyList(const TNameList* from, TNameList* to);
    TSQLVariable* FindVariable(const QString& name) const;
    int KindToLibraryType(int kind) { m_objectType.SetKind(kind); return m_objectType.LibraryType(); }
    QString KindToName(int kind) { m_objectType.SetKind(kind); return m_objectType.Name(); }
    // Whether an object passes the system-object filter.
    bool PassesFilter(bool systemObject) const;

    // --- session ---
    virtual bool IsReady();
    virtual bool Connect();
    virtual bool Disconnect();
    virtual bool ExecuteSQL(const QString& database, const QString& command);

    // --- finds and gets (null on failure) ---
    virtual std::shared_ptr<dmo::Database> FindDatabase(const QString& name);
    virtual std::shared_ptr<dmo::StoredProcedure> FindStoredProcedure(const QString& database, const QString& name);
    virtual std::shared_ptr<dmo::View> FindView(const QString& database, const QString& name);
    virtual std::shared_ptr<dmo::Table> FindTable(const QString& database, const QString& name);
    virtual std::shared_ptr<dmo::User> GetUser(const QString& database, const QString& name);
    virtual std::shared_ptr<dmo::DatabaseRole> GetDatabaseRole(const QString& database, const QString& name);
    virtual std::shared_ptr<dmo::Rule> GetRule(const QString& database, const QString& name);
    virtual std::shared_ptr<dmo::Default> GetDefault(const QString& database, const QString& name);
    virtual std::shared_ptr<dmo::UserDefinedDatatype> GetUserDefinedDataType(const QString& database,
                                                                             const QString& name);
    virtual std::shared_ptr<dmo::Trigger> GetTrigger(const QString& database, const QString& table,
                                                     const QString& trigger);

    // --- index finders: the 1-based position, or -1 with a message ---
    int FindDatabaseIndex(const QString& name);
    int FindTableIndex(const QString& database, const QString& name);
    int FindViewIndex(const QString& database, const QString& name);
    int FindStoredProcedureIndex(const QString& database, const QString& name);
    int FindUserIndex(const QString& database, const QString& name);
    int FindDatabaseRoleIndex(const QString& database, const QString& name);
    int FindRuleIndex(const QString& database, const QString& name);
    int FindDefaultIndex(const QString& database, const QString& name);
    int FindUserDefinedDataTypeIndex(const QString& database, const QString& name);
    int FindTriggerIndex(const QString& database, const QString& table, const QString& trigger);

    // --- lists: fill the name list ---
    virtual bool GetDatabasesList();
    virtual bool GetDatabaseOwnersList();
    virtual bool GetTablesList(const QString& database);
    virtual bool GetViewsList(const QString& database);
    virtual bool GetTablesAndViewsList(const QString& database);
    virtual bool GetUsersList(const QString& database);
    virtual bool GetDatabaseRolesList(const QString& database);
    virtual bool GetRolesList(const QString& database, bool fixedOnly);
    virtual bool GetStoredProceduresList(const QString& database);
    virtual bool GetRulesList(const QString& database);
    virtual bool GetDefaultsList(const QString& database);
    virtual bool GetUserDefinedDataTypesList(const QString& database);
    virtual bool GetUserDefinedFunctionsList(const QString& database);
    virtual bool GetServerLogsList();
    virtual bool GetOtherObjectsList(const QString& database);
    virtual bool GetLoginDatabases(const QString& login);
    // Whether the server's agent is running (a process whose program is the agent); false with no
    // error on a server that keeps no process list.
    virtual bool GetAgentRunning(bool& running);

    // --- fields of tables and views: fill the caller's list ---
    virtual bool GetTableFields(const QString& database, const QString& table, TNameList& fields);
    virtual bool GetTableExtendedFields(const QString& database, const QString& table, TNameList& fields);
    virtual bool GetViewFields(const QString& database, const QString& view, TNameList& fields);
    virtual bool GetViewExtendedFields(const QString& database, const QString& view, TNameList& fields);
    // "name : type(length)" for character and text types, "name : type" otherwise; empty on failure.
    QString GetColumnDescription(const dmo::Column& column);
    virtual qint64 GetTableRowCount(const QString& database, const QString& table); // -1 on failure
    virtual bool GetTableVariables(const QString& database, const QString& table);

    // --- deletes ---
    virtual bool DeleteTable(const QString& database, const QString& name);
    virtual bool DeleteView(const QString& database, const QString& name);
    virtual bool DeleteStoredProcedure(const QString& database, const QString& name);
    virtual bool DeleteRule(const QString& database, const QString& name);
    virtual bool DeleteDefault(const QString& database, const QString& name);
    virtual bool DeleteUserDefinedDataType(const QString& database, const QString& name);
    virtual bool DeleteUserDefinedFunction(const QString& database, const QString& name);
    virtual bool DeleteTrigger(const QString& database, const QString& table, const QString& name);

    // --- create from the editor ---
    virtual bool CreateObjectFromEditor(const QString& database, const QString& table);
    virtual std::shared_ptr<dmo::UserDefinedFunction> CreateUserDefinedFunctionFromEditor(
        const std::shared_ptr<dmo::Database>& database);

    // --- privileges, processes, role flags ---
    virtual bool CanManageDatabase(const std::shared_ptr<dmo::Database>& database);
    virtual bool CanManageDatabase(const QString& database);
    virtual bool IsDatabaseOwner(const std::shared_ptr<dmo::Database>& database, const QString& login);
    virtual bool KillProcess(int processId);
    virtual bool RefreshServerRoleFlags();

    // --- databases, files and maintenance (sql_server_databases.cpp) ---
    // The parameters are the name and, for the 2000 variant, the collation (skipped when empty).
    bool CreateDatabase(const QStringList& parameters, const std::vector<std::unique_ptr<TDbDataFile>>& dataFiles,
                        const std::vector<std::unique_ptr<TDbZanFile>>& logFiles);
    bool GetDatabaseFiles(const QString& database, std::vector<std::unique_ptr<TDbDataFile>>& dataFiles,
                          std::vector<std::unique_ptr<TDbZanFile>>& logFiles);
    bool GetFileGroupsList(const QString& database);
    // Removes, adds and alters files; an existing file's MODIFY FILE names only what changed.
    bool UpdateDatabase(const QString& database, TDbFiles& files);
    bool DeleteDatabase(const QString& name);
    // The files are trimmed, blanks and repeats (ignoring case) dropped, each passed as a literal.
    bool AttachDatabase(const QString& name, const QStringList& files);
    bool DetachDatabase(const QString& name);
    bool ShrinkDatabase(const TShrinkParams& params);
    bool TruncateLog(const QString& name);
    bool GetDatabaseSpace(const QString& name, double& sizeMB, double& availableMB);
    // Backup and restore run from master and report progress to the sink (any thread may run them).
    bool BackupDatabase(const TBackupParams& params, IZanBackupSink* sink);
    bool RestoreDatabase(const TBackupParams& params, bool replace, IZanBackupSink* sink);
    // The server's own folder (its registry's SQL data root).
    bool GetSQLRootPath(QString& path);
    // Whether a folder or file exists on the server, asked of the server.
    bool ServerFolderExists(const QString& folder, bool& exists);
    bool ServerFileExists(const QString& file, bool& exists);

    static QStringList AttachFileList(const QStringList& files);
    static QString AttachSql(const QString& name, const QStringList& files);
    static QString ShrinkSql(const TShrinkParams& params);
    static QString BackupSql(const TBackupParams& params);
    static QString RestoreSql(const TBackupParams& params, bool replace);
    // The library file a new description writes, and a description read from a library file.
    static dmo::DBFile WriteLibraryFile(const TDbZanFile& file);
    static void ReadLibraryFileInto(const dmo::DBFile& lib, TDbZanFile& file);
    // --- security: logins, users, roles, server roles, languages, domains, permissions ---
    std::optional<TLoginProperties> GetLogin(const QString& name);
    int FindLoginIndex(const QString& name);
    virtual bool GetLoginsList();
    virtual bool GetServerRolesList();
    // Role name and full name (description) of every fixed server role, in the order of the role flags.
    virtual bool GetServerRoles(QList<QPair<QString, QString>>& roles);
    virtual bool GetServerRoleMembers(const QString& role);
    virtual bool GetLoginRoleNames(const QString& login);
    virtual bool GetLoginServerRoles(const QString& login);
    virtual bool GetLanguagesList();
    std::optional<TLanguage> GetLanguage(const QString& name);
    std::optional<TLanguage> GetLanguageByAlias(const QString& alias);
    // The name of the server's default language.
    QString GetServerLanguage();
    virtual bool SetServerLanguage(const TLanguage& language);
    virtual bool GetDomainsList();
    virtual bool GetDomainGroups(const QString& domain, TWinGroupList* groups);
    virtual bool GetDomainAccounts(const QString& domain, TWinUserAccountList* accounts);

    virtual bool AddLogin(const TLoginProperties& login, const QString& password);
    virtual bool UpdateLogin(const TLoginProperties& login, bool passwordChanged, const QString& password);
    virtual bool DeleteLogin(const QString& name);
    QString GetLoginDatabaseUserName(const QString& database, const QString& login);
    virtual bool AddDatabaseUser(const QString& database, const QString& login, const QString& user);
    virtual bool AddDatabaseRole(const QString& database, const QString& role, bool appRole, const QString& password);
    virtual bool AddRoleMember(const QString& database, const QString& role, const QString& member);
    virtual bool DropRoleMember(const QString& database, const QString& role, const QString& member);
    virtual bool AddServerRoleMember(const QString& role, const QString& login);
    virtual bool DeleteDatabaseRole(const QString& database, const QString& role);
    virtual bool DeleteDatabaseUser(const QString& database, const QString& user);
    bool DeleteLoginDatabaseUser(const QString& database, const QString& login);
    // The database roles of a user (trimmed), "public" left out.
    bool GetUserRoles(const QString& database, const QString& user, QStringList& roles);
    // The members (users and roles) of a database role into the name list; an application role has none.
    virtual bool GetRoleMembers(const QString& database, const QString& role);
    virtual bool CreateLoginDatabaseUser(const TLoginUserRoles* entry);
    virtual bool GetLoginUsersAndRoles(const QString& login);
    virtual bool UpdateLoginUsersAndRoles(const QString& login);
    bool UpdateLoginDatabaseRoles(const QString& login, const TLoginUserRoles& entry);
    virtual bool UpdateLoginServerRoles(const QString& login);
    static void CopyLoginUserRoles(const std::vector<std::unique_ptr<TPersistent>>& from,
                                   std::vector<std::unique_ptr<TPersistent>>& to);
    TLoginUserRoles* FindLoginUserRoles(const QString& database);
    // Bits 0x001…0x100 of the connected login's fixed database roles; 0x080 is db_owner.
    virtual int GetLoginDatabaseRoleFlags(const QString& database);

    virtual bool GetIntegratedSecurity(int& mode, int& auditLevel);
    virtual bool UpdateIntegratedSecurity(int mode, int auditLevel);

    // The permission rows of a securable (owner and name), of a database's statements (empty
    // name), or of one grantee on every object (ListGranteePermissions).
    bool ListObjectPermissions(const QString& database, const QString& owner, const QString& name,
                               std::vector<TPermissionEntry>& entries);
    bool ListGranteePermissions(const QString& database, const QString& grantee, std::vector<TPermissionEntry>& entries);
    // Tables, views, procedures and functions of a database by owner and name (grantee and
    // privilege left empty); FunctionType 1 scalar, 2 inline, 3 multi-statement.
    bool ListSecurables(const QString& database, std::vector<TPermissionEntry>& securables);
    virtual bool UpdateDatabasePermissions(TObjPermission& record);
    virtual bool UpdateTablePermissions(TObjPermission& record);
    virtual bool UpdateViewPermissions(TObjPermission& record);
    virtual bool UpdateStoredProcPermissions(TObjPermission& record);
    virtual bool UpdateFunctionPermissions(TObjPermission& record);

protected:
    TSQLServer(int versionCode, dmo::SessionFactory factory);
    bool RunInMaster(const QString& batch);
    bool RunWithProgress(const QString& batch, IZanBackupSink* sink, QString& reason);
    bool FileExistColumn(const QString& path, int column, bool& result);

    // Makes the library's server object; the variants differ only in their failure text.
    virtual bool CreateServerObject() = 0;
    bool MakeServerObject(const QString& failureFormat);
    virtual void CreateParameters() {}
    // The fixed server roles this variant reads into the role flags.
    virtual int RoleFlagCount() const = 0;
    // Lists the user-defined functions (2000 only).
    virtual bool HasUserDefinedFunctions() const = 0;

    // The editor's lines joined by CR LF.
    QString EditorText() const;
    bool ReadEditorObject(TEditorObjectInfo& info);
    bool CreateFromEditor(const std::shared_ptr<dmo::Database>& database, const TEditorObjectInfo& info,
                          const QString& table);

    // Walks a collection of a found database and adds the names that pass (or all when `filtered` is false).
    template <class T>
    bool ListCollection(const QString& database, const QString& failureFormat, int kind, bool filtered,
                        dmo::Collection<T>& (dmo::Database::*collection)());
    template <class T>
    int FindIndexIn(const QString& database, const QString& name,
                    dmo::Collection<T>& (dmo::Database::*collection)(), const QString& failureFormat,
                    bool serverAndDatabase);
    template <class T>
    std::shared_ptr<T> FindIn(const QString& database, const QString& name,
                              dmo::Collection<T>& (dmo::Database::*collection)(), const QString& failureFormat);
    template <class T>
    std::shared_ptr<T> GetIn(const QString& database, const QString& name,
                             dmo::Collection<T>& (dmo::Database::*collection)(), const QString& failureFormat);
    template <class T>
    bool DeleteIn(const QString& database, const QString& name, dmo::Collection<T>& (dmo::Database::*collection)(),
                  int index, const QString& failureFormat, const QString& notFoundReason);
    bool FieldsOf(const QString& database, const QString& object, bool view, bool extended, TNameList& fields,
                  const QString& failureFormat);
    // Runs a batch in a database (master when empty) and returns its rows; throws on failure.
    dmo::QueryResults RunIn(const QString& database, const QString& batch);
    // Fills the name list with the first column of a batch run in master.
    bool ListFirstColumn(const QString& batch, const QString& failureFormat);
    // The names of every database, whatever the system-object filter; empty with the error on failure.
    QStringList AllDatabaseNames();
    bool ApplyPermissions(TObjPermission& record, const QString& failureFormat, bool skipReferences);

    std::unique_ptr<dmo::SQLServer> m_server;
    std::shared_ptr<dmo::Database> m_currentDatabase;

private:
    bool ReadWindowsUserName();

    int m_versionCode = 0;
    bool m_connected = false;
    TextSource* m_editor = nullptr;
    TObjectNameReader m_nameReader;
    dmo::SessionFactory m_factory;
    TSQLServerObjectType m_objectType;
};

// The SQL Server 7.0 session.
class TSQLServer7 : public TSQLServer {
public:
    explicit TSQLServer7(dmo::SessionFactory factory = {});
    QString ClassName() const override { return QStringLiteral("TSQLServer7"); }

protected:
    TSQLServer7(int versionCode, dmo::SessionFactory factory);
    bool CreateServerObject() override;
    int RoleFlagCount() const override { return 7; }
    bool HasUserDefinedFunctions() const override { return false; }
};

// The SQL Server 2000 session: user-defined functions and the bulkadmin role flag.
class TSQLServer2000 : public TSQLServer7 {
public:
    explicit TSQLServer2000(dmo::SessionFactory factory = {});
    QString ClassName() const override { return QStringLiteral("TSQLServer2000"); }

    std::shared_ptr<dmo::UserDefinedFunction> FindUserDefinedFunction(const QString& database, const QString& name);
    std::shared_ptr<dmo::UserDefinedFunction> CreateUserDefinedFunctionFromEditor(
        const std::shared_ptr<dmo::Database>& database) override;
    bool DeleteUserDefinedFunction(const QString& database, const QString& name) override;

protected:
    bool CreateServerObject() override;
    int RoleFlagCount() const override { return 8; }
    bool HasUserDefinedFunctions() const override { return true; }
};

} // namespace tessaly
