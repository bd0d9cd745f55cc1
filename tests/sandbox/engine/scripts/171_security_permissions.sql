-- Object and statement permissions from sysprotects: GRANT, DENY and REVOKE on tables, columns,
-- views and procedures; roles; ownership chains. bob and dave are users of shop, carol a reader.
=== setup
SET NOCOUNT ON
CREATE DATABASE shop
EXEC sp_addlogin 'bob', 'Bob-pw-1'
EXEC sp_addlogin 'carol', 'Carol-pw-1'
EXEC sp_addlogin 'dave', 'Dave-pw-1', 'shop'
USE shop
CREATE TABLE pay (id int, name varchar(20), salary int)
INSERT pay VALUES (1, 'ann', 100)
EXEC sp_grantdbaccess 'bob'
EXEC sp_adduser 'carol', 'carol', 'db_datareader'
EXEC sp_grantdbaccess 'dave'
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'shop'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'shop_log'.
info 15298: New login created.
status: 0
info 15298: New login created.
status: 0
info 15298: New login created.
status: 0
info 5701: Changed database context to 'shop'.
info 15339: Granted database access to 'bob'.
status: 0
info 15339: Granted database access to 'carol'.
info 15488: 'carol' added to role 'db_datareader'.
status: 0
info 15339: Granted database access to 'dave'.
status: 0

=== [as bob:Bob-pw-1] a user with no permission is refused on each action
USE shop
SELECT * FROM pay
INSERT pay VALUES (2, 'bob', 1)
UPDATE pay SET salary = 0
DELETE pay
TRUNCATE TABLE pay
DROP TABLE pay
---
info 5701: Changed database context to 'shop'.
error 229.14: SELECT permission denied on object 'pay', database 'shop', owner 'dbo'.
error 229.14: INSERT permission denied on object 'pay', database 'shop', owner 'dbo'.
error 229.14: UPDATE permission denied on object 'pay', database 'shop', owner 'dbo'.
error 229.14: DELETE permission denied on object 'pay', database 'shop', owner 'dbo'.
error 3704.16: User does not have permission to perform this operation on table 'pay'.
error 3704.16: User does not have permission to perform this operation on table 'pay'.

=== [as carol:Carol-pw-1] db_datareader reads every table and writes none
USE shop
SELECT id, name FROM pay
DELETE pay
---
info 5701: Changed database context to 'shop'.
result: id:int | name:varchar(20)
row: 1 | ann
count: 1
error 229.14: DELETE permission denied on object 'pay', database 'shop', owner 'dbo'.

=== grant SELECT to bob
GRANT SELECT ON pay TO bob
---


=== [as bob:Bob-pw-1] bob reads, and still may not write
SELECT id, name, salary FROM pay
UPDATE pay SET salary = 0
---
result: id:int | name:varchar(20) | salary:int
row: 1 | ann | 100
count: 1
error 229.14: UPDATE permission denied on object 'pay', database 'shop', owner 'dbo'.

=== column permissions: bob may read id and name only, and change name
REVOKE SELECT ON pay FROM bob
GRANT SELECT (id, name) ON pay TO bob
GRANT UPDATE ON pay (name) TO bob
---


=== [as bob:Bob-pw-1] columns outside the grant are refused by name
SELECT id, name FROM pay
SELECT salary FROM pay
SELECT * FROM pay
UPDATE pay SET name = 'ann2' WHERE id = 1
UPDATE pay SET salary = 0
SELECT count(*) AS n FROM pay
---
result: id:int | name:varchar(20)
row: 1 | ann
count: 1
error 230.14: SELECT permission denied on column 'salary' of object 'pay', database 'shop', owner 'dbo'.
error 230.14: SELECT permission denied on column 'salary' of object 'pay', database 'shop', owner 'dbo'.
count: 1
error 230.14: UPDATE permission denied on column 'salary' of object 'pay', database 'shop', owner 'dbo'.
error 229.14: SELECT permission denied on object 'pay', database 'shop', owner 'dbo'.

=== a deny on the user beats a grant to a role the user is in
REVOKE SELECT ON pay FROM bob
EXEC sp_addrole 'readers'
EXEC sp_addrolemember 'readers', 'bob'
GRANT SELECT ON pay TO readers
DENY SELECT ON pay TO bob
---
info 15424: New role added.
status: 0
info 15488: 'bob' added to role 'readers'.
status: 0

