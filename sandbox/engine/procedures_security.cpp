// Logins, users, roles and their help procedures. No password, nor a statement that carries one,
// ever reaches a message or the error log.
#include <QDateTime>
#include <QSysInfo>
#include <QUuid>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/local_directory.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Implements the login, user and role procedures over the syslogins table in schema d1 and over
// the sysusers, sysmembers and sysprotects tables of the current database's schema. A
// SecurityProcedures object is built per call for that schema. Each procedure checks the caller's
// server or database role, validates names with lookups, and then makes its writes inside done,
// which runs them through changeCatalog and then calls securityChanged. The eight fixed server
// role names in ServerRoles are also the names of syslogins columns, so a validated role name is
// used directly as a column. Passwords go through InstanceImpl::hashPassword before storage and
// are checked with verifyPassword.
const char* const ServerRoles[] = {"sysadmin", "securityadmin", "serveradmin", "setupadmin",
                                   "processadmin", "diskadmin", "dbcreator", "bulkadmin"};

// Returns the role's spelling from ServerRoles for a case-insensitive match ('SysAdmin' gives
// 'sysadmin'). Returns an empty string when the name is not a fixed server role; every caller
// treats empty as an error or as no match.
QString serverRoleColumn(const QString& role)
{
    for (const char* r : ServerRoles)
        if (role.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(r);
    return QString();
}

// The local wall-clock date and time are relabelled as UTC without conversion, so the stored text
// shows the local clock reading.
QString nowText()
{
    const QDateTime n = QDateTime::currentDateTime();
    return formatStoredDateTime(QDateTime(n.date(), n.time(), Qt::UTC));
}

sql::ColumnInfo column(const char* type, int length, const char* name, bool nullable = true)
{
    return TypeSpec::parse(QLatin1String(type), length).column(QLatin1String(name), nullable);
}

sql::ColumnInfo sysname(const char* name, bool nullable = true)
{
    return TypeSpec::parse(QStringLiteral("sysname")).column(QLatin1String(name), nullable);
}

} // namespace

struct EngineSession::SecurityProcedures : ProcedureFamily {
    // cur is the current database's schema name and q its quoted form. q prefixes every
    // per-database catalog table in the queries below.
    const QString cur = session.schemaForDatabase(session.m_database);
    const QString q = quoteId(cur);

    auto info(int number, const QString& text) { session.reportInfo(sink, number, text, 10, 1, 1); }
    auto requireServerRole(const char* role) {
        if (!session.m_permissions.hasServerRole(QLatin1String(role)))
            throw err::noPermission();
    }
    // Runs one bound statement and returns SQLite's changed-row count, which sp_grantlogin uses to
    // choose between update and insert.
    auto write(const QString& sqlText, const QList<QVariant>& values) {
        Statement s(session.m_db, sqlText);
        s.bindAll(values);
        s.run();
        return sqlite3_changes(session.m_db);
    }
    // Login names are matched in any case, across SQL and Windows logins alike.
    auto loginExists(const QString& login) {
        return queryValue(session.m_db, QStringLiteral("SELECT 1 FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI"), {login}).isValid();
    }
    auto invalidLogin(const QString& login) {
        return SqlError(15007, 16, QStringLiteral("'%1' is not a valid login or you do not have permission.").arg(login));
    }
    // the login's user in the current database, or the role, by name
    auto principalRow(const QString& who, int* uid, bool* role) {
        Statement s(session.m_db, QStringLiteral("SELECT uid, issqlrole, isapprole FROM %1.sysusers WHERE name = ?1 COLLATE TSQL_CI").arg(q));
        s.bind(1, who);
        if (!s.step())
            return false;
        *uid = int(s.integer(0));
        if (role)
            *role = s.integer(1) != 0 || s.integer(2) != 0;
        return true;
    }
    // Checks the caller's principal in the current database's schema against the given fixed
    // database role.
    auto requireDatabaseRole(int role) {
        const DatabasePrincipal& p = session.principalOfSchema(cur);
        if (!p.inRole(role))
            throw err::noPermission();
    }
    // Any sysobjects row owned by the uid blocks dropping a user or role.
    auto ownsObjects(int uid) {
        return queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.sysobjects WHERE uid = ?1").arg(q), {uid}).isValid();
    }
    // Every catalog write below goes through here. The work runs inside changeCatalog, and
    // securityChanged runs only if that returns without throwing. The caller sends its info
    // message afterwards.
    auto done(const std::function<void()>& work) {
        session.changeCatalog(work);
        session.securityChanged();
    }

    int sp_addlogin()
    {
        requireServerRole("securityadmin");
        const QString login = args.text(0, "loginame");
        const QVariant password = args.value(1, "passwd");
        QString defdb = args.text(2, "defdb");
        QString language = args.text(3, "deflanguage");
        // The default database is master and the default language us_english when those arguments
        // are empty.
        if (defdb.isEmpty())
            defdb = QStringLiteral("master");
        if (language.isEmpty())
            language = QStringLiteral("us_english");
        // Names containing a backslash are left to sp_grantlogin, which requires one.
        if (login.isEmpty() || login.contains(u'\\'))
            throw SqlError(15006, 16, QStringLiteral("'%1' is not a valid name because it contains invalid characters.").arg(login));
        if (loginExists(login))
            throw SqlError(15025, 16, QStringLiteral("The login '%1' already exists.").arg(login));
        if (!session.m_impl.findDatabase(defdb, nullptr))
            throw SqlError(15010, 16, QStringLiteral("The database '%1' does not exist. Use sp_helpdb to show available databases.").arg(defdb));
        // The language may be given by name or by alias, but the value stored below is the
        // argument as typed, not the official name.
        if (!queryValue(session.m_db, QStringLiteral("SELECT 1 FROM d1.syslanguages WHERE name = ?1 COLLATE TSQL_CI OR alias = ?1 COLLATE TSQL_CI"), {language}).isValid())
            throw SqlError(15033, 16, QStringLiteral("'%1' is not a valid official language name.").arg(language));
        done([&] {
            // The sid is a fresh random 16-byte UUID. A NULL @passwd stores a NULL password
            // instead of a hash. All eight server role columns start at 0, and hasaccess starts at
            // 1.
            write(QStringLiteral("INSERT INTO d1.syslogins (sid, status, createdate, updatedate, accdate, totcpu, totio, spacelimit, timelimit, resultlimit, name, "
                                 "dbname, password, language, denylogin, hasaccess, isntname, isntgroup, isntuser, sysadmin, securityadmin, serveradmin, setupadmin, "
                                 "processadmin, diskadmin, dbcreator, bulkadmin, loginname) VALUES (?1, 9, ?2, ?2, ?2, 0, 0, 0, 0, 0, ?3, ?4, ?5, ?6, 0, 1, "
                                 "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?3)"),
                  {QUuid::createUuid().toRfc4122(), nowText(), login, defdb,
                   password.isNull() ? QVariant() : QVariant(InstanceImpl::hashPassword(password.toString())), language});
        });
        info(15298, QStringLiteral("New login created."));
        return 0;
    }

