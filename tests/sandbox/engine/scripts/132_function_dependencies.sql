-- Functions in the catalogue: their text as sent, their columns, and what modules depend on in sysdepends.
=== setup
CREATE TABLE Books (id int PRIMARY KEY, title varchar(40) NOT NULL, author varchar(30) NOT NULL, pages int NULL, shelf char(2) NULL)
INSERT INTO Books VALUES (1, 'Dune', 'Herbert', 412, 'A1'), (2, 'Emma', 'Austen', 474, 'B2')
CREATE TABLE Loans (book int NOT NULL, reader varchar(20) NOT NULL)
---
count: 2

=== 
-- Pages read in minutes at a steady pace
CREATE FUNCTION dbo.ReadingTime (@pages int) RETURNS int
AS
BEGIN
    RETURN @pages * 2
END
---


=== 
CREATE FUNCTION dbo.ByAuthor (@author varchar(30)) RETURNS TABLE AS RETURN (SELECT id, title, dbo.ReadingTime(pages) AS minutes FROM Books WHERE author = @author)
---


=== 
CREATE VIEW LongBooks AS SELECT title FROM Books WHERE dbo.ReadingTime(pages) > 900
---


=== 
CREATE PROCEDURE Lend @book int, @reader varchar(20) AS
INSERT INTO Loans (book, reader) VALUES (@book, @reader)
SELECT title FROM Books WHERE id = @book
---


=== the text is kept as sent, comments before CREATE included
SELECT text FROM syscomments WHERE id = OBJECT_ID('ReadingTime')
---
result: text:nvarchar(4000)
row: -- Pages read in minutes at a steady pace\nCREATE FUNCTION dbo.ReadingTime (@pages int) RETURNS int\nAS\nBEGIN\n    RETURN @pages * 2\nEND
count: 1

=== the functions' kinds, parameters and result columns
SELECT o.name, o.xtype, c.colid, c.name FROM sysobjects o JOIN syscolumns c ON c.id = o.id
WHERE o.name IN ('ReadingTime', 'ByAuthor') ORDER BY o.name, c.colid
SELECT OBJECTPROPERTY(OBJECT_ID('ReadingTime'), 'IsScalarFunction') AS scalar, OBJECTPROPERTY(OBJECT_ID('ByAuthor'), 'IsInlineFunction') AS inline
---
result: name:nvarchar(128) | xtype:char(2) | colid:smallint | name:nvarchar(128)
row: ByAuthor | IF | 1 | @author
row: ByAuthor | IF | 2 | id
row: ByAuthor | IF | 3 | title
row: ByAuthor | IF | 4 | minutes
row: ReadingTime | FN | 1 | @pages
count: 5
result: scalar:int | inline:int
row: 1 | 1
count: 1

=== sysdepends: the columns read or written, and the functions called
SELECT o.name AS object, r.name AS refers_to, d.depnumber, c.name AS col, d.readobj, d.resultobj
FROM sysdepends d JOIN sysobjects o ON o.id = d.id JOIN sysobjects r ON r.id = d.depid
LEFT JOIN syscolumns c ON c.id = d.depid AND c.colid = d.depnumber
ORDER BY o.name, r.name, d.depnumber
---
result: object:nvarchar(128) | refers_to:nvarchar(128) | depnumber:smallint | col:nvarchar(128) | readobj:bit | resultobj:bit
row: ByAuthor | Books | 1 | id | 1 | 0
row: ByAuthor | Books | 2 | title | 1 | 0
row: ByAuthor | Books | 3 | author | 1 | 0
row: ByAuthor | Books | 4 | pages | 1 | 0
row: ByAuthor | ReadingTime | 0 | NULL | 1 | 0
row: Lend | Books | 1 | id | 1 | 0
row: Lend | Books | 2 | title | 1 | 0
row: Lend | Loans | 1 | book | 0 | 1
row: Lend | Loans | 2 | reader | 0 | 1
row: LongBooks | Books | 2 | title | 1 | 0
row: LongBooks | Books | 4 | pages | 1 | 0
row: LongBooks | ReadingTime | 0 | NULL | 1 | 0
count: 12

=== sp_depends reads them
EXEC sp_depends 'ReadingTime'
EXEC sp_depends 'Lend'
---
info 15460: In the current database, the specified object is referenced by the following:
result: name:nvarchar(257) | type:nvarchar(16)
row: dbo.ByAuthor | inlined function
row: dbo.LongBooks | view
count: 2
status: 0
info 15459: In the current database, the specified object references the following:
result: name:nvarchar(257) | type:nvarchar(16) | updated:nvarchar(7) | selected:nvarchar(8) | column:nvarchar(128)
row: dbo.Books | user table | no | yes | id
row: dbo.Books | user table | no | yes | title
row: dbo.Loans | user table | yes | no | book
row: dbo.Loans | user table | yes | no | reader
count: 4
status: 0

=== ALTER records them again; DROP removes them
ALTER FUNCTION dbo.ByAuthor (@author varchar(30)) RETURNS TABLE AS RETURN (SELECT title FROM Books WHERE author = @author)
---


=== 
SELECT r.name, c.name FROM sysdepends d JOIN sysobjects r ON r.id = d.depid LEFT JOIN syscolumns c ON c.id = d.depid AND c.colid = d.depnumber
WHERE d.id = OBJECT_ID('ByAuthor') ORDER BY r.name, c.name
DROP PROCEDURE Lend
DROP VIEW LongBooks
DROP FUNCTION ByAuthor
SELECT count(*) AS left_over FROM sysdepends
---
result: name:nvarchar(128) | name:nvarchar(128)
row: Books | author
row: Books | title
count: 2
result: left_over:int
row: 0
count: 1

