-- Batches: control of flow, messages, transactions and abort rules.
=== setup
CREATE TABLE t (id int NOT NULL PRIMARY KEY, v varchar(10) NULL)
---


=== if, while, break and print
DECLARE @i int
SET @i = 0
WHILE @i < 10
BEGIN
    SET @i = @i + 1
    IF @i % 2 = 0 CONTINUE
    IF @i > 5 BREAK
    INSERT INTO t VALUES (@i, 'odd')
END
IF EXISTS (SELECT * FROM t WHERE id = 3) PRINT 'three' ELSE PRINT 'none'
SELECT count(*) FROM t
---
count: 1
count: 1
count: 1
info 0: three
result: :int
row: 3
count: 1

=== raiserror with arguments
RAISERROR ('Value %s is %d%% done', 16, 1, 'abc', 42)
RAISERROR ('just information', 10, 2)
SELECT @@ERROR AS err
RAISERROR ('error then', 11, 3)
SELECT @@ERROR AS err
SELECT @@ERROR AS cleared
---
error 50000.16: Value abc is 42% done
info 50000: just information
result: err:int
row: 0
count: 1
error 50000.11: error then
result: err:int
row: 50000
count: 1
result: cleared:int
row: 0
count: 1

=== transactions commit and roll back
BEGIN TRAN
INSERT INTO t VALUES (100, 'a')
SELECT @@TRANCOUNT
BEGIN TRANSACTION inner1
SELECT @@TRANCOUNT
COMMIT
ROLLBACK TRAN
SELECT @@TRANCOUNT, count(*) FROM t WHERE id = 100
COMMIT
---
count: 1
result: :int
row: 1
count: 1
result: :int
row: 2
count: 1
result: :int | :int
row: 0 | 0
count: 1
error 3902.16: The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.

=== savepoints
BEGIN TRAN
INSERT INTO t VALUES (200, 'kept')
SAVE TRAN sp1
INSERT INTO t VALUES (201, 'undone')
ROLLBACK TRAN sp1
COMMIT TRAN
SELECT id FROM t WHERE id >= 200
---
count: 1
count: 1
result: id:int
row: 200
count: 1

=== a statement error leaves the transaction open
BEGIN TRAN
INSERT INTO t VALUES (300, 'x')
INSERT INTO t VALUES (300, 'dup')
SELECT @@TRANCOUNT, count(*) FROM t WHERE id = 300
ROLLBACK
SELECT count(*) FROM t WHERE id = 300
---
count: 1
error 2627.14: Violation of PRIMARY KEY constraint 'PK__t__75D7832F'. Cannot insert duplicate key in object 't'.
info 3621: The statement has been terminated.
result: :int | :int
row: 1 | 1
count: 1
result: :int
row: 0
count: 1

=== divide by zero ends the statement only
SELECT 1 / 0
SELECT 'next' AS goes_on
---
result: :int
error 8134.16: Divide by zero error encountered.
result: goes_on:varchar(4)
row: next
count: 1

=== conversion errors end the batch and the transaction
BEGIN TRAN
INSERT INTO t VALUES (400, 'x')
SELECT CAST('abc' AS int)
SELECT 'not reached'
---
count: 1
result: :int
error 245.16: Syntax error converting the varchar value 'abc' to a column of data type int.

=== 
SELECT @@TRANCOUNT AS tc, count(*) AS n FROM t WHERE id = 400
---
result: tc:int | n:int
row: 0 | 0
count: 1

=== nocount and rowcount
SET NOCOUNT ON
SELECT count(*) FROM t
SET NOCOUNT OFF
SET ROWCOUNT 2
SELECT id FROM t ORDER BY id
SET ROWCOUNT 0
---
result: :int
row: 4
result: id:int
row: 1
row: 3
count: 2

=== implicit transactions
SET IMPLICIT_TRANSACTIONS ON
INSERT INTO t VALUES (500, 'imp')
SELECT @@TRANCOUNT
ROLLBACK
SET IMPLICIT_TRANSACTIONS OFF
SELECT count(*) FROM t WHERE id = 500
---
count: 1
result: :int
row: 1
count: 1
result: :int
row: 0
count: 1

=== parse only
SET PARSEONLY ON
SELECT * FROM nothing_here
SET PARSEONLY OFF
---


