-- AFTER (FOR) triggers: once per statement, inserted and deleted, UPDATE(column), nesting and recursion.
=== setup
CREATE TABLE Stock (id int PRIMARY KEY, item varchar(20) NOT NULL, qty int NOT NULL CHECK (qty >= 0))
CREATE TABLE StockLog (n int IDENTITY, action varchar(10), id int, oldqty int, newqty int, rc int)
INSERT INTO Stock VALUES (1, 'bolt', 10)
INSERT INTO Stock VALUES (2, 'nut', 20)
---
count: 1
count: 1

=== a trigger on every action sees the statement's rows in inserted and deleted
CREATE TRIGGER trStockLog ON Stock FOR INSERT, UPDATE, DELETE AS
DECLARE @rc int
SET @rc = @@ROWCOUNT
INSERT INTO StockLog (action, id, oldqty, newqty, rc)
SELECT CASE WHEN d.id IS NULL THEN 'insert' WHEN i.id IS NULL THEN 'delete' ELSE 'update' END,
       coalesce(i.id, d.id), d.qty, i.qty, @rc
FROM inserted i FULL OUTER JOIN deleted d ON d.id = i.id
---


=== 
INSERT INTO Stock VALUES (3, 'washer', 30)
UPDATE Stock SET qty = qty + 1 WHERE id <= 2
DELETE FROM Stock WHERE id = 3
UPDATE Stock SET qty = 0 WHERE id = 99
SELECT n, action, id, oldqty, newqty, rc FROM StockLog ORDER BY n
---
count: 1
count: 1
count: 2
count: 2
count: 1
count: 1
count: 0
count: 0
result: n:int | action:varchar(10) | id:int | oldqty:int | newqty:int | rc:int
row: 1 | insert | 3 | NULL | 30 | 1
row: 2 | update | 1 | 10 | 11 | 2
row: 3 | update | 2 | 20 | 21 | 2
row: 4 | delete | 3 | 30 | NULL | 1
count: 4

=== a failed statement fires no trigger; constraints are checked before it
INSERT INTO Stock VALUES (1, 'again', 5)
UPDATE Stock SET qty = -1 WHERE id = 1
SELECT count(*) AS logged FROM StockLog
---
error 2627.14: Violation of PRIMARY KEY constraint 'PK__Stock__75D7832F'. Cannot insert duplicate key in object 'Stock'.
info 3621: The statement has been terminated.
error 547.16: UPDATE statement conflicted with COLUMN CHECK constraint 'CK__Stock__qty__75D7833F'. The conflict occurred in database 'master', table 'Stock', column 'qty'.
info 3621: The statement has been terminated.
result: logged:int
row: 4
count: 1

=== UPDATE(column), COLUMNS_UPDATED() and result sets and messages of a trigger reach the client
CREATE TRIGGER trStockQty ON Stock AFTER UPDATE AS
IF UPDATE(qty)
    PRINT 'qty changed'
IF NOT UPDATE(item)
    SELECT i.id, i.qty, d.qty AS was, COLUMNS_UPDATED() AS cols FROM inserted i JOIN deleted d ON d.id = i.id
IF EXISTS (SELECT * FROM inserted WHERE qty > 100)
    RAISERROR ('Stock of %s above 100', 10, 1, 'an item')
---


=== 
UPDATE Stock SET qty = 200 WHERE id = 1
UPDATE Stock SET item = 'screw' WHERE id = 2
---
count: 1
info 0: qty changed
result: id:int | qty:int | was:int | cols:varbinary(8000)
row: 1 | 200 | 11 | 0x04
count: 1
info 50000: Stock of an item above 100
count: 1
count: 1
count: 1

=== triggers on other tables fire from a trigger; a trigger does not fire itself again
CREATE TABLE Audit (n int IDENTITY, note varchar(40), lvl int)
CREATE TABLE Counter (id int PRIMARY KEY, hits int)
INSERT INTO Counter VALUES (1, 0)
---
count: 1

=== 
CREATE TRIGGER trAudit ON Audit FOR INSERT AS
SET NOCOUNT ON
UPDATE Counter SET hits = hits + (SELECT count(*) FROM inserted)
---


=== 
CREATE TRIGGER trCounter ON Counter FOR UPDATE AS
SET NOCOUNT ON
UPDATE Counter SET hits = hits + 100
INSERT INTO StockLog (action, rc) VALUES ('nested', @@NESTLEVEL)
---


=== 
SET NOCOUNT ON
DROP TRIGGER trStockLog
INSERT INTO Audit (note) VALUES ('one')
INSERT INTO Audit (note) SELECT item FROM Stock
SELECT hits FROM Counter
SELECT action, rc FROM StockLog WHERE action = 'nested'
---
result: hits:int
row: 203
result: action:varchar(10) | rc:int
row: nested | 2
row: nested | 2

=== a trigger is dropped with its table
DROP TABLE Counter
SELECT count(*) AS triggers FROM sysobjects WHERE name = 'trCounter'
---
result: triggers:int
row: 0

