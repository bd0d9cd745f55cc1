-- Decimal and money values are kept exactly, whatever their size or sign.
=== decimals of 38 digits, negative values and money
CREATE TABLE d (id int NOT NULL, big decimal(38,0) NULL, fine decimal(38,10) NULL, m money NULL)
INSERT INTO d VALUES (1, 12345678901234567890123456789012345678, 1234567890123456789012345678.0123456789, 922337203685477.5807)
INSERT INTO d VALUES (2, -99999999999999999999999999999999999999, -0.0000000001, -922337203685477.5808)
INSERT INTO d VALUES (3, 1, 0.1, 0.0001)
INSERT INTO d VALUES (4, -2, '-7.25', '$1,234.5678')
SELECT id, big, fine, m FROM d ORDER BY id
---
count: 1
count: 1
count: 1
count: 1
result: id:int | big:decimal(38,0) | fine:decimal(38,10) | m:money
row: 1 | 12345678901234567890123456789012345678 | 1234567890123456789012345678.0123456789 | 922337203685477.5807
row: 2 | -99999999999999999999999999999999999999 | -0.0000000001 | -922337203685477.5808
row: 3 | 1 | 0.1000000000 | 0.0001
row: 4 | -2 | -7.2500000000 | 1234.5678
count: 4

=== ordering and comparing by value
SELECT id FROM d ORDER BY big
SELECT id FROM d ORDER BY fine DESC
SELECT id FROM d WHERE big > 2 OR fine < -1
SELECT id FROM d WHERE big = 12345678901234567890123456789012345678
SELECT min(fine) AS lo, max(m) AS hi FROM d
---
result: id:int
row: 2
row: 4
row: 3
row: 1
count: 4
result: id:int
row: 1
row: 3
row: 2
row: 4
count: 4
result: id:int
row: 1
row: 4
count: 2
result: id:int
row: 1
count: 1
result: lo:decimal(38,10) | hi:money
row: -7.2500000000 | 922337203685477.5807
count: 1

=== values that do not fit are refused
INSERT INTO d (id, big) VALUES (5, 123456789012345678901234567890123456789)
INSERT INTO d (id, m) VALUES (6, 922337203685477.5808)
INSERT INTO d (id, fine) VALUES (7, 12345678901234567890123456789.5)
SELECT count(*) FROM d
---
error 8115.16: Arithmetic overflow error converting expression to data type decimal.
info 3621: The statement has been terminated.
error 8115.16: Arithmetic overflow error converting expression to data type money.
info 3621: The statement has been terminated.
error 8115.16: Arithmetic overflow error converting expression to data type decimal.
info 3621: The statement has been terminated.
result: :int
row: 4
count: 1

=== rounding to the column's scale and updates
CREATE TABLE r (v decimal(10,2) NOT NULL)
INSERT INTO r VALUES (1.005)
INSERT INTO r VALUES (-1.005)
INSERT INTO r VALUES (2.994)
UPDATE r SET v = v + 1 WHERE v > 2
SELECT v FROM r ORDER BY v
---
count: 1
count: 1
count: 1
count: 1
result: v:decimal(10,2)
row: -1.01
row: 1.01
row: 3.99
count: 3

=== totals and extremes keep their decimal types
CREATE TABLE s (v decimal(20,4) NOT NULL, m money NOT NULL, big decimal(38,0) NOT NULL)
INSERT INTO s VALUES (0.1000, 0.1, 12345678901234567890123456789012345678)
INSERT INTO s SELECT v, m, big FROM s
INSERT INTO s SELECT v, m, big FROM s
INSERT INTO s SELECT v, m, big FROM s
INSERT INTO s SELECT v, m, big FROM s
INSERT INTO s SELECT v, m, big FROM s
SELECT SUM(v) AS total, SUM(m) AS money_total, AVG(v) AS mean, count(*) AS n FROM s
SELECT MIN(v) AS lo, MAX(s.m) AS hi, ISNULL(v, 0) AS v0, CASE WHEN 1 = 1 THEN m END AS c FROM s WHERE big = 12345678901234567890123456789012345678 GROUP BY v, m
---
count: 1
count: 1
count: 2
count: 4
count: 8
count: 16
result: total:decimal(38,4) | money_total:money | mean:decimal(38,6) | n:int
row: 3.2000 | 3.2000 | 0.100000 | 32
count: 1
result: lo:decimal(20,4) | hi:money | v0:decimal(20,4) | c:money
row: 0.1000 | 0.1000 | 0.1000 | 0.1000
count: 1