    int sp_droplogin()
    {
        requireServerRole("securityadmin");
        const QString login = args.text(0, "loginame");
        // sp_revokelogin shares this method. Its flag limits the lookup to Windows logins
        // (isntname 1), while sp_droplogin finds only SQL logins.
        const bool windows = name == QLatin1String("sp_revokelogin");
        if (login.compare(QLatin1String("sa"), Qt::CaseInsensitive) == 0)
            throw SqlError(15405, 11, QStringLiteral("Cannot use the reserved user or role name 'sa'."));
        Statement s(session.m_db, QStringLiteral("SELECT sid, name FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI AND isntname = ?2"));
        s.bind(1, login).bind(2, windows ? 1 : 0);
        if (!s.step())
            throw windows ? SqlError(15401, 11, QStringLiteral("Windows NT user or group '%1' not found. Check the name again.").arg(login))
                          : invalidLogin(login);
        const QVariant sid = s.value(0);
        const QString stored = s.text(1);
        // The check uses the stored spelling, so the caller's own login is refused however its
        // name is cased.
        if (compareCaseInsensitive(stored, session.m_login) == 0)
            throw SqlError(15434, 16, QStringLiteral("Could not drop login '%1' as the user is currently logged in.").arg(stored));
        // Refusals come in this order: own login, database owner, then (for SQL logins only) a
        // user in any database, checked one database schema at a time.
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM d1.sysdatabases WHERE sid = ?1"), {sid}).isValid())
            throw SqlError(15174, 16, QStringLiteral("Login '%1' owns one or more database(s). Change the owner of the database(s) before dropping the login.").arg(stored));
        if (!windows) {
            for (const DatabaseEntry& d : session.m_impl.databases()) {
                const QString schema = session.schemaForDatabase(d.name);
                if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.sysusers WHERE sid = ?1").arg(quoteId(schema)), {sid}).isValid())
                    throw SqlError(15175, 16, QStringLiteral("Login '%1' is aliased or mapped to a user in one or more database(s). Drop the user or alias before dropping the login.").arg(stored));
            }
        }
        // Rows are deleted by sid, so the stored spelling of the name does not matter.
        done([&] { write(QStringLiteral("DELETE FROM d1.syslogins WHERE sid = ?1"), {sid}); });
        info(windows ? 15435 : 15297, windows ? QStringLiteral("Revoked login access from '%1'.").arg(stored) : QStringLiteral("Login dropped."));
        return 0;
    }

    int sp_grantlogin()
    {
        requireServerRole("securityadmin");
        const QString login = args.text(0, "loginame");
        const bool deny = name == QLatin1String("sp_denylogin");
        DirectoryEntry entry;
        // Only a DOMAIN\name form that the local directory knows is accepted. The directory's
        // spelling in entry.name is what gets stored and reported.
        if (!login.contains(u'\\') || !findInDirectory(login, &entry))
            throw SqlError(15401, 11, QStringLiteral("Windows NT user or group '%1' not found. Check the name again.").arg(login));
        done([&] {
            // An existing Windows login is updated first, and a new row is inserted only when no
            // row changed, so granting or denying the same name twice leaves one row. sp_denylogin
            // sets denylogin 1 and hasaccess 0, sp_grantlogin the reverse. isntgroup or isntuser
            // follows whether the entry is a group.
            if (write(QStringLiteral("UPDATE d1.syslogins SET denylogin = ?1, hasaccess = ?2, updatedate = ?3 WHERE name = ?4 COLLATE TSQL_CI AND isntname = 1"),
                      {deny ? 1 : 0, deny ? 0 : 1, nowText(), entry.name}) == 0)
                write(QStringLiteral("INSERT INTO d1.syslogins (sid, status, createdate, updatedate, accdate, totcpu, totio, spacelimit, timelimit, resultlimit, name, "
                                     "dbname, password, language, denylogin, hasaccess, isntname, isntgroup, isntuser, sysadmin, securityadmin, serveradmin, setupadmin, "
                                     "processadmin, diskadmin, dbcreator, bulkadmin, loginname) VALUES (?1, 9, ?2, ?2, ?2, 0, 0, 0, 0, 0, ?3, 'master', NULL, 'us_english', "
                                     "?4, ?5, 1, ?6, ?7, 0, 0, 0, 0, 0, 0, 0, 0, ?3)"),
                      {QUuid::createUuid().toRfc4122(), nowText(), entry.name, deny ? 1 : 0, deny ? 0 : 1, entry.group ? 1 : 0, entry.group ? 0 : 1});
        });
        info(deny ? 15436 : 15433, deny ? QStringLiteral("Denied login access to '%1'.").arg(entry.name)
                                        : QStringLiteral("Granted login access to '%1'.").arg(entry.name));
        return 0;
    }

