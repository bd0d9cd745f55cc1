-- Variable scope, CASE result types and float columns.
=== a variable belongs to its batch
DECLARE @x int
SET @x = 1
SELECT @x AS x
---
result: x:int
row: 1
count: 1

=== the same name declared again in the next batch
DECLARE @x varchar(10)
SET @x = 'again'
SELECT @x AS x
---
result: x:varchar(10)
row: again
count: 1

=== a variable of an earlier batch is unknown
SELECT @x AS x
---
error 137.15: Must declare the variable '@x'.

=== case takes the widest branch
SELECT CASE WHEN 1 = 0 THEN 'full' ELSE 'empty' END AS s,
       CASE 2 WHEN 1 THEN 'a' WHEN 2 THEN N'wide text' END AS u,
       CASE WHEN 1 = 1 THEN 1 ELSE 2.50 END AS n,
       CASE WHEN 1 = 0 THEN NULL ELSE 'x' END AS nul
---
result: s:varchar(5) | u:nvarchar(9) | n:numeric(3,2) | nul:varchar(1)
row: empty | wide text | 1.00 | x
count: 1

=== float and real columns
CREATE TABLE f (a float NOT NULL, b real NOT NULL, c float(53) NULL, d float(10) NULL)
INSERT INTO f VALUES (1.5, 2.5, 3.5, 4.5)
SELECT a, b, c, d FROM f
---
count: 1
result: a:float | b:real | c:float | d:real
row: 1.5 | 2.5 | 3.5 | 4.5
count: 1
