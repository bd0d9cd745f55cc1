-- An error inside an IF or WHILE condition ends the batch and its transaction as the same error in a statement does.
=== setup
CREATE TABLE t (id int)
---


=== a conversion error in an IF condition rolls back
BEGIN TRAN
INSERT t VALUES (2)
IF CONVERT(int, 'x') = 1 PRINT 'y'
PRINT 'not reached'
---
count: 1
error 245.16: Syntax error converting the varchar value 'x' to a column of data type int.

=== 
SELECT @@TRANCOUNT AS tc, count(*) AS n FROM t
---
result: tc:int | n:int
row: 0 | 0
count: 1

=== a conversion error in a WHILE condition rolls back
BEGIN TRAN
INSERT t VALUES (3)
WHILE CONVERT(int, 'x') < 5 PRINT 'y'
PRINT 'not reached'
---
count: 1
error 245.16: Syntax error converting the varchar value 'x' to a column of data type int.

=== 
SELECT @@TRANCOUNT AS tc, count(*) AS n FROM t
---
result: tc:int | n:int
row: 0 | 0
count: 1

=== a statement-level error in a condition ends only that statement
IF 1 / 0 = 1 PRINT 'y'
PRINT 'goes on'
---
error 8134.16: Divide by zero error encountered.
info 0: goes on

=== in a procedure the transaction is rolled back as by the same error in a statement
CREATE PROCEDURE CheckIt AS
IF CONVERT(int, 'x') = 1 PRINT 'y'
PRINT 'not reached'
---


=== 
BEGIN TRAN
INSERT t VALUES (4)
EXEC CheckIt
PRINT 'the caller goes on'
---
count: 1
error 245.16: Syntax error converting the varchar value 'x' to a column of data type int.
status: 0
info 0: the caller goes on

=== 
SELECT @@TRANCOUNT AS tc, count(*) AS n FROM t
---
result: tc:int | n:int
row: 0 | 0
count: 1

=== in a trigger the statement and its transaction are undone
CREATE TABLE audited (id int)
---


=== 
CREATE TRIGGER trAudited ON audited FOR INSERT AS
IF CONVERT(int, 'x') = 1 PRINT 'y'
PRINT 'not reached'
---


=== 
BEGIN TRAN
INSERT t VALUES (5)
INSERT audited VALUES (1)
PRINT 'not reached'
---
count: 1
error 245.16: Syntax error converting the varchar value 'x' to a column of data type int.

=== 
SELECT @@TRANCOUNT AS tc, (SELECT count(*) FROM t) AS n, (SELECT count(*) FROM audited) AS a
---
result: tc:int | n:int | a:int
row: 0 | 0 | 0
count: 1
