-- Rules: CREATE RULE, binding to columns and user types, enforcement on INSERT and UPDATE, unbinding and DROP RULE.
=== setup
CREATE DATABASE RulesDb
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'RulesDb'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'RulesDb_log'.

=== 
USE RulesDb
CREATE TABLE Orders (id int PRIMARY KEY, qty int NULL, code varchar(10) NULL, note text NULL)
INSERT INTO Orders VALUES (1, -5, 'old', NULL)
---
info 5701: Changed database context to 'RulesDb'.
count: 1

=== a rule with any variable name, bound to a column
CREATE RULE PositiveRule AS @amount > 0
---


=== 
EXEC sp_bindrule 'PositiveRule', 'Orders.qty'
SELECT c.name, OBJECT_NAME(c.domain) FROM syscolumns c WHERE c.id = OBJECT_ID('Orders') ORDER BY c.colid
---
info 15514: Rule bound to table column.
status: 0
result: name:nvarchar(128) | :nvarchar(128)
row: id | NULL
row: qty | PositiveRule
row: code | NULL
row: note | NULL
count: 4

=== enforced on INSERT and UPDATE; NULL passes, existing rows stay
INSERT INTO Orders VALUES (2, 3, 'a', NULL)
INSERT INTO Orders VALUES (3, 0, 'b', NULL)
INSERT INTO Orders (id, qty) VALUES (4, NULL)
UPDATE Orders SET code = 'still' WHERE id = 1
UPDATE Orders SET qty = qty - 10 WHERE id = 2
SELECT id, qty, code FROM Orders ORDER BY id
---
count: 1
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Orders', column 'qty'.
info 3621: The statement has been terminated.
count: 1
count: 1
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Orders', column 'qty'.
info 3621: The statement has been terminated.
result: id:int | qty:int | code:varchar(10)
row: 1 | -5 | still
row: 2 | 3 | a
row: 4 | NULL | NULL
count: 3

=== a failing row of a multi-row statement leaves nothing behind
INSERT INTO Orders (id, qty) SELECT 10, 1 UNION ALL SELECT 11, -1
SELECT count(*) FROM Orders WHERE id >= 10
---
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Orders', column 'qty'.
info 3621: The statement has been terminated.
result: :int
row: 0
count: 1

=== a rule names exactly one variable, as often as it likes
CREATE RULE NoVariable AS 1 > 0
---
error 160.15: Rule does not contain a variable.

=== 
CREATE RULE TwoVariables AS @a > @b
---
error 161.15: Rule contains more than one variable.

=== 
CREATE RULE ColumnRule AS @v > [qty]
---
error 128.15: The name 'qty' is not permitted in this context. Only constants, expressions, or variables allowed here. Column names are not permitted.

=== 
CREATE RULE Twice AS @v > 0 AND @v < 1000
---


=== rules with LIKE, IN and BETWEEN
CREATE RULE CodeRule AS @c LIKE '[A-Z][0-9]%' OR @c IN ('none', 'n/a')
---


=== 
EXEC sp_bindrule CodeRule, 'dbo.Orders.code'
INSERT INTO Orders (id, code) VALUES (20, 'B52')
INSERT INTO Orders (id, code) VALUES (21, 'none')
INSERT INTO Orders (id, code) VALUES (22, '52B')
---
info 15514: Rule bound to table column.
status: 0
count: 1
count: 1
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Orders', column 'code'.
info 3621: The statement has been terminated.

=== binding errors
EXEC sp_bindrule 'NoSuchRule', 'Orders.qty'
EXEC sp_bindrule 'PositiveRule', 'Orders.nocolumn'
EXEC sp_bindrule 'PositiveRule', 'NoTable.qty'
EXEC sp_bindrule 'PositiveRule', 'Orders.note'
EXEC sp_bindrule 'PositiveRule', 'int'
EXEC sp_bindrule 'PositiveRule', 'Orders.qty', 'later'
---
error 15017.16: The rule 'NoSuchRule' does not exist.
error 15148.16: The data type or table column 'Orders.nocolumn' does not exist or you do not have permission.
error 15148.16: The data type or table column 'NoTable.qty' does not exist or you do not have permission.
error 15107.16: Cannot bind a rule to a computed column, or to a column of the following data types: text, ntext, image, timestamp.
error 4185.16: This action cannot be performed on a system type.
error 15106.16: Usage: sp_bindrule rulename, objectname [, 'futureonly']

