/*
 * Model of the login properties dialog: it loads databases, languages and an existing login's
 * settings, tracks edits to the name, password, database access, database roles and server roles,
 * and applies them by creating or updating the login. Database access is held both as DatabaseRows
 * for display and as LoginUserRoles entries, which the Set*Checked methods keep in step. The
 * Loading flag, raised by FlagGuard while rows are filled, makes the row handlers ignore the
 * change events that filling causes. The Modified, DatabasesChanged, ServerRolesChanged and
 * PasswordChanged flags decide what Apply sends.
 */
#include "security/login_dialog_model.h"
#include "security/session_scopes.h"

#include <algorithm>
#include <QSysInfo>

#include "connections/win_accounts.h"
#include "foundation/message_box.h"

namespace tessaly {

namespace {

// Keeps a flag raised for a scope and puts back its earlier value.
class FlagGuard {
public:
    // Saving the earlier value lets guards nest: an inner guard restores true and only the
    // outermost one restores false.
    explicit FlagGuard(bool& flag) : m_flag(flag), m_saved(flag) { flag = true; }
    ~FlagGuard() { m_flag = m_saved; }

private:
    bool& m_flag;
    bool m_saved;
};

} // namespace

TLoginDialogModel::TLoginDialogModel(TSQLServer* session) : m_session(session) {}

QString TLoginDialogModel::ComputerName()
{
    return QSysInfo::machineHostName().toUpper();
}

bool TLoginDialogModel::Fail(const QString& message)
{
    m_error.SetError(ErrorCode::Failure, message);
    return false;
}

void TLoginDialogModel::SetLoginName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // An empty or blank name is ignored, so the previous login stays.
    if (trimmed.isEmpty())
        return;
    LoginName = trimmed;
    Name = trimmed;
    PassNameOn();
    // Setting the initial login is not a user edit, so Modified is reset.
    Modified = false;
}

QString TLoginDialogModel::DefaultUserName() const
{
    const qsizetype slash = Name.indexOf(u'\\');
    // For example, "CORP\alice " gives "alice", "sa" gives "sa", and "CORP\" gives an empty name.
    return (slash >= 0 ? Name.mid(slash + 1) : Name).trimmed();
}

void TLoginDialogModel::PassNameOn()
{
    const QString user = DefaultUserName();
    // Items that are not TLoginUserRoles are skipped by the dynamic_cast.
    for (const auto& item : LoginUserRoles)
        if (auto* entry = dynamic_cast<TLoginUserRoles*>(item.get())) {
            entry->SetLoginName(Name);
            entry->UserName = user;
        }
    for (auto& row : DatabaseRows)
        row.UserName = user;
}

TLoginUserRoles* TLoginDialogModel::EntryOf(const QString& database) const
{
    for (const auto& item : LoginUserRoles)
        if (auto* entry = dynamic_cast<TLoginUserRoles*>(item.get()); entry && SameName(entry->DatabaseName, database))
            return entry;
    return nullptr;
}

bool TLoginDialogModel::Load()
{
    m_error.Clear();
    bool ok = true;
    {
        // The scope lets every database and language be listed whatever the system-object filter.
        SystemFilterScope filter(m_session);
        Databases.clear();
        if (m_session->GetDatabasesList()) {
            Databases = m_session->NameList.Names();
            // New logins default to "master"; LoadLoginProperties replaces this for an existing
            // login.
            DefaultDatabase = QStringLiteral("master");
        } else {
            // A failure is shown and loading continues; only the login's own properties decide the
            // result.
            m_session->Error().Show();
        }
        Languages.clear();
        if (m_session->GetLanguagesList()) {
            Languages = m_session->NameList.Names();
            const auto language = m_session->GetLanguage(m_session->GetServerLanguage());
            // If the server's language is not found, the alias falls back to "English".
            LanguageAlias = language ? language->Alias : QStringLiteral("English");
        } else {
            m_session->Error().Show();
        }
        if (IsNew) {
            SetWindowsMode(true);
            WindowsAuthentication = true;
        } else {
            ok = LoadLoginProperties();
        }
    }
    Modified = false;
    return ok;
}