    int sp_password()
    {
        const QVariant old = args.value(0, "old");
        const QString fresh = args.text(1, "new");
        QString login = args.text(2, "loginame");
        // With no @loginame the caller's own login is changed; changing anyone else's needs
        // securityadmin.
        if (login.isEmpty())
            login = session.m_login;
        const bool self = compareCaseInsensitive(login, session.m_login) == 0;
        if (!self)
            requireServerRole("securityadmin");
        // Only SQL logins (isntname 0) are searched, so a Windows login name is reported as
        // invalid.
        Statement s(session.m_db, QStringLiteral("SELECT password FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI AND isntname = 0"));
        s.bind(1, login);
        if (!s.step())
            throw invalidLogin(login);
        // For one's own password, an empty stored hash together with a NULL @old also counts as
        // matching. A login created with a NULL password can therefore set its first password
        // without giving an old one.
        const QByteArray stored = s.value(0).toByteArray();
        // changing one's own password takes the old one, unless one is a system administrator
        if (self && !session.m_sysadmin && !(stored.isEmpty() && old.isNull()) && !InstanceImpl::verifyPassword(old.toString(), stored))
            throw SqlError(15211, 16, QStringLiteral("Old (current) password incorrect for user. The password was not changed."));
        done([&] {
            // The new value is hashed before storing, and updatedate is refreshed in the same
            // statement.
            write(QStringLiteral("UPDATE d1.syslogins SET password = ?1, updatedate = ?2 WHERE name = ?3 COLLATE TSQL_CI AND isntname = 0"),
                  {InstanceImpl::hashPassword(fresh), nowText(), login});
        });
        info(15478, QStringLiteral("Password changed."));
        return 0;
    }

    int sp_defaultdb()
    {
        // sp_defaultlanguage shares this method. The flag picks the argument name, the validation
        // and the syslogins column that is written.
        const bool database = name == QLatin1String("sp_defaultdb");
        const QString login = args.text(0, "loginame");
        QString value = args.text(1, database ? "defdb" : "language");
        if (compareCaseInsensitive(login, session.m_login) != 0)
            requireServerRole("securityadmin");
        if (database && !session.m_impl.findDatabase(value, nullptr))
            throw SqlError(15010, 16, QStringLiteral("The database '%1' does not exist. Use sp_helpdb to show available databases.").arg(value));
        // An empty language becomes us_english. Unlike sp_addlogin, a match by alias is replaced
        // by the official name from syslanguages before storing.
        if (!database) {
            if (value.isEmpty())
                value = QStringLiteral("us_english");
            const QVariant official = queryValue(session.m_db, QStringLiteral("SELECT name FROM d1.syslanguages WHERE name = ?1 COLLATE TSQL_CI OR alias = ?1 COLLATE TSQL_CI"), {value});
            if (!official.isValid())
                throw SqlError(15033, 16, QStringLiteral("'%1' is not a valid official language name.").arg(value));
            value = official.toString();
        }
        // The login is checked after the value, so a bad database or language is reported first,
        // even for an unknown login.
        if (!loginExists(login))
            throw invalidLogin(login);
        done([&] {
            write(QStringLiteral("UPDATE d1.syslogins SET %1 = ?1, updatedate = ?2 WHERE name = ?3 COLLATE TSQL_CI").arg(database ? "dbname" : "language"),
                  {value, nowText(), login});
        });
        info(database ? 15341 : 15419, database ? QStringLiteral("Default database changed.") : QStringLiteral("Default language changed."));
        return 0;
    }

    int sp_addsrvrolemember()
    {
        const QString login = args.text(0, "loginame");
        // The canonical spelling doubles as the column to update, so only the eight role columns
        // can appear in the SQL below.
        const QString role = serverRoleColumn(args.text(1, "rolename"));
        if (role.isEmpty())
            throw SqlError(15402, 11, QStringLiteral("'%1' is not a fixed server role.").arg(args.text(1, "rolename")));
        // a member of a fixed server role may add others to it
        if (!session.m_permissions.hasServerRole(role))
            throw err::noPermission();
        // sp_dropsrvrolemember shares this method. 'sa' can be added to a role but never removed.
        const bool add = name == QLatin1String("sp_addsrvrolemember");
        if (!add && login.compare(QLatin1String("sa"), Qt::CaseInsensitive) == 0)
            throw SqlError(15405, 11, QStringLiteral("Cannot use the reserved user or role name 'sa'."));
        if (!loginExists(login))
            throw invalidLogin(login);
        // The role flag becomes 1 for add and 0 for drop. Dropping a login that is not a member
        // succeeds and changes nothing.
        done([&] { write(QStringLiteral("UPDATE d1.syslogins SET %1 = ?1 WHERE name = ?2 COLLATE TSQL_CI").arg(role), {add ? 1 : 0, login}); });
        info(add ? 15488 : 15493, add ? QStringLiteral("'%1' added to role '%2'.").arg(login, role)
                                      : QStringLiteral("'%1' dropped from role '%2'.").arg(login, role));
        return 0;
    }

    int sp_helpsrvrole()
    {
        // descriptions is parallel to ServerRoles index for index, which is why the loop runs over
        // the same eight positions of both.
        static const char* const descriptions[] = {"System Administrators", "Security Administrators", "Server Administrators",
                                                   "Setup Administrators", "Process Administrators", "Disk Administrators",
                                                   "Database Creators", "Bulk Insert Administrators"};
        const QString wanted = args.text(0, "srvrolename");
        QList<QList<QVariant>> rows;
        for (int i = 0; i < 8; ++i)
            if (wanted.isEmpty() || wanted.compare(QLatin1String(ServerRoles[i]), Qt::CaseInsensitive) == 0)
                rows.append({QString::fromLatin1(ServerRoles[i]), QString::fromLatin1(descriptions[i])});
        if (rows.isEmpty())
            throw SqlError(15412, 11, QStringLiteral("'%1' is not a known fixed role.").arg(wanted));
        session.emitRows(sink, {sysname("ServerRole", false), column("nvarchar", 35, "Description", false)}, rows);
        return 0;
    }

