-- Money constants: a currency symbol before a number makes a money value, whatever the symbol.
=== money constants are typed money, signs and symbols included
SELECT $20.00 AS a, -$1.5 AS b, $5000 AS c, $ AS d, $.5 AS e, $-3 AS f
SELECT ¥100 AS yen, £2.25 AS pound, €7 AS euro, ＄1 AS wide
---
result: a:money | b:money | c:money | d:money | e:money | f:money
row: 20.0000 | -1.5000 | 5000.0000 | 0.0000 | 0.5000 | -3.0000
count: 1
result: yen:money | pound:money | euro:money | wide:money
row: 100.0000 | 2.2500 | 7.0000 | 1.0000
count: 1

=== money constants in arithmetic, comparisons and storage
CREATE TABLE prices (id int NOT NULL, p money NULL, q int NULL)
INSERT INTO prices VALUES (1, $19.99, 3)
INSERT INTO prices VALUES (2, -$0.01, 1)
INSERT INTO prices (id, p) VALUES (3, $922337203685477.5807)
SELECT id, p FROM prices WHERE p > $0 ORDER BY id
SELECT id, p * 3 AS triple, p + $1 AS more FROM prices WHERE q IS NOT NULL ORDER BY id
SELECT CASE WHEN $5 > 3 THEN 'yes' ELSE 'no' END AS cmp, $1.23456 AS rounded
DECLARE @m money
SET @m = $12.5
SELECT @m AS m, @m - $2.5 AS less
---
count: 1
count: 1
count: 1
result: id:int | p:money
row: 1 | 19.9900
row: 3 | 922337203685477.5807
count: 2
result: id:int | triple:money | more:money
row: 1 | 59.9700 | 20.9900
row: 2 | -0.0300 | 0.9900
count: 2
result: cmp:varchar(3) | rounded:money
row: yes | 1.2346
count: 1
result: m:money | less:money
row: 12.5000 | 10.0000
count: 1

=== a money constant out of range is refused
SELECT $922337203685477.5808
---
error 8115.16: Arithmetic overflow error converting expression to data type money.

