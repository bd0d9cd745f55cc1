-- UNION, DISTINCT, GROUP BY, IN and ORDER BY see exact numbers by value, whatever form each took.
=== a union merges equal decimals written with different scales
CREATE TABLE t (id int NOT NULL, d decimal(9,2) NULL, e decimal(9,1) NULL)
INSERT INTO t VALUES (1, 1.50, 1.5), (2, -3.25, 2.0), (3, 1.5, -3.3)
SELECT d FROM t UNION SELECT 1.50
SELECT d FROM t UNION SELECT e FROM t ORDER BY d
SELECT id FROM t WHERE id = 3 UNION SELECT 3.0 FROM t
SELECT d, id FROM t UNION ALL SELECT 7, 9 ORDER BY 1 DESC
---
count: 3
result: d:decimal(9,2)
row: -3.25
row: 1.50
count: 2
result: d:decimal(10,2)
row: -3.30
row: -3.25
row: 1.50
row: 2.00
count: 4
result: id:numeric(11,1)
row: 3.0
count: 1
result: d:decimal(9,2) | id:int
row: 7.00 | 9
row: 1.50 | 1
row: 1.50 | 3
row: -3.25 | 2
count: 4

=== DISTINCT and GROUP BY over values computed in different forms
SELECT DISTINCT CASE WHEN id = 1 THEN d ELSE 1.50 END AS x FROM t
SELECT count(*) AS n FROM t GROUP BY CASE WHEN id = 2 THEN d * 2 ELSE 1.5 END ORDER BY n
---
result: x:decimal(9,2)
row: 1.50
count: 1
result: n:int
row: 1
row: 2
count: 2

=== IN compares by value on either side
SELECT id FROM t WHERE d IN (SELECT e FROM t) ORDER BY id
SELECT count(*) AS n FROM t WHERE 1.5 IN (SELECT d FROM t)
SELECT id FROM t WHERE d IN (1.5, 2) ORDER BY id
SELECT id FROM t WHERE d NOT IN (SELECT e FROM t WHERE e IS NOT NULL)
---
result: id:int
row: 1
row: 3
count: 2
result: n:int
row: 3
count: 1
result: id:int
row: 1
row: 3
count: 2
result: id:int
row: 2
count: 1

=== ORDER BY an exact result longer than a double orders by value
CREATE TABLE big (d decimal(20,2) NOT NULL)
INSERT INTO big VALUES (1.50), (-12345678.91), (0.01), (-0.02)
SELECT d * 123456789.123 AS v FROM big ORDER BY d * 123456789.123
SELECT d * 123456789.123 AS v FROM big ORDER BY v DESC
SELECT d * 123456789.123 AS v FROM big UNION SELECT 2 ORDER BY v
---
count: 4
result: v:decimal(33,5)
row: -1524157877772138.49593
row: -2469135.78246
row: 1234567.89123
row: 185185183.68450
count: 4
result: v:decimal(33,5)
row: 185185183.68450
row: 1234567.89123
row: -2469135.78246
row: -1524157877772138.49593
count: 4
result: v:decimal(33,5)
row: -1524157877772138.49593
row: -2469135.78246
row: 2.00000
row: 1234567.89123
row: 185185183.68450
count: 5

