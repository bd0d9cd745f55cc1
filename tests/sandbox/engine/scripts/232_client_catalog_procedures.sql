-- The catalogue procedures ODBC and JDBC drivers call, and what they ask of the server itself.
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
info 5701: Changed database context to 'shop'.
info 15339: Granted database access to 'bob'.
status: 0

=== schema
CREATE PROCEDURE OrdersOf @customer int, @count int OUTPUT AS SELECT @count = COUNT(*) FROM Orders WHERE customer = @customer
---


=== schema
CREATE FUNCTION Twice (@x decimal(9,2)) RETURNS decimal(10,2) AS BEGIN RETURN @x * 2 END
---


=== primary and foreign keys
EXEC sp_pkeys @table_name = 'Orders'
EXEC sp_fkeys @pktable_name = 'Customers'
EXEC sp_fkeys @fktable_name = 'Orders', @fktable_owner = 'dbo'
EXEC sp_fkeys
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | KEY_SEQ:smallint | PK_NAME:nvarchar(128)
row: shop | dbo | Orders | id | 1 | PK__Orders__75D7834F
status: 0
result: PKTABLE_QUALIFIER:nvarchar(128) | PKTABLE_OWNER:nvarchar(128) | PKTABLE_NAME:nvarchar(128) | PKCOLUMN_NAME:nvarchar(128) | FKTABLE_QUALIFIER:nvarchar(128) | FKTABLE_OWNER:nvarchar(128) | FKTABLE_NAME:nvarchar(128) | FKCOLUMN_NAME:nvarchar(128) | KEY_SEQ:smallint | UPDATE_RULE:smallint | DELETE_RULE:smallint | FK_NAME:nvarchar(128) | PK_NAME:nvarchar(128) | DEFERRABILITY:smallint
row: shop | dbo | Customers | id | shop | dbo | Orders | customer | 1 | 1 | 0 | FK_Orders_Customers | PK__Customers__75D7832F | 7
status: 0
result: PKTABLE_QUALIFIER:nvarchar(128) | PKTABLE_OWNER:nvarchar(128) | PKTABLE_NAME:nvarchar(128) | PKCOLUMN_NAME:nvarchar(128) | FKTABLE_QUALIFIER:nvarchar(128) | FKTABLE_OWNER:nvarchar(128) | FKTABLE_NAME:nvarchar(128) | FKCOLUMN_NAME:nvarchar(128) | KEY_SEQ:smallint | UPDATE_RULE:smallint | DELETE_RULE:smallint | FK_NAME:nvarchar(128) | PK_NAME:nvarchar(128) | DEFERRABILITY:smallint
row: shop | dbo | Customers | id | shop | dbo | Orders | customer | 1 | 1 | 0 | FK_Orders_Customers | PK__Customers__75D7832F | 7
status: 0
error 15252.16: Either the primary key table name or the foreign key table name must be specified.

=== a table that does not exist has no keys
EXEC sp_pkeys 'Nothing'
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | KEY_SEQ:smallint | PK_NAME:nvarchar(128)
status: 0

