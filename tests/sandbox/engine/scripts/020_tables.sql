-- Tables, data changes and the catalogue kept in step.
=== create a table with every common kind of column
CREATE DATABASE shop
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'shop'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'shop_log'.

=== 
USE shop
CREATE TABLE dbo.Customers (
    CustomerID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_Customers PRIMARY KEY,
    Name varchar(40) NOT NULL,
    City nvarchar(30) NULL DEFAULT N'Paris',
    Balance money NOT NULL DEFAULT 0,
    Rate decimal(5,2) NULL CHECK (Rate >= 0),
    Joined datetime NOT NULL DEFAULT GETDATE(),
    Active bit NOT NULL DEFAULT 1,
    Code char(4) NULL,
    RowGuid uniqueidentifier ROWGUIDCOL NOT NULL DEFAULT NEWID()
)
INSERT INTO Customers (Name, City, Balance, Rate, Joined, Code) VALUES ('Alice', N'Lyon', 10.5, 1.255, '2024-01-31 13:45', 'AB')
INSERT INTO Customers (Name) VALUES ('bob')
INSERT Customers (Name, Balance, Rate) SELECT 'Carol', 99.99, 3
SELECT CustomerID, Name, City, Balance, Rate, CASE WHEN CustomerID = 1 THEN Joined END AS Joined, Active, Code FROM Customers WHERE CustomerID <> 2
SELECT @@IDENTITY AS last, SCOPE_IDENTITY() AS scoped, @@ROWCOUNT AS rc
---
info 5701: Changed database context to 'shop'.
count: 1
count: 1
count: 1
result: CustomerID:int | Name:varchar(40) | City:nvarchar(30) | Balance:money | Rate:decimal(5,2) | Joined:datetime | Active:bit | Code:char(4)
row: 1 | Alice | Lyon | 10.5000 | 1.26 | 2024-01-31 13:45:00.000 | 1 | AB  
row: 3 | Carol | Paris | 99.9900 | 3.00 | NULL | 1 | NULL
count: 2
result: last:numeric(38,0) | scoped:numeric(38,0) | rc:int
row: 3 | 3 | 2
count: 1

=== strings compare without regard to case or trailing blanks
SELECT Name FROM Customers WHERE Name = 'BOB'
SELECT count(*) FROM Customers WHERE Code = 'ab  '
SELECT Name FROM Customers ORDER BY Name DESC
---
result: Name:varchar(40)
row: bob
count: 1
result: :int
row: 1
count: 1
result: Name:varchar(40)
row: Carol
row: bob
row: Alice
count: 3

=== update and delete report their counts
UPDATE Customers SET Balance = Balance + 1, City = 'Nice' WHERE Name IN ('alice', 'carol')
SELECT Name, Balance, City FROM Customers ORDER BY CustomerID
DELETE FROM Customers WHERE Name = 'Bob'
SELECT i.rows FROM sysindexes i WHERE i.id = OBJECT_ID('Customers') AND i.indid < 2
---
count: 2
result: Name:varchar(40) | Balance:money | City:nvarchar(30)
row: Alice | 11.5000 | Nice
row: bob | 0.0000 | Paris
row: Carol | 100.9900 | Nice
count: 3
count: 1
result: rows:int
row: 2
count: 1

=== constraint errors end the statement, not the batch
INSERT INTO Customers (CustomerID, Name) VALUES (1, 'Dup')
INSERT INTO Customers (Name, Rate) VALUES ('Neg', -1)
INSERT INTO Customers (City) VALUES ('x')
INSERT INTO Customers (Name, Code) VALUES ('Long', 'ABCDEFG')
SELECT count(*) AS still_two FROM Customers
---
error 544.16: Cannot insert explicit value for identity column in table 'Customers' when IDENTITY_INSERT is set to OFF.
info 3621: The statement has been terminated.
error 547.16: INSERT statement conflicted with COLUMN CHECK constraint 'CK__Customers__Rate__75D7835F'. The conflict occurred in database 'shop', table 'Customers', column 'Rate'.
info 3621: The statement has been terminated.
error 515.16: Cannot insert the value NULL into column 'Name', table 'shop.dbo.Customers'; column does not allow nulls. INSERT fails.
info 3621: The statement has been terminated.
error 8152.16: String or binary data would be truncated.
info 3621: The statement has been terminated.
result: still_two:int
row: 2
count: 1

=== identity insert
SET IDENTITY_INSERT Customers ON
INSERT INTO Customers (CustomerID, Name) VALUES (10, 'Ten')
SET IDENTITY_INSERT Customers OFF
INSERT INTO Customers (Name) VALUES ('Eleven')
SELECT CustomerID, Name FROM Customers WHERE CustomerID >= 10
UPDATE Customers SET CustomerID = 5 WHERE CustomerID = 10
---
count: 1
count: 1
result: CustomerID:int | Name:varchar(40)
row: 10 | Ten
row: 11 | Eleven
count: 2
error 8102.16: Cannot update identity column 'CustomerID'.

=== duplicate key from a primary key
CREATE TABLE Tags (Tag varchar(10) NOT NULL PRIMARY KEY, Note varchar(20) NULL UNIQUE)
INSERT INTO Tags VALUES ('a', 'x')
INSERT INTO Tags VALUES ('A', 'y')
INSERT INTO Tags VALUES ('b', 'X')
---
count: 1
error 2627.14: Violation of PRIMARY KEY constraint 'PK__Tags__75D783AF'. Cannot insert duplicate key in object 'Tags'.
info 3621: The statement has been terminated.
error 2627.14: Violation of UNIQUE KEY constraint 'UQ__Tags__75D783BF'. Cannot insert duplicate key in object 'Tags'.
info 3621: The statement has been terminated.