bool TLoginDialogModel::LoadLoginProperties()
{
    const auto login = m_session->GetLogin(LoginName);
    if (!login) {
        m_error.SetError(ErrorCode::Failure, m_session->ErrorMessage());
        Modified = PasswordChanged = false;
        return false;
    }
    m_loadedType = login->Type;
    // Types 0 and 1 are Windows accounts (Properties writes 1 for a picked group), and above 1 is
    // a SQL Server login.
    if (login->Type > 1) {
        WindowsAuthentication = false;
        SecurityAccess = -1;
        // Ten asterisks fill the field in place of the stored password; PasswordChanged stays
        // false, so UpdateLogin is told the password was not changed.
        Password = QString(10, u'*');
        PasswordConfirmed = true;
    } else {
        WindowsAuthentication = true;
        SecurityAccess = login->DenyNTLogin ? 0 : 1;
        Password.clear();
    }
    // A default database missing from the loaded list becomes empty, which keeps CanApply false
    // until one is chosen.
    DefaultDatabase = Databases.contains(login->Database, Qt::CaseInsensitive) ? login->Database : QString();
    const auto language = m_session->GetLanguage(login->Language);
    if (language)
        LanguageAlias = language->Alias;
    else
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("Cannot find default langugage '") + login->Language + u'\'');
    Modified = PasswordChanged = false;
    return true;
}

bool TLoginDialogModel::LoadDomains()
{
    Domains.clear();
    // When the domain list fails, only the computer name is offered; the method always returns
    // true.
    if (m_session->GetDomainsList())
        Domains = m_session->NameList.Names();
    else
        Domains = QStringList{ComputerName()};
    return true;
}

void TLoginDialogModel::SetWindowsMode(bool windows)
{
    WindowsAuthentication = windows;
    if (windows) {
        Password.clear();
    } else {
        // Switching to SQL Server authentication drops any domain prefix ("CORP\alice" becomes
        // "alice") and forgets a picked group.
        Name = DefaultUserName();
        m_pickedGroup.reset();
    }
}

void TLoginDialogModel::SetDomain(const QString& domain)
{
    Domain = domain.trimmed();
    // Domain "CORP" gives "CORP\", which waits for an account; an empty domain strips the prefix
    // instead.
    Name = Domain.isEmpty() ? DefaultUserName() : Domain + u'\\';
    m_pickedGroup.reset();
    Modified = true;
}

void TLoginDialogModel::SetPassword(const QString& text)
{
    Password = text; // a password keeps its blanks
    Modified = true;
    PasswordChanged = true;
    PasswordConfirmed = false;
}

bool TLoginDialogModel::ConfirmPassword(const QString& confirmation)
{
    // The comparison ignores case, so "Secret" confirms "secret"; a mismatch clears the password
    // so it must be typed again.
    PasswordConfirmed = Password.compare(confirmation, Qt::CaseInsensitive) == 0;
    if (!PasswordConfirmed)
        Password.clear();
    return PasswordConfirmed;
}

bool TLoginDialogModel::LoadDatabases()
{
    m_error.Clear();
    FlagGuard loading(Loading);
    const QString format = QStringLiteral("Cannot load databases: %s");
    // An existing login must still resolve by its current name before its databases are listed.
    if (!IsNew && !m_session->GetLogin(Name))
        return Fail(FormatMessage(format, {QStringLiteral("Cannot find login '") + Name + u'\''}));
    QStringList databases;
    {
        SystemFilterScope filter(m_session);
        if (!m_session->GetDatabasesList())
            return Fail(FormatMessage(format, {m_session->ErrorMessage()}));
        databases = m_session->NameList.Names();
    }
    DatabaseRows.clear();
    for (const QString& database : databases) {
        TLoginDatabaseRow row;
        row.Database = database;
        // A new login gets the default user name in every database; an existing login gets the
        // user it maps to there, which may be empty.
        row.UserName = IsNew ? DefaultUserName() : m_session->GetLoginDatabaseUserName(database, Name);
        DatabaseRows.push_back(row);
    }
    Modified = false;
    return true;
}

