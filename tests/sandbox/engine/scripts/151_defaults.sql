-- Defaults: CREATE DEFAULT, binding to columns and user types, applied when a value is left out, unbinding and DROP DEFAULT.
=== setup
CREATE DATABASE DefaultsDb
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'DefaultsDb'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'DefaultsDb_log'.

=== 
USE DefaultsDb
CREATE TABLE Items (id int IDENTITY PRIMARY KEY, qty int NULL, label varchar(20) NULL, made datetime NULL, kind char(1) NULL DEFAULT 'x')
---
info 5701: Changed database context to 'DefaultsDb'.

=== 
CREATE DEFAULT ZeroDefault AS 0
---


=== 
CREATE DEFAULT LabelDefault AS 'n' + 'one'
---


=== a default is a constant expression
CREATE DEFAULT ColumnDefault AS qty + 1
---
error 128.15: The name 'qty' is not permitted in this context. Only constants, expressions, or variables allowed here. Column names are not permitted.

=== 
CREATE DEFAULT VariableDefault AS @v
---
error 128.15: The name '@v' is not permitted in this context. Only constants, expressions, or variables allowed here. Column names are not permitted.

=== bound defaults fill columns left out, DEFAULT VALUES and the DEFAULT keyword
EXEC sp_bindefault 'ZeroDefault', 'Items.qty'
EXEC sp_bindefault LabelDefault, 'Items.label'
INSERT INTO Items (made) VALUES (NULL)
INSERT INTO Items DEFAULT VALUES
INSERT INTO Items (qty, label) VALUES (DEFAULT, DEFAULT)
INSERT INTO Items (qty, label) VALUES (7, NULL)
SELECT id, qty, label, kind FROM Items ORDER BY id
SELECT c.name, OBJECT_NAME(c.cdefault) FROM syscolumns c WHERE c.id = OBJECT_ID('Items') ORDER BY c.colid
---
info 15511: Default bound to column.
status: 0
info 15511: Default bound to column.
status: 0
count: 1
count: 1
count: 1
count: 1
result: id:int | qty:int | label:varchar(20) | kind:char(1)
row: 1 | 0 | none | x
row: 2 | 0 | none | x
row: 3 | 0 | none | x
row: 4 | 7 | NULL | x
count: 4
result: name:nvarchar(128) | :nvarchar(128)
row: id | NULL
row: qty | ZeroDefault
row: label | LabelDefault
row: made | NULL
row: kind | DF__Items__kind__{any}
count: 5

=== binding errors
EXEC sp_bindefault 'NoSuch', 'Items.qty'
EXEC sp_bindefault 'ZeroDefault', 'Items.kind'
EXEC sp_bindefault 'ZeroDefault', 'Items.id'
EXEC sp_bindefault 'ZeroDefault', 'Items.nothing'
EXEC sp_unbindefault 'Items.made'
EXEC sp_unbindefault 'Items.kind'
---
error 15016.16: The default 'NoSuch' does not exist.
error 15103.16: Cannot bind a default to a column created with or altered to have a default value.
error 15102.16: Cannot bind a default to an identity column.
error 15148.16: The data type or table column 'Items.nothing' does not exist or you do not have permission.
error 15236.16: Column 'Items.made' has no default.
error 15049.11: Cannot unbind from 'Items.kind'. Use ALTER TABLE DROP CONSTRAINT.

=== a bound default cannot be dropped; a DEFAULT constraint is not dropped by DROP DEFAULT
DROP DEFAULT ZeroDefault
DECLARE @name sysname
SELECT @name = name FROM sysobjects WHERE xtype = 'D' AND parent_obj = OBJECT_ID('Items')
EXEC ('DROP DEFAULT ' + @name)
---
error 3716.16: The default 'ZeroDefault' cannot be dropped because it is bound to one or more column.
count: 1
error 3717.16: Cannot drop a default constraint by DROP DEFAULT statement. Use ALTER TABLE to drop a constraint default.

=== unbinding
EXEC sp_unbindefault 'Items.qty'
INSERT INTO Items (made) VALUES (NULL)
SELECT qty, label FROM Items WHERE id = 5
DROP DEFAULT ZeroDefault
---
info 15519: Default unbound from table column.
status: 0
count: 1
result: qty:int | label:varchar(20)
row: NULL | none
count: 1

=== defaults bound to a user type: new columns take them, existing ones unless futureonly
EXEC sp_addtype 'Flag', 'char(1)', 'NOT NULL'
---
info 15254: Type added.
status: 0

=== 
CREATE DEFAULT YesDefault AS 'Y'
---


=== 
CREATE TABLE Old (id int, f Flag)
EXEC sp_bindefault 'YesDefault', 'Flag', 'futureonly'
CREATE TABLE New (id int, f Flag)
INSERT INTO New (id) VALUES (1)
SELECT id, f FROM New
INSERT INTO Old (id) VALUES (1)
EXEC sp_bindefault 'YesDefault', 'Flag'
INSERT INTO Old (id) VALUES (2)
SELECT id, f FROM Old
---
info 15512: Default bound to data type.
status: 0
count: 1
result: id:int | f:char(1)
row: 1 | Y
count: 1
error 515.16: Cannot insert the value NULL into column 'f', table 'DefaultsDb.dbo.Old'; column does not allow nulls. INSERT fails.
info 3621: The statement has been terminated.
info 15512: Default bound to data type.
info 15513: The new default has been bound to columns(s) of the specified user data type.
status: 0
count: 1
result: id:int | f:char(1)
row: 2 | Y
count: 1

=== 
EXEC sp_unbindefault 'Flag'
INSERT INTO New (id) VALUES (2)
SELECT t.name, t.tdefault FROM systypes t WHERE t.name = 'Flag'
---
info 15520: Default unbound from data type.
info 15521: Columns of the specified user data type had their defaults unbound.
status: 0
error 515.16: Cannot insert the value NULL into column 'f', table 'DefaultsDb.dbo.New'; column does not allow nulls. INSERT fails.
info 3621: The statement has been terminated.
result: name:nvarchar(128) | tdefault:int
row: Flag | 0
count: 1

