-- The security procedures: logins, Windows logins over the local directory, server roles,
-- database users, roles and application roles; their rights checks and refusals.
=== setup
SET NOCOUNT ON
CREATE DATABASE club
EXEC sp_addlogin 'bob', 'Bob-pw-1'
EXEC sp_addlogin 'eve', 'Eve-pw-1'
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'club'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'club_log'.
info 15298: New login created.
status: 0
info 15298: New login created.
status: 0

=== logins: refusals
EXEC sp_addlogin 'bob', 'x'
EXEC sp_addlogin 'a\b', 'x'
EXEC sp_addlogin 'zed', 'x', 'nodb'
EXEC sp_addlogin 'zed', 'x', 'master', 'klingon'
EXEC sp_droplogin 'sa'
EXEC sp_droplogin 'nobody'
---
error 15025.16: The login 'bob' already exists.
error 15006.16: 'a\b' is not a valid name because it contains invalid characters.
error 15010.16: The database 'nodb' does not exist. Use sp_helpdb to show available databases.
error 15033.16: 'klingon' is not a valid official language name.
error 15405.11: Cannot use the reserved user or role name 'sa'.
error 15007.16: 'nobody' is not a valid login or you do not have permission.

=== [as eve:Eve-pw-1] an ordinary login may not manage logins, roles or others' passwords
EXEC sp_addlogin 'mallory', 'x'
EXEC sp_droplogin 'bob'
EXEC sp_password NULL, 'Hacked-1', 'sa'
EXEC sp_defaultdb 'bob', 'club'
EXEC sp_addsrvrolemember 'eve', 'sysadmin'
EXEC sp_grantlogin 'BUILTIN\Administrators'
EXEC sp_helplogins
EXEC sp_changedbowner 'eve'
---
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.

=== [as eve:Eve-pw-1] a login changes its own password with the old one, and its own defaults
EXEC sp_password 'wrong', 'Eve-pw-2'
EXEC sp_password 'Eve-pw-1', 'Eve-pw-2'
EXEC sp_defaultlanguage 'eve', 'klingon'
EXEC sp_defaultlanguage 'eve', 'us_english'
EXEC sp_defaultdb 'eve', 'club'
---
error 15211.16: Old (current) password incorrect for user. The password was not changed.
info 15478: Password changed.
status: 0
error 15033.16: 'klingon' is not a valid official language name.
info 15419: Default language changed.
status: 0
info 15341: Default database changed.
status: 0

=== [as! eve:Eve-pw-2] the new password logs in
SELECT db_name() AS db
---
result: db:nvarchar(128)
row: master
count: 1

=== eve's defaults are kept
SELECT name, dbname, language FROM master..syslogins WHERE name = 'eve'
---
result: name:nvarchar(128) | dbname:nvarchar(128) | language:nvarchar(128)
row: eve | club | us_english

=== Windows logins come from the local directory
EXEC sp_grantlogin 'BUILTIN\Users'
EXEC sp_denylogin 'BUILTIN\Guests'
EXEC sp_grantlogin 'NOWHERE\nobody'
SELECT name, isntname, isntgroup, denylogin, hasaccess FROM master..syslogins WHERE name LIKE 'BUILTIN%' ORDER BY name
EXEC sp_revokelogin 'BUILTIN\Users'
EXEC sp_revokelogin 'BUILTIN\Users'
---
info 15433: Granted login access to 'BUILTIN\Users'.
status: 0
info 15436: Denied login access to 'BUILTIN\Guests'.
status: 0
error 15401.11: Windows NT user or group 'NOWHERE\nobody' not found. Check the name again.
result: name:nvarchar(128) | isntname:int | isntgroup:int | denylogin:int | hasaccess:int
row: BUILTIN\Guests | 1 | 1 | 1 | 0
row: BUILTIN\Users | 1 | 1 | 0 | 1
info 15435: Revoked login access from 'BUILTIN\Users'.
status: 0
error 15401.11: Windows NT user or group 'BUILTIN\Users' not found. Check the name again.