    int sp_helpsrvrolemember()
    {
        const QString wanted = args.text(0, "srvrolename");
        // A named role is validated first, so an unknown name gives an error instead of an empty
        // result. A known role without members returns no rows.
        if (!wanted.isEmpty() && serverRoleColumn(wanted).isEmpty())
            throw SqlError(15412, 11, QStringLiteral("'%1' is not a known fixed role.").arg(wanted));
        QList<QList<QVariant>> rows;
        for (const char* role : ServerRoles) {
            if (!wanted.isEmpty() && wanted.compare(QLatin1String(role), Qt::CaseInsensitive) != 0)
                continue;
            // One query runs per role, with members sorted by name inside each role and roles in
            // ServerRoles order.
            Statement s(session.m_db, QStringLiteral("SELECT name, sid FROM d1.syslogins WHERE %1 <> 0 ORDER BY name").arg(QLatin1String(role)));
            while (s.step())
                rows.append({QString::fromLatin1(role), s.text(0), s.value(1)});
        }
        session.emitRows(sink, {sysname("ServerRole", false), sysname("MemberName", false), column("varbinary", 85, "MemberSID")}, rows);
        return 0;
    }

    int sp_helplogins()
    {
        requireServerRole("securityadmin");
        const QString pattern = args.text(0, "LoginNamePattern");
        QList<QList<QVariant>> logins, users;
        // An empty pattern binds NULL and lists every login; otherwise names are matched with
        // LIKE.
        Statement s(session.m_db, QStringLiteral("SELECT name, sid, dbname, language FROM d1.syslogins WHERE ?1 IS NULL OR name LIKE ?1 ORDER BY name"));
        s.bind(1, pattern.isEmpty() ? QVariant() : QVariant(pattern));
        // found keeps each login's name and sid at the same index as its row in logins, so the
        // user scan can mark AUser in that row.
        QList<QPair<QString, QVariant>> found;
        while (s.step()) {
            found.append({s.text(0), s.value(1)});
            logins.append({s.text(0), s.value(1), s.value(2), s.value(3), QStringLiteral("NO"), QStringLiteral("no")});
        }
        for (const DatabaseEntry& d : session.m_impl.databases()) {
            const QString schema = quoteId(session.schemaForDatabase(d.name));
            // For every database and every found login, the mapped users (roles excluded) are
            // listed. Any match turns column 4, AUser, to 'yes'; ARemote stays 'no'.
            for (int i = 0; i < found.size(); ++i) {
                Statement u(session.m_db, QStringLiteral("SELECT name FROM %1.sysusers WHERE sid = ?1 AND issqlrole = 0 AND isapprole = 0").arg(schema));
                u.bind(1, found[i].second);
                while (u.step()) {
                    users.append({found[i].first, d.name, u.text(0), QStringLiteral("User")});
                    logins[i][4] = QStringLiteral("yes");
                }
            }
        }
        // Two result sets are sent: the logins first, then their users per database.
        session.emitRows(sink, {sysname("LoginName", false), column("varbinary", 85, "SID"), sysname("DefDBName"), sysname("DefLangName"),
                        column("char", 5, "AUser"), column("char", 7, "ARemote")}, logins);
        session.emitRows(sink, {sysname("LoginName", false), sysname("DBName"), sysname("UserName"), column("char", 8, "UserOrAlias")}, users);
        return 0;
    }

    int sp_grantdbaccess()
    {
        const bool addUser = name == QLatin1String("sp_adduser");
        requireDatabaseRole(dbrole::AccessAdmin);
        const QString login = args.text(0, "loginame");
        QString user = args.text(1, addUser ? "name_in_db" : "name_in_db");
        const QString group = addUser ? args.text(2, "grpname") : QString();
        if (user.isEmpty())
            user = login.contains(u'\\') ? login.section(u'\\', -1) : login;
        // guest is granted by setting hasdbaccess on the existing guest row; no login lookup, new
        // uid or group is involved.
        if (login.compare(QLatin1String("guest"), Qt::CaseInsensitive) == 0) {
            done([&] { write(QStringLiteral("UPDATE %1.sysusers SET hasdbaccess = 1 WHERE name = 'guest'").arg(q), {}); });
            info(15339, QStringLiteral("Granted database access to 'guest'."));
            return 0;
        }
        Statement l(session.m_db, QStringLiteral("SELECT sid, isntname, isntgroup, name FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI"));
        l.bind(1, login);
        if (!l.step())
            throw invalidLogin(login);
        const QVariant sid = l.value(0);
        const bool windows = l.integer(1) != 0;
        const bool windowsGroup = l.integer(2) != 0;
        // A login may map to only one user per database; a second mapping under any name is
        // refused.
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.sysusers WHERE sid = ?1").arg(q), {sid}).isValid())
            throw SqlError(15063, 16, QStringLiteral("The login already has an account under a different user name."));
        int existing = 0;
        if (principalRow(user, &existing, nullptr))
            throw SqlError(15023, 16, QStringLiteral("User or role '%1' already exists in the current database.").arg(user));
        int groupUid = -1;
        bool groupIsRole = false;
        // Only sp_adduser passes a group, and it must be an existing SQL or application role.
        if (!group.isEmpty() && (!principalRow(group, &groupUid, &groupIsRole) || !groupIsRole))
            throw SqlError(15014, 16, QStringLiteral("The role '%1' does not exist in the current database.").arg(group));
        done([&] {
            // User uids continue from the highest uid below 16384 and are at least 5. An empty
            // range gives NULL, read as 0, so the uid is 5; with users up to 7 the new uid is 8.
            // The uid is read inside done, together with the writes.
            const int uid = qMax(5, int(queryValue(session.m_db, QStringLiteral("SELECT max(uid) + 1 FROM %1.sysusers WHERE uid < 16384").arg(q)).toLongLong()));
            write(QStringLiteral("INSERT INTO %1.sysusers (uid, status, name, sid, createdate, updatedate, altuid, gid, hasdbaccess, islogin, isntname, "
                                 "isntgroup, isntuser, issqluser, isaliased, issqlrole, isapprole) VALUES (?1, 2, ?2, ?3, ?4, ?4, NULL, 0, 1, 1, ?5, ?6, ?7, ?8, 0, 0, 0)").arg(q),
                  {uid, user, sid, nowText(), windows ? 1 : 0, windowsGroup ? 1 : 0, windows && !windowsGroup ? 1 : 0, windows ? 0 : 1});
            // The membership row uses the uid just computed, so it is written after the sysusers
            // insert.
            if (groupUid >= 0)
                write(QStringLiteral("INSERT INTO %1.sysmembers (memberuid, groupuid) VALUES (?1, ?2)").arg(q), {uid, groupUid});
        });
        info(15339, QStringLiteral("Granted database access to '%1'.").arg(login));
        if (groupUid >= 0)
            info(15488, QStringLiteral("'%1' added to role '%2'.").arg(user, group));
        return 0;
    }