bool TLoginDialogModel::ShowDatabasesPage()
{
    // Rows are loaded once, so returning to the page keeps the user's edits.
    if (!DatabaseRows.empty())
        return true;
    if (!LoadDatabases()) {
        m_error.Show();
        return false;
    }
    if (IsNew)
        return true;
    // Failing to read the login's users and roles is shown, but the page still opens with every
    // database unchecked.
    if (m_session->GetLoginUsersAndRoles(Name))
        TSQLServer::CopyLoginUserRoles(m_session->ObjectList, LoginUserRoles);
    else
        m_session->Error().Show();
    // Rows are checked with the loading flag up, so their change events change nothing.
    FlagGuard loading(Loading);
    for (auto& row : DatabaseRows) {
        if (const TLoginUserRoles* entry = EntryOf(row.Database)) {
            row.Checked = true;
            row.UserName = entry->UserName;
        }
        // Databases where the login has no user get the default name; for example, "CORP\alice"
        // gives "alice".
        if (row.UserName.isEmpty())
            row.UserName = DefaultUserName();
    }
    return true;
}

bool TLoginDialogModel::ShowServerRolesPage()
{
    if (!ServerRoleRows.empty())
        return true;
    if (!LoadServerRoles()) {
        m_error.Show();
        return false;
    }
    if (IsNew)
        return true;
    // Unlike the databases page, a failure here keeps the page from opening.
    if (!m_session->GetLoginServerRoles(Name)) {
        m_session->Error().Show();
        return false;
    }
    const QStringList held = m_session->NameList.Names();
    FlagGuard loading(Loading);
    for (auto& row : ServerRoleRows)
        row.Checked = held.contains(row.FullName, Qt::CaseInsensitive);
    return true;
}

bool TLoginDialogModel::LoadServerRoles()
{
    m_error.Clear();
    FlagGuard loading(Loading);
    ServerRoleRows.clear();
    QList<QPair<QString, QString>> roles;
    try {
        // GetServerRoles reports failure by throwing, so the message comes from the current
        // exception.
        m_session->GetServerRoles(roles);
    } catch (...) {
        return Fail(FormatMessage(QStringLiteral("Cannot load server roles. %s"), {CurrentExceptionMessage()}));
    }
    for (const auto& role : roles)
        ServerRoleRows.push_back({role.second.trimmed(), role.second.trimmed(), role.first, false});
    return true;
}

bool TLoginDialogModel::LoadDatabaseRoles(const QString& database)
{
    m_error.Clear();
    FlagGuard loading(Loading);
    RoleRows.clear();
    if (!m_session->GetDatabaseRolesList(database))
        return Fail(FormatMessage(QStringLiteral("Cannot load database roles. %s"), {m_session->ErrorMessage()}));
    // "public" is listed first and ticked, and the server's own "public" entry is skipped.
    RoleRows.push_back({QStringLiteral("public"), true});
    for (const QString& role : m_session->NameList.Names())
        if (!SameName(role, QStringLiteral("public")))
            RoleRows.push_back({role, false});
    // Ticks the roles recorded for this database; held roles that are not listed are ignored.
    if (const TLoginUserRoles* entry = EntryOf(database))
        for (const QString& held : entry->Roles) {
            if (SameName(held, QStringLiteral("public")))
                continue;
            for (auto& row : RoleRows)
                if (SameName(row.Name, held)) {
                    row.Checked = true;
                    break;
                }
        }
    return true;
}

void TLoginDialogModel::SelectDatabaseRow(int row)
{
    if (Loading || row < 0 || row >= int(DatabaseRows.size()))
        return;
    SelectedDatabaseRow = row;
    // Roles are listed only for a database the login has access to; otherwise the role list is
    // emptied.
    if (DatabaseRows[row].Checked) {
        if (!LoadDatabaseRoles(DatabaseRows[row].Database))
            m_error.Show();
    } else {
        RoleRows.clear();
    }
}

