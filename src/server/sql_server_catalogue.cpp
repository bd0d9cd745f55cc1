// The session's list, find, get, index and delete operations over the object model's collections.
#include "server/sql_server.h"
#include "server/sql_server_jobs.h"

#include "platform/dmo/dmo_error.h"
#include "platform/dmo/quoting.h"
#include "platform/dmo/query_results.h"
#include "platform/dmo/sql_server.h"

namespace tessaly {

namespace {

// Picks the system flag that ListCollection's filter reads. ListCollection's call is compiled for
// every element type even when filtering is off, so each element type it is used with must match
// one of these overloads.
bool systemFlagOf(const dmo::SchemaObject& object) { return object.SystemObject; }
bool systemFlagOf(const dmo::User& user) { return user.SystemObject; }
bool systemFlagOf(const dmo::DatabaseRole& role) { return role.IsFixedRole; } // a fixed role counts as system
bool systemFlagOf(const dmo::UserDefinedDatatype&) { return false; }

// Compares names after trimming, ignoring case. For example " Orders " and "orders" match. Every
// find, get, index and delete below uses this, so a caller's spacing or case never decides a
// match.
bool sameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Builds the reason given when FindDatabase returns nothing, for example "Cannot find database
// 'Sales'".
QString databaseNotFound(const QString& database)
{
    return QStringLiteral("Cannot find database '") + database + QLatin1Char('\'');
}

// Builds text such as: cannot find trigger "trg_audit". The trigger finders and deleters use it as
// the second argument of their two-part formats.
QString quotedWords(const QString& words, const QString& name)
{
    return words + QStringLiteral(" \"") + name + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Walks

template <class T>
bool TSQLServer::ListCollection(const QString& database, const QString& failureFormat, int kind, bool filtered,
                                dmo::Collection<T>& (dmo::Database::*collection)())
{
    // Both the session state and the shared NameList are reset first, so a failure returns an
    // empty list rather than the previous call's names.
    Clear();
    NameList.Clear();
    const auto found = FindDatabase(database);
    if (!found) {
        // failureFormat has one placeholder, which receives the reason. The database name goes
        // into that reason text.
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {databaseNotFound(database)}));
        return false;
    }
    try {
        // collection is a pointer to a Database accessor such as Tables or Views. Calling it on
        // the found database yields the collection to walk.
        auto& items = ((*found).*collection)();
        // Refreshing before reading makes Count and Item reflect the server now, not an earlier
        // cached state.
        items.Refresh(true);
        // Collections are indexed from 1 to Count inclusive. An empty collection simply adds
        // nothing and still returns true.
        for (int i = 1; i <= items.Count(); ++i) {
            const auto item = items.Item(i);
            // When filtered is true, PassesFilter decides from the item's system flag whether it
            // appears. Unfiltered lists take every item.
            if (filtered && !PassesFilter(systemFlagOf(*item)))
                continue;
            // Names are added as the collection reports them, untrimmed, tagged with the caller's
            // kind.
            AddName(item->Name, kind);
        }
        return true;
    } catch (...) {
        // Any exception from the refresh or the walk becomes a failure carrying the exception's
        // message. Names already added before the throw stay in NameList.
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {CurrentExceptionMessage()}));
        return false;
    }
}

// Looks up one named object in a database collection and returns it, or nullptr with an error set.
// failureFormat takes three values: the name, ServerName and the database.
template <class T>
std::shared_ptr<T> TSQLServer::FindIn(const QString& database, const QString& name,
                                      dmo::Collection<T>& (dmo::Database::*collection)(), const QString& failureFormat)
{
    Clear();
    const auto found = FindDatabase(database);
    if (!found) {
        // The reason FindDatabase recorded is read before SetError replaces it, then appended on
        // its own line after the formatted message.
        const QString reason = ErrorMessage();
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {name, ServerName, database}) + QStringLiteral("\r\n") + reason);
        return nullptr;
    }
    try {
        auto& items = ((*found).*collection)();
        // The refresh means an object created since the last walk can be found.
        items.Refresh(true);
        for (int i = 1; i <= items.Count(); ++i) {
            auto item = items.Item(i);
            // The first trimmed, case-insensitive match wins. Duplicates that differ only in case
            // or spacing are never reached.
            if (sameName(item->Name, name))
                return item;
        }
        // Reached only when the walk ends with no match. The message has no extra reason line,
        // unlike the database and exception cases.
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {name, ServerName, database}));
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(failureFormat, {name, ServerName, database}) + QStringLiteral("\r\n") + CurrentExceptionMessage());
    }
    return nullptr;
}