=== server roles
EXEC sp_addsrvrolemember 'eve', 'securityadmin'
EXEC sp_addsrvrolemember 'eve', 'nosuchrole'
EXEC sp_dropsrvrolemember 'sa', 'sysadmin'
EXEC sp_helpsrvrole 'securityadmin'
EXEC sp_helpsrvrolemember 'securityadmin'
---
info 15488: 'eve' added to role 'securityadmin'.
status: 0
error 15402.11: 'nosuchrole' is not a fixed server role.
error 15405.11: Cannot use the reserved user or role name 'sa'.
result: ServerRole:nvarchar(128) | Description:nvarchar(35)
row: securityadmin | Security Administrators
status: 0
result: ServerRole:nvarchar(128) | MemberName:nvarchar(128) | MemberSID:varbinary(85)
row: securityadmin | eve | {any}
status: 0

=== [as! eve:Eve-pw-2] a security administrator manages logins but not sysadmin
EXEC sp_addlogin 'temp1', 'Temp-pw-1'
EXEC sp_droplogin 'temp1'
EXEC sp_addsrvrolemember 'eve', 'sysadmin'
EXEC sp_addsrvrolemember 'bob', 'securityadmin'
EXEC sp_dropsrvrolemember 'bob', 'securityadmin'
---
info 15298: New login created.
status: 0
info 15297: Login dropped.
status: 0
error 15247.16: User does not have permission to perform this action.
info 15488: 'bob' added to role 'securityadmin'.
status: 0
info 15493: 'bob' dropped from role 'securityadmin'.
status: 0

=== database users and roles
USE club
EXEC sp_grantdbaccess 'bob'
EXEC sp_grantdbaccess 'bob', 'bob2'
EXEC sp_grantdbaccess 'nobody'
EXEC sp_adduser 'eve', 'eve', 'nosuchrole'
EXEC sp_adduser 'eve', 'eve', 'db_ddladmin'
EXEC sp_addrole 'members'
EXEC sp_addrole 'members'
EXEC sp_addrolemember 'members', 'bob'
EXEC sp_addrolemember 'members', 'bob'
EXEC sp_addrolemember 'members', 'dbo'
EXEC sp_addrolemember 'nosuchrole', 'bob'
EXEC sp_helpuser 'bob'
EXEC sp_helprole 'members'
EXEC sp_helprolemember 'members'
---
info 5701: Changed database context to 'club'.
info 15339: Granted database access to 'bob'.
status: 0
error 15063.16: The login already has an account under a different user name.
error 15007.16: 'nobody' is not a valid login or you do not have permission.
error 15014.16: The role 'nosuchrole' does not exist in the current database.
info 15339: Granted database access to 'eve'.
info 15488: 'eve' added to role 'db_ddladmin'.
status: 0
info 15424: New role added.
status: 0
error 15023.16: User or role 'members' already exists in the current database.
info 15488: 'bob' added to role 'members'.
status: 0
error 15410.11: 'bob' is already a member of role 'members'.
error 15405.11: Cannot use the reserved user or role name 'dbo'.
error 15014.16: The role 'nosuchrole' does not exist in the current database.
result: UserName:nvarchar(128) | GroupName:nvarchar(128) | LoginName:nvarchar(128) | DefDBName:nvarchar(128) | UserID:smallint | SID:varbinary(85)
row: bob | members | bob | master | 5 | {any}
status: 0
result: RoleName:nvarchar(128) | RoleId:smallint | IsAppRole:int
row: members | 16400 | 0
status: 0
result: DbRole:nvarchar(128) | MemberName:nvarchar(128) | MemberSID:varbinary(85)
row: members | bob | {any}
status: 0

=== [as bob:Bob-pw-1] a plain user may not manage users or roles
USE club
EXEC sp_grantdbaccess 'eve', 'eve3'
EXEC sp_addrole 'mine'
EXEC sp_addrolemember 'db_owner', 'bob'
EXEC sp_droprolemember 'members', 'bob'
---
info 5701: Changed database context to 'club'.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.

