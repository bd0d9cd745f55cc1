-- Triggers come and go with the DDL that makes, changes or drops them, also between statements of one batch.
=== setup
CREATE TABLE Items (id int PRIMARY KEY, qty int NOT NULL)
CREATE TABLE Audit (note varchar(30))
SET NOCOUNT ON
INSERT INTO Items VALUES (1, 1)
---


=== a trigger made after the table was written fires on the next statement
INSERT INTO Items VALUES (2, 1)
EXEC ('CREATE TRIGGER trItems ON Items FOR INSERT AS INSERT INTO Audit SELECT ''added '' + CONVERT(varchar, id) FROM inserted')
INSERT INTO Items VALUES (3, 1)
SELECT note FROM Audit
---
result: note:varchar(30)
row: added 3

=== disabled, then enabled again
DELETE FROM Audit
ALTER TABLE Items DISABLE TRIGGER trItems
INSERT INTO Items VALUES (4, 1)
ALTER TABLE Items ENABLE TRIGGER trItems
INSERT INTO Items VALUES (5, 1)
SELECT note FROM Audit
---
result: note:varchar(30)
row: added 5

=== altered: the new body runs
DELETE FROM Audit
EXEC ('ALTER TRIGGER trItems ON Items FOR INSERT AS INSERT INTO Audit SELECT ''new '' + CONVERT(varchar, id) FROM inserted')
INSERT INTO Items VALUES (6, 1)
SELECT note FROM Audit
---
result: note:varchar(30)
row: new 6

=== dropped in a transaction that rolls back: the trigger fires again
DELETE FROM Audit
BEGIN TRANSACTION
DROP TRIGGER trItems
INSERT INTO Items VALUES (7, 1)
ROLLBACK TRANSACTION
INSERT INTO Items VALUES (8, 1)
SELECT note FROM Audit
---
result: note:varchar(30)
row: new 8

=== an INSTEAD OF trigger made in a procedure takes over the procedure's next statement
DELETE FROM Audit
EXEC ('CREATE PROCEDURE pGuard AS
EXEC (''CREATE TRIGGER trGuard ON Items INSTEAD OF DELETE AS INSERT INTO Audit SELECT ''''kept '''' + CONVERT(varchar, id) FROM deleted'')
DELETE FROM Items WHERE id = 1')
EXEC pGuard
SELECT count(*) AS items FROM Items
SELECT note FROM Audit
---
status: 0
result: items:int
row: 7
result: note:varchar(30)
row: kept 1

=== dropped for good
DELETE FROM Audit
DROP TRIGGER trItems
DROP TRIGGER trGuard
INSERT INTO Items VALUES (9, 1)
DELETE FROM Items WHERE id = 9
SELECT count(*) AS audit FROM Audit
---
result: audit:int
row: 0

