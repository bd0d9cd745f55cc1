-- Catalogue queries as management tools send them.
=== setup
CREATE DATABASE cat
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'cat'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'cat_log'.

=== 
USE cat
CREATE TABLE dbo.Authors (au_id varchar(11) NOT NULL PRIMARY KEY, name nvarchar(40) NOT NULL, city char(20) NULL, royalty decimal(9,2) NULL DEFAULT 0)
CREATE TABLE Books (id int IDENTITY(100, 5) NOT NULL, au_id varchar(11) NULL REFERENCES Authors(au_id), title varchar(80) NOT NULL, price money NULL, notes text NULL)
CREATE INDEX IX_Books_title ON Books (title)
INSERT INTO Authors VALUES ('172-32-1176', N'White', 'Menlo Park', 1.5)
INSERT INTO Authors (au_id, name) VALUES ('213-46-8915', N'Green')
INSERT INTO Books (au_id, title, price) VALUES ('172-32-1176', 'Prolonged Data Deprivation', 19.99)
---
info 5701: Changed database context to 'cat'.
count: 1
count: 1
count: 1

=== databases with owners
SELECT d.name, SUSER_SNAME(d.sid), d.dbid FROM master.dbo.sysdatabases d ORDER BY d.name
---
result: name:nvarchar(128) | :nvarchar(128) | dbid:smallint
row: cat | sa | 5
row: master | sa | 1
row: model | sa | 3
row: msdb | sa | 4
row: tempdb | sa | 2
count: 5

=== user tables with owners and row counts
SELECT o.name, USER_NAME(o.uid) AS owner, i.rows FROM sysobjects o JOIN sysindexes i ON i.id = o.id AND i.indid < 2 WHERE o.type = 'U' ORDER BY o.name
SELECT o.name, USER_NAME(o.uid), o.type, CASE WHEN o.type = 'S' OR OBJECTPROPERTY(o.id, N'IsMSShipped') = 1 THEN 1 ELSE 0 END FROM sysobjects o WHERE o.type IN ('U','S') AND o.name IN ('Authors', 'sysobjects') ORDER BY o.name
---
result: name:nvarchar(128) | owner:nvarchar(256) | rows:int
row: Authors | dbo | 2
row: Books | dbo | 1
count: 2
result: name:nvarchar(128) | :nvarchar(256) | type:char(2) | :int
row: Authors | dbo | U  | 0
row: sysobjects | dbo | S  | 1
count: 2

=== columns with type names and lengths
SELECT c.name, t.name, c.length, c.prec, c.scale, c.isnullable, c.colid FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype WHERE c.id = OBJECT_ID('Authors') ORDER BY c.colid
SELECT c.name, TYPE_NAME(c.xtype), COLUMNPROPERTY(c.id, c.name, 'IsIdentity') AS ident, COLUMNPROPERTY(c.id, c.name, 'AllowsNull') AS nulls FROM syscolumns c WHERE c.id = OBJECT_ID('dbo.Books') ORDER BY c.colid
SELECT IDENT_SEED('Books'), IDENT_INCR('Books'), IDENT_CURRENT('Books')
---
result: name:nvarchar(128) | name:nvarchar(128) | length:smallint | prec:smallint | scale:int | isnullable:int | colid:smallint
row: au_id | varchar | 11 | 11 | NULL | 0 | 1
row: name | nvarchar | 80 | 40 | NULL | 0 | 2
row: city | char | 20 | 20 | NULL | 1 | 3
row: royalty | decimal | 5 | 9 | 2 | 1 | 4
count: 4
result: name:nvarchar(128) | :nvarchar(128) | ident:int | nulls:int
row: id | int | 1 | 0
row: au_id | varchar | 0 | 1
row: title | varchar | 0 | 0
row: price | money | 0 | 1
row: notes | text | 0 | 1
count: 5
result: :int | :int | :int
row: 100 | 5 | 100
count: 1