=== statistics and special columns
EXEC sp_statistics 'Orders'
EXEC sp_statistics 'Orders', @index_name = 'ix_p%', @is_unique = 'Y'
EXEC sp_special_columns 'Orders'
EXEC sp_special_columns 'Customers', @col_type = 'V'
EXEC sp_special_columns 'Orders', @qualifier = 'master'
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | NON_UNIQUE:smallint | INDEX_QUALIFIER:nvarchar(128) | INDEX_NAME:nvarchar(128) | TYPE:smallint | SEQ_IN_INDEX:smallint | COLUMN_NAME:nvarchar(128) | COLLATION:char(1) | CARDINALITY:int | PAGES:int | FILTER_CONDITION:varchar(128)
row: shop | dbo | Orders | NULL | NULL | NULL | 0 | NULL | NULL | NULL | 0 | 0 | NULL
row: shop | dbo | Orders | 0 | Orders | PK__Orders__75D7834F | 1 | 1 | id | A | 0 | 0 | NULL
row: shop | dbo | Orders | 0 | Orders | ix_placed | 3 | 1 | customer | A | 0 | 0 | NULL
row: shop | dbo | Orders | 0 | Orders | ix_placed | 3 | 2 | placed | A | 0 | 0 | NULL
row: shop | dbo | Orders | 1 | Orders | ix_amount | 3 | 1 | amount | A | 0 | 0 | NULL
status: 0
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | NON_UNIQUE:smallint | INDEX_QUALIFIER:nvarchar(128) | INDEX_NAME:nvarchar(128) | TYPE:smallint | SEQ_IN_INDEX:smallint | COLUMN_NAME:nvarchar(128) | COLLATION:char(1) | CARDINALITY:int | PAGES:int | FILTER_CONDITION:varchar(128)
row: shop | dbo | Orders | NULL | NULL | NULL | 0 | NULL | NULL | NULL | 0 | 0 | NULL
row: shop | dbo | Orders | 0 | Orders | ix_placed | 3 | 1 | customer | A | 0 | 0 | NULL
row: shop | dbo | Orders | 0 | Orders | ix_placed | 3 | 2 | placed | A | 0 | 0 | NULL
status: 0
result: SCOPE:smallint | COLUMN_NAME:nvarchar(128) | DATA_TYPE:smallint | TYPE_NAME:nvarchar(128) | PRECISION:int | LENGTH:int | SCALE:smallint | PSEUDO_COLUMN:smallint
row: 0 | id | 4 | int | 10 | 4 | 0 | 1
status: 0
result: SCOPE:smallint | COLUMN_NAME:nvarchar(128) | DATA_TYPE:smallint | TYPE_NAME:nvarchar(128) | PRECISION:int | LENGTH:int | SCALE:smallint | PSEUDO_COLUMN:smallint
row: NULL | stamp | -2 | timestamp | 8 | 8 | NULL | 1
status: 0
error 15250.16: The database name component of the object qualifier must be the name of the current database.