=== [as eve:Eve-pw-2] a member of db_ddladmin creates tables, which the user owns
USE club
CREATE TABLE eve_table (id int)
SELECT user_name(uid) AS owner FROM sysobjects WHERE name = 'eve_table'
---
info 5701: Changed database context to 'club'.
result: owner:nvarchar(256)
row: eve
count: 1

=== users and roles that cannot go
EXEC sp_droplogin 'bob'
EXEC sp_droprole 'members'
EXEC sp_droprole 'db_owner'
EXEC sp_revokedbaccess 'dbo'
EXEC sp_dropuser 'eve'
EXEC sp_changedbowner 'bob'
---
error 15175.16: Login 'bob' is aliased or mapped to a user in one or more database(s). Drop the user or alias before dropping the login.
error 15144.16: The role has members. It must be empty before it can be dropped.
error 15142.16: Cannot drop the role 'db_owner'.
error 15150.16: Cannot drop the user 'dbo'.
error 15183.16: The user owns objects in the database and cannot be dropped.
error 15110.16: The proposed new database owner is already a user in the database.

=== and then they go
EXEC sp_droprolemember 'members', 'bob'
EXEC sp_droprole 'members'
EXEC sp_dropuser 'bob'
EXEC sp_droplogin 'bob'
DROP TABLE eve_table
EXEC sp_revokedbaccess 'eve'
SELECT count(*) AS users FROM sysusers WHERE name IN ('bob', 'eve', 'members')
---
info 15493: 'bob' dropped from role 'members'.
status: 0
info 15496: Role dropped.
status: 0
info 15489: User has been dropped from current database.
status: 0
info 15297: Login dropped.
status: 0
info 15489: User has been dropped from current database.
status: 0
result: users:int
row: 0

=== a new owner of the database is its dbo
EXEC sp_addlogin 'owner1', 'Owner-pw-1'
EXEC sp_changedbowner 'owner1'
SELECT suser_sname(sid) AS owner FROM master..sysdatabases WHERE name = 'club'
USE master
EXEC sp_changedbowner 'owner1'
---
info 15298: New login created.
status: 0
info 15427: Database owner changed.
status: 0
result: owner:nvarchar(128)
row: owner1
info 5701: Changed database context to 'master'.
error 15109.16: Cannot change the owner of the master, model, tempdb or distribution database.

=== [as owner1:Owner-pw-1] the owner is dbo in the database
USE club
SELECT user_name() AS me
CREATE TABLE owned (id int)
---
info 5701: Changed database context to 'club'.
result: me:nvarchar(256)
row: dbo
count: 1

=== application roles
USE club
EXEC sp_addapprole 'reporting', 'App-pw-1'
EXEC sp_addlogin 'ann', 'Ann-pw-1'
EXEC sp_grantdbaccess 'ann'
GRANT SELECT ON owned TO reporting
---
info 5701: Changed database context to 'club'.
info 15425: New application role added.
status: 0
info 15298: New login created.
status: 0
info 15339: Granted database access to 'ann'.
status: 0

=== [as ann:Ann-pw-1] the application role's rights replace the user's
USE club
SELECT id FROM owned
EXEC sp_setapprole 'reporting', 'wrong'
EXEC sp_setapprole 'reporting', 'App-pw-1'
SELECT id FROM owned
---
info 5701: Changed database context to 'club'.
error 229.14: SELECT permission denied on object 'owned', database 'club', owner 'dbo'.
error 15417.16: Application role 'reporting' does not exist or the password is incorrect.
status: 0
result: id:int
count: 0

=== orphaned users are reported and mapped again
EXEC sp_change_users_login 'Bogus'
EXEC sp_change_users_login 'Update_One', 'ann', 'nobody'
EXEC sp_change_users_login 'Update_One', 'ann', 'ann'
EXEC sp_change_users_login 'Report'
---
error 15286.16: Terminating this procedure. The Action 'Bogus' is incorrect.
error 15291.16: Terminating this procedure. The Login name 'nobody' is absent or invalid.
info 0: The row for user 'ann' will be fixed by updating its login link to a login already in existence.
status: 0
result: UserName:nvarchar(128) | UserSID:varbinary(85)
status: 0

