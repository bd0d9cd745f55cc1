SELECT o.name, USER_NAME(o.uid), o.id, o.type FROM sysobjects o WHERE o.type IN ('U','S') ORDER BY o.name
SELECT TOP 10 a.x, b.[y z] FROM [a]]b] a LEFT JOIN #t b ON a.id = b.id WHERE a.x LIKE N'%é%' GROUP BY a.x, b.[y z] HAVING count(*) > 1
SELECT CASE WHEN 1 = 1 THEN CAST(1.5 AS decimal(10,2)) ELSE CONVERT(varchar(20), GETDATE(), 112) END, ISNULL(NULL, 'x') UNION ALL SELECT 2, 'y'