    int sp_revokedbaccess()
    {
        requireDatabaseRole(dbrole::AccessAdmin);
        // sp_dropuser shares this method and reads the same argument name.
        const QString user = args.text(0, name == QLatin1String("sp_dropuser") ? "name_in_db" : "name_in_db");
        int uid = -1;
        bool role = false;
        if (!principalRow(user, &uid, &role) || role)
            throw SqlError(15008, 16, QStringLiteral("User '%1' does not exist in the current database.").arg(user));
        // uid 1 cannot be dropped. uid 2 is not deleted below; it only loses database access.
        if (uid == 1)
            throw SqlError(15150, 16, QStringLiteral("Cannot drop the user '%1'.").arg(user));
        if (ownsObjects(uid))
            throw SqlError(15183, 16, QStringLiteral("The user owns objects in the database and cannot be dropped."));
        if (uid == 2) {
            done([&] { write(QStringLiteral("UPDATE %1.sysusers SET hasdbaccess = 0 WHERE uid = 2").arg(q), {}); });
        } else {
            // Memberships and permissions are removed before the user row, so no sysmembers or
            // sysprotects row keeps the dropped uid.
            done([&] {
                write(QStringLiteral("DELETE FROM %1.sysmembers WHERE memberuid = ?1").arg(q), {uid});
                write(QStringLiteral("DELETE FROM %1.sysprotects WHERE uid = ?1").arg(q), {uid});
                write(QStringLiteral("DELETE FROM %1.sysusers WHERE uid = ?1").arg(q), {uid});
            });
        }
        info(15489, QStringLiteral("User has been dropped from current database."));
        return 0;
    }

    int sp_addrole()
    {
        // sp_addapprole shares this method. For it, argument 1 is the password; for sp_addrole it
        // is the owner name.
        const bool app = name == QLatin1String("sp_addapprole");
        requireDatabaseRole(dbrole::SecurityAdmin);
        const QString role = args.text(0, "rolename");
        if (role.isEmpty() || role.contains(u'\\'))
            throw SqlError(15006, 16, QStringLiteral("'%1' is not a valid name because it contains invalid characters.").arg(role));
        int existing = 0;
        if (principalRow(role, &existing, nullptr))
            throw SqlError(15023, 16, QStringLiteral("User or role '%1' already exists in the current database.").arg(role));
        // An application role stores the hash of its password; a plain role stores NULL.
        const QVariant password = app ? QVariant(InstanceImpl::hashPassword(args.text(1, "password"))) : QVariant();
        // The owner defaults to uid 1 and is stored in altuid, which sp_addrolemember reads as the
        // role's owner.
        int owner = 1;
        if (!app && args.given(1, "ownername") && !principalRow(args.text(1, "ownername"), &owner, nullptr))
            throw SqlError(15008, 16, QStringLiteral("User '%1' does not exist in the current database.").arg(args.text(1, "ownername")));
        done([&] {
            // Role uids start at 16400 and continue from the highest uid at or above it: roles at
            // 16400 and 16401 give 16402. gid is set to the role's own uid.
            const int uid = qMax(16400, int(queryValue(session.m_db, QStringLiteral("SELECT max(uid) + 1 FROM %1.sysusers WHERE uid >= 16400").arg(q)).toLongLong()));
            write(QStringLiteral("INSERT INTO %1.sysusers (uid, status, name, sid, createdate, updatedate, altuid, password, gid, hasdbaccess, islogin, isntname, "
                                 "isntgroup, isntuser, issqluser, isaliased, issqlrole, isapprole) VALUES (?1, 0, ?2, NULL, ?3, ?3, ?4, ?5, ?1, 0, 0, 0, 0, 0, 0, 0, ?6, ?7)").arg(q),
                  {uid, role, nowText(), owner, password, app ? 0 : 1, app ? 1 : 0});
        });
        info(app ? 15425 : 15424, app ? QStringLiteral("New application role added.") : QStringLiteral("New role added."));
        return 0;
    }

    int sp_droprole()
    {
        requireDatabaseRole(dbrole::SecurityAdmin);
        const QString role = args.text(0, "rolename");
        int uid = -1;
        bool isRole = false;
        if (!principalRow(role, &uid, &isRole) || !isRole)
            throw SqlError(15014, 16, QStringLiteral("The role '%1' does not exist in the current database.").arg(role));
        // uid 0 and the fixed database roles, the uid range dbrole::Owner to
        // dbrole::DenyDataWriter, cannot be dropped.
        if (uid == 0 || (uid >= dbrole::Owner && uid <= dbrole::DenyDataWriter))
            throw SqlError(15142, 16, QStringLiteral("Cannot drop the role '%1'.").arg(role));
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.sysmembers WHERE groupuid = ?1").arg(q), {uid}).isValid())
            throw SqlError(15144, 16, QStringLiteral("The role has members. It must be empty before it can be dropped."));
        if (ownsObjects(uid))
            throw SqlError(15183, 16, QStringLiteral("The role owns objects in the database and cannot be dropped."));
        done([&] {
            // The role's own memberships in other roles go with its permissions and row. A role
            // that has members was already refused above.
            write(QStringLiteral("DELETE FROM %1.sysmembers WHERE memberuid = ?1").arg(q), {uid});
            write(QStringLiteral("DELETE FROM %1.sysprotects WHERE uid = ?1").arg(q), {uid});
            write(QStringLiteral("DELETE FROM %1.sysusers WHERE uid = ?1").arg(q), {uid});
        });
        info(15496, QStringLiteral("Role dropped."));
        return 0;
    }

