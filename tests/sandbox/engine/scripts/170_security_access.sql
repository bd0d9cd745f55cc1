-- Database access on every reference, the catalogue read-only, password hashes and the error log
-- hidden from ordinary logins. bob has no user in secretdb.
=== setup
SET NOCOUNT ON
CREATE DATABASE secretdb
EXEC sp_addlogin 'bob', 'Bob-pw-1'
USE secretdb
CREATE TABLE secret (id int, x varchar(20))
INSERT secret VALUES (1, 'hidden')
USE master
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'secretdb'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'secretdb_log'.
info 15298: New login created.
status: 0
info 5701: Changed database context to 'secretdb'.
info 5701: Changed database context to 'master'.

=== [as bob:Bob-pw-1] three-part names reach no database without a user there
SELECT * FROM secretdb..secret
UPDATE secretdb..secret SET x = 'defaced'
DELETE secretdb.dbo.secret
INSERT INTO secretdb..secret VALUES (2, 'planted')
DROP TABLE secretdb..secret
SELECT name FROM secretdb..sysobjects WHERE name = 'secret'
USE secretdb
---
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.

=== [as bob:Bob-pw-1] nor through dynamic SQL, subqueries and conditions
EXEC sp_executesql N'SELECT * FROM secretdb..secret'
EXEC ('SELECT x FROM secretdb..secret')
DECLARE @x varchar(20)
SET @x = (SELECT TOP 1 x FROM secretdb..secret)
IF EXISTS (SELECT * FROM secretdb..secret) PRINT 'seen'
---
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
status: 0
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.

=== [as bob:Bob-pw-1] nor through a procedure in tempdb
USE tempdb
EXEC ('CREATE PROCEDURE peek AS SELECT * FROM secretdb..secret')
USE master
---
info 5701: Changed database context to 'tempdb'.
error 262.14: CREATE PROCEDURE permission denied in database 'tempdb'.
info 5701: Changed database context to 'master'.

=== a procedure sa makes in tempdb runs with its caller's rights elsewhere
USE tempdb
EXEC ('CREATE PROCEDURE peek AS SELECT * FROM secretdb..secret')
GRANT EXECUTE ON peek TO public
USE master
---
info 5701: Changed database context to 'tempdb'.
info 5701: Changed database context to 'master'.

=== [as bob:Bob-pw-1] the procedure's reference to secretdb is checked for bob
EXEC tempdb..peek
---
error 916.14: Server user 'bob' is not a valid user in database 'secretdb'.
status: 0

=== [as bob:Bob-pw-1] the catalogue cannot be changed, and master and model take no tables
DELETE FROM master..syslogins WHERE name = 'sa'
DELETE master..sysdatabases WHERE name = 'secretdb'
INSERT INTO master..sysobjects (name, id) VALUES ('x', 1)
CREATE TABLE master..planted (id int)
SELECT 1 AS id INTO master..planted
CREATE TABLE model..planted (id int)
TRUNCATE TABLE master..sysobjects
DROP TABLE master..syslogins
UPDATE master..syslogins SET sysadmin = 1 WHERE name = 'bob'
---
error 259.16: Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this.
error 259.16: Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this.
error 259.16: Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this.
error 262.14: CREATE TABLE permission denied in database 'master'.
error 262.14: CREATE TABLE permission denied in database 'master'.
error 916.14: Server user 'bob' is not a valid user in database 'model'.
error 259.16: Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this.
error 259.16: Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this.
error 259.16: Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this.

=== not even sa changes the catalogue by hand
DELETE FROM master..syslogins WHERE name = 'bob'
UPDATE secretdb..sysobjects SET name = 'renamed' WHERE name = 'secret'
---
error 259.16: Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this.
error 259.16: Ad hoc updates to system catalogs are not enabled. The system administrator must reconfigure SQL Server to allow this.

=== nothing changed
SELECT id, x FROM secretdb..secret
SELECT count(*) AS logins FROM master..syslogins WHERE name IN ('sa', 'bob')
SELECT count(*) AS planted FROM master..sysobjects WHERE name = 'planted'
---
result: id:int | x:varchar(20)
row: 1 | hidden
result: logins:int
row: 2
result: planted:int
row: 0

=== [as bob:Bob-pw-1] password hashes read as NULL without sysadmin, however they are read
SELECT name, password FROM master..syslogins WHERE name = 'sa'
SELECT count(*) AS hashes FROM master..syslogins WHERE password IS NOT NULL
---
result: name:nvarchar(128) | password:int
row: sa | NULL
count: 1
result: hashes:int
row: 0
count: 1

=== sa sees them
SELECT name, CASE WHEN password IS NULL THEN 'none' ELSE 'hash' END AS password FROM master..syslogins WHERE name = 'sa'
---
result: name:nvarchar(128) | password:varchar(4)
row: sa | hash

=== [as bob:Bob-pw-1] the error log needs securityadmin or sysadmin
EXEC xp_readerrorlog
EXEC master..xp_enumerrorlogs
---
error 229.14: EXECUTE permission denied on object 'xp_readerrorlog', database 'master', owner 'dbo'.
error 229.14: EXECUTE permission denied on object 'xp_enumerrorlogs', database 'master', owner 'dbo'.

=== a security administrator reads it
EXEC sp_addsrvrolemember 'bob', 'securityadmin'
---
info 15488: 'bob' added to role 'securityadmin'.
status: 0

=== [as! bob:Bob-pw-1] reading the error log as securityadmin
SET NOCOUNT ON
CREATE TABLE #log (line nvarchar(4000), continuation int)
INSERT #log EXEC xp_readerrorlog
SELECT CASE WHEN count(*) > 0 THEN 'read' ELSE 'empty' END AS errorlog FROM #log
SELECT name, password FROM master..syslogins WHERE name = 'sa'
---
result: errorlog:varchar(5)
row: read
result: name:nvarchar(128) | password:int
row: sa | NULL

