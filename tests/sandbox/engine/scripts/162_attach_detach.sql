-- sp_detach_db and sp_attach_db on files inside the instance folder.
=== setup
CREATE DATABASE depot
EXEC ('CREATE TABLE depot.dbo.boxes (id int, label varchar(10))')
INSERT INTO depot.dbo.boxes VALUES (1, 'red')
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'depot'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'depot_log'.
count: 1

=== detach and attach under another name
EXEC sp_detach_db 'depot'
SELECT count(*) FROM master.dbo.sysdatabases WHERE name = 'depot'
EXEC sp_attach_db @dbname = N'warehouse', @filename1 = N'depot.mdf', @filename2 = N'depot_log.ldf'
SELECT id, label FROM warehouse.dbo.boxes
---
status: 0
result: :int
row: 0
count: 1
status: 0
result: id:int | label:varchar(10)
row: 1 | red
count: 1

=== detach errors
EXEC sp_detach_db 'nosuch'
EXEC sp_detach_db 'master'
USE warehouse
EXEC sp_detach_db 'warehouse'
USE master
---
error 15010.16: The database 'nosuch' does not exist. Use sp_helpdb to show available databases.
error 7940.16: System databases master, model, msdb, and tempdb cannot be detached.
info 5701: Changed database context to 'warehouse'.
error 3703.16: Cannot detach the database 'warehouse' because it is currently in use.
info 5701: Changed database context to 'master'.

=== attach errors
EXEC sp_attach_db 'warehouse', 'depot.mdf'
EXEC sp_attach_db 'again', 'depot.mdf'
EXEC sp_attach_db 'missing', 'missing.mdf'
EXEC sp_attach_db 'outside', '/etc/hosts'
EXEC sp_attach_db 'windows', 'C:\Data\x.mdf'
EXEC sp_attach_db 'notadb', 'LOG/ERRORLOG'
---
error 1801.16: Database 'warehouse' already exists.
error 1834.16: The file 'depot.mdf' cannot be overwritten. It is being used by database 'warehouse'.
error 5120.16: Unable to open the physical file 'missing.mdf'. Operating system error 2: "2(The system cannot find the file specified.)".
error 5105.16: Device activation error. The physical file name '/etc/hosts' may be incorrect. The path is outside the server's data folder.
error 5105.16: Device activation error. The physical file name 'C:\Data\x.mdf' may be incorrect. The path is outside the server's data folder.
error 5172.16: The header for file 'LOG/ERRORLOG' is not a valid database file header. The PageAudit property is incorrect.

=== a database file named by CREATE DATABASE stays inside too
CREATE DATABASE elsewhere ON (NAME = e, FILENAME = '../elsewhere.mdf')
CREATE DATABASE inside ON (NAME = i, FILENAME = 'Backup/../inside.mdf')
SELECT rtrim(name) FROM inside.dbo.sysfiles WHERE fileid = 1
---
error 5105.16: Device activation error. The physical file name '../elsewhere.mdf' may be incorrect. The path is outside the server's data folder.
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'i'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'inside_log'.
result: :nvarchar(4000)
row: i
count: 1

