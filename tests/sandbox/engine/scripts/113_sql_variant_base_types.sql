-- A sql_variant keeps the base type of each value, decimals and date-times included.
=== the properties of values kept in a sql_variant column
CREATE TABLE sv (id int NOT NULL, v sql_variant NULL)
INSERT INTO sv VALUES (1, 12.345), (2, CAST('2024-02-29 13:45:10.5' AS datetime)), (3, 42), (4, N'abc'), (5, CAST(1.5 AS money)), (6, 2.5E0), (7, 0x0A0B), (8, NULL)
INSERT INTO sv SELECT 9, CAST(-0.5 AS decimal(20,6))
SELECT id, CAST(SQL_VARIANT_PROPERTY(v, 'BaseType') AS nvarchar(20)) AS base, CAST(SQL_VARIANT_PROPERTY(v, 'Precision') AS int) AS p,
       CAST(SQL_VARIANT_PROPERTY(v, 'Scale') AS int) AS s, CAST(SQL_VARIANT_PROPERTY(v, 'MaxLength') AS int) AS len
FROM sv ORDER BY id
---
count: 8
count: 1
result: id:int | base:nvarchar(20) | p:int | s:int | len:int
row: 1 | numeric | 5 | 3 | 5
row: 2 | datetime | 23 | 3 | 8
row: 3 | int | 10 | 0 | 4
row: 4 | nvarchar | 0 | 0 | 6
row: 5 | money | 19 | 4 | 8
row: 6 | float | 53 | 0 | 8
row: 7 | varbinary | 0 | 0 | 2
row: 8 | NULL | NULL | NULL | NULL
row: 9 | decimal | 20 | 6 | 13
count: 9

=== values in a sql_variant compare and convert as their base values
SELECT id FROM sv WHERE v = 12.345
SELECT id FROM sv WHERE v < 0
SELECT CONVERT(varchar(30), v, 121) AS shown, CAST(v AS datetime) AS back FROM sv WHERE id = 2
SELECT CAST(v AS nvarchar(30)) AS shown, CAST(v AS decimal(10,4)) * 2 AS twice FROM sv WHERE id IN (1, 9) ORDER BY id
UPDATE sv SET v = CAST(99.9 AS numeric(4,1)) WHERE id = 3
SELECT CAST(SQL_VARIANT_PROPERTY(v, 'BaseType') AS nvarchar(20)) AS base, CAST(v AS nvarchar(10)) AS shown FROM sv WHERE id = 3
---
result: id:int
row: 1
count: 1
result: id:int
row: 9
count: 1
result: shown:varchar(30) | back:datetime
row: 2024-02-29 13:45:10.500 | 2024-02-29 13:45:10.500
count: 1
result: shown:nvarchar(30) | twice:decimal(12,4)
row: 12.345 | 24.6900
row: -0.500000 | -1.0000
count: 2
count: 1
result: base:nvarchar(20) | shown:nvarchar(10)
row: numeric | 99.9
count: 1

=== a sql_variant variable keeps its base type
DECLARE @v sql_variant, @w sql_variant = CAST('2001-01-01' AS smalldatetime), @x sql_variant
SET @v = CAST(123.4500 AS decimal(10,4))
SELECT @x = v FROM sv WHERE id = 1
SELECT CAST(SQL_VARIANT_PROPERTY(@v, 'BaseType') AS nvarchar(20)) AS base, CAST(SQL_VARIANT_PROPERTY(@v, 'Precision') AS int) AS p,
       CAST(SQL_VARIANT_PROPERTY(@v, 'Scale') AS int) AS s, CAST(@v AS nvarchar(20)) AS shown,
       CAST(SQL_VARIANT_PROPERTY(@w, 'BaseType') AS nvarchar(20)) AS wbase, CAST(SQL_VARIANT_PROPERTY(@x, 'BaseType') AS nvarchar(20)) AS xbase
SELECT CAST(SQL_VARIANT_PROPERTY(1.50, 'Scale') AS int) AS literal, CAST(SQL_VARIANT_PROPERTY(@v, 'NoSuchProperty') AS int) AS nothing
---
count: 1
result: base:nvarchar(20) | p:int | s:int | shown:nvarchar(20) | wbase:nvarchar(20) | xbase:nvarchar(20)
row: decimal | 10 | 4 | 123.4500 | smalldatetime | numeric
count: 1
result: literal:int | nothing:int
row: 2 | NULL
count: 1

=== SQL_VARIANT_PROPERTY takes two arguments
SELECT SQL_VARIANT_PROPERTY(1) AS wrong
---
error 174.15: The sql_variant_property function requires 2 arguments.

