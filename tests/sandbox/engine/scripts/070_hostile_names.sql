-- Names that need quoting travel through create, select, update and drop unharmed.
=== tables and columns with hostile names
CREATE TABLE [x';DROP TABLE t--] ([a]]b] int NOT NULL PRIMARY KEY, [ ] nvarchar(10) NULL, [Größe] int NULL, [nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn] int NULL)
INSERT INTO [dbo].[x';DROP TABLE t--] ([a]]b], [ ], [Größe], [nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn]) VALUES (1, N'blank', 2, 3)
UPDATE [x';DROP TABLE t--] SET [Größe] = [Größe] + 1 WHERE [a]]b] = 1
SELECT [a]]b], [ ], [Größe], [nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn] FROM [x';DROP TABLE t--]
SELECT name FROM syscolumns WHERE id = OBJECT_ID(N'[x'';DROP TABLE t--]') ORDER BY colid
SELECT OBJECT_NAME(OBJECT_ID(N'[dbo].[x'';DROP TABLE t--]'))
---
count: 1
count: 1
result: a]b:int |  :nvarchar(10) | Größe:int | nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn:int
row: 1 | blank | 3 | 3
count: 1
result: name:nvarchar(128)
row: a]b
row:  
row: Größe
row: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
count: 4
result: :nvarchar(128)
row: x';DROP TABLE t--
count: 1

=== a bracket alone and a name one character too long
CREATE TABLE [[] (c int)
INSERT INTO [[] VALUES (1)
SELECT c FROM [[]
DROP TABLE [[]
---
count: 1
result: c:int
row: 1
count: 1

=== a name one character too long stops the batch at parse time
PRINT 'never'
CREATE TABLE [nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn] (c int)
---
error 103.15: The identifier that starts with 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn' is too long. Maximum length is 128.

=== databases with hostile names
CREATE DATABASE [d';DROP DATABASE master--]
USE [d';DROP DATABASE master--]
SELECT DB_NAME()
USE master
DROP DATABASE [d';DROP DATABASE master--]
SELECT count(*) FROM sysdatabases WHERE name = 'master'
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'd';DROP DATABASE master--'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'd';DROP DATABASE master--_log'.
info 5701: Changed database context to 'd';DROP DATABASE master--'.
result: :nvarchar(128)
row: d';DROP DATABASE master--
count: 1
info 5701: Changed database context to 'master'.
info 0: Deleting database file 'database_5.mdf'.
result: :int
row: 1
count: 1

=== drop
DROP TABLE [x';DROP TABLE t--]
SELECT count(*) FROM sysobjects WHERE type = 'U'
---
result: :int
row: 0
count: 1

