-- master's system tables that install scripts read, answered from the instance: sysmessages with
-- users' messages, syscharsets, sysconfigures, syscurconfigs, sysxlogins, sysperfinfo, sysdevices,
-- and syspermissions in each database.
=== setup
SET NOCOUNT ON
EXEC sp_addlogin 'bob', 'Bob-pw-1'
CREATE DATABASE shop
---

=== sp_addmessage, RAISERROR of the stored message, FORMATMESSAGE and sp_dropmessage
EXEC sp_addmessage 50001, 16, N'Order %d for customer ''%s'' is too large.'
RAISERROR(50001, 11, 2, 42, N'Jones')
SELECT FORMATMESSAGE(50001, 7, 'Smith') AS text, FORMATMESSAGE(59999) AS missing, FORMATMESSAGE(208, 13, 'Orders') AS builtin
SELECT error, severity, dlevel, description, msglangid FROM master..sysmessages WHERE error IN (208, 50001)
EXEC sp_dropmessage 50001
RAISERROR(50001, 16, 1)
---
info 50001: Order 42 for customer 'Jones' is too large.
---
---

=== messages are refused below 50001, twice without REPLACE, and with a severity outside 1-25
EXEC sp_addmessage 50000, 16, 'low'
EXEC sp_addmessage 50002, 16, 'first'
EXEC sp_addmessage 50002, 16, 'second'
EXEC sp_addmessage 50002, 10, 'second', @replace = 'replace'
EXEC sp_addmessage 50003, 26, 'grave'
EXEC sp_dropmessage 50009
RAISERROR(50002, 10, 1)
---

=== [as bob:Bob-pw-1] an ordinary login may neither add nor drop messages, and sees no password
EXEC sp_addmessage 50010, 16, 'mine'
EXEC sp_dropmessage 50002
SELECT name, password FROM master..sysxlogins WHERE name IN ('sa', 'bob') ORDER BY name
---

=== character sets, sort order and configuration
SELECT type, id, csid, name FROM master..syscharsets ORDER BY id
SELECT c.value, v.value AS running FROM master..sysconfigures c JOIN master..syscurconfigs v ON v.config = c.config WHERE c.comment LIKE 'Allow updates%'
SELECT counter_name, cntr_value FROM master..sysperfinfo WHERE counter_name = 'User Connections' OR (instance_name = 'shop' AND counter_name LIKE 'Data%')
SELECT name FROM master..sysdevices WHERE name LIKE 'master%' ORDER BY name
---

=== syspermissions gathers a grantee's grants and denials per object
USE shop
CREATE TABLE pay (id int, name varchar(20), salary int)
EXEC sp_grantdbaccess 'bob'
GRANT SELECT, INSERT ON pay TO bob
DENY DELETE ON pay TO bob
GRANT UPDATE (name) ON pay TO bob
SELECT OBJECT_NAME(id) AS object, USER_NAME(grantee) AS grantee, actadd, actmod, updadd FROM syspermissions
---
