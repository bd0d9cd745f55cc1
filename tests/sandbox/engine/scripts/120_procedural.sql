-- Control of flow, procedures, table variables and cursors as 2000-era scripts use them.
=== setup
SET NOCOUNT ON
CREATE TABLE Stock (id int PRIMARY KEY, name varchar(20) NOT NULL, qty int NOT NULL)
INSERT INTO Stock VALUES (1, 'bolt', 10)
INSERT INTO Stock VALUES (2, 'nut', 20)
INSERT INTO Stock VALUES (3, 'washer', 30)
---


=== GOTO jumps back and forward, out of a loop; an unknown label is refused
DECLARE @i int
SET @i = 0
again:
SET @i = @i + 1
IF @i < 3 GOTO again
GOTO done
PRINT 'skipped'
done:
WHILE 1 = 1 BEGIN
  SET @i = @i + 1
  IF @i > 5 GOTO out
END
out: SELECT @i AS i
---
result: i:int
row: 6

=== 
GOTO nowhere
---
error 133.15: A GOTO statement references the label 'nowhere' but the label has not been declared.

=== @@NESTLEVEL counts procedures and dynamic batches; error 217 beyond 32 levels
CREATE PROCEDURE Deep @n int AS
IF @n < 40 BEGIN
  SET @n = @n + 1
  EXEC Deep @n
END
---


=== 
SELECT @@NESTLEVEL AS top_level
EXEC ('SELECT @@NESTLEVEL AS in_exec')
EXEC sp_executesql N'SELECT @@NESTLEVEL AS in_executesql'
EXEC Deep 1
SELECT 'not reached'
---
result: top_level:int
row: 0
result: in_exec:int
row: 1
result: in_executesql:int
row: 2
status: 0
error 217.16: Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).

=== ALTER PROCEDURE keeps the object; WITH ENCRYPTION keeps no readable text
CREATE PROCEDURE Twice @v int WITH ENCRYPTION AS SELECT @v * 2 AS twice
---


=== 
DECLARE @id int
SET @id = OBJECT_ID('Twice')
EXEC Twice 21
EXEC sp_helptext 'Twice'
SELECT encrypted, text FROM syscomments WHERE id = OBJECT_ID('Twice')
---
result: twice:int
row: 42
status: 0
info 15471: The object comments have been encrypted.
status: 0
result: encrypted:bit | text:nvarchar(4000)
row: 1 | NULL

=== 
ALTER PROCEDURE Twice @v int, @w int = 1 WITH RECOMPILE AS SELECT @v * 2 + @w AS twice
---


=== 
EXEC Twice 20
SELECT name FROM syscolumns WHERE id = OBJECT_ID('Twice') ORDER BY colid
SELECT encrypted FROM syscomments WHERE id = OBJECT_ID('Twice')
---
result: twice:int
row: 41
status: 0
result: name:nvarchar(128)
row: @v
row: @w
result: encrypted:bit
row: 0

=== 
ALTER PROCEDURE NoSuchProcedure AS RETURN
---
error 208.16: Invalid object name 'NoSuchProcedure'.

=== table variables: identity, key, scope, untouched by ROLLBACK
SET NOCOUNT ON
DECLARE @t TABLE (id int IDENTITY(1, 1) PRIMARY KEY, name varchar(20) NOT NULL)
INSERT INTO @t (name) SELECT name FROM Stock WHERE id < 3
BEGIN TRAN
INSERT INTO @t (name) VALUES ('in a transaction')
UPDATE Stock SET qty = 0
ROLLBACK
SELECT v.id, v.name, s.qty FROM @t v LEFT JOIN Stock s ON s.id = v.id ORDER BY v.id
---
result: id:int | name:varchar(20) | qty:int
row: 1 | bolt | 10
row: 2 | nut | 20
row: 3 | in a transaction | 30

=== 
SELECT * FROM @t
---
error 137.15: Must declare the variable '@t'.

=== cursors: FETCH … INTO with @@FETCH_STATUS, positioned UPDATE and DELETE
SET NOCOUNT ON
DECLARE @id int, @name varchar(20)
DECLARE c CURSOR FOR SELECT id, name FROM Stock ORDER BY id FOR UPDATE
OPEN c
FETCH NEXT FROM c INTO @id, @name
WHILE @@FETCH_STATUS = 0 BEGIN
  PRINT @name
  IF @id = 2 UPDATE Stock SET name = 'NUT' WHERE CURRENT OF c
  IF @id = 3 DELETE FROM Stock WHERE CURRENT OF c
  FETCH NEXT FROM c INTO @id, @name
END
SELECT @@FETCH_STATUS AS fetch_status
CLOSE c
DEALLOCATE c
SELECT id, name FROM Stock ORDER BY id
---
info 0: bolt
info 0: nut
info 0: washer
result: fetch_status:int
row: -1
result: id:int | name:varchar(20)
row: 1 | bolt
row: 2 | NUT

=== scrolling, FETCH without INTO, @@CURSOR_ROWS and the cursor errors
DECLARE s CURSOR SCROLL STATIC FOR SELECT id, name FROM Stock ORDER BY id
OPEN s
SELECT @@CURSOR_ROWS AS cursor_rows
FETCH LAST FROM s
FETCH PRIOR FROM s
FETCH ABSOLUTE 2 FROM s
FETCH RELATIVE 5 FROM s
SELECT @@FETCH_STATUS AS fetch_status
OPEN s
DECLARE s CURSOR FOR SELECT 1
UPDATE Stock SET qty = 1 WHERE CURRENT OF s
CLOSE s
FETCH NEXT FROM s
DEALLOCATE s
CLOSE s
DECLARE f CURSOR LOCAL FORWARD_ONLY FOR SELECT id FROM Stock
OPEN f
FETCH FIRST FROM f
DECLARE @a int, @b int
FETCH NEXT FROM f INTO @a, @b
---
result: cursor_rows:int
row: 2
result: id:int | name:varchar(20)
row: 2 | NUT
result: id:int | name:varchar(20)
row: 1 | bolt
result: id:int | name:varchar(20)
row: 2 | NUT
result: id:int | name:varchar(20)
result: fetch_status:int
row: -1
error 16905.16: The cursor is already open.
error 16915.16: A cursor with the name 's' already exists.
error 16929.16: The cursor is READ ONLY.
error 16917.16: Cursor is not open.
error 16916.16: A cursor with the name 's' does not exist.
error 16911.16: fetch: The fetch type FIRST cannot be used with forward only cursors.
error 16924.16: Cursorfetch: The number of variables declared in the INTO list must match that of selected columns.