// Like FindIn, but failureFormat takes a single reason. A missing database, a missing object and
// an exception each fill that one slot with their own text.
template <class T>
std::shared_ptr<T> TSQLServer::GetIn(const QString& database, const QString& name,
                                     dmo::Collection<T>& (dmo::Database::*collection)(), const QString& failureFormat)
{
    Clear();
    const auto found = FindDatabase(database);
    if (!found) {
        // The reason passed on is whatever FindDatabase left in ErrorMessage.
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {ErrorMessage()}));
        return nullptr;
    }
    try {
        auto& items = ((*found).*collection)();
        items.Refresh(true);
        for (int i = 1; i <= items.Count(); ++i) {
            auto item = items.Item(i);
            if (sameName(item->Name, name))
                return item;
        }
        // A missing object is a failure with a reason, not an empty answer.
        SetError(ErrorCode::Failure,
                 FormatMessage(failureFormat, {QStringLiteral("Cannot find '%1' in database '%2'").arg(name.trimmed(), database.trimmed())}));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {CurrentExceptionMessage()}));
    }
    return nullptr;
}

// Returns the 1-based position of the named object in a database collection, or -1 with an error
// set. Callers such as DeleteIn rely on -1 as the only failure value; 0 is never returned.
template <class T>
int TSQLServer::FindIndexIn(const QString& database, const QString& name,
                            dmo::Collection<T>& (dmo::Database::*collection)(), const QString& failureFormat,
                            bool serverAndDatabase)
{
    Clear();
    // serverAndDatabase says whether failureFormat expects three values (subject, ServerName,
    // database) or only the subject. Passing the wrong flag for a format would leave placeholders
    // unfilled.
    auto fail = [&](const QString& subject) {
        SetError(ErrorCode::Failure, serverAndDatabase ? FormatMessage(failureFormat, {subject, ServerName, database})
                                                       : FormatMessage(failureFormat, {subject}));
        return -1;
    };
    const auto found = FindDatabase(database);
    if (!found)
        return fail(ErrorMessage());
    try {
        auto& items = ((*found).*collection)();
        items.Refresh(true);
        // The position returned is the loop index, so it matches the numbering Remove expects on
        // the same refreshed collection.
        for (int i = 1; i <= items.Count(); ++i)
            if (sameName(items.Item(i)->Name, name))
                return i;
        // When nothing matches, the subject is the searched name itself, not a reason sentence.
        return fail(name);
    } catch (...) {
        return fail(CurrentExceptionMessage());
    }
}

// Removes the object at index from a database collection. index is the result of the matching
// index finder, called just before, so a negative value means that lookup already failed and set
// an error. failureFormat takes the name and a reason.
template <class T>
bool TSQLServer::DeleteIn(const QString& database, const QString& name,
                          dmo::Collection<T>& (dmo::Database::*collection)(), int index, const QString& failureFormat,
                          const QString& notFoundReason)
{
    if (index < 0) {
        // A null notFoundReason means reuse the index finder's own message. A non-null one, such
        // as DeleteTable's, replaces it.
        const QString reason = notFoundReason.isNull() ? ErrorMessage() : notFoundReason;
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {name, reason}));
        return false;
    }
    try {
        // The index finder made the database the current one and refreshed the collection.
        if (!m_currentDatabase)
            throw dmo::Error(databaseNotFound(database));
        ((*m_currentDatabase).*collection)().Remove(index);
        return true;
    } catch (...) {
        // A removal refused by the server, or a missing current database, is reported with the
        // object's name and the exception message.
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {name, CurrentExceptionMessage()}));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Lists