=== sums of 38-digit values stay exact until they overflow
CREATE TABLE w (v decimal(38,2) NOT NULL)
INSERT INTO w VALUES (123456789012345678901234567890123.45)
INSERT INTO w VALUES (-0.05)
INSERT INTO w VALUES (0.01)
SELECT SUM(v) AS total, AVG(v) AS mean FROM w
INSERT INTO w SELECT v FROM w WHERE v > 1
INSERT INTO w SELECT v FROM w WHERE v > 1
SELECT SUM(v) AS total FROM w
INSERT INTO w VALUES (999999999999999999999999999999999999.99)
SELECT SUM(v) AS total FROM w
---
count: 1
count: 1
count: 1
result: total:decimal(38,2) | mean:decimal(38,6)
row: 123456789012345678901234567890123.41 | 41152263004115226300411522630041.136666
count: 1
count: 1
count: 2
result: total:decimal(38,2)
row: 493827156049382715604938271560493.76
count: 1
count: 1
result: total:decimal(38,2)
error 8115.16: Arithmetic overflow error converting expression to data type numeric.
info 3621: The statement has been terminated.

=== arithmetic on decimal columns adds, never concatenates
CREATE TABLE a (x decimal(9,2) NOT NULL, y decimal(9,2) NOT NULL, m money NOT NULL)
INSERT INTO a VALUES (1.25, 2.50, 10)
SELECT x + y AS sum_xy, y - x AS diff, x * y AS product, m + x AS mx, m * 2 AS m2 FROM a
UPDATE a SET x = x + y, m = m * 2 WHERE x + y > 3
DELETE FROM a WHERE x + y < 3
SELECT x, m FROM a
---
count: 1
result: sum_xy:decimal(10,2) | diff:decimal(10,2) | product:decimal(19,4) | mx:decimal(20,4) | m2:money
row: 3.75 | 1.25 | 3.1250 | 11.2500 | 20.0000
count: 1
count: 1
count: 0
result: x:decimal(9,2) | m:money
row: 3.75 | 20.0000
count: 1

=== conversions and functions of stored decimals
CREATE TABLE c (x decimal(9,2) NOT NULL, m money NOT NULL, n int NULL)
INSERT INTO c VALUES (-12.75, 1234.5, NULL)
UPDATE c SET n = x
SELECT CAST(x AS int) AS i, CAST(x AS float) AS f, CAST(x AS varchar(10)) AS v, CAST(x AS decimal(5,1)) AS d, n FROM c
SELECT ROUND(x, 1) AS r, ABS(x) AS a, FLOOR(x) AS fl, CEILING(x) AS ce FROM c
INSERT INTO c (x, m, n) SELECT x + 1, m, x FROM c
SELECT n FROM c ORDER BY x
SELECT CAST(m AS varchar(30)) AS m0, CONVERT(varchar(30), -m) AS m1 FROM c WHERE n = -12 AND x < 0
---
count: 1
count: 1
result: i:int | f:float | v:varchar(10) | d:decimal(5,1) | n:int
row: -12 | -12.75 | -12.75 | -12.8 | -12
count: 1
result: r:decimal(9,2) | a:decimal(9,2) | fl:decimal(9,0) | ce:decimal(9,0)
row: -12.80 | 12.75 | -13 | -12
count: 1
count: 1
result: n:int
row: -12
row: -12
count: 2
result: m0:varchar(30) | m1:varchar(30)
row: 1234.50 | -1234.50
row: 1234.50 | -1234.50
count: 2

