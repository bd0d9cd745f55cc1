-- INSTEAD OF triggers on tables and views: the statement does not run, the trigger gets its rows.
=== setup
CREATE TABLE Customers (id int PRIMARY KEY, name varchar(30) NOT NULL, active bit NOT NULL)
CREATE TABLE Orders (id int IDENTITY PRIMARY KEY, customer int NOT NULL, amount int NOT NULL)
INSERT INTO Customers VALUES (1, 'Ann', 1)
INSERT INTO Customers VALUES (2, 'Bob', 1)
---
count: 1
count: 1

=== a view over two tables
CREATE VIEW CustomerOrders AS
SELECT c.id, c.name, o.amount FROM Customers c JOIN Orders o ON o.customer = c.id
---


=== an INSTEAD OF INSERT trigger makes a view insertable
CREATE TRIGGER trCustomerOrdersInsert ON CustomerOrders INSTEAD OF INSERT AS
SET NOCOUNT ON
INSERT INTO Customers (id, name, active)
SELECT DISTINCT i.id, i.name, 1 FROM inserted i WHERE NOT EXISTS (SELECT * FROM Customers c WHERE c.id = i.id)
INSERT INTO Orders (customer, amount) SELECT id, amount FROM inserted
---


=== 
INSERT INTO CustomerOrders (id, name, amount) VALUES (1, 'Ann', 50)
INSERT INTO CustomerOrders (id, name, amount) SELECT 3, 'Cy', 70 UNION ALL SELECT 3, 'Cy', 80
SELECT id, name, amount FROM CustomerOrders ORDER BY amount
---
count: 1
count: 2
result: id:int | name:varchar(30) | amount:int
row: 1 | Ann | 50
row: 3 | Cy | 70
row: 3 | Cy | 80
count: 3

=== an INSTEAD OF DELETE trigger on a table keeps the rows and does what it decides
CREATE TRIGGER trCustomersDelete ON Customers INSTEAD OF DELETE AS
UPDATE Customers SET active = 0 WHERE id IN (SELECT id FROM deleted)
---


=== 
DELETE FROM Customers WHERE id >= 2
SELECT id, active FROM Customers ORDER BY id
---
count: 2
count: 2
result: id:int | active:bit
row: 1 | 1
row: 2 | 0
row: 3 | 0
count: 3

=== an INSTEAD OF UPDATE trigger sees old and new values; its own statement on the table runs as written
CREATE TRIGGER trCustomersUpdate ON Customers INSTEAD OF UPDATE AS
SET NOCOUNT ON
UPDATE c SET name = upper(i.name) FROM Customers c JOIN inserted i ON i.id = c.id JOIN deleted d ON d.id = i.id WHERE d.active = 1
---


=== 
UPDATE Customers SET name = name + '!'
SELECT id, name FROM Customers ORDER BY id
---
count: 3
result: id:int | name:varchar(30)
row: 1 | ANN!
row: 2 | Bob
row: 3 | Cy
count: 3

=== one INSTEAD OF trigger per action; AFTER triggers are for tables only
CREATE TRIGGER trCustomersDelete2 ON Customers INSTEAD OF DELETE AS RETURN
---
error 2111.16: Cannot CREATE trigger 'trCustomersDelete2' on table 'Customers' because an INSTEAD OF DELETE trigger already exists on this object.

=== 
CREATE TRIGGER trViewAfter ON CustomerOrders AFTER INSERT AS RETURN
---
error 8197.16: The object 'CustomerOrders' does not exist or is invalid for this operation.

=== without its trigger a view over two tables takes no rows
DROP TRIGGER trCustomerOrdersInsert
INSERT INTO CustomerOrders (id, name, amount) VALUES (1, 'Ann', 5)
---
error 4405.16: View or function 'CustomerOrders' is not updatable because the modification affects multiple base tables.

