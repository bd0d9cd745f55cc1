-- Greenfield Garden Supply: the demo database of the Tessaly sandbox.
-- Batches are separated by GO lines.
CREATE DATABASE Greenfield
GO
USE Greenfield
GO
-- Postal codes of customers and suppliers share one type
EXEC sp_addtype PostalCode, 'varchar(10)', 'NULL'
GO
CREATE TABLE dbo.Regions (
    RegionID int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_Regions PRIMARY KEY,
    RegionName nvarchar(40) NOT NULL CONSTRAINT UQ_Regions_Name UNIQUE
)
CREATE TABLE dbo.Suppliers (
    SupplierID int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_Suppliers PRIMARY KEY,
    CompanyName nvarchar(60) NOT NULL,
    ContactName nvarchar(40) NULL,
    Phone varchar(24) NULL,
    City nvarchar(30) NULL,
    PostalCode PostalCode NULL,
    Country nvarchar(30) NOT NULL CONSTRAINT DF_Suppliers_Country DEFAULT N'France'
)
CREATE TABLE dbo.Categories (
    CategoryID int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_Categories PRIMARY KEY,
    CategoryName nvarchar(30) NOT NULL CONSTRAINT UQ_Categories_Name UNIQUE,
    Description nvarchar(200) NULL
)
CREATE TABLE dbo.Products (
    ProductID int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_Products PRIMARY KEY,
    ProductName nvarchar(60) NOT NULL,
    SupplierID int NOT NULL CONSTRAINT FK_Products_Suppliers REFERENCES dbo.Suppliers (SupplierID),
    CategoryID int NOT NULL CONSTRAINT FK_Products_Categories REFERENCES dbo.Categories (CategoryID),
    UnitPrice money NOT NULL CONSTRAINT DF_Products_UnitPrice DEFAULT 0 CONSTRAINT CK_Products_UnitPrice CHECK (UnitPrice >= 0),
    UnitsInStock smallint NOT NULL CONSTRAINT DF_Products_UnitsInStock DEFAULT 0,
    ReorderLevel smallint NOT NULL,
    Discontinued bit NOT NULL CONSTRAINT DF_Products_Discontinued DEFAULT 0
)
CREATE INDEX IX_Products_Name ON dbo.Products (ProductName)
CREATE TABLE dbo.Employees (
    EmployeeID int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_Employees PRIMARY KEY,
    LastName nvarchar(30) NOT NULL,
    FirstName nvarchar(20) NOT NULL,
    Title nvarchar(40) NULL,
    HireDate datetime NOT NULL,
    ReportsTo int NULL CONSTRAINT FK_Employees_Manager REFERENCES dbo.Employees (EmployeeID),
    RegionID int NOT NULL CONSTRAINT FK_Employees_Regions REFERENCES dbo.Regions (RegionID)
)
CREATE TABLE dbo.Customers (
    CustomerID char(5) NOT NULL CONSTRAINT PK_Customers PRIMARY KEY,
    CompanyName nvarchar(60) NOT NULL,
    City nvarchar(30) NOT NULL,
    PostalCode PostalCode NULL,
    RegionID int NOT NULL CONSTRAINT FK_Customers_Regions REFERENCES dbo.Regions (RegionID),
    Email varchar(80) NULL CONSTRAINT CK_Customers_Email CHECK (Email LIKE '%_@_%'),
    Since datetime NOT NULL CONSTRAINT DF_Customers_Since DEFAULT GETDATE()
)
CREATE TABLE dbo.Orders (
    OrderID int IDENTITY(10248, 1) NOT NULL CONSTRAINT PK_Orders PRIMARY KEY,
    CustomerID char(5) NOT NULL CONSTRAINT FK_Orders_Customers REFERENCES dbo.Customers (CustomerID),
    EmployeeID int NOT NULL CONSTRAINT FK_Orders_Employees REFERENCES dbo.Employees (EmployeeID),
    OrderDate datetime NOT NULL,
    ShippedDate datetime NULL,
    Freight money NOT NULL CONSTRAINT DF_Orders_Freight DEFAULT 0,
    CONSTRAINT CK_Orders_Shipped CHECK (ShippedDate IS NULL OR ShippedDate >= OrderDate)
)
CREATE INDEX IX_Orders_Customer ON dbo.Orders (CustomerID)
CREATE TABLE dbo.OrderLines (
    OrderID int NOT NULL CONSTRAINT FK_OrderLines_Orders REFERENCES dbo.Orders (OrderID) ON DELETE CASCADE,
    LineNumber smallint NOT NULL,
    ProductID int NOT NULL CONSTRAINT FK_OrderLines_Products REFERENCES dbo.Products (ProductID),
    Quantity smallint NOT NULL CONSTRAINT CK_OrderLines_Quantity CHECK (Quantity > 0),
    UnitPrice money NOT NULL,
    Discount decimal(4, 2) NOT NULL CONSTRAINT DF_OrderLines_Discount DEFAULT 0,
    CONSTRAINT PK_OrderLines PRIMARY KEY (OrderID, LineNumber)
)
GO
-- Customers are in France: their postal codes have five digits
CREATE RULE dbo.FrenchPostalCode AS @code LIKE '[0-9][0-9][0-9][0-9][0-9]'
GO
-- Stock is reordered when it falls below the product's level: ten units unless set
CREATE DEFAULT dbo.StandardReorderLevel AS 10
GO
EXEC sp_bindrule 'dbo.FrenchPostalCode', 'Customers.PostalCode'
EXEC sp_bindefault 'dbo.StandardReorderLevel', 'Products.ReorderLevel'
GO
INSERT INTO Regions (RegionName) VALUES (N'North'), (N'South'), (N'East'), (N'West')
INSERT INTO Suppliers (CompanyName, ContactName, Phone, City, PostalCode, Country) VALUES
    (N'Verdant Seeds', N'Claire Moreau', '01 42 11 22 33', N'Paris', '75011', N'France'),
    (N'Hortus Tools', N'Jonas Keller', '+49 30 555 010', N'Berlin', '10115', N'Germany'),
    (N'Terra Cotta Works', N'Lucía Ortega', '+34 91 555 210', N'Madrid', '28004', N'Spain'),
    (N'Bloom & Bulb', N'Pieter de Vries', '+31 20 555 330', N'Haarlem', '2011 AB', N'Netherlands'),
    (N'Fernhill Organics', N'Aoife Byrne', '+353 1 555 440', N'Cork', 'T12 X70A', N'Ireland'),
    (N'Riverside Timber', N'Erik Lund', '+46 8 555 550', N'Uppsala', '753 20', N'Sweden')
