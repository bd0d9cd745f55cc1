// The explorers of a database's users and roles: the two folders, one user (what it owns, its
// permissions, its roles, its script) and one role (its members, permissions and script).
#include "platform/dmo/quoting.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"
#include "shell/explorers/explorer_models.h"

namespace tessaly {

using namespace explorer_rows;

namespace {

// The script page type shared by UserExplorer and RoleExplorer.
constexpr qint64 PrincipalScriptType = 4;

// Names of built-in users, matched without regard to case. They get the "System" type cell and are
// handed to Passes as the system flag.
bool IsSystemUser(const QString& name)
{
    for (const char* system : {"dbo", "guest", "INFORMATION_SCHEMA", "system_function_schema"})
        if (name.compare(QLatin1String(system), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// "public" and the fixed roles db_owner … db_denydatawriter, by their ids.
bool IsFixedRole(int uid)
{
    // For example, uids 0, 16384 and 16393 count as fixed, while 5 and 16394 count as user-defined
    // roles.
    return uid == 0 || (uid >= 16384 && uid <= 16393);
}

QString SystemText(bool system)
{
    return system ? QStringLiteral("System") : QStringLiteral("User");
}

// What an owned object is, by its sysobjects type, and the kind whose picture it gets.
QPair<QString, int> OwnedObjectKind(const QString& xtype)
{
    // The type is trimmed and uppercased first, so a padded value such as "P " still matches.
    // Extended procedures ("X") share the stored-procedure picture, and the three function types
    // share one picture.
    const QString type = xtype.trimmed().toUpper();
    if (type == QLatin1String("U"))
        return {QStringLiteral("Table"), ObjectKind::Table};
    if (type == QLatin1String("V"))
        return {QStringLiteral("View"), ObjectKind::View};
    if (type == QLatin1String("P") || type == QLatin1String("X"))
        return {QStringLiteral("Stored Procedure"), ObjectKind::StoredProcedure};
    if (type == QLatin1String("FN") || type == QLatin1String("IF") || type == QLatin1String("TF"))
        return {QStringLiteral("User Defined Function"), ObjectKind::UserDefinedFunction};
    if (type == QLatin1String("D"))
        return {QStringLiteral("Default"), ObjectKind::Default};
    if (type == QLatin1String("R"))
        return {QStringLiteral("Rule"), ObjectKind::Rule};
    if (type == QLatin1String("TR"))
        return {QStringLiteral("Trigger"), ObjectKind::Trigger};
    // Any type that survives the owned-objects query's exclusions and is not listed above falls
    // here, with -1 for no picture.
    return {QStringLiteral("Constraint"), -1};
}

// A users or roles folder: a list and a "New ..." command for those who may add to it.
class PrincipalsFolderExplorer : public ExplorerModel {
public:
    PrincipalsFolderExplorer(const QString& title, QString newHint) : ExplorerModel(title), m_newHint(std::move(newHint)) {}

    QList<ExplorerCommand> Commands() const override
    {
        // The command is always listed. Its last field carries m_canManage, which stays false
        // until ReadPermission has run.
        return {{ExplorerCommandId::New, QStringLiteral("New ..."), m_newHint, false, QString(), m_canManage}};
    }

protected:
    void ReadPermission()
    {
        // False when there is no session. The loader calls this on each fill, so every reload
        // reads the permission again.
        m_canManage = Context().session && Context().session->CanManageDatabase(m_node.database);
    }

private:
    QString m_newHint;
    bool m_canManage = false;
};

class UsersExplorer : public PrincipalsFolderExplorer {
public:
    explicit UsersExplorer(const QString& title)
        : PrincipalsFolderExplorer(title, QStringLiteral("New User|Create new database user"))
    {
        AddListPage(QStringLiteral("Users"),
                    {{QStringLiteral("Name"), 160}, {QStringLiteral("Login Name"), 160}, {QStringLiteral("Database Access"), 120},
                     {QStringLiteral("Type"), 70}},
                    [this] {
                        // The permission is refreshed before the query, each time the page is
                        // filled.
                        ReadPermission();
                        return FillList(ListOf(0), QStringLiteral("Cannot load users properties. %1"), [this](ExplorerList& list) {
                            // Only plain users are listed; SQL and application roles are excluded.
                            // ISNULL turns a sid with no server login into an empty Login Name
                            // cell.
                            const auto rows = Query(QStringLiteral(
                                "SELECT u.name, ISNULL(SUSER_SNAME(u.sid), N''), u.hasdbaccess FROM sysusers u "
                                "WHERE u.issqlrole = 0 AND u.isapprole = 0 ORDER BY u.name"));
                            // Query rows and columns are 1-based, as the loop bounds and
                            // GetColumnString(r, 1) show.
                            for (int r = 1; r <= rows.Rows(); ++r) {
                                const QString name = rows.GetColumnString(r, 1);
                                const bool system = IsSystemUser(name);
                                // Users whose system flag fails Passes are skipped. The Type cell
                                // then reads "System" for the built-in names and "User" for the
                                // rest.
                                if (Passes(system))
                                    list.AddRow({name, rows.GetColumnString(r, 2), BoolText(rows.GetColumnLong(r, 3) != 0), SystemText(system)},
                                                ObjectKind::User);
                            }
                        });
                    });
    }
};

class RolesExplorer : public PrincipalsFolderExplorer {
public:
    explicit RolesExplorer(const QString& title)
        : PrincipalsFolderExplorer(title, QStringLiteral("New Role|Create new database role"))
    {
        AddListPage(QStringLiteral("Roles"),
                    {{QStringLiteral("Name"), 180}, {QStringLiteral("Type"), 70}, {QStringLiteral("Role Type"), 100}}, [this] {
                        ReadPermission();
                        return FillList(ListOf(0), QStringLiteral("Cannot load roles properties. %1"), [this](ExplorerList& list) {
                            // SQL roles and application roles are listed together. The uid decides
                            // fixed versus user-defined, and isapprole decides the Role Type cell.
                            const auto rows = Query(QStringLiteral("SELECT u.name, u.uid, u.isapprole FROM sysusers u "
                                                                   "WHERE u.issqlrole = 1 OR u.isapprole = 1 ORDER BY u.name"));
                            for (int r = 1; r <= rows.Rows(); ++r) {
                                const bool fixed = IsFixedRole(int(rows.GetColumnLong(r, 2)));
                                // Unlike the users list, the flag handed to Passes here is the
                                // fixed-role test rather than a name match.
                                if (!Passes(fixed))
                                    continue;
                                // For example, a row (db_owner, 16384, 0) becomes "db_owner",
                                // "System", "Standard".
                                list.AddRow({rows.GetColumnString(r, 1), SystemText(fixed),
                                             rows.GetColumnLong(r, 3) ? QStringLiteral("Application") : QStringLiteral("Standard")},
                                            ObjectKind::Role);
                            }
                        });
                    });
    }
};

// One user or role of the database, found in sysusers when the explorer loads.
class PrincipalExplorer : public ExplorerModel {
public:
    // m_role chooses which half of sysusers the name is looked up in: roles when true, users when
    // false.
    PrincipalExplorer(const QString& title, bool role) : ExplorerModel(title), m_role(role) {}

    bool CheckObject() override
    {
        if (!ExplorerModel::CheckObject())
            return false;
        // A nonzero id means an earlier lookup for this node already succeeded, so sysusers is not
        // queried again.
        if (ObjectId() != 0)
            return true;
        dmo::QueryResults found;
        // The type filters match those of the two folder lists, so a user explorer never resolves
        // a role's name, and the reverse.
        if (!LookUpObject(QStringLiteral("SELECT u.uid, u.isapprole FROM sysusers u WHERE u.name = %1 AND %2")
                              .arg(NameLiteral(), m_role ? QStringLiteral("(u.issqlrole = 1 OR u.isapprole = 1)")
                                                         : QStringLiteral("u.issqlrole = 0 AND u.isapprole = 0")),
                          found))
            return false;
        // uid 0 is "public": kept as -1 so that the lookup is not repeated.
        SetObjectId(int(found.GetColumnLong(1, 1)) == 0 ? -1 : int(found.GetColumnLong(1, 1)));
        // m_appRole hides the members of an application role and disables Add Role Member for it.
        m_appRole = found.GetColumnLong(1, 2) != 0;
        // For a single principal, the permission is read once here, together with the object,
        // rather than on each page load.
        m_canManage = Context().session && Context().session->CanManageDatabase(m_node.database);
        return true;
    }

    void SetObject(const ExplorerNode& node) override
    {
        // Clears the flags of the previous node, so a new node offers no commands until its own
        // CheckObject runs.
        ExplorerModel::SetObject(node);
        m_appRole = false;
        m_canManage = false;
    }

protected:
    // Turns the -1 kept for "public" back into uid 0 for queries. For example, ObjectId -1 gives 0
    // and 7 gives 7.
    int Uid() const { return ObjectId() < 0 ? 0 : ObjectId(); }
    const bool m_role;
    bool m_appRole = false;
    bool m_canManage = false;
};

class UserExplorer : public PrincipalExplorer {
public:
    explicit UserExplorer(const QString& title) : PrincipalExplorer(title, false)
    {
        // Create Date carries the Date sort kind, so clicking its header compares parsed dates
        // rather than text.
        AddListPage(QStringLiteral("Owned Objects"),
                    {{QStringLiteral("Name"), 180}, {QStringLiteral("Description"), 140}, {QStringLiteral("Type"), 70},
                     {QStringLiteral("Create Date"), 130, SortTag::Date}},
                    [this] { return LoadOwnedObjects(); });
        AddPermissionsPage();
        // The page is found by its caption, because its position depends on the pages added before
        // it.
        AddListPage(QStringLiteral("Roles"), {{QStringLiteral("Name"), 220}}, [this] {
            return FillList(ListOf(PageIndex(QStringLiteral("Roles"))), QStringLiteral("Cannot load user roles. %1"),
                            [this](ExplorerList& list) {
                                QStringList roles;
                                Context().session->GetUserRoles(m_node.database, m_node.name, roles);
                                // Each role name is trimmed before it is shown.
                                for (const QString& role : std::as_const(roles))
                                    list.AddRow({role.trimmed()}, ObjectKind::Role);
                            });
        });
        AddScriptPage(PrincipalScriptType);
    }

    QList<ExplorerCommand> Commands() const override
    {
        // Delete is enabled by the permission that CheckObject read.
        return {{ExplorerCommandId::Delete, QStringLiteral("Delete"), QStringLiteral("Delete|Delete the user"), false, {}, m_canManage}};
    }

private:
    bool LoadOwnedObjects()
    {
        // Only objects whose uid is this principal's are listed. System tables and the listed
        // constraint types are left out of the query.
        return FillList(ListOf(0), QStringLiteral("Cannot load user properties. %1"), [this](ExplorerList& list) {
            // Functions exist from SQL Server 2000 on.
            const QString functions = Context().serverVersion == 8 ? QStringLiteral(" AND o.xtype NOT IN ('FN', 'IF', 'TF')") : QString();
            const auto rows = Query(QStringLiteral("SELECT o.name, o.xtype, OBJECTPROPERTY(o.id, N'IsMSShipped'), o.crdate "
                                                   "FROM sysobjects o WHERE o.uid = %1 AND o.xtype NOT IN ('S', 'C', 'F', 'PK', 'UQ', 'K')%2 "
                                                   "ORDER BY o.name")
                                        .arg(Uid())
                                        .arg(functions));
            for (int r = 1; r <= rows.Rows(); ++r) {
                // An IsMSShipped value of exactly 1 marks the object as "System" for Passes and
                // for the Type cell.
                const bool system = rows.GetColumnLong(r, 3) == 1;
                if (!Passes(system))
                    continue;
                // Types the switch does not name come back as "Constraint" with -1, so their rows
                // have no picture.
                const auto [description, kind] = OwnedObjectKind(rows.GetColumnString(r, 2));
                // The cells follow the header order: name, description, System or User, and the
                // create date formatted by DateText.
                list.AddRow({rows.GetColumnString(r, 1), description, SystemText(system), DateText(rows.GetColumnValue(r, 4))}, kind);
            }
        });
    }
};

class RoleExplorer : public PrincipalExplorer {
public:
    explicit RoleExplorer(const QString& title) : PrincipalExplorer(title, true)
    {
        AddListPage(QStringLiteral("Members"), {{QStringLiteral("Name"), 220}}, [this] {
            return FillList(ListOf(0), QStringLiteral("Cannot load role properties. %1"), [this](ExplorerList& list) {
                // Returning early adds no rows and raises no error.
                if (m_appRole)
                    return; // an application role has no members
                TSQLServer* session = Context().session;
                // The callback returns nothing, so a failed fetch is reported by throwing the
                // session's ErrorMessage.
                if (!session->GetRoleMembers(m_node.database, m_node.name))
                    throw std::runtime_error(session->ErrorMessage().toStdString());
                // The members are read from the session's NameList, which the GetRoleMembers call
                // just above filled. Each member keeps its own kind for its picture.
                for (const TNameList::Entry& member : session->NameList)
                    list.AddRow({member.name}, member.kind);
            });
        });
        AddPermissionsPage();
        AddScriptPage(PrincipalScriptType);
    }

    QList<ExplorerCommand> Commands() const override
    {
        // Remove is enabled only on the Members page with a row selected. On another page, or with
        // Selected() at -1, it stays disabled even with rights. Add is disabled for application
        // roles.
        const bool onMember = CurrentPage() == 0 && Pages()[0].lists[0].Selected() >= 0;
        return {{ExplorerCommandId::AddRoleMember, QStringLiteral("Add Role Member ..."),
                 QStringLiteral("Add Role Member|Add members to the role"), false, {}, m_canManage && !m_appRole},
                {ExplorerCommandId::RemoveRoleMember, QStringLiteral("Remove Role Member"),
                 QStringLiteral("Remove Role Member|Remove the selected member from the role"), false, {}, m_canManage && onMember},
                {ExplorerCommandId::Delete, QStringLiteral("Delete Role"), QStringLiteral("Delete Role|Delete the role"), false, {},
                 m_canManage}};
    }
};

} // namespace

std::unique_ptr<ExplorerModel> MakeDatabaseSecurityExplorer(const QString& title)
{
    // The title must match exactly; any other title gives nullptr.
    if (title == QLatin1String("Users Explorer"))
        return std::make_unique<UsersExplorer>(title);
    if (title == QLatin1String("User Explorer"))
        return std::make_unique<UserExplorer>(title);
    if (title == QLatin1String("Roles Explorer"))
        return std::make_unique<RolesExplorer>(title);
    if (title == QLatin1String("Role Explorer"))
        return std::make_unique<RoleExplorer>(title);
    return nullptr;
}

} // namespace tessaly
