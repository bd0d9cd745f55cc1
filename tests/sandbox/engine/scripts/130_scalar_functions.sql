-- Scalar user-defined functions: calls in every place an expression goes, typed results, errors.
=== setup
CREATE TABLE Prices (id int PRIMARY KEY, item varchar(20) NOT NULL, price decimal(9,2) NOT NULL, qty int NOT NULL)
INSERT INTO Prices VALUES (1, 'bolt', 2.50, 4), (2, 'nut', 0.75, 10), (3, 'gear', 12.00, 1)
---
count: 3

=== 
CREATE FUNCTION dbo.LineTotal (@price decimal(9,2), @qty int)
RETURNS decimal(9,2)
AS
BEGIN
    DECLARE @t decimal(9,2)
    SET @t = @price * @qty
    RETURN @t
END
---


=== 
CREATE FUNCTION dbo.Label (@item varchar(20), @qty int) RETURNS varchar(40) WITH SCHEMABINDING
AS BEGIN
    IF @qty > 1
        RETURN @item + 's'
    RETURN @item
END
---


=== in the select list, WHERE and ORDER BY, typed as declared
SELECT id, dbo.LineTotal(price, qty) AS total, dbo.Label(item, qty) AS label FROM Prices
WHERE dbo.LineTotal(price, qty) > 7.00 ORDER BY dbo.LineTotal(price, qty) DESC
---
result: id:int | total:decimal(9,2) | label:varchar(40)
row: 3 | 12.00 | gear
row: 1 | 10.00 | bolts
row: 2 | 7.50 | nuts
count: 3

=== assigned to a variable, three-part name, nested in arithmetic
DECLARE @v decimal(9,2)
SET @v = dbo.LineTotal(1.25, 3)
SELECT @v AS v, dbo.LineTotal(@v, 2) + 1 AS nested, master.dbo.LineTotal(1, 1) AS other
---
result: v:decimal(9,2) | nested:decimal(10,2) | other:decimal(9,2)
row: 3.75 | 8.50 | 1.00
count: 1

=== called from a procedure and from another function, @@NESTLEVEL shared
CREATE FUNCTION dbo.Level () RETURNS int AS BEGIN RETURN @@NESTLEVEL END
---


=== 
CREATE FUNCTION dbo.Twice (@v int) RETURNS int AS BEGIN RETURN dbo.Level() * 100 + @v * 2 END
---


=== 
CREATE PROCEDURE ShowLevels AS SELECT @@NESTLEVEL AS proc_level, dbo.Level() AS function_level, dbo.Twice(5) AS nested
---


=== 
SELECT @@NESTLEVEL AS batch_level, dbo.Level() AS function_level
EXEC ShowLevels
---
result: batch_level:int | function_level:int
row: 0 | 1
count: 1
result: proc_level:int | function_level:int | nested:int
row: 1 | 2 | 310
count: 1
status: 0

=== the function reads tables; NULL arguments
CREATE FUNCTION dbo.Stock (@item varchar(20)) RETURNS int AS
BEGIN
    DECLARE @q int
    SELECT @q = qty FROM Prices WHERE item = @item
    RETURN @q
END
---


=== 
SELECT dbo.Stock('nut') AS nut, dbo.Stock('none') AS none, dbo.LineTotal(NULL, 3) AS nothing
---
result: nut:int | none:int | nothing:decimal(9,2)
row: 10 | NULL | NULL
count: 1

=== errors inside a function end the statement that called it
CREATE FUNCTION dbo.Ratio (@a int, @b int) RETURNS int AS BEGIN RETURN @a / @b END
---


=== 
SELECT dbo.Ratio(10, 2) AS ok
SELECT id, dbo.Ratio(10, qty - 1) FROM Prices ORDER BY id
SELECT 'after' AS next
---
result: ok:int
row: 5
count: 1
result: id:int | :int
row: 1 | 3
row: 2 | 1
error 8134.16: Divide by zero error encountered.
result: next:varchar(5)
row: after
count: 1

=== wrong names and argument counts
SELECT dbo.Nothing(1)
---
error 208.16: Invalid object name 'dbo.Nothing'.

=== 
SELECT Twice(1)
---
error 195.15: 'Twice' is not a recognized function name.

=== 
SELECT dbo.Twice(1, 2)
---
error 8144.16: Procedure or function dbo.Twice has too many arguments specified.

