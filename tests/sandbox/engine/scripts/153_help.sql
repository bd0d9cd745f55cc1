-- sp_help, sp_helpindex, sp_helpconstraint and sp_helptext with SQL Server 2000's result sets.
=== setup
CREATE DATABASE HelpDb
---
info 0: The CREATE DATABASE process is allocating 0.63 MB on disk 'HelpDb'.
info 0: The CREATE DATABASE process is allocating 0.49 MB on disk 'HelpDb_log'.

=== 
USE HelpDb
EXEC sp_addtype 'Code', 'varchar(8)', 'NOT NULL'
CREATE TABLE Customers (id int IDENTITY(10, 5) PRIMARY KEY, code Code UNIQUE, name nvarchar(40) NULL, rate decimal(5,2) NULL DEFAULT 1.5, CHECK (rate >= 0))
CREATE TABLE Orders (id int NOT NULL, customer int NULL CONSTRAINT FK_Orders_Customers REFERENCES Customers (id) ON DELETE CASCADE, qty smallint NULL CONSTRAINT CK_qty CHECK (qty > 0), CONSTRAINT PK_Orders PRIMARY KEY NONCLUSTERED (id))
CREATE INDEX IX_Orders_customer ON Orders (customer, qty)
---
info 5701: Changed database context to 'HelpDb'.
info 15254: Type added.
status: 0

=== 
CREATE PROCEDURE OrdersOf @customer int, @top smallint = 10 OUTPUT
AS
SELECT TOP 10 * FROM Orders WHERE customer = @customer
---


=== sp_help lists every object and the user types
EXEC sp_help
---
result: Name:nvarchar(128) | Owner:nvarchar(128) | Object_type:nvarchar(31)
row: sysconstraints | dbo | view
row: Customers | dbo | user table
row: Orders | dbo | user table
row: UQ__Customers__75D7833F | dbo | unique key cns
row: syscolumns | dbo | system table
row: syscomments | dbo | system table
row: sysdepends | dbo | system table
row: sysfilegroups | dbo | system table
row: sysfiles | dbo | system table
row: sysforeignkeys | dbo | system table
row: sysidentities | dbo | system table
row: sysindexes | dbo | system table
row: sysindexkeys | dbo | system table
row: sysmembers | dbo | system table
row: sysobjects | dbo | system table
row: sysprotects | dbo | system table
row: sysreferences | dbo | system table
row: systypes | dbo | system table
row: sysusers | dbo | system table
row: OrdersOf | dbo | stored procedure
row: PK__Customers__75D7832F | dbo | primary key cns
row: PK_Orders | dbo | primary key cns
row: FK_Orders_Customers | dbo | foreign key cns
row: DF__Customers__rate__75D7834F | dbo | default (maybe cns)
row: CK__Customers__75D7835F | dbo | check cns
row: CK_qty | dbo | check cns
count: 26
result: User_type:nvarchar(128) | Storage_type:nvarchar(128) | Length:smallint | Prec:int | Scale:int | Nullable:varchar(35) | Default_name:nvarchar(128) | Rule_name:nvarchar(128) | Collation:nvarchar(128)
row: Code | varchar | 8 | 8 | 0 | no | none | none | SQL_Latin1_General_CP1_CI_AS
count: 1
status: 0

