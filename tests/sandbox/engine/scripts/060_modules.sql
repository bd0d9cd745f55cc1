-- Procedures, functions, triggers, rules, defaults and user types kept in the catalogue.
=== setup
CREATE TABLE Orders (id int IDENTITY PRIMARY KEY, qty int NOT NULL)
INSERT INTO Orders (qty) VALUES (3), (5)
---
count: 2

=== a procedure with parameters, output and return status
CREATE PROCEDURE dbo.CountOrders @min int = 0, @total int OUTPUT
AS
SET NOCOUNT ON
SELECT @total = count(*) FROM Orders WHERE qty >= @min
IF @total = 0 RETURN 1
RETURN 0
---


=== 
DECLARE @n int, @rc int
EXEC @rc = CountOrders 4, @n OUTPUT
SELECT @n AS n, @rc AS rc
EXEC @rc = dbo.CountOrders @min = 10, @total = @n OUTPUT
SELECT @n AS n, @rc AS rc
EXEC CountOrders
---
status: 0
result: n:int | rc:int
row: 1 | 0
count: 1
status: 1
result: n:int | rc:int
row: 0 | 1
count: 1
error 201.16: Procedure 'CountOrders' expects parameter '@total', which was not supplied.

=== the catalogue lists modules with their text
CREATE FUNCTION dbo.Twice (@v int) RETURNS int AS BEGIN RETURN @v * 2 END
---


=== 
CREATE TRIGGER trOrders ON Orders FOR INSERT AS RETURN
---


=== 
CREATE RULE PositiveRule AS @v > 0
---


=== 
CREATE DEFAULT ZeroDefault AS 0
---


=== 
SELECT name, type, OBJECT_NAME(parent_obj) FROM sysobjects WHERE type IN ('P', 'FN', 'TR', 'R', 'D') ORDER BY name
SELECT c.name, c.isoutparam FROM syscolumns c WHERE c.id = OBJECT_ID('CountOrders') ORDER BY c.colid
SELECT c.text FROM syscomments c WHERE c.id = OBJECT_ID('PositiveRule')
EXEC sp_helptext 'Twice'
---
result: name:nvarchar(128) | type:char(2) | :nvarchar(128)
row: CountOrders | P  | NULL
row: PositiveRule | R  | NULL
row: trOrders | TR | Orders
row: Twice | FN | NULL
row: ZeroDefault | D  | NULL
count: 5
result: name:nvarchar(128) | isoutparam:int
row: @min | 0
row: @total | 1
count: 2
result: text:nvarchar(4000)
row: CREATE RULE PositiveRule AS @v > 0
count: 1
result: Text:nvarchar(255)
row: CREATE FUNCTION dbo.Twice (@v int) RETURNS int AS BEGIN RETURN @v * 2 END
count: 1
status: 0

=== drops
DROP FUNCTION dbo.Twice
DROP TRIGGER trOrders
DROP RULE PositiveRule
DROP DEFAULT ZeroDefault
DROP PROCEDURE CountOrders
DROP PROCEDURE CountOrders
SELECT count(*) FROM sysobjects WHERE type IN ('P', 'FN', 'TR', 'R', 'D')
---
error 3701.11: Cannot drop the procedure 'CountOrders', because it does not exist in the system catalog.
result: :int
row: 0
count: 1

=== user data types
EXEC sp_addtype N'zip', N'char(5)', N'NOT NULL'
CREATE TABLE Addresses (id int, code zip)
SELECT c.name, t.name, c.length, c.isnullable FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype WHERE c.id = OBJECT_ID('Addresses') ORDER BY c.colid
SELECT t.name, b.name, t.length, t.allownulls FROM systypes t LEFT JOIN systypes b ON b.xusertype = t.xtype WHERE t.xusertype > 256
INSERT INTO Addresses VALUES (1, '75001')
SELECT code FROM Addresses
EXEC sp_droptype N'zip'
DROP TABLE Addresses
EXEC sp_droptype N'zip'
SELECT count(*) FROM systypes WHERE name = 'zip'
---
info 15254: Type added.
status: 0
result: name:nvarchar(128) | name:nvarchar(128) | length:smallint | isnullable:int
row: id | int | 4 | 1
row: code | zip | 5 | 0
count: 2
result: name:nvarchar(128) | name:nvarchar(128) | length:smallint | allownulls:bit
row: zip | char | 5 | 0
count: 1
count: 1
result: code:char(5)
row: 75001
count: 1
error 15180.16: Cannot drop. The data type is being used.
info 15255: Type has been dropped.
status: 0
result: :int
row: 0
count: 1

=== insert the rows a procedure returns
CREATE PROCEDURE BigOrders @min int AS SELECT id, qty FROM Orders WHERE qty >= @min ORDER BY id
---


=== 
CREATE TABLE #big (id int, qty int)
INSERT INTO #big EXEC BigOrders 4
SELECT * FROM #big
INSERT INTO #big (id) EXEC BigOrders 0
---
count: 1
result: id:int | qty:int
row: 2 | 5
count: 1
error 213.16: Insert Error: Column name or number of supplied values does not match table definition.
info 3621: The statement has been terminated.

