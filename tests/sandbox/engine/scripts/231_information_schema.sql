-- INFORMATION_SCHEMA in every database: tables, columns, views, routines, constraints, domains
-- and privileges from the catalogue, with rows only for what the caller may see.
=== setup
SET NOCOUNT ON
EXEC sp_addlogin 'bob', 'Bob-pw-1'
CREATE DATABASE shop
---
info 15298: New login created.
status: 0
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'shop'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'shop_log'.

=== schema
USE shop
EXEC sp_addtype Zip, 'char(5)', 'NOT NULL'
CREATE TABLE Customers (id int IDENTITY PRIMARY KEY, name nvarchar(40) NOT NULL UNIQUE, zip Zip, price money DEFAULT 0, CHECK (price >= 0))
CREATE TABLE Orders (id int PRIMARY KEY, customer int NOT NULL CONSTRAINT FK_Orders_Customers REFERENCES Customers(id) ON DELETE CASCADE,
                     amount decimal(9,2) CONSTRAINT CK_amount CHECK (amount > 0), placed datetime NULL, ratio float NULL)
CREATE TABLE Secret (id int)
EXEC sp_grantdbaccess 'bob'
GRANT SELECT ON Customers TO bob
GRANT UPDATE (name) ON Customers TO bob WITH GRANT OPTION
---
info 5701: Changed database context to 'shop'.
info 15254: Type added.
status: 0
info 15339: Granted database access to 'bob'.
status: 0

=== schema
CREATE VIEW BigOrders AS SELECT o.id, c.name FROM Orders o JOIN Customers c ON c.id = o.customer WHERE o.amount > 100
---


=== schema
CREATE PROCEDURE AddOrder @id int, @amount decimal(9,2) = 1, @total money OUTPUT AS SELECT @total = 1
---


=== schema
CREATE FUNCTION Twice (@x int) RETURNS int AS BEGIN RETURN @x * 2 END
---


=== schema
CREATE FUNCTION OrdersOf (@c int) RETURNS TABLE AS RETURN SELECT id, amount FROM Orders WHERE customer = @c
---


=== tables and columns
SELECT * FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME <> 'sysconstraints' ORDER BY TABLE_NAME
SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEFAULT, IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH,
       NUMERIC_PRECISION, NUMERIC_PRECISION_RADIX, NUMERIC_SCALE, DATETIME_PRECISION, CHARACTER_SET_NAME, COLLATION_NAME, DOMAIN_NAME
FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME IN ('Customers', 'Orders') ORDER BY TABLE_NAME, ORDINAL_POSITION
---
result: TABLE_CATALOG:nvarchar(128) | TABLE_SCHEMA:nvarchar(128) | TABLE_NAME:nvarchar(128) | TABLE_TYPE:varchar(10)
row: shop | dbo | BigOrders | VIEW
row: shop | dbo | Customers | BASE TABLE
row: shop | dbo | Orders | BASE TABLE
row: shop | dbo | Secret | BASE TABLE
result: TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | ORDINAL_POSITION:smallint | COLUMN_DEFAULT:nvarchar(4000) | IS_NULLABLE:varchar(3) | DATA_TYPE:nvarchar(128) | CHARACTER_MAXIMUM_LENGTH:int | CHARACTER_OCTET_LENGTH:int | NUMERIC_PRECISION:tinyint | NUMERIC_PRECISION_RADIX:smallint | NUMERIC_SCALE:int | DATETIME_PRECISION:smallint | CHARACTER_SET_NAME:nvarchar(128) | COLLATION_NAME:nvarchar(128) | DOMAIN_NAME:nvarchar(128)
row: Customers | id | 1 | NULL | NO | int | NULL | NULL | 10 | 10 | 0 | NULL | NULL | NULL | NULL
row: Customers | name | 2 | NULL | NO | nvarchar | 40 | 80 | NULL | NULL | NULL | NULL | UNICODE | SQL_Latin1_General_CP1_CI_AS | NULL
row: Customers | zip | 3 | NULL | NO | char | 5 | 5 | NULL | NULL | NULL | NULL | iso_1 | SQL_Latin1_General_CP1_CI_AS | Zip
row: Customers | price | 4 | (0) | YES | money | NULL | NULL | 19 | 10 | 4 | NULL | NULL | NULL | NULL
row: Orders | id | 1 | NULL | NO | int | NULL | NULL | 10 | 10 | 0 | NULL | NULL | NULL | NULL
row: Orders | customer | 2 | NULL | NO | int | NULL | NULL | 10 | 10 | 0 | NULL | NULL | NULL | NULL
row: Orders | amount | 3 | NULL | YES | decimal | NULL | NULL | 9 | 10 | 2 | NULL | NULL | NULL | NULL
row: Orders | placed | 4 | NULL | YES | datetime | NULL | NULL | NULL | NULL | NULL | 3 | NULL | NULL | NULL
row: Orders | ratio | 5 | NULL | YES | float | NULL | NULL | 53 | 2 | NULL | NULL | NULL | NULL | NULL

