/*
** install_ledger.sql
**
** Creates the Harbourside sample database: the customers, invoices and payments of a small
** chandlery, with its month-end reports.
**
** Run it as a system administrator, for example
**     tessaly-cli exec -S sandbox:~/sandbox -i install_ledger.sql
** Running it again drops the Harbourside database and creates it anew. The rows are loaded with
** the foreign keys and checks switched off, in whatever order the extracts came in.
*/

SET NOCOUNT ON
SET QUOTED_IDENTIFIER ON
GO

USE master
GO

IF EXISTS (SELECT * FROM master..sysdatabases WHERE name = N'Harbourside')
BEGIN
    PRINT 'Dropping the existing Harbourside database...'
    DROP DATABASE Harbourside
END
GO

/* ------------------------------------------------------------------------------------------
** The database. Its files take the server's default place.
** (Scripts that place the files beside master's own, read from sysaltfiles, go here.)
*/
PRINT 'Creating the Harbourside database...'
GO
CREATE DATABASE Harbourside
GO

USE Harbourside
GO

/* ------------------------------------------------------------------------------------------
** Types, rules and defaults
*/
PRINT 'Adding the types, rules and defaults...'
GO
EXEC sp_addtype account_no, 'char(5)', 'NOT NULL'
EXEC sp_addtype amount, 'money', 'NOT NULL'
EXEC sp_addtype country_code, 'char(2)', 'NULL'
GO
CREATE RULE account_no_rule AS @value LIKE '[A-Z][0-9][0-9][0-9][0-9]'
GO
CREATE RULE positive_amount AS @value >= $0
GO
CREATE DEFAULT zero_amount AS $0.00
GO
CREATE DEFAULT home_country AS 'GB'
GO
EXEC sp_bindrule account_no_rule, 'account_no'
EXEC sp_bindrule positive_amount, 'amount'
EXEC sp_bindefault zero_amount, 'amount'
EXEC sp_bindefault home_country, 'country_code'
GO

/* ------------------------------------------------------------------------------------------
** Tables
*/
PRINT 'Creating the tables...'
GO
CREATE TABLE dbo.Customers (
    AccountNo   account_no    NOT NULL CONSTRAINT PK_Customers PRIMARY KEY,
    Name        nvarchar(40)  NOT NULL,
    Region      varchar(10)   NOT NULL,
    Country     country_code  NULL,
    CreditLimit amount        NOT NULL CONSTRAINT CK_Customers_Credit CHECK (CreditLimit <= $50000)
)
GO
CREATE TABLE dbo.Invoices (
    InvoiceNo   int           NOT NULL CONSTRAINT PK_Invoices PRIMARY KEY,
    AccountNo   account_no    NOT NULL CONSTRAINT FK_Invoices_Customers REFERENCES dbo.Customers (AccountNo),
    IssuedOn    datetime      NOT NULL,
    Category    varchar(12)   NOT NULL CONSTRAINT CK_Invoices_Category CHECK (Category IN ('Rope', 'Paint', 'Fittings', 'Charts')),
    Total       amount        NOT NULL
)
GO
CREATE TABLE dbo.Payments (
    PaymentID   int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_Payments PRIMARY KEY,
    InvoiceNo   int           NOT NULL CONSTRAINT FK_Payments_Invoices REFERENCES dbo.Invoices (InvoiceNo),
    PaidOn      datetime      NOT NULL,
    Paid        amount        NOT NULL
)
GO
CREATE INDEX IX_Invoices_Account ON dbo.Invoices (AccountNo)
GO

