-- Arithmetic on decimal and money values is exact to the last of 38 digits.
=== sums, differences, products and quotients of long decimals
CREATE TABLE x (a decimal(38,0) NOT NULL, b decimal(20,10) NOT NULL, m money NOT NULL)
INSERT INTO x VALUES (12345678901234567890123456789012345678, -1234567890.0123456789, 922337203685.4775)
SELECT a + 1 AS a1, a - 99999999999999999999999999999999999999 AS a2, b * b AS bb, b - 1 AS b1, m * 1000 AS m1000, -m / 3 AS mthird FROM x
SELECT b / 3 AS third, -a AS na, b / 7 AS b7 FROM x
SELECT 1 AS hit FROM x WHERE a + 1 > 12345678901234567890123456789012345678 AND a + 1 < 12345678901234567890123456789012345680
---
count: 1
result: a1:decimal(38,0) | a2:decimal(38,0) | bb:decimal(38,17) | b1:decimal(21,10) | m1000:money | mthird:money
row: 12345678901234567890123456789012345679 | -87654321098765432109876543210987654321 | 1524157875049535257.50053345778750191 | -1234567891.0123456789 | 922337203685477.5000 | -307445734561.8258
count: 1
result: third:decimal(22,12) | na:decimal(38,0) | b7:decimal(22,12)
row: -411522630.004115226300 | -12345678901234567890123456789012345678 | -176366841.430335096985
count: 1
result: hit:int
row: 1
count: 1

=== overflow and division by zero are errors
SELECT a * 10 AS overflow FROM x
SELECT a / 7 AS no_room FROM x
SELECT m * 100000 AS too_much FROM x
SELECT b / 0 AS nothing FROM x
---
result: overflow:decimal(38,0)
error 8115.16: Arithmetic overflow error converting expression to data type numeric.
info 3621: The statement has been terminated.
result: no_room:decimal(38,6)
error 8115.16: Arithmetic overflow error converting expression to data type numeric.
info 3621: The statement has been terminated.
result: too_much:money
error 8115.16: Arithmetic overflow error converting expression to data type money.
info 3621: The statement has been terminated.
result: nothing:decimal(22,12)
error 8134.16: Divide by zero error encountered.

=== updates store the exact result
UPDATE x SET a = a - 12345678901234567890123456789012345670, b = b * 2
SELECT a, b FROM x
---
count: 1
result: a:decimal(38,0) | b:decimal(20,10)
row: 8 | -2469135780.0246913578
count: 1

=== the sign of a decimal keeps its type
SELECT SIGN(b) AS sb, SIGN(m) AS sm, SIGN(a - a) AS zero, SIGN(3) AS si FROM x
---
result: sb:decimal(20,10) | sm:money | zero:decimal(38,0) | si:int
row: -1.0000000000 | 1.0000 | 0 | 1
count: 1

=== variables hold every digit
DECLARE @big decimal(38,8), @small decimal(9,2), @m money
DECLARE @init decimal(30,0) = 123456789012345678901234567890
SET @big = 1234567890123456789012345678.12345678
SET @small = 12.345
SET @m = '$1,234,567,890.1234'
SELECT @big AS big, @big + 0.00000001 AS nudged, @small AS small, @m * 3 AS m3, @init AS init, @init - 1 AS less
SELECT 1 AS hit WHERE @big > 1234567890123456789012345678.12345677 AND @small > 12 AND @init = 123456789012345678901234567890
---
result: big:decimal(38,8) | nudged:decimal(38,7) | small:decimal(9,2) | m3:money | init:decimal(30,0) | less:decimal(31,0)
row: 1234567890123456789012345678.12345678 | 1234567890123456789012345678.1234568 | 12.35 | 3703703670.3702 | 123456789012345678901234567890 | 123456789012345678901234567889
count: 1
result: hit:int
row: 1
count: 1

=== parameters of a parameterised batch hold every digit
EXEC sp_executesql N'SELECT @p AS p, @p * 2 AS twice, @q - 1 AS q1', N'@p decimal(38,10), @q money', @p = 1234567890123456789012345678.0123456789, @q = 922337203685477.5807
---
result: p:decimal(38,10) | twice:decimal(38,8) | q1:money
row: 1234567890123456789012345678.0123456789 | 2469135780246913578024691356.02469136 | 922337203685476.5807
count: 1
status: 0

