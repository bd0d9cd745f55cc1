-- Sessions, logins, USE and SELECT of expressions.
=== expressions and system variables
SELECT 1 AS one, 'abc' AS s, N'ü' AS n, 7 / 2 AS idiv, 7 % 3 AS m, 7.0 / 2 AS fdiv, 'a' + 'b' AS cat, NULL AS nothing
---
result: one:int | s:varchar(3) | n:nvarchar(1) | idiv:int | m:int | fdiv:numeric(7,6) | cat:varchar(2) | nothing:int
row: 1 | abc | ü | 3 | 1 | 3.500000 | ab | NULL
count: 1

=== version and server facts
SELECT CAST(SERVERPROPERTY(N'ProductVersion') AS nvarchar(128)), @@MAX_PRECISION, @@TRANCOUNT, DB_NAME(), SUSER_SNAME(), USER_NAME()
SELECT CASE WHEN @@VERSION LIKE '%8.00%' AND @@VERSION LIKE '%Tessaly%' THEN 1 ELSE 0 END AS ok
---
result: :nvarchar(128) | :int | :int | :nvarchar(128) | :nvarchar(128) | :nvarchar(256)
row: 8.00.2039 | 38 | 0 | master | sa | dbo
count: 1
result: ok:int
row: 1
count: 1

=== use another database
USE tempdb
SELECT DB_NAME()
USE master
---
info 5701: Changed database context to 'tempdb'.
result: :nvarchar(128)
row: tempdb
count: 1
info 5701: Changed database context to 'master'.

=== unknown database
USE nosuchdb
SELECT DB_NAME() AS still
---
error 911.16: Could not locate entry in sysdatabases for database 'nosuchdb'. No entry found with that name. Make sure that the name is entered correctly.
result: still:nvarchar(128)
row: master
count: 1

=== syntax errors stop the whole batch
PRINT 'never'
SELECT * FORM sysobjects
---
error 170.15: Line 2: Incorrect syntax near 'FORM'.

=== variables
DECLARE @a int, @b varchar(10)
SET @a = 40 + 2
SELECT @b = 'x' + CAST(@a AS varchar(5))
SELECT @a AS a, @b AS b
PRINT @b
---
count: 1
result: a:int | b:varchar(10)
row: 42 | x42
count: 1
info 0: x42