=== a rule is refused while bound; the text stays as sent
DROP RULE PositiveRule
SELECT text FROM syscomments WHERE id = OBJECT_ID('CodeRule')
---
error 3716.16: The rule 'PositiveRule' cannot be dropped because it is bound to one or more column.
result: text:nvarchar(4000)
row: CREATE RULE CodeRule AS @c LIKE '[A-Z][0-9]%' OR @c IN ('none', 'n/a')
count: 1

=== a rule survives a table rebuild and follows a renamed column
ALTER TABLE Orders ADD extra int NULL
EXEC sp_rename 'Orders.qty', 'quantity', 'COLUMN'
INSERT INTO Orders (id, quantity) VALUES (30, -1)
---
info 15477: Caution: Changing any part of an object name could break scripts and stored procedures.
info 15501: The COLUMN was renamed to 'quantity'.
status: 0
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Orders', column 'quantity'.
info 3621: The statement has been terminated.

=== unbinding
EXEC sp_unbindrule 'Orders.quantity'
EXEC sp_unbindrule 'Orders.quantity'
INSERT INTO Orders (id, quantity) VALUES (31, -1)
DROP RULE PositiveRule
---
info 15522: Rule unbound from table column.
status: 0
error 15238.16: Column 'Orders.quantity' has no rule.
count: 1

=== rules bound to a user type follow its columns unless futureonly
EXEC sp_addtype 'Score', 'smallint', 'NULL'
---
info 15254: Type added.
status: 0

=== 
CREATE RULE ScoreRule AS @s BETWEEN 0 AND 100
---


=== 
CREATE TABLE Before (id int, s Score)
EXEC sp_bindrule 'ScoreRule', 'Score'
CREATE TABLE After (id int, s Score)
INSERT INTO Before VALUES (1, 101)
INSERT INTO After VALUES (1, 101)
SELECT t.name, OBJECT_NAME(t.domain) FROM systypes t WHERE t.name = 'Score'
---
info 15515: Rule bound to data type.
info 15516: The new rule has been bound to column(s) of the specified user data type.
status: 0
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Before', column 's'.
info 3621: The statement has been terminated.
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'After', column 's'.
info 3621: The statement has been terminated.
result: name:nvarchar(128) | :nvarchar(128)
row: Score | ScoreRule
count: 1

=== a column's own rule outlives a rule bound to its type; futureonly leaves existing columns alone
CREATE RULE Small AS @s < 10
---


=== 
EXEC sp_bindrule 'Small', 'After.s'
EXEC sp_unbindrule 'Score', 'futureonly'
INSERT INTO Before VALUES (2, 101)
INSERT INTO After VALUES (2, 50)
EXEC sp_unbindrule 'Score'
---
info 15514: Rule bound to table column.
status: 0
info 15523: Rule unbound from data type.
status: 0
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Before', column 's'.
info 3621: The statement has been terminated.
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'After', column 's'.
info 3621: The statement has been terminated.
error 15239.16: User data type 'Score' has no rule.

=== hostile names are quoted wherever a rule reaches
CREATE TABLE [Odd']] name] ([c"ol] int NULL, [x';DROP TABLE Orders--] int NULL)
---


=== 
CREATE RULE [r]]ule] AS @v <> 13
---


=== 
EXEC sp_bindrule 'r]ule', '[Odd'']] name].[c"ol]'
EXEC sp_bindrule '[r]]ule]', '[Odd'']] name].[x'';DROP TABLE Orders--]'
INSERT INTO [Odd']] name] VALUES (13, 1)
INSERT INTO [Odd']] name] VALUES (1, 13)
INSERT INTO [Odd']] name] VALUES (1, 1)
SELECT count(*) FROM Orders
---
info 15514: Rule bound to table column.
status: 0
info 15514: Rule bound to table column.
status: 0
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Odd'] name', column 'c"ol'.
info 3621: The statement has been terminated.
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Odd'] name', column 'x';DROP TABLE Orders--'.
info 3621: The statement has been terminated.
count: 1
result: :int
row: 6
count: 1

=== a binding made in a transaction that rolls back is undone
BEGIN TRANSACTION
EXEC sp_unbindrule '[Odd'']] name].[c"ol]'
INSERT INTO [Odd']] name] VALUES (13, 2)
ROLLBACK TRANSACTION
INSERT INTO [Odd']] name] VALUES (13, 3)
SELECT count(*) FROM [Odd']] name]
---
info 15522: Rule unbound from table column.
status: 0
count: 1
error 513.16: A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'RulesDb', table 'Odd'] name', column 'c"ol'.
info 3621: The statement has been terminated.
result: :int
row: 1
count: 1