=== 
SELECT dbo.Twice()
---
error 313.16: An insufficient number of arguments were supplied for the procedure or function dbo.Twice.

=== defaults are asked for with DEFAULT
CREATE FUNCTION dbo.Scaled (@v int, @by int = 10) RETURNS int AS BEGIN RETURN @v * @by END
---


=== 
SELECT dbo.Scaled(2, DEFAULT) AS d, dbo.Scaled(2, 3) AS e
---
result: d:int | e:int
row: 20 | 6
count: 1

=== recursion stops at 32 levels
CREATE FUNCTION dbo.Down (@n int) RETURNS int AS BEGIN IF @n <= 0 RETURN 0 RETURN 1 + dbo.Down(@n - 1) END
---


=== 
SELECT dbo.Down(10) AS ten
SELECT dbo.Down(40) AS deep
---
result: ten:int
row: 10
count: 1
result: deep:int
error 217.16: Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).

=== no side effects: refused when created
CREATE FUNCTION dbo.Bad () RETURNS int AS BEGIN INSERT INTO Prices VALUES (9, 'x', 1, 1) RETURN 1 END
---
error 443.16: Invalid use of 'INSERT' within a function.

=== 
CREATE FUNCTION dbo.Bad () RETURNS int AS BEGIN UPDATE Prices SET qty = 0 RETURN 1 END
---
error 443.16: Invalid use of 'UPDATE' within a function.

=== 
CREATE FUNCTION dbo.Bad () RETURNS datetime AS BEGIN RETURN getdate() END
---
error 443.16: Invalid use of 'getdate' within a function.

=== 
CREATE FUNCTION dbo.Bad () RETURNS int AS BEGIN SELECT qty FROM Prices RETURN 1 END
---
error 444.16: Select statements included within a function cannot return data to a client.

=== 
CREATE FUNCTION dbo.Bad () RETURNS int AS BEGIN PRINT 'x' RETURN 1 END
---
error 443.16: Invalid use of 'PRINT' within a function.

=== 
SELECT count(*) FROM sysobjects WHERE name = 'Bad'
---
result: :int
row: 0
count: 1

=== in a view and a CHECK constraint
CREATE VIEW PricedLines AS SELECT item, dbo.LineTotal(price, qty) AS total FROM Prices
---


=== 
SELECT item, total FROM PricedLines ORDER BY item
---
result: item:varchar(20) | total:decimal(9,2)
row: bolt | 10.00
row: gear | 12.00
row: nut | 7.50
count: 3

=== 
CREATE TABLE Limits (v int CHECK (dbo.Twice(v) < 1000))
INSERT INTO Limits VALUES (1)
INSERT INTO Limits VALUES (900)
SELECT v FROM Limits
---
count: 1
error 547.16: INSERT statement conflicted with COLUMN CHECK constraint 'CK__Limits__v__75D783EF'. The conflict occurred in database 'master', table 'Limits', column 'v'.
info 3621: The statement has been terminated.
result: v:int
row: 1
count: 1

=== ALTER FUNCTION keeps the object and changes what it does
DECLARE @id int
SET @id = OBJECT_ID('dbo.Scaled')
EXEC ('ALTER FUNCTION dbo.Scaled (@v int, @by int = 10) RETURNS int AS BEGIN RETURN @v + @by END')
SELECT dbo.Scaled(2, DEFAULT) AS altered, CASE WHEN OBJECT_ID('dbo.Scaled') = @id THEN 'same' ELSE 'new' END AS id
---
result: altered:int | id:varchar(4)
row: 12 | same
count: 1

=== 
ALTER FUNCTION dbo.Missing () RETURNS int AS BEGIN RETURN 1 END
---
error 208.16: Invalid object name 'dbo.Missing'.

=== 
ALTER FUNCTION dbo.ShowLevels () RETURNS int AS BEGIN RETURN 1 END
---
error 2010.16: Cannot perform alter on 'ShowLevels' because it is an incompatible object type.

=== DROP FUNCTION
DROP FUNCTION dbo.Ratio
SELECT dbo.Ratio(1, 1)
---
error 208.16: Invalid object name 'dbo.Ratio'.

=== 
DROP FUNCTION dbo.Ratio
---
error 3701.11: Cannot drop the function 'dbo.Ratio', because it does not exist in the system catalog.