INSERT INTO Categories (CategoryName, Description) VALUES
    (N'Seeds', N'Vegetable, herb and flower seeds'),
    (N'Tools', N'Hand tools and pruning'),
    (N'Pots', N'Pots, planters and trays'),
    (N'Bulbs', N'Spring and autumn bulbs'),
    (N'Soil', N'Compost, mulch and feed'),
    (N'Furniture', N'Benches, tables and arbours')
INSERT INTO Products (ProductName, SupplierID, CategoryID, UnitPrice, UnitsInStock, Discontinued) VALUES
    (N'Tomato seeds, Marmande', 1, 1, 2.95, 120, 0), (N'Basil seeds', 1, 1, 1.95, 200, 0),
    (N'Sweet pea mix', 1, 1, 3.45, 80, 0), (N'Carrot seeds, Nantes', 1, 1, 1.75, 150, 0),
    (N'Sunflower giant', 1, 1, 2.25, 60, 1), (N'Border spade', 2, 2, 34.90, 25, 0),
    (N'Bypass secateurs', 2, 2, 21.50, 40, 0), (N'Hand trowel', 2, 2, 8.75, 70, 0),
    (N'Hedge shears', 2, 2, 29.00, 15, 0), (N'Garden fork', 2, 2, 32.40, 20, 0),
    (N'Terracotta pot 20 cm', 3, 3, 6.50, 90, 0), (N'Terracotta pot 35 cm', 3, 3, 14.90, 45, 0),
    (N'Window box', 3, 3, 18.00, 4, 0), (N'Seed tray', 3, 3, 2.10, 300, 0),
    (N'Tulip bulbs, 20', 4, 4, 7.95, 110, 0), (N'Daffodil bulbs, 25', 4, 4, 6.95, 95, 0),
    (N'Allium giganteum, 5', 4, 4, 12.50, 8, 0), (N'Crocus mix, 50', 4, 4, 5.45, 140, 0),
    (N'Peat-free compost 40 l', 5, 5, 8.99, 75, 0), (N'Bark mulch 60 l', 5, 5, 9.49, 50, 0),
    (N'Tomato feed 1 l', 5, 5, 5.99, 65, 0), (N'Bone meal 2 kg', 5, 5, 4.75, 40, 0),
    (N'Oak bench', 6, 6, 249.00, 6, 0), (N'Bistro table', 6, 6, 129.00, 8, 0),
    (N'Rose arch', 6, 6, 89.00, 10, 0), (N'Potting bench', 6, 6, 159.00, 0, 1)
