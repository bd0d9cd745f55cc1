-- User data types: sp_addtype and sp_droptype, honoured by CREATE TABLE and variables, with the rules and defaults bound to them.
=== setup
CREATE DATABASE TypesDb
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'TypesDb'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'TypesDb_log'.

=== 
USE TypesDb
EXEC sp_addtype 'Zip', 'char(5)', 'NOT NULL'
EXEC sp_addtype Amount, 'decimal(9,2)'
EXEC sp_addtype 'Zip', 'int'
EXEC sp_addtype 'Bad', 'nosuchtype'
---
info 5701: Changed database context to 'TypesDb'.
info 15254: Type added.
status: 0
info 15254: Type added.
status: 0
error 15029.16: The type 'Zip' already exists, or you do not have permission to create it.
error 15036.16: The data type 'nosuchtype' does not exist.

=== a column takes the type's nullability unless it says otherwise
CREATE TABLE Places (id int, zip Zip, other Zip NULL, price Amount)
SELECT c.name, TYPE_NAME(c.xusertype), c.length, c.xprec, c.xscale, c.isnullable FROM syscolumns c WHERE c.id = OBJECT_ID('Places') ORDER BY c.colid
INSERT INTO Places (id, other) VALUES (1, NULL)
INSERT INTO Places VALUES (1, '75001', NULL, 12.345)
SELECT zip, price FROM Places
---
result: name:nvarchar(128) | :nvarchar(128) | length:smallint | xprec:tinyint | xscale:tinyint | isnullable:int
row: id | int | 4 | 10 | 0 | 1
row: zip | Zip | 5 | 0 | 0 | 0
row: other | Zip | 5 | 0 | 0 | 1
row: price | Amount | 5 | 9 | 2 | 1
count: 4
error 515.16: Cannot insert the value NULL into column 'zip', table 'TypesDb.dbo.Places'; column does not allow nulls. INSERT fails.
info 3621: The statement has been terminated.
count: 1
result: zip:char(5) | price:decimal(9,2)
row: 75001 | 12.35
count: 1

=== variables of a user type
DECLARE @z Zip, @a Amount
SET @z = '123456'
SET @a = 1.005
SELECT @z AS z, @a AS a
---
result: z:char(5) | a:decimal(9,2)
row: 12345 | 1.01
count: 1

=== a column added later takes its type's rule and default; sp_help describes the type
CREATE RULE ShortRule AS len(@v) <= 3
---


=== 
CREATE DEFAULT AbcDefault AS 'abc'
---


=== 
EXEC sp_addtype 'Short', 'varchar(10)', 'NULL'
EXEC sp_bindrule 'ShortRule', 'Short'
EXEC sp_bindefault 'AbcDefault', 'Short'
CREATE TABLE Later (id int)
ALTER TABLE Later ADD s Short
INSERT INTO Later (id) VALUES (2)
INSERT INTO Later VALUES (3, 'abcd')
SELECT id, s FROM Later ORDER BY id
EXEC sp_help 'Short'
---
info 15254: Type added.
status: 0
info 15515: Rule bound to data type.
status: 0
info 15512: Default bound to data type.
status: 0
count: 1
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'TypesDb', table 'Later', column 's'.
info 3621: The statement has been terminated.
result: id:int | s:varchar(10)
row: 2 | abc
count: 1
result: Type_name:nvarchar(128) | Storage_type:nvarchar(128) | Length:smallint | Prec:int | Scale:int | Nullable:varchar(35) | Default_name:nvarchar(128) | Rule_name:nvarchar(128) | Collation:nvarchar(128)
row: Short | varchar | 10 | 10 | 0 | yes | AbcDefault | ShortRule | SQL_Latin1_General_CP1_CI_AS
count: 1
status: 0

=== a type in use cannot be dropped
EXEC sp_droptype 'Zip'
EXEC sp_droptype 'NoSuchType'
DROP TABLE Places
EXEC sp_droptype 'Zip'
EXEC sp_droptype 'Short'
DROP TABLE Later
EXEC sp_droptype 'Short'
SELECT name FROM systypes WHERE xusertype > 256 ORDER BY name
---
error 15180.16: Cannot drop. The data type is being used.
error 15040.16: The data type 'NoSuchType' does not exist.
info 15255: Type has been dropped.
status: 0
error 15180.16: Cannot drop. The data type is being used.
info 15255: Type has been dropped.
status: 0
result: name:nvarchar(128)
row: Amount
count: 1

