/*
** install_sample.sql
**
** Creates the Millbrook sample database: the catalogue, members and loans of a small town
** lending library with four branches.
**
** Run it as a system administrator, for example
**     tessaly-cli exec -S sandbox:~/sandbox -i install_sample.sql
** Running it again drops the Millbrook database and creates it anew.
*/

SET NOCOUNT ON
SET QUOTED_IDENTIFIER ON
SET ANSI_NULLS ON
GO

USE master
GO

IF EXISTS (SELECT * FROM sysdatabases WHERE name = 'Millbrook')
BEGIN
    RAISERROR ('Dropping the existing Millbrook database...', 0, 1) WITH NOWAIT
    DROP DATABASE Millbrook
END
GO

PRINT 'Creating the Millbrook database...'
GO

CREATE DATABASE Millbrook
GO

USE Millbrook
GO

/* ------------------------------------------------------------------------------------------
** User-defined data types
*/
RAISERROR ('Adding the data types...', 0, 1) WITH NOWAIT
GO

IF EXISTS (SELECT * FROM systypes WHERE name = 'isbn')
    EXEC sp_droptype 'isbn'
IF EXISTS (SELECT * FROM systypes WHERE name = 'member_no')
    EXEC sp_droptype 'member_no'
IF EXISTS (SELECT * FROM systypes WHERE name = 'shortname')
    EXEC sp_droptype 'shortname'
IF EXISTS (SELECT * FROM systypes WHERE name = 'phone_no')
    EXEC sp_droptype 'phone_no'
IF EXISTS (SELECT * FROM systypes WHERE name = 'postcode')
    EXEC sp_droptype 'postcode'
GO

EXEC sp_addtype isbn, 'varchar(13)', 'NOT NULL'
EXEC sp_addtype member_no, 'char(6)', 'NOT NULL'
EXEC sp_addtype shortname, 'nvarchar(40)', 'NOT NULL'
EXEC sp_addtype phone_no, 'varchar(20)', 'NULL'
EXEC sp_addtype postcode, 'varchar(10)', 'NULL'
GO

/* ------------------------------------------------------------------------------------------
** Tables
*/
RAISERROR ('Creating the tables...', 0, 1) WITH NOWAIT
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.Loans') AND OBJECTPROPERTY(id, 'IsUserTable') = 1)
    DROP TABLE dbo.Loans
GO
IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.Copies') AND OBJECTPROPERTY(id, 'IsUserTable') = 1)
    DROP TABLE dbo.Copies
GO
IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.Members') AND OBJECTPROPERTY(id, 'IsUserTable') = 1)
    DROP TABLE dbo.Members
GO
IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.Titles') AND OBJECTPROPERTY(id, 'IsUserTable') = 1)
    DROP TABLE dbo.Titles
GO
IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.Subjects') AND OBJECTPROPERTY(id, 'IsUserTable') = 1)
    DROP TABLE dbo.Subjects
GO
IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.Authors') AND OBJECTPROPERTY(id, 'IsUserTable') = 1)
    DROP TABLE dbo.Authors
GO
IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.Branches') AND OBJECTPROPERTY(id, 'IsUserTable') = 1)
    DROP TABLE dbo.Branches
GO

CREATE TABLE dbo.Branches (
    BranchID    int IDENTITY (1, 1) NOT NULL CONSTRAINT PK_Branches PRIMARY KEY,
    BranchName  shortname NOT NULL CONSTRAINT UQ_Branches_Name UNIQUE,
    Street      nvarchar(60) NOT NULL,
    Postcode    postcode NULL,
    Phone       phone_no NULL,
    OpenedOn    datetime NOT NULL
)
GO

CREATE TABLE dbo.Authors (
    AuthorID    int IDENTITY (1, 1) NOT NULL CONSTRAINT PK_Authors PRIMARY KEY,
    LastName    shortname NOT NULL,
    FirstName   nvarchar(40) NULL,
    BornIn      smallint NULL CONSTRAINT CK_Authors_BornIn CHECK (BornIn BETWEEN 1500 AND 2020)
)
GO