UPDATE Products SET ReorderLevel = 2 WHERE CategoryID = 6
INSERT INTO Employees (LastName, FirstName, Title, HireDate, ReportsTo, RegionID) VALUES
    (N'Laurent', N'Hélène', N'Managing Director', '2015-03-02', NULL, 1)
INSERT INTO Employees (LastName, FirstName, Title, HireDate, ReportsTo, RegionID) VALUES
    (N'Okafor', N'Daniel', N'Sales Manager', '2016-09-12', 1, 1),
    (N'Schmidt', N'Anna', N'Sales Representative', '2018-01-15', 2, 2),
    (N'Rossi', N'Marco', N'Sales Representative', '2019-05-06', 2, 3),
    (N'Nakamura', N'Yuki', N'Sales Representative', '2020-11-23', 2, 4),
    (N'Dubois', N'Louis', N'Warehouse Lead', '2017-04-03', 1, 1)
GO
-- 48 customers spread over the regions
DECLARE @i int, @city nvarchar(30), @postal varchar(10)
SET @i = 1
WHILE @i <= 48
BEGIN
    SET @city = CASE @i % 8 WHEN 0 THEN N'Lyon' WHEN 1 THEN N'Lille' WHEN 2 THEN N'Nantes' WHEN 3 THEN N'Bordeaux'
                WHEN 4 THEN N'Marseille' WHEN 5 THEN N'Strasbourg' WHEN 6 THEN N'Rennes' ELSE N'Toulouse' END
    SET @postal = CASE @i % 8 WHEN 0 THEN '69002' WHEN 1 THEN '59000' WHEN 2 THEN '44000' WHEN 3 THEN '33000'
                  WHEN 4 THEN '13001' WHEN 5 THEN '67000' WHEN 6 THEN '35000' ELSE '31000' END
    INSERT INTO Customers (CustomerID, CompanyName, City, PostalCode, RegionID, Email, Since)
    VALUES ('C' + RIGHT('000' + CAST(@i AS varchar(4)), 4),
            CASE @i % 4 WHEN 0 THEN N'Jardin ' WHEN 1 THEN N'Pépinière ' WHEN 2 THEN N'Les Serres ' ELSE N'Atelier Vert ' END + @city + N' ' + CAST(@i AS nvarchar(4)),
            @city, @postal, @i % 4 + 1,
            CASE WHEN @i % 5 = 0 THEN NULL ELSE 'contact' + CAST(@i AS varchar(4)) + '@example.com' END,
            DATEADD(day, @i * 17, '2019-01-01'))
    SET @i = @i + 1
END
GO
-- 240 orders with one to three lines each
DECLARE @o int, @order int, @lines int, @l int, @product int
SET @o = 0
WHILE @o < 240
BEGIN
    INSERT INTO Orders (CustomerID, EmployeeID, OrderDate, ShippedDate, Freight)
    VALUES ('C' + RIGHT('000' + CAST(@o % 48 + 1 AS varchar(4)), 4), @o % 4 + 2,
            DATEADD(day, @o * 3, '2023-01-02'),
            CASE WHEN @o % 10 = 9 THEN NULL ELSE DATEADD(day, @o * 3 + @o % 5 + 1, '2023-01-02') END,
            (@o % 17) * 1.25 + 4.5)
    SET @order = SCOPE_IDENTITY()
    SET @lines = @o % 3 + 1
    SET @l = 1
    WHILE @l <= @lines
    BEGIN
        SET @product = (@o * 7 + @l * 5) % 26 + 1
        INSERT INTO OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice, Discount)
        SELECT @order, @l, ProductID, (@o + @l) % 6 + 1, UnitPrice, CASE WHEN @l = 3 THEN 0.05 ELSE 0 END
        FROM Products WHERE ProductID = @product
        SET @l = @l + 1
    END
    SET @o = @o + 1
END
GO
CREATE VIEW dbo.ProductCatalog AS
SELECT p.ProductID, p.ProductName, c.CategoryName, s.CompanyName AS Supplier, p.UnitPrice, p.UnitsInStock
FROM Products p
JOIN Categories c ON c.CategoryID = p.CategoryID
JOIN Suppliers s ON s.SupplierID = p.SupplierID
WHERE p.Discontinued = 0
GO
CREATE VIEW dbo.OrderTotals AS
SELECT o.OrderID, o.CustomerID, o.OrderDate, count(*) AS Lines,
       sum(l.Quantity * l.UnitPrice * (1 - l.Discount)) AS Subtotal, o.Freight
