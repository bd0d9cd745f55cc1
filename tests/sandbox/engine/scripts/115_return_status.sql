-- Every procedure's return status reaches the client in its place among the batch's results.
=== setup
CREATE TABLE t (id int NOT NULL)
INSERT INTO t VALUES (1)
---
count: 1

=== procedures
CREATE PROCEDURE seven AS RETURN 7
---


=== 
CREATE PROCEDURE three AS SELECT id FROM t RETURN 3
---


=== two calls in a row, each with its status
EXEC seven
EXEC seven
---
status: 7
status: 7

=== a status between two result sets
SELECT 1 AS a
EXEC seven
SELECT 2 AS b
---
result: a:int
row: 1
count: 1
status: 7
result: b:int
row: 2
count: 1

=== a procedure's rows, then its status, then the next result set
EXEC three
SELECT 2 AS b
EXEC three
EXEC seven
---
result: id:int
row: 1
count: 1
status: 3
result: b:int
row: 2
count: 1
result: id:int
row: 1
count: 1
status: 3
status: 7

=== a status between statements that count rows
INSERT INTO t VALUES (2)
EXEC seven
INSERT INTO t VALUES (3), (4)
UPDATE t SET id = id WHERE id = 3
---
count: 1
status: 7
count: 2
count: 1

=== calls with a catalogue change between them
EXEC three
CREATE TABLE u (a int)
EXEC seven
---
result: id:int
row: 1
row: 2
row: 3
row: 4
count: 4
status: 3
status: 7
