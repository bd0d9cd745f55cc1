-- Triggers in the catalogue: ALTER, DROP, DISABLE/ENABLE, OBJECTPROPERTY, sp_helptrigger, sysobjects.
=== setup
CREATE TABLE Parts (id int PRIMARY KEY, price int)
CREATE TABLE PriceLog (id int, price int)
---


=== 
CREATE TRIGGER trPartsIns ON Parts FOR INSERT AS
INSERT INTO PriceLog SELECT id, price FROM inserted
---


=== 
CREATE TRIGGER trPartsUpdDel ON Parts AFTER UPDATE, DELETE AS
INSERT INTO PriceLog SELECT id, -price FROM deleted
---


=== 
CREATE TRIGGER trPartsIns ON Parts FOR INSERT AS RETURN
---
error 2714.16: There is already an object named 'trPartsIns' in the database.

=== OBJECTPROPERTY and sysobjects tell the kinds of trigger
SELECT name, OBJECTPROPERTY(id, 'ExecIsInsertTrigger') AS ins, OBJECTPROPERTY(id, 'ExecIsUpdateTrigger') AS upd,
       OBJECTPROPERTY(id, 'ExecIsDeleteTrigger') AS del, OBJECTPROPERTY(id, 'ExecIsAfterTrigger') AS aft,
       OBJECTPROPERTY(id, 'ExecIsInsteadOfTrigger') AS instead, OBJECTPROPERTY(id, 'ExecIsTriggerDisabled') AS disabled
FROM sysobjects WHERE type = 'TR' ORDER BY name
SELECT object_name(instrig) AS instrig, object_name(updtrig) AS updtrig, object_name(deltrig) AS deltrig FROM sysobjects WHERE name = 'Parts'
SELECT OBJECTPROPERTY(object_id('Parts'), 'HasInsertTrigger') AS hasins, OBJECTPROPERTY(object_id('Parts'), 'TableHasDeleteTrigger') AS hasdel,
       OBJECTPROPERTY(object_id('Parts'), 'HasAfterTrigger') AS hasafter, OBJECTPROPERTY(object_id('Parts'), 'HasInsteadOfTrigger') AS hasinstead,
       OBJECTPROPERTY(object_id('PriceLog'), 'HasInsertTrigger') AS other
---
result: name:nvarchar(128) | ins:int | upd:int | del:int | aft:int | instead:int | disabled:int
row: trPartsIns | 1 | 0 | 0 | 1 | 0 | 0
row: trPartsUpdDel | 0 | 1 | 1 | 1 | 0 | 0
count: 2
result: instrig:nvarchar(128) | updtrig:nvarchar(128) | deltrig:nvarchar(128)
row: trPartsIns | trPartsUpdDel | trPartsUpdDel
count: 1
result: hasins:int | hasdel:int | hasafter:int | hasinstead:int | other:int
row: 1 | 1 | 1 | 0 | 0
count: 1

=== sp_helptrigger lists a table's triggers, of one type when asked
EXEC sp_helptrigger 'Parts'
EXEC sp_helptrigger 'Parts', 'DELETE'
EXEC sp_helptrigger 'NoSuchTable'
---
result: trigger_name:nvarchar(128) | trigger_owner:nvarchar(128) | isupdate:int | isdelete:int | isinsert:int | isafter:int | isinsteadof:int
row: trPartsIns | dbo | 0 | 0 | 1 | 1 | 0
row: trPartsUpdDel | dbo | 1 | 1 | 0 | 1 | 0
count: 2
status: 0
result: trigger_name:nvarchar(128) | trigger_owner:nvarchar(128) | isupdate:int | isdelete:int | isinsert:int | isafter:int | isinsteadof:int
row: trPartsUpdDel | dbo | 1 | 1 | 0 | 1 | 0
count: 1
status: 0
error 15009.16: The object 'NoSuchTable' does not exist in database 'master'.

=== a disabled trigger does not fire
ALTER TABLE Parts DISABLE TRIGGER trPartsIns
INSERT INTO Parts VALUES (1, 10)
ALTER TABLE Parts ENABLE TRIGGER ALL
INSERT INTO Parts VALUES (2, 20)
SELECT id, price, OBJECTPROPERTY(object_id('trPartsIns'), 'ExecIsTriggerDisabled') AS disabled FROM PriceLog
ALTER TABLE Parts DISABLE TRIGGER nosuch
---
count: 1
count: 1
count: 1
result: id:int | price:int | disabled:int
row: 2 | 20 | 0
count: 1
error 4920.16: ALTER TABLE failed because trigger 'nosuch' does not belong to table 'Parts'.

=== ALTER TRIGGER changes what it does and keeps the object
DECLARE @before int
SET @before = object_id('trPartsIns')
EXEC ('ALTER TRIGGER trPartsIns ON Parts FOR INSERT AS INSERT INTO PriceLog SELECT id, price * 100 FROM inserted')
INSERT INTO Parts VALUES (3, 30)
SELECT price, CASE WHEN object_id('trPartsIns') = @before THEN 'same' ELSE 'new' END AS object FROM PriceLog WHERE id = 3
EXEC sp_helptext 'trPartsIns'
---
count: 1
count: 1
result: price:int | object:varchar(4)
row: 3000 | same
count: 1
result: Text:nvarchar(255)
row: CREATE TRIGGER trPartsIns ON Parts FOR INSERT AS INSERT INTO PriceLog SELECT id, price * 100 FROM inserted
count: 1
status: 0

=== 
ALTER TRIGGER trNoSuch ON Parts FOR INSERT AS RETURN
---
error 208.16: Invalid object name 'trNoSuch'.

=== DROP TRIGGER, and 3701 when it is missing
DROP TRIGGER trPartsUpdDel
DROP TRIGGER trPartsUpdDel
SELECT updtrig, deltrig FROM sysobjects WHERE name = 'Parts'
---
error 3701.11: Cannot drop the trigger 'trPartsUpdDel', because it does not exist in the system catalog.
result: updtrig:int | deltrig:int
row: 0 | 0
count: 1

