-- Operators without parentheses group as the server groups them: NOT before AND before OR, comparison
-- before logic, BETWEEN keeping its own AND, and + - & ^ | on one level, read from the left.
=== setup
CREATE TABLE P (id int NOT NULL, a int NULL, b int NULL, c int NULL)
INSERT P VALUES (1, 1, 0, 0)
INSERT P VALUES (2, 0, 1, 0)
INSERT P VALUES (3, 0, 1, 1)
INSERT P VALUES (4, 1, 1, 1)
INSERT P VALUES (5, 0, 0, 1)
INSERT P VALUES (6, NULL, 1, 0)
INSERT P VALUES (7, 2, NULL, 1)
---
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1

=== AND before OR
SELECT id FROM P WHERE a = 1 OR b = 1 AND c = 1 ORDER BY id
---
result: id:int
row: 1
row: 3
row: 4
count: 3

=== NOT before AND, NULL staying unknown
SELECT id FROM P WHERE NOT a = 1 AND b = 1 ORDER BY id
---
result: id:int
row: 2
row: 3
count: 2

=== NOT inside an AND inside an OR
SELECT id FROM P WHERE a = 1 OR NOT b = 1 AND c = 1 ORDER BY id
---
result: id:int
row: 1
row: 4
row: 5
count: 3

=== BETWEEN keeps its own AND
SELECT id FROM P WHERE a BETWEEN 0 AND 1 AND b = 1 OR c = 1 AND a = 2 ORDER BY id
---
result: id:int
row: 2
row: 3
row: 4
row: 7
count: 4

=== NOT BETWEEN, then AND NOT, under OR
SELECT id FROM P WHERE NOT a BETWEEN 1 AND 2 OR c = 0 AND NOT b = 0 ORDER BY id
---
result: id:int
row: 2
row: 3
row: 5
row: 6
count: 4

=== groups and NOT over a group
SELECT id FROM P WHERE a = 0 AND (b = 1 OR c = 1) AND NOT (b = 1 AND c = 1) ORDER BY id
---
result: id:int
row: 2
row: 5
count: 2

=== IS NULL and IN in a chain
SELECT id FROM P WHERE a IS NULL OR b IS NULL AND c = 1 ORDER BY id
SELECT id FROM P WHERE NOT NOT a = 1 OR a IN (2) AND NOT c = 0 ORDER BY id
---
result: id:int
row: 6
row: 7
count: 2
result: id:int
row: 1
row: 4
row: 7
count: 3

=== arithmetic before comparison, subtraction from the left
SELECT id FROM P WHERE a + b * 2 = 2 OR a - b - 1 = -1 ORDER BY id
---
result: id:int
row: 2
row: 3
row: 4
row: 5
count: 4

=== additive and bitwise operators share one level
SELECT 6 & 3 + 1 AS a, 1 + 6 & 3 AS b, 2 | 1 - 1 AS c, 10 - 2 - 3 AS d, 2 * 3 % 4 AS e, 7 % 4 * 2 AS f, - (1 + 2) * 3 AS g, ~1 + 1 AS h, 5 ^ 1 + 1 AS i
---
result: a:int | b:int | c:int | d:int | e:int | f:int | g:int | h:int | i:int
row: 3 | 3 | 2 | 5 | 2 | 6 | -9 | -1 | 5
count: 1
