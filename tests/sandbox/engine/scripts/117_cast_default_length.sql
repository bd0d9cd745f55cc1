-- CAST and CONVERT to a character or binary type written without a length give it 30; a declaration keeps 1.
=== numbers and dates to varchar without a length
SELECT CAST(CAST(123.45 AS decimal(9,2)) AS varchar) AS d, CAST(2147483647 AS varchar) AS i,
       CAST(CAST(1234.5 AS money) AS varchar) AS m, CONVERT(varchar, CAST('2004-03-05 14:07:09' AS datetime)) AS dt,
       CONVERT(varchar, CAST('2004-03-05 14:07:09' AS datetime), 120) AS dt120
---
result: d:varchar(30) | i:varchar(30) | m:varchar(30) | dt:varchar(30) | dt120:varchar(30)
row: 123.45 | 2147483647 | 1234.50 | Mar  5 2004  2:07PM | 2004-03-05 14:07:09
count: 1

=== nvarchar and char without a length
SELECT CAST(CAST(-98765.4321 AS decimal(12,4)) AS nvarchar) AS d, CONVERT(nvarchar, CAST(7.25 AS money)) AS m,
       '[' + CAST(42 AS char) + ']' AS c, DATALENGTH(CAST(42 AS char)) AS clen,
       CAST(CAST(1.5 AS decimal(5,1)) AS national char varying) AS ncv
---
result: d:nvarchar(30) | m:nvarchar(30) | c:varchar(32) | clen:int | ncv:nvarchar(30)
row: -98765.4321 | 7.25 | [42                            ] | 30 | 1.5
count: 1

=== binary without a length, a stated length and sysname are kept
SELECT CAST(258 AS varbinary) AS b, CAST(12345 AS varchar(3)) AS short, CAST('x' AS sysname) AS s
---
result: b:varbinary(30) | short:varchar(3) | s:nvarchar(128)
row: 0x00000102 | * | x
count: 1

=== a declared variable without a length still holds one character
DECLARE @v varchar
SET @v = 'abc'
SELECT @v AS v
---
result: v:varchar(1)
row: a
count: 1

