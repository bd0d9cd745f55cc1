// The session's security operations: logins, database users and roles, server roles, languages,
// domain accounts, integrated security and permissions. Every name reaches the server quoted; no
// statement that carries a password ever appears in a message.
#include <QSet>

#include "platform/dmo/dmo_error.h"
#include "platform/dmo/quoting.h"
#include "server/sql_server.h"

namespace tessaly {

using dmo::QuoteName;
using dmo::QuoteQualified;
using dmo::QuoteString;

namespace {

const QString Master = QStringLiteral("master");

QString loginNotFound(const QString& login)
{
    return QStringLiteral("Cannot find login '") + login + QLatin1Char('\'');
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// sysprotects' action numbers beside the privilege codes.
struct ActionCode {
    int action;
    int privilege;
};
constexpr ActionCode Actions[] = {
    {193, Privilege::Select},          {195, Privilege::Insert},         {197, Privilege::Update},
    {196, Privilege::Delete},          {224, Privilege::Execute},        {26, Privilege::References},
    {198, Privilege::CreateTable},     {203, Privilege::CreateDatabase}, {207, Privilege::CreateView},
    {222, Privilege::CreateProcedure}, {228, Privilege::BackupDatabase}, {233, Privilege::CreateDefault},
    {235, Privilege::BackupLog},       {236, Privilege::CreateRule},     {178, Privilege::CreateFunction},
};

int privilegeOfAction(int action)
{
    for (const auto& a : Actions)
        if (a.action == action)
            return a.privilege;
    return 0;
}

int kindOfType(const QString& xtype)
{
    const QString t = xtype.trimmed().toUpper();
    if (t == QLatin1String("U"))
        return ObjectKind::Table;
    if (t == QLatin1String("V"))
        return ObjectKind::View;
    if (t == QLatin1String("P"))
        return ObjectKind::StoredProcedure;
    if (t == QLatin1String("FN") || t == QLatin1String("IF") || t == QLatin1String("TF"))
        return ObjectKind::UserDefinedFunction;
    return 0;
}

// The database roles behind the bits of GetLoginDatabaseRoleFlags, bit 0x001 first.
const char* const DatabaseRoleBits[] = {"db_accessadmin",    "db_backupoperator", "db_datareader",
                                        "db_datawriter",     "db_ddladmin",       "db_denydatareader",
                                        "db_denydatawriter", "db_owner",          "db_securityadmin"};

} // namespace

// Every query of this file goes through here. An empty database name runs the batch in master. A
// missing server or connection throws, and each caller's catch turns that into its own message.
dmo::QueryResults TSQLServer::RunIn(const QString& database, const QString& batch)
{
    if (!m_server || !m_server->connection())
        throw dmo::Error(QStringLiteral("Server is not connected"));
    return dmo::QueryResults(m_server->connection()->runIn(database.isEmpty() ? Master : database, batch));
}

// --- logins ---

std::optional<TLoginProperties> TSQLServer::GetLogin(const QString& name)
{
    // A blank name is refused with a message. A name with no matching row returns none with an
    // empty error record, so callers must tell "not found" apart from "failed" by the record.
    Clear();
    const QString format = QStringLiteral("Cannot get login. %s");
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Blank login name")}));
        return std::nullopt;
    }
    try {
        const auto rows = RunIn(Master, QStringLiteral("SELECT name, isntgroup, isntname, denylogin, dbname, language "
                                                       "FROM master.dbo.syslogins WHERE name = %1")
                                            .arg(QuoteString(wanted)));
        if (rows.Rows() == 0)
            return std::nullopt;
        TLoginProperties login;
        login.Name = rows.GetColumnString(1, 1);
        // isntgroup wins over isntname: a Windows group is type 1, a Windows user is type 0, and
        // anything else is 2. Type 2 is what AddLogin, UpdateLogin and DeleteLogin treat as a
        // login with its own password.
        login.Type = rows.GetColumnLong(1, 2) != 0 ? 1 : rows.GetColumnLong(1, 3) != 0 ? 0 : 2;
        login.DenyNTLogin = rows.GetColumnLong(1, 4) != 0;
        login.Database = rows.GetColumnString(1, 5);
        login.Language = rows.GetColumnString(1, 6);
        login.SystemObject = sameName(login.Name, QStringLiteral("sa"));
        return login;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return std::nullopt;
    }
}

// Returns the 1-based position of the name in the name-ordered listing; for logins "a", "b", "c",
// the name "B " gives 2. Both "not found" and failure return -1, and only failure leaves a
// message.
int TSQLServer::FindLoginIndex(const QString& name)
{
    Clear();
    try {
        const auto rows = RunIn(Master, QStringLiteral("SELECT name FROM master.dbo.syslogins ORDER BY name"));
        for (int r = 1; r <= rows.Rows(); ++r)
            if (sameName(rows.GetColumnString(r, 1).trimmed(), name.trimmed()))
                return r;
        return -1;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot login index. %s"), {CurrentExceptionMessage()}));
        return -1;
    }
}

bool TSQLServer::GetLoginsList()
{
    Clear();
    NameList.Clear();
    try {
        const auto rows = RunIn(Master, QStringLiteral("SELECT name FROM master.dbo.syslogins ORDER BY name"));
        for (int r = 1; r <= rows.Rows(); ++r) {
            const QString name = rows.GetColumnString(r, 1);
            // The "sa" login is never listed, whatever the filter says.
            if (sameName(name.trimmed(), QStringLiteral("sa")))
                continue;
            if (PassesFilter(name.startsWith(QLatin1String("BUILTIN\\"), Qt::CaseInsensitive)))
                AddName(name);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get logins list. %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

// Has no Clear and no catch, so query failures throw to the caller. The result follows the order
// of FixedServerRoleNames and pairs each short name with the full name the server reports. Roles
// the server does not report are left out.
bool TSQLServer::GetServerRoles(QList<QPair<QString, QString>>& roles)
{
    roles.clear();
    const auto rows = RunIn(Master, QStringLiteral("EXEC master.dbo.sp_helpsrvrole"));
    QHash<QString, QString> fullNames;
    // Keys are trimmed and lower-cased; each FixedServerRoleNames entry is looked up as it stands.
    for (int r = 1; r <= rows.Rows(); ++r)
        fullNames.insert(rows.GetColumnString(r, 1).trimmed().toLower(), rows.GetColumnString(r, 2).trimmed());
    for (const QString& role : FixedServerRoleNames())
        if (fullNames.contains(role))
            roles.append({role, fullNames.value(role)});
    return true;
}

bool TSQLServer::GetServerRolesList()
{
    Clear();
    NameList.Clear();
    try {
        QList<QPair<QString, QString>> roles;
        GetServerRoles(roles);
        for (const auto& role : roles)
            AddName(role.first);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get server roles list. %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::GetServerRoleMembers(const QString& role)
{
    Clear();
    NameList.Clear();
    const QString format = QStringLiteral("Cannot get server role members list. %s");
    // The role must be one of the fixed server roles, ignoring case, before the server is asked.
    if (!FixedServerRoleNames().contains(role.trimmed(), Qt::CaseInsensitive)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find role '") + role + u'\''}));
        return false;
    }
    try {
        const auto rows = RunIn(Master, QStringLiteral("EXEC master.dbo.sp_helpsrvrolemember %1").arg(QuoteString(role.trimmed())));
        // The member's name is the procedure's second column.
        for (int r = 1; r <= rows.Rows(); ++r)
            AddName(rows.GetColumnString(r, 2));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

// Sends one SELECT with an IS_SRVROLEMEMBER test per fixed role, followed by a column that says
// whether the login exists. With seven fixed roles, column 8 is the existence flag.
bool TSQLServer::GetLoginRoleNames(const QString& login)
{
    Clear();
    NameList.Clear();
    const QString format = QStringLiteral("Cannot get login roles list. %s");
    try {
        QStringList tests;
        for (const QString& role : FixedServerRoleNames())
            tests << QStringLiteral("IS_SRVROLEMEMBER(%1, %2)").arg(QuoteString(role), QuoteString(login.trimmed()));
        const auto rows = RunIn(Master, QStringLiteral("SELECT %1, CASE WHEN EXISTS (SELECT 1 FROM master.dbo.syslogins "
                                                       "WHERE name = %2) THEN 1 ELSE 0 END")
                                            .arg(tests.join(QStringLiteral(", ")), QuoteString(login.trimmed())));
        // No row, or an existence flag other than 1, is reported as a missing login rather than as
        // a login with no roles.
        if (rows.Rows() == 0 || rows.GetColumnLong(1, int(tests.size()) + 1) != 1) {
            SetError(ErrorCode::Failure, FormatMessage(format, {loginNotFound(login)}));
            return false;
        }
        for (int i = 0; i < tests.size(); ++i)
            if (rows.GetColumnLong(1, i + 1) == 1)
                AddName(FixedServerRoleNames()[i]);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::GetLoginServerRoles(const QString& login)
{
    const QString format = QStringLiteral("Cannot get login server roles list. %s");
    // Replaces GetLoginRoleNames' message with this method's own.
    if (!GetLoginRoleNames(login)) {
        SetError(ErrorCode::Failure,
                 FormatMessage(format, {QStringLiteral("Cannot find login roles list \"") + login + u'"'}));
        return false;
    }
    // The short names are taken out of NameList before it is cleared and refilled with the full
    // names of the same roles.
    const QStringList names = NameList.Names();
    NameList.Clear();
    try {
        QList<QPair<QString, QString>> roles;
        GetServerRoles(roles);
        for (const auto& role : roles)
            if (names.contains(role.first, Qt::CaseInsensitive))
                AddName(role.second);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

// --- languages ---

bool TSQLServer::ListFirstColumn(const QString& batch, const QString& failureFormat)
{
    // Each first-column value is trimmed and added in the order the batch returns it.
    Clear();
    NameList.Clear();
    try {
        const auto rows = RunIn(Master, batch);
        for (int r = 1; r <= rows.Rows(); ++r)
            AddName(rows.GetColumnString(r, 1).trimmed());
        return true;
    } catch (...) {
        // A format that ends its own sentence takes the reason without its full stop.
        const QString reason = failureFormat.endsWith(u'.') ? ReasonWithoutStop(CurrentExceptionMessage()) : CurrentExceptionMessage();
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {reason}));
        return false;
    }
}

bool TSQLServer::GetLanguagesList()
{
    return ListFirstColumn(QStringLiteral("SELECT alias FROM master.dbo.syslanguages ORDER BY langid"),
                           QStringLiteral("Cannot get languages list. %s"));
}

namespace {

// Only the first row is read, with its columns taken as name, alias and langid. No row gives none.
std::optional<TLanguage> firstLanguage(const dmo::QueryResults& rows)
{
    if (rows.Rows() == 0)
        return std::nullopt;
    return TLanguage{rows.GetColumnString(1, 1).trimmed(), rows.GetColumnString(1, 2).trimmed(), int(rows.GetColumnLong(1, 3))};
}

} // namespace

std::optional<TLanguage> TSQLServer::GetLanguage(const QString& name)
{
    Clear();
    try {
        // The name is matched as the server compares it. No match returns none with an empty
        // record, so only a failure leaves a message.
        return firstLanguage(RunIn(Master, QStringLiteral("SELECT name, alias, langid FROM master.dbo.syslanguages WHERE name = %1")
                                               .arg(QuoteString(name.trimmed()))));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get language. %s"), {CurrentExceptionMessage()}));
        return std::nullopt;
    }
}

std::optional<TLanguage> TSQLServer::GetLanguageByAlias(const QString& alias)
{
    Clear();
    try {
        return firstLanguage(RunIn(Master, QStringLiteral("SELECT name, alias, langid FROM master.dbo.syslanguages WHERE alias = %1")
                                               .arg(QuoteString(alias.trimmed()))));
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get language by alias. %s"), {CurrentExceptionMessage()}));
        return std::nullopt;
    }
}

QString TSQLServer::GetServerLanguage()
{
    Clear();
    try {
        // The configured default language; a server that does not list its configuration answers
        // with the session's own language, which a new session takes from that default.
        const auto rows = RunIn(Master, QStringLiteral("SELECT @@LANGUAGE"));
        // No row, and any failure, both give an empty string; this method never records an error.
        return rows.Rows() > 0 ? rows.GetColumnString(1, 1).trimmed() : QString();
    } catch (...) {
        return QString();
    }
}

bool TSQLServer::SetServerLanguage(const TLanguage& language)
{
    Clear();
    try {
        // The language is set by its LangId and not by its name. RECONFIGURE runs in the same
        // batch, so the new value is applied by the same call.
        RunIn(Master, QStringLiteral("EXEC master.dbo.sp_configure N'default language', %1\nRECONFIGURE").arg(language.LangId));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot update SQL Server properties. %s."),
                                                   {ReasonWithoutStop(CurrentExceptionMessage())}));
        return false;
    }
}

// --- domains ---

bool TSQLServer::GetDomainsList()
{
    return ListFirstColumn(QStringLiteral("EXEC master.dbo.xp_ntsec_enumdomains"), QStringLiteral("Cannot get domains list. %s."));
}

bool TSQLServer::GetDomainGroups(const QString& domain, TWinGroupList* groups)
{
    Clear();
    // A null list is rejected before the list or the server is touched.
    if (!groups) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get domain groups. %s."), {QStringLiteral("GroupsList is null")}));
        return false;
    }
    // The list is emptied before the query, so a failure leaves it empty, not partly filled.
    groups->clear();
    try {
        const auto rows = RunIn(Master, QStringLiteral("EXEC master.dbo.xp_enumgroups %1").arg(QuoteString(domain.trimmed())));
        for (int r = 1; r <= rows.Rows(); ++r) {
            auto group = std::make_unique<TWinGroup>();
            group->Name = rows.GetColumnString(r, 1).trimmed();
            // The comment column is read only when the result has at least two columns; otherwise
            // it stays empty.
            group->Comment = rows.Columns() >= 2 ? rows.GetColumnString(r, 2).trimmed() : QString();
            groups->push_back(std::move(group));
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get domain groups list. %s."),
                                                   {ReasonWithoutStop(CurrentExceptionMessage())}));
        return false;
    }
}

bool TSQLServer::GetDomainAccounts(const QString& domain, TWinUserAccountList* accounts)
{
    // Returns success with an empty list whatever the domain is, but still rejects a null list.
    Q_UNUSED(domain);
    Clear();
    if (!accounts) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get domain groups. %s."), {QStringLiteral("UsersList is null")}));
        return false;
    }
    // The server lists a domain's groups only; its accounts are not offered rather than listing the
    // groups a second time as accounts.
    accounts->clear();
    return true;
}

// --- login changes ---

namespace {

// Each line is added only when its field is non-blank, so a login with neither default gives an
// empty batch. The database and language are trimmed, while the login name is quoted as given.
QString defaultsBatch(const TLoginProperties& login)
{
    QString batch;
    if (!login.Database.trimmed().isEmpty())
        batch += QStringLiteral("EXEC master.dbo.sp_defaultdb %1, %2\n").arg(QuoteString(login.Name), QuoteString(login.Database.trimmed()));
    if (!login.Language.trimmed().isEmpty())
        batch += QStringLiteral("EXEC master.dbo.sp_defaultlanguage %1, %2\n")
                     .arg(QuoteString(login.Name), QuoteString(login.Language.trimmed()));
    return batch;
}

// DenyNTLogin picks between denying and granting Windows access, so the batch always states one of
// the two.
QString windowsAccessBatch(const TLoginProperties& login)
{
    return QStringLiteral("EXEC master.dbo.%1 %2\n")
        .arg(login.DenyNTLogin ? QStringLiteral("sp_denylogin") : QStringLiteral("sp_grantlogin"), QuoteString(login.Name));
}

} // namespace

bool TSQLServer::AddLogin(const TLoginProperties& login, const QString& password)
{
    Clear();
    try {
        // A type 2 login is created with its password, and master becomes its default database
        // when none is given. The %4 slot holds either nothing or the ", @deflanguage = …" clause,
        // so no language argument is sent when the language is blank.
        if (login.Type == 2) {
            RunIn(Master, QStringLiteral("EXEC master.dbo.sp_addlogin @loginame = %1, @passwd = %2, @defdb = %3%4")
                              .arg(QuoteString(login.Name), QuoteString(password),
                                   QuoteString(login.Database.trimmed().isEmpty() ? Master : login.Database.trimmed()),
                                   login.Language.trimmed().isEmpty()
                                       ? QString()
                                       : QStringLiteral(", @deflanguage = ") + QuoteString(login.Language.trimmed())));
        } else {
            // Grants access first, so the deny and the defaults procedures that follow in the same
            // batch find the login. The deny line is added only when access is to be denied.
            RunIn(Master, QStringLiteral("EXEC master.dbo.sp_grantlogin %1\n").arg(QuoteString(login.Name)) +
                              (login.DenyNTLogin ? windowsAccessBatch(login) : QString()) + defaultsBatch(login));
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot create new login. %s."),
                                                   {ReasonWithoutStop(CurrentExceptionMessage())}));
        return false;
    }
}

bool TSQLServer::UpdateLogin(const TLoginProperties& login, bool passwordChanged, const QString& password)
{
    Clear();
    try {
        QString batch;
        // A Windows login has its grant or deny sent again on every update. A type 2 login changes
        // its password only when passwordChanged is set; the old password is passed as NULL.
        if (login.Type != 2)
            batch += windowsAccessBatch(login);
        else if (passwordChanged)
            batch += QStringLiteral("EXEC master.dbo.sp_password NULL, %1, %2\n").arg(QuoteString(password), QuoteString(login.Name));
        batch += defaultsBatch(login);
        // When nothing is to change the server is not called, and the update still succeeds.
        if (!batch.isEmpty())
            RunIn(Master, batch);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot update login. %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::DeleteLogin(const QString& name)
{
    Clear();
    // Reads the login first, because its type picks the procedure that drops it. When the login is
    // not found, false is returned with whatever GetLogin left in the record.
    const auto login = GetLogin(name);
    if (!login)
        return false;
    try {
        RunIn(Master, QStringLiteral("EXEC master.dbo.%1 %2")
                          .arg(login->Type == 2 ? QStringLiteral("sp_droplogin") : QStringLiteral("sp_revokelogin"),
                               QuoteString(login->Name)));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot delete login '%s'. %s"), {name, CurrentExceptionMessage()}));
        return false;
    }
}

// --- database users and roles ---

QString TSQLServer::GetLoginDatabaseUserName(const QString& database, const QString& login)
{
    Clear();
    const QString format = QStringLiteral("Cannot get login database user name. %s");
    try {
        // A database that FindDatabase cannot resolve is turned into an exception carrying the
        // current message, so it gets the same wrapping as other failures.
        const auto found = FindDatabase(database);
        if (!found)
            throw dmo::Error(ErrorMessage());
        // An empty result means either "no user" or a failure; callers tell the two apart by the
        // error record.
        return found->UserNameOfLogin(login.trimmed());
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return QString();
    }
}

bool TSQLServer::AddDatabaseUser(const QString& database, const QString& login, const QString& user)
{
    Clear();
    try {
        // The procedure is unqualified and runs in the given database, so the user is created
        // there.
        RunIn(database, QStringLiteral("EXEC sp_grantdbaccess %1, %2").arg(QuoteString(login.trimmed()), QuoteString(user.trimmed())));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Database '%s'. Cannot add user '%s'. %s."),
                                                   {database, user, ReasonWithoutStop(CurrentExceptionMessage())}));
        return false;
    }
}

bool TSQLServer::AddDatabaseRole(const QString& database, const QString& role, bool appRole, const QString& password)
{
    Clear();
    try {
        // An application role is created with the password; a plain role needs none.
        if (appRole)
            RunIn(database, QStringLiteral("EXEC sp_addapprole %1, %2").arg(QuoteString(role.trimmed()), QuoteString(password)));
        else
            RunIn(database, QStringLiteral("EXEC sp_addrole %1").arg(QuoteString(role.trimmed())));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot add new role '%s'. %s."),
                                                   {role, ReasonWithoutStop(CurrentExceptionMessage())}));
        return false;
    }
}