=== [as bob:Bob-pw-1] denied
SELECT id FROM pay
---
error 229.14: SELECT permission denied on object 'pay', database 'shop', owner 'dbo'.

=== revoking the deny lets the role's grant through; a column deny takes out one column
REVOKE SELECT ON pay FROM bob
DENY SELECT (salary) ON pay TO bob
---


=== [as bob:Bob-pw-1] the role's grant with the column deny
SELECT id, name FROM pay
SELECT salary FROM pay
---
result: id:int | name:varchar(20)
row: 1 | ann2
count: 1
error 230.14: SELECT permission denied on column 'salary' of object 'pay', database 'shop', owner 'dbo'.

=== a trigger writes to a table the user cannot reach, through its owner's chain
CREATE TABLE audit (id int)
EXEC ('CREATE TRIGGER pay_audit ON pay FOR UPDATE AS INSERT audit SELECT id FROM inserted')
---


=== [as bob:Bob-pw-1] triggers, cursors and INSERT … EXEC pass the same checks
UPDATE pay SET name = name WHERE id = 1
INSERT audit EXEC sp_executesql N'SELECT 2'
DECLARE c CURSOR FOR SELECT salary FROM pay
OPEN c
DEALLOCATE c
SELECT id FROM audit
---
count: 1
count: 1
error 229.14: INSERT permission denied on object 'audit', database 'shop', owner 'dbo'.
error 230.14: SELECT permission denied on column 'salary' of object 'pay', database 'shop', owner 'dbo'.
error 229.14: SELECT permission denied on object 'audit', database 'shop', owner 'dbo'.

=== the trigger's row is there
SELECT id FROM audit
---
result: id:int
row: 1

=== db_denydatareader beats db_datareader
EXEC sp_addrolemember 'db_denydatareader', 'carol'
---
info 15488: 'carol' added to role 'db_denydatareader'.
status: 0

=== [as carol:Carol-pw-1] refused
SELECT id FROM pay
---
error 229.14: SELECT permission denied on object 'pay', database 'shop', owner 'dbo'.

=== ownership chains through a view and a procedure of the same owner
CREATE VIEW pay_names AS SELECT id, name FROM pay
---


=== procedures for dave
EXEC ('CREATE PROCEDURE pay_count AS SELECT count(*) AS n FROM pay')
EXEC ('CREATE PROCEDURE pay_dynamic AS EXEC (''SELECT count(*) AS n FROM pay'')')
GRANT SELECT ON pay_names TO dave
GRANT EXECUTE ON pay_count TO dave
---


=== [as dave:Dave-pw-1] the view and the procedure reach the table; dynamic SQL and the table itself do not
SELECT id, name FROM pay_names
EXEC pay_count
EXEC pay_dynamic
SELECT id FROM pay
---
result: id:int | name:varchar(20)
row: 1 | ann2
count: 1
result: n:int
row: 1
count: 1
status: 0
error 229.14: EXECUTE permission denied on object 'pay_dynamic', database 'shop', owner 'dbo'.
error 229.14: SELECT permission denied on object 'pay', database 'shop', owner 'dbo'.

=== [as dave:Dave-pw-1] changing data through the view takes UPDATE on the view
UPDATE pay_names SET name = 'ann3' WHERE id = 1
---
error 229.14: UPDATE permission denied on object 'pay_names', database 'shop', owner 'dbo'.

=== UPDATE on the view granted
GRANT UPDATE ON pay_names TO dave
---


=== [as dave:Dave-pw-1] the view's chain reaches the table
UPDATE pay_names SET name = 'ann3' WHERE id = 1
SELECT name FROM pay_names
---
count: 1
count: 1
result: name:varchar(20)
row: ann3
count: 1

=== dynamic SQL in a procedure runs with the caller's rights
GRANT EXECUTE ON pay_dynamic TO dave
---


=== [as dave:Dave-pw-1] the chain breaks at EXEC
EXEC pay_dynamic
---
error 229.14: SELECT permission denied on object 'pay', database 'shop', owner 'dbo'.
status: 0

=== statement permissions
GRANT CREATE VIEW TO dave
---


=== [as dave:Dave-pw-1] a view dave owns over dbo's table breaks the chain; CREATE TABLE and BACKUP are refused
CREATE VIEW dave_view AS SELECT id FROM pay
---