=== constraints
SELECT CONSTRAINT_NAME, TABLE_NAME, CONSTRAINT_TYPE FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_TYPE IN ('FOREIGN KEY', 'CHECK') ORDER BY TABLE_NAME, CONSTRAINT_TYPE
SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE ORDER BY TABLE_NAME, CONSTRAINT_NAME
SELECT CONSTRAINT_NAME, LEFT(UNIQUE_CONSTRAINT_NAME, 15) AS referenced, MATCH_OPTION, UPDATE_RULE, DELETE_RULE FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS
SELECT CONSTRAINT_NAME, CHECK_CLAUSE FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS WHERE CONSTRAINT_NAME = 'CK_amount'
SELECT TABLE_NAME, COLUMN_NAME, CONSTRAINT_NAME FROM INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE WHERE TABLE_NAME = 'Orders' AND CONSTRAINT_NAME NOT LIKE 'PK%'
SELECT COUNT(*) AS constraints FROM INFORMATION_SCHEMA.CONSTRAINT_TABLE_USAGE WHERE TABLE_NAME = 'Orders'
---
result: CONSTRAINT_NAME:nvarchar(128) | TABLE_NAME:nvarchar(128) | CONSTRAINT_TYPE:varchar(11)
row: CK__Customers__75D7835F | Customers | CHECK
row: CK_amount | Orders | CHECK
row: FK_Orders_Customers | Orders | FOREIGN KEY
result: TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | ORDINAL_POSITION:int
row: Customers | id | 1
row: Customers | name | 1
row: Orders | customer | 1
row: Orders | id | 1
result: CONSTRAINT_NAME:nvarchar(128) | referenced:nvarchar(4000) | MATCH_OPTION:varchar(7) | UPDATE_RULE:varchar(9) | DELETE_RULE:varchar(9)
row: FK_Orders_Customers | PK__Customers__ | SIMPLE | NO ACTION | CASCADE
result: CONSTRAINT_NAME:nvarchar(128) | CHECK_CLAUSE:nvarchar(4000)
row: CK_amount | (amount > 0)
result: TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | CONSTRAINT_NAME:nvarchar(128)
row: Orders | amount | CK_amount
row: Orders | customer | FK_Orders_Customers
result: constraints:int
row: 3

=== views and routines
SELECT TABLE_NAME, CHECK_OPTION, IS_UPDATABLE FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = 'BigOrders'
SELECT VIEW_NAME, TABLE_NAME FROM INFORMATION_SCHEMA.VIEW_TABLE_USAGE
SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.VIEW_COLUMN_USAGE ORDER BY TABLE_NAME, COLUMN_NAME
SELECT ROUTINE_NAME, ROUTINE_TYPE, DATA_TYPE, NUMERIC_PRECISION, ROUTINE_BODY, SQL_DATA_ACCESS FROM INFORMATION_SCHEMA.ROUTINES ORDER BY ROUTINE_NAME
SELECT SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_MODE, PARAMETER_NAME, DATA_TYPE, NUMERIC_PRECISION, NUMERIC_SCALE FROM INFORMATION_SCHEMA.PARAMETERS ORDER BY SPECIFIC_NAME, ORDINAL_POSITION
SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, DATA_TYPE FROM INFORMATION_SCHEMA.ROUTINE_COLUMNS
---
result: TABLE_NAME:nvarchar(128) | CHECK_OPTION:varchar(7) | IS_UPDATABLE:varchar(2)
row: BigOrders | NONE | NO
result: VIEW_NAME:nvarchar(128) | TABLE_NAME:nvarchar(128)
row: BigOrders | Customers
row: BigOrders | Orders
result: TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128)
row: Customers | id
row: Customers | name
row: Orders | amount
row: Orders | customer
row: Orders | id
result: ROUTINE_NAME:nvarchar(128) | ROUTINE_TYPE:nvarchar(20) | DATA_TYPE:nvarchar(128) | NUMERIC_PRECISION:smallint | ROUTINE_BODY:nvarchar(30) | SQL_DATA_ACCESS:nvarchar(30)
row: AddOrder | PROCEDURE | NULL | NULL | SQL | MODIFIES
row: OrdersOf | FUNCTION | TABLE | NULL | SQL | READS
row: Twice | FUNCTION | int | 10 | SQL | READS
result: SPECIFIC_NAME:nvarchar(128) | ORDINAL_POSITION:smallint | PARAMETER_MODE:nvarchar(10) | PARAMETER_NAME:nvarchar(128) | DATA_TYPE:nvarchar(128) | NUMERIC_PRECISION:smallint | NUMERIC_SCALE:smallint
row: AddOrder | 1 | IN | @id | int | 10 | 0
row: AddOrder | 2 | IN | @amount | decimal | 9 | 2
row: AddOrder | 3 | INOUT | @total | money | 19 | 4
row: OrdersOf | 1 | IN | @c | int | 10 | 0
row: Twice | 1 | IN | @x | int | 10 | 0
result: TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | ORDINAL_POSITION:smallint | DATA_TYPE:nvarchar(128)
row: OrdersOf | id | 1 | int
row: OrdersOf | amount | 2 | decimal

