-- DBCC on databases and files, CHECKPOINT, sp_spaceused.
=== setup
CREATE DATABASE dbccdb
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'dbccdb'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'dbccdb_log'.

=== a table with an index and some rows
USE dbccdb
CREATE TABLE t (id int PRIMARY KEY, pad char(200))
CREATE INDEX ix_pad ON t (pad)
DECLARE @i int
SET @i = 0
WHILE @i < 200
BEGIN
  INSERT INTO t VALUES (@i, REPLICATE('x', 200))
  SET @i = @i + 1
END
SELECT count(*) FROM t
---
info 5701: Changed database context to 'dbccdb'.
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
result: :int
row: 200
count: 1

=== checkdb and checkpoint
SET NOCOUNT ON
DBCC CHECKDB ('dbccdb') WITH NO_INFOMSGS
DBCC CHECKDB
CHECKPOINT
---
info 2536: DBCC results for 'dbccdb'.
info 2536: DBCC results for 'sysobjects'.
info 2593: There are 18 rows in 1 pages for object 'sysobjects'.
info 2536: DBCC results for 'sysindexes'.
info 2593: There are 17 rows in 1 pages for object 'sysindexes'.
info 2536: DBCC results for 'syscolumns'.
info 2593: There are 2 rows in 1 pages for object 'syscolumns'.
info 2536: DBCC results for 'systypes'.
info 2593: There are 26 rows in 1 pages for object 'systypes'.
info 2536: DBCC results for 'syscomments'.
info 2593: There are 0 rows in 1 pages for object 'syscomments'.
info 2536: DBCC results for 'sysusers'.
info 2593: There are 14 rows in 1 pages for object 'sysusers'.
info 2536: DBCC results for 'sysdepends'.
info 2593: There are 0 rows in 1 pages for object 'sysdepends'.
info 2536: DBCC results for 'sysreferences'.
info 2593: There are 0 rows in 1 pages for object 'sysreferences'.
info 2536: DBCC results for 'sysindexkeys'.
info 2593: There are 2 rows in 1 pages for object 'sysindexkeys'.
info 2536: DBCC results for 'sysforeignkeys'.
info 2593: There are 0 rows in 1 pages for object 'sysforeignkeys'.
info 2536: DBCC results for 'sysmembers'.
info 2593: There are 1 rows in 1 pages for object 'sysmembers'.
info 2536: DBCC results for 'sysprotects'.
info 2593: There are 0 rows in 1 pages for object 'sysprotects'.
info 2536: DBCC results for 'sysidentities'.
info 2593: There are 0 rows in 1 pages for object 'sysidentities'.
info 2536: DBCC results for 'sysfilegroups'.
info 2593: There are 1 rows in 1 pages for object 'sysfilegroups'.
info 2536: DBCC results for 'sysfiles'.
info 2593: There are 2 rows in 1 pages for object 'sysfiles'.
info 2536: DBCC results for 't'.
info 2593: There are 200 rows in 6 pages for object 't'.
info 8989: CHECKDB found 0 allocation errors and 0 consistency errors in database 'dbccdb'.
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.

=== dbreindex
DBCC DBREINDEX ('t')
DBCC DBREINDEX ('t', 'ix_pad', 80)
DBCC DBREINDEX ('nosuch')
DBCC DBREINDEX ('t', 'nosuch')
---
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.
error 2501.16: Could not find a table or object named 'nosuch'. Check sysobjects.
error 2591.16: Could not find a row in sysindexes for index 'nosuch'.

=== spaceused
DELETE FROM t WHERE id >= 20
EXEC sp_spaceused 't'
EXEC sp_spaceused 'nosuch'
---
result: name:nvarchar(20) | rows:char(11) | reserved:varchar(18) | data:varchar(18) | index_size:varchar(18) | unused:varchar(18)
row: t | 20          | 32 KB | 16 KB | 16 KB | 0 KB
status: 0
error 15009.16: The object 'nosuch' does not exist in database 'dbccdb'.

=== shrink
DBCC SHRINKDATABASE (dbccdb, 10)
DBCC SHRINKFILE (dbccdb_log, 1)
DBCC SHRINKFILE (1)
DBCC SHRINKFILE (nosuch)
SELECT count(*) FROM t
USE master
DBCC SHRINKDATABASE (nosuch)
---
result: DbId:smallint | FileId:smallint | CurrentSize:int | MinimumSize:int | UsedPages:int | EstimatedPages:int
row: 5 | 1 | 14 | 13 | 13 | 14
row: 5 | 2 | 64 | 63 | 0 | 64
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.
result: DbId:smallint | FileId:smallint | CurrentSize:int | MinimumSize:int | UsedPages:int | EstimatedPages:int
row: 5 | 2 | 64 | 63 | 0 | 63
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.
result: DbId:smallint | FileId:smallint | CurrentSize:int | MinimumSize:int | UsedPages:int | EstimatedPages:int
row: 5 | 1 | 13 | 13 | 13 | 13
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.
error 8985.16: Could not locate file 'nosuch' in sysfiles.
result: :int
row: 20
info 5701: Changed database context to 'master'.
error 911.16: Could not locate entry in sysdatabases for database 'nosuch'. No entry found with that name. Make sure that the name is entered correctly.

