-- A computed column is computed on every read, typed from its expression, and never written.
=== values, types and the catalogue
CREATE TABLE line (qty int NOT NULL, price decimal(9,2) NOT NULL, total AS qty * price, doubled AS qty * 2, label AS 'n' + CAST(qty AS varchar(10)))
INSERT INTO line VALUES (3, 2.50)
INSERT INTO line (price, qty) VALUES (1.25, 4)
UPDATE line SET qty = qty + 2 WHERE qty = 3
SELECT * FROM line ORDER BY qty
SELECT c.name, c.iscomputed, m.text FROM syscolumns c LEFT JOIN syscomments m ON m.id = c.id AND m.number = c.colid
WHERE c.id = OBJECT_ID('line') ORDER BY c.colid
SELECT COLUMNPROPERTY(OBJECT_ID('line'), 'total', 'IsComputed') AS computed
---
count: 1
count: 1
count: 1
result: qty:int | price:decimal(9,2) | total:decimal(20,2) | doubled:int | label:varchar(11)
row: 4 | 1.25 | 5.00 | 8 | n4
row: 5 | 2.50 | 12.50 | 10 | n5
count: 2
result: name:nvarchar(128) | iscomputed:int | text:nvarchar(4000)
row: qty | 0 | NULL
row: price | 0 | NULL
row: total | 1 | (qty * price)
row: doubled | 1 | (qty * 2)
row: label | 1 | ('n' + CAST(qty AS varchar(10)))
count: 5
result: computed:int
row: 1
count: 1

=== a computed column cannot be written
INSERT INTO line (qty, price, total) VALUES (1, 1, 1)
UPDATE line SET doubled = 0
INSERT INTO line VALUES (1, 1.00, 5)
---
error 271.16: Column 'total' cannot be modified because it is either a computed column or is the result of a UNION operator.
error 271.16: Column 'doubled' cannot be modified because it is either a computed column or is the result of a UNION operator.
error 213.16: Insert Error: Column name or number of supplied values does not match table definition.
info 3621: The statement has been terminated.

=== ALTER TABLE adds a computed column over the rows already there
ALTER TABLE line ADD tax AS price * 0.2
SELECT qty, tax FROM line ORDER BY qty
ALTER TABLE line ADD note varchar(10) NULL
SELECT qty, total, tax, note FROM line ORDER BY qty
---
result: qty:int | tax:decimal(12,3)
row: 4 | 0.250
row: 5 | 0.500
count: 2
result: qty:int | total:decimal(20,2) | tax:decimal(12,3) | note:varchar(10)
row: 4 | 5.00 | 0.250 | NULL
row: 5 | 12.50 | 0.500 | NULL
count: 2