=== [as dave:Dave-pw-1] dave's view and what dave may not do
SELECT user_name(uid) AS owner FROM sysobjects WHERE name = 'dave_view'
SELECT id FROM dave_view
CREATE TABLE dave_table (id int)
BACKUP DATABASE shop TO DISK = 'shop_dave.bak'
DROP VIEW pay_names
GRANT SELECT ON pay TO dave
---
result: owner:nvarchar(256)
row: dave
count: 1
error 229.14: SELECT permission denied on object 'pay', database 'shop', owner 'dbo'.
error 262.14: CREATE TABLE permission denied in database 'shop'.
error 262.14: BACKUP DATABASE permission denied in database 'shop'.
error 3013.16: BACKUP DATABASE is terminating abnormally.
error 3704.16: User does not have permission to perform this operation on view 'pay_names'.
error 4613.16: Grantor does not have GRANT permission.

=== CREATE TABLE granted
GRANT CREATE TABLE TO dave
---


=== [as dave:Dave-pw-1] dave owns the table dave makes, and grants on it
CREATE TABLE dave_table (id int)
INSERT dave_table VALUES (1)
SELECT id FROM dave_table
GRANT SELECT ON dave_table TO bob
DROP TABLE dave_table
---
count: 1
result: id:int
row: 1
count: 1

=== sp_helprotect lists the permissions
EXEC sp_helprotect NULL, 'bob'
EXEC sp_helprotect 'pay_names'
---
result: Owner:nvarchar(128) | Object:nvarchar(128) | Grantee:nvarchar(128) | Grantor:nvarchar(128) | ProtectType:char(10) | Action:nvarchar(60) | Column:nvarchar(128)
row: dbo | pay | bob | dbo | Grant      | UPDATE | name
row: dbo | pay | bob | dbo | Deny       | SELECT | salary
status: 0
result: Owner:nvarchar(128) | Object:nvarchar(128) | Grantee:nvarchar(128) | Grantor:nvarchar(128) | ProtectType:char(10) | Action:nvarchar(60) | Column:nvarchar(128)
row: dbo | pay_names | dave | dbo | Grant      | SELECT | (All+New)
row: dbo | pay_names | dave | dbo | Grant      | UPDATE | (All+New)
status: 0

=== sysprotects keeps SQL Server's codes
SELECT user_name(p.uid) AS grantee, p.action, p.protecttype, p.columns FROM sysprotects p
WHERE p.id = object_id('pay') ORDER BY 1, 2, 3
SELECT user_name(uid) AS grantee, action, protecttype FROM sysprotects WHERE id = 0 ORDER BY 1, 2
---
result: grantee:nvarchar(256) | action:tinyint | protecttype:tinyint | columns:varbinary(4000)
row: bob | 193 | 206 | 0x08
row: bob | 197 | 205 | 0x04
row: readers | 193 | 205 | 0x01
result: grantee:nvarchar(256) | action:tinyint | protecttype:tinyint
row: dave | 198 | 205
row: dave | 207 | 205

=== grant errors
GRANT SELECT ON pay TO nobody
GRANT EXECUTE ON pay TO bob
GRANT SELECT ON pay TO db_owner
GRANT SELECT (wrong) ON pay TO bob
---
error 4604.16: There is no such user or group 'nobody'.
error 4606.16: Granted or revoked privilege EXECUTE is not compatible with object.
error 4617.16: Cannot grant, deny or revoke permissions to or from special roles.
error 207.16: Invalid column name 'wrong'.

=== granting on a missing object
GRANT SELECT ON nothing_here TO bob
---
error 208.16: Invalid object name 'nothing_here'.

=== WITH GRANT OPTION lets the grantee pass the permission on
GRANT SELECT ON pay_names TO bob WITH GRANT OPTION
---


=== [as bob:Bob-pw-1] bob grants to carol
GRANT SELECT ON pay_names TO carol
---


=== revoking a grantable permission takes CASCADE, which takes what was passed on too
REVOKE SELECT ON pay_names FROM bob
REVOKE SELECT ON pay_names FROM bob CASCADE
SELECT user_name(uid) AS grantee, protecttype FROM sysprotects WHERE id = object_id('pay_names') ORDER BY 1
---
error 4611.16: To revoke grantable privileges, specify the CASCADE option.
result: grantee:nvarchar(256) | protecttype:tinyint
row: dave | 205
row: dave | 205