void TLoginDialogModel::SetDatabaseChecked(int row, bool checked)
{
    if (Loading || row < 0 || row >= int(DatabaseRows.size()))
        return;
    TLoginDatabaseRow& r = DatabaseRows[row];
    r.Checked = checked;
    if (checked) {
        // An entry is created only when none exists, so ticking a database again does not
        // duplicate it.
        if (!EntryOf(r.Database)) {
            auto entry = std::make_unique<TLoginUserRoles>();
            entry->DatabaseName = r.Database;
            entry->SetLoginName(Name);
            entry->UserName = r.UserName;
            LoginUserRoles.push_back(std::move(entry));
        }
        if (row == SelectedDatabaseRow && !LoadDatabaseRoles(r.Database))
            m_error.Show();
    } else {
        // Unticking removes the database's entry, and with it the roles chosen there.
        std::erase_if(LoginUserRoles, [&](const auto& item) {
            const auto* entry = dynamic_cast<const TLoginUserRoles*>(item.get());
            return entry && SameName(entry->DatabaseName, r.Database);
        });
        if (row == SelectedDatabaseRow)
            RoleRows.clear();
    }
    Modified = true;
    DatabasesChanged = true;
}

void TLoginDialogModel::SetRoleChecked(int row, bool checked)
{
    if (Loading || SelectedDatabaseRow < 0 || row < 0 || row >= int(RoleRows.size()))
        return;
    Modified = true;
    DatabasesChanged = true;
    TLoginRoleRow& r = RoleRows[row];
    // Ticking "public" still marks the login modified, but the box cannot be cleared.
    if (SameName(r.Name, QStringLiteral("public"))) {
        r.Checked = true; // public cannot be left
        return;
    }
    r.Checked = checked;
    TLoginUserRoles* entry = EntryOf(DatabaseRows[SelectedDatabaseRow].Database);
    // Without an entry for the selected database, only the row's tick changes.
    if (!entry || r.Name.trimmed().isEmpty())
        return;
    if (checked)
        entry->AddRole(r.Name);
    else
        entry->RemoveRole(r.Name);
}

void TLoginDialogModel::SetServerRoleChecked(int row, bool checked)
{
    if (Loading || row < 0 || row >= int(ServerRoleRows.size()))
        return;
    ServerRoleRows[row].Checked = checked;
    Modified = true;
    ServerRolesChanged = true;
}

bool TLoginDialogModel::EditUserName(int row, const QString& userName)
{
    const QString name = userName.trimmed();
    // User names can be edited only for a new login; blank names and bad rows are refused with
    // false.
    if (!IsNew || name.isEmpty() || row < 0 || row >= int(DatabaseRows.size()))
        return false;
    DatabaseRows[row].UserName = name;
    if (TLoginUserRoles* entry = EntryOf(DatabaseRows[row].Database))
        entry->UserName = name;
    Modified = true;
    return true;
}

bool TLoginDialogModel::GatherAccounts(std::vector<TAccountChoice>& choices)
{
    m_error.Clear();
    choices.clear();
    std::vector<TAccountChoice> groups;
    std::vector<TAccountChoice> accounts;
    const QString domain = Domain.trimmed();
    // An empty domain or the computer's own name lists local groups and users, and a failure of
    // either fails the call.
    if (domain.isEmpty() || SameName(domain, ComputerName())) {
        TZanNetwork network;
        if (!network.LoadLocalGroups())
            return Fail(network.ErrorMessage());
        for (const auto& g : network.LocalGroups)
            groups.push_back({ComputerName(), g->Name, g->Comment, true});
        if (!network.LoadLocalUsers())
            return Fail(network.ErrorMessage());
        for (const auto& a : network.LocalUsers)
            accounts.push_back({ComputerName(), a->Name, a->Comment, false});
    } else {
        TWinGroupList domainGroups;
        // A failure to list groups fails the call; a failure to list accounts is only shown, and
        // the groups are still offered.
        if (!m_session->GetDomainGroups(domain, &domainGroups))
            return Fail(m_session->ErrorMessage());
        for (const auto& g : domainGroups)
            groups.push_back({domain, g->Name, g->Comment, true});
        TWinUserAccountList domainAccounts;
        if (!m_session->GetDomainAccounts(domain, &domainAccounts))
            m_session->Error().Show();
        for (const auto& a : domainAccounts)
            accounts.push_back({domain, a->Name, a->Comment, false});
    }
    auto byName = [](const TAccountChoice& a, const TAccountChoice& b) { return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0; };
    std::sort(groups.begin(), groups.end(), byName);
    std::sort(accounts.begin(), accounts.end(), byName);
    // Groups come first, then accounts, each sorted by name ignoring case.
    choices = groups;
    choices.insert(choices.end(), accounts.begin(), accounts.end());
    return true;
}