=== sp_help on a table: its columns, identity, rowguidcol, filegroup, indexes and constraints
EXEC sp_help 'Customers'
---
result: Name:nvarchar(128) | Owner:nvarchar(128) | Type:nvarchar(31) | Created_datetime:datetime
row: Customers | dbo | user table | {any}
count: 1
result: Column_name:nvarchar(128) | Type:nvarchar(128) | Computed:varchar(35) | Length:int | Prec:char(5) | Scale:char(5) | Nullable:varchar(35) | TrimTrailingBlanks:varchar(35) | FixedLenNullInSource:varchar(35) | Collation:nvarchar(128)
row: id | int | no | 4 | 10    | 0     | no | (n/a) | (n/a) | NULL
row: code | Code | no | 8 |       |       | no | no | no | SQL_Latin1_General_CP1_CI_AS
row: name | nvarchar | no | 80 |       |       | yes | no | (n/a) | SQL_Latin1_General_CP1_CI_AS
row: rate | decimal | no | 5 | 5     | 2     | yes | (n/a) | (n/a) | NULL
count: 4
result: Identity:nvarchar(128) | Seed:numeric(38,0) | Increment:numeric(38,0) | Not For Replication:int
row: id | 10 | 5 | 0
count: 1
result: RowGuidCol:nvarchar(128)
row: No rowguidcol column defined.
count: 1
result: Data_located_on_filegroup:nvarchar(128)
row: PRIMARY
count: 1
result: index_name:nvarchar(128) | index_description:varchar(210) | index_keys:nvarchar(2078)
row: PK__Customers__75D7832F | clustered, unique, primary key located on PRIMARY | id
row: UQ__Customers__75D7833F | nonclustered, unique, unique key located on PRIMARY | code
count: 2
result: constraint_type:nvarchar(146) | constraint_name:nvarchar(128) | delete_action:nvarchar(9) | update_action:nvarchar(9) | status_enabled:varchar(8) | status_for_replication:varchar(19) | constraint_keys:nvarchar(2078)
row: CHECK Table Level | CK__Customers__75D7835F | (n/a) | (n/a) | Enabled | Is_For_Replication | (rate >= 0)
row: DEFAULT on column rate | DF__Customers__rate__75D7834F | (n/a) | (n/a) | (n/a) | (n/a) | (1.5)
row: PRIMARY KEY (clustered) | PK__Customers__75D7832F | (n/a) | (n/a) | (n/a) | (n/a) | id
row: UNIQUE (non-clustered) | UQ__Customers__75D7833F | (n/a) | (n/a) | (n/a) | (n/a) | code
count: 4
result: Table is referenced by foreign key:nvarchar(516)
row: HelpDb.dbo.Orders: FK_Orders_Customers
count: 1
status: 0

=== sp_help on a procedure shows its parameters
EXEC sp_help OrdersOf
---
result: Name:nvarchar(128) | Owner:nvarchar(128) | Type:nvarchar(31) | Created_datetime:datetime
row: OrdersOf | dbo | stored procedure | {any}
count: 1
result: Parameter_name:nvarchar(128) | Type:nvarchar(128) | Length:smallint | Prec:int | Scale:int | Param_order:int
row: @customer | int | 4 | 10 | 0 | 1
row: @top | smallint | 2 | 5 | 0 | 2
count: 2
status: 0

=== sp_help on a missing object
EXEC sp_help 'Nothing'
---
error 15009.16: The object 'Nothing' does not exist in database 'HelpDb'.

=== sp_helpindex
EXEC sp_helpindex 'Orders'
CREATE TABLE Bare (a int)
EXEC sp_helpindex 'Bare'
---
result: index_name:nvarchar(128) | index_description:varchar(210) | index_keys:nvarchar(2078)
row: IX_Orders_customer | nonclustered located on PRIMARY | customer, qty
row: PK_Orders | nonclustered, unique, primary key located on PRIMARY | id
count: 2
status: 0
info 15472: The object does not have any indexes.
status: 0

