-- Joins filtered on char columns find every row that compares equal, whatever the plan: the stored
-- values are padded to the column's length, and case and trailing blanks do not count.
=== setup
CREATE TABLE Kinds (id int, code char(4), label varchar(10))
CREATE TABLE Items (id int, kind int, tag char(6))
INSERT Kinds VALUES (1, 'U', 'upper')
INSERT Kinds VALUES (2, 'v', 'lower')
INSERT Kinds VALUES (3, 'XY', 'pair')
INSERT Items VALUES (10, 1, 'a')
INSERT Items VALUES (11, 2, 'A')
INSERT Items VALUES (12, 3, 'b')
INSERT Items VALUES (13, 1, 'B ')
INSERT Items VALUES (14, 3, 'u')
---
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1

=== the catalogue joined on its padded type code
SELECT c.name FROM syscolumns c JOIN sysobjects o ON o.id = c.id WHERE o.xtype = 'U' AND c.name = 'code'
SELECT count(*) FROM syscolumns c JOIN sysobjects o ON o.id = c.id WHERE o.xtype = 'u ' AND o.name = 'items'
---
result: name:nvarchar(128)
row: code
count: 1
result: :int
row: 3
count: 1

=== a user table's char columns: a literal shorter than the column, another case, column against column
SELECT i.id FROM Items i JOIN Kinds k ON k.id = i.kind WHERE k.code = 'U' AND i.tag = 'a' ORDER BY i.id
SELECT i.id FROM Items i JOIN Kinds k ON k.id = i.kind WHERE k.code = 'V' ORDER BY i.id
SELECT i.id FROM Items i JOIN Kinds k ON k.id = i.kind WHERE k.code = 'xy ' ORDER BY i.id
SELECT i.id FROM Items i JOIN Kinds k ON k.id = i.kind WHERE i.tag = 'b' AND k.label = 'UPPER' ORDER BY i.id
SELECT i.id FROM Items i JOIN Kinds k ON k.code = i.tag ORDER BY i.id
SELECT i.id FROM Items i WHERE i.tag IN (SELECT code FROM Kinds WHERE label = 'upper') ORDER BY i.id
---
result: id:int
row: 10
count: 1
result: id:int
row: 11
count: 1
result: id:int
row: 12
row: 14
count: 2
result: id:int
row: 13
count: 1
result: id:int
row: 14
count: 1
result: id:int
row: 14
count: 1