CREATE TABLE dbo.Subjects (
    SubjectCode char(3) NOT NULL CONSTRAINT PK_Subjects PRIMARY KEY,
    SubjectName nvarchar(40) NOT NULL,
    IsFiction   bit NOT NULL CONSTRAINT DF_Subjects_IsFiction DEFAULT 0
)
GO

CREATE TABLE dbo.Titles (
    ISBN        isbn NOT NULL CONSTRAINT PK_Titles PRIMARY KEY,
    Title       nvarchar(120) NOT NULL,
    AuthorID    int NOT NULL CONSTRAINT FK_Titles_Authors REFERENCES dbo.Authors (AuthorID),
    SubjectCode char(3) NOT NULL CONSTRAINT FK_Titles_Subjects REFERENCES dbo.Subjects (SubjectCode),
    Published   smallint NULL CONSTRAINT CK_Titles_Published CHECK (Published BETWEEN 1500 AND 2030),
    Pages       smallint NULL CONSTRAINT CK_Titles_Pages CHECK (Pages > 0),
    LoanDays    tinyint NOT NULL CONSTRAINT DF_Titles_LoanDays DEFAULT 21
                CONSTRAINT CK_Titles_LoanDays CHECK (LoanDays BETWEEN 1 AND 42)
)
GO

CREATE INDEX IX_Titles_Author ON dbo.Titles (AuthorID)
GO

CREATE TABLE dbo.Copies (
    CopyID      int IDENTITY (1001, 1) NOT NULL CONSTRAINT PK_Copies PRIMARY KEY,
    ISBN        isbn NOT NULL CONSTRAINT FK_Copies_Titles REFERENCES dbo.Titles (ISBN),
    BranchID    int NOT NULL CONSTRAINT FK_Copies_Branches REFERENCES dbo.Branches (BranchID),
    Acquired    datetime NOT NULL CONSTRAINT DF_Copies_Acquired DEFAULT GETDATE(),
    Price       money NOT NULL CONSTRAINT DF_Copies_Price DEFAULT 0 CONSTRAINT CK_Copies_Price CHECK (Price >= 0),
    -- A available, L on loan, M missing, W withdrawn
    Status      char(1) NOT NULL CONSTRAINT DF_Copies_Status DEFAULT 'A'
                CONSTRAINT CK_Copies_Status CHECK (Status IN ('A', 'L', 'M', 'W'))
)
GO

CREATE INDEX IX_Copies_ISBN ON dbo.Copies (ISBN)
GO

CREATE TABLE dbo.Members (
    MemberNo    member_no NOT NULL CONSTRAINT PK_Members PRIMARY KEY,
    LastName    shortname NOT NULL,
    FirstName   nvarchar(40) NULL,
    Phone       phone_no NULL,
    Postcode    postcode NULL,
    HomeBranch  int NOT NULL CONSTRAINT FK_Members_Branches REFERENCES dbo.Branches (BranchID),
    Joined      datetime NOT NULL CONSTRAINT DF_Members_Joined DEFAULT GETDATE(),
    MaxLoans    tinyint NOT NULL CONSTRAINT DF_Members_MaxLoans DEFAULT 6
                CONSTRAINT CK_Members_MaxLoans CHECK (MaxLoans BETWEEN 0 AND 20),
    Active      bit NOT NULL CONSTRAINT DF_Members_Active DEFAULT 1
)
GO