=== domains and privileges
SELECT DOMAIN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.DOMAINS
SELECT DOMAIN_NAME, TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMN_DOMAIN_USAGE
SELECT COUNT(*) AS rules FROM INFORMATION_SCHEMA.DOMAIN_CONSTRAINTS
SELECT GRANTOR, GRANTEE, TABLE_NAME, PRIVILEGE_TYPE, IS_GRANTABLE FROM INFORMATION_SCHEMA.TABLE_PRIVILEGES
SELECT GRANTEE, COLUMN_NAME, PRIVILEGE_TYPE, IS_GRANTABLE FROM INFORMATION_SCHEMA.COLUMN_PRIVILEGES WHERE COLUMN_NAME IN ('id', 'name')
---
result: DOMAIN_NAME:nvarchar(128) | DATA_TYPE:nvarchar(128) | CHARACTER_MAXIMUM_LENGTH:int
row: Zip | char | 5
result: DOMAIN_NAME:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128)
row: Zip | Customers | zip
result: rules:int
row: 0
result: GRANTOR:nvarchar(128) | GRANTEE:nvarchar(128) | TABLE_NAME:nvarchar(128) | PRIVILEGE_TYPE:varchar(10) | IS_GRANTABLE:varchar(3)
row: dbo | bob | Customers | SELECT | NO
result: GRANTEE:nvarchar(128) | COLUMN_NAME:nvarchar(128) | PRIVILEGE_TYPE:varchar(10) | IS_GRANTABLE:varchar(3)
row: bob | id | SELECT | NO
row: bob | name | SELECT | NO
row: bob | name | UPDATE | YES

=== another database's views by a three-part name, and a view that does not exist
SELECT TABLE_CATALOG, TABLE_NAME FROM master.INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Customers'
SELECT CATALOG_NAME, SCHEMA_OWNER FROM INFORMATION_SCHEMA.SCHEMATA WHERE CATALOG_NAME IN ('master', 'shop')
SELECT * FROM INFORMATION_SCHEMA.NOSUCHVIEW
---
result: TABLE_CATALOG:nvarchar(128) | TABLE_NAME:nvarchar(128)
result: CATALOG_NAME:nvarchar(128) | SCHEMA_OWNER:nvarchar(128)
row: master | dbo
row: shop | dbo
error 208.16: Invalid object name 'INFORMATION_SCHEMA.NOSUCHVIEW'.

=== [as bob:Bob-pw-1] an ordinary user sees only what he holds a permission on
USE shop
SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME <> 'sysconstraints'
SELECT DISTINCT TABLE_NAME FROM INFORMATION_SCHEMA.COLUMNS
SELECT COUNT(*) AS routines FROM INFORMATION_SCHEMA.ROUTINES
SELECT CATALOG_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE CATALOG_NAME IN ('model', 'shop') ORDER BY CATALOG_NAME
---
info 5701: Changed database context to 'shop'.
result: TABLE_NAME:nvarchar(128)
row: Customers
count: 1
result: TABLE_NAME:nvarchar(128)
row: Customers
count: 1
result: routines:int
row: 0
count: 1
result: CATALOG_NAME:nvarchar(128)
row: shop
count: 1

=== a script's usual existence test
IF EXISTS (SELECT * FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Orders' AND TABLE_TYPE = 'BASE TABLE')
    PRINT 'Orders exists'
IF NOT EXISTS (SELECT * FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = 'Nothing')
    PRINT 'no such routine'
---
info 0: Orders exists
info 0: no such routine

