-- ALTER TABLE, indexes, views, sp_rename and databases.
=== setup
CREATE TABLE Parts (id int IDENTITY PRIMARY KEY, name varchar(20) NOT NULL, qty int NULL)
INSERT INTO Parts (name, qty) VALUES ('bolt', 5), ('nut', NULL)
CREATE TABLE Uses (part int NOT NULL REFERENCES Parts(id), what varchar(10) NOT NULL)
INSERT INTO Uses VALUES (1, 'frame')
---
count: 2
count: 1

=== add columns, keeping the data
ALTER TABLE Parts ADD price money NULL, added datetime NOT NULL CONSTRAINT DF_Parts_added DEFAULT '2024-01-01'
SELECT id, name, qty, price, added FROM Parts ORDER BY id
SELECT c.name, c.colid FROM syscolumns c WHERE c.id = OBJECT_ID('Parts') ORDER BY c.colid
INSERT INTO Parts (name) VALUES ('washer')
SELECT i.rows FROM sysindexes i WHERE i.id = OBJECT_ID('Parts') AND i.indid < 2
INSERT INTO Uses VALUES (3, 'seal')
---
result: id:int | name:varchar(20) | qty:int | price:money | added:datetime
row: 1 | bolt | 5 | NULL | 2024-01-01 00:00:00.000
row: 2 | nut | NULL | NULL | 2024-01-01 00:00:00.000
count: 2
result: name:nvarchar(128) | colid:smallint
row: id | 1
row: name | 2
row: qty | 3
row: price | 4
row: added | 5
count: 5
count: 1
result: rows:int
row: 3
count: 1
count: 1

=== a NOT NULL column without a default cannot be added to rows
ALTER TABLE Parts ADD code char(3) NOT NULL
---
error 4901.16: ALTER TABLE only allows columns to be added that can contain nulls or have a DEFAULT definition specified. Column 'code' cannot be added to table 'Parts' because it does not allow nulls and does not specify a DEFAULT definition.

=== add and drop constraints
ALTER TABLE Parts ADD CONSTRAINT CK_Parts_qty CHECK (qty >= 0)
UPDATE Parts SET qty = -1 WHERE id = 1
ALTER TABLE Parts DROP CONSTRAINT CK_Parts_qty
UPDATE Parts SET qty = -1 WHERE id = 1
ALTER TABLE Parts DROP CONSTRAINT no_such
---
error 547.16: UPDATE statement conflicted with TABLE CHECK constraint 'CK_Parts_qty'. The conflict occurred in database 'master', table 'Parts'.
info 3621: The statement has been terminated.
count: 1
error 3728.16: 'no_such' is not a constraint.

=== alter a column's type and nullability
ALTER TABLE Parts ALTER COLUMN name varchar(40) NOT NULL
ALTER TABLE Parts ALTER COLUMN qty bigint NULL
SELECT c.name, TYPE_NAME(c.xtype), c.length, c.isnullable FROM syscolumns c WHERE c.id = OBJECT_ID('Parts') AND c.name IN ('name', 'qty') ORDER BY c.colid
SELECT name, qty FROM Parts ORDER BY id
SELECT count(*) FROM Uses
---
result: name:nvarchar(128) | :nvarchar(128) | length:smallint | isnullable:int
row: name | varchar | 40 | 0
row: qty | bigint | 8 | 1
count: 2
result: name:varchar(40) | qty:bigint
row: bolt | -1
row: nut | NULL
row: washer | NULL
count: 3
result: :int
row: 2
count: 1

=== drop a column used by a constraint, then one that is free
ALTER TABLE Parts DROP COLUMN added
ALTER TABLE Parts DROP CONSTRAINT DF_Parts_added
ALTER TABLE Parts DROP COLUMN added
SELECT * FROM Parts WHERE id = 1
---
error 4922.16: ALTER TABLE DROP COLUMN added failed because one or more objects access this column.
result: id:int | name:varchar(40) | qty:bigint | price:money
row: 1 | bolt | -1 | NULL
count: 1

