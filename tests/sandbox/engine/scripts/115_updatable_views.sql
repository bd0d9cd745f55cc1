-- INSERT, UPDATE and DELETE through a view over one table reach its base table.
=== a base table
CREATE TABLE staff (id int NOT NULL PRIMARY KEY, name varchar(20) NOT NULL, salary decimal(9,2) NULL, dept char(2) NOT NULL DEFAULT 'HQ')
CREATE TABLE dept (code char(2) NOT NULL, title varchar(20) NULL)
---


=== a view over one table with renamed columns and a condition
CREATE VIEW hq_staff (code, who, pay) AS SELECT s.id, s.name, salary FROM staff s WHERE dept = 'HQ'
---


=== changes through the view reach the rows it shows
INSERT INTO hq_staff VALUES (1, 'Ann', 1000.50)
INSERT INTO hq_staff (who, code) VALUES ('Bob', 2)
INSERT INTO staff VALUES (3, 'Cy', 10, 'NY')
UPDATE hq_staff SET pay = pay * 2 WHERE code = 1
UPDATE hq_staff SET pay = 5 WHERE pay IS NULL
DELETE FROM hq_staff WHERE who = 'Bob'
DELETE hq_staff WHERE hq_staff.code = 3
SELECT id, name, salary, dept FROM staff ORDER BY id
---
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
count: 0
result: id:int | name:varchar(20) | salary:decimal(9,2) | dept:char(2)
row: 1 | Ann | 2001.00 | HQ
row: 3 | Cy | 10.00 | NY
count: 2

=== a view over two tables
CREATE VIEW joined AS SELECT s.id, d.title FROM staff s JOIN dept d ON d.code = s.dept
---


=== a grouping view
CREATE VIEW totals AS SELECT dept, count(*) AS n FROM staff GROUP BY dept
---


=== a view with a computed column
CREATE VIEW derived AS SELECT id, salary * 2 AS twice FROM staff
---


=== views that cannot take a change say why
INSERT INTO joined (id) VALUES (9)
UPDATE totals SET dept = 'XX'
DELETE FROM joined
UPDATE derived SET twice = 1
UPDATE derived SET id = id + 100 WHERE id = 3
SELECT id FROM staff ORDER BY id
---
error 4405.16: View or function 'joined' is not updatable because the modification affects multiple base tables.
error 4403.16: View or function 'totals' is not updatable because it contains aggregates.
error 4405.16: View or function 'joined' is not updatable because the modification affects multiple base tables.
error 4406.16: Update or insert of view or function 'derived' failed because it contains a derived or constant field.
count: 1
result: id:int
row: 1
row: 103
count: 2