CREATE TABLE dbo.Loans (
    LoanID      int IDENTITY (1, 1) NOT NULL CONSTRAINT PK_Loans PRIMARY KEY,
    CopyID      int NOT NULL CONSTRAINT FK_Loans_Copies REFERENCES dbo.Copies (CopyID),
    MemberNo    member_no NOT NULL CONSTRAINT FK_Loans_Members REFERENCES dbo.Members (MemberNo),
    LoanedOn    datetime NOT NULL CONSTRAINT DF_Loans_LoanedOn DEFAULT GETDATE(),
    DueOn       datetime NOT NULL,
    ReturnedOn  datetime NULL,
    Fine        money NOT NULL CONSTRAINT DF_Loans_Fine DEFAULT 0 CONSTRAINT CK_Loans_Fine CHECK (Fine >= 0),
    CONSTRAINT CK_Loans_Due CHECK (DueOn > LoanedOn),
    CONSTRAINT CK_Loans_Returned CHECK (ReturnedOn IS NULL OR ReturnedOn >= LoanedOn)
)
GO

CREATE INDEX IX_Loans_Member ON dbo.Loans (MemberNo)
GO
CREATE INDEX IX_Loans_Copy ON dbo.Loans (CopyID)
GO

/* ------------------------------------------------------------------------------------------
** Triggers: a copy's status follows its loans
*/
RAISERROR ('Creating the triggers...', 0, 1) WITH NOWAIT
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.trLoans_CheckOut') AND OBJECTPROPERTY(id, 'IsTrigger') = 1)
    DROP TRIGGER dbo.trLoans_CheckOut
GO

CREATE TRIGGER dbo.trLoans_CheckOut ON dbo.Loans
FOR INSERT
AS
UPDATE Copies
SET Status = 'L'
WHERE CopyID IN (SELECT CopyID FROM inserted WHERE ReturnedOn IS NULL)
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.trLoans_Return') AND OBJECTPROPERTY(id, 'IsTrigger') = 1)
    DROP TRIGGER dbo.trLoans_Return
GO

CREATE TRIGGER dbo.trLoans_Return ON dbo.Loans
FOR UPDATE
AS
IF UPDATE(ReturnedOn)
BEGIN
    UPDATE Copies
    SET Status = 'A'
    WHERE CopyID IN (SELECT i.CopyID
                     FROM inserted i
                     JOIN deleted d ON d.LoanID = i.LoanID
                     WHERE d.ReturnedOn IS NULL AND i.ReturnedOn IS NOT NULL)
END
GO

/* ------------------------------------------------------------------------------------------
** Procedures
*/
RAISERROR ('Creating the procedures...', 0, 1) WITH NOWAIT
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.AddMember') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)
    DROP PROCEDURE dbo.AddMember
GO

CREATE PROCEDURE dbo.AddMember
    @LastName   nvarchar(40),
    @FirstName  nvarchar(40) = NULL,
    @HomeBranch int,
    @Phone      varchar(20) = NULL,
    @Postcode   varchar(10) = NULL,
    @Joined     datetime = NULL,
    @MemberNo   char(6) = NULL OUTPUT
AS
SET NOCOUNT ON
DECLARE @next int
IF NOT EXISTS (SELECT * FROM Branches WHERE BranchID = @HomeBranch)
BEGIN
    RAISERROR ('Branch %d does not exist.', 16, 1, @HomeBranch)
    RETURN 1
END
SELECT @next = ISNULL(MAX(CAST(SUBSTRING(MemberNo, 2, 5) AS int)), 0) + 1 FROM Members
SET @MemberNo = 'M' + RIGHT('00000' + CAST(@next AS varchar(5)), 5)
INSERT INTO Members (MemberNo, LastName, FirstName, Phone, Postcode, HomeBranch, Joined)
VALUES (@MemberNo, @LastName, @FirstName, @Phone, @Postcode, @HomeBranch, ISNULL(@Joined, GETDATE()))
IF @@ERROR <> 0
    RETURN 2
RETURN 0
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.CheckOut') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)
    DROP PROCEDURE dbo.CheckOut
GO

CREATE PROCEDURE dbo.CheckOut
    @CopyID     int,
    @MemberNo   char(6),
    @LoanedOn   datetime = NULL,
    @DueOn      datetime = NULL OUTPUT
