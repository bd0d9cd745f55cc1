BACKUP DATABASE shop TO DISK = 'shop.bak' WITH INIT, NAME = 'nightly'
RESTORE DATABASE copy FROM DISK = 'shop.bak' WITH MOVE 'shop' TO 'copy.mdf', REPLACE
CREATE DATABASE [a]]b] ON (NAME = x, FILENAME = 'x.mdf', SIZE = 2MB) LOG ON (NAME = x_log, FILENAME = 'x_log.ldf')
DBCC CHECKDB ('shop') WITH NO_INFOMSGS