    int sp_setapprole()
    {
        const QString role = args.text(0, "rolename");
        const QVariant password = args.value(1, "password");
        // Refused inside either an open emulated transaction count or an open SQLite transaction.
        if (session.m_trancount > 0 || !sqlite3_get_autocommit(session.m_db))
            throw SqlError(15422, 16, QStringLiteral("Application roles can only be activated at the ad hoc level."));
        Statement s(session.m_db, QStringLiteral("SELECT uid, name, password FROM %1.sysusers WHERE name = ?1 COLLATE TSQL_CI AND isapprole = 1").arg(q));
        s.bind(1, role);
        // An unknown role and a wrong password give the same error.
        if (!s.step() || !InstanceImpl::verifyPassword(password.toString(), s.value(2).toByteArray()))
            throw SqlError(15417, 16, QStringLiteral("Application role '%1' does not exist or the password is incorrect.").arg(role));
        // Activation records the role's schema, uid and stored name on the session's permissions.
        // No catalog row is written, so done is not used.
        session.m_permissions.setAppRole(ActiveAppRole{cur, int(s.integer(0)), s.text(1)});
        return 0;
    }

    int sp_addrolemember()
    {
        // sp_droprolemember shares this method; add picks the checks, the SQL and the message.
        const bool add = name == QLatin1String("sp_addrolemember");
        const QString role = args.text(0, "rolename");
        const QString member = args.text(1, "membername");
        int roleUid = -1, memberUid = -1;
        bool isRole = false, memberIsRole = false;
        // The target must be an SQL or application role other than uid 0.
        if (!principalRow(role, &roleUid, &isRole) || !isRole || roleUid == 0)
            throw SqlError(15014, 16, QStringLiteral("The role '%1' does not exist in the current database.").arg(role));
        // fixed roles take a member of db_owner; a role of the database's own also its owner or db_securityadmin
        const DatabasePrincipal& p = session.principalOfSchema(cur);
        const bool fixed = roleUid >= dbrole::Owner && roleUid <= dbrole::DenyDataWriter;
        // altuid holds the role's owner as set by sp_addrole; a missing row reads as 0.
        const int roleOwner = queryValue(session.m_db, QStringLiteral("SELECT altuid FROM %1.sysusers WHERE uid = ?1").arg(q), {roleUid}).toInt();
        if (!(p.dbo || (!fixed && (p.roles.contains(dbrole::SecurityAdmin) || roleOwner == p.uid))))
            throw err::noPermission();
        if (!principalRow(member, &memberUid, &memberIsRole))
            throw SqlError(15410, 11, QStringLiteral("User or role '%1' does not exist in this database.").arg(member));
        // uid 1 can never be added or removed as a member.
        if (memberUid == 1)
            throw SqlError(15405, 11, QStringLiteral("Cannot use the reserved user or role name 'dbo'."));
        if (memberUid == roleUid)
            throw SqlError(15408, 11, QStringLiteral("'%1' cannot be a member of itself.").arg(member));
        // Adding requires that the pair is absent, and dropping requires that it exists, so each
        // successful call changes exactly one sysmembers row.
        const bool already = queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.sysmembers WHERE memberuid = ?1 AND groupuid = ?2").arg(q), {memberUid, roleUid}).isValid();
        if (add && already)
            throw SqlError(15410, 11, QStringLiteral("'%1' is already a member of role '%2'.").arg(member, role));
        if (!add && !already)
            throw SqlError(15409, 11, QStringLiteral("'%1' is not a member of role '%2'.").arg(member, role));
        done([&] {
            write(add ? QStringLiteral("INSERT INTO %1.sysmembers (memberuid, groupuid) VALUES (?1, ?2)").arg(q)
                      : QStringLiteral("DELETE FROM %1.sysmembers WHERE memberuid = ?1 AND groupuid = ?2").arg(q),
                  {memberUid, roleUid});
        });
        info(add ? 15488 : 15493, add ? QStringLiteral("'%1' added to role '%2'.").arg(member, role)
                                      : QStringLiteral("'%1' dropped from role '%2'.").arg(member, role));
        return 0;
    }

    int sp_changedbowner()
    {
        const QString login = args.text(0, "loginame");
        DatabaseEntry entry;
        // entry is filled from the current database before the rights check and supplies the dbid
        // used below.
        session.m_impl.findDatabase(session.m_database, &entry);
        if (!session.m_sysadmin)
            throw err::noPermission();
        // Databases with dbid 4 or lower keep their owner.
        if (entry.dbid <= 4)
            throw SqlError(15109, 16, QStringLiteral("Cannot change the owner of the master, model, tempdb or distribution database."));
        const QVariant sid = queryValue(session.m_db, QStringLiteral("SELECT sid FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI"), {login});
        if (!sid.isValid())
            throw invalidLogin(login);
        // The new owner's sid may already be on uid 1 itself, but not on any other user of this
        // database.
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.sysusers WHERE sid = ?1 AND uid <> 1").arg(q), {sid}).isValid())
            throw SqlError(15110, 16, QStringLiteral("The proposed new database owner is already a user in the database."));
        done([&] {
            // The owner sid is changed both in sysdatabases and on the uid 1 row of sysusers,
            // within the same done call.
            write(QStringLiteral("UPDATE d1.sysdatabases SET sid = ?1 WHERE dbid = ?2"), {sid, entry.dbid});
            write(QStringLiteral("UPDATE %1.sysusers SET sid = ?1 WHERE uid = 1").arg(q), {sid});
        });
        info(15427, QStringLiteral("Database owner changed."));
        return 0;
    }

