-- sp_columns and sp_tables in their ODBC shapes, and sp_depends over sysdepends.
=== setup
CREATE DATABASE CatDb
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'CatDb'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'CatDb_log'.

=== 
USE CatDb
CREATE TABLE Parts (id int IDENTITY PRIMARY KEY, name varchar(30) NOT NULL, title nvarchar(20) NULL, price money NULL DEFAULT 0, weight decimal(7,3) NULL, made datetime NULL, flag bit NOT NULL, big bigint NULL, ratio float NULL, guid uniqueidentifier NULL, notes text NULL)
---
info 5701: Changed database context to 'CatDb'.

=== 
CREATE VIEW PartNames AS SELECT id, name FROM Parts
---


=== sp_columns describes every column
EXEC sp_columns 'Parts'
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | DATA_TYPE:smallint | TYPE_NAME:nvarchar(128) | PRECISION:int | LENGTH:int | SCALE:smallint | RADIX:smallint | NULLABLE:smallint | REMARKS:varchar(254) | COLUMN_DEF:nvarchar(4000) | SQL_DATA_TYPE:smallint | SQL_DATETIME_SUB:smallint | CHAR_OCTET_LENGTH:int | ORDINAL_POSITION:int | IS_NULLABLE:varchar(254) | SS_DATA_TYPE:tinyint
row: CatDb | dbo | Parts | id | 4 | int identity | 10 | 4 | 0 | 10 | 0 | NULL | NULL | 4 | NULL | NULL | 1 | NO | 56
row: CatDb | dbo | Parts | name | 12 | varchar | 30 | 30 | NULL | NULL | 0 | NULL | NULL | 12 | NULL | 30 | 2 | NO | 39
row: CatDb | dbo | Parts | title | -9 | nvarchar | 20 | 40 | NULL | NULL | 1 | NULL | NULL | -9 | NULL | 40 | 3 | YES | 39
row: CatDb | dbo | Parts | price | 3 | money | 19 | 21 | 4 | 10 | 1 | NULL | (0) | 3 | NULL | NULL | 4 | YES | 110
row: CatDb | dbo | Parts | weight | 3 | decimal | 7 | 9 | 3 | 10 | 1 | NULL | NULL | 3 | NULL | NULL | 5 | YES | 106
row: CatDb | dbo | Parts | made | 11 | datetime | 23 | 16 | 3 | NULL | 1 | NULL | NULL | 9 | 3 | NULL | 6 | YES | 111
row: CatDb | dbo | Parts | flag | -7 | bit | 1 | 1 | 0 | NULL | 0 | NULL | NULL | -7 | NULL | NULL | 7 | NO | 50
row: CatDb | dbo | Parts | big | -5 | bigint | 19 | 8 | 0 | 10 | 1 | NULL | NULL | -5 | NULL | NULL | 8 | YES | 108
row: CatDb | dbo | Parts | ratio | 6 | float | 15 | 8 | NULL | 10 | 1 | NULL | NULL | 6 | NULL | NULL | 9 | YES | 109
row: CatDb | dbo | Parts | guid | -11 | uniqueidentifier | 36 | 16 | NULL | NULL | 1 | NULL | NULL | -11 | NULL | NULL | 10 | YES | 0
row: CatDb | dbo | Parts | notes | -1 | text | 2147483647 | 2147483647 | NULL | NULL | 1 | NULL | NULL | -1 | NULL | 2147483647 | 11 | YES | 35
count: 11
status: 0

=== sp_columns with patterns, and a qualifier of another database
EXEC sp_columns @table_name = 'Part%', @column_name = 'n%'
EXEC sp_columns 'Parts', 'dbo', 'master'
EXEC sp_columns 'Parts', @column_name = 'made', @ODBCVer = 3
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | DATA_TYPE:smallint | TYPE_NAME:nvarchar(128) | PRECISION:int | LENGTH:int | SCALE:smallint | RADIX:smallint | NULLABLE:smallint | REMARKS:varchar(254) | COLUMN_DEF:nvarchar(4000) | SQL_DATA_TYPE:smallint | SQL_DATETIME_SUB:smallint | CHAR_OCTET_LENGTH:int | ORDINAL_POSITION:int | IS_NULLABLE:varchar(254) | SS_DATA_TYPE:tinyint
row: CatDb | dbo | PartNames | name | 12 | varchar | 30 | 30 | NULL | NULL | 0 | NULL | NULL | 12 | NULL | 30 | 2 | NO | 39
row: CatDb | dbo | Parts | name | 12 | varchar | 30 | 30 | NULL | NULL | 0 | NULL | NULL | 12 | NULL | 30 | 2 | NO | 39
row: CatDb | dbo | Parts | notes | -1 | text | 2147483647 | 2147483647 | NULL | NULL | 1 | NULL | NULL | -1 | NULL | 2147483647 | 11 | YES | 35
count: 3
status: 0
error 15250.16: The database name component of the object qualifier must be the name of the current database.
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | DATA_TYPE:smallint | TYPE_NAME:nvarchar(128) | PRECISION:int | LENGTH:int | SCALE:smallint | RADIX:smallint | NULLABLE:smallint | REMARKS:varchar(254) | COLUMN_DEF:nvarchar(4000) | SQL_DATA_TYPE:smallint | SQL_DATETIME_SUB:smallint | CHAR_OCTET_LENGTH:int | ORDINAL_POSITION:int | IS_NULLABLE:varchar(254) | SS_DATA_TYPE:tinyint
row: CatDb | dbo | Parts | made | 93 | datetime | 23 | 16 | 3 | NULL | 1 | NULL | NULL | 9 | 3 | NULL | 6 | YES | 111
count: 1
status: 0

=== sp_tables
EXEC sp_tables @table_type = '''TABLE'', ''VIEW'''
EXEC sp_tables 'Part_'
EXEC sp_tables 'sysobjects'
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | TABLE_TYPE:varchar(32) | REMARKS:varchar(254)
row: CatDb | dbo | Parts | TABLE | NULL
row: CatDb | dbo | PartNames | VIEW | NULL
row: CatDb | dbo | sysconstraints | VIEW | NULL
count: 3
status: 0
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | TABLE_TYPE:varchar(32) | REMARKS:varchar(254)
row: CatDb | dbo | Parts | TABLE | NULL
count: 1
status: 0
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | TABLE_TYPE:varchar(32) | REMARKS:varchar(254)
row: CatDb | dbo | sysobjects | SYSTEM TABLE | NULL
count: 1
status: 0

=== sp_depends on a table a view reads, the view, and a missing object
EXEC sp_depends 'Parts'
EXEC sp_depends 'PartNames'
EXEC sp_depends 'Nothing'
---
info 15460: In the current database, the specified object is referenced by the following:
result: name:nvarchar(257) | type:nvarchar(16)
row: dbo.PartNames | view
count: 1
status: 0
info 15459: In the current database, the specified object references the following:
result: name:nvarchar(257) | type:nvarchar(16) | updated:nvarchar(7) | selected:nvarchar(8) | column:nvarchar(128)
row: dbo.Parts | user table | no | yes | id
row: dbo.Parts | user table | no | yes | name
count: 2
status: 0
error 15009.16: The object 'Nothing' does not exist in database 'CatDb'.