=== procedures and their columns
EXEC sp_stored_procedures
EXEC sp_stored_procedures @sp_name = 'Orders%'
EXEC sp_sproc_columns 'OrdersOf', @ODBCVer = 3
EXEC sp_sproc_columns @procedure_name = 'Twice', @column_name = '@RETURN%'
---
result: PROCEDURE_QUALIFIER:nvarchar(128) | PROCEDURE_OWNER:nvarchar(128) | PROCEDURE_NAME:nvarchar(134) | NUM_INPUT_PARAMS:int | NUM_OUTPUT_PARAMS:int | NUM_RESULT_SETS:int | REMARKS:varchar(254) | PROCEDURE_TYPE:smallint
row: shop | dbo | OrdersOf;1 | -1 | -1 | -1 | NULL | 2
row: shop | dbo | Twice;1 | -1 | -1 | -1 | NULL | 2
status: 0
result: PROCEDURE_QUALIFIER:nvarchar(128) | PROCEDURE_OWNER:nvarchar(128) | PROCEDURE_NAME:nvarchar(134) | NUM_INPUT_PARAMS:int | NUM_OUTPUT_PARAMS:int | NUM_RESULT_SETS:int | REMARKS:varchar(254) | PROCEDURE_TYPE:smallint
row: shop | dbo | OrdersOf;1 | -1 | -1 | -1 | NULL | 2
status: 0
result: PROCEDURE_QUALIFIER:nvarchar(128) | PROCEDURE_OWNER:nvarchar(128) | PROCEDURE_NAME:nvarchar(134) | COLUMN_NAME:nvarchar(128) | COLUMN_TYPE:smallint | DATA_TYPE:smallint | TYPE_NAME:nvarchar(128) | PRECISION:int | LENGTH:int | SCALE:smallint | RADIX:smallint | NULLABLE:smallint | REMARKS:varchar(254) | COLUMN_DEF:nvarchar(4000) | SQL_DATA_TYPE:smallint | SQL_DATETIME_SUB:smallint | CHAR_OCTET_LENGTH:int | ORDINAL_POSITION:int | IS_NULLABLE:varchar(254) | SS_DATA_TYPE:tinyint
row: shop | dbo | OrdersOf;1 | @RETURN_VALUE | 5 | 4 | int | 10 | 4 | 0 | 10 | 1 | NULL | NULL | 4 | NULL | NULL | 0 | YES | 38
row: shop | dbo | OrdersOf;1 | @customer | 1 | 4 | int | 10 | 4 | 0 | 10 | 1 | NULL | NULL | 4 | NULL | NULL | 1 | YES | 38
row: shop | dbo | OrdersOf;1 | @count | 2 | 4 | int | 10 | 4 | 0 | 10 | 1 | NULL | NULL | 4 | NULL | NULL | 2 | YES | 38
status: 0
result: PROCEDURE_QUALIFIER:nvarchar(128) | PROCEDURE_OWNER:nvarchar(128) | PROCEDURE_NAME:nvarchar(134) | COLUMN_NAME:nvarchar(128) | COLUMN_TYPE:smallint | DATA_TYPE:smallint | TYPE_NAME:nvarchar(128) | PRECISION:int | LENGTH:int | SCALE:smallint | RADIX:smallint | NULLABLE:smallint | REMARKS:varchar(254) | COLUMN_DEF:nvarchar(4000) | SQL_DATA_TYPE:smallint | SQL_DATETIME_SUB:smallint | CHAR_OCTET_LENGTH:int | ORDINAL_POSITION:int | IS_NULLABLE:varchar(254) | SS_DATA_TYPE:tinyint
row: shop | dbo | Twice;1 | @RETURN_VALUE | 5 | 3 | decimal | 10 | 12 | 2 | 10 | 1 | NULL | NULL | 3 | NULL | NULL | 0 | YES | 106
status: 0

=== data types, with ODBC 2 and ODBC 3 codes for datetime
EXEC sp_datatype_info 4
EXEC sp_datatype_info @data_type = 93, @ODBCVer = 3
EXEC sp_datatype_info 11
---
result: TYPE_NAME:nvarchar(128) | DATA_TYPE:smallint | PRECISION:int | LITERAL_PREFIX:varchar(32) | LITERAL_SUFFIX:varchar(32) | CREATE_PARAMS:varchar(32) | NULLABLE:smallint | CASE_SENSITIVE:smallint | SEARCHABLE:smallint | UNSIGNED_ATTRIBUTE:smallint | MONEY:smallint | AUTO_INCREMENT:smallint | LOCAL_TYPE_NAME:nvarchar(128) | MINIMUM_SCALE:smallint | MAXIMUM_SCALE:smallint | SQL_DATA_TYPE:smallint | SQL_DATETIME_SUB:smallint | NUM_PREC_RADIX:int | INTERVAL_PRECISION:smallint | USERTYPE:smallint
row: int | 4 | 10 | NULL | NULL | NULL | 1 | 0 | 2 | 0 | 0 | 0 | int | 0 | 0 | 4 | NULL | 10 | NULL | 7
row: int identity | 4 | 10 | NULL | NULL | NULL | 1 | 0 | 2 | 0 | 0 | 1 | int identity | 0 | 0 | 4 | NULL | 10 | NULL | 7
status: 0
result: TYPE_NAME:nvarchar(128) | DATA_TYPE:smallint | PRECISION:int | LITERAL_PREFIX:varchar(32) | LITERAL_SUFFIX:varchar(32) | CREATE_PARAMS:varchar(32) | NULLABLE:smallint | CASE_SENSITIVE:smallint | SEARCHABLE:smallint | UNSIGNED_ATTRIBUTE:smallint | MONEY:smallint | AUTO_INCREMENT:smallint | LOCAL_TYPE_NAME:nvarchar(128) | MINIMUM_SCALE:smallint | MAXIMUM_SCALE:smallint | SQL_DATA_TYPE:smallint | SQL_DATETIME_SUB:smallint | NUM_PREC_RADIX:int | INTERVAL_PRECISION:smallint | USERTYPE:smallint
row: datetime | 93 | 23 | ' | ' | NULL | 1 | 0 | 3 | NULL | 0 | NULL | datetime | 3 | 3 | 9 | 3 | NULL | NULL | 12
row: smalldatetime | 93 | 16 | ' | ' | NULL | 1 | 0 | 3 | NULL | 0 | NULL | smalldatetime | 0 | 0 | 9 | 3 | NULL | NULL | 22
status: 0
result: TYPE_NAME:nvarchar(128) | DATA_TYPE:smallint | PRECISION:int | LITERAL_PREFIX:varchar(32) | LITERAL_SUFFIX:varchar(32) | CREATE_PARAMS:varchar(32) | NULLABLE:smallint | CASE_SENSITIVE:smallint | SEARCHABLE:smallint | UNSIGNED_ATTRIBUTE:smallint | MONEY:smallint | AUTO_INCREMENT:smallint | LOCAL_TYPE_NAME:nvarchar(128) | MINIMUM_SCALE:smallint | MAXIMUM_SCALE:smallint | SQL_DATA_TYPE:smallint | SQL_DATETIME_SUB:smallint | NUM_PREC_RADIX:int | INTERVAL_PRECISION:smallint | USERTYPE:smallint
row: datetime | 11 | 23 | ' | ' | NULL | 1 | 0 | 3 | NULL | 0 | NULL | datetime | 3 | 3 | 9 | 3 | NULL | NULL | 12
row: smalldatetime | 11 | 16 | ' | ' | NULL | 1 | 0 | 3 | NULL | 0 | NULL | smalldatetime | 0 | 0 | 9 | 3 | NULL | NULL | 22
status: 0

