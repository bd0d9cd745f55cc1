-- Inline and multi-statement table-valued functions in FROM: arguments, aliases, joins, views.
=== setup
CREATE TABLE Staff (id int PRIMARY KEY, name varchar(20) NOT NULL, dept varchar(10) NOT NULL, pay money NOT NULL)
INSERT INTO Staff VALUES (1, 'Ada', 'eng', 5000), (2, 'Bob', 'ops', 3200.50), (3, 'Cy', 'eng', 4100), (4, 'Di', 'hr', 2900)
CREATE TABLE Depts (code varchar(10) PRIMARY KEY, title varchar(30) NOT NULL)
INSERT INTO Depts VALUES ('eng', 'Engineering'), ('ops', 'Operations'), ('hr', 'People')
---
count: 4
count: 3

=== 
CREATE FUNCTION dbo.StaffOf (@dept varchar(10))
RETURNS TABLE
AS
RETURN (SELECT id, name, pay FROM Staff WHERE dept = @dept)
---


=== 
CREATE FUNCTION dbo.PaidAbove (@floor money) RETURNS TABLE AS RETURN SELECT id, name FROM Staff WHERE pay > @floor
---


=== inline: arguments from constants and variables, aliases, joins
SELECT * FROM dbo.StaffOf('eng') ORDER BY id
SELECT s.name, s.pay FROM dbo.StaffOf('ops') AS s
DECLARE @d varchar(10)
SET @d = 'hr'
SELECT StaffOf.name FROM StaffOf(@d)
SELECT e.name, d.title FROM dbo.StaffOf('eng') e JOIN Depts d ON d.code = 'eng' JOIN dbo.PaidAbove(4500) p ON p.id = e.id
---
result: id:int | name:varchar(20) | pay:money
row: 1 | Ada | 5000.0000
row: 3 | Cy | 4100.0000
count: 2
result: name:varchar(20) | pay:money
row: Bob | 3200.5000
count: 1
result: name:varchar(20)
row: Di
count: 1
result: name:varchar(20) | title:varchar(30)
row: Ada | Engineering
count: 1

=== inline: the catalogue lists its columns and parameters
SELECT o.type, c.name, t.name AS type FROM sysobjects o JOIN syscolumns c ON c.id = o.id JOIN systypes t ON t.xusertype = c.xusertype
WHERE o.name = 'StaffOf' ORDER BY c.colid
---
result: type:char(2) | name:nvarchar(128) | type:nvarchar(128)
row: IF | @dept | varchar
row: IF | id | int
row: IF | name | varchar
row: IF | pay | money
count: 4

=== inline: the body's tables must exist
CREATE FUNCTION dbo.Broken () RETURNS TABLE AS RETURN SELECT * FROM NoSuchTable
---
error 208.16: Invalid object name 'NoSuchTable'.

=== multi-statement: fills its table variable
CREATE FUNCTION dbo.PayBands (@step money)
RETURNS @bands TABLE (band int NOT NULL, people int NOT NULL, total money)
AS
BEGIN
    INSERT @bands (band, people, total)
        SELECT CAST(pay / @step AS int), count(*), sum(pay) FROM Staff GROUP BY CAST(pay / @step AS int)
    UPDATE @bands SET total = total + 0.01 WHERE people > 1
    DELETE FROM @bands WHERE band = 0
    RETURN
END
---


=== 
SELECT * FROM dbo.PayBands(1000) ORDER BY band
SELECT * FROM dbo.PayBands(2000) ORDER BY band
SELECT b.band, s.name FROM dbo.PayBands(2000) AS b JOIN Staff s ON CAST(s.pay / 2000 AS int) = b.band ORDER BY b.band, s.name
SELECT count(*) AS bands FROM PayBands(10000)
---
result: band:int | people:int | total:money
row: 2 | 1 | 2900.0000
row: 3 | 1 | 3200.5000
row: 4 | 1 | 4100.0000
row: 5 | 1 | 5000.0000
count: 4
result: band:int | people:int | total:money
row: 1 | 2 | 6100.5100
row: 2 | 2 | 9100.0100
count: 2
result: band:int | name:varchar(20)
row: 1 | Bob
row: 1 | Di
row: 2 | Ada
row: 2 | Cy
count: 4
result: bands:int
row: 0
count: 1

=== multi-statement: a loop and a nested call
CREATE FUNCTION dbo.Numbers (@n int) RETURNS @t TABLE (n int PRIMARY KEY, square int) AS
BEGIN
    DECLARE @i int
    SET @i = 1
    WHILE @i <= @n
    BEGIN
        INSERT INTO @t VALUES (@i, @i * @i)
        SET @i = @i + 1
    END
    RETURN
END
---


=== 
CREATE FUNCTION dbo.SumSquares (@n int) RETURNS int AS
BEGIN
    DECLARE @s int
    SELECT @s = sum(square) FROM dbo.Numbers(@n)
    RETURN @s
END
---


=== 
SELECT n, square FROM dbo.Numbers(4) WHERE n > 1
SELECT dbo.SumSquares(3) AS s3, dbo.SumSquares(10) AS s10
---
result: n:int | square:int
row: 2 | 4
row: 3 | 9
row: 4 | 16
count: 3
result: s3:int | s10:int
row: 14 | 385
count: 1

=== errors: a scalar function in FROM, a table function in an expression, an undeclared table variable
SELECT * FROM dbo.SumSquares(2)
---
error 208.16: Invalid object name 'dbo.SumSquares'.

=== 
SELECT dbo.StaffOf('eng')
---
error 195.15: 'dbo.StaffOf' is not a recognized function name.

=== 
CREATE FUNCTION dbo.Wrong () RETURNS @t TABLE (a int) AS BEGIN INSERT @other VALUES (1) RETURN END
---


=== 
SELECT * FROM dbo.Wrong()
---
error 137.15: Must declare the variable '@other'.

=== a view over an inline function
CREATE VIEW Engineers AS SELECT name, pay FROM dbo.StaffOf('eng')
---


=== 
SELECT name, pay FROM Engineers ORDER BY name
SELECT c.name FROM syscolumns c WHERE c.id = OBJECT_ID('Engineers') ORDER BY c.colid
---
result: name:varchar(20) | pay:money
row: Ada | 5000.0000
row: Cy | 4100.0000
count: 2
result: name:nvarchar(128)
row: name
row: pay
count: 2

=== ALTER an inline function into a multi-statement one
ALTER FUNCTION dbo.PaidAbove (@floor money) RETURNS @r TABLE (id int, name varchar(20)) AS
BEGIN
    INSERT @r SELECT id, name FROM Staff WHERE pay > @floor ORDER BY id
    RETURN
END
---


=== 
SELECT type FROM sysobjects WHERE name = 'PaidAbove'
SELECT name FROM dbo.PaidAbove(4000) ORDER BY name
---
result: type:char(2)
row: TF
count: 1
result: name:varchar(20)
row: Ada
row: Cy
count: 2