AS
SET NOCOUNT ON
DECLARE @status char(1), @days tinyint, @open int, @max tinyint
SET @LoanedOn = ISNULL(@LoanedOn, GETDATE())
SELECT @status = c.Status, @days = t.LoanDays
FROM Copies c
JOIN Titles t ON t.ISBN = c.ISBN
WHERE c.CopyID = @CopyID
IF @status IS NULL
BEGIN
    RAISERROR ('Copy %d does not exist.', 16, 1, @CopyID)
    RETURN 1
END
IF @status <> 'A'
BEGIN
    RAISERROR ('Copy %d is not available for loan.', 16, 1, @CopyID)
    RETURN 2
END
SELECT @max = MaxLoans FROM Members WHERE MemberNo = @MemberNo AND Active = 1
IF @max IS NULL
BEGIN
    RAISERROR ('Member %s is unknown or no longer active.', 16, 1, @MemberNo)
    RETURN 3
END
SELECT @open = COUNT(*) FROM Loans WHERE MemberNo = @MemberNo AND ReturnedOn IS NULL
IF @open >= @max
BEGIN
    RAISERROR ('Member %s already has %d books on loan.', 16, 1, @MemberNo, @open)
    RETURN 4
END
SET @DueOn = DATEADD(day, @days, @LoanedOn)
INSERT INTO Loans (CopyID, MemberNo, LoanedOn, DueOn) VALUES (@CopyID, @MemberNo, @LoanedOn, @DueOn)
IF @@ERROR <> 0
    RETURN 5
RETURN 0
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.ReturnCopy') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)
    DROP PROCEDURE dbo.ReturnCopy
GO

-- The fine is 25 pence a day past the due date, at most 10.00.
CREATE PROCEDURE dbo.ReturnCopy
    @CopyID     int,
    @ReturnedOn datetime = NULL,
    @Fine       money = NULL OUTPUT
AS
SET NOCOUNT ON
DECLARE @loan int, @due datetime
SET @ReturnedOn = ISNULL(@ReturnedOn, GETDATE())
SELECT @loan = LoanID, @due = DueOn FROM Loans WHERE CopyID = @CopyID AND ReturnedOn IS NULL
IF @loan IS NULL
BEGIN
    RAISERROR ('Copy %d is not on loan.', 16, 1, @CopyID)
    RETURN 1
END
SET @Fine = 0
IF @ReturnedOn > @due
    SET @Fine = DATEDIFF(day, @due, @ReturnedOn) * 0.25
IF @Fine > 10
    SET @Fine = 10
UPDATE Loans SET ReturnedOn = @ReturnedOn, Fine = @Fine WHERE LoanID = @loan
RETURN 0
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.MemberLoans') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)
    DROP PROCEDURE dbo.MemberLoans
GO

CREATE PROCEDURE dbo.MemberLoans
    @MemberNo   char(6),
    @OpenOnly   bit = 0
AS
SET NOCOUNT ON
SELECT l.LoanID, t.Title, l.LoanedOn, l.DueOn, l.ReturnedOn, l.Fine
FROM Loans l
JOIN Copies c ON c.CopyID = l.CopyID
JOIN Titles t ON t.ISBN = c.ISBN
WHERE l.MemberNo = @MemberNo
  AND (@OpenOnly = 0 OR l.ReturnedOn IS NULL)
ORDER BY l.LoanedOn
RETURN 0
GO

/* ------------------------------------------------------------------------------------------
** Views
*/
RAISERROR ('Creating the views...', 0, 1) WITH NOWAIT
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.CurrentLoans') AND OBJECTPROPERTY(id, 'IsView') = 1)
    DROP VIEW dbo.CurrentLoans
GO