bool TSQLServer::AddRoleMember(const QString& database, const QString& role, const QString& member)
{
    Clear();
    try {
        RunIn(database, QStringLiteral("EXEC sp_addrolemember %1, %2").arg(QuoteString(role.trimmed()), QuoteString(member.trimmed())));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot add role member: %s\r\n%s"), {member, CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::DropRoleMember(const QString& database, const QString& role, const QString& member)
{
    Clear();
    try {
        RunIn(database, QStringLiteral("EXEC sp_droprolemember %1, %2").arg(QuoteString(role.trimmed()), QuoteString(member.trimmed())));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot drop role user: %s\r\n%s"), {member, CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::AddServerRoleMember(const QString& role, const QString& login)
{
    Clear();
    try {
        // sp_addsrvrolemember is called with the login first and the role second.
        RunIn(Master, QStringLiteral("EXEC master.dbo.sp_addsrvrolemember %1, %2").arg(QuoteString(login.trimmed()), QuoteString(role.trimmed())));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot add server role member '%s'\r\n%s"), {login, CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::DeleteDatabaseRole(const QString& database, const QString& role)
{
    Clear();
    try {
        // An application role is dropped by its own procedure.
        const auto kind = RunIn(database, QStringLiteral("SELECT isapprole FROM sysusers WHERE name = %1").arg(QuoteString(role.trimmed())));
        const bool appRole = kind.Rows() > 0 && kind.GetColumnLong(1, 1) != 0;
        RunIn(database, QStringLiteral("EXEC %1 %2")
                            .arg(appRole ? QStringLiteral("sp_dropapprole") : QStringLiteral("sp_droprole"), QuoteString(role.trimmed())));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot delete role '%s'\r\n%s"), {role, CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::DeleteDatabaseUser(const QString& database, const QString& user)
{
    Clear();
    const QString format = QStringLiteral("Cannot delete user '%s' on database '%s'\r\n%s");
    // The message names the user first when the user is blank, otherwise the database.
    if (database.trimmed().isEmpty() || user.trimmed().isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {user, database, user.trimmed().isEmpty() ? QStringLiteral("Uassigned user name")
                                                                                                      : QStringLiteral("Unassigned database name")}));
        return false;
    }
    try {
        RunIn(database, QStringLiteral("EXEC sp_revokedbaccess %1").arg(QuoteString(user.trimmed())));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {user, database, CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::DeleteLoginDatabaseUser(const QString& database, const QString& login)
{
    const QString user = GetLoginDatabaseUserName(database, login);
    // The error record is checked, not the return value, because an empty name alone does not mean
    // a failure.
    if (Error().Code != ErrorCode::None) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot delete login database user. %s"), {ErrorMessage()}));
        return false;
    }
    // A login with no user in that database needs nothing done, and counts as success.
    if (user.isEmpty())
        return true;
    if (!DeleteDatabaseUser(database, user)) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot delete login database user. %s"), {ErrorMessage()}));
        return false;
    }
    return true;
}

// Has no catch, so a failed query throws to the caller. The public role, which every user belongs
// to, is left out of the list.
bool TSQLServer::GetUserRoles(const QString& database, const QString& user, QStringList& roles)
{
    roles.clear();
    const auto rows = RunIn(database, QStringLiteral("SELECT r.name FROM sysusers u JOIN sysmembers m ON m.memberuid = u.uid "
                                                     "JOIN sysusers r ON r.uid = m.groupuid WHERE u.name = %1 ORDER BY r.name")
                                          .arg(QuoteString(user.trimmed())));
    for (int r = 1; r <= rows.Rows(); ++r) {
        const QString role = rows.GetColumnString(r, 1).trimmed();
        if (!sameName(role, QStringLiteral("public")))
            roles << role;
    }
    return true;
}

bool TSQLServer::GetRoleMembers(const QString& database, const QString& role)
{
    Clear();
    NameList.Clear();
    try {
        const auto rows = RunIn(database, QStringLiteral("SELECT u.name, u.issqlrole FROM sysmembers m JOIN sysusers u ON u.uid = m.memberuid "
                                                         "JOIN sysusers r ON r.uid = m.groupuid WHERE r.name = %1 ORDER BY u.name")
                                              .arg(QuoteString(role.trimmed())));
        for (int r = 1; r <= rows.Rows(); ++r)
            AddName(rows.GetColumnString(r, 1).trimmed(), rows.GetColumnLong(r, 2) ? ObjectKind::Role : ObjectKind::User);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get role members list. %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::CreateLoginDatabaseUser(const TLoginUserRoles* entry)
{
    Clear();
    const QString format = QStringLiteral("Cannot create login database user. %s");
    // Checks run in order: the entry, then its login name, then its user name. Only the first
    // missing one is reported.
    const QString reason = !entry                             ? QStringLiteral("Unassigned login user roles")
                           : entry->LoginName().isEmpty()     ? QStringLiteral("Unassigned login name")
                           : entry->UserName.trimmed().isEmpty() ? QStringLiteral("Unassigned user name")
                                                                 : QString();
    if (!reason.isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {reason}));
        return false;
    }
    if (!AddDatabaseUser(entry->DatabaseName, entry->LoginName(), entry->UserName))
        return false;
    // A failed role is shown at once and the remaining roles are still tried. Clearing the record
    // afterwards means the call reports success once the user exists, even if some roles failed.
    for (const QString& role : entry->Roles) {
        if (sameName(role.trimmed(), QStringLiteral("public")))
            continue;
        if (!AddRoleMember(entry->DatabaseName, role, entry->UserName))
            Error().Show();
    }
    Clear();
    return true;
}

QStringList TSQLServer::AllDatabaseNames()
{
    // Widens the filter to every database for this one listing and restores it right after,
    // whether the listing succeeded or not.
    const std::uint8_t filter = SystemObjectFilter;
    SystemObjectFilter = SystemFilter::All;
    const bool listed = GetDatabasesList();
    SystemObjectFilter = filter;
    return listed ? NameList.Names() : QStringList();
}

bool TSQLServer::GetLoginUsersAndRoles(const QString& login)
{
    Clear();
    // ObjectList is emptied first. A failure partway through keeps the entries already added.
    ObjectList.clear();
    const QString name = login.trimmed();
    const QString format = QStringLiteral("Cannot get login users and roles. %s");
    if (!GetLogin(name)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {loginNotFound(name)}));
        return false;
    }
    const QStringList databases = AllDatabaseNames();
    if (Error().Code != ErrorCode::None)
        return false;
    try {
        // A database that cannot be found, cannot be entered, or has no user for the login is
        // skipped without a message.
        for (const QString& database : databases) {
            const auto found = FindDatabase(database);
            if (!found)
                continue;
            QString user;
            try {
                user = found->UserNameOfLogin(name);
            } catch (...) {
                continue; // a database the connected login cannot enter
            }
            if (user.isEmpty())
                continue;
            auto entry = std::make_unique<TLoginUserRoles>();
            entry->SetLoginName(name);
            entry->DatabaseName = database;
            entry->UserName = user;
            QStringList roles;
            // A GetUserRoles exception is not caught per database; it ends the whole listing
            // through the outer catch.
            GetUserRoles(database, user, roles);
            for (const QString& role : roles)
                entry->AddRole(role);
            ObjectList.push_back(std::move(entry));
        }
        Clear();
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::UpdateLoginUsersAndRoles(const QString& login)
{
    Clear();
    const QString name = login.trimmed();
    const QString format = QStringLiteral("Cannot update login users and roles. %s");
    if (!GetLogin(name)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {loginNotFound(name)}));
        return false;
    }
    // Every database, system ones too: a database the filter hid would read as "no entry" and lose
    // the login's user there.
    const QStringList databases = AllDatabaseNames();
    if (Error().Code != ErrorCode::None)
        return false;
    // Compares the wanted entries with the server, database by database. An entry with no user
    // creates the user, an entry with a user syncs its roles, and no entry removes any user the
    // login has there. Each failure is shown and the loop goes on, so the call as a whole returns
    // true.
    for (const QString& database : databases) {
        TLoginUserRoles* entry = FindLoginUserRoles(database);
        bool ok = true;
        if (entry) {
            const QString user = GetLoginDatabaseUserName(database, name);
            ok = user.isEmpty() ? CreateLoginDatabaseUser(entry) : UpdateLoginDatabaseRoles(name, *entry);
        } else {
            ok = DeleteLoginDatabaseUser(database, name);
        }
        if (!ok)
            Error().Show();
    }
    Clear();
    return true;
}

bool TSQLServer::UpdateLoginDatabaseRoles(const QString& login, const TLoginUserRoles& entry)
{
    Q_UNUSED(login);
    Clear();
    const QString format = QStringLiteral("Cannot update login database roles. %s");
    // All database roles are listed first, because the loop below compares every role, not just
    // the wanted ones.
    if (!GetDatabaseRolesList(entry.DatabaseName)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot get database roles list")}));
        return false;
    }
    const QStringList roles = NameList.Names();
    QStringList memberOf;
    try {
        if (!GetUser(entry.DatabaseName, entry.UserName))
            throw dmo::Error(QStringLiteral("Cannot find database user '") + entry.UserName + u'\'');
        GetUserRoles(entry.DatabaseName, entry.UserName, memberOf);
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
    // For each role other than public, a member that is not wanted is dropped and a wanted
    // non-member is added. A role that is already right is left alone. Failures are shown one by
    // one and do not stop the loop.
    for (const QString& role : roles) {
        if (sameName(role.trimmed(), QStringLiteral("public")))
            continue;
        const bool member = memberOf.contains(role.trimmed(), Qt::CaseInsensitive);
        const bool wanted = entry.HasRole(role);
        bool ok = true;
        if (member && !wanted)
            ok = DropRoleMember(entry.DatabaseName, role, entry.UserName);
        else if (!member && wanted)
            ok = AddRoleMember(entry.DatabaseName, role, entry.UserName);
        if (!ok)
            Error().Show();
    }
    Clear();
    return true;
}

bool TSQLServer::UpdateLoginServerRoles(const QString& login)
{
    // The wanted roles are whatever NameList holds on entry, read before anything else can refill
    // it. Wanted roles are matched by full name, as GetLoginServerRoles lists them; current ones
    // by short name, as GetLoginRoleNames lists them.
    const QStringList wanted = NameList.Names();
    Clear();
    const QString format = QStringLiteral("Cannot update login server roles. %s.");
    if (!GetLogin(login)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {loginNotFound(login)}));
        return false;
    }
    if (!GetLoginRoleNames(login))
        return false;
    const QStringList current = NameList.Names();
    try {
        QList<QPair<QString, QString>> roles;
        GetServerRoles(roles);
        QString batch;
        for (const auto& role : roles) {
            const bool member = current.contains(role.first, Qt::CaseInsensitive);
            const bool want = wanted.contains(role.second, Qt::CaseInsensitive);
            // Only roles whose membership differs get a line. All changes go in one batch, and
            // with no change the server is not called.
            if (member != want)
                batch += QStringLiteral("EXEC master.dbo.%1 %2, %3\n")
                             .arg(want ? QStringLiteral("sp_addsrvrolemember") : QStringLiteral("sp_dropsrvrolemember"),
                                  QuoteString(login.trimmed()), QuoteString(role.first));
        }
        if (!batch.isEmpty())
            RunIn(Master, batch);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {ReasonWithoutStop(CurrentExceptionMessage())}));
        return false;
    }
}

void TSQLServer::CopyLoginUserRoles(const std::vector<std::unique_ptr<TPersistent>>& from,
                                    std::vector<std::unique_ptr<TPersistent>>& to)
{
    // Copying a list onto itself would clear it first, so that case returns at once.
    if (&from == &to)
        return;
    to.clear();
    // The source's type is judged by its first item: an empty list, or a first item of another
    // type, leaves `to` empty.
    if (from.empty() || !dynamic_cast<const TLoginUserRoles*>(from.front().get()))
        return;
    for (const auto& item : from) {
        auto copy = std::make_unique<TLoginUserRoles>();
        item->AssignTo(*copy);
        to.push_back(std::move(copy));
    }
}

// Returns the first entry whose database matches the trimmed name case-insensitively. A blank
// name, or no match, gives null.
TLoginUserRoles* TSQLServer::FindLoginUserRoles(const QString& database)
{
    if (database.trimmed().isEmpty())
        return nullptr;
    for (const auto& item : ObjectList)
        if (auto* entry = dynamic_cast<TLoginUserRoles*>(item.get()); entry && sameName(entry->DatabaseName, database.trimmed()))
            return entry;
    return nullptr;
}

int TSQLServer::GetLoginDatabaseRoleFlags(const QString& database)
{
    Clear();
    const QString format = QStringLiteral("Cannot get login database roles. %s");
    try {
        if (!FindDatabase(database)) {
            SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find database '") + database + u'\''}));
            return 0;
        }
        // One IS_MEMBER test per DatabaseRoleBits entry, run in that database for the connected
        // user. Test i sets bit i, so membership of db_datareader (index 2) and db_owner (index 7)
        // gives 0x004 | 0x080 = 0x084.
        QStringList tests;
        for (const char* role : DatabaseRoleBits)
            tests << QStringLiteral("IS_MEMBER(N'%1')").arg(QLatin1String(role));
        const auto rows = RunIn(database, QStringLiteral("SELECT ") + tests.join(QStringLiteral(", ")));
        int flags = 0;
        for (int i = 0; i < int(tests.size()); ++i)
            if (rows.Rows() > 0 && rows.GetColumnLong(1, i + 1) == 1)
                flags |= 1 << i;
        return flags;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return 0;
    }
}