void TLoginDialogModel::PickAccount(const TAccountChoice& choice)
{
    // The account keeps the domain it was listed from.
    Name = choice.Domain + u'\\' + choice.Name;
    m_pickedGroup = choice.IsGroup;
    Modified = true;
    PassNameOn();
}

bool TLoginDialogModel::CanApply(bool passwordHasFocus) const
{
    if (!Modified || Name.trimmed().isEmpty() || DefaultDatabase.trimmed().isEmpty())
        return false;
    if (WindowsAuthentication)
        return true;
    // An unchanged password passes; a changed one needs confirmation, unless the password field
    // still has focus and confirmation is pending.
    return !PasswordChanged || passwordHasFocus || PasswordConfirmed;
}

TLoginProperties TLoginDialogModel::Properties() const
{
    TLoginProperties p;
    p.Name = Name.trimmed();
    if (WindowsAuthentication) {
        // A name typed by hand under integrated security is still a Windows account, never a SQL
        // Server login without a password.
        p.Type = IsNew ? (m_pickedGroup.value_or(false) ? 1 : 0) : (m_loadedType > 1 ? 0 : m_loadedType);
        p.DenyNTLogin = SecurityAccess == 0;
    } else {
        p.Type = 2;
        p.DenyNTLogin = false;
    }
    p.Database = DefaultDatabase.trimmed();
    // An alias that is not found leaves Language as TLoginProperties holds it by default.
    if (const auto language = m_session->GetLanguageByAlias(LanguageAlias))
        p.Language = language->Name;
    return p;
}

bool TLoginDialogModel::CreateLogin()
{
    // Only the login itself must succeed; each failed database user or server role is shown and
    // the rest continue.
    if (!m_session->AddLogin(Properties(), Password))
        return Fail(m_session->ErrorMessage());
    for (const auto& item : LoginUserRoles)
        if (!m_session->CreateLoginDatabaseUser(dynamic_cast<TLoginUserRoles*>(item.get())))
            m_session->Error().Show();
    for (const auto& row : ServerRoleRows)
        if (row.Checked && !m_session->AddServerRoleMember(row.Name, Name.trimmed()))
            m_session->Error().Show();
    return true;
}

bool TLoginDialogModel::UpdateLogin()
{
    if (!m_session->GetLogin(Name))
        return Fail(FormatMessage(QStringLiteral("Cannot update login. %s"), {m_session->ErrorMessage()}));
    if (!m_session->UpdateLogin(Properties(), PasswordChanged, Password))
        return Fail(m_session->ErrorMessage());
    if (DatabasesChanged) {
        // Database users and roles are sent only when changed, by copying the entries into the
        // session's ObjectList first.
        TSQLServer::CopyLoginUserRoles(LoginUserRoles, m_session->ObjectList);
        if (!m_session->UpdateLoginUsersAndRoles(Name))
            return Fail(m_session->ErrorMessage());
    }
    if (ServerRolesChanged) {
        // NameList is refilled with the full names of the checked rows, the complete set of server
        // roles sent.
        m_session->NameList.Clear();
        for (const auto& row : ServerRoleRows)
            if (row.Checked)
                m_session->AddName(row.FullName);
        if (!m_session->UpdateLoginServerRoles(Name))
            return Fail(m_session->ErrorMessage());
    }
    return true;
}

bool TLoginDialogModel::Apply()
{
    m_error.Clear();
    const bool ok = IsNew ? CreateLogin() : UpdateLogin();
    // The manager is refreshed only after a successful apply.
    if (ok && RefreshManager)
        RefreshManager();
    return ok;
}

} // namespace tessaly