    int sp_change_users_login()
    {
        // The action is compared in lower case, so 'Auto_Fix' is accepted.
        const QString action = args.text(0, "Action").toLower();
        const QString user = args.text(1, "UserNamePattern");
        const QString login = args.text(2, "LoginName");
        // Orphans are SQL users with uid above 4 whose sid matches no login. The report action
        // lists them and uses no other argument and no role check.
        const QString orphans = QStringLiteral("SELECT name, sid FROM %1.sysusers WHERE issqluser = 1 AND uid > 4 AND sid IS NOT NULL "
                                               "AND sid NOT IN (SELECT sid FROM d1.syslogins WHERE sid IS NOT NULL)").arg(q);
        if (action == QLatin1String("report")) {
            QList<QList<QVariant>> rows;
            Statement s(session.m_db, orphans + QStringLiteral(" ORDER BY name"));
            while (s.step())
                rows.append({s.text(0), s.value(1)});
            session.emitRows(sink, {sysname("UserName", false), column("varbinary", 85, "UserSID")}, rows);
            return 0;
        }
        if (action != QLatin1String("update_one") && action != QLatin1String("auto_fix"))
            throw SqlError(15286, 16, QStringLiteral("Terminating this procedure. The Action '%1' is incorrect.").arg(args.text(0, "Action")));
        requireDatabaseRole(dbrole::Owner);
        int uid = -1;
        bool role = false;
        if (!principalRow(user, &uid, &role) || role || uid <= 4)
            throw SqlError(15291, 16, QStringLiteral("Terminating this procedure. The User name '%1' is absent or invalid.").arg(user));
        // auto_fix with no login name looks for a login named like the user; update_one always
        // uses @LoginName.
        const QString target = action == QLatin1String("auto_fix") && login.isEmpty() ? user : login;
        const QVariant sid = queryValue(session.m_db, QStringLiteral("SELECT sid FROM d1.syslogins WHERE name = ?1 COLLATE TSQL_CI AND isntname = 0"), {target});
        if (!sid.isValid())
            throw SqlError(15291, 16, QStringLiteral("Terminating this procedure. The Login name '%1' is absent or invalid.").arg(target));
        // The login must not already map to another user here; mapping it again to the same user
        // is allowed.
        if (queryValue(session.m_db, QStringLiteral("SELECT 1 FROM %1.sysusers WHERE sid = ?1 AND uid <> ?2").arg(q), {sid, uid}).isValid())
            throw SqlError(15063, 16, QStringLiteral("The login already has an account under a different user name."));
        done([&] { write(QStringLiteral("UPDATE %1.sysusers SET sid = ?1 WHERE uid = ?2").arg(q), {sid, uid}); });
        info(0, QStringLiteral("The row for user '%1' will be fixed by updating its login link to a login already in existence.").arg(user));
        return 0;
    }

    int sp_helpuser()
    {
        const QString wanted = args.text(0, "name_in_db");
        int uid = -1;
        bool role = false;
        // An unknown name is an error. An empty name leaves uid at -1 and role false, which lists
        // all users.
        if (!wanted.isEmpty() && !principalRow(wanted, &uid, &role))
            throw SqlError(15198, 16, QStringLiteral("The name supplied (%1) is not a user, role, or aliased login.").arg(wanted));
        QList<QList<QVariant>> rows;
        if (role) {
            // For a role, the LEFT JOINs give one row per member, or a single row with NULL member
            // columns for an empty role.
            Statement s(session.m_db, QStringLiteral("SELECT g.name, g.uid, u.name, u.uid FROM %1.sysusers g LEFT JOIN %1.sysmembers m ON m.groupuid = g.uid "
                                             "LEFT JOIN %1.sysusers u ON u.uid = m.memberuid WHERE g.uid = ?1 ORDER BY u.name").arg(q));
            s.bind(1, uid);
            while (s.step())
                rows.append({s.text(0), s.value(1), s.value(2), s.value(3)});
            session.emitRows(sink, {sysname("Group_name", false), column("smallint", 0, "Group_id", false), sysname("Users_in_group"),
                            column("smallint", 0, "Userid")}, rows);
            return 0;
        }
        // Each user appears once per role it belongs to, with 'public' when it belongs to none.
        // Only users with database access, or uid 1, are listed, and roles are excluded.
        Statement s(session.m_db, QStringLiteral("SELECT u.name, coalesce(g.name, 'public'), l.name, l.dbname, u.uid, u.sid FROM %1.sysusers u "
                                         "LEFT JOIN %1.sysmembers m ON m.memberuid = u.uid LEFT JOIN %1.sysusers g ON g.uid = m.groupuid "
                                         "LEFT JOIN d1.syslogins l ON l.sid = u.sid WHERE u.issqlrole = 0 AND u.isapprole = 0 "
                                         "AND (u.hasdbaccess = 1 OR u.uid = 1) AND (?1 IS NULL OR u.uid = ?1) ORDER BY u.name, 2").arg(q));
        // A uid of -1 binds NULL, which lists every such user.
        s.bind(1, uid >= 0 ? QVariant(uid) : QVariant());
        while (s.step())
            rows.append({s.text(0), s.text(1), s.value(2), s.value(3), s.value(4), s.value(5)});
        session.emitRows(sink, {sysname("UserName", false), sysname("GroupName", false), sysname("LoginName"), sysname("DefDBName"),
                        column("smallint", 0, "UserID", false), column("varbinary", 85, "SID")}, rows);
        return 0;
    }

    int sp_helprole()
    {
        const QString wanted = args.text(0, "rolename");
        QList<QList<QVariant>> rows;
        Statement s(session.m_db, QStringLiteral("SELECT name, uid, isapprole FROM %1.sysusers WHERE (issqlrole = 1 OR isapprole = 1) "
                                         "AND (?1 IS NULL OR name = ?1 COLLATE TSQL_CI) ORDER BY uid").arg(q));
        // An empty name binds NULL and lists every SQL and application role, ordered by uid.
        s.bind(1, wanted.isEmpty() ? QVariant() : QVariant(wanted));
        while (s.step())
            rows.append({s.text(0), s.value(1), s.value(2)});
        if (!wanted.isEmpty() && rows.isEmpty())
            throw SqlError(15409, 11, QStringLiteral("'%1' is not a role.").arg(wanted));
        session.emitRows(sink, {sysname("RoleName", false), column("smallint", 0, "RoleId", false), column("int", 0, "IsAppRole", false)}, rows);
        return 0;
    }