=== constraints and keys
SELECT o.name, o.xtype, OBJECT_NAME(o.parent_obj) FROM sysobjects o WHERE o.parent_obj <> 0 ORDER BY o.xtype, o.name
SELECT OBJECTPROPERTY(OBJECT_ID('Authors'), 'TableHasPrimaryKey'), OBJECTPROPERTY(OBJECT_ID('Books'), 'TableHasIdentity'), OBJECTPROPERTY(OBJECT_ID('Authors'), 'IsUserTable')
SELECT i.name, i.indid, INDEXPROPERTY(i.id, i.name, 'IsClustered') AS clust, INDEXPROPERTY(i.id, i.name, 'IsUnique') AS uniq FROM sysindexes i WHERE i.id = OBJECT_ID('Books') ORDER BY i.indid
SELECT COL_NAME(k.id, k.colid) FROM sysindexkeys k JOIN sysindexes i ON i.id = k.id AND i.indid = k.indid WHERE i.name = 'IX_Books_title'
SELECT OBJECT_NAME(r.fkeyid), OBJECT_NAME(r.rkeyid), r.keycnt FROM sysreferences r
SELECT c.text FROM syscomments c JOIN sysobjects o ON o.id = c.id WHERE o.xtype = 'D' AND o.parent_obj = OBJECT_ID('Authors')
---
result: name:nvarchar(128) | xtype:char(2) | :nvarchar(128)
row: DF__Authors__royalty__75D7833F | D  | Authors
row: FK__Books__au_id__75D7835F | F  | Books
row: PK__Authors__75D7832F | PK | Authors
count: 3
result: :int | :int | :int
row: 1 | 1 | 1
count: 1
result: name:nvarchar(128) | indid:smallint | clust:int | uniq:int
row: Books | 0 | 0 | 0
row: IX_Books_title | 2 | 0 | 0
count: 2
result: :nvarchar(128)
row: title
count: 1
result: :nvarchar(128) | :nvarchar(128) | keycnt:smallint
row: Books | Authors | 1
count: 1
result: text:nvarchar(4000)
row: (0)
count: 1

=== types, users and roles
SELECT t.name, t.xtype, t.xusertype, t.length FROM systypes t WHERE t.name IN ('sysname', 'nvarchar', 'timestamp', 'decimal', 'int') ORDER BY t.name
SELECT u.name, u.uid FROM sysusers u WHERE u.issqlrole = 1 ORDER BY u.uid
SELECT u.name, SUSER_SNAME(u.sid), u.uid FROM sysusers u WHERE u.issqlrole = 0 AND u.isapprole = 0 ORDER BY u.name
SELECT IS_SRVROLEMEMBER(N'sysadmin'), IS_SRVROLEMEMBER(N'dbcreator'), IS_MEMBER(N'db_owner'), CASE WHEN USER_NAME() = N'dbo' THEN 1 ELSE 0 END
---
result: name:nvarchar(128) | xtype:tinyint | xusertype:smallint | length:smallint
row: decimal | 106 | 106 | 17
row: int | 56 | 56 | 4
row: nvarchar | 231 | 231 | 8000
row: sysname | 231 | 256 | 256
row: timestamp | 189 | 80 | 8
count: 5
result: name:nvarchar(128) | uid:smallint
row: public | 0
row: db_owner | 16384
row: db_accessadmin | 16385
row: db_securityadmin | 16386
row: db_ddladmin | 16387
row: db_backupoperator | 16389
row: db_datareader | 16390
row: db_datawriter | 16391
row: db_denydatareader | 16392
row: db_denydatawriter | 16393
count: 10
result: name:nvarchar(128) | :nvarchar(128) | uid:smallint
row: dbo | sa | 1
row: guest | NULL | 2
row: INFORMATION_SCHEMA | NULL | 3
row: system_function_schema | NULL | 4
count: 4
result: :int | :int | :int | :int
row: 1 | 1 | 1 | 1
count: 1

=== files and properties
SELECT fileid, groupid, RTRIM(name) FROM sysfiles ORDER BY fileid
SELECT FILEGROUP_NAME(1), DB_ID('cat'), DB_NAME(1), DATABASEPROPERTYEX('cat', 'Status'), DATABASEPROPERTYEX('cat', 'Recovery'), TYPE_NAME(231)
SELECT name, number FROM master.dbo.spt_values WHERE type = 'SRV' AND number < 64 ORDER BY number
---
result: fileid:smallint | groupid:smallint | :nvarchar(4000)
row: 1 | 1 | cat
row: 2 | 0 | cat_log
count: 2
result: :nvarchar(128) | :smallint | :nvarchar(128) | :nvarchar(4000) | :nvarchar(4000) | :nvarchar(128)
row: PRIMARY | 5 | master | ONLINE | FULL | nvarchar
count: 1
result: name:nvarchar(35) | number:int
row: sysadmin | 16
row: securityadmin | 32
count: 2

=== logins
SELECT name, dbname, sysadmin FROM master..syslogins WHERE name = 'sa'
SELECT count(*) FROM master..syslogins WHERE password IS NULL AND name = 'sa'
---
result: name:nvarchar(128) | dbname:nvarchar(128) | sysadmin:int
row: sa | master | 1
count: 1
result: :int
row: 0
count: 1

