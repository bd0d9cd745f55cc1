-- Triggers firing each other: @@NESTLEVEL, and the limit of 32 levels.
=== setup
SET NOCOUNT ON
CREATE TABLE Ping (id int PRIMARY KEY, n int NOT NULL)
CREATE TABLE Pong (id int PRIMARY KEY, n int NOT NULL)
CREATE TABLE Levels (lvl int)
INSERT INTO Ping VALUES (1, 0)
INSERT INTO Pong VALUES (1, 0)
---


=== 
CREATE TRIGGER trPing ON Ping FOR UPDATE AS
SET NOCOUNT ON
INSERT INTO Levels VALUES (@@NESTLEVEL)
UPDATE Pong SET n = n + 1
---


=== 
CREATE TRIGGER trPong ON Pong FOR UPDATE AS
SET NOCOUNT ON
INSERT INTO Levels VALUES (@@NESTLEVEL)
IF @@NESTLEVEL < 10
    UPDATE Ping SET n = n + 1
---


=== triggers of two tables fire each other, each one level deeper
UPDATE Ping SET n = 1
SELECT (SELECT n FROM Ping) AS ping, (SELECT n FROM Pong) AS pong, (SELECT min(lvl) FROM Levels) AS first, (SELECT max(lvl) FROM Levels) AS last
---
result: ping:int | pong:int | first:int | last:int
row: 5 | 5 | 1 | 10

=== 
ALTER TRIGGER trPong ON Pong FOR UPDATE AS
SET NOCOUNT ON
UPDATE Ping SET n = n + 1
---


=== without an end they stop at level 32: the error rolls everything back and ends the batch
DELETE FROM Levels
UPDATE Ping SET n = 100
SELECT 'not reached'
---
error 217.16: Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).

=== 
SELECT (SELECT n FROM Ping) AS ping, (SELECT n FROM Pong) AS pong, (SELECT count(*) FROM Levels) AS levels, @@TRANCOUNT AS trancount
---
result: ping:int | pong:int | levels:int | trancount:int
row: 5 | 5 | 0 | 0

=== a trigger fires itself again only when the database allows recursive triggers
CREATE TABLE Countdown (n int NOT NULL)
INSERT INTO Countdown VALUES (5)
---


=== 
CREATE TRIGGER trCountdown ON Countdown FOR UPDATE AS
SET NOCOUNT ON
IF (SELECT n FROM inserted) > 0
    UPDATE Countdown SET n = n - 1
---


=== 
UPDATE Countdown SET n = n
SELECT n AS once FROM Countdown
ALTER DATABASE master SET RECURSIVE_TRIGGERS ON
UPDATE Countdown SET n = n
SELECT n AS recursive, DATABASEPROPERTYEX('master', 'IsRecursiveTriggersEnabled') AS enabled FROM Countdown
ALTER DATABASE master SET RECURSIVE_TRIGGERS OFF
---
result: once:int
row: 4
result: recursive:int | enabled:int
row: 0 | 1

