CREATE TABLE dbo.items (id int IDENTITY(1,1) PRIMARY KEY, name nvarchar(40) NOT NULL DEFAULT N'', price money CHECK (price >= 0), made datetime NULL)
CREATE UNIQUE INDEX ix_items_name ON dbo.items (name DESC)
ALTER TABLE dbo.items ADD CONSTRAINT fk_x FOREIGN KEY (id) REFERENCES dbo.other (id)
GO
CREATE VIEW v_items AS SELECT id, name FROM dbo.items WHERE price > 0
GO
DROP VIEW v_items
DROP TABLE dbo.items