=== indexes
CREATE UNIQUE INDEX IX_Parts_name ON Parts (name)
INSERT INTO Parts (name) VALUES ('BOLT')
CREATE INDEX IX_Parts_name ON Parts (qty)
DROP INDEX Parts.IX_Parts_name
DROP INDEX Parts.IX_Parts_name
SELECT name FROM sysindexes WHERE id = OBJECT_ID('Parts') ORDER BY indid
---
error 2601.14: Cannot insert duplicate key row in object 'Parts' with unique index 'IX_Parts_name'.
info 3621: The statement has been terminated.
error 1913.16: There is already an index on table 'Parts' named 'IX_Parts_name'.
error 3703.11: Cannot drop the index 'Parts.IX_Parts_name', because it does not exist in the system catalog.
result: name:nvarchar(128)
row: PK__Parts__75D7832F
count: 1

=== views
CREATE VIEW dbo.PartUses AS SELECT p.name, u.what FROM Parts p JOIN Uses u ON u.part = p.id
---


=== 
SELECT * FROM PartUses ORDER BY name
SELECT o.type, c.text FROM sysobjects o JOIN syscomments c ON c.id = o.id WHERE o.name = 'PartUses'
SELECT c.name, TYPE_NAME(c.xtype), c.length FROM syscolumns c WHERE c.id = OBJECT_ID('PartUses') ORDER BY c.colid
DROP VIEW PartUses
DROP VIEW PartUses
---
result: name:varchar(40) | what:varchar(10)
row: bolt | frame
row: washer | seal
count: 2
result: type:char(2) | text:nvarchar(4000)
row: V  | CREATE VIEW dbo.PartUses AS SELECT p.name, u.what FROM Parts p JOIN Uses u ON u.part = p.id
count: 1
result: name:nvarchar(128) | :nvarchar(128) | length:smallint
row: name | varchar | 40
row: what | varchar | 10
count: 2
error 3701.11: Cannot drop the view 'PartUses', because it does not exist in the system catalog.

=== a view must start its batch
PRINT 'x'
CREATE VIEW v2 AS SELECT 1 AS one
---
error 111.15: 'CREATE VIEW' must be the first statement in a query batch.

=== rename a table and a column
EXEC sp_rename 'Uses', 'PartUse'
EXEC sp_rename 'PartUse.what', 'purpose', 'COLUMN'
SELECT part, purpose FROM PartUse
SELECT name FROM sysobjects WHERE name IN ('Uses', 'PartUse')
INSERT INTO PartUse VALUES (42, 'nothing')
---
info 15477: Caution: Changing any part of an object name could break scripts and stored procedures.
info 15502: The object was renamed to 'PartUse'.
status: 0
info 15477: Caution: Changing any part of an object name could break scripts and stored procedures.
info 15501: The COLUMN was renamed to 'purpose'.
status: 0
result: part:int | purpose:varchar(10)
row: 1 | frame
row: 3 | seal
count: 2
result: name:nvarchar(128)
row: PartUse
count: 1
error 547.16: INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK__Uses__part__75D7834F'. The conflict occurred in database 'master', table 'Parts', column 'id'.
info 3621: The statement has been terminated.

=== databases
CREATE DATABASE [a]]b] ON PRIMARY (NAME = ab_data, FILENAME = 'ab.mdf', SIZE = 2MB) LOG ON (NAME = ab_log, FILENAME = 'ab_log.ldf')
CREATE DATABASE [a]]b]
SELECT name FROM master.dbo.sysdatabases WHERE name = 'a]b'
CREATE DATABASE evil ON (NAME = e, FILENAME = '/etc/evil.mdf')
DROP DATABASE [a]]b]
DROP DATABASE [a]]b]
DROP DATABASE master
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'ab_data'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'ab_log'.
error 1801.16: Database 'a]b' already exists.
result: name:nvarchar(128)
row: a]b
count: 1
error 5105.16: Device activation error. The physical file name '/etc/evil.mdf' may be incorrect. The path is outside the server's data folder.
info 0: Deleting database file 'ab.mdf'.
error 3701.11: Cannot drop the database 'a]b', because it does not exist in the system catalog.
error 3708.16: Cannot drop the database 'master' because it is a system database.


=== a table rebuilt under its views keeps them working
CREATE TABLE Rebuilt (a int, b decimal(9,2))
INSERT Rebuilt VALUES (1, 2.50)
EXEC ('CREATE VIEW RebuiltView AS SELECT a, b FROM Rebuilt')
ALTER TABLE Rebuilt ALTER COLUMN a bigint
ALTER TABLE Rebuilt ADD c int NULL
SELECT a, b FROM RebuiltView
DROP VIEW RebuiltView
DROP TABLE Rebuilt
---
count: 1
result: a:bigint | b:decimal(9,2)
row: 1 | 2.50
count: 1
