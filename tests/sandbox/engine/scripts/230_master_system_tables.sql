-- master's system tables that install scripts read, answered from the instance: sysmessages with
-- users' messages, syscharsets, sysconfigures, syscurconfigs, sysxlogins, sysperfinfo, sysdevices,
-- and syspermissions in each database.
=== setup
SET NOCOUNT ON
EXEC sp_addlogin 'bob', 'Bob-pw-1'
CREATE DATABASE shop
---
info 15298: New login created.
status: 0
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'shop'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'shop_log'.

=== sp_addmessage, RAISERROR of the stored message, FORMATMESSAGE and sp_dropmessage
EXEC sp_addmessage 50001, 16, N'Order %d for customer ''%s'' is too large.'
RAISERROR(50001, 11, 2, 42, N'Jones')
SELECT FORMATMESSAGE(50001, 7, 'Smith') AS text, FORMATMESSAGE(59999) AS missing, FORMATMESSAGE(208, 13, 'Orders') AS builtin
SELECT error, severity, dlevel, description, msglangid FROM master..sysmessages WHERE error IN (208, 50001)
EXEC sp_dropmessage 50001
RAISERROR(50001, 16, 1)
---
status: 0
error 50001.11: Order 42 for customer 'Jones' is too large.
result: text:nvarchar(2047) | missing:nvarchar(2047) | builtin:nvarchar(2047)
row: Order 7 for customer 'Smith' is too large. | NULL | Invalid object name 'Orders'.
result: error:int | severity:tinyint | dlevel:smallint | description:nvarchar(255) | msglangid:smallint
row: 208 | 16 | 0 | Invalid object name '%.*ls'. | 1033
row: 50001 | 16 | 0 | Order %d for customer '%s' is too large. | 1033
status: 0
error 18054.16: Error 50001, severity 16, state 1 was raised, but no message with that error number was found in sysmessages. If error is larger than 50000, make sure the user-defined message is added using sp_addmessage.

=== messages are refused below 50001, twice without REPLACE, and with a severity outside 1-25
EXEC sp_addmessage 50000, 16, 'low'
EXEC sp_addmessage 50002, 16, 'first'
EXEC sp_addmessage 50002, 16, 'second'
EXEC sp_addmessage 50002, 10, 'second', @replace = 'replace'
EXEC sp_addmessage 50003, 26, 'grave'
EXEC sp_dropmessage 50009
RAISERROR(50002, 10, 1)
---
error 15040.16: User-defined error messages must have an ID greater than 50000.
status: 0
error 15043.16: You must specify 'REPLACE' to overwrite an existing message.
status: 0
error 15041.16: User-defined error messages must have a severity level between 1 and 25.
error 15069.16: The message number 50009 or specified language version does not exist.
info 50002: second

=== [as bob:Bob-pw-1] an ordinary login may neither add nor drop messages, and sees no password
EXEC sp_addmessage 50010, 16, 'mine'
EXEC sp_dropmessage 50002
SELECT name, password FROM master..sysxlogins WHERE name IN ('sa', 'bob') ORDER BY name
---
error 15247.16: User does not have permission to perform this action.
error 15247.16: User does not have permission to perform this action.
result: name:nvarchar(128) | password:varbinary(256)
row: bob | NULL
row: sa | NULL
count: 2

=== character sets, sort order and configuration
SELECT type, id, csid, name FROM master..syscharsets ORDER BY id
SELECT c.value, v.value AS running FROM master..sysconfigures c JOIN master..syscurconfigs v ON v.config = c.config WHERE c.comment LIKE 'Allow updates%'
SELECT counter_name, cntr_value FROM master..sysperfinfo WHERE counter_name = 'User Connections' OR (instance_name = 'shop' AND counter_name LIKE 'Data%')
SELECT name FROM master..sysdevices WHERE name LIKE 'master%' ORDER BY name
---
result: type:smallint | id:tinyint | csid:tinyint | name:nvarchar(128)
row: 1001 | 1 | 0 | iso_1
row: 2001 | 52 | 1 | nocase_iso
result: value:int | running:int
row: 0 | 0
result: counter_name:nchar(128) | cntr_value:int
row: User Connections | 2
row: Data File(s) Size (KB) | 1024
result: name:nvarchar(128)
row: master
row: master_log

=== syspermissions gathers a grantee's grants and denials per object
USE shop
CREATE TABLE pay (id int, name varchar(20), salary int)
EXEC sp_grantdbaccess 'bob'
GRANT SELECT, INSERT ON pay TO bob
DENY DELETE ON pay TO bob
GRANT UPDATE (name) ON pay TO bob
SELECT OBJECT_NAME(id) AS object, USER_NAME(grantee) AS grantee, actadd, actmod, updadd FROM syspermissions
---
info 5701: Changed database context to 'shop'.
info 15339: Granted database access to 'bob'.
status: 0
result: object:nvarchar(128) | grantee:nvarchar(256) | actadd:smallint | actmod:smallint | updadd:varbinary(4000)
row: pay | bob | 9 | 16 | 0x04

