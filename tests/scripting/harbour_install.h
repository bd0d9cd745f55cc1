#pragma once

#include <QString>

// A 2000-era install script: types with bound rules and defaults, rules and defaults bound to
// columns, identities with seeds, computed columns, column and table checks, named and unnamed keys,
// foreign keys with cascades, clustered and unique indexes, a trigger, a procedure, a view, a role
// and a user. The login "harbour_login" must exist.
inline QString harbourInstallScript()
{
    return QStringLiteral(R"sql(EXEC sp_addtype berth_no, 'char(4)', 'NOT NULL'
EXEC sp_addtype tonnage, 'decimal(9, 2)', 'NULL'
GO
CREATE RULE positive_tonnage AS @t >= 0
GO
CREATE DEFAULT zero_tonnage AS 0
GO
EXEC sp_bindrule 'positive_tonnage', 'tonnage'
EXEC sp_bindefault 'zero_tonnage', 'tonnage'
GO
CREATE RULE berth_pattern AS @b LIKE '[A-Z][0-9][0-9][0-9]'
GO
CREATE DEFAULT today AS GETDATE()
GO
CREATE TABLE Owners (
    owner_id int IDENTITY(100, 5) NOT NULL PRIMARY KEY NONCLUSTERED,
    name varchar(60) NOT NULL UNIQUE,
    registered datetime NULL,
    code AS (name + 'x')
)
CREATE CLUSTERED INDEX ix_owners_registered ON Owners (registered)
CREATE TABLE Vessels (
    vessel_id int IDENTITY NOT NULL,
    owner_id int NOT NULL REFERENCES Owners (owner_id) ON UPDATE CASCADE,
    name nvarchar(40) NOT NULL,
    gross tonnage,
    net tonnage,
    length_m real NULL CHECK (length_m > 0),
    flag char(2) NOT NULL DEFAULT 'GB',
    CONSTRAINT pk_vessels PRIMARY KEY (vessel_id),
    CONSTRAINT ck_vessels_net CHECK (net <= gross)
)
CREATE UNIQUE INDEX ux_vessels_name ON Vessels (owner_id, name)
CREATE TABLE Berths (berth berth_no PRIMARY KEY, depth_m decimal(5, 1) NOT NULL, opened datetime NULL)
CREATE TABLE Moorings (
    berth berth_no NOT NULL,
    vessel_id int NOT NULL,
    arrived datetime NOT NULL,
    departed datetime NULL,
    fee money NULL,
    CONSTRAINT pk_moorings PRIMARY KEY (berth, arrived),
    CONSTRAINT fk_moorings_berth FOREIGN KEY (berth) REFERENCES Berths (berth),
    CONSTRAINT fk_moorings_vessel FOREIGN KEY (vessel_id) REFERENCES Vessels (vessel_id) ON DELETE CASCADE
)
GO
EXEC sp_bindrule 'berth_pattern', 'Berths.berth'
EXEC sp_bindefault 'today', 'Berths.opened'
GO
CREATE TRIGGER tr_moorings_fee ON Moorings FOR INSERT, UPDATE AS
UPDATE Moorings SET fee = 10 WHERE fee IS NULL
GO
CREATE PROCEDURE dock @berth berth_no, @vessel int AS
INSERT INTO Moorings (berth, vessel_id, arrived) VALUES (@berth, @vessel, GETDATE())
RETURN 0
GO
CREATE VIEW berth_use AS
SELECT b.berth, count(m.vessel_id) AS visits FROM Berths b LEFT JOIN Moorings m ON m.berth = b.berth GROUP BY b.berth
GO
EXEC sp_addrole 'harbour_clerks'
EXEC sp_grantdbaccess 'harbour_login', 'clerk'
EXEC sp_addrolemember 'harbour_clerks', 'clerk'
GO
)sql");
}
