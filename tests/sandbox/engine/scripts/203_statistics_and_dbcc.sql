-- UPDATE STATISTICS, the statistics procedures and the reporting DBCC commands are accepted with the server's messages.
=== UPDATE STATISTICS in its forms
SET NOCOUNT ON
CREATE TABLE stock (id int NOT NULL CONSTRAINT PK_stock PRIMARY KEY, name varchar(20) NULL, qty int NULL)
CREATE INDEX IX_stock_name ON stock (name)
INSERT INTO stock VALUES (1, 'bolt', 10)
UPDATE STATISTICS stock
UPDATE STATISTICS dbo.stock PK_stock
UPDATE STATISTICS stock (PK_stock, IX_stock_name) WITH FULLSCAN
UPDATE STATISTICS stock WITH SAMPLE 50 PERCENT, NORECOMPUTE
UPDATE STATISTICS stock WITH RESAMPLE, ALL
UPDATE STATISTICS stock IX_nosuch
UPDATE STATISTICS nosuch
---
error 2767.16: Could not locate statistics 'IX_nosuch' in the system catalogs.
error 208.16: Invalid object name 'nosuch'.

=== the statistics procedures
EXEC sp_updatestats
EXEC sp_createstats
EXEC sp_recompile 'stock'
EXEC sp_recompile 'nosuch'
---
info 0: Updating dbo.stock
info 15005: Statistics for all tables have been updated.
status: 0
info 0: Table 'stock': Creating statistics for the following columns:
info 0: qty
info 0: Statistics have been created for the 1 indicated columns.
status: 0
info 15070: Object 'stock' was successfully marked for recompilation.
status: 0
error 15009.16: The object 'nosuch' does not exist in database 'master'.

=== DBCC reports
DBCC SHOWCONTIG ('stock')
DBCC SHOWCONTIG ('stock') WITH TABLERESULTS, NO_INFOMSGS
DBCC OPENTRAN
BEGIN TRAN
DBCC OPENTRAN WITH NO_INFOMSGS
ROLLBACK
DBCC USEROPTIONS
DBCC SQLPERF (BOGUS)
DBCC SHOWCONTIG ('nosuch')
---
info 0: DBCC SHOWCONTIG scanning 'stock' table...
info 0: Table: 'stock' ({any}); index ID: 1, database ID: 1
info 0: TABLE level scan performed.
info 0: - Pages Scanned................................: 1
info 0: - Extents Scanned..............................: 1
info 0: - Extent Switches..............................: 0
info 0: - Avg. Pages per Extent........................: 1.0
info 0: - Scan Density [Best Count:Actual Count].......: 100.00% [1:1]
info 0: - Logical Scan Fragmentation ..................: 0.00%
info 0: - Extent Scan Fragmentation ...................: 0.00%
info 0: - Avg. Bytes Free per Page.....................: 21.0
info 0: - Avg. Page Density (full).....................: 99.74%
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.
result: ObjectName:nvarchar(128) | ObjectId:int | IndexName:nvarchar(128) | IndexId:int | Level:int | Pages:int | Rows:int | MinimumRecordSize:int | MaximumRecordSize:int | AverageRecordSize:float | ForwardedRecords:int | Extents:int | ExtentSwitches:int | AverageFreeBytes:float | AveragePageDensity:float | ScanDensity:float | BestCount:int | ActualCount:int | LogicalFragmentation:float | ExtentFragmentation:float
row: stock | {any} | PK_stock | 1 | 0 | 1 | 1 | 25 | 25 | 25 | 0 | 1 | 0 | 21 | 99.7406126482213 | 100 | 1 | 1 | 0 | 0
info 7969: No active open transactions.
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.
info 0: Transaction information for database 'master'.
info 0: 
info 0: Oldest active transaction:
info 0: SPID (server process ID) : {any}
info 0: Name          : user_transaction
result: Set Option:nvarchar(128) | Value:nvarchar(128)
row: textsize | 2147483647
row: language | us_english
row: dateformat | mdy
row: datefirst | 7
row: nocount | SET
row: quoted_identifier | SET
row: arithabort | SET
row: ansi_null_dflt_on | SET
row: ansi_warnings | SET
row: ansi_padding | SET
row: ansi_nulls | SET
row: concat_null_yields_null | SET
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.
error 2526.16: Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options.
error 2501.16: Could not find a table or object named 'nosuch'. Check sysobjects.

=== DBCC INPUTBUFFER shows the batch of the session
DECLARE @spid int
SET @spid = @@SPID
DBCC INPUTBUFFER (@@SPID)
---
result: EventType:nvarchar(30) | Parameters:int | EventInfo:nvarchar(255)
row: Language Event | 0 | DECLARE @spid int\nSET @spid = @@SPID\nDBCC INPUTBUFFER (@@SPID)
info 2528: DBCC execution completed. If DBCC printed error messages, contact your system administrator.