=== privileges: the owner's own and those granted
EXEC sp_table_privileges 'Cust%'
EXEC sp_column_privileges 'Customers', @column_name = 'name'
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | GRANTOR:nvarchar(128) | GRANTEE:nvarchar(128) | PRIVILEGE:varchar(32) | IS_GRANTABLE:varchar(3)
row: shop | dbo | Customers | dbo | dbo | DELETE | YES
row: shop | dbo | Customers | dbo | dbo | INSERT | YES
row: shop | dbo | Customers | dbo | dbo | REFERENCES | YES
row: shop | dbo | Customers | dbo | bob | SELECT | NO
row: shop | dbo | Customers | dbo | dbo | SELECT | YES
row: shop | dbo | Customers | dbo | dbo | UPDATE | YES
status: 0
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | GRANTOR:nvarchar(128) | GRANTEE:nvarchar(128) | PRIVILEGE:varchar(32) | IS_GRANTABLE:varchar(3)
row: shop | dbo | Customers | name | dbo | dbo | REFERENCES | YES
row: shop | dbo | Customers | name | dbo | bob | SELECT | NO
row: shop | dbo | Customers | name | dbo | dbo | SELECT | YES
row: shop | dbo | Customers | name | dbo | bob | UPDATE | NO
row: shop | dbo | Customers | name | dbo | dbo | UPDATE | YES
status: 0

=== [as bob:Bob-pw-1] an ordinary user lists only the databases and objects he can reach
EXEC sp_databases
USE shop
EXEC sp_pkeys 'Customers'
EXEC sp_monitor
---
result: DATABASE_NAME:nvarchar(128) | DATABASE_SIZE:int | REMARKS:varchar(254)
row: master | 1536 | NULL
row: msdb | 1536 | NULL
row: shop | 1536 | NULL
row: tempdb | 1536 | NULL
count: 4
status: 0
info 5701: Changed database context to 'shop'.
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | KEY_SEQ:smallint | PK_NAME:nvarchar(128)
row: shop | dbo | Customers | id | 1 | PK__Customers__75D7832F
count: 1
status: 0
error 15247.16: User does not have permission to perform this action.