    int sp_helprolemember()
    {
        const QString wanted = args.text(0, "rolename");
        QList<QList<QVariant>> rows;
        Statement s(session.m_db, QStringLiteral("SELECT g.name, u.name, u.sid FROM %1.sysmembers m JOIN %1.sysusers g ON g.uid = m.groupuid "
                                         "JOIN %1.sysusers u ON u.uid = m.memberuid WHERE ?1 IS NULL OR g.name = ?1 COLLATE TSQL_CI "
                                         "ORDER BY g.name, u.name").arg(q));
        // An empty name lists the members of every role, sorted by role and then by member.
        s.bind(1, wanted.isEmpty() ? QVariant() : QVariant(wanted));
        while (s.step())
            rows.append({s.text(0), s.text(1), s.value(2)});
        session.emitRows(sink, {sysname("DbRole", false), sysname("MemberName", false), column("varbinary", 85, "MemberSID")}, rows);
        return 0;
    }

    int sp_helprotect()
    {
        const QString object = args.text(0, "name");
        const QString user = args.text(1, "username");
        QList<QList<QVariant>> rows;
        Statement s(session.m_db, QStringLiteral("SELECT coalesce(ou.name, '.'), coalesce(o.name, '.'), g.name, gr.name, p.protecttype, p.action, p.columns, p.id "
                                         "FROM %1.sysprotects p JOIN %1.sysusers g ON g.uid = p.uid LEFT JOIN %1.sysusers gr ON gr.uid = p.grantor "
                                         "LEFT JOIN %1.sysobjects o ON o.id = p.id LEFT JOIN %1.sysusers ou ON ou.uid = o.uid "
                                         "WHERE (?1 IS NULL OR o.name = ?1 COLLATE TSQL_CI) AND (?2 IS NULL OR g.name = ?2 COLLATE TSQL_CI) "
                                         "ORDER BY 1, 2, 3, 4, 5, 6").arg(q));
        // Only the last part of a multi-part object name is matched.
        s.bind(1, object.isEmpty() ? QVariant() : QVariant(splitName(object).last()));
        s.bind(2, user.isEmpty() ? QVariant() : QVariant(user));
        while (s.step()) {
            const int type = int(s.integer(4));
            // Protect types other than Deny and grant with grant option read as Grant.
            const QString protect = type == int(ProtectType::Deny) ? QStringLiteral("Deny") : type == int(ProtectType::GrantWithGrantOption)
                                                                      ? QStringLiteral("Grant_WGO") : QStringLiteral("Grant");
            const QString action = actionName(PermissionAction(s.integer(5)));
            const QByteArray mask = s.value(6).toByteArray();
            const qint64 id = s.integer(7);
            QStringList columns;
            // A permission with id 0 or no column mask gets one '.' row. A mask covering position
            // 0 gets one '(All+New)' row. Otherwise each colid in the mask is looked up by name
            // and gets its own row.
            if (id == 0 || mask.isEmpty())
                columns.append(QStringLiteral("."));
            else if (maskCovers(mask, 0))
                columns.append(QStringLiteral("(All+New)"));
            else
                for (int colid : maskColumns(mask))
                    columns.append(queryValue(session.m_db, QStringLiteral("SELECT name FROM %1.syscolumns WHERE id = ?1 AND colid = ?2").arg(q), {id, colid}).toString());
            for (const QString& c : columns)
                rows.append({s.text(0), s.text(1), s.text(2), s.value(3), protect.leftJustified(10, u' '), action, c});
        }
        // An empty result is an error only when an object was named and does not exist in the
        // current database. A named object that has no permissions returns an empty set.
        if (rows.isEmpty() && !object.isEmpty() && !findObject(session.m_db, cur, splitName(object).last()).valid())
            throw SqlError(15330, 11, QStringLiteral("There are no matching rows on which to report."));
        session.emitRows(sink, {sysname("Owner"), sysname("Object"), sysname("Grantee"), sysname("Grantor"), column("char", 10, "ProtectType"),
                        column("nvarchar", 60, "Action"), sysname("Column")}, rows);
        return 0;
    }
};

void EngineSession::registerSecurityProcedures(ProcedureRegistry& registry)
{
    registry.add({"sp_addlogin"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_addlogin>);
    // Several pairs of names share one method, which tells them apart by reading name.
    registry.add({"sp_droplogin", "sp_revokelogin"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_droplogin>);
    registry.add({"sp_grantlogin", "sp_denylogin"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_grantlogin>);
    registry.add({"sp_password"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_password>);
    registry.add({"sp_defaultdb", "sp_defaultlanguage"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_defaultdb>);
    registry.add({"sp_addsrvrolemember", "sp_dropsrvrolemember"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_addsrvrolemember>);
    registry.add({"sp_helpsrvrole"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_helpsrvrole>);
    registry.add({"sp_helpsrvrolemember"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_helpsrvrolemember>);
    registry.add({"sp_helplogins"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_helplogins>);
    registry.add({"sp_grantdbaccess", "sp_adduser"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_grantdbaccess>);
    registry.add({"sp_revokedbaccess", "sp_dropuser"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_revokedbaccess>);
    registry.add({"sp_addrole", "sp_addapprole"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_addrole>);
    registry.add({"sp_droprole", "sp_dropapprole"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_droprole>);
    registry.add({"sp_setapprole"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_setapprole>);
    registry.add({"sp_addrolemember", "sp_droprolemember"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_addrolemember>);
    registry.add({"sp_changedbowner"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_changedbowner>);
    registry.add({"sp_change_users_login"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_change_users_login>);
    registry.add({"sp_helpuser"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_helpuser>);
    registry.add({"sp_helprole"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_helprole>);
    registry.add({"sp_helprolemember"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_helprolemember>);
    registry.add({"sp_helprotect"}, &runProcedure<SecurityProcedures, &SecurityProcedures::sp_helprotect>);
}

} // namespace tessaly::sandbox
