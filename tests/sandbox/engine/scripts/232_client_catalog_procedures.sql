-- The catalogue procedures ODBC and JDBC drivers call, and what they ask of the server itself.
=== setup
SET NOCOUNT ON
EXEC sp_addlogin 'bob', 'Bob-pw-1'
CREATE DATABASE shop
---

===
USE shop
CREATE TABLE Customers (id int PRIMARY KEY, name nvarchar(40) NOT NULL, stamp timestamp)
CREATE TABLE Orders (id int IDENTITY PRIMARY KEY, customer int NOT NULL CONSTRAINT FK_Orders_Customers REFERENCES Customers(id) ON DELETE CASCADE,
                     amount money NULL, placed datetime NULL)
CREATE UNIQUE INDEX ix_placed ON Orders (customer, placed)
CREATE INDEX ix_amount ON Orders (amount)
CREATE TABLE Other_ (id int)
INSERT Customers (id, name) VALUES (1, N'Ann')
EXEC sp_grantdbaccess 'bob'
GRANT SELECT ON Customers TO bob
GRANT UPDATE (name) ON Customers TO bob
---

===
CREATE PROCEDURE OrdersOf @customer int, @count int OUTPUT AS SELECT @count = COUNT(*) FROM Orders WHERE customer = @customer
---

===
CREATE FUNCTION Twice (@x decimal(9,2)) RETURNS decimal(10,2) AS BEGIN RETURN @x * 2 END
---

=== primary and foreign keys
EXEC sp_pkeys @table_name = 'Orders'
EXEC sp_pkeys 'Nothing'
EXEC sp_fkeys @pktable_name = 'Customers'
EXEC sp_fkeys @fktable_name = 'Orders', @fktable_owner = 'dbo'
EXEC sp_fkeys
---

=== statistics and special columns
EXEC sp_statistics 'Orders'
EXEC sp_statistics 'Orders', @index_name = 'ix_p%', @is_unique = 'Y'
EXEC sp_special_columns 'Orders'
EXEC sp_special_columns 'Customers', @col_type = 'V'
EXEC sp_special_columns 'Orders', @qualifier = 'master'
---

=== procedures and their columns
EXEC sp_stored_procedures
EXEC sp_stored_procedures @sp_name = 'Orders%'
EXEC sp_sproc_columns 'OrdersOf', @ODBCVer = 3
EXEC sp_sproc_columns @procedure_name = 'Twice', @column_name = '@RETURN%'
---

=== data types, with ODBC 2 and ODBC 3 codes for datetime
EXEC sp_datatype_info 4
EXEC sp_datatype_info @data_type = 93, @ODBCVer = 3
EXEC sp_datatype_info 11
---

=== privileges: the owner's own and those granted
EXEC sp_table_privileges 'Cust%'
EXEC sp_column_privileges 'Customers', @column_name = 'name'
---

=== [as bob:Bob-pw-1] an ordinary user lists only the databases and objects he can reach
EXEC sp_databases
USE shop
EXEC sp_stored_procedures
EXEC sp_pkeys 'Orders'
EXEC sp_pkeys 'Customers'
EXEC sp_monitor
---

=== LIKE wildcards in a pattern are data: an underscore matches one character, brackets escape it
EXEC sp_tables 'Other_'
EXEC sp_tables 'Other[_]'
EXEC sp_tables 'x''; DROP TABLE Orders --'
EXEC sp_pkeys 'Orders'; 
---

=== the server's own facts
EXEC sp_server_info 1
EXEC sp_server_info @attribute_id = 18
EXEC master..xp_msver 'ProductVersion'
EXEC sp_helpserver
EXEC sp_helpserver 'nowhere'
EXEC sp_helpsort
---

=== sp_monitor
EXEC sp_monitor
---
