-- BACKUP DATABASE and RESTORE DATABASE to files in the instance's Backup folder.
=== setup
CREATE DATABASE shop
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'shop'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'shop_log'.

=== a table with rows
USE shop
CREATE TABLE items (id int PRIMARY KEY, name varchar(20))
INSERT INTO items VALUES (1, 'pen')
INSERT INTO items VALUES (2, 'ink')
USE master
---
info 5701: Changed database context to 'shop'.
count: 1
count: 1
info 5701: Changed database context to 'master'.

=== backup with name, description and stats
BACKUP DATABASE shop TO DISK = 'shop.bak' WITH INIT, NAME = N'shop full', DESCRIPTION = 'first', STATS = 25
---
info 3211: 25 percent processed.
info 3211: 50 percent processed.
info 3211: 75 percent processed.
info 3211: 100 percent processed.
info 4035: Processed 10 pages for database 'shop', file 'shop' on file 1.
info 4035: Processed 1 pages for database 'shop', file 'shop_log' on file 1.
info 3014: BACKUP DATABASE successfully processed 11 pages in #.### seconds (#.### MB/sec).

=== a second set appended
BACKUP DATABASE shop TO DISK = 'shop.bak' WITH NOINIT, NAME = 'shop again'
---
info 4035: Processed 11 pages for database 'shop', file 'shop' on file 2.
info 4035: Processed 1 pages for database 'shop', file 'shop_log' on file 2.
info 3014: BACKUP DATABASE successfully processed 12 pages in #.### seconds (#.### MB/sec).

=== change, then restore the first set
DELETE FROM shop.dbo.items WHERE id = 1
RESTORE DATABASE shop FROM DISK = 'shop.bak' WITH FILE = 1, STATS
SELECT id, name FROM shop.dbo.items ORDER BY id
---
count: 1
info 3211: 10 percent processed.
info 3211: 20 percent processed.
info 3211: 30 percent processed.
info 3211: 40 percent processed.
info 3211: 50 percent processed.
info 3211: 60 percent processed.
info 3211: 70 percent processed.
info 3211: 80 percent processed.
info 3211: 90 percent processed.
info 3211: 100 percent processed.
info 4035: Processed 10 pages for database 'shop', file 'shop' on file 1.
info 4035: Processed 1 pages for database 'shop', file 'shop_log' on file 1.
info 3014: RESTORE DATABASE successfully processed 11 pages in #.### seconds (#.### MB/sec).
result: id:int | name:varchar(20)
row: 1 | pen
row: 2 | ink
count: 2

=== verifyonly
RESTORE VERIFYONLY FROM DISK = 'shop.bak'
---
info 3262: The backup set is valid.

=== restore as a new database with move
RESTORE DATABASE shop_copy FROM DISK = 'shop.bak' WITH MOVE 'shop' TO 'shop_copy.mdf', MOVE 'shop_log' TO 'shop_copy_log.ldf'
SELECT count(*) FROM shop_copy.dbo.items
SELECT fileid, name FROM shop_copy.dbo.sysfiles ORDER BY fileid
---
info 4035: Processed 10 pages for database 'shop_copy', file 'shop' on file 1.
info 4035: Processed 1 pages for database 'shop_copy', file 'shop_log' on file 1.
info 3014: RESTORE DATABASE successfully processed 11 pages in #.### seconds (#.### MB/sec).
result: :int
row: 2
count: 1
result: fileid:smallint | name:nchar(128)
row: 1 | shop
row: 2 | shop_log
count: 2

=== another database's backup needs REPLACE
RESTORE DATABASE shop_copy FROM DISK = 'shop.bak'
RESTORE DATABASE shop_copy FROM DISK = 'shop.bak' WITH REPLACE
---
error 3154.16: The backup set holds a backup of a database other than the existing 'shop_copy' database.
error 3013.16: RESTORE DATABASE is terminating abnormally.
info 4035: Processed 10 pages for database 'shop_copy', file 'shop' on file 1.
info 4035: Processed 1 pages for database 'shop_copy', file 'shop_log' on file 1.
info 3014: RESTORE DATABASE successfully processed 11 pages in #.### seconds (#.### MB/sec).