CREATE VIEW dbo.CurrentLoans
AS
SELECT l.LoanID, l.CopyID, t.ISBN, t.Title, a.LastName AS Author, m.MemberNo,
       m.LastName + ISNULL(N', ' + m.FirstName, N'') AS Member, b.BranchName, l.LoanedOn, l.DueOn
FROM Loans l
JOIN Copies c ON c.CopyID = l.CopyID
JOIN Titles t ON t.ISBN = c.ISBN
JOIN Authors a ON a.AuthorID = t.AuthorID
JOIN Members m ON m.MemberNo = l.MemberNo
JOIN Branches b ON b.BranchID = c.BranchID
WHERE l.ReturnedOn IS NULL
GO

IF EXISTS (SELECT * FROM sysobjects WHERE id = OBJECT_ID('dbo.OverdueLoans') AND OBJECTPROPERTY(id, 'IsProcedure') = 1)
    DROP PROCEDURE dbo.OverdueLoans
GO

CREATE PROCEDURE dbo.OverdueLoans
    @AsOf       datetime = NULL
AS
SET NOCOUNT ON
SET @AsOf = ISNULL(@AsOf, GETDATE())
SELECT LoanID, Title, Member, BranchName, DueOn, DATEDIFF(day, DueOn, @AsOf) AS DaysOverdue
FROM CurrentLoans
WHERE DueOn < @AsOf
ORDER BY DueOn, LoanID
RETURN 0
GO

/* ------------------------------------------------------------------------------------------
** Data
*/
RAISERROR ('Loading branches, authors, subjects and titles...', 0, 1) WITH NOWAIT
GO

INSERT INTO Branches (BranchName, Street, Postcode, Phone, OpenedOn) VALUES (N'Central', N'1 Market Square', 'MB1 1AA', '01632 960100', '1961-09-04')
INSERT INTO Branches (BranchName, Street, Postcode, Phone, OpenedOn) VALUES (N'Riverside', N'14 Wharf Lane', 'MB2 4QT', '01632 960214', '1978-04-17')
INSERT INTO Branches (BranchName, Street, Postcode, Phone, OpenedOn) VALUES (N'Hollins Green', N'The Parade, Hollins Road', 'MB5 8LG', '01632 960358', '1989-01-09')
INSERT INTO Branches (BranchName, Street, Postcode, Phone, OpenedOn) VALUES (N'Mobile Library', N'Depot, 2 Station Yard', 'MB1 3SY', NULL, '2004-06-01')
GO

INSERT INTO Subjects (SubjectCode, SubjectName, IsFiction) VALUES ('FIC', N'Fiction', 1)
INSERT INTO Subjects (SubjectCode, SubjectName, IsFiction) VALUES ('CRI', N'Crime and mystery', 1)
INSERT INTO Subjects (SubjectCode, SubjectName, IsFiction) VALUES ('CHI', N'Children''s books', 1)
INSERT INTO Subjects (SubjectCode, SubjectName) VALUES ('HIS', N'Local and world history')
INSERT INTO Subjects (SubjectCode, SubjectName) VALUES ('NAT', N'Nature and gardening')
INSERT INTO Subjects (SubjectCode, SubjectName) VALUES ('TRA', N'Travel')
INSERT INTO Subjects (SubjectCode, SubjectName) VALUES ('COO', N'Cookery')
INSERT INTO Subjects (SubjectCode, SubjectName) VALUES ('REF', N'Reference')
GO

INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Ashdown', N'Miriam', 1948)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Okonkwo', N'Chidi', 1971)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Pellow', N'Tamsin', 1983)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Varga', N'István', 1939)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Brennan', N'Siobhán', 1962)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Halloran', N'James', 1955)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Lindqvist', N'Maja', 1977)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Desai', N'Anjali', 1968)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Thorne', N'Edwin', 1921)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Moreau', N'Céline', 1980)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Quayle', N'Robert', 1950)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Nakashima', N'Ren', 1986)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Millbrook Civic Society', NULL, NULL)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Fairweather', N'Ruth', 1959)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Castellano', N'Paolo', 1974)
INSERT INTO Authors (LastName, FirstName, BornIn) VALUES (N'Whitlock', N'Hugh', 1945)
GO

INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780955012011', N'The Salt Road', 1, 'FIC', 1998, 312, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780955012028', N'A Winter at Kestle Farm', 1, 'FIC', 2003, 288, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780955012035', N'Letters from the Lighthouse', 1, 'FIC', 2011, 344, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781873420016', N'The Harmattan Season', 2, 'FIC', 2009, 402, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781873420023', N'Eleven Bridges', 2, 'FIC', 2016, 376, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781906330017', N'Death at Gull Point', 3, 'CRI', 2014, 296, 14)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781906330024', N'The Quarry Pool Murders', 3, 'CRI', 2017, 318, 14)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781906330031', N'A Cold Tide', 3, 'CRI', 2020, 330, 14)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9789630711019', N'The Clockmaker of Szeged', 4, 'FIC', 1987, 264, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781850731017', N'Small Hours in Galway', 5, 'CRI', 1999, 284, 14)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781850731024', N'The Inspector Takes the Ferry', 5, 'CRI', 2005, 301, 14)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780713990014', N'Mills and Mill Towns of the North', 6, 'HIS', 1994, 228, 28)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780713990021', N'Canals: A Working History', 6, 'HIS', 2001, 256, 28)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9789113044017', N'The Midsummer Island', 7, 'CHI', 2012, 96, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9789113044024', N'Olle and the Snow Fox', 7, 'CHI', 2015, 48, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9788172230013', N'Spice Routes Home', 8, 'COO', 2010, 240, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9788172230020', N'One Pot, Four Seasons', 8, 'COO', 2018, 212, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780140011012', N'Birds of the Moorland Edge', 9, 'NAT', 1968, 180, 28)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780140011029', N'Hedgerow Year', 9, 'NAT', 1972, 204, 28)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9782070120016', N'Un été à Sète', 10, 'FIC', 2019, 224, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780300120017', N'Walking the Borders', 11, 'TRA', 2007, 272, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780300120024', N'Islands of the West', 11, 'TRA', 2013, 290, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9784101230011', N'The Last Tram to Hakodate', 12, 'FIC', 2021, 236, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780950110019', N'Millbrook: A Town and its People', 13, 'HIS', 1986, 160, 42)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780950110026', N'Millbrook Street Directory', 13, 'REF', 2022, 88, 7)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781840220018', N'The Allotment Handbook', 14, 'NAT', 2008, 256, 28)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9781840220025', N'Bees in the Back Garden', 14, 'NAT', 2015, 144, 28)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9788804120014', N'Pasta by Hand', 15, 'COO', 2016, 198, 21)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780192830012', N'A Concise Dictionary of Place Names', 16, 'REF', 1997, 512, 7)
INSERT INTO Titles (ISBN, Title, AuthorID, SubjectCode, Published, Pages, LoanDays) VALUES ('9780192830029', N'Railways of the Pennines', 16, 'HIS', 2004, 304, 28)
GO

/* 90 copies: three of each title, at branches in turn, bought over the years */
RAISERROR ('Loading copies...', 0, 1) WITH NOWAIT
GO

DECLARE @n int, @isbn varchar(13), @c int
SET @n = 0
SELECT @isbn = MIN(ISBN) FROM Titles
WHILE @isbn IS NOT NULL
BEGIN
    SET @c = 0
    WHILE @c < 3
    BEGIN
        INSERT INTO Copies (ISBN, BranchID, Acquired, Price)
        VALUES (@isbn, @n % 4 + 1, DATEADD(day, @n * 41, '2009-02-02'), 6.99 + (@n % 7) * 1.50)
        SET @n = @n + 1
        SET @c = @c + 1
    END
    SELECT @isbn = MIN(ISBN) FROM Titles WHERE ISBN > @isbn