=== [as bob:Bob-pw-1] lists no procedure he cannot see
EXEC sp_stored_procedures
---
result: PROCEDURE_QUALIFIER:nvarchar(128) | PROCEDURE_OWNER:nvarchar(128) | PROCEDURE_NAME:nvarchar(134) | NUM_INPUT_PARAMS:int | NUM_OUTPUT_PARAMS:int | NUM_RESULT_SETS:int | REMARKS:varchar(254) | PROCEDURE_TYPE:smallint
count: 0
status: 0

=== [as bob:Bob-pw-1] nor the keys of a table he cannot see
EXEC sp_pkeys 'Orders'
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | KEY_SEQ:smallint | PK_NAME:nvarchar(128)
count: 0
status: 0

=== LIKE wildcards in a pattern are data: an underscore matches one character, brackets escape it
EXEC sp_tables 'Other_'
EXEC sp_tables 'Other[_]'
EXEC sp_pkeys 'Orders'
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | TABLE_TYPE:varchar(32) | REMARKS:varchar(254)
row: shop | dbo | Other_ | TABLE | NULL
status: 0
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | TABLE_TYPE:varchar(32) | REMARKS:varchar(254)
row: shop | dbo | Other_ | TABLE | NULL
status: 0
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | COLUMN_NAME:nvarchar(128) | KEY_SEQ:smallint | PK_NAME:nvarchar(128)
row: shop | dbo | Orders | id | 1 | PK__Orders__75D7834F
status: 0

=== a quote in a pattern is data too
EXEC sp_tables 'x''; DROP TABLE Orders --'
---
result: TABLE_QUALIFIER:nvarchar(128) | TABLE_OWNER:nvarchar(128) | TABLE_NAME:nvarchar(128) | TABLE_TYPE:varchar(32) | REMARKS:varchar(254)
status: 0

=== the server's own facts
EXEC sp_server_info 1
EXEC sp_server_info @attribute_id = 18
EXEC master..xp_msver 'ProductVersion'
EXEC sp_helpserver
EXEC sp_helpserver 'nowhere'
EXEC sp_helpsort
---
result: attribute_id:int | attribute_name:varchar(60) | attribute_value:varchar(255)
row: 1 | DBMS_NAME | Microsoft SQL Server
status: 0
result: attribute_id:int | attribute_name:varchar(60) | attribute_value:varchar(255)
row: 18 | COLLATION_SEQ | charset=iso_1 sort_order=nocase_iso charset_num=1 sort_order_num=52
status: 0
result: Index:smallint | Name:nvarchar(128) | Internal_Value:int | Character_Value:nvarchar(255)
row: 2 | ProductVersion | 524288 | 8.00.2039
status: 0
result: name:nvarchar(128) | network_name:nvarchar(128) | status:varchar(70) | id:char(4) | collation_name:nvarchar(128) | connect_timeout:int | query_timeout:int
row: {any} | {any} | rpc,rpc out,use remote collation | 0 |  | 0 | 0
status: 0
error 15015.16: The server 'nowhere' does not exist. Use sp_helpserver to show available servers.
result: Server default collation:nvarchar(2048)
row: Latin1-General, case-insensitive, accent-sensitive, kanatype-insensitive, width-insensitive for Unicode Data, SQL Server Sort Order 52 on Code Page 1252 for non-Unicode Data
status: 0

=== sp_monitor
EXEC sp_monitor
---
result: last_run:datetime | current_run:datetime | seconds:int
row: {any}
result: cpu_busy:char(25) | io_busy:char(25) | idle:char(25)
row: 0(0)-0% | 0(0)-0% | {any}
result: packets_received:char(25) | packets_sent:char(25) | packet_errors:char(25)
row: 0(0) | 0(0) | 0(0)
result: total_read:char(19) | total_write:char(19) | total_errors:char(19) | connections:char(25)
row: 0(0) | 0(0) | 0(0) | {any}
status: 0