// --- integrated security ---

bool TSQLServer::GetIntegratedSecurity(int& mode, int& auditLevel)
{
    Clear();
    // Both outputs are reset first, so a row missing from the procedure's output leaves Unknown
    // mode and audit level 0.
    mode = SecurityMode::Unknown;
    auditLevel = 0;
    try {
        const auto rows = RunIn(Master, QStringLiteral("EXEC master.dbo.xp_loginconfig"));
        for (int r = 1; r <= rows.Rows(); ++r) {
            const QString name = rows.GetColumnString(r, 1).trimmed().toLower();
            const QString value = rows.GetColumnString(r, 2).trimmed().toLower();
            // Names and values are compared in lower case. "mixed" is Mixed, any value starting
            // with "windows" is WindowsOnly, "standard" is 0, and anything else is Unknown.
            if (name == QLatin1String("login mode"))
                mode = value == QLatin1String("mixed")                      ? SecurityMode::Mixed
                       : value.startsWith(QLatin1String("windows"))          ? SecurityMode::WindowsOnly
                       : value == QLatin1String("standard")                 ? 0
                                                                           : SecurityMode::Unknown;
            else if (name == QLatin1String("audit level"))
                auditLevel = value == QLatin1String("success") ? 1 : value == QLatin1String("failure") ? 2
                             : value == QLatin1String("all")   ? 3 : 0;
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get integrated security. %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::UpdateIntegratedSecurity(int mode, int auditLevel)
{
    Clear();
    const QString format = QStringLiteral("Cannot update integrated security. %s");
    if (!m_server) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("unassigned server")}));
        return false;
    }
    if (!Connected()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("server is not connected")}));
        return false;
    }
    try {
        const QString key = QStringLiteral("N'HKEY_LOCAL_MACHINE', N'Software\\Microsoft\\MSSQLServer\\MSSQLServer'");
        // QString::arg fills every occurrence of the lowest-numbered marker, so the key fills both
        // %1 slots. The key must therefore hold no %2 or %3, or the later arg calls would
        // substitute into it. The mode and audit level are written as the given integers,
        // unchecked.
        RunIn(Master, QStringLiteral("EXEC master.dbo.xp_instance_regwrite %1, N'LoginMode', N'REG_DWORD', %2\n"
                                     "EXEC master.dbo.xp_instance_regwrite %1, N'AuditLevel', N'REG_DWORD', %3")
                          .arg(key)
                          .arg(mode)
                          .arg(auditLevel));
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
}