=== 
SELECT 'running again' AS r
---
result: r:varchar(13)
row: running again
count: 1

=== commit without begin
COMMIT
ROLLBACK
---
error 3902.16: The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.
error 3903.16: The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.

=== variables must be declared
SET @nope = 1
---
error 137.15: Must declare the variable '@nope'.

=== dynamic sql and sp_executesql
EXEC ('SELECT count(*) AS n FROM t')
DECLARE @n int
EXEC sp_executesql N'SELECT @c = count(*) FROM t WHERE id < @limit', N'@c int OUTPUT, @limit int', @c = @n OUTPUT, @limit = 4
SELECT @n AS counted
---
result: n:int
row: 4
count: 1
count: 1
status: 0
result: counted:int
row: 2
count: 1

=== string functions
SELECT LEN('abc  '), DATALENGTH(N'ab'), SUBSTRING('abcdef', 2, 3), CHARINDEX('C', 'abcabc', 4), LEFT('abc', 2), RIGHT('abc', 2), UPPER('äb'), LOWER('ÄB'), LTRIM('  x'), RTRIM('x  ') + '|', REPLACE('aXbx', 'x', '-'), ISNULL(NULL, 'd'), COALESCE(NULL, NULL, 3)
---
result: :int | :int | :varchar(6) | :int | :varchar(3) | :varchar(3) | :varchar(2) | :varchar(2) | :varchar(3) | :varchar(4) | :varchar(4) | :nvarchar(4000) | :int
row: 3 | 4 | bcd | 6 | ab | bc | ÄB | äb | x | x| | a-b- | d | 3
count: 1

=== dates
SELECT DATEADD(day, 1, '2024-02-28'), DATEDIFF(month, '2024-01-31', '2024-03-01'), DATEPART(weekday, '2024-06-02'), YEAR('2024-06-02'), MONTH('2024-06-02'), DAY('2024-06-02')
SELECT CONVERT(varchar(10), CAST('2024-06-02 13:04:05' AS datetime), 103), CONVERT(varchar(20), CAST('2024-06-02 13:04:05' AS datetime), 120), CONVERT(varchar(8), CAST('2024-06-02' AS datetime), 112)
SELECT CAST('20240602' AS datetime), CAST('Jun 2 2024 1:05PM' AS datetime)
---
result: :datetime | :int | :int | :int | :int | :int
row: 2024-02-29 00:00:00.000 | 2 | 1 | 2024 | 6 | 2
count: 1
result: :varchar(10) | :varchar(20) | :varchar(8)
row: 02/06/2024 | 2024-06-02 13:04:05 | 20240602
count: 1
result: :datetime | :datetime
row: 2024-06-02 00:00:00.000 | 2024-06-02 13:05:00.000
count: 1

=== numbers
SELECT ABS(-3), ROUND(2.567, 2), FLOOR(2.7), CEILING(2.1), CAST(10 AS decimal(5,2)) / 4, CAST(1 AS bit), CAST(2.5 AS int), CAST('12.345' AS money)
SELECT CASE WHEN 1 = 1 THEN 'yes' ELSE 'no' END, NULLIF(1, 1), 5 & 3, 5 | 3
---
result: :int | :numeric(4,3) | :numeric(2,0) | :numeric(2,0) | :decimal(9,6) | :bit | :int | :money
row: 3 | 2.570 | 2 | 3 | 2.500000 | 1 | 2 | 12.3450
count: 1
result: :varchar(3) | :int | :int | :int
row: yes | NULL | 1 | 7
count: 1

=== the live process list and KILL
SELECT count(*) FROM master..sysprocesses WHERE spid = @@SPID AND loginame = SUSER_SNAME() AND dbid = DB_ID()
KILL @@SPID
KILL 32000
---
result: :int
row: 1
count: 1
error 6104.16: Cannot use KILL to kill your own process.
error 6106.16: Process ID 32000 is not an active process ID.

=== averages of integers are integers
SELECT AVG(x) AS ints, AVG(CAST(x AS float)) AS floats, AVG(DISTINCT x) AS d FROM (SELECT 1 AS x UNION ALL SELECT 2 UNION ALL SELECT 2) q
---
result: ints:int | floats:float | d:int
row: 1 | 1.66666666666667 | 1
count: 1

