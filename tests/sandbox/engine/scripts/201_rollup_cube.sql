-- GROUP BY … WITH ROLLUP and WITH CUBE: totals after each group's rows, GROUPING() telling them apart.
=== rollup totals come after each group, the grand total last
CREATE TABLE sales (region varchar(10) NULL, city varchar(10) NULL, amount money NOT NULL, qty int NOT NULL)
INSERT INTO sales VALUES ('West', 'Reno', $10.00, 1)
INSERT INTO sales VALUES ('East', 'Boston', $5.50, 2)
INSERT INTO sales VALUES ('West', 'Austin', $2.25, 3)
INSERT INTO sales VALUES ('East', 'Albany', $1.00, 4)
INSERT INTO sales VALUES ('East', 'Boston', $3.00, 5)
INSERT INTO sales VALUES (NULL, 'Nowhere', $0.75, 6)
SET NOCOUNT ON
SELECT region, city, SUM(amount) AS total, COUNT(*) AS n, GROUPING(city) AS gc FROM sales GROUP BY region, city WITH ROLLUP
SELECT region, SUM(qty) AS q FROM sales WHERE region IS NOT NULL GROUP BY region WITH ROLLUP HAVING SUM(qty) > 4
---
count: 1
count: 1
count: 1
count: 1
count: 1
count: 1
result: region:varchar(10) | city:varchar(10) | total:money | n:int | gc:int
row: NULL | Nowhere | 0.7500 | 1 | 0
row: NULL | NULL | 0.7500 | 1 | 1
row: East | Albany | 1.0000 | 1 | 0
row: East | Boston | 8.5000 | 2 | 0
row: East | NULL | 9.5000 | 3 | 1
row: West | Austin | 2.2500 | 1 | 0
row: West | Reno | 10.0000 | 1 | 0
row: West | NULL | 12.2500 | 2 | 1
row: NULL | NULL | 22.5000 | 6 | 1
result: region:varchar(10) | q:int
row: East | 11
row: NULL | 15

=== a label for the total rows, and an ORDER BY of the statement's own
SELECT CASE WHEN GROUPING(region) = 1 THEN 'All regions' ELSE ISNULL(region, '(none)') END AS label, SUM(qty) AS q
FROM sales GROUP BY region WITH ROLLUP
SELECT region, SUM(qty) AS q FROM sales GROUP BY region WITH ROLLUP ORDER BY GROUPING(region) DESC, region
---
result: label:varchar(11) | q:int
row: (none) | 6
row: East | 11
row: West | 4
row: All regions | 21
result: region:varchar(10) | q:int
row: NULL | 21
row: NULL | 6
row: East | 11
row: West | 4

=== cube adds the totals of every combination
SELECT region, city, SUM(qty) AS q FROM sales WHERE region = 'East' GROUP BY region, city WITH CUBE
---
result: region:varchar(10) | city:varchar(10) | q:int
row: East | Albany | 4
row: East | Boston | 7
row: East | NULL | 11
row: NULL | NULL | 11
row: NULL | Albany | 4
row: NULL | Boston | 7

=== rollup over an expression, into a table
SELECT LEFT(city, 1) AS initial, COUNT(*) AS n INTO #initials FROM sales GROUP BY LEFT(city, 1) WITH ROLLUP
SELECT initial, n FROM #initials ORDER BY n, initial
---
result: initial:nvarchar(4000) | n:int
row: N | 1
row: R | 1
row: A | 2
row: B | 2
row: NULL | 6

=== GROUPING without grouping sets is refused
SELECT GROUPING(region) FROM sales GROUP BY region
---
error 8160.16: A GROUPING function can only be specified when the GROUP BY clause contains CUBE or ROLLUP.

=== GROUPING of a column the statement does not group by is refused
SELECT region, GROUPING(qty) FROM sales GROUP BY region WITH ROLLUP
---
error 8161.16: Argument 1 of the GROUPING function does not match any of the expressions in the GROUP BY clause.