// --- permissions ---

namespace {

// Rows whose action has no entry in Actions are dropped. Any protecttype other than 206 counts as
// granted.
void readPermissionRows(const dmo::QueryResults& rows, std::vector<TPermissionEntry>& entries)
{
    for (int r = 1; r <= rows.Rows(); ++r) {
        TPermissionEntry e;
        e.Grantee = rows.GetColumnString(r, 1).trimmed();
        e.PrivilegeType = privilegeOfAction(int(rows.GetColumnLong(r, 2)));
        e.Granted = rows.GetColumnLong(r, 3) != 206;
        e.ObjectOwner = rows.GetColumnString(r, 4).trimmed();
        e.ObjectName = rows.GetColumnString(r, 5).trimmed();
        e.ObjectKind = kindOfType(rows.GetColumnString(r, 6));
        if (e.PrivilegeType != 0)
            entries.push_back(e);
    }
}

// The LEFT JOIN keeps statement permissions, whose object id is 0, with empty object columns. The
// trailing space lets a WHERE clause be appended directly.
const QString PermissionColumns = QStringLiteral(
    "SELECT u.name, p.action, p.protecttype, USER_NAME(o.uid), o.name, o.xtype FROM sysprotects p "
    "JOIN sysusers u ON u.uid = p.uid LEFT JOIN sysobjects o ON o.id = p.id ");

} // namespace