/* ------------------------------------------------------------------------------------------
** Data, loaded with the keys off: payments first, then invoices, then customers
*/
PRINT 'Loading the data...'
GO
ALTER TABLE dbo.Payments NOCHECK CONSTRAINT ALL
ALTER TABLE dbo.Invoices NOCHECK CONSTRAINT ALL
ALTER TABLE dbo.Customers NOCHECK CONSTRAINT ALL
GO
INSERT INTO dbo.Payments (InvoiceNo, PaidOn, Paid) VALUES (1001, '2024-01-20', $120.00)
INSERT INTO dbo.Payments (InvoiceNo, PaidOn, Paid) VALUES (1002, '2024-01-28', $45.50)
INSERT INTO dbo.Payments (InvoiceNo, PaidOn, Paid) VALUES (1004, '2024-02-15', $300)
INSERT INTO dbo.Payments (InvoiceNo, PaidOn, Paid) VALUES (1005, '2024-02-27', $19.99)
GO
INSERT INTO dbo.Invoices VALUES (1001, 'N1001', '2024-01-05', 'Rope', $120.00)
INSERT INTO dbo.Invoices VALUES (1002, 'N1001', '2024-01-12', 'Paint', $45.50)
INSERT INTO dbo.Invoices VALUES (1003, 'S2001', '2024-01-19', 'Charts', $80.25)
INSERT INTO dbo.Invoices VALUES (1004, 'S2001', '2024-02-02', 'Fittings', $412.75)
INSERT INTO dbo.Invoices VALUES (1005, 'S2002', '2024-02-09', 'Rope', $19.99)
INSERT INTO dbo.Invoices VALUES (1006, 'N1002', '2024-02-16', 'Paint', $64.00)
GO
INSERT INTO dbo.Customers (AccountNo, Name, Region, CreditLimit) VALUES ('N1001', N'Quayside Rowing Club', 'North', $2500)
INSERT INTO dbo.Customers (AccountNo, Name, Region, Country, CreditLimit) VALUES ('N1002', N'Ørsted Yachts', 'North', 'DK', $10000.00)
INSERT INTO dbo.Customers (AccountNo, Name, Region, CreditLimit) VALUES ('S2001', N'Harbour Master', 'South', $5000)
INSERT INTO dbo.Customers (AccountNo, Name, Region, CreditLimit) VALUES ('S2002', N'Gull Island Ferry', 'South', $750.50)
GO
ALTER TABLE dbo.Customers WITH CHECK CHECK CONSTRAINT ALL
ALTER TABLE dbo.Invoices WITH CHECK CHECK CONSTRAINT ALL
ALTER TABLE dbo.Payments WITH CHECK CHECK CONSTRAINT ALL
GO

/* ------------------------------------------------------------------------------------------
** Reports
*/
PRINT 'Creating the reports...'
GO
CREATE PROCEDURE dbo.SalesByRegion
AS
    SELECT CASE WHEN GROUPING(c.Region) = 1 THEN 'All regions' ELSE c.Region END AS Region,
           CASE WHEN GROUPING(i.Category) = 1 THEN 'All' ELSE i.Category END AS Category,
           SUM(i.Total) AS Sales, COUNT(*) AS Invoices
    FROM dbo.Invoices i JOIN dbo.Customers c ON c.AccountNo = i.AccountNo
    GROUP BY c.Region, i.Category WITH ROLLUP
GO
CREATE PROCEDURE dbo.Outstanding @AccountNo account_no, @Owed money OUTPUT
AS
    SELECT @Owed = ISNULL(SUM(i.Total), $0) - ISNULL((SELECT SUM(p.Paid) FROM dbo.Payments p JOIN dbo.Invoices x
        ON x.InvoiceNo = p.InvoiceNo WHERE x.AccountNo = @AccountNo), $0)
    FROM dbo.Invoices i WHERE i.AccountNo = @AccountNo
GO

/* ------------------------------------------------------------------------------------------
** Statistics for the new data
*/
PRINT 'Updating the statistics...'
GO
UPDATE STATISTICS dbo.Invoices WITH FULLSCAN
UPDATE STATISTICS dbo.Customers PK_Customers
EXEC sp_updatestats
EXEC sp_recompile 'dbo.SalesByRegion'
DBCC SHOWCONTIG ('Invoices') WITH NO_INFOMSGS
GO

PRINT 'The Harbourside database is ready.'
GO
