-- ALTER DATABASE on files, file groups, names, options and collation, kept in sysfiles and sysfilegroups.
=== setup
CREATE DATABASE sales
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'sales'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'sales_log'.

=== files and file groups
ALTER DATABASE sales ADD FILEGROUP archive
ALTER DATABASE sales ADD FILE (NAME = sales_arch, FILENAME = 'sales_arch.ndf', SIZE = 2MB, MAXSIZE = 10MB, FILEGROWTH = 1MB) TO FILEGROUP archive
ALTER DATABASE sales ADD LOG FILE (NAME = sales_log2, FILENAME = 'sales_log2.ldf')
ALTER DATABASE sales MODIFY FILE (NAME = sales_arch, SIZE = 4MB)
SELECT f.fileid, rtrim(f.name), f.size, f.maxsize, f.growth, f.status & 1048640, g.groupname FROM sales.dbo.sysfiles f LEFT JOIN sales.dbo.sysfilegroups g ON g.groupid = f.groupid ORDER BY f.fileid
SELECT groupid, groupname FROM sales.dbo.sysfilegroups ORDER BY groupid
---
info 0: Extending database by 2.00 MB on disk 'sales_arch'.
info 0: Extending database by 1.00 MB on disk 'sales_log2'.
result: fileid:smallint | :nvarchar(4000) | size:int | maxsize:int | growth:int | :int | groupname:nvarchar(128)
row: 1 | sales | 128 | -1 | 10 | 1048576 | PRIMARY
row: 2 | sales_log | 64 | -1 | 10 | 1048640 | NULL
row: 3 | sales_arch | 512 | 1280 | 128 | 0 | archive
row: 4 | sales_log2 | 128 | -1 | 10 | 1048640 | NULL
count: 4
result: groupid:smallint | groupname:nvarchar(128)
row: 1 | PRIMARY
row: 2 | archive
count: 2

=== file errors
ALTER DATABASE sales ADD FILE (NAME = sales_arch, FILENAME = 'other.ndf')
ALTER DATABASE sales ADD FILE (NAME = more, FILENAME = 'sales_arch.ndf')
ALTER DATABASE sales ADD FILE (NAME = more, FILENAME = '/var/tmp/more.ndf')
ALTER DATABASE sales ADD FILE (NAME = more, FILENAME = 'more.ndf') TO FILEGROUP nosuch
ALTER DATABASE sales MODIFY FILE (NAME = sales_arch, SIZE = 1MB)
ALTER DATABASE sales MODIFY FILE (NAME = nosuch, SIZE = 10MB)
ALTER DATABASE sales REMOVE FILE sales
ALTER DATABASE sales REMOVE FILEGROUP archive
ALTER DATABASE sales ADD FILEGROUP archive
ALTER DATABASE nosuch ADD FILEGROUP x
---
error 1828.16: The file named 'sales_arch' is already in use. Choose another name.
error 5170.16: Cannot create file 'sales_arch.ndf' because it already exists.
error 5105.16: Device activation error. The physical file name '/var/tmp/more.ndf' may be incorrect. The path is outside the server's data folder.
error 5043.16: The filegroup 'nosuch' cannot be found in sysfilegroups.
error 5039.16: MODIFY FILE failed. Specified size is less than current size.
error 5041.16: MODIFY FILE failed. File 'nosuch' does not exist.
error 5020.16: The primary data or log file cannot be removed from a database.
error 5042.16: The filegroup 'archive' cannot be removed because it is not empty.
error 5035.16: Filegroup 'archive' already exists in this database.
error 911.16: Could not locate entry in sysdatabases for database 'nosuch'. No entry found with that name. Make sure that the name is entered correctly.