bool TSQLServer::ListObjectPermissions(const QString& database, const QString& owner, const QString& name,
                                       std::vector<TPermissionEntry>& entries)
{
    entries.clear();
    Clear();
    try {
        // An empty object name lists the database's statement permissions; otherwise the object is
        // found by OBJECT_ID of its quoted owner.name.
        const QString where = name.isEmpty()
                                  ? QStringLiteral("WHERE p.id = 0")
                                  : QStringLiteral("WHERE p.id = OBJECT_ID(%1)").arg(QuoteString(QuoteQualified(owner, name)));
        readPermissionRows(RunIn(database, PermissionColumns + where + QStringLiteral(" ORDER BY u.name, p.action")), entries);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get permissions. %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::ListGranteePermissions(const QString& database, const QString& grantee, std::vector<TPermissionEntry>& entries)
{
    entries.clear();
    Clear();
    try {
        // Object permissions only (p.id <> 0) for one grantee, ordered by object and then by
        // action.
        readPermissionRows(RunIn(database, PermissionColumns + QStringLiteral("WHERE p.id <> 0 AND u.name = %1 ORDER BY o.name, p.action")
                                                                   .arg(QuoteString(grantee.trimmed()))),
                           entries);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get permissions. %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::ListSecurables(const QString& database, std::vector<TPermissionEntry>& securables)
{
    securables.clear();
    Clear();
    try {
        // Function types are asked for only when the server has user-defined functions.
        const QString functions = HasUserDefinedFunctions() ? QStringLiteral(", 'FN', 'IF', 'TF'") : QString();
        const auto rows = RunIn(database, QStringLiteral("SELECT USER_NAME(uid), name, xtype FROM sysobjects "
                                                         "WHERE xtype IN ('U', 'V', 'P'%1) ORDER BY name, USER_NAME(uid)")
                                              .arg(functions));
        for (int r = 1; r <= rows.Rows(); ++r) {
            TPermissionEntry e;
            e.ObjectOwner = rows.GetColumnString(r, 1).trimmed();
            e.ObjectName = rows.GetColumnString(r, 2).trimmed();
            const QString type = rows.GetColumnString(r, 3).trimmed().toUpper();
            e.ObjectKind = kindOfType(type);
            // FunctionType is 1 for FN, 2 for IF, 3 for TF, and 0 for tables, views and
            // procedures.
            e.FunctionType = type == QLatin1String("FN") ? 1 : type == QLatin1String("IF") ? 2 : type == QLatin1String("TF") ? 3 : 0;
            securables.push_back(e);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load permissions. %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::ApplyPermissions(TObjPermission& record, const QString& failureFormat, bool skipReferences)
{
    Clear();
    // A database record carries statement permissions, so it gets no ON clause; every other kind
    // targets owner.name.
    const bool statement = record.ObjectKind == ObjectKind::Database;
    const QString target = statement ? QString() : QStringLiteral(" ON ") + QuoteQualified(record.ObjectOwner, record.ObjectName);
    const QString grantee = QuoteName(record.GranteeName.trimmed());
    try {
        if (!FindDatabase(record.DatabaseName))
            throw dmo::Error(ErrorMessage());
        // Privileges with no keyword are skipped, as are REFERENCES when skipReferences is set.
        // The state picks GRANT, DENY or any other state's REVOKE … FROM. For example, a granted
        // Select on dbo.t to Sam runs "GRANT <keyword> ON dbo.t TO [Sam]" with the names quoted.
        for (const TPrivilege& privilege : record.Privileges) {
            if (skipReferences && privilege.PrivilegeType == Privilege::References)
                continue;
            const QString keyword = PrivilegeKeyword(privilege.PrivilegeType);
            if (keyword.isEmpty())
                continue;
            const QString verb = privilege.State == PrivilegeState::Granted  ? QStringLiteral("GRANT %1%2 TO %3")
                                 : privilege.State == PrivilegeState::Denied ? QStringLiteral("DENY %1%2 TO %3")
                                                                             : QStringLiteral("REVOKE %1%2 FROM %3");
            // one call per privilege: a failure leaves the earlier ones applied
            RunIn(record.DatabaseName, verb.arg(keyword, target, grantee));
        }
        // Modified is reset only after every privilege was sent, so a failure leaves the record
        // marked as changed.
        record.Modified = 0;
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::UpdateDatabasePermissions(TObjPermission& record)
{
    return ApplyPermissions(record, QStringLiteral("Cannot update database permissions. %s."), false);
}

bool TSQLServer::UpdateTablePermissions(TObjPermission& record)
{
    return ApplyPermissions(record, QStringLiteral("Cannot update table permissions. %s"), false);
}

// REFERENCES is skipped unless VersionCode() returns 16.
bool TSQLServer::UpdateViewPermissions(TObjPermission& record)
{
    // A 7.0 server has no REFERENCES on views.
    return ApplyPermissions(record, QStringLiteral("Cannot update view permissions. %s"), VersionCode() != 16);
}

bool TSQLServer::UpdateStoredProcPermissions(TObjPermission& record)
{
    return ApplyPermissions(record, QStringLiteral("Cannot update stored procedure permissions. %s"), false);
}

bool TSQLServer::UpdateFunctionPermissions(TObjPermission& record)
{
    return ApplyPermissions(record, QStringLiteral("Cannot update user defined function permissions. %s."), false);
}

} // namespace tessaly
