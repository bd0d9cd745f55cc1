// The explorers of the security branch: the security folder, the logins and the server roles;
// a database's users and roles have theirs beside this file.
#include "server/sql_server.h"
#include "shell/explorers/explorer_models.h"

namespace tessaly {

namespace {

// Lists the two security folders with a total beside each. For Logins the total is the number of
// rows in master.dbo.syslogins; for Server Roles it is the constant the query selects, not a
// count.
class SecurityFolderExplorer : public ExplorerModel {
public:
    explicit SecurityFolderExplorer(const QString& title) : ExplorerModel(title)
    {
        AddListPage(QStringLiteral("General"), {{QStringLiteral("Name"), 160}, {QStringLiteral("Total"), 80, SortTag::Integer}},
                    [this] {
                        // The filler adds the rows; a failure thrown inside it is reported through
                        // this message template.
                        return FillList(ListOf(0), QStringLiteral("Cannot load security information: %1"), [this](ExplorerList& list) {
                            const auto rows = QueryIn(QStringLiteral("master"),
                                                      QStringLiteral("SELECT (SELECT COUNT(*) FROM master.dbo.syslogins), 8"));
                            // The single result row is read with 1-based indexes: column 1 holds
                            // the login count and column 2 the constant. Each row carries the kind
                            // of the folder it names.
                            list.AddRow({QStringLiteral("Logins"), rows.GetColumnString(1, 1)}, ObjectKind::LoginsFolder);
                            list.AddRow({QStringLiteral("Server Roles"), rows.GetColumnString(1, 2)}, ObjectKind::ServerRolesFolder);
                        });
                    });
    }
};

class LoginsExplorer : public ExplorerModel {
public:
    explicit LoginsExplorer(const QString& title) : ExplorerModel(title)
    {
        AddListPage(QStringLiteral("Logins"),
                    {{QStringLiteral("Name"), 180}, {QStringLiteral("Type"), 140}, {QStringLiteral("Default Database"), 120},
                     {QStringLiteral("Default Language"), 120}, {QStringLiteral("Type"), 70}},
                    [this] {
                        return FillList(ListOf(0), QStringLiteral("Cannot load logins properties: %1"), [this](ExplorerList& list) {
                            // The CASE yields an index into types below: 0 for a Windows user, 1
                            // for a Windows group and 2 for a standard login. The language shows
                            // its alias when syslanguages has a row of that name, and otherwise
                            // the stored name.
                            const auto rows = QueryIn(
                                QStringLiteral("master"),
                                QStringLiteral("SELECT l.name, CASE WHEN l.isntgroup = 1 THEN 1 WHEN l.isntname = 1 THEN 0 ELSE 2 END, "
                                               "l.dbname, ISNULL(g.alias, l.language) FROM master.dbo.syslogins l "
                                               "LEFT JOIN master.dbo.syslanguages g ON g.name = l.language ORDER BY l.name"));
                            static const char* const types[] = {"Windows User", "Windows Group", "SQL Server Standard"};
                            for (int r = 1; r <= rows.Rows(); ++r) {
                                const QString name = rows.GetColumnString(r, 1);
                                const bool system = name.compare(QLatin1String("sa"), Qt::CaseInsensitive) == 0
                                                    || name.startsWith(QLatin1String("BUILTIN\\"), Qt::CaseInsensitive);
                                if (!Passes(system))
                                    continue;
                                const int type = int(rows.GetColumnLong(r, 2));
                                // The range check keeps an index outside 0..2 from reading types;
                                // such a row shows Unknown. The last column repeats the system
                                // test as System or User.
                                list.AddRow({name, QString::fromLatin1(type >= 0 && type <= 2 ? types[type] : "Unknown"),
                                             rows.GetColumnString(r, 3), rows.GetColumnString(r, 4),
                                             system ? QStringLiteral("System") : QStringLiteral("User")},
                                            ObjectKind::LoginsFolder);
                            }
                        });
                    });
    }

