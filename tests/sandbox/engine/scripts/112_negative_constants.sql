-- A negative integer constant is an int (numeric beyond int's range), never a double.
=== integer division and int metadata
CREATE TABLE n (b int NOT NULL, d decimal(9,2) NOT NULL)
INSERT INTO n VALUES (100, 12.50)
SELECT b / -7 AS q, -5 / 2 AS h, -(5) / 2 AS p, -7 % 3 AS r, -2147483648 AS lowest, -2147483648 / 2 AS half FROM n
SELECT d * -2 AS twice, d / -4 AS quarter, -5 * d AS five, -5 / 2.0 AS exact FROM n
---
count: 1
result: q:int | h:int | p:int | r:int | lowest:int | half:int
row: -14 | -2 | -2 | -1 | -2147483648 | -1073741824
count: 1
result: twice:decimal(11,2) | quarter:decimal(13,6) | five:decimal(11,2) | exact:numeric(8,6)
row: -25.00 | -3.125000 | -62.50 | -2.500000
count: 1

=== constants beyond int are numeric
SELECT -3000000000 AS nb, -3000000000 / 7 AS nq, 3000000000 / 7 AS pq, -9223372036854775808 AS lowest, -99999999999999999999 AS long
SELECT -2147483649 + 1 AS back, -(-5) AS pp
---
result: nb:numeric(10,0) | nq:numeric(16,6) | pq:numeric(16,6) | lowest:numeric(19,0) | long:numeric(20,0)
row: -3000000000 | -428571428.571428 | 428571428.571428 | -9223372036854775808 | -99999999999999999999
count: 1
result: back:numeric(11,0) | pp:int
row: -2147483648 | 5
count: 1

