-- ROLLBACK, errors and RAISERROR inside triggers.
=== setup
CREATE TABLE Accounts (id int PRIMARY KEY, balance int NOT NULL)
CREATE TABLE Journal (id int, note varchar(30))
INSERT INTO Accounts VALUES (1, 100)
---
count: 1

=== a trigger refusing a change rolls back the transaction and ends the batch
CREATE TRIGGER trAccounts ON Accounts FOR INSERT, UPDATE AS
IF EXISTS (SELECT * FROM inserted WHERE balance < 0)
BEGIN
    RAISERROR ('A balance cannot be negative.', 16, 1)
    ROLLBACK TRANSACTION
END
---


=== in autocommit mode only the statement is undone
UPDATE Accounts SET balance = -5 WHERE id = 1
SELECT 'not reached'
---
error 50000.16: A balance cannot be negative.

=== 
SELECT balance, @@TRANCOUNT AS trancount FROM Accounts
---
result: balance:int | trancount:int
row: 100 | 0
count: 1

=== in a transaction everything of the transaction is undone
BEGIN TRANSACTION
INSERT INTO Journal VALUES (1, 'before')
INSERT INTO Accounts VALUES (2, 50)
INSERT INTO Accounts VALUES (3, -1)
COMMIT
---
count: 1
count: 1
error 50000.16: A balance cannot be negative.

=== 
SELECT (SELECT count(*) FROM Journal) AS journal, (SELECT count(*) FROM Accounts) AS accounts, @@TRANCOUNT AS trancount
---
result: journal:int | accounts:int | trancount:int
row: 0 | 1 | 0
count: 1

=== a procedure's statement firing the rollback ends the caller's batch too
CREATE PROCEDURE AddAccount @id int, @balance int AS
INSERT INTO Accounts VALUES (@id, @balance)
PRINT 'after the insert'
---


=== 
EXEC AddAccount 4, -10
PRINT 'not reached'
---
error 50000.16: A balance cannot be negative.

=== an error inside a trigger rolls back and ends the batch
CREATE TABLE Limits (id int PRIMARY KEY)
INSERT INTO Limits VALUES (1)
---
count: 1

=== 
CREATE TRIGGER trJournal ON Journal FOR INSERT AS
INSERT INTO Limits SELECT id FROM inserted
PRINT 'trigger goes on'
---


=== 
BEGIN TRAN
INSERT INTO Journal VALUES (2, 'fine')
INSERT INTO Journal VALUES (1, 'duplicate')
PRINT 'not reached'
---
count: 1
info 0: trigger goes on
count: 1
error 2627.14: Violation of PRIMARY KEY constraint 'PK__Limits__75D7837F'. Cannot insert duplicate key in object 'Limits'.
info 3621: The statement has been terminated.

=== 
SELECT (SELECT count(*) FROM Journal) AS journal, (SELECT count(*) FROM Limits) AS limits, @@TRANCOUNT AS trancount
---
result: journal:int | limits:int | trancount:int
row: 0 | 1 | 0
count: 1

=== @@TRANCOUNT inside a trigger counts the statement's own transaction
CREATE TRIGGER trLimits ON Limits FOR DELETE AS
SELECT @@TRANCOUNT AS inside
---


=== 
DELETE FROM Limits
SELECT @@TRANCOUNT AS outside
---
result: inside:int
row: 1
count: 1
count: 1
result: outside:int
row: 0
count: 1

=== ALTER TRIGGER must be the first statement of its batch
PRINT 'first'
ALTER TRIGGER trLimits ON Limits FOR DELETE AS RETURN
---
error 111.15: 'ALTER TRIGGER' must be the first statement in a query batch.

