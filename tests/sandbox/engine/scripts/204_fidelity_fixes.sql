-- Fixes seen with install scripts: byte lengths of Unicode text, money kept money, XACT_ABORT.
=== DATALENGTH counts bytes of Unicode text, converted or not
CREATE TABLE u (n nchar(4) NULL, v nvarchar(10) NULL, t ntext NULL)
INSERT INTO u VALUES (N'ab', N'abc', N'abcd')
SELECT DATALENGTH(n) AS n, DATALENGTH(v) AS v, DATALENGTH(t) AS t FROM u
SELECT DATALENGTH(N'xyz') AS lit, DATALENGTH(CONVERT(nvarchar(10), 'abc')) AS conv, DATALENGTH(CAST('abc' AS nchar(5))) AS fixed,
    DATALENGTH(CONVERT(varchar(10), N'abc')) AS narrow
---
count: 1
result: n:int | v:int | t:int
row: 8 | 6 | 8
count: 1
result: lit:int | conv:int | fixed:int | narrow:int
row: 6 | 6 | 10 | 3
count: 1

=== money stays money through SUM and an inline function
CREATE TABLE m (v money NOT NULL)
INSERT INTO m VALUES ($1.25)
INSERT INTO m VALUES ($2.50)
SELECT SUM(v) AS total, AVG(v) AS mean, MAX(v) * 2 AS twice FROM m
---
count: 1
count: 1
result: total:money | mean:money | twice:money
row: 3.7500 | 1.8750 | 5.0000
count: 1

=== money from an inline function
CREATE FUNCTION dbo.amounts () RETURNS TABLE AS RETURN (SELECT v FROM m)
---


=== money from an inline function, read
SELECT SUM(v) AS total, MIN(v) AS least FROM dbo.amounts() a
---
result: total:money | least:money
row: 3.7500 | 1.2500
count: 1

=== a money output parameter
CREATE PROCEDURE dbo.total @sum money OUTPUT AS SELECT @sum = SUM(v) FROM m
---


=== a money output parameter, read
DECLARE @s money
EXEC dbo.total @s OUTPUT
SELECT @s AS s
PRINT CONVERT(varchar(30), @s, 2)
---
count: 1
status: 0
result: s:money
row: 3.7500
count: 1
info 0: 3.75

=== XACT_ABORT ends the batch and rolls its transaction back
CREATE TABLE x (i int NOT NULL)
---


=== XACT_ABORT ends the batch and rolls its transaction back, run
SET XACT_ABORT ON
BEGIN TRAN
INSERT INTO x VALUES (1)
SELECT 1 / 0
SELECT 'not reached'
---
count: 1
result: :int
error 8134.16: Divide by zero error encountered.

=== after it
SELECT @@TRANCOUNT AS trancount, (SELECT count(*) FROM x) AS kept
SET XACT_ABORT OFF
BEGIN TRAN
INSERT INTO x VALUES (2)
SELECT 1 / 0
SELECT @@TRANCOUNT AS trancount
COMMIT
SELECT count(*) AS kept FROM x
---
result: trancount:int | kept:int
row: 0 | 0
count: 1
count: 1
result: :int
error 8134.16: Divide by zero error encountered.
result: trancount:int
row: 1
count: 1
result: kept:int
row: 1
count: 1