=== sp_helpconstraint
EXEC sp_helpconstraint 'Orders'
EXEC sp_helpconstraint 'Customers'
EXEC sp_helpconstraint 'Bare'
---
result: Object Name:nvarchar(776)
row: Orders
count: 1
result: constraint_type:nvarchar(146) | constraint_name:nvarchar(128) | delete_action:nvarchar(9) | update_action:nvarchar(9) | status_enabled:varchar(8) | status_for_replication:varchar(19) | constraint_keys:nvarchar(2078)
row: CHECK on column qty | CK_qty | (n/a) | (n/a) | Enabled | Is_For_Replication | (qty > 0)
row: FOREIGN KEY | FK_Orders_Customers | Cascade | No Action | Enabled | Is_For_Replication | customer
row:   |   |   |   |   |   | REFERENCES HelpDb.dbo.Customers (id)
row: PRIMARY KEY (non-clustered) | PK_Orders | (n/a) | (n/a) | (n/a) | (n/a) | id
count: 4
status: 0
result: Object Name:nvarchar(776)
row: Customers
count: 1
result: constraint_type:nvarchar(146) | constraint_name:nvarchar(128) | delete_action:nvarchar(9) | update_action:nvarchar(9) | status_enabled:varchar(8) | status_for_replication:varchar(19) | constraint_keys:nvarchar(2078)
row: CHECK Table Level | CK__Customers__75D7835F | (n/a) | (n/a) | Enabled | Is_For_Replication | (rate >= 0)
row: DEFAULT on column rate | DF__Customers__rate__75D7834F | (n/a) | (n/a) | (n/a) | (n/a) | (1.5)
row: PRIMARY KEY (clustered) | PK__Customers__75D7832F | (n/a) | (n/a) | (n/a) | (n/a) | id
row: UNIQUE (non-clustered) | UQ__Customers__75D7833F | (n/a) | (n/a) | (n/a) | (n/a) | code
count: 4
result: Table is referenced by foreign key:nvarchar(516)
row: HelpDb.dbo.Orders: FK_Orders_Customers
count: 1
status: 0
result: Object Name:nvarchar(776)
row: Bare
count: 1
info 15469: No constraints have been defined for this object.
status: 0

=== sp_helptext returns the text as sent, a line a row, at most 255 characters a row
CREATE VIEW LongView AS SELECT id, 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' AS filler FROM Orders
---


=== 
EXEC sp_help 'LongView'
EXEC sp_helptext 'OrdersOf'
EXEC sp_helptext 'LongView'
EXEC sp_helptext 'Customers'
EXEC sp_helptext 'Nothing'
---
result: Name:nvarchar(128) | Owner:nvarchar(128) | Type:nvarchar(31) | Created_datetime:datetime
row: LongView | dbo | view | {any}
count: 1
result: Column_name:nvarchar(128) | Type:nvarchar(128) | Computed:varchar(35) | Length:int | Prec:char(5) | Scale:char(5) | Nullable:varchar(35) | TrimTrailingBlanks:varchar(35) | FixedLenNullInSource:varchar(35) | Collation:nvarchar(128)
row: id | int | no | 4 | 10    | 0     | no | (n/a) | (n/a) | NULL
row: filler | varchar | no | 265 |       |       | yes | no | yes | SQL_Latin1_General_CP1_CI_AS
count: 2
result: Identity:nvarchar(128) | Seed:numeric(38,0) | Increment:numeric(38,0) | Not For Replication:int
row: No identity column defined. | NULL | NULL | NULL
count: 1
result: RowGuidCol:nvarchar(128)
row: No rowguidcol column defined.
count: 1
status: 0
result: Text:nvarchar(255)
row: CREATE PROCEDURE OrdersOf @customer int, @top smallint = 10 OUTPUT\n
row: AS\n
row: SELECT TOP 10 * FROM Orders WHERE customer = @customer
count: 3
status: 0
result: Text:nvarchar(255)
row: CREATE VIEW LongView AS SELECT id, 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
row: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' AS filler FROM Orders
count: 2
status: 0
error 15197.16: There is no text for object 'Customers'.
status: 1
error 15009.16: The object 'Nothing' does not exist in database 'HelpDb'.

=== a module keeps the comments before its CREATE and the text after it, exactly as sent
-- Lists the orders of one customer.
/* kept */ CREATE PROCEDURE Documented @c int AS
    SELECT id FROM Orders WHERE customer = @c   
  
---


=== 
EXEC sp_helptext Documented
EXEC Documented 1
---
result: Text:nvarchar(255)
row: -- Lists the orders of one customer.\n
row: /* kept */ CREATE PROCEDURE Documented @c int AS\n
row:     SELECT id FROM Orders WHERE customer = @c   \n
row:   
count: 4
status: 0
result: id:int
count: 0
status: 0