=== removing
ALTER DATABASE sales REMOVE FILE sales_arch
ALTER DATABASE sales REMOVE FILE sales_log2
ALTER DATABASE sales REMOVE FILEGROUP archive
SELECT count(*) FROM sales.dbo.sysfiles
SELECT count(*) FROM sales.dbo.sysfilegroups
---
info 0: The file 'sales_arch' has been removed.
info 0: The file 'sales_log2' has been removed.
info 0: The filegroup 'archive' has been removed.
result: :int
row: 2
count: 1
result: :int
row: 1
count: 1

=== options
ALTER DATABASE sales SET RECOVERY SIMPLE
ALTER DATABASE sales SET AUTO_SHRINK ON, ANSI_NULLS ON
ALTER DATABASE sales SET READ_ONLY
SELECT DATABASEPROPERTYEX('sales', 'Recovery'), DATABASEPROPERTYEX('sales', 'IsAutoShrink'), DATABASEPROPERTYEX('sales', 'IsAnsiNullsEnabled'), DATABASEPROPERTYEX('sales', 'Updateability'), DATABASEPROPERTYEX('sales', 'UserAccess')
ALTER DATABASE sales SET RECOVERY BULK_LOGGED, AUTO_SHRINK OFF, READ_WRITE
ALTER DATABASE sales SET SINGLE_USER WITH ROLLBACK IMMEDIATE
SELECT DATABASEPROPERTYEX('sales', 'Recovery'), DATABASEPROPERTYEX('sales', 'IsAutoShrink'), DATABASEPROPERTYEX('sales', 'Updateability'), DATABASEPROPERTYEX('sales', 'UserAccess')
ALTER DATABASE sales SET MULTI_USER
ALTER DATABASE sales SET NO_SUCH_OPTION ON
---
result: :nvarchar(4000) | :int | :int | :nvarchar(4000) | :nvarchar(4000)
row: SIMPLE | 1 | 1 | READ_ONLY | MULTI_USER
count: 1
result: :nvarchar(4000) | :int | :nvarchar(4000) | :nvarchar(4000)
row: BULK_LOGGED | 0 | READ_WRITE | SINGLE_USER
count: 1
error 102.15: Incorrect syntax near 'NO_SUCH_OPTION'.

=== collation
ALTER DATABASE sales COLLATE Latin1_General_CS_AS
USE sales
SELECT DATABASEPROPERTYEX('sales', 'Collation')
USE master
ALTER DATABASE sales COLLATE No_Such_Collation
SELECT name FROM ::fn_helpcollations() WHERE name LIKE 'SQL_Latin1%' ORDER BY name
---
info 5701: Changed database context to 'sales'.
result: :nvarchar(4000)
row: Latin1_General_CS_AS
count: 1
info 5701: Changed database context to 'master'.
error 448.16: Invalid collation 'No_Such_Collation'.
result: name:nvarchar(4000)
row: SQL_Latin1_General_CP1_CI_AI
row: SQL_Latin1_General_CP1_CI_AS
row: SQL_Latin1_General_CP1_CS_AS
row: SQL_Latin1_General_CP850_BIN
count: 4

=== renaming
ALTER DATABASE sales MODIFY NAME = revenue
SELECT name FROM master.dbo.sysdatabases WHERE dbid > 4
ALTER DATABASE master MODIFY NAME = other
ALTER DATABASE revenue MODIFY NAME = tempdb
SELECT DB_ID('sales'), DB_ID('revenue')
---
info 0: The database name 'revenue' has been set.
result: name:nvarchar(128)
row: revenue
count: 1
error 15227.16: The database 'master' cannot be renamed.
error 1801.16: Database 'tempdb' already exists.
result: :smallint | :smallint
row: NULL | 5
count: 1

=== a renamed database is reached by its new name after its old one was used
CREATE DATABASE oldname
SELECT count(*) FROM oldname.dbo.sysfiles
ALTER DATABASE oldname MODIFY NAME = newname
SELECT count(*) FROM newname.dbo.sysfiles
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'oldname'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'oldname_log'.
result: :int
row: 2
count: 1
info 0: The database name 'newname' has been set.
result: :int
row: 2
count: 1

