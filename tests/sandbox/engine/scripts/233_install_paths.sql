-- An install script's way to place a new database beside master: the folder of master's own file
-- from sysaltfiles, then CREATE DATABASE there. The files land inside the instance folder; names
-- that would leave it are refused.
=== setup
SET NOCOUNT ON
---


=== the new database's files sit beside master's
DECLARE @device_directory nvarchar(520)
SELECT @device_directory = SUBSTRING(filename, 1, CHARINDEX(N'master.mdf', LOWER(filename)) - 1) FROM master.dbo.sysaltfiles WHERE dbid = 1 AND fileid = 1
EXECUTE (N'CREATE DATABASE Northwind ON PRIMARY (NAME = N''Northwind'', FILENAME = N''' + @device_directory + N'northwnd.mdf'')
          LOG ON (NAME = N''Northwind_log'', FILENAME = N''' + @device_directory + N'northwnd.ldf'')')
SELECT a.fileid, a.name, SUBSTRING(a.filename, LEN(@device_directory) + 1, 100) AS file_name,
       CASE WHEN a.filename LIKE REPLACE(@device_directory, '[', '[[]') + '%' THEN 'inside' ELSE 'outside' END AS place
FROM master..sysaltfiles a JOIN master..sysdatabases d ON d.dbid = a.dbid WHERE d.name = 'Northwind' ORDER BY a.fileid
SELECT COUNT(*) AS master_files FROM master..sysaltfiles WHERE dbid = 1
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'Northwind'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'Northwind_log'.
result: fileid:smallint | name:nchar(128) | file_name:nvarchar(4000) | place:varchar(7)
row: 1 | Northwind | northwnd.mdf | inside
row: 2 | Northwind_log | northwnd_log.ldf | inside
result: master_files:int
row: 2

=== paths that climb out of the folder, absolute paths and another machine's paths are refused
DECLARE @dir nvarchar(520)
SELECT @dir = SUBSTRING(filename, 1, CHARINDEX(N'master.mdf', LOWER(filename)) - 1) FROM master.dbo.sysaltfiles WHERE dbid = 1 AND fileid = 1
EXECUTE (N'CREATE DATABASE Evil1 ON (NAME = Evil1, FILENAME = N''' + @dir + N'../evil1.mdf'')')
EXECUTE (N'CREATE DATABASE Evil2 ON (NAME = Evil2, FILENAME = N''/tmp/evil2.mdf'')')
EXECUTE (N'CREATE DATABASE Evil3 ON (NAME = Evil3, FILENAME = N''C:\Program Files\Data\evil3.mdf'')')
SELECT COUNT(*) AS created FROM master..sysdatabases WHERE name LIKE 'Evil%'
---
error 5105.16: Device activation error. The physical file name '{any}/instance/../evil1.mdf' may be incorrect. The path is outside the server's data folder.
error 5105.16: Device activation error. The physical file name '/tmp/evil2.mdf' may be incorrect. The path is outside the server's data folder.
error 5105.16: Device activation error. The physical file name 'C:\Program Files\Data\evil3.mdf' may be incorrect. The path is outside the server's data folder.
result: created:int
row: 0

=== a hostile database name makes no path of its own: its files stay in the instance folder
CREATE DATABASE [../../escape]
CREATE DATABASE [a/b\c]
SELECT d.name, CASE WHEN a.filename LIKE REPLACE(m.dir, '[', '[[]') + '%' AND CHARINDEX('..', SUBSTRING(a.filename, LEN(m.dir) + 1, 260)) = 0
                    AND CHARINDEX('/', SUBSTRING(a.filename, LEN(m.dir) + 1, 260)) = 0 THEN 'inside' ELSE a.filename END AS place
FROM master..sysaltfiles a JOIN master..sysdatabases d ON d.dbid = a.dbid
CROSS JOIN (SELECT SUBSTRING(filename, 1, CHARINDEX(N'master.mdf', LOWER(filename)) - 1) AS dir FROM master.dbo.sysaltfiles WHERE dbid = 1 AND fileid = 1) m
WHERE d.name IN ('../../escape', 'a/b\c') ORDER BY d.name, a.fileid
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk '../../escape'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk '../../escape_log'.
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'a/b\c'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'a/b\c_log'.
result: name:nvarchar(128) | place:varchar(6)
row: ../../escape | inside
row: ../../escape | inside
row: a/b\c | inside
row: a/b\c | inside

