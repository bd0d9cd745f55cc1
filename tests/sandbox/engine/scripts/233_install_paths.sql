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

=== paths that climb out of the folder, absolute paths and another machine's paths are refused
DECLARE @dir nvarchar(520)
SELECT @dir = SUBSTRING(filename, 1, CHARINDEX(N'master.mdf', LOWER(filename)) - 1) FROM master.dbo.sysaltfiles WHERE dbid = 1 AND fileid = 1
EXECUTE (N'CREATE DATABASE Evil1 ON (NAME = Evil1, FILENAME = N''' + @dir + N'../evil1.mdf'')')
EXECUTE (N'CREATE DATABASE Evil2 ON (NAME = Evil2, FILENAME = N''/tmp/evil2.mdf'')')
EXECUTE (N'CREATE DATABASE Evil3 ON (NAME = Evil3, FILENAME = N''C:\Program Files\Data\evil3.mdf'')')
SELECT COUNT(*) AS created FROM master..sysdatabases WHERE name LIKE 'Evil%'
---