END
GO

/* 60 members, joined through the procedure as the counter staff do */
RAISERROR ('Loading members...', 0, 1) WITH NOWAIT
GO

DECLARE @n int, @last nvarchar(40), @first nvarchar(40), @phone varchar(20), @postcode varchar(10),
        @branch int, @joined datetime, @no char(6), @rc int
SET @n = 0
WHILE @n < 60
BEGIN
    SET @last = CASE @n % 12
        WHEN 0 THEN N'Barker' WHEN 1 THEN N'Chowdhury' WHEN 2 THEN N'Evans' WHEN 3 THEN N'Fitzgerald'
        WHEN 4 THEN N'Gallagher' WHEN 5 THEN N'Hussain' WHEN 6 THEN N'Jenkins' WHEN 7 THEN N'Kowalski'
        WHEN 8 THEN N'Lomax' WHEN 9 THEN N'Murphy' WHEN 10 THEN N'Nwosu' ELSE N'O''Brien' END
    SET @first = CASE @n % 10
        WHEN 0 THEN N'Alice' WHEN 1 THEN N'Ben' WHEN 2 THEN N'Chloe' WHEN 3 THEN N'Dev' WHEN 4 THEN N'Ewa'
        WHEN 5 THEN N'Farid' WHEN 6 THEN N'Grace' WHEN 7 THEN N'Harry' WHEN 8 THEN N'Isla' ELSE NULL END
    SET @phone = CASE WHEN @n % 3 = 0 THEN NULL ELSE '07700 9' + RIGHT('0000' + CAST(@n * 37 AS varchar(5)), 5) END
    SET @postcode = 'MB' + CAST(@n % 6 + 1 AS varchar(1)) + ' ' + CAST(@n % 9 + 1 AS varchar(1)) + 'AB'
    SET @branch = @n % 4 + 1
    SET @joined = DATEADD(day, @n * 53, '2012-01-09')
    EXEC @rc = dbo.AddMember
        @LastName = @last,
        @FirstName = @first,
        @HomeBranch = @branch,
        @Phone = @phone,
        @Postcode = @postcode,
        @Joined = @joined,
        @MemberNo = @no OUTPUT
    IF @rc <> 0
    BEGIN
        RAISERROR ('Member %d could not be added.', 16, 1, @n)
        BREAK
    END
    SET @n = @n + 1
END
GO

/* 150 loans of 2024: every copy goes out once and comes back, some late; the last 30 are still out */
RAISERROR ('Loading loans...', 0, 1) WITH NOWAIT
GO

DECLARE @n int, @copy int, @member char(6), @out datetime, @due datetime, @back datetime, @fine money, @rc int
SET @n = 0
WHILE @n < 150
BEGIN
    SET @copy = 1001 + @n % 90
    SET @member = 'M' + RIGHT('00000' + CAST((@n * 7) % 60 + 1 AS varchar(5)), 5)
    SET @out = DATEADD(day, @n / 2, '2024-01-08')
    EXEC @rc = dbo.CheckOut @copy, @member, @out, @due OUTPUT
    IF @rc <> 0
    BEGIN
        RAISERROR ('Loan %d could not be made.', 16, 1, @n)
        BREAK
    END
    IF @n < 120
    BEGIN
        SET @back = DATEADD(day, @n % 31 + 1, @out)
        EXEC @rc = dbo.ReturnCopy @copy, @ReturnedOn = @back, @Fine = @fine OUTPUT
        IF @rc <> 0
        BEGIN
            RAISERROR ('Loan %d could not be returned.', 16, 1, @n)
            BREAK
        END
    END
    SET @n = @n + 1
END
GO

UPDATE Copies SET Status = 'W' WHERE CopyID IN (1009, 1015)
UPDATE Copies SET Status = 'M' WHERE CopyID = 1077
GO

CHECKPOINT
GO

PRINT 'The Millbrook database is ready.'
GO