=== outside the instance
BACKUP DATABASE shop TO DISK = '/tmp/shop.bak'
BACKUP DATABASE shop TO DISK = 'C:\MSSQL\BACKUP\shop.bak'
BACKUP DATABASE shop TO DISK = '../../shop.bak'
BACKUP DATABASE shop TO DISK = 'Backup/../../shop.bak'
RESTORE DATABASE shop FROM DISK = '/etc/passwd'
---
error 3201.16: Cannot open backup device '/tmp/shop.bak'. The path is outside the server's data folder.
error 3013.16: BACKUP DATABASE is terminating abnormally.
error 3201.16: Cannot open backup device 'C:\MSSQL\BACKUP\shop.bak'. The path is outside the server's data folder.
error 3013.16: BACKUP DATABASE is terminating abnormally.
error 3201.16: Cannot open backup device '../../shop.bak'. The path is outside the server's data folder.
error 3013.16: BACKUP DATABASE is terminating abnormally.
info 4035: Processed 11 pages for database 'shop', file 'shop' on file 1.
info 4035: Processed 1 pages for database 'shop', file 'shop_log' on file 1.
info 3014: BACKUP DATABASE successfully processed 12 pages in #.### seconds (#.### MB/sec).
error 3201.16: Cannot open backup device '/etc/passwd'. The path is outside the server's data folder.
error 3013.16: RESTORE DATABASE is terminating abnormally.

=== errors
BACKUP DATABASE nosuch TO DISK = 'x.bak'
BACKUP DATABASE tempdb TO DISK = 'x.bak'
RESTORE DATABASE shop FROM DISK = 'missing.bak'
RESTORE DATABASE shop FROM DISK = 'shop.bak' WITH FILE = 3
RESTORE DATABASE shop FROM DISK = 'shop.bak' WITH MOVE 'nosuch' TO 'x.mdf'
BEGIN TRAN
BACKUP DATABASE shop TO DISK = 'x.bak'
ROLLBACK
---
error 911.16: Could not locate entry in sysdatabases for database 'nosuch'. No entry found with that name. Make sure that the name is entered correctly.
error 3013.16: BACKUP DATABASE is terminating abnormally.
error 3147.16: Backup and restore operations are not allowed on database tempdb.
error 3013.16: BACKUP DATABASE is terminating abnormally.
error 3201.16: Cannot open backup device 'missing.bak'. Device error or device off-line. See the SQL Server error log for more details.
error 3013.16: RESTORE DATABASE is terminating abnormally.
error 3246.16: The backup set at position 3 on device 'shop.bak' does not exist. Use RESTORE HEADERONLY to list the backup sets.
error 3013.16: RESTORE DATABASE is terminating abnormally.
error 3234.16: Logical file 'nosuch' is not part of database 'shop'. Use RESTORE FILELISTONLY to list the logical file names.
error 3013.16: RESTORE DATABASE is terminating abnormally.
error 3021.16: Cannot perform a backup or restore operation within a transaction.
error 3013.16: BACKUP DATABASE is terminating abnormally.

=== in use by this session
USE shop
RESTORE DATABASE shop FROM DISK = 'shop.bak'
USE master
---
info 5701: Changed database context to 'shop'.
error 3102.16: RESTORE cannot process database 'shop' because it is in use by this session. It is recommended that the master database be used when performing this operation.
error 3013.16: RESTORE DATABASE is terminating abnormally.
info 5701: Changed database context to 'master'.

=== log backups
BACKUP LOG master TO DISK = 'log.bak'
BACKUP LOG shop TO DISK = 'shoplog.bak' WITH INIT
BACKUP LOG shop WITH TRUNCATE_ONLY
BACKUP LOG shop TO DISK = 'shoplog.bak' WITH INIT
BACKUP DATABASE shop TO DISK = 'shop2.bak' WITH INIT
BACKUP LOG shop TO DISK = 'shop2.bak'
INSERT INTO shop.dbo.items VALUES (9, 'log')
---
error 4208.16: The statement BACKUP LOG is not allowed while the recovery model is SIMPLE. Use BACKUP DATABASE or change the recovery model using ALTER DATABASE.
error 3013.16: BACKUP LOG is terminating abnormally.
info 4035: Processed 5 pages for database 'shop', file 'shop_log' on file 1.
info 3014: BACKUP LOG successfully processed 5 pages in #.### seconds (#.### MB/sec).
error 4214.16: BACKUP LOG cannot be performed because there is no current database backup.
error 3013.16: BACKUP LOG is terminating abnormally.
info 4035: Processed 11 pages for database 'shop', file 'shop' on file 1.
info 4035: Processed 1 pages for database 'shop', file 'shop_log' on file 1.
info 3014: BACKUP DATABASE successfully processed 12 pages in #.### seconds (#.### MB/sec).
info 4035: Processed 3 pages for database 'shop', file 'shop_log' on file 2.
info 3014: BACKUP LOG successfully processed 3 pages in #.### seconds (#.### MB/sec).
count: 1

