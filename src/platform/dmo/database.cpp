/*
 * Exposes one database's catalogue as lazily built collections and runs batches in its context.
 * Each accessor creates its collection on first call and keeps it; the collection runs its loader
 * only on first use or Refresh, so no query reaches the server until items are asked for. Loaders
 * switch to this database through runIn and fill objects row by row from catalogue tables, and
 * removers send DROP statements or system procedure calls. The loader and action lambdas capture
 * this and read Name, so a collection is only usable while its Database lives.
 */
#include "platform/dmo/database.h"

#include "platform/dmo/quoting.h"

namespace tessaly::dmo {

namespace {

// These are the users flagged as SystemObject. The match ignores case, so "DBO" counts as well.
bool isSystemUserName(const QString& name)
{
    static const QStringList names{QStringLiteral("dbo"), QStringLiteral("guest"),
                                   QStringLiteral("INFORMATION_SCHEMA"),
                                   QStringLiteral("system_function_schema")};
    return names.contains(name, Qt::CaseInsensitive);
}

// SQL Server's uids of the fixed database roles: db_owner 16384 … db_denydatareader 16393.
bool isFixedRoleId(int uid)
{
    // The range is inclusive, so 16384 and 16393 both count, and 16394 does not.
    return uid >= 16384 && uid <= 16393;
}

} // namespace

// Name is declared before m_context in the class, so it is already set when m_context copies it.
// Reordering the members would leave the context with an empty database name.
Database::Database(ConnectionPtr connection, QString name)
    : Name(std::move(name)), m_context{std::move(connection), Name}
{
}

// typeFilter is a condition on alias o, pasted unquoted after WHERE. Column 5 is 1 for type 'S'
// rows and for objects the server flags IsMSShipped, which gives SystemObject.
template <class T>
std::unique_ptr<Collection<T>> Database::objectCollection(const QString& typeFilter)
{
    auto loader = [this, typeFilter] {
        QList<std::shared_ptr<T>> objects;
        const auto result = m_context.connection->runIn(
            Name,
            QStringLiteral("SELECT o.name, USER_NAME(o.uid), o.id, o.type, "
                           "CASE WHEN o.type = 'S' OR OBJECTPROPERTY(o.id, N'IsMSShipped') = 1 "
                           "THEN 1 ELSE 0 END "
                           "FROM sysobjects o WHERE ")
                + typeFilter + QStringLiteral(" ORDER BY o.name"));
        // QueryResults rows and columns are 1-based, so the loop runs from 1 to Rows().
        const QueryResults rows(result);
        for (int r = 1; r <= rows.Rows(); ++r) {
            auto object = std::make_shared<T>();
            object->Name = rows.GetColumnString(r, 1);
            object->Owner = rows.GetColumnString(r, 2);
            object->ID = int(rows.GetColumnLong(r, 3));
            // The type code is trimmed so that a padded code such as "U " compares as "U" and maps
            // to the right DROP keyword.
            object->TypeCode = rows.GetColumnString(r, 4).trimmed();
            object->SystemObject = rows.GetColumnLong(r, 5) != 0;
            // bind hands the object the shared database context, so its own methods query through
            // the same connection and database.
            object->bind(m_context);
            objects.append(object);
        }
        return objects;
    };
    // A new object is created by running its definition, as written, in the database.
    auto adder = [this](T& object) {
        m_context.connection->runIn(Name, object.Text());
        // The context is bound after creation so that the object Add appends can query the server
        // like a loaded one.
        object.bind(m_context);
    };
    auto remover = [this](T& object) {
        // The statement is DROP, then the keyword DropKeyword gives for the object's type code,
        // then its qualified name.
        m_context.connection->runIn(
            Name, QStringLiteral("DROP ") + DropKeyword(object.TypeCode) + QLatin1Char(' ') + object.QualifiedName());
    };
    return std::make_unique<Collection<T>>(loader, adder, remover);
}

Collection<Table>& Database::Tables()
{
    // Type 'S' system tables are included here as well; the loader marks them SystemObject.
    if (!m_tables)
        m_tables = objectCollection<Table>(QStringLiteral("o.type IN ('U','S')"));
    return *m_tables;
}

Collection<View>& Database::Views()
{
    if (!m_views)
        m_views = objectCollection<View>(QStringLiteral("o.type = 'V'"));
    return *m_views;
}

Collection<StoredProcedure>& Database::StoredProcedures()
{
    if (!m_procedures)
        m_procedures = objectCollection<StoredProcedure>(QStringLiteral("o.type = 'P'"));
    return *m_procedures;
}

Collection<Rule>& Database::Rules()
{
    if (!m_rules)
        m_rules = objectCollection<Rule>(QStringLiteral("o.type = 'R'"));
    return *m_rules;
}

Collection<Default>& Database::Defaults()
{
    // Bound defaults only: a column's DEFAULT constraint has the table as its parent.
    if (!m_defaults)
        m_defaults = objectCollection<Default>(QStringLiteral("o.type = 'D' AND o.parent_obj = 0"));
    return *m_defaults;
}

Collection<UserDefinedFunction>& Database::UserDefinedFunctions()
{
    if (!m_functions)
        m_functions = objectCollection<UserDefinedFunction>(QStringLiteral("o.type IN ('FN','IF','TF')"));
    return *m_functions;
}

Collection<User>& Database::Users()
{
    if (!m_users) {
        // The login is resolved with SUSER_SNAME from the user's sid. System status comes from the
        // fixed name list, not from the catalogue.
        auto loader = [this] {
            QList<std::shared_ptr<User>> users;
            const QueryResults rows(m_context.connection->runIn(
                Name, QStringLiteral("SELECT u.name, SUSER_SNAME(u.sid), u.uid FROM sysusers u "
                                     "WHERE u.issqlrole = 0 AND u.isapprole = 0 ORDER BY u.name")));
            for (int r = 1; r <= rows.Rows(); ++r) {
                auto user = std::make_shared<User>();
                user->Name = rows.GetColumnString(r, 1);
                user->Login = rows.GetColumnString(r, 2);
                user->ID = int(rows.GetColumnLong(r, 3));
                user->SystemObject = isSystemUserName(user->Name);
                users.append(user);
            }
            return users;
        };
        // There is no adder, so Add throws. Removal revokes the user's database access, passing
        // its name as a quoted string.
        auto remover = [this](User& user) {
            m_context.connection->runIn(Name, QStringLiteral("EXEC sp_revokedbaccess ") + QuoteString(user.Name));
        };
        m_users = std::make_unique<Collection<User>>(loader, Collection<User>::Action{}, remover);
    }
    return *m_users;
}

Collection<DatabaseRole>& Database::DatabaseRoles()
{
    if (!m_roles) {
        // Both SQL roles and application roles are read. IsFixedRole is decided by uid alone.
        auto loader = [this] {
            QList<std::shared_ptr<DatabaseRole>> roles;
            const QueryResults rows(m_context.connection->runIn(
                Name, QStringLiteral("SELECT u.name, u.uid, u.isapprole FROM sysusers u "
                                     "WHERE u.issqlrole = 1 OR u.isapprole = 1 ORDER BY u.name")));
            for (int r = 1; r <= rows.Rows(); ++r) {
                auto role = std::make_shared<DatabaseRole>();
                role->Name = rows.GetColumnString(r, 1);
                role->ID = int(rows.GetColumnLong(r, 2));
                role->AppRole = rows.GetColumnLong(r, 3) != 0;
                role->IsFixedRole = isFixedRoleId(role->ID);
                roles.append(role);
            }
            return roles;
        };
        auto remover = [this](DatabaseRole& role) {
            // The drop procedure depends on the kind of role, so an application role is never
            // passed to sp_droprole.
            m_context.connection->runIn(Name, (role.AppRole ? QStringLiteral("EXEC sp_dropapprole ")
                                                            : QStringLiteral("EXEC sp_droprole "))
                                                  + QuoteString(role.Name));
        };
        m_roles = std::make_unique<Collection<DatabaseRole>>(loader, Collection<DatabaseRole>::Action{}, remover);
    }
    return *m_roles;
}

Collection<UserDefinedDatatype>& Database::UserDefinedDatatypes()
{
    if (!m_userTypes) {
        auto loader = [this] {
            QList<std::shared_ptr<UserDefinedDatatype>> types;
            // The self join finds the base type's row, whose xusertype equals the user type's
            // xtype. LEFT JOIN keeps a user type even when no base row matches. The split at 256
            // mirrors SystemDatatypes, so each systypes row lands in exactly one of the two
            // collections.
            const QueryResults rows(m_context.connection->runIn(
                Name, QStringLiteral("SELECT t.name, USER_NAME(t.uid), t.xusertype, b.name, t.length, t.allownulls "
                                     "FROM systypes t LEFT JOIN systypes b ON b.xusertype = t.xtype "
                                     "WHERE t.xusertype > 256 ORDER BY t.name")));
            for (int r = 1; r <= rows.Rows(); ++r) {
                auto type = std::make_shared<UserDefinedDatatype>();
                type->Name = rows.GetColumnString(r, 1);
                type->Owner = rows.GetColumnString(r, 2);
                type->ID = int(rows.GetColumnLong(r, 3));
                type->BaseType = rows.GetColumnString(r, 4).trimmed();
                type->Length = int(rows.GetColumnLong(r, 5));
                type->AllowNulls = rows.GetColumnLong(r, 6) != 0;
                types.append(type);
            }
            return types;
        };
        auto remover = [this](UserDefinedDatatype& type) {
            m_context.connection->runIn(Name, QStringLiteral("EXEC sp_droptype ") + QuoteString(type.Name));
        };
        m_userTypes = std::make_unique<Collection<UserDefinedDatatype>>(
            loader, Collection<UserDefinedDatatype>::Action{}, remover);
    }
    return *m_userTypes;
}

Collection<SystemDatatype>& Database::SystemDatatypes()
{
    if (!m_systemTypes) {
        auto loader = [this] {
            QList<std::shared_ptr<SystemDatatype>> types;
            const QueryResults rows(m_context.connection->runIn(
                Name, QStringLiteral("SELECT t.name, t.length, t.xusertype FROM systypes t "
                                     "WHERE t.xusertype <= 256 ORDER BY t.name")));
            for (int r = 1; r <= rows.Rows(); ++r) {
                auto type = std::make_shared<SystemDatatype>();
                type->Name = rows.GetColumnString(r, 1);
                type->Length = int(rows.GetColumnLong(r, 2));
                type->ID = int(rows.GetColumnLong(r, 3));
                types.append(type);
            }
            return types;
        };
        // This collection has neither an adder nor a remover, so Add and Remove both throw.
        m_systemTypes = std::make_unique<Collection<SystemDatatype>>(loader);
    }
    return *m_systemTypes;
}

QueryResults Database::ExecuteWithResults(const QString& command)
{
    // runIn goes through runChecked, so a server error throws instead of returning a partial
    // result.
    return QueryResults(m_context.connection->runIn(Name, command));
}

QueryResults Database::ExecuteWithResultsAndMessages(const QString& command, QString* messages)
{
    // The database is switched separately and run is used instead of runIn, so that the messages
    // are captured before the method throws. `messages` is filled even when the batch failed.
    m_context.connection->useDatabase(Name);
    const auto result = m_context.connection->run(command);
    if (messages)
        *messages = MessagesText(result);
    if (result.hasErrors())
        throw Error::fromServer(result.errorText(), result.messages);
    return QueryResults(result);
}

void Database::ExecuteImmediate(const QString& command)
{
    // The result is discarded; server errors still throw through runIn.
    m_context.connection->runIn(Name, command);
}

QString Database::UserNameOfLogin(const QString& login)
{
    // The login passes through QuoteString into SUSER_SID. Only plain users match, never roles.
    const auto result = m_context.connection->runIn(
        Name, QStringLiteral("SELECT u.name FROM sysusers u WHERE u.sid = SUSER_SID(%1) "
                             "AND u.issqlrole = 0 AND u.isapprole = 0")
                  .arg(QuoteString(login)));
    return result.scalar().toString().trimmed();
}

bool Database::IsDbOwnerMember()
{
    // Only a result of exactly 1 counts as membership; any other value is false.
    return m_context.connection->runIn(Name, QStringLiteral("SELECT IS_MEMBER(N'db_owner')")).scalar().toInt() == 1;
}

bool Database::IsDbo()
{
    // The comparison with dbo is done on the server, against the name the session runs under in
    // this database.
    return m_context.connection
               ->runIn(Name, QStringLiteral("SELECT CASE WHEN USER_NAME() = N'dbo' THEN 1 ELSE 0 END"))
               .scalar()
               .toInt()
        == 1;
}

} // namespace tessaly::dmo