    QList<ExplorerCommand> Commands() const override
    {
        // Without a session the flags are 0, so all three commands get false. With a session,
        // SysAdmin or SecurityAdmin sets all three to true, since they share the one manage value.
        const std::uint8_t roles = Context().session ? Context().session->RoleFlags : 0;
        const bool manage = roles & (RoleFlag::SysAdmin | RoleFlag::SecurityAdmin);
        return {{ExplorerCommandId::New, QStringLiteral("New Login ..."), QStringLiteral("New Login|Create new login"), false, {}, manage},
                {ExplorerCommandId::Edit, QStringLiteral("Edit Login ..."), QStringLiteral("Edit Login|Edit the login"), false,
                 QStringLiteral("Logins"), manage},
                {ExplorerCommandId::Delete, QStringLiteral("Delete Login"), QStringLiteral("Delete Login|Delete the login"), false, {}, manage}};
    }
};

// Has two pages: the server roles read from the session, and the logins of whichever role is
// selected on the first page.
class ServerRolesExplorer : public ExplorerModel {
public:
    explicit ServerRolesExplorer(const QString& title) : ExplorerModel(title)
    {
        AddListPage(QStringLiteral("Server Roles"),
                    {{QStringLiteral("Full Name"), 180}, {QStringLiteral("Name"), 110}, {QStringLiteral("Decription"), 220}}, [this] {
                        return FillList(ListOf(0), QStringLiteral("Cannot load server roles: %1"), [this](ExplorerList& list) {
                            QList<QPair<QString, QString>> roles;
                            // Each pair's second item fills both the Full Name and the description
                            // column. Its first item fills the Name column, which LoadMembers
                            // reads back.
                            Context().session->GetServerRoles(roles);
                            for (const auto& role : roles)
                                list.AddRow({role.second, role.first, role.second}, ObjectKind::ServerRolesFolder);
                        });
                    });
        // This page depends on the selection on page 0, so it is filled through LoadMembers.
        AddListPage(QStringLiteral("Members"), {{QStringLiteral("Login"), 220}}, [this] { return LoadMembers(); });
    }

private:
    // The members of the role selected on the first page; without one, a notice.
    bool LoadMembers()
    {
        const ExplorerList& roles = ListOf(0);
        // A negative Selected() means no row is chosen; FillList is never reached and the notice
        // goes to the error state.
        if (roles.Selected() < 0) {
            Error().SetError(ErrorCode::Notice, QStringLiteral("Select server role."));
            return false;
        }
        // The list may be sorted: the role's name is its second cell.
        const QString role = roles.Rows()[roles.Selected()].cells.value(1);
        return FillList(ListOf(1), QStringLiteral("Cannot load server roles members: %1"), [this, &role](ExplorerList& list) {
            TSQLServer* session = Context().session;
            // GetServerRoleMembers leaves its result in the session's NameList. A false return
            // becomes an exception carrying the session's message, so it is reported under the
            // template above.
            if (!session->GetServerRoleMembers(role))
                throw std::runtime_error(session->ErrorMessage().toStdString());
            for (const TNameList::Entry& member : session->NameList)
                list.AddRow({member.name}, ObjectKind::LoginsFolder);
        });
    }
};

} // namespace

std::unique_ptr<ExplorerModel> MakeSecurityExplorer(const QString& title)
{
    // Titles are matched exactly and case-sensitively. Any other title is handed to
    // MakeDatabaseSecurityExplorer, whose result is returned as is.
    if (title == QLatin1String("Security Explorer"))
        return std::make_unique<SecurityFolderExplorer>(title);
    if (title == QLatin1String("Logins Explorer"))
        return std::make_unique<LoginsExplorer>(title);
    if (title == QLatin1String("Server Roles Explorer"))
        return std::make_unique<ServerRolesExplorer>(title);
    return MakeDatabaseSecurityExplorer(title);
}

} // namespace tessaly