=== objects that do not exist
SELECT * FROM NoSuchTable
PRINT 'not reached'
---
error 208.16: Invalid object name 'NoSuchTable'.

=== invalid column aborts the batch
SELECT NoSuchColumn FROM Customers
PRINT 'not reached'
---
error 207.16: Invalid column name 'NoSuchColumn'.

=== already exists
CREATE TABLE Customers (a int)
PRINT 'goes on'
---
error 2714.16: There is already an object named 'Customers' in the database.
info 0: goes on

=== three-part names and select into
SELECT Name INTO #names FROM shop.dbo.Customers WHERE CustomerID < 3
SELECT * FROM #names
SELECT count(*) FROM shop..Customers
USE master
SELECT count(*) FROM shop.dbo.Customers
USE shop
---
count: 1
result: Name:varchar(40)
row: Alice
count: 1
result: :int
row: 4
count: 1
info 5701: Changed database context to 'master'.
result: :int
row: 4
count: 1
info 5701: Changed database context to 'shop'.

=== top, distinct, group by and having
SELECT TOP 2 Name FROM Customers ORDER BY CustomerID
SELECT DISTINCT Active FROM Customers
SELECT Active, count(*) AS n, sum(Balance) AS total FROM Customers GROUP BY Active HAVING count(*) > 1
SELECT TOP 50 PERCENT Name FROM Customers ORDER BY Name
---
result: Name:varchar(40)
row: Alice
row: Carol
count: 2
result: Active:bit
row: 1
count: 1
result: Active:bit | n:int | total:money
row: 1 | 4 | 112.4900
count: 1
result: Name:varchar(40)
row: Alice
row: Carol
count: 2

=== joins, subqueries and union
CREATE TABLE Orders (OrderID int IDENTITY PRIMARY KEY, CustomerID int NOT NULL REFERENCES Customers(CustomerID), Amount decimal(9,2) NOT NULL)
INSERT INTO Orders (CustomerID, Amount) VALUES (1, 10), (1, 5.25), (3, 7)
SELECT c.Name, o.Amount FROM Customers c JOIN Orders o ON o.CustomerID = c.CustomerID ORDER BY o.OrderID
SELECT c.Name FROM Customers c LEFT OUTER JOIN Orders o ON o.CustomerID = c.CustomerID WHERE o.OrderID IS NULL ORDER BY c.Name
SELECT Name FROM Customers WHERE CustomerID IN (SELECT CustomerID FROM Orders) AND EXISTS (SELECT 1 FROM Orders)
SELECT Name FROM Customers WHERE CustomerID = 1 UNION SELECT 'zzz' ORDER BY 1
---
count: 3
result: Name:varchar(40) | Amount:decimal(9,2)
row: Alice | 10.00
row: Alice | 5.25
row: Carol | 7.00
count: 3
result: Name:varchar(40)
row: Eleven
row: Ten
count: 2
result: Name:varchar(40)
row: Alice
row: Carol
count: 2
result: Name:varchar(40)
row: Alice
row: zzz
count: 2

=== foreign keys are enforced
INSERT INTO Orders (CustomerID, Amount) VALUES (99, 1)
DELETE FROM Customers WHERE CustomerID = 1
DROP TABLE Customers
---
error 547.16: INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK__Orders__CustomerI__75D783EF'. The conflict occurred in database 'shop', table 'Customers', column 'CustomerID'.
info 3621: The statement has been terminated.
error 547.16: DELETE statement conflicted with COLUMN REFERENCE constraint 'FK__Orders__CustomerI__75D783EF'. The conflict occurred in database 'shop', table 'Orders', column 'CustomerID'.
info 3621: The statement has been terminated.
error 3726.16: Could not drop object 'Customers' because it is referenced by a FOREIGN KEY constraint.

=== update and delete with a join
UPDATE o SET Amount = Amount * 2 FROM Orders o JOIN Customers c ON c.CustomerID = o.CustomerID WHERE c.Name = 'Carol'
SELECT Amount FROM Orders WHERE CustomerID = 3
DELETE o FROM Orders o JOIN Customers c ON c.CustomerID = o.CustomerID WHERE c.Name = 'alice'
SELECT count(*) FROM Orders
---
count: 1
result: Amount:decimal(9,2)
row: 14.00
count: 1
count: 2
result: :int
row: 1
count: 1

=== drop
DROP TABLE Orders
DROP TABLE Orders
SELECT count(*) FROM sysobjects WHERE name LIKE 'Orders%' OR parent_obj = 0 AND name = 'Orders'
---
error 3701.11: Cannot drop the table 'Orders', because it does not exist in the system catalog.
result: :int
row: 0
count: 1

=== timestamp columns take a new row version on insert and update
CREATE TABLE Versioned (id int NOT NULL, v varchar(5) NULL, ts timestamp)
INSERT INTO Versioned (id, v) VALUES (1, 'a')
INSERT INTO Versioned (id, v) VALUES (2, 'b')
DECLARE @before binary(8)
SELECT @before = ts FROM Versioned WHERE id = 1
UPDATE Versioned SET v = 'c' WHERE id = 1
SELECT count(DISTINCT ts) AS versions, sum(CASE WHEN ts IS NULL THEN 1 ELSE 0 END) AS nulls FROM Versioned
SELECT CASE WHEN ts > @before THEN 'newer' ELSE 'same' END FROM Versioned WHERE id = 1
INSERT INTO Versioned (id, ts) VALUES (3, 0x01)
---
count: 1
count: 1
count: 1
count: 1
result: versions:int | nulls:int
row: 2 | 0
count: 1
result: :varchar(5)
row: newer
count: 1
error 273.16: Cannot insert a non-null value into a timestamp column. Use INSERT with a column list to exclude the timestamp column, or insert a DEFAULT into the timestamp column.

