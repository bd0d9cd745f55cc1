EXEC sp_addlogin 'bob', 'Pw#1', 'shop'
EXEC sp_grantdbaccess 'bob'
GRANT SELECT, INSERT ON dbo.items TO bob
DENY DELETE ON dbo.items (name) TO public
REVOKE ALL ON dbo.items FROM bob CASCADE
