-- A sql_variant column or cast keeps each value with its own base type.
=== a sql_variant column keeps every value as given
CREATE TABLE v (id int NOT NULL, x sql_variant NULL)
INSERT INTO v VALUES (1, 42), (2, N'héllo'), (3, 12.345), (4, 0x0102), (5, NULL), (6, 2.5E0), (7, 12345678901234567890.123456789)
SELECT id, x FROM v WHERE id < 0
SELECT id, CAST(x AS nvarchar(60)) AS shown FROM v WHERE id <> 4 ORDER BY id
SELECT CAST(x AS varbinary(10)) AS bytes FROM v WHERE id = 4
---
count: 7
result: id:int | x:sql_variant
count: 0
result: id:int | shown:nvarchar(60)
row: 1 | 42
row: 2 | héllo
row: 3 | 12.345
row: 5 | NULL
row: 6 | 2.5
row: 7 | 12345678901234567890.123456789
count: 6
result: bytes:varbinary(10)
row: 0x0102
count: 1

=== casts to sql_variant report the variant type
SELECT CAST(42 AS sql_variant) AS i, CAST(N'abc' AS sql_variant) AS s WHERE 1 = 0
SELECT CAST(CAST(12.345 AS sql_variant) AS nvarchar(20)) AS d
---
result: i:sql_variant | s:sql_variant
count: 0
result: d:nvarchar(20)
row: 12.345
count: 1
