-- A character string compared with a date-time is converted to date-time first.
=== setup
CREATE TABLE Visits (id int, at datetime, day smalldatetime)
INSERT Visits VALUES (1, '2022-12-31 23:00', '2022-12-31')
INSERT Visits VALUES (2, '2023-01-01', '2023-01-01')
INSERT Visits VALUES (3, '2023-05-02 10:00', '2023-05-02')
---
count: 1
count: 1
count: 1

=== literals in several formats on either side, BETWEEN, and a varchar variable
SELECT id FROM Visits WHERE at >= '20230101' ORDER BY id
SELECT id FROM Visits WHERE 'Jan 1 2023' <= at AND day < '2023-05-01'
SELECT id FROM Visits WHERE at BETWEEN '20230101' AND '2023-05-02T10:00:00' ORDER BY id
DECLARE @v varchar(20)
SET @v = '20230501'
SELECT id FROM Visits WHERE at > @v
SELECT id FROM Visits WHERE CONVERT(varchar(8), at, 112) = '20230101'
---
result: id:int
row: 2
row: 3
count: 2
result: id:int
row: 2
count: 1
result: id:int
row: 2
row: 3
count: 2
result: id:int
row: 3
count: 1
result: id:int
row: 2
count: 1