FROM Orders o
JOIN OrderLines l ON l.OrderID = o.OrderID
GROUP BY o.OrderID, o.CustomerID, o.OrderDate, o.Freight
GO
CREATE VIEW dbo.SalesByRegion AS
SELECT r.RegionName, count(DISTINCT o.OrderID) AS Orders, sum(l.Quantity * l.UnitPrice) AS Sales
FROM Regions r
JOIN Customers c ON c.RegionID = r.RegionID
JOIN Orders o ON o.CustomerID = c.CustomerID
JOIN OrderLines l ON l.OrderID = o.OrderID
GROUP BY r.RegionName
GO
-- Taking an order: one line at the product's current price
CREATE PROCEDURE dbo.PlaceOrder
    @CustomerID char(5),
    @EmployeeID int,
    @ProductID int,
    @Quantity smallint,
    @OrderID int OUTPUT,
    @OrderDate datetime = NULL
AS
SET NOCOUNT ON
DECLARE @price money
SELECT @price = UnitPrice FROM Products WHERE ProductID = @ProductID AND Discontinued = 0
IF @price IS NULL
BEGIN
    RAISERROR ('Product %d cannot be ordered.', 16, 1, @ProductID)
    RETURN 1
END
INSERT INTO Orders (CustomerID, EmployeeID, OrderDate) VALUES (@CustomerID, @EmployeeID, ISNULL(@OrderDate, GETDATE()))
SET @OrderID = SCOPE_IDENTITY()
INSERT INTO OrderLines (OrderID, LineNumber, ProductID, Quantity, UnitPrice) VALUES (@OrderID, 1, @ProductID, @Quantity, @price)
RETURN 0
GO
CREATE PROCEDURE dbo.CustomerBalance
    @CustomerID char(5),
    @Orders int OUTPUT,
    @Total money OUTPUT
AS
SET NOCOUNT ON
SELECT @Orders = count(*), @Total = ISNULL(sum(Subtotal + Freight), 0)
FROM OrderTotals
WHERE CustomerID = @CustomerID
RETURN 0
GO
-- Ordered units leave the shelf as the lines are written
CREATE TRIGGER dbo.trOrderLines_Stock ON dbo.OrderLines
FOR INSERT
AS
UPDATE Products
SET UnitsInStock = UnitsInStock - (SELECT sum(i.Quantity) FROM inserted i WHERE i.ProductID = Products.ProductID)
WHERE ProductID IN (SELECT ProductID FROM inserted)
GO
-- The amount of an order line, discount taken off
CREATE FUNCTION dbo.LineAmount (@Quantity smallint, @UnitPrice money, @Discount decimal(4, 2))
RETURNS money
AS
BEGIN
    RETURN @Quantity * @UnitPrice * (1 - @Discount)
END
GO
CREATE FUNCTION dbo.ProductSales (@From datetime, @To datetime)
RETURNS TABLE
AS
RETURN (
    SELECT l.ProductID, sum(l.Quantity) AS Units, sum(dbo.LineAmount(l.Quantity, l.UnitPrice, l.Discount)) AS Amount
    FROM OrderLines l
    JOIN Orders o ON o.OrderID = l.OrderID
    WHERE o.OrderDate >= @From AND o.OrderDate < @To
    GROUP BY l.ProductID
)
GO
CREATE FUNCTION dbo.ProductsToReorder ()
RETURNS @Reorder TABLE (
    ProductID int NOT NULL PRIMARY KEY,
    ProductName nvarchar(60) NOT NULL,
    UnitsInStock smallint NOT NULL,
    ReorderLevel smallint NOT NULL,
    Supplier nvarchar(60) NOT NULL
)
AS
BEGIN
    INSERT INTO @Reorder (ProductID, ProductName, UnitsInStock, ReorderLevel, Supplier)
    SELECT p.ProductID, p.ProductName, p.UnitsInStock, p.ReorderLevel, s.CompanyName
    FROM Products p
    JOIN Suppliers s ON s.SupplierID = p.SupplierID
    WHERE p.Discontinued = 0 AND p.UnitsInStock < p.ReorderLevel
    RETURN
END
GO
-- Sales of 2023 by product, through the function
CREATE VIEW dbo.ProductSales2023 AS
SELECT p.ProductName, c.CategoryName, s.Units, s.Amount
FROM dbo.ProductSales('20230101', '20240101') s
JOIN Products p ON p.ProductID = s.ProductID
JOIN Categories c ON c.CategoryID = p.CategoryID
GO