bool TSQLServer::GetDatabasesList()
{
    Clear();
    NameList.Clear();
    const QString format = QStringLiteral("Cannot get databases list. %s");
    // Both a connected flag and a server object are required here, whereas the owner and log lists
    // below check only the server object.
    if (!m_connected || !m_server) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Server is not connected.")}));
        return false;
    }
    try {
        auto& databases = m_server->Databases();
        databases.Refresh(true);
        for (int i = 1; i <= databases.Count(); ++i) {
            const auto database = databases.Item(i);
            // Databases are always filtered by their system flag. Unlike the per-database lists,
            // there is no unfiltered variant.
            if (PassesFilter(database->SystemObject))
                AddName(database->Name, ObjectKind::Database);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::GetDatabaseOwnersList()
{
    Clear();
    NameList.Clear();
    const QString format = QStringLiteral("Cannot get databases owners list. %s.");
    try {
        // The missing-server case is thrown so that it goes through the same catch and message as
        // any other failure.
        if (!m_server)
            throw dmo::Error(QStringLiteral("Server is not connected"));
        auto& databases = m_server->Databases();
        databases.Refresh(true);
        for (int i = 1; i <= databases.Count(); ++i) {
            // Owners are trimmed and blank ones skipped. One name is added per database, so an
            // owner of several databases is offered to AddName more than once.
            const QString owner = databases.Item(i)->Owner.trimmed();
            if (!owner.isEmpty())
                AddName(owner);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::GetTablesList(const QString& database)
{
    return ListCollection<dmo::Table>(database, QStringLiteral("Cannot get tables list. %s"), ObjectKind::Table, true,
                                      &dmo::Database::Tables);
}

bool TSQLServer::GetViewsList(const QString& database)
{
    return ListCollection<dmo::View>(database, QStringLiteral("Cannot get views list. %s."), ObjectKind::View, true,
                                     &dmo::Database::Views);
}

bool TSQLServer::GetUsersList(const QString& database)
{
    return ListCollection<dmo::User>(database, QStringLiteral("Cannot get users list. %s"), ObjectKind::User, true,
                                     &dmo::Database::Users);
}

bool TSQLServer::GetDatabaseRolesList(const QString& database)
{
    return ListCollection<dmo::DatabaseRole>(database, QStringLiteral("Cannot get database roles list. %s"),
                                             ObjectKind::Role, true, &dmo::Database::DatabaseRoles);
}

bool TSQLServer::GetRolesList(const QString& database, bool fixedOnly)
{
    Clear();
    NameList.Clear();
    const QString format = QStringLiteral("Cannot get database roles list. %s");
    const auto found = FindDatabase(database);
    if (!found) {
        SetError(ErrorCode::Failure, FormatMessage(format, {databaseNotFound(database)}));
        return false;
    }
    try {
        auto& roles = found->DatabaseRoles();
        roles.Refresh(true);
        for (int i = 1; i <= roles.Count(); ++i) {
            const auto role = roles.Item(i);
            // The public role is recognised by name, trimmed and ignoring case, so it can be
            // listed with the non-fixed roles even though it is flagged fixed.
            const bool isPublic = role->Name.trimmed().compare(QLatin1String("public"), Qt::CaseInsensitive) == 0;
            // With fixedOnly, only fixed roles appear, including public. Otherwise user-defined
            // roles plus public appear. For example, db_owner (fixed) is listed only when
            // fixedOnly is true, while public is listed both ways.
            if (fixedOnly ? role->IsFixedRole : (!role->IsFixedRole || isPublic))
                AddName(role->Name, ObjectKind::Role);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::GetStoredProceduresList(const QString& database)
{
    return ListCollection<dmo::StoredProcedure>(database, QStringLiteral("Cannot get stored procedures list. %s"),
                                                ObjectKind::StoredProcedure, true, &dmo::Database::StoredProcedures);
}

bool TSQLServer::GetRulesList(const QString& database)
{
    return ListCollection<dmo::Rule>(database, QStringLiteral("Cannot get rules list. %s"), ObjectKind::Rule, false,
                                     &dmo::Database::Rules);
}

bool TSQLServer::GetDefaultsList(const QString& database)
{
    return ListCollection<dmo::Default>(database, QStringLiteral("Cannot get defaults list. %s"), ObjectKind::Default,
                                        false, &dmo::Database::Defaults);
}

bool TSQLServer::GetUserDefinedDataTypesList(const QString& database)
{
    return ListCollection<dmo::UserDefinedDatatype>(database,
                                                    QStringLiteral("Cannot get user defined data types list. %s"),
                                                    ObjectKind::UserDefinedDataType, false,
                                                    &dmo::Database::UserDefinedDatatypes);
}

bool TSQLServer::GetUserDefinedFunctionsList(const QString& database)
{
    // A server without user-defined functions answers with an empty list and success, so callers
    // need no separate capability check.
    if (!HasUserDefinedFunctions()) {
        Clear();
        NameList.Clear();
        return true;
    }
    return ListCollection<dmo::UserDefinedFunction>(database,
                                                    QStringLiteral("Cannot get uder defined functions list. %s"),
                                                    ObjectKind::UserDefinedFunction, true,
                                                    &dmo::Database::UserDefinedFunctions);
}

bool TSQLServer::GetTablesAndViewsList(const QString& database)
{
    Clear();
    NameList.Clear();
    const QString format = QStringLiteral("Cannot get tables and views list. %s.");
    const auto found = FindDatabase(database);
    if (!found) {
        SetError(ErrorCode::Failure, FormatMessage(format, {databaseNotFound(database)}));
        return false;
    }
    try {
        // Reads names and types straight from the catalogue table in one query instead of walking
        // two collections. No system filter is applied to these rows.
        const auto results = found->ExecuteWithResults(QStringLiteral("SELECT o.name, o.type FROM sysobjects o ")
                                                       + QStringLiteral("WHERE o.type = 'S' ")
                                                       + QStringLiteral("OR o.type = 'U' ")
                                                       + QStringLiteral("OR o.type = 'V'"));
        for (int r = 1; r <= results.Rows(); ++r) {
            // The type column is trimmed before comparing because the stored code may carry
            // padding. Rows typed V become views and every other row becomes a table.
            const bool view = results.GetColumnString(r, 2).trimmed().compare(QLatin1String("V"), Qt::CaseInsensitive) == 0;
            AddName(results.GetColumnString(r, 1), view ? ObjectKind::View : ObjectKind::Table);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::GetOtherObjectsList(const QString& database)
{
    Clear();
    NameList.Clear();
    const QString format = QStringLiteral("Cannot get other objects list. %s.");
    const auto found = FindDatabase(database);
    if (!found) {
        SetError(ErrorCode::Failure, FormatMessage(format, {databaseNotFound(database)}));
        return false;
    }
    try {
        // Objects and types come from two queries. Their names are added with AddName's default
        // kind, so the list does not say which query a name came from.
        const auto objects = found->ExecuteWithResults(QStringLiteral("SELECT o.name FROM sysobjects o ")
                                                       + QStringLiteral("WHERE o.type IN ('P','R','IF','FN','X')"));
        for (int r = 1; r <= objects.Rows(); ++r)
            AddName(objects.GetColumnString(r, 1));
        // Keeps only systypes rows whose xtype differs from xusertype, and leaves out sysname by
        // name.
        const auto types = found->ExecuteWithResults(QStringLiteral("SELECT t.name FROM systypes t ")
                                                     + QStringLiteral("WHERE t.name <> 'sysname' ")
                                                     + QStringLiteral("AND t.xtype <> t.xusertype"));
        for (int r = 1; r <= types.Rows(); ++r)
            AddName(types.GetColumnString(r, 1));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::GetServerLogsList()
{
    Clear();
    NameList.Clear();
    const QString failure = QStringLiteral("Cannot get SQL server logs.");
    try {
        if (!m_server)
            throw dmo::Error(QStringLiteral("Server is not connected"));
        // Each log row gives a number in column 1 and a text in column 2. Rows are read from 1 to
        // Rows inclusive.
        const auto logs = m_server->EnumErrorLogs();
        for (int r = 1; r <= logs.Rows(); ++r) {
            const qint64 number = logs.GetColumnLong(r, 1);
            // Number 0 is labelled Current and every other number Archive. For example, row (0,
            // "Jan 1 10:00") becomes "#0 - Current Jan 1 10:00" and row (3, ...) becomes "#3 -
            // Archive ...".
            AddName(FormatMessage(QStringLiteral("#%d - %s %s"),
                                  {QString::number(number),
                                   number == 0 ? QStringLiteral("Current") : QStringLiteral("Archive"),
                                   logs.GetColumnString(r, 2).trimmed()}),
                    ObjectKind::ServerLog);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, failure + QStringLiteral("\r\n") + CurrentExceptionMessage());
        return false;
    }
}

bool TSQLServer::GetAgentRunning(bool& running)
{
    Clear();
    // running is reset first, so every return path leaves it defined.
    running = false;
    // With no server object this is a success that reports the agent as not running, not an error.
    if (!m_server)
        return true;
    // The jobs helper works through this session, so its failure is recorded in this session's
    // error state.
    TSQLServerJobs agent(*this);
    int status = AgentStatus::Unknown;
    if (!agent.GetAgentStatus(status)) {
        // A server without the service-control procedure has no agent to run.
        if (agent.NoServiceControl()) {
            // Clear drops the error the status query recorded, so the caller sees success with
            // running still false.
            Clear();
            return true;
        }
        return false;
    }
    // Only the Running status counts; Unknown and every other status leave running false.
    running = status == AgentStatus::Running;
    return true;
}

bool TSQLServer::GetLoginDatabases(const QString& login)
{
    Clear();
    const QString format = QStringLiteral("Cannot get login database list. %s");
    const QString name = login.trimmed();
    // A blank or all-space login fails at once with an empty list, before any server call.
    if (name.isEmpty()) {
        NameList.Clear();
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Blank login name")}));
        return false;
    }
    // The filtered database list is built first and copied. That copy later limits the candidates
    // to the databases the filter lets through.
    if (!GetDatabasesList()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {ErrorMessage()}));
        return false;
    }
    // NameList is copied before being cleared, because the loop below refills NameList with only
    // the databases this login can use.
    const TNameList all = NameList;
    NameList.Clear();
    try {
        // The role check returns a list of answers, and value(0) yields false when that list is
        // empty.
        const bool sysadmin = m_server->IsServerRoleMember({QStringLiteral("sysadmin")}).value(0);
        // This walks the collection as already loaded by GetDatabasesList, without another
        // refresh.
        for (const auto& database : m_server->Databases().items()) {
            // Databases the list filter dropped are skipped, so system databases stay hidden here
            // as well.
            if (all.IndexOf(database->Name.trimmed()) < 0)
                continue;
            // A sysadmin keeps every listed database without asking each one for a user mapping.
            bool keep = sysadmin;
            if (!keep) {
                try {
                    // A database counts only when it maps the login to a non-empty user name
                    // there.
                    keep = !database->UserNameOfLogin(name).isEmpty();
                } catch (const dmo::Error&) {
                    keep = false; // a database the connected login cannot enter tells nothing
                }
            }
            if (keep)
                AddName(database->Name, ObjectKind::Database);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Finds and gets

std::shared_ptr<dmo::StoredProcedure> TSQLServer::FindStoredProcedure(const QString& database, const QString& name)
{
    return FindIn<dmo::StoredProcedure>(database, name, &dmo::Database::StoredProcedures,
                                        QStringLiteral("Cannot find stored prodedure: '%s'\r\nServer: '%s'\r\nDatabase: '%s'"));
}

std::shared_ptr<dmo::View> TSQLServer::FindView(const QString& database, const QString& name)
{
    return FindIn<dmo::View>(database, name, &dmo::Database::Views,
                             QStringLiteral("Cannot find view: '%s'\r\nServer: '%s'\r\nDatabase: '%s'"));
}

std::shared_ptr<dmo::Table> TSQLServer::FindTable(const QString& database, const QString& name)
{
    return FindIn<dmo::Table>(database, name, &dmo::Database::Tables,
                              QStringLiteral("Cannot find the table: '%s'\r\nServer: '%s'\r\nDatabase: '%s'"));
}

std::shared_ptr<dmo::UserDefinedFunction> TSQLServer2000::FindUserDefinedFunction(const QString& database,
                                                                                  const QString& name)
{
    return FindIn<dmo::UserDefinedFunction>(
        database, name, &dmo::Database::UserDefinedFunctions,
        QStringLiteral("Cannot find user defined function: '%s'\r\nServer: '%s'\r\nDatabase: '%s'\r\n"));
}

std::shared_ptr<dmo::User> TSQLServer::GetUser(const QString& database, const QString& name)
{
    // IsReady's own message becomes the reason, so a session that is not ready fails before any
    // database lookup.
    if (!IsReady()) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get user. %s"), {ErrorMessage()}));
        return nullptr;
    }
    return GetIn<dmo::User>(database, name, &dmo::Database::Users, QStringLiteral("Cannot get user. %s"));
}

std::shared_ptr<dmo::DatabaseRole> TSQLServer::GetDatabaseRole(const QString& database, const QString& name)
{
    std::shared_ptr<dmo::DatabaseRole> role;
    if (IsReady())
        role = GetIn<dmo::DatabaseRole>(database, name, &dmo::Database::DatabaseRoles, QStringLiteral("%s"));
    // A not-ready session and a failed lookup both end with the same message naming only the role.
    if (!role)
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get database role '%s'"), {name}));
    return role;
}

std::shared_ptr<dmo::Rule> TSQLServer::GetRule(const QString& database, const QString& name)
{
    return GetIn<dmo::Rule>(database, name, &dmo::Database::Rules, QStringLiteral("Cannot get rule. %s"));
}

std::shared_ptr<dmo::Default> TSQLServer::GetDefault(const QString& database, const QString& name)
{
    return GetIn<dmo::Default>(database, name, &dmo::Database::Defaults, QStringLiteral("Cannot get default. %s"));
}

std::shared_ptr<dmo::UserDefinedDatatype> TSQLServer::GetUserDefinedDataType(const QString& database,
                                                                             const QString& name)
{
    return GetIn<dmo::UserDefinedDatatype>(database, name, &dmo::Database::UserDefinedDatatypes,
                                           QStringLiteral("Cannot get user defined data type. %s"));
}

std::shared_ptr<dmo::Trigger> TSQLServer::GetTrigger(const QString& database, const QString& table,
                                                     const QString& trigger)
{
    const QString format =
        QStringLiteral("Cannot find trigger: '%s'\r\nDatabase: '%s'\r\nTable: '%s'\r\nTrigger: '%s'");
    // FindTable refreshes the tables and matches the name. Clear comes after it, so the outcome
    // recorded below is this method's own, not FindTable's.
    const auto found = FindTable(database, table);
    Clear();
    if (!found) {
        // The format takes four values: a short reason, the database, the table and the trigger.
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("cannot find table"), database, table, trigger}));
        return nullptr;
    }
    try {
        auto& triggers = found->Triggers();
        triggers.Refresh(true);
        for (int i = 1; i <= triggers.Count(); ++i) {
            auto item = triggers.Item(i);
            if (sameName(item->Name, trigger))
                return item;
        }
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("cannot find trigger"), database, table, trigger}));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage(), database, table, trigger}));
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Index finders

int TSQLServer::FindDatabaseIndex(const QString& name)
{
    Clear();
    // The database name fills both the subject and the Database slot when the search finds no
    // match.
    const QString format = QStringLiteral("Cannot find database index: %s\r\nServer: %s\r\nDatabase: %s");
    try {
        if (!m_server)
            throw dmo::Error(QStringLiteral("Server is not connected"));
        auto& databases = m_server->Databases();
        databases.Refresh(true);
        for (int i = 1; i <= databases.Count(); ++i)
            if (sameName(databases.Item(i)->Name, name))
                return i;
        // -1 is the only failure value, so callers can treat any non-negative result as a valid
        // 1-based position.
        SetError(ErrorCode::Failure, FormatMessage(format, {name, ServerName, name}));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage(), ServerName, name}));
    }
    return -1;
}

int TSQLServer::FindTableIndex(const QString& database, const QString& name)
{
    return FindIndexIn<dmo::Table>(database, name, &dmo::Database::Tables,
                                   QStringLiteral("Cannot find table index: %s\r\nServer: %s\r\nDatabase: %s"), true);
}

int TSQLServer::FindViewIndex(const QString& database, const QString& name)
{
    return FindIndexIn<dmo::View>(database, name, &dmo::Database::Views,
                                  QStringLiteral("Cannot find view index: %s\r\nServer: %s\r\nDatabase: %s"), true);
}

int TSQLServer::FindStoredProcedureIndex(const QString& database, const QString& name)
{
    return FindIndexIn<dmo::StoredProcedure>(
        database, name, &dmo::Database::StoredProcedures,
        QStringLiteral("Cannot find stored procedure index: %s\r\nServer: %s\r\nDatabase: %s"), true);
}

int TSQLServer::FindUserIndex(const QString& database, const QString& name)
{
    return FindIndexIn<dmo::User>(database, name, &dmo::Database::Users,
                                  QStringLiteral("Cannot find user index: %s\r\nServer: %s\r\nDatabase: %s"), true);
}

int TSQLServer::FindDatabaseRoleIndex(const QString& database, const QString& name)
{
    // A session that is not ready returns -1 here without setting a role-specific error.
    if (!IsReady())
        return -1;
    return FindIndexIn<dmo::DatabaseRole>(database, name, &dmo::Database::DatabaseRoles,
                                          QStringLiteral("Cannot find database role index: %s"), false);
}

int TSQLServer::FindRuleIndex(const QString& database, const QString& name)
{
    return FindIndexIn<dmo::Rule>(database, name, &dmo::Database::Rules, QStringLiteral("Cannot find rule index: %s"),
                                  false);
}

int TSQLServer::FindDefaultIndex(const QString& database, const QString& name)
{
    return FindIndexIn<dmo::Default>(database, name, &dmo::Database::Defaults,
                                     QStringLiteral("Cannot find default index. %s"), false);
}

int TSQLServer::FindUserDefinedDataTypeIndex(const QString& database, const QString& name)
{
    return FindIndexIn<dmo::UserDefinedDatatype>(database, name, &dmo::Database::UserDefinedDatatypes,
                                                 QStringLiteral("Cannot get user defined data type index: %s"), false);
}

int TSQLServer::FindTriggerIndex(const QString& database, const QString& table, const QString& trigger)
{
    // The second placeholder carries either a quoted "cannot find ..." phrase or an exception
    // message.
    const QString format = QStringLiteral("Cannot find trigger index: %s\r\n%s");
    const auto found = FindTable(database, table);
    Clear();
    if (!found) {
        SetError(ErrorCode::Failure, FormatMessage(format, {trigger, quotedWords(QStringLiteral("cannot find table"), table)}));
        return -1;
    }
    try {
        auto& triggers = found->Triggers();
        triggers.Refresh(true);
        for (int i = 1; i <= triggers.Count(); ++i)
            if (sameName(triggers.Item(i)->Name, trigger))
                return i;
        SetError(ErrorCode::Failure,
                 FormatMessage(format, {trigger, quotedWords(QStringLiteral("cannot find trigger"), trigger)}));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {trigger, CurrentExceptionMessage()}));
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Deletes

bool TSQLServer::DeleteTable(const QString& database, const QString& name)
{
    // The index lookup runs first and its result goes to DeleteIn, which turns a negative index
    // into the failure message.
    const int index = FindTableIndex(database, name);
    // A missing table is reported with the fixed reason " Cannot find the table." in place of the
    // index finder's own message.
    return DeleteIn<dmo::Table>(database, name, &dmo::Database::Tables, index,
                                QStringLiteral("Cannot delete table '%s'.\r\n%s"), QStringLiteral(" Cannot find the table."));
}

bool TSQLServer::DeleteView(const QString& database, const QString& name)
{
    const int index = FindViewIndex(database, name);
    return DeleteIn<dmo::View>(database, name, &dmo::Database::Views, index,
                               QStringLiteral("Cannot delete view '%s'\r\n%s"), QString());
}

bool TSQLServer::DeleteStoredProcedure(const QString& database, const QString& name)
{
    const int index = FindStoredProcedureIndex(database, name);
    return DeleteIn<dmo::StoredProcedure>(database, name, &dmo::Database::StoredProcedures, index,
                                          QStringLiteral("Cannot delete stored procedure '%s'\r\n%s"), QString());
}

bool TSQLServer::DeleteRule(const QString& database, const QString& name)
{
    const int index = FindRuleIndex(database, name);
    return DeleteIn<dmo::Rule>(database, name, &dmo::Database::Rules, index,
                               QStringLiteral("Cannot delete rule '%s'\r\n%s"), QString());
}

bool TSQLServer::DeleteDefault(const QString& database, const QString& name)
{
    const int index = FindDefaultIndex(database, name);
    return DeleteIn<dmo::Default>(database, name, &dmo::Database::Defaults, index,
                                  QStringLiteral("Cannot delete default '%s'\r\n%s"), QString());
}

bool TSQLServer::DeleteUserDefinedDataType(const QString& database, const QString& name)
{
    const int index = FindUserDefinedDataTypeIndex(database, name);
    return DeleteIn<dmo::UserDefinedDatatype>(database, name, &dmo::Database::UserDefinedDatatypes, index,
                                              QStringLiteral("Cannot delete user defined data type '%s'\r\n%s"),
                                              QString());
}

bool TSQLServer::DeleteUserDefinedFunction(const QString&, const QString&)
{
    // A 7.0 server has no user-defined functions.
    Clear();
    return true;
}

bool TSQLServer2000::DeleteUserDefinedFunction(const QString& database, const QString& name)
{
    const int index = FindIndexIn<dmo::UserDefinedFunction>(
        database, name, &dmo::Database::UserDefinedFunctions,
        QStringLiteral("Cannot find user defined function: '%s'\r\nServer: '%s'\r\nDatabase: '%s'"), true);
    return DeleteIn<dmo::UserDefinedFunction>(database, name, &dmo::Database::UserDefinedFunctions, index,
                                              QStringLiteral("Cannot delete user-defined function: %s\r\n%s"),
                                              QString());
}

bool TSQLServer::DeleteTrigger(const QString& database, const QString& table, const QString& name)
{
    const QString format = QStringLiteral("Cannot delete trigger '%s'\r\n%s");
    // Triggers belong to a table, so the table is found first. The trigger is then matched and
    // removed within the same refreshed Triggers collection.
    const auto found = FindTable(database, table);
    Clear();
    if (!found) {
        SetError(ErrorCode::Failure, FormatMessage(format, {name, quotedWords(QStringLiteral("cannot find table"), table)}));
        return false;
    }
    try {
        auto& triggers = found->Triggers();
        triggers.Refresh(true);
        for (int i = 1; i <= triggers.Count(); ++i)
            if (sameName(triggers.Item(i)->Name, name)) {
                // Remove takes the 1-based position just matched, and the method returns at once,
                // so only the first matching trigger is removed.
                triggers.Remove(i);
                return true;
            }
        SetError(ErrorCode::Failure,
                 FormatMessage(format, {name, quotedWords(QStringLiteral("cannot find trigger"), name)}));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {name, CurrentExceptionMessage()}));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Fields, row count, variables

QString TSQLServer::GetColumnDescription(const dmo::Column& column)
{
    try {
        const QString type = column.Datatype.trimmed();
        // The checks are substring tests, so char, varchar, nchar, nvarchar, text and ntext all
        // get a length suffix. For example, column Title of type varchar with Length 50 becomes
        // "Title : varchar(50)", and Id of type int becomes "Id : int".
        if (type.contains(QLatin1String("char"), Qt::CaseInsensitive)
            || type.contains(QLatin1String("text"), Qt::CaseInsensitive))
            return FormatMessage(QStringLiteral("%s %s %s(%d)"),
                                 {column.Name.trimmed(), QStringLiteral(":"), type, QString::number(column.Length)});
        return FormatMessage(QStringLiteral("%s %s %s"), {column.Name.trimmed(), QStringLiteral(":"), type});
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot get column description. %s."), {CurrentExceptionMessage()}));
        return {};
    }
}

bool TSQLServer::FieldsOf(const QString& database, const QString& object, bool view, bool extended,
                          TNameList& fields, const QString& failureFormat)
{
    // View formats take the database, the object and a reason, while table formats take only the
    // reason. The view flag therefore also chooses how many values are formatted.
    auto fail = [&](const QString& reason) {
        SetError(ErrorCode::Failure, view ? FormatMessage(failureFormat, {database, object, reason})
                                          : FormatMessage(failureFormat, {reason}));
        return false;
    };
    QList<std::shared_ptr<dmo::Column>> columns;
    if (view) {
        // Views expose their columns through ListColumns and tables through Columns. The two
        // branches differ only in that accessor and the finder.
        const auto found = FindView(database, object);
        if (!found)
            return fail(ErrorMessage());
        // On a lookup failure, ErrorMessage is read before this Clear runs, so the finder's reason
        // reaches the message.
        Clear();
        try {
            auto& list = found->ListColumns();
            list.Refresh(true);
            columns = list.items();
        } catch (...) {
            return fail(CurrentExceptionMessage());
        }
    } else {
        const auto found = FindTable(database, object);
        if (!found)
            return fail(ErrorMessage());
        Clear();
        try {
            auto& list = found->Columns();
            list.Refresh(true);
            columns = list.items();
        } catch (...) {
            return fail(CurrentExceptionMessage());
        }
    }
    // Names are appended to the caller's fields list, which is never cleared here. Passing a
    // non-empty list keeps its earlier entries ahead of these.
    for (const auto& column : columns)
        fields.AddName(extended ? GetColumnDescription(*column) : column->Name, ObjectKind::Field);
    return true;
}

bool TSQLServer::GetTableFields(const QString& database, const QString& table, TNameList& fields)
{
    return FieldsOf(database, table, false, false, fields, QStringLiteral("Cannot get table fields. %s."));
}

bool TSQLServer::GetTableExtendedFields(const QString& database, const QString& table, TNameList& fields)
{
    return FieldsOf(database, table, false, true, fields, QStringLiteral("Cannot get table extended fields. %s."));
}

bool TSQLServer::GetViewFields(const QString& database, const QString& view, TNameList& fields)
{
    return FieldsOf(database, view, true, false, fields,
                    QStringLiteral("Database '%s'\r\nView '%s'\r\nCannot load field list. %s."));
}

bool TSQLServer::GetViewExtendedFields(const QString& database, const QString& view, TNameList& fields)
{
    return FieldsOf(database, view, true, true, fields,
                    QStringLiteral("Database '%s'\r\nView '%s'\r\nCannot load field extended list. %s."));
}

qint64 TSQLServer::GetTableRowCount(const QString& database, const QString& table)
{
    const QString format = QStringLiteral("Cannot get table rows number. %s");
    // -1 is returned on every failure, so a table with zero rows stays distinguishable from an
    // error.
    const auto found = FindTable(database, table);
    Clear();
    if (!found) {
        SetError(ErrorCode::Failure,
                 FormatMessage(format, {QStringLiteral("Cannot find table '") + table + QLatin1Char('\'')}));
        return -1;
    }
    try {
        return found->Rows();
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return -1;
    }
}

bool TSQLServer::GetTableVariables(const QString& database, const QString& table)
{
    // Only these exact type names, ignoring case, carry a length. Unlike GetColumnDescription,
    // this is a whole-name match, so text types get no length.
    static const QStringList lengthTypes{QStringLiteral("char"),   QStringLiteral("varchar"),
                                         QStringLiteral("nchar"),  QStringLiteral("nvarchar"),
                                         QStringLiteral("binary"), QStringLiteral("varbinary")};
    const QString format = QStringLiteral("Cannot table variables. %s");
    // ObjectList is emptied before the lookup, so a failure leaves no variables from an earlier
    // call.
    ObjectList.clear();
    const auto found = FindTable(database, table);
    if (!found) {
        SetError(ErrorCode::Failure, FormatMessage(format, {ErrorMessage()}));
        return false;
    }
    Clear();
    try {
        auto& columns = found->Columns();
        columns.Refresh(true);
        for (int i = 1; i <= columns.Count(); ++i) {
            const auto column = columns.Item(i);
            // The data type is compared untrimmed. Sized types keep the column Length, and all
            // others get -1, for example varchar(30) gives 30 and int gives -1.
            const bool sized = lengthTypes.contains(column->Datatype, Qt::CaseInsensitive);
            ObjectList.push_back(std::make_unique<TSQLVariable>(column->Name, column->Datatype,
                                                                sized ? qint16(column->Length) : qint16(-1)));
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

} // namespace tessaly
