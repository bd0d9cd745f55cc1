-- SET ROWCOUNT n stops SELECT, UPDATE, DELETE and INSERT … SELECT after n rows; SET ROWCOUNT 0 lifts it.
=== data changes stop after the given number of rows
CREATE TABLE r (id int NOT NULL PRIMARY KEY, v int NOT NULL)
INSERT INTO r VALUES (1, 0), (2, 0), (3, 0), (4, 0), (5, 0)
CREATE TABLE copy (id int NOT NULL)
SET ROWCOUNT 2
UPDATE r SET v = 1
UPDATE r SET v = v + 10 FROM r JOIN copy c ON 1 = 1
INSERT INTO copy SELECT id FROM r
DELETE FROM r WHERE v = 0
SET ROWCOUNT 0
SELECT count(*) AS changed FROM r WHERE v = 1
SELECT count(*) AS copied FROM copy
SELECT count(*) AS remaining FROM r
---
count: 5
count: 2
count: 0
count: 2
count: 2
result: changed:int
row: 2
count: 1
result: copied:int
row: 2
count: 1
result: remaining:int
row: 3
count: 1

=== a variable gives the limit, and a join delete is limited too
DECLARE @n int
SET @n = 1
SET ROWCOUNT @n
DELETE r FROM r JOIN copy c ON c.id = r.id
UPDATE r SET v = 7 FROM r JOIN copy c ON c.id <> r.id
SET ROWCOUNT 0
SELECT count(*) AS left_over FROM r
SELECT count(*) AS sevens FROM r WHERE v = 7
UPDATE r SET v = 2
---
count: 1
count: 1
result: left_over:int
row: 2
count: 1
result: sevens:int
row: 1
count: 1
count: 2

